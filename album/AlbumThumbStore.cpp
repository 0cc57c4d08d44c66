#include "album/AlbumThumbStore.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include "foundations/FastInifile.h"
#include "foundations/ThumbFile.h"
#include "platform/Exception.h"

namespace velmora {

AlbumThumbStore::AlbumThumbStore() = default;

AlbumThumbStore::~AlbumThumbStore() {
  if (prepared_.valid()) prepared_.wait();
  index_.reset();
  Close();
}

QString AlbumThumbStore::StoreName(const QString& Folder) { return Folder + "/Album20.tfl"; }
QString AlbumThumbStore::IndexName(const QString& Folder) { return Folder + "/Thumbs20.dat"; }

TThumbFile* AlbumThumbStore::Open(const QString& Folder, bool ReadOnly) {
  if (file_) return file_.get();
  if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) return nullptr;
  try {
    file_ = std::make_unique<TThumbFile>(StoreName(Folder), ReadOnly);
  } catch (const Exception&) {
    // A CD without a store, or a damaged or busy store: thumbnails go to strips, the
    // album still opens.
    return nullptr;
  }
  folder_ = Folder;
  return file_.get();
}

void AlbumThumbStore::Close() {
  if (worker_.valid() && !workerStopped_) {
    stopWorker_.store(true);
    worker_.wait();
    workerStopped_ = true;
  }
  file_.reset();
  folder_.clear();
}

AlbumThumbStore::FileStamp AlbumThumbStore::StampOf(const QString& FileName) {
  FileStamp stamp;
  struct stat st {};
  if (::stat(QFile::encodeName(FileName).constData(), &st) != 0) return stamp;
  stamp.Exists = true;
  stamp.Inode = quint64(st.st_ino);
  stamp.Device = quint64(st.st_dev);
  stamp.Size = qint64(st.st_size);
  stamp.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

void AlbumThumbStore::PrepareIndex(const QString& Folder) {
  if (Folder.isEmpty()) return;
  std::lock_guard<std::mutex> lock(preparedLock_);
  if (prepared_.valid()) prepared_.wait();  // one at a time; the old one is dropped
  preparedFolder_ = Folder;
  prepared_ = std::async(std::launch::async, [name = IndexName(Folder)] {
    PreparedIndex made;
    // Stamped before reading: a change while it is read shows as another stamp later.
    made.Stamp = StampOf(name);
    try {
      made.Index = std::make_unique<THashIniFile>(name, true);
    } catch (const Exception&) {
      made.Index.reset();
    }
    return made;
  });
}

std::unique_ptr<THashIniFile> AlbumThumbStore::TakePreparedIndex(const QString& Folder) {
  std::lock_guard<std::mutex> lock(preparedLock_);
  if (!prepared_.valid() || preparedFolder_ != Folder) return nullptr;
  PreparedIndex made = prepared_.get();
  if (!made.Index || !(made.Stamp == StampOf(IndexName(Folder)))) return nullptr;
  return std::move(made.Index);
}

bool AlbumThumbStore::OpenIndex(const QString& Folder) {
  if (index_ || Folder.isEmpty()) return false;
  if (std::unique_ptr<THashIniFile> prepared = TakePreparedIndex(Folder)) {
    index_ = std::move(prepared);
  } else {
    try {
      index_ = std::make_unique<THashIniFile>(IndexName(Folder), true);
    } catch (const Exception&) {
      index_ = std::make_unique<THashIniFile>(QString(), true);
    }
  }
  indexOpen_.store(true);
  return true;
}

void AlbumThumbStore::CloseIndex(bool WriteBack) {
  if (!index_) return;
  std::unique_ptr<THashIniFile> index = std::move(index_);
  indexOpen_.store(false);
  // An index that could not be read was replaced by an empty one without a file name:
  // it is not written over the file it stands in for.
  if (!WriteBack || index->FileName().isEmpty()) return;
  try {
    if (file_) file_->Flush();
    // An album opened again without a new thumbnail leaves the index as it was: it is not
    // rewritten (and waited for) on every opening.
    QFile current(index->FileName());
    if (current.open(QIODevice::ReadOnly) && current.readAll() == index->SaveToBytes()) return;
    current.close();
    index->UpdateFile();
  } catch (const Exception&) {
    // The index is a cache; failing to write it costs only thumbnails made again.
  }
}

std::mutex& AlbumThumbStore::Lock() { return ThumbFileLock; }

bool AlbumThumbStore::StartWorker(std::function<void(TThumbFile& File, const std::atomic<bool>& Stop)> Work) {
  if (!file_ || worker_.valid()) return false;
  stopWorker_.store(false);
  workerStopped_ = false;
  worker_ = std::async(std::launch::async, [this, work = std::move(Work), file = file_.get()] { work(*file, stopWorker_); });
  return true;
}

bool AlbumThumbStore::TakeWorker() {
  if (!worker_.valid()) return false;
  std::future<void> worker = std::move(worker_);
  const bool stopped = workerStopped_;
  workerStopped_ = false;
  if (!stopped) {
    worker.get();
    return true;
  }
  try {
    worker.get();
  } catch (...) {
    // Work on a store that is gone: what it met concerns nobody now.
  }
  return false;
}

}  // namespace velmora
