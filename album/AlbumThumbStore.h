#pragma once
// AlbumThumbStore: the album thumbnail store of one thumbs folder ("Album20.tfl"), its
// index ("Thumbs20.dat") and the lock that guards them, as one object with one owner.
//
// The main window owns one for the whole run and hands it to every picture list it makes,
// so that the store stays open from album to album and is packed once at exit; the
// pickers, the CD wizard and the viewer take the same object. A list that was handed none
// keeps a store of its own, which closes with it.
#include <QString>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace velmora {

class THashIniFile;
class TThumbFile;

class AlbumThumbStore {
 public:
  AlbumThumbStore();
  ~AlbumThumbStore();
  AlbumThumbStore(const AlbumThumbStore&) = delete;
  AlbumThumbStore& operator=(const AlbumThumbStore&) = delete;

  static QString StoreName(const QString& Folder);
  static QString IndexName(const QString& Folder);

  // The open store; nil until opened.
  TThumbFile* File() const { return file_.get(); }
  // The folder the store was opened in; empty while none is open.
  QString Folder() const { return folder_; }
  // Opens the store of Folder (read-only on a CD) unless one is open; read-only as well when
  // another run holds it for writing or it cannot be written. Nil when the folder is
  // missing or its store cannot be read (a CD without one, a damaged file).
  TThumbFile* Open(const QString& Folder, bool ReadOnly);
  // Closing writes a read/write store's header and changed tags back.
  void Close();

  // The index while a loader or a single file change uses it; nil otherwise. An index
  // opened from a prepared read is waited for here, on its first use.
  THashIniFile* Index();
  // The record number the index holds for Key in Section, Default when none. Until the
  // prepared index is read whole, the first few lookups (a first page's) are answered from
  // the file's text, exactly as the index would answer them: a large album's first page
  // does not wait for its whole index.
  int ReadIndexInteger(const QString& Section, const QString& Key, int Default);
  // The record number the open index holds for Key in Section, from any thread, while the
  // index's user may write it (WriteIndexInteger) meanwhile; Writes: the writes made before
  // the answer. Nothing while the index is not read whole yet (or none is open): the user
  // then looks it up itself.
  std::optional<int> ReadIndexIntegerShared(const QString& Section, const QString& Key, int Default, int& Writes);
  // Writes Value for Key in Section to the open index (its user's thread only), counted.
  void WriteIndexInteger(const QString& Section, const QString& Key, int Value);
  // The writes made through WriteIndexInteger so far: an answer of ReadIndexIntegerShared
  // given before a later write may no longer hold.
  int IndexWrites() const { return indexWrites_.load(std::memory_order_acquire); }
  // Whether an index is open, for a thread other than the one that opened it (the GUI
  // thread asking before a clean-up while a loader may be opening one).
  bool IndexOpen() const { return indexOpen_.load(); }
  // Opens the index of Folder when none is open; true when this call opened it. An
  // unreadable index is a lost cache, not a lost album: an empty one stands in for it.
  bool OpenIndex(const QString& Folder);
  // Starts reading the index of Folder in the background, for the next OpenIndex of that
  // folder: a loader then finds it read while the album itself was being read. The index
  // is taken on its first use only when the file is still the one that was read;
  // otherwise it is read again. Only its first lines are read before StartPreparedParse,
  // or before the index is wanted whole: a first page's few lookups are answered from
  // them, and reading and parsing a large index take no core from that page.
  void PrepareIndex(const QString& Folder);
  // Lets the prepared index be parsed now, in the background (from any thread).
  void StartPreparedParse();
  // What a prepared read reads before the rest: a first page's lookups in an index that
  // its album filled find their keys in its first lines.
  static constexpr qint64 kIndexHeadBytes = qint64(64) << 10;
  // Writes the index back unless WriteBack is false, it stands in for an unreadable file,
  // or the file already holds it; and closes it. The store's count goes to disk first, so that a process killed in
  // between leaves an index naming only records the store keeps.
  void CloseIndex(bool WriteBack);

  // Guards the store's records and the pictures' links to them; the same lock all stores
  // of the process share (see ThumbFileLock).
  std::mutex& Lock();

  // Runs Work with the open store on a worker thread (a clean-up's ageing), one at a time.
  // Close and the destructor set the Stop flag Work is given and wait for it, so that no
  // worker outlives the store it uses. False (nothing started) without a store or while
  // the last worker has not been taken.
  bool StartWorker(std::function<void(TThumbFile& File, const std::atomic<bool>& Stop)> Work);
  // Waits for the last worker and forgets it: true when it ran to its end on the store that
  // is still open, false when none was started or a Close stopped it. Raises what Work
  // raised.
  bool TakeWorker();

 private:
  QString folder_;
  std::unique_ptr<TThumbFile> file_;
  std::unique_ptr<THashIniFile> index_;
  std::atomic<bool> indexOpen_{false};
  // The index as other threads may read it (ReadIndexIntegerShared), nil while it is not
  // read whole; set and cleared, and the index written, with sharedLock_ held alone.
  std::shared_mutex sharedLock_;
  THashIniFile* shared_ = nullptr;
  std::atomic<int> indexWrites_{0};
  void Share(THashIniFile* Index);
  // The index file of Folder read whole, or an empty index where it cannot be read.
  static std::unique_ptr<THashIniFile> ReadIndexFile(const QString& Folder);

  // What identifies the file that a prepared index was read from: a rewrite of the index
  // replaces the file (a new inode) and changes its time.
  struct FileStamp {
    bool Exists = false;
    quint64 Inode = 0, Device = 0;
    qint64 Size = 0, ModifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp StampOf(const QString& FileName);
  struct PreparedIndex {
    FileStamp Stamp;
    std::unique_ptr<THashIniFile> Index;  // nil: the file could not be read
  };
  // The prepared read's bytes and the stamp of the file they were read from, as soon as
  // they are read: nil when the file could not be read.
  struct PreparedText {
    FileStamp Stamp;
    QByteArray Bytes;
    bool Whole = true;  // false: only the whole lines of the file's first kIndexHeadBytes
  };

  using PreparedBytes = std::shared_ptr<const PreparedText>;
  std::unique_ptr<THashIniFile> TakePreparedIndex(const QString& Folder);
  // Makes the index opened from a prepared read the open one.
  void TakePending();
  // Lookups still answered from the text while the prepared index is being read.
  static constexpr int kTextLookups = 32;
  bool pending_ = false;
  int textLookups_ = 0;
  std::shared_future<PreparedBytes> preparedHead_, preparedBytes_;
  std::mutex preparedLock_;  // the prepared index is asked for by loader threads
  // The worker and its flags belong to the thread that owns this object.
  std::future<void> worker_;
  std::atomic<bool> stopWorker_{false};
  bool workerStopped_ = false;
  QString preparedFolder_;
  QString pendingFolder_;  // the folder of the index opened from a prepared read
  std::future<PreparedIndex> prepared_;
  // The prepared read goes on past its first lines, and parses, once this is set; set
  // before anyone waits for more than those lines.
  std::shared_ptr<std::promise<void>> parseGo_;
  void StartPreparedParseLocked();
};

}  // namespace velmora
