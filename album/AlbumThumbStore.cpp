#include "album/AlbumThumbStore.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <limits>
#include <sys/stat.h>

#include "foundations/FastInifile.h"
#include "foundations/ThumbFile.h"
#include "platform/Exception.h"
#include "platform/RegularFile.h"

namespace velmora {

AlbumThumbStore::AlbumThumbStore() = default;

AlbumThumbStore::~AlbumThumbStore() {
  {
    std::lock_guard<std::mutex> lock(preparedLock_);
    StartPreparedParseLocked();
  }
  if (prepared_.valid()) prepared_.wait();
  Share(nullptr);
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
    // Another run of the program holds the store for writing (or the folder is only ours to
    // read): the thumbnails it keeps are read all the same, and new ones go to strips. A
    // CD without a store or a damaged store: thumbnails go to strips, the album still opens.
    if (ReadOnly) return nullptr;
    try {
      file_ = std::make_unique<TThumbFile>(StoreName(Folder), true);
    } catch (const Exception&) {
      return nullptr;
    }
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
  StartPreparedParseLocked();
  if (prepared_.valid()) prepared_.wait();  // one at a time; the old one is dropped
  preparedFolder_ = Folder;
  auto head = std::make_shared<std::promise<PreparedBytes>>();
  auto bytes = std::make_shared<std::promise<PreparedBytes>>();
  preparedHead_ = head->get_future().share();
  preparedBytes_ = bytes->get_future().share();
  parseGo_ = std::make_shared<std::promise<void>>();
  prepared_ = std::async(std::launch::async, [name = IndexName(Folder), head, bytes, go = parseGo_->get_future()] {
    PreparedIndex made;
    // Stamped before reading: a change while it is read shows as another stamp later.
    made.Stamp = StampOf(name);
    try {
      TIniFileBytes file(name, TIniRead::Later);
      PreparedText first{made.Stamp, {}, true};
      if (QFile* in = file.Opened()) {
        first.Bytes = in->read(kIndexHeadBytes);
        // A read that failed is no whole: the rest, read whole, tells.
        first.Whole = in->error() == QFileDevice::NoError && first.Bytes.size() < kIndexHeadBytes && in->atEnd();
        // Whole lines only: a line cut short could read as another key.
        if (!first.Whole) {
          qsizetype cut = first.Bytes.size();
          while (cut > 0 && first.Bytes[cut - 1] != '\n' && first.Bytes[cut - 1] != '\r') --cut;
          first.Bytes.truncate(cut);
        }
      }
      head->set_value(std::make_shared<const PreparedText>(std::move(first)));
      go.wait();
      file.Read();
      auto read = std::make_shared<const PreparedText>(PreparedText{made.Stamp, file.Bytes(), true});
      bytes->set_value(read);
      made.Index = std::make_unique<THashIniFile>(name, read->Bytes, true);
    } catch (const Exception&) {
      for (const auto& promise : {head, bytes}) {
        try {
          promise->set_value(nullptr);
        } catch (const std::future_error&) {
          // already given: what failed came after it
        }
      }
      made.Index.reset();
    }
    return made;
  });
}

void AlbumThumbStore::StartPreparedParseLocked() {
  if (!parseGo_) return;
  parseGo_->set_value();
  parseGo_.reset();
}

void AlbumThumbStore::StartPreparedParse() {
  std::lock_guard<std::mutex> lock(preparedLock_);
  StartPreparedParseLocked();
}

std::unique_ptr<THashIniFile> AlbumThumbStore::TakePreparedIndex(const QString& Folder) {
  std::lock_guard<std::mutex> lock(preparedLock_);
  if (!prepared_.valid() || preparedFolder_ != Folder) return nullptr;
  StartPreparedParseLocked();
  PreparedIndex made = prepared_.get();
  if (!made.Index || !(made.Stamp == StampOf(IndexName(Folder)))) return nullptr;
  return std::move(made.Index);
}

bool AlbumThumbStore::OpenIndex(const QString& Folder) {
  if (index_ || pending_ || Folder.isEmpty()) return false;
  bool prepared = false;
  {
    std::lock_guard<std::mutex> lock(preparedLock_);
    prepared = prepared_.valid() && preparedFolder_ == Folder;
  }
  if (prepared) {
    // Taken when first wanted whole; lookups before that may read the text.
    pending_ = true;
    textLookups_ = kTextLookups;
    pendingFolder_ = Folder;
  } else {
    index_ = ReadIndexFile(Folder);
    Share(index_.get());
  }
  indexOpen_.store(true);
  return true;
}

std::unique_ptr<THashIniFile> AlbumThumbStore::ReadIndexFile(const QString& Folder) {
  try {
    return std::make_unique<THashIniFile>(IndexName(Folder), true);
  } catch (const Exception&) {
    // Unreadable: an empty index without a file name, which is never written over it.
    return std::make_unique<THashIniFile>(QString(), true);
  }
}

void AlbumThumbStore::TakePending() {
  if (!pending_) return;
  pending_ = false;
  std::unique_ptr<THashIniFile> prepared = TakePreparedIndex(pendingFolder_);
  index_ = prepared ? std::move(prepared) : ReadIndexFile(pendingFolder_);
  Share(index_.get());
}

void AlbumThumbStore::Share(THashIniFile* Index) {
  std::unique_lock<std::shared_mutex> lock(sharedLock_);
  shared_ = Index;
}

std::optional<int> AlbumThumbStore::ReadIndexIntegerShared(const QString& Section, const QString& Key, int Default,
                                                          int& Writes) {
  std::shared_lock<std::shared_mutex> lock(sharedLock_);
  if (!shared_) return std::nullopt;
  Writes = indexWrites_.load(std::memory_order_relaxed);
  return shared_->ReadInteger(Section, Key, Default);
}

void AlbumThumbStore::WriteIndexInteger(const QString& Section, const QString& Key, int Value) {
  THashIniFile* index = Index();
  if (!index) return;
  std::unique_lock<std::shared_mutex> lock(sharedLock_);
  // Counted also when the write raises: the index may have changed all the same.
  indexWrites_.fetch_add(1, std::memory_order_release);
  index->WriteInteger(Section, Key, Value);
}

THashIniFile* AlbumThumbStore::Index() {
  TakePending();
  return index_.get();
}

int AlbumThumbStore::ReadIndexInteger(const QString& Section, const QString& Key, int Default) {
  bool fromText = false;
  std::shared_future<PreparedBytes> head, read;
  if (pending_ && textLookups_ > 0) {
    std::lock_guard<std::mutex> lock(preparedLock_);
    fromText = prepared_.valid() && prepared_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    head = preparedHead_;
    read = preparedBytes_;
  }
  if (fromText && head.valid() && read.valid()) {
    --textLookups_;
    const QString name = IndexName(pendingFolder_);
    bool found = false;
    QByteArray value;
    auto answers = [&](const PreparedBytes& text) {
      // Only while the file is still the one read, as for taking the index.
      return text && text->Stamp == StampOf(name) &&
             FindIniValueExactly(QByteArrayView(text->Bytes), Section, Key, found, value);
    };
    // The first line of a key stands: one found in the first lines is the whole text's.
    const PreparedBytes first = head.get();
    bool answered = answers(first) && (found || first->Whole);
    if (!answered) {
      StartPreparedParse();
      answered = answers(read.get());
    }
    if (answered) {
      if (!found) return Default;
      int result = Default;
      // Only ASCII can be a number, in either encoding the file may be read in.
      const bool ascii = std::all_of(value.begin(), value.end(), [](char c) { return uchar(c) < 0x80; });
      if (!ascii || !IniTextToInt(QString::fromLatin1(value), result)) result = Default;
      return result;
    }
  }
  THashIniFile* index = Index();
  return index ? index->ReadInteger(Section, Key, Default) : Default;
}

void AlbumThumbStore::CloseIndex(bool WriteBack) {
  TakePending();
  if (!index_) return;
  Share(nullptr);
  std::unique_ptr<THashIniFile> index = std::move(index_);
  indexOpen_.store(false);
  // An index that could not be read was replaced by an empty one without a file name:
  // it is not written over the file it stands in for.
  if (!WriteBack || index->FileName().isEmpty()) return;
  try {
    if (file_) file_->Flush();
    // An album opened again without a new thumbnail leaves the index as it was: it is not
    // rewritten (and waited for) on every opening.
    QFile current;
    QString why;
    if (OpenRegularFile(current, index->FileName(), std::numeric_limits<qint64>::max(), why) &&
        current.readAll() == index->SaveToBytes())
      return;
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
