#pragma once
// The ini file of the suite: the whole file in memory, sections and keys in file order,
// lookups through hash tables that ignore ASCII case. Lines are never trimmed, a line is
// split at its first "=", and the file is written only by UpdateFile.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QByteArrayView>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "platform/IniText.h"

class QFile;
class QIODevice;

namespace velmora {

// A section, key or value that the ini text could not give back as written
// (line breaks, NUL, a key with "=", ...). Raised before anything changes.
class EIniFormat : public Exception {
 public:
  using Exception::Exception;
};

// Where the text of a name or value lies: an offset into the file's bytes, or, with
// kAddedText set, into the text added since.
constexpr uint32_t kAddedText = 0x80000000u;
constexpr uint32_t kDeadEntry = 0xFFFFFFFFu;

// One key of a section: a view of its line's UTF-8 bytes, decoded when read. The line
// lies in one piece, key, "=", value, so the value starts at Key + KeyLength + 1 (a line
// without "=" has an empty value); sixteen bytes keep a million keys in 16 MB.
struct TIniEntry {
  uint32_t Key, KeyLength;  // KeyLength kDeadEntry: deleted
  uint32_t ValueLength;
  uint32_t Hash;
};

// Entries in blocks: they never move, and growing copies nothing, which matters for
// files of a million keys.
class TIniEntries {
 public:
  static constexpr uint32_t kBlock = 1024;
  TIniEntry& operator[](uint32_t n) { return Blocks_[n / kBlock][n % kBlock]; }
  const TIniEntry& operator[](uint32_t n) const { return Blocks_[n / kBlock][n % kBlock]; }
  uint32_t size() const { return Size_; }
  void push_back(const TIniEntry& e) {
    if (Size_ % kBlock == 0) Blocks_.push_back(std::make_unique_for_overwrite<TIniEntry[]>(kBlock));
    (*this)[Size_++] = e;
  }
  void clear() {
    Blocks_.clear();
    Size_ = 0;
  }
  void swap(TIniEntries& other) {
    Blocks_.swap(other.Blocks_);
    std::swap(Size_, other.Size_);
  }

 private:
  std::vector<std::unique_ptr<TIniEntry[]>> Blocks_;
  uint32_t Size_ = 0;
};

// One section: its name, its keys in file order and a table that finds them.
struct TSection {
  uint32_t Name = 0, NameLength = 0, Hash = 0;
  uint32_t Count = 0;         // keys present
  uint32_t Capacity = 127;    // the key table's nominal size, grown by the ini file's rule
  uint32_t First = 0, End = 0;  // while not Listed: the keys are entries First..End-1
  bool Listed = false;        // the keys are the entries in Order
  bool Dead = false;          // erased
  // The entry last found, while not Listed: readers go through a file in its own order,
  // and the next key is then found without touching the table.
  uint32_t Hint = kDeadEntry;
  uint32_t Removed = 0;  // slots marked removed, or left pointing to a deleted entry
  std::vector<uint32_t> Order;
  // Open addressing with linear probing; a power of two at most half full. Each slot
  // holds an entry number in its low bits and the top bits of the key's hash above it,
  // so that a probe past another key rarely has to fetch that key's entry.
  std::vector<uint32_t> Table;
};

// Key lines composed outside the ini for a bulk save: "key=value\r\n" each, in UTF-8,
// with keys that the section does not hold yet and values WriteString would take.
struct TIniSectionLines {
  QString Section;
  QByteArray Lines;
};

// Whether a key line of a file being loaded is kept: the section it stands in and its key,
// both as the file's UTF-8 bytes.
using TIniKeepLine = std::function<bool(QByteArrayView Section, QByteArrayView Key)>;

// The lines a reader keeps of a text given in runs of whole lines, in file order, as
// text of the ini's own (foundations/IniLines.h has the one that asks a test per line).
class TIniLineRuns {
 public:
  virtual void Add(const char* p, const char* end) = 0;
  virtual QByteArray Take() = 0;

 protected:
  ~TIniLineRuns() = default;
};

// How a read of ini text in runs of lines ended: at the end of what was read, at a NUL
// (which ends the text), or at bytes that are not UTF-8 or at a byte-order mark.
enum class TIniRunsEnd { End, Nul, NotUtf8 };
// Reads text with Read (at most Max bytes into Data; the count, 0 at the end; it raises
// on errors) a Piece at a time, never holding it whole, and hands Lines each run of whole
// lines, split where the ini splits them. AtStart: the text begins its file, where a
// byte-order mark says the text was written on Windows. Lines may have been handed runs
// before a NotUtf8.
TIniRunsEnd ReadIniLineRuns(const std::function<qint64(char* Data, qint64 Max)>& Read, TIniLineRuns& Lines,
                            bool AtStart, qsizetype Piece = qsizetype(64) << 10);
// The same for the bytes from Begin to End (or the file's end) of the file FileName opened
// as Fd, read with pread: threads may read stretches of one opened file at once. A failed
// read raises EFileError.
TIniRunsEnd ReadIniLineRunsAt(int Fd, const QString& FileName, qint64 Begin, qint64 End, TIniLineRuns& Lines,
                              qsizetype Piece = qsizetype(64) << 10);

// When TIniFileBytes reads the bytes of the file it opens: at once, or when its owner
// asks, from the file opened at first (a file renamed over it meanwhile is not read).
enum class TIniRead { Now, Later };

// A file's bytes, read once: a reader that parses a large file in parts (its head first)
// keeps them here instead of in a parsed ini.
class TIniFileBytes {
 public:
  // Opens FileName as THashIniFile does: a missing file gives nothing, and a file that
  // exists but cannot be opened or read raises EFileError.
  explicit TIniFileBytes(const QString& FileName, TIniRead When = TIniRead::Now);
  ~TIniFileBytes();
  TIniFileBytes(const TIniFileBytes&) = delete;
  TIniFileBytes& operator=(const TIniFileBytes&) = delete;
  bool Exists() const { return exists_; }
  // The file opened for a later read, positioned at its start until someone reads from
  // it; nil once read (or when missing).
  QFile* Opened() const { return file_.get(); }
  // Reads the opened file whole from its start, when that was left for later.
  void Read();
  // The file's bytes, shared (no copy) for as long as the caller keeps them; empty until
  // read.
  QByteArray Bytes() const { return bytes_; }

 private:
  QString name_;
  std::unique_ptr<QFile> file_;
  QByteArray bytes_;
  bool exists_ = false;
};

// How the constructor treats an existing file: read it, or only learn its encoding
// because the caller replaces the whole contents anyway.
enum class TIniLoad { Contents, EncodingOnly };

class THashIniFile {
 public:
  // Reads the file when it exists; a file that exists but cannot be read raises EFileError.
  // CaseSensitive: section and key names match exactly (thumbnail indexes, whose keys
  // are Linux file names); otherwise ASCII letters match in either case.
  explicit THashIniFile(const QString& FileName, bool CaseSensitive = false,
                        TIniLoad Load = TIniLoad::Contents);
  // The contents of FileName from Bytes already read from it (shared, not copied).
  THashIniFile(const QString& FileName, const QByteArray& Bytes, bool CaseSensitive);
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
  // How many keys of Section begin with Prefix (ASCII letters compared without case),
  // counted without making a string of each key.
  int CountKeysWithPrefix(const QString& Section, QLatin1StringView Prefix) const;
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

  // Drops every section; the encoding the file is written in stays.
  void Clear();
  // Appends the whole text, one entry per line, to List.
  void GetStrings(QStringList& List) const;
  void SetStrings(const QStringList& List);
  // Replaces the contents by the text of a file's bytes (what the constructor reads);
  // the bytes are kept, shared with Bytes when it owns them.
  void LoadFromBytes(const QByteArray& Bytes);
  // The same, keeping only the key lines Keep accepts (and every section header), copied
  // out of Bytes: a reader that wants a few keys of a large file keeps only those. A key
  // is found as in the whole text as long as Keep accepts every line that could be it.
  void LoadFromBytes(const QByteArray& Bytes, const TIniKeepLine& Keep);
  // The same for the text In holds from where it stands, read a Piece at a time and never
  // held whole, so that a reader of a few keys of a large file does not fill memory the
  // size of the file first. Keep is asked about each line once, in file order. False,
  // with nothing loaded, when the text is not UTF-8 without a byte-order mark (written on
  // Windows): its lines are known only once the whole text is decoded, so the caller
  // reads it whole instead, asking afresh.
  bool LoadKeptLines(QIODevice& In, const TIniKeepLine& Keep, qsizetype Piece = qsizetype(64) << 10);
  // The same, the lines kept by Lines.
  bool LoadKeptLines(QIODevice& In, TIniLineRuns& Lines, qsizetype Piece = qsizetype(64) << 10);
  // Replaces the contents by Text, lines of UTF-8 without a byte-order mark or NUL that a
  // reader kept of a file (as LoadKeptLines keeps them).
  void LoadKeptText(QByteArray Text);
  // The bytes UpdateFile writes, every line ended by CR LF: in the encoding the text was
  // read in while every character fits it, else UTF-8.
  QByteArray SaveToBytes() const;
  // The bytes of the file as if every line of Extra had been written, in its order, after
  // the keys of its section: lines of a section the ini lacks follow the ini's sections,
  // sections in the order of Extra. A section whose Lines are empty is not made.
  QByteArray SaveToBytes(std::span<const TIniSectionLines> Extra) const;
  void UpdateFile(std::span<const TIniSectionLines> Extra);
  // Raises the EIniFormat that WriteString would raise for the key; nothing otherwise.
  void CheckValue(const QString& Section, const QString& Ident, QStringView Value) const {
    CheckWritable(Section, Ident, Value);
  }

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
  struct Utf8Key;
  const char* Data(uint32_t Offset) const;
  QString Text(uint32_t Offset, uint32_t Length) const;
  QString LineOf(const TIniEntry& Entry) const;
  uint32_t HashOf(const char* Key, size_t Length) const;
  uint32_t ValueOf(const TIniEntry& Entry) const { return Entry.Key + Entry.KeyLength + 1; }
  // A key table's slot for an entry: its number and the top bits of its hash.
  uint32_t SlotOf(uint32_t Hash, uint32_t Number) const { return (Hash & ~NumberMask_) | Number; }
  // Rebuilds the section's table with room for Count keys and no removed slots; drops
  // a key repeated in the file.
  void RebuildTable(TSection& Section, size_t Count);
  // Widens the number part of the slots when the next entry number would not fit.
  void MakeRoomForEntry();
  bool SameName(uint32_t Offset, uint32_t Length, uint32_t Hash, const char* Key, size_t KeyLength,
                uint32_t KeyHash) const;
  // Section number or -1.
  int32_t FindSection(const char* Name, size_t Length, uint32_t Hash, size_t* Slot = nullptr) const;
  int32_t FindSection(const QString& Name) const;
  // Entry number or -1; Slot receives the entry's table slot, or the free slot where it
  // would go.
  int32_t FindKey(const TSection& Section, const char* Key, size_t Length, uint32_t Hash,
                  size_t* Slot = nullptr) const;
  const TIniEntry* FindEntry(const QString& Section, const QString& Ident) const;
  uint32_t AppendSection(uint32_t Name, uint32_t Length, uint32_t Hash);
  // Grows the section's table, if need be, before a key is looked up to be added.
  void MakeRoomForKey(TSection& Section);
  // Counts the entry into the section's keys, at their end.
  void AddToOrder(TSection& Section, uint32_t Number);
  // Adds the entry at Slot, the free slot FindKey reported after MakeRoomForKey.
  void AppendKey(TSection& Section, const TIniEntry& Entry, size_t Slot);
  void RemoveSectionSlot(size_t Slot);
  void RemoveKeySlot(TSection& Section, size_t Slot);
  uint32_t StoreText(const char* Text, size_t Length);
  template <class F> void ForEachKey(const TSection& Section, F&& Visit) const;
  // Parses File_ from Begin to End into an empty object.
  void Parse(uint32_t Begin, uint32_t End);
  void Load(const QByteArray& Bytes, const TIniKeepLine* Keep);
  void DropDead();
  void CompactWhenWasteful();
  void CheckWritable(QStringView Section, QStringView Ident, QStringView Value) const;
  void Put(const QString& Section, const QString& Ident, const QString& Value);
  // Deletes the key; then, when Value is given, checks and appends it.
  void ReplaceKey(const QString& Section, const QString& Ident, const QString* Value);
  // Calls Use with the value as text (no allocation for short ASCII values); false when
  // the key is missing.
  template <class F> bool WithValueText(const QString& Section, const QString& Ident, F&& Use) const;

  QString FileName_;
  QChar DecimalSeparator_;
  bool CaseSensitive_;
  IniEncoding Encoding_;
  size_t Seed_;
  QByteArray File_;   // the bytes read, as UTF-8
  QByteArray Added_;  // names and values written since
  size_t AddedWaste_ = 0;  // bytes of Added_ nothing refers to any more
  TIniEntries Entries_;
  size_t DeadEntries_ = 0;
  uint32_t NumberMask_ = 0xFFFF;  // the bits of a key slot that hold the entry number
  std::vector<TSection> Sections_;  // file order, erased ones marked Dead
  std::vector<uint32_t> SectionTable_;
  size_t LiveSections_ = 0;
  uint32_t SectionCapacity_ = 511;  // nominal, like a section's Capacity
  uint32_t SectionHint_ = 0;  // the section last found
};

// A key's value in the text of a file, as THashIniFile(FileName, true) on those bytes would
// give it (names matched exactly), found by searching the text instead of parsing all of
// it: the cost grows with how far into the file the key stands, not with the file. True
// when it could answer so, with Found telling whether the key is there and Value its
// bytes; false for what it leaves to a parse (a name that is not plain ASCII, a key that
// could read as a header or comment, a text that begins with a byte-order mark).
bool FindIniValueExactly(QByteArrayView Bytes, QStringView Section, QStringView Key, bool& Found, QByteArray& Value);

// Number forms of ini values, shared with anything that reads or writes the same text.
// Decimal, "$" hex or "0x" hex after optional blanks and sign; false for anything else.
bool IniTextToInt(QStringView Text, int& Value);
QString IniFloatToText(double Value, QChar Separator);
// The same text as UTF-8 bytes at Out (room for kIniFloatChars), without a QString on the
// way for the values an album holds (placements, pixel sizes); returns the end.
constexpr int kIniFloatChars = 48;
char* IniFloatToChars(char* Out, double Value, QChar Separator);
bool IniTextToFloat(QStringView Text, QChar Separator, double& Value);

}  // namespace velmora
