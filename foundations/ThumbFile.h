#pragma once
// TThumbFile: thumbnails kept as uncompressed 24-bit bitmaps in one append-only file
// (".tfl"), addressed by record number; each record carries two caller values (A, B) and a
// tag. A store is packed into a JPEG-compressed ".jtf" file for keeping and shipping and
// unpacked from it. Records never change in place except their tag; unused records go by
// compaction into a new file.
//
// All stores of the process share ThumbFileLock, because the album's store is read by loader
// threads, the picker's thumbnail thread and the painting thread at once.
#include <QRect>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

class QByteArray;
class QFile;
class QImage;
class QPainter;

namespace velmora {

class TBitmap;

// Serialises all positioning, reading and writing of every store's file, and the in-memory
// record tables. Lock order: ThumblistLock before ThumbFileLock, never after. It is a plain
// mutex (so that thread checkers see it): every operation takes it once, none calls another
// public operation with it held, and no caller holds it around a store operation.
extern std::mutex ThumbFileLock;

// Width and height from the frame header of the JPEG file that Bytes begins with, without
// decoding; false when Bytes holds no frame header (not a JPEG, or cut before it).
bool JpegFrameSize(const QByteArray& Bytes, int& Width, int& Height);

class TThumbFile {
 public:
  // Largest width and height of a record; anything bigger in a file is damage.
  static constexpr int MaxThumbSide = 4096;

  // Opens the store. Read-only: a missing file raises "File does not exist". Read/write: a
  // missing file is created; only one read/write object may hold a file at a time (read-only
  // objects coexist with it). A wrong magic raises "<FileName> is not a valid thumb file".
  TThumbFile(const QString& FileName, bool ReadOnly);
  // Whether a read/write object, of this process or another, holds the store FileName now.
  static bool HeldForWriting(const QString& FileName);
  // Read/write stores write the header (size, count) and every in-memory tag, then close.
  ~TThumbFile();
  TThumbFile(const TThumbFile&) = delete;
  TThumbFile& operator=(const TThumbFile&) = delete;

  // The one writer of records. Converts Bitmap to 24 bits in place, appends it and returns
  // its record number; -1 on a read-only store.
  int AppendRecord(TBitmap* Bitmap, int A, int B, int Tag, int JtfIndex);
  int AddThumbWithInfo(TBitmap* Bitmap, int A, int B, int Tag);
  int AddThumb(TBitmap* Bitmap);

  // Bitmap becomes a 24-bit bitmap of the record's size holding its pixels; Tag is the
  // in-memory tag.
  void GetThumb(TBitmap* Bitmap, int Index);
  void GetThumbWithInfo(TBitmap* Bitmap, int Index, int& A, int& B, int& Tag);
  // Stretches the record into Rect, nearest pixel, without a TBitmap in between.
  void DrawThumb(QPainter& Canvas, int Index, const QRect& Rect);
  void GetThumbInfo(int Index, int& A, int& B);
  QRect GetThumbRect(int Index);
  qint64 GetRecordSize(int Index);
  int GetTag(int Index);
  // Every record's tag and size, read in one step (the store walked to its end first).
  void GetTagsAndSizes(std::vector<int>& Tags, std::vector<qint64>& Sizes);
  // Reads the headers of the records not read yet, a few hundred at a time with the lock
  // left between them, so that a worker can do it while painting and loader threads go on.
  // Returns false, stopping early, once Stop (when given) is set.
  bool WalkToEnd(const std::atomic<bool>* Stop = nullptr);
  // Changes every record's tag in one step under the lock (so that no tag set meanwhile by
  // another thread is lost): Change gets the tags to change in place, the records' sizes and
  // the file's size. It must not call the store. Nothing on a read-only store.
  void ChangeTags(const std::function<void(std::vector<int>& Tags, const std::vector<qint64>& Sizes,
                                           qint64 FileSize)>& Change);
  // Nothing on a read-only store. The file copy of the tag is brought up to date on close.
  void SetTag(int Index, int Value);
  qint64 GetFileSize();

  // The facts a cache lookup needs of one record, read in one step: tag, size and the two
  // caller values.
  struct RecordInfo {
    int Tag = 0;
    int Width = 0, Height = 0;
    int A = 0, B = 0;
  };
  RecordInfo GetRecordInfo(int Index);

  // Makes the records appended so far durable: the header's count is written and the file
  // is synced (tags changed since are written on close). Anything that names records by number (an index file) is
  // written after this, so that a killed process never leaves a name for a record that the
  // next open cuts off. Nothing on a read-only store.
  void Flush();

  // Removes every record whose tag equals Tag; record numbers change, IndexMap[new] = old.
  // Nothing on a read-only store. On failure the store stays as it was, open and usable.
  void Compact(int Tag);
  // Packs the store into JtfName, reusing the JPEG bytes of records unpacked from that file.
  void SaveCompressed(const QString& JtfName);
  // Replaces the store's content by the records of JtfName. The whole file is checked first;
  // a damaged one raises and leaves the store untouched.
  void LoadCompressed(const QString& JtfName);

  int Count();
  const QString& FileName() const { return fileName_; }
  bool ReadOnly() const { return readOnly_; }

  // After a compaction: the old record number of every new record.
  std::vector<int> IndexMap;

  // Temporary files of compaction, packing and unpacking are named after their target
  // followed by this and six random characters; a read/write open removes the leftovers of
  // a killed process beside the store.
  static constexpr const char* TempMarker = ".~part-";

  // Compaction progress and the swap of the file. OnBeforeSwap and OnProgress fire without the
  // lock held; OnAfterSwap fires under it (record numbers are consistent there), so it may
  // renumber the caller's records but must not call any store operation.
  std::function<void()> OnBeforeSwap;
  std::function<void()> OnAfterSwap;
  std::function<void()> OnCopied;
  // Before the copy: IndexMap names every record kept so far (records appended meanwhile
  // come after them), so that work on the new numbers can go on beside the copy.
  std::function<void()> OnScanned;
  std::function<void()> OnProgress;
  // The busy cursor around the swap: called with true before it and false after it (also on
  // failure). This unit knows no widgets; the window that owns the store sets the cursor.
  std::function<void(bool Busy)> OnHourglass;

 private:
  // The 60 bytes in front of a record's pixels, decoded.
  struct RecordHeader {
    qint32 A = 0, B = 0, Tag = 0, JtfIndex = -1;
    int Width = 0, Height = 0;
    qint64 ImageSize = 0;
  };
  struct CompactState;
  // What a record's header says besides its tag; it never changes once written.
  struct RecordShape {
    qint32 A = 0, B = 0;
    int Width = 0, Height = 0;
  };

  static bool ParseRecordHeader(const char* Bytes, RecordHeader& Header);
  // The members ending in "Locked" expect ThumbFileLock held by the caller.
  void Open();
  void RemoveLeftovers() const;
  // Opening reads the headers of the first OpenedRecords records only; the others are read
  // when a record past them, the count or the file's end is first needed (under the lock,
  // like every use of the tables), so that a store of many thousand records opens without
  // waiting for all their headers. Nothing is added to a store before it is walked to its
  // end.
  static constexpr qint64 OpenedRecords = 64;
  struct Walk {
    qint64 Limit = 0;     // records the header and the file's size allow
    qint64 FileSize = 0;  // as opened
    qint64 Next = 0;      // offset of the next record header to read
    bool Done = true;
    bool Trimmed = true;  // records past the last whole one are cut off (read/write)
  };
  void StartWalk(qint64 FileSize, qint64 HeaderCount);
  // Reads record headers until Records are known or the store ends.
  void WalkLocked(qint64 Records);
  void FinishWalkLocked() { WalkLocked(std::numeric_limits<qint64>::max()); }
  void EndWalkLocked();
  // Throws unless Index names a record, reading headers up to it first.
  void CheckIndex(int Index);
  RecordHeader ReadRecordHeaderLocked(int Index);
  QImage ReadPixelsLocked(int Index, RecordHeader& Header);
  int AppendRecordLocked(const QByteArray& Record, int Tag);
  void WriteHeaderAndTagsLocked();
  void CatchUpLocked(CompactState& State);
  // The file a compaction replaced is closed on a worker; the next compaction and the
  // destructor wait for that.
  void ReleaseOldFile(std::unique_ptr<QFile> Old);
  void WaitForOldFile();
  std::future<void> released_;
  void ResetRecords();
  // What the file holds is no longer known (another file took its place): the next write
  // of the header and tags writes them all.
  void ForgetDiskState();

  QString fileName_;
  bool readOnly_;
  std::unique_ptr<QFile> file_;
  int count_ = 0;
  Walk walk_;
  // Per record: its offset, its size (60 + image size) and its in-memory tag.
  std::vector<qint64> offsets_;
  std::vector<qint64> sizes_;
  std::vector<int> tags_;
  // Per record, when known for every record (else the file is asked).
  std::vector<RecordShape> shapes_;
  // The header's size and count fields and the tags as last read from or written to the
  // file; -1 and shorter when unknown.
  std::vector<int> diskTags_;
  qint32 diskSizeField_ = -1;
  qint32 diskCount_ = -1;
};

}  // namespace velmora
