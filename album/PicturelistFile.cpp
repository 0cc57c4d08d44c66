// The picture and page sections of the album file.
#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <future>
#include <charconv>

namespace velmora {

void TPicturelist::SaveToIni(THashIniFile& Ini, bool RelativePaths, const QString& AlbumFolder) const {
  Ini.WriteInteger("Pictures", "Number", Count());
  Ini.WriteBoolDef("Thumbs", "Pretty", Pretty, true);
  Ini.WriteInteger("Pages", "PageCount", GetPageCount());
  Ini.WriteBool("Pages", "Scaled", Scaled);
  Ini.WriteIntegerDef("Colors", "ThumbHighLight", HighlightColor, 0x00D000);

  for (int p = 0; p < GetPageCount(); ++p) {
    const TPage& page = *pages_[size_t(p)];
    const QString n = QString::number(p);
    Ini.WriteIntegerDef("Pages", "PicCount" + n, page.PictureCount, 1);
    Ini.WriteIntegerDef("Conductor", "Timing" + n, page.ShowTime, 8000);
    Ini.WriteBoolDef("Conductor", "MusicFade" + n, page.MusicFade, false);
    Ini.WriteStringDef("Pages", "Title" + n, EncodeLineBreaks(page.Title), QString());
    Ini.WriteIntegerDef("Transitions", "Enabled" + n, page.Transitions.Mask(), 2047);
    Ini.WriteIntegerDef("Transitions", "Time" + n, page.TransitTime, 3000);
  }

  for (int i = 0; i < Count(); ++i) {
    const TPictureObject& pic = *pictures_[size_t(i)];
    const QString k = QString::number(i + 1);
    Ini.WriteString("Pictures", "File" + k, EncodeFilePath(pic.FileName, AlbumFolder, RelativePaths));
    Ini.WriteIntegerDef("Pictures", "Rotation" + k, pic.Rotation, 0);
    Ini.WriteFloatDef("Pictures", "Sharpen" + k, pic.Sharpen, 1.0f);
    Ini.WriteString("Pictures", "Desc" + k, EncodeLineBreaks(pic.Description));
    Ini.WriteFloat("Pictures", "Left" + k, pic.Left);
    Ini.WriteFloat("Pictures", "Top" + k, pic.Top);
    Ini.WriteFloat("Pictures", "Width" + k, pic.Width);
    Ini.WriteFloat("Pictures", "Height" + k, pic.Height);
    Ini.WriteFloat("DescriptionSizing", "NewLeft" + k, pic.DescLeft);
    Ini.WriteFloat("DescriptionSizing", "NewTop" + k, pic.DescTop);
    Ini.WriteFloat("DescriptionSizing", "Width" + k, pic.DescWidth);
    Ini.WriteBoolDef("Pictures", "DisplayCopyRight" + k, pic.DisplayCopyright, false);
    Ini.WriteStringDef("Pictures", "Copyrightname" + k, pic.CopyrightName, QString());
    Ini.WriteIntegerDef("DescriptionSizing", "Alignment" + k, pic.DescAlignment, 0);
  }
}

namespace {

// A byte buffer filled through a pointer: room is made once per line, not per piece.
class LineBuffer {
 public:
  void Reserve(qsizetype n) { bytes_.resize(std::max(bytes_.size(), n)); }
  // Room for n more bytes at the returned pointer; Commit tells how many were used.
  char* Room(qsizetype n) {
    if (used_ + n > bytes_.size()) bytes_.resize(std::max(2 * bytes_.size(), used_ + n + 4096));
    return bytes_.data() + used_;
  }
  void Commit(const char* end) { used_ = end - bytes_.constData(); }
  void Append(const char* text, qsizetype n) {
    char* d = Room(n);
    std::memcpy(d, text, size_t(n));
    used_ += n;
  }
  QByteArray Take() {
    bytes_.truncate(used_);
    used_ = 0;
    return std::move(bytes_);
  }
  bool Empty() const { return used_ == 0; }

 private:
  QByteArray bytes_;
  qsizetype used_ = 0;
};

// The album's sections as key lines, each section started where its first key is written,
// as the ini starts a section at its first key.
class SectionLineWriter {
 public:
  enum Section { Pictures, Thumbs, Pages, Colors, Conductor, Transitions, DescriptionSizing, SectionCount };

  SectionLineWriter(const THashIniFile& Ini, int PictureCount, int PageCount)
      : ini_(Ini), separator_(Ini.DecimalSeparatorOf()) {
    // Room for a picture's lines as they usually are, so that the buffers rarely grow.
    blocks_[Pictures].lines.Reserve(qsizetype(PictureCount) * 192 + 64);
    blocks_[DescriptionSizing].lines.Reserve(qsizetype(PictureCount) * 80);
    blocks_[Pages].lines.Reserve(qsizetype(PageCount) * 48 + 64);
  }

  void Integer(Section S, const char* Key, int N, int Value) {
    char* p = Start(S, Key, N, 16);
    p = std::to_chars(p, p + 16, Value).ptr;
    End(S, p);
  }
  void IntegerDef(Section S, const char* Key, int N, int Value, int Default) {
    if (Value != Default) Integer(S, Key, N, Value);
  }
  void Bool(Section S, const char* Key, int N, bool Value) {
    char* p = Start(S, Key, N, 1);
    *p++ = Value ? '1' : '0';
    End(S, p);
  }
  void BoolDef(Section S, const char* Key, int N, bool Value, bool Default) {
    if (Value != Default) Bool(S, Key, N, Value);
  }
  void Float(Section S, const char* Key, int N, double Value) {
    End(S, IniFloatToChars(Start(S, Key, N, kIniFloatChars), Value, separator_));
  }
  void FloatDef(Section S, const char* Key, int N, float Value, float Default) {
    if (Value != Default) Float(S, Key, N, double(Value));
  }
  // Head followed by Tail; line breaks stored as the ini's line-break token when
  // BreaksAllowed, else refused as the ini refuses them.
  void String(Section S, const char* Key, int N, QStringView Head, QStringView Tail = {},
              bool BreaksAllowed = false) {
    if (IsPlainAscii(Head) && IsPlainAscii(Tail)) {
      char* p = Start(S, Key, N, Head.size() + Tail.size());
      p = Narrow(p, Head);
      End(S, Narrow(p, Tail));
      return;
    }
    QString value = Head.toString();
    value += Tail;
    if (BreaksAllowed) value = EncodeLineBreaks(value);
    // Anything but plain ASCII is checked as the ini checks a value (a NUL or a broken
    // surrogate pair raises) and then encoded.
    ini_.CheckValue(QLatin1String(kNames[S]), QLatin1String(Key) + QString::number(N), value);
    const QByteArray utf8 = value.toUtf8();
    char* p = Start(S, Key, N, utf8.size());
    std::memcpy(p, utf8.constData(), size_t(utf8.size()));
    End(S, p + utf8.size());
  }
  void StringDef(Section S, const char* Key, int N, QStringView Value, bool BreaksAllowed = false) {
    if (!Value.isEmpty()) String(S, Key, N, Value, {}, BreaksAllowed);
  }

  std::vector<TIniSectionLines> Take() {
    std::vector<TIniSectionLines> out;
    for (int order = 0; order < next_; ++order)
      for (int s = 0; s < SectionCount; ++s)
        if (blocks_[s].order == order) out.push_back({QLatin1String(kNames[s]), blocks_[s].lines.Take()});
    return out;
  }

 private:
  static constexpr const char* kNames[SectionCount] = {"Pictures",   "Thumbs",      "Pages",            "Colors",
                                                       "Conductor", "Transitions", "DescriptionSizing"};
  struct Block {
    LineBuffer lines;
    int order = -1;
  };

  static bool IsPlainAscii(QStringView s) {
    for (QChar c : s)
      if (c.unicode() >= 0x80 || c == u'\r' || c == u'\n' || c == u'\0') return false;
    return true;
  }
  static char* Narrow(char* p, QStringView s) {
    for (QChar c : s) *p++ = char(c.unicode());
    return p;
  }

  // Writes "KeyN=" with room for ValueRoom bytes and the line end after it.
  char* Start(Section S, const char* Key, int N, qsizetype ValueRoom) {
    Block& b = blocks_[S];
    if (b.order < 0) b.order = next_++;
    const size_t keyLength = std::strlen(Key);
    char* p = b.lines.Room(qsizetype(keyLength) + 16 + ValueRoom);
    std::memcpy(p, Key, keyLength);
    p += keyLength;
    if (N >= 0) p = std::to_chars(p, p + 12, N).ptr;
    *p++ = '=';
    return p;
  }
  void End(Section S, char* p) {
    *p++ = '\r';
    *p++ = '\n';
    blocks_[S].lines.Commit(p);
  }

  const THashIniFile& ini_;
  const QChar separator_;
  Block blocks_[SectionCount];
  int next_ = 0;
};

// EncodeFilePath for many pictures of few folders: the encoded folder part is kept per
// folder and the file name put after it.
class PathEncoder {
 public:
  PathEncoder(const QString& AlbumFolder, bool Relative) : folder_(AlbumFolder), relative_(Relative) {}

  // Head and Tail of the encoded Path, which must live as long as they are used.
  void operator()(const QString& Path, QStringView& Head, QStringView& Tail) {
    Tail = {};
    if (!relative_ || !Path.startsWith(u'/')) {
      whole_ = EncodeFilePath(Path, folder_, relative_);
      Head = whole_;
      return;
    }
    // Most pictures lie in the folder of the one before.
    const QStringView path(Path);
    qsizetype cut = lastFolder_.size();
    if (!path.startsWith(lastFolder_) || path.indexOf(u'/', cut) >= 0) cut = path.lastIndexOf(u'/') + 1;
    const QStringView name = path.mid(cut);
    const QStringView folder = path.first(cut);
    if (folder != lastFolder_) {
      whole_ = EncodeFilePath(Path, folder_, relative_);
      if (!whole_.endsWith(name)) {
        lastFolder_ = QStringLiteral("\n");
        Head = whole_;
        return;
      }
      lastFolder_ = folder.toString();
      lastEncoded_ = whole_.chopped(name.size());
    }
    Head = lastEncoded_;
    Tail = name;
  }

 private:
  const QString folder_;
  const bool relative_;
  QString lastFolder_ = QStringLiteral("\n"), lastEncoded_, whole_;
};

}  // namespace

std::vector<TIniSectionLines> TPicturelist::AlbumSectionLines(const THashIniFile& Ini, bool RelativePaths,
                                                              const QString& AlbumFolder) const {
  using W = SectionLineWriter;
  // Pictures First..Last-1 into Writer, in their order.
  auto pictures = [&](W& w, int First, int Last) {
    PathEncoder encode(AlbumFolder, RelativePaths);
    QStringView head, tail;
    for (int i = First; i < Last; ++i) {
      const TPictureObject& pic = *pictures_[size_t(i)];
      const int k = i + 1;
      encode(pic.FileName, head, tail);
      w.String(W::Pictures, "File", k, head, tail);
      w.IntegerDef(W::Pictures, "Rotation", k, pic.Rotation, 0);
      w.FloatDef(W::Pictures, "Sharpen", k, pic.Sharpen, 1.0f);
      w.String(W::Pictures, "Desc", k, pic.Description, {}, true);
      w.Float(W::Pictures, "Left", k, pic.Left);
      w.Float(W::Pictures, "Top", k, pic.Top);
      w.Float(W::Pictures, "Width", k, pic.Width);
      w.Float(W::Pictures, "Height", k, pic.Height);
      w.Float(W::DescriptionSizing, "NewLeft", k, pic.DescLeft);
      w.Float(W::DescriptionSizing, "NewTop", k, pic.DescTop);
      w.Float(W::DescriptionSizing, "Width", k, pic.DescWidth);
      w.BoolDef(W::Pictures, "DisplayCopyRight", k, pic.DisplayCopyright, false);
      w.StringDef(W::Pictures, "Copyrightname", k, pic.CopyrightName);
      w.IntegerDef(W::DescriptionSizing, "Alignment", k, pic.DescAlignment, 0);
    }
  };

  // A large album's later pictures are composed by helpers meanwhile, each into lines of
  // its own that follow the first part's; they only read the pictures, which the caller
  // keeps still until the last helper is done. Their blocks name only sections the
  // first part starts (every picture writes both), so the sections' order stays.
  constexpr int kPicturesPerPart = 1024;
  const int parts = std::clamp(Count() / kPicturesPerPart, 1, 4);
  const auto partStart = [&](int part) { return int(int64_t(Count()) * part / parts); };
  std::vector<std::future<std::vector<TIniSectionLines>>> helpers;
  struct JoinAll {
    std::vector<std::future<std::vector<TIniSectionLines>>>& helpers;
    ~JoinAll() {
      for (auto& h : helpers)
        if (h.valid()) h.wait();
    }
  } joinAll{helpers};
  for (int part = 1; part < parts; ++part)
    helpers.push_back(std::async(std::launch::async, [&, part] {
      W w(Ini, partStart(part + 1) - partStart(part), 0);
      pictures(w, partStart(part), partStart(part + 1));
      return w.Take();
    }));

  W w(Ini, partStart(1), GetPageCount());
  w.Integer(W::Pictures, "Number", -1, Count());
  w.BoolDef(W::Thumbs, "Pretty", -1, Pretty, true);
  w.Integer(W::Pages, "PageCount", -1, GetPageCount());
  w.Bool(W::Pages, "Scaled", -1, Scaled);
  w.IntegerDef(W::Colors, "ThumbHighLight", -1, HighlightColor, 0x00D000);
  for (int p = 0; p < GetPageCount(); ++p) {
    const TPage& page = *pages_[size_t(p)];
    w.IntegerDef(W::Pages, "PicCount", p, page.PictureCount, 1);
    w.IntegerDef(W::Conductor, "Timing", p, page.ShowTime, 8000);
    w.BoolDef(W::Conductor, "MusicFade", p, page.MusicFade, false);
    w.StringDef(W::Pages, "Title", p, page.Title, true);
    w.IntegerDef(W::Transitions, "Enabled", p, int(page.Transitions.Mask()), 2047);
    w.IntegerDef(W::Transitions, "Time", p, page.TransitTime, 3000);
  }
  pictures(w, 0, partStart(1));

  std::vector<TIniSectionLines> lines = w.Take();
  // In part order, so that a value refused in two parts is reported as a save of one
  // piece would report it: the first.
  for (auto& h : helpers)
    for (TIniSectionLines& block : h.get()) lines.push_back(std::move(block));
  return lines;
}

}  // namespace velmora
