#pragma once
// The ini file of the suite: the whole file in memory, sections and keys in file order,
// lookups through hash tables that ignore ASCII case. Lines are never trimmed, a line is
// split at its first "=", and the file is written only by UpdateFile.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "foundations/HashList.h"
#include "platform/Exception.h"

namespace velmora {

// A section, key or value that the ini text could not give back as written
// (line breaks, NUL, a key with "=", ...). Raised before anything changes.
class EIniFormat : public Exception {
 public:
  using Exception::Exception;
};

struct TValue {
  QString Name;   // spelling as first written
  QString Value;
  int Index = 0;  // position in the section's Keys
};

class TSection {
 public:
  TSection(QString Name, int Index, const THashListTraits* Traits = nullptr);
  TSection(const TSection&) = delete;
  TSection& operator=(const TSection&) = delete;

  TValue* Find(QStringView Ident) const { return static_cast<TValue*>(Values.Find(Ident)); }
  // Ident must not be present yet.
  TValue* Append(QString Ident, QString Value);
  // Appends the key unless it is present; false when it was.
  bool AppendIfAbsent(QStringView Ident, QStringView Value);
  void Delete(QStringView Ident);

  QString Name;
  int Index;
  std::vector<TValue*> Keys;  // file order; the values live in Storage_
  TMemHashlist Values;

 private:
  TValue* Append(QString Ident, QString Value, uint32_t Hash);

  // Values are allocated in blocks, not one by one: loading makes thousands of them.
  std::deque<TValue> Storage_;
  std::vector<TValue*> Free_;  // deleted values, reused first
};

class TSectionList {
 public:
  explicit TSectionList(const THashListTraits* Traits = nullptr) : Sections(511, Traits), Traits_(Traits) {}
  TSection* Find(QStringView Name) const { return static_cast<TSection*>(Sections.Find(Name)); }
  // Name must not be present yet.
  TSection* Append(QString Name);
  void Erase(QStringView Name);
  void Clear();

  TMemHashlist Sections;
  std::vector<std::unique_ptr<TSection>> Order;  // file order

 private:
  const THashListTraits* Traits_;
};

class THashIniFile {
 public:
  // Reads the file when it exists; a file that exists but cannot be read raises EFileError.
  // CaseSensitive: section and key names match exactly (thumbnail indexes, whose keys
  // are Linux file names); otherwise ASCII letters match in either case.
  explicit THashIniFile(const QString& FileName, bool CaseSensitive = false);
  ~THashIniFile();
  THashIniFile(const THashIniFile&) = delete;
  THashIniFile& operator=(const THashIniFile&) = delete;

  const QString& FileName() const { return FileName_; }
  QChar DecimalSeparatorOf() const { return DecimalSeparator_; }
  void SetDecimalSeparatorOf(QChar c) { DecimalSeparator_ = c; }

  QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
  void WriteString(const QString& Section, const QString& Ident, const QString& Value);
  int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
  void WriteInteger(const QString& Section, const QString& Ident, int Value);
  bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;
  void WriteBool(const QString& Section, const QString& Ident, bool Value);
  double ReadFloat(const QString& Section, const QString& Ident, double Default) const;
  void WriteFloat(const QString& Section, const QString& Ident, double Value);

  bool SectionExists(const QString& Section) const;
  bool ValueExists(const QString& Section, const QString& Ident) const;
  // The section's key names; Strings stays as it was when the section is missing.
  void ReadSection(const QString& Section, QStringList& Strings) const;
  void ReadSections(QStringList& Strings) const;
  // "key=value" lines; Strings stays as it was when the section is missing.
  void ReadSectionValues(const QString& Section, QStringList& Strings) const;
  // Only the values; Strings stays as it was when the section is missing.
  void ReadValues(const QString& Section, QStringList& Strings) const;
  void EraseSection(const QString& Section);
  void DeleteKey(const QString& Section, const QString& Ident);
  // Replaces the file whole and atomically; on failure raises EFileError and the file
  // on disk is the old one.
  void UpdateFile();

  void Clear();
  // Appends the whole text, one entry per line, to List.
  void GetStrings(QStringList& List) const;
  void SetStrings(const QStringList& List);
  // Replaces the contents by the text of a file's bytes (what the constructor reads).
  void LoadFromBytes(const QByteArray& Bytes);
  // The bytes UpdateFile writes: UTF-8, every line ended by CR LF.
  QByteArray SaveToBytes() const;

  // Delete the key, then write it at the end of its section only when Value differs
  // from Default.
  void WriteStringDef(const QString& Section, const QString& Ident, const QString& Value,
                      const QString& Default);
  void WriteIntegerDef(const QString& Section, const QString& Ident, int Value, int Default);
  void WriteBoolDef(const QString& Section, const QString& Ident, bool Value, bool Default);
  void WriteFloatDef(const QString& Section, const QString& Ident, float Value, float Default);

  // Bucket counts of the hash tables (0 for a missing section), to watch them grow.
  uint32_t SectionTableCapacity() const;
  uint32_t KeyTableCapacity(const QString& Section) const;

 private:
  // False when a NUL ended the text.
  bool ParseText(QStringView Text, TSection*& Current);
  void ParseLine(QStringView Line, TSection*& Current);
  TSection* FindOrAppendSection(QStringView Name);
  void CheckWritable(QStringView Section, QStringView Ident, QStringView Value) const;
  void Put(const QString& Section, const QString& Ident, const QString& Value);
  // Deletes the key; then, when Value is given, checks and appends it.
  void ReplaceKey(const QString& Section, const QString& Ident, const QString* Value);

  QString FileName_;
  QChar DecimalSeparator_;
  TSectionList Sections_;
};

// Number forms of ini values, shared with anything that reads or writes the same text.
// Decimal, "$" hex or "0x" hex after optional blanks and sign; false for anything else.
bool IniTextToInt(QStringView Text, int& Value);
QString IniFloatToText(double Value, QChar Separator);
bool IniTextToFloat(QStringView Text, QChar Separator, double& Value);

}  // namespace velmora
