#include "FastInifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/FormatSettings.h"
#include "platform/IniText.h"

namespace velmora {

namespace {

// Larger files are no ini file of ours; refusing them turns an allocation failure into
// a readable error.
constexpr qint64 kMaxFileSize = qint64(256) << 20;

bool IsAscii(const char* data, qsizetype size) {
  qsizetype i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < size; ++i)
    if (uint8_t(data[i]) & 0x80) return false;
  return true;
}

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

bool HasLineBreakOrNul(QStringView s) {
  for (QChar c : s)
    if (c == u'\r' || c == u'\n' || c == u'\0') return true;
  return false;
}

// Names in messages with their control characters made visible.
QString Shown(QStringView s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    if (c == u'\r') out += QLatin1String("\\r");
    else if (c == u'\n') out += QLatin1String("\\n");
    else if (c == u'\0') out += QLatin1String("\\0");
    else out += c;
  }
  return out;
}

int HexDigit(QChar c) {
  char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

}  // namespace

bool IniTextToInt(QStringView Text, int& Value) {
  qsizetype i = 0;
  const qsizetype n = Text.size();
  while (i < n && IsBlank(Text[i])) ++i;
  bool negative = false;
  if (i < n && (Text[i] == u'-' || Text[i] == u'+')) negative = Text[i++] == u'-';
  bool hex = false;
  if (i < n && Text[i] == u'$') {
    hex = true;
    ++i;
  } else if (i + 1 < n && Text[i] == u'0' && (Text[i + 1] == u'x' || Text[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  if (i == n) return false;
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    int d = hex ? HexDigit(Text[i]) : (Text[i] >= u'0' && Text[i] <= u'9' ? Text[i].unicode() - u'0' : -1);
    if (d < 0) return false;
    magnitude = magnitude * (hex ? 16 : 10) + uint64_t(d);
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // Hex is a bit pattern: "$FFFFFFFF" is -1, the way colours are stored.
    uint32_t bits = uint32_t(magnitude);
    Value = int32_t(negative ? 0u - bits : bits);
    return true;
  }
  if (negative ? magnitude > 0x80000000ull : magnitude > 0x7FFFFFFFull) return false;
  Value = negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
  return true;
}

QString IniFloatToText(double Value, QChar Separator) {
  if (std::isnan(Value)) return QStringLiteral("NAN");
  if (std::isinf(Value)) return Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::general, 15);
  QString out;
  out.reserve(end - buf);
  for (const char* p = buf; p < end; ++p) {
    if (*p == '.') {
      out += Separator;
    } else if (*p == 'e') {
      // "1e-05" becomes "1E-5", "1.5e+20" becomes "1.5E20".
      out += u'E';
      ++p;
      if (*p == '-') out += u'-';
      if (*p == '-' || *p == '+') ++p;
      while (p + 1 < end && *p == '0') ++p;
      for (; p < end; ++p) out += QLatin1Char(*p);
      break;
    } else {
      out += QLatin1Char(*p);
    }
  }
  return out;
}

bool IniTextToFloat(QStringView Text, QChar Separator, double& Value) {
  qsizetype b = 0, e = Text.size();
  while (b < e && IsBlank(Text[b])) ++b;
  while (e > b && IsBlank(Text[e - 1])) --e;
  if (b == e) return false;
  std::string ascii;
  ascii.reserve(size_t(e - b));
  for (qsizetype i = b; i < e; ++i) {
    QChar c = Text[i];
    if (c == Separator) ascii += '.';
    else if (c == u'.' || c.unicode() > 127) return false;  // the other separator, or no number
    else ascii += char(c.unicode());
  }
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  if (*first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') ++first;
  double result;
  auto [ptr, ec] = std::from_chars(first, last, result, std::chars_format::general);
  // Infinity and NaN are refused: no setting is meant to hold them, and they would reach
  // integer conversions and layout arithmetic downstream.
  if (ec != std::errc() || ptr != last || !std::isfinite(result)) return false;
  Value = result;
  return true;
}

// ---- TSection, TSectionList

TSection::TSection(QString Name, int Index, const THashListTraits* Traits)
    : Name(std::move(Name)), Index(Index), Values(127, Traits) {}

TValue* TSection::Append(QString Ident, QString Value) {
  const uint32_t hash = Values.HashOf(Ident);
  return Append(std::move(Ident), std::move(Value), hash);
}

bool TSection::AppendIfAbsent(QStringView Ident, QStringView Value) {
  const uint32_t hash = Values.HashOf(Ident);
  if (Values.Find(Ident, hash)) return false;
  Append(Ident.toString(), Value.toString(), hash);
  return true;
}

TValue* TSection::Append(QString Ident, QString Value, uint32_t Hash) {
  if (Values.Count() >= int(Values.Capacity())) Values.Grow();
  TValue* value;
  if (Free_.empty()) {
    value = &Storage_.emplace_back();
  } else {
    value = Free_.back();
    Free_.pop_back();
  }
  value->Name = std::move(Ident);
  value->Value = std::move(Value);
  value->Index = int(Keys.size());
  try {
    Keys.push_back(value);
    Values.Add(value->Name, value, Hash);
  } catch (...) {
    if (!Keys.empty() && Keys.back() == value) Keys.pop_back();
    *value = TValue();
    Free_.push_back(value);
    throw;
  }
  return value;
}

void TSection::Delete(QStringView Ident) {
  auto* value = static_cast<TValue*>(Values.Extract(Ident));
  if (!value) return;
  const int index = value->Index;
  Keys.erase(Keys.begin() + index);
  for (size_t i = size_t(index); i < Keys.size(); ++i) Keys[i]->Index = int(i);
  *value = TValue();
  Free_.push_back(value);
}

TSection* TSectionList::Append(QString Name) {
  if (Sections.Count() >= int(Sections.Capacity())) Sections.Grow();
  auto section = std::make_unique<TSection>(std::move(Name), int(Order.size()), Traits_);
  TSection* raw = section.get();
  Order.push_back(std::move(section));
  try {
    Sections.Add(raw->Name, raw);
  } catch (...) {
    Order.pop_back();
    throw;
  }
  return raw;
}

void TSectionList::Erase(QStringView Name) {
  auto* section = static_cast<TSection*>(Sections.Extract(Name));
  if (!section) return;
  const int index = section->Index;
  Order.erase(Order.begin() + index);
  for (size_t i = size_t(index); i < Order.size(); ++i) Order[i]->Index = int(i);
}

void TSectionList::Clear() {
  Sections.Clear();
  Order.clear();
}

// ---- THashIniFile

THashIniFile::THashIniFile(const QString& FileName, bool CaseSensitive)
    : FileName_(FileName),
      DecimalSeparator_(DecimalSeparator()),
      Sections_(CaseSensitive ? CaseSensitiveTraits() : nullptr) {
  if (FileName.isEmpty()) return;
  QFileInfo info(FileName);
  if (!info.exists()) return;
  auto fail = [&](const QString& why) {
    throw EFileError(QStringLiteral("Cannot read the file %1: %2").arg(FileName, why));
  };
  // Directories, pipes and devices are no ini files; opening a pipe would also block.
  if (!info.isFile()) fail(QStringLiteral("it is not a regular file"));
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) fail(file.errorString());
  if (file.size() > kMaxFileSize) fail(QStringLiteral("it is larger than 256 MB"));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) fail(file.errorString());
  LoadFromBytes(bytes);
}

THashIniFile::~THashIniFile() = default;

void THashIniFile::LoadFromBytes(const QByteArray& Bytes) {
  Clear();
  const char* data = Bytes.constData();
  qsizetype size = Bytes.size();
  if (const void* nul = std::memchr(data, 0, size_t(size))) size = static_cast<const char*>(nul) - data;
  // Most files are plain ASCII, and Latin-1 conversion of those is much faster than the
  // UTF-8 check and decode (same result).
  QString text = IsAscii(data, size) ? QString::fromLatin1(data, size)
                                     : DecodeIniText(QByteArray::fromRawData(data, size));
  TSection* current = nullptr;
  ParseText(text, current);
}

void THashIniFile::SetStrings(const QStringList& List) {
  Clear();
  TSection* current = nullptr;
  for (const QString& line : List)
    if (!ParseText(line, current)) break;
}

bool THashIniFile::ParseText(QStringView Text, TSection*& Current) {
  const char16_t* p = Text.utf16();
  const char16_t* const end = p + Text.size();
  while (p < end) {
    const char16_t* start = p;
    while (p < end && *p != u'\n' && *p != u'\r' && *p != u'\0') ++p;
    ParseLine(QStringView(start, p), Current);
    if (p == end) break;
    if (*p == u'\0') return false;
    if (*p == u'\r' && p + 1 < end && p[1] == u'\n') ++p;
    ++p;
  }
  return true;
}

void THashIniFile::ParseLine(QStringView Line, TSection*& Current) {
  if (Line.isEmpty() || Line.front() == u';') return;
  if (Line.front() == u'[' && Line.back() == u']') {
    // A repeated section continues the first block of that name.
    Current = FindOrAppendSection(Line.sliced(1, Line.size() - 2));
    return;
  }
  if (!Current) return;  // lines before the first section header
  // A repeated key is dropped: the first value stands.
  const qsizetype eq = Line.indexOf(u'=');
  if (eq < 0) Current->AppendIfAbsent(Line, QStringView());
  else Current->AppendIfAbsent(Line.first(eq), Line.sliced(eq + 1));
}

TSection* THashIniFile::FindOrAppendSection(QStringView Name) {
  TSection* section = Sections_.Find(Name);
  return section ? section : Sections_.Append(Name.toString());
}

void THashIniFile::Clear() { Sections_.Clear(); }

void THashIniFile::GetStrings(QStringList& List) const {
  qsizetype lines = 0;
  for (const auto& section : Sections_.Order) lines += qsizetype(section->Keys.size()) + 2;
  List.reserve(List.size() + lines);
  for (const auto& section : Sections_.Order) {
    List.append(u'[' + section->Name + u']');
    for (const auto& value : section->Keys) List.append(value->Name + u'=' + value->Value);
    List.append(QString());
  }
}

QByteArray THashIniFile::SaveToBytes() const {
  QString text;
  qsizetype size = 0;
  for (const auto& section : Sections_.Order) {
    size += section->Name.size() + 6;
    for (const auto& value : section->Keys) size += value->Name.size() + value->Value.size() + 3;
  }
  text.reserve(size);
  for (const auto& section : Sections_.Order) {
    text += u'[';
    text += section->Name;
    text += QLatin1String("]\r\n");
    for (const auto& value : section->Keys) {
      text += value->Name;
      text += u'=';
      text += value->Value;
      text += QLatin1String("\r\n");
    }
    text += QLatin1String("\r\n");
  }
  return EncodeIniText(text);
}

void THashIniFile::UpdateFile() {
  const QByteArray bytes = SaveToBytes();
  QSaveFile file(FileName_);
  auto fail = [&] {
    throw EFileError(QStringLiteral("Cannot write the file %1: %2").arg(FileName_, file.errorString()));
  };
  if (!file.open(QIODevice::WriteOnly)) fail();
  if (file.write(bytes) != bytes.size()) fail();
  if (!file.commit()) fail();
}

QString THashIniFile::ReadString(const QString& Section, const QString& Ident,
                                 const QString& Default) const {
  const TSection* section = Sections_.Find(Section);
  if (!section) return Default;
  const TValue* value = section->Find(Ident);
  return value ? value->Value : Default;
}

void THashIniFile::CheckWritable(QStringView Section, QStringView Ident, QStringView Value) const {
  auto refuse = [&](const char* why) {
    throw EIniFormat(QStringLiteral("Cannot store the key \"%1\" of section \"%2\" in %3: %4.")
                         .arg(Shown(Ident), Shown(Section), FileName_, QString::fromUtf8(why)));
  };
  if (HasLineBreakOrNul(Section)) refuse("the section name contains a line break or a NUL character");
  if (HasLineBreakOrNul(Ident)) refuse("the key contains a line break or a NUL character");
  if (HasLineBreakOrNul(Value)) refuse("the value contains a line break or a NUL character");
  if (Ident.contains(u'=')) refuse("the key contains \"=\"");
  if (Ident.startsWith(u';')) refuse("a key that begins with \";\" would read as a comment");
  if (Ident.startsWith(u'[') && Value.endsWith(u']'))
    refuse("a key that begins with \"[\" and a value that ends with \"]\" would read as a section");
  if (!Section.isValidUtf16() || !Ident.isValidUtf16() || !Value.isValidUtf16())
    refuse("the text contains an unpaired surrogate");
}

void THashIniFile::Put(const QString& Section, const QString& Ident, const QString& Value) {
  TSection* section = FindOrAppendSection(Section);
  if (TValue* value = section->Find(Ident)) value->Value = Value;
  else section->Append(Ident, Value);
}

void THashIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
  CheckWritable(Section, Ident, Value);
  Put(Section, Ident, Value);
}

void THashIniFile::ReplaceKey(const QString& Section, const QString& Ident, const QString* Value) {
  if (Value) CheckWritable(Section, Ident, *Value);
  DeleteKey(Section, Ident);
  if (Value) Put(Section, Ident, *Value);
}

int THashIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const {
  const TSection* section = Sections_.Find(Section);
  const TValue* value = section ? section->Find(Ident) : nullptr;
  int result;
  return value && IniTextToInt(value->Value, result) ? result : Default;
}

void THashIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value) {
  WriteString(Section, Ident, QString::number(Value));
}

bool THashIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void THashIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value) {
  WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

double THashIniFile::ReadFloat(const QString& Section, const QString& Ident, double Default) const {
  const TSection* section = Sections_.Find(Section);
  const TValue* value = section ? section->Find(Ident) : nullptr;
  double result;
  return value && IniTextToFloat(value->Value, DecimalSeparator_, result) ? result : Default;
}

void THashIniFile::WriteFloat(const QString& Section, const QString& Ident, double Value) {
  WriteString(Section, Ident, IniFloatToText(Value, DecimalSeparator_));
}

bool THashIniFile::SectionExists(const QString& Section) const {
  return Sections_.Find(Section) != nullptr;
}

bool THashIniFile::ValueExists(const QString& Section, const QString& Ident) const {
  const TSection* section = Sections_.Find(Section);
  return section && section->Find(Ident);
}

void THashIniFile::ReadSection(const QString& Section, QStringList& Strings) const {
  const TSection* section = Sections_.Find(Section);
  if (!section) return;
  Strings.clear();
  Strings.reserve(qsizetype(section->Keys.size()));
  for (const auto& value : section->Keys) Strings.append(value->Name);
}

void THashIniFile::ReadSections(QStringList& Strings) const {
  Strings.clear();
  Strings.reserve(qsizetype(Sections_.Order.size()));
  for (const auto& section : Sections_.Order) Strings.append(section->Name);
}

void THashIniFile::ReadSectionValues(const QString& Section, QStringList& Strings) const {
  const TSection* section = Sections_.Find(Section);
  if (!section) return;
  Strings.clear();
  Strings.reserve(qsizetype(section->Keys.size()));
  for (const auto& value : section->Keys) Strings.append(value->Name + u'=' + value->Value);
}

void THashIniFile::ReadValues(const QString& Section, QStringList& Strings) const {
  const TSection* section = Sections_.Find(Section);
  if (!section) return;
  Strings.clear();
  Strings.reserve(qsizetype(section->Keys.size()));
  for (const auto& value : section->Keys) Strings.append(value->Value);
}

void THashIniFile::EraseSection(const QString& Section) { Sections_.Erase(Section); }

void THashIniFile::DeleteKey(const QString& Section, const QString& Ident) {
  if (TSection* section = Sections_.Find(Section)) section->Delete(Ident);
}

void THashIniFile::WriteStringDef(const QString& Section, const QString& Ident, const QString& Value,
                                  const QString& Default) {
  ReplaceKey(Section, Ident, Value != Default ? &Value : nullptr);
}

void THashIniFile::WriteIntegerDef(const QString& Section, const QString& Ident, int Value, int Default) {
  const QString text = QString::number(Value);
  ReplaceKey(Section, Ident, Value != Default ? &text : nullptr);
}

void THashIniFile::WriteBoolDef(const QString& Section, const QString& Ident, bool Value, bool Default) {
  const QString text = Value ? QStringLiteral("1") : QStringLiteral("0");
  ReplaceKey(Section, Ident, Value != Default ? &text : nullptr);
}

void THashIniFile::WriteFloatDef(const QString& Section, const QString& Ident, float Value, float Default) {
  // The single is widened first, so 0.45f is stored as 0.449999988079071.
  const QString text = IniFloatToText(double(Value), DecimalSeparator_);
  ReplaceKey(Section, Ident, Value != Default ? &text : nullptr);
}

uint32_t THashIniFile::SectionTableCapacity() const { return Sections_.Sections.Capacity(); }

uint32_t THashIniFile::KeyTableCapacity(const QString& Section) const {
  const TSection* section = Sections_.Find(Section);
  return section ? section->Values.Capacity() : 0;
}

}  // namespace velmora
