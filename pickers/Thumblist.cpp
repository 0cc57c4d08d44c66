#include "pickers/Thumblist.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <new>
#include <sys/stat.h>

#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/Jpeg_IO.h"
#include "foundations/PictureFormats.h"
#include "foundations/ReducedDecode.h"
#include "foundations/Resample.h"
#include "foundations/ThumbFile.h"
#include "platform/Exception.h"
#include "platform/Rounding.h"

namespace velmora {

std::mutex ThumblistLock;

namespace {

// Posted by a thread's end handler, so that the list lets go of the thread object only
// after the thread has left its last call; the hidden window is the list's own, so the
// number meets nothing else.
constexpr int kThreadEnded = WM_USER + 78;

// BMP files larger than this are not read for a thumbnail.
constexpr qint64 kMaxBmpBytes = qint64(1) << 32;

std::atomic<quint64> g_nextThreadId{1};

enum class FileKind { Missing, Regular, Other };

// Never opens the file: a FIFO named "x.jpg" would wait for a writer.
FileKind KindOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return FileKind::Missing;
  return S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other;
}

void IndexNames(const QString& path, QString& section, QString& key) {
  // The list's cache holds files from any folders, so it never folds them into the CD's
  // one section.
  ThumbIndexNameOf(path, false, section, key);
}

// Threads handed over by DetachThread; GUI thread only. Kept on the heap and never freed,
// so that nothing of it is destroyed at exit under a thread still running.
std::vector<std::unique_ptr<TThread>>& Detached() {
  static auto* threads = new std::vector<std::unique_ptr<TThread>>;
  return *threads;
}

// Frees the detached threads that have ended; runs while any are left.
void ReapDetached() {
  auto& threads = Detached();
  std::erase_if(threads, [](const std::unique_ptr<TThread>& t) { return t->Finished(); });
  if (!threads.empty()) QTimer::singleShot(20, QCoreApplication::instance(), ReapDetached);
}

}  // namespace

void DetachThread(std::unique_ptr<TThread> Thread) {
  if (!Thread) return;
  Thread->Terminate();
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    // No event loop will ever free it.
    Thread->WaitFor();
    return;
  }
  static const bool routine = [] {
    qAddPostRoutine(WaitForDetachedThreads);
    return true;
  }();
  (void)routine;
  auto& threads = Detached();
  threads.push_back(std::move(Thread));
  if (threads.size() == 1) QTimer::singleShot(20, app, ReapDetached);
}

int DetachedThreadCount() { return int(Detached().size()); }

void WaitForDetachedThreads() {
  auto& threads = Detached();
  // Waiting runs the calls threads synchronise into the GUI thread, which may hand over
  // more threads: each batch is taken out first.
  while (!threads.empty()) {
    std::vector<std::unique_ptr<TThread>> batch;
    batch.swap(threads);
    for (auto& t : batch) t->WaitFor();
  }
}

void ThumbMailbox::Post(int Msg, qintptr WParam, qintptr LParam) {
  std::lock_guard lock(lock_);
  PostMessage(window_, Msg, WParam, LParam);
}

void ThumbMailbox::Close() {
  std::lock_guard lock(lock_);
  window_ = nullptr;
}

QString ThumblistIndexName(const QString& Folder) { return Folder + "/Thumbs.dat"; }
QString ThumblistStoreName(const QString& Folder) { return Folder + "/Thumbs.tfl"; }

// ---------------------------------------------------------------- TMakeThumbsThread

TMakeThumbsThread::TMakeThumbsThread() = default;

TMakeThumbsThread::~TMakeThumbsThread() {
  TerminateAndWait();
  SetName(QString());
  SetPriority(tpNormal);
}

void TMakeThumbsThread::Post() {
  if (Mailbox) Mailbox->Post(WM_THUMBSMADE, qintptr(Id), 0);
}

void TMakeThumbsThread::Execute() {
  const int count = int(FileNames.size());
  const int batch = count / 25 + 4;
  const int size = std::clamp(ThumbSize, kMinListThumbSize, kMaxListThumbSize);
  int made = 0;
  int taken = 0;  // files this thread has dealt with
  QElapsedTimer sinceReport;
  sinceReport.start();
  int own = 0;
  while (!Terminated()) {
    const int i = NextFile ? NextFile->fetch_add(1) : own++;
    if (i >= count) break;
    // Read-only: the workers share one list, and a non-const index would detach it.
    const QString& path = std::as_const(FileNames)[i];
    ++taken;
    QString section, key;
    IndexNames(path, section, key);

    bool known = false;
    {
      std::lock_guard lock(ThumblistLock);
      if (!Cache->Index) break;  // the list has let go of its cache
      known = Cache->Index->ReadInteger(section, key, -1) >= 0 || Cache->Failed.contains(path);
    }
    if (!known) {
      TBitmap picture;
      bool ok = false;
      // A vanished file, a FIFO or a folder is not read: it gets the placeholder.
      if (KindOf(path) == FileKind::Regular) {
        try {
          MakeThumb(path, &picture, ok);
        } catch (const std::exception&) {
          ok = false;
        }
      }
      if (Terminated()) break;
      TBitmap thumb;
      if (ok && !picture.Empty()) {
        const int width = std::clamp(Round(double(size) * picture.Width() / picture.Height()), 1, MaxThumbWidth(size));
        try {
          FastShrink(&picture, &thumb, width, size);
        } catch (const std::exception&) {
          ok = false;
        }
      } else {
        ok = false;
      }
      std::lock_guard lock(ThumblistLock);
      // The list may have let go of its cache (or of this thread) meanwhile.
      if (Terminated() || !Cache->Index || !Cache->Store) break;
      // Another thread of this list may have made it meanwhile.
      if (Cache->Index->ReadInteger(section, key, -1) < 0 && !Cache->Failed.contains(path)) {
        int record = -1;
        if (ok) {
          try {
            record = Cache->Store->AddThumbWithInfo(&thumb, 0, 0, 0);
            if (record >= 0) Cache->Index->WriteInteger(section, key, record);
          } catch (const std::exception&) {
            record = -1;
          }
        }
        if (record < 0) Cache->Failed.insert(path);
        ++made;
      }
    }
    if (Terminated()) break;
    const bool late = ReportInterval > 0 && made > 0 && sinceReport.elapsed() >= ReportInterval;
    if (taken == 2 || made > batch || late) {
      made = 0;
      sinceReport.restart();
      Post();
    }
  }
  if (!Terminated()) Post();
}

void TMakeThumbsThread::MakeThumb(const QString& FileName, TBitmap* Bitmap, bool& Ok) {
  Assert(Bitmap != nullptr, "Bitmap does not exist");
  Ok = false;
  const QString ext = QFileInfo(FileName).suffix().toUpper();
  int width = 0, height = 0;
  qint64 bytes = 0;
  try {
    if (ext == "BMP") {
      QFile file;
      OpenPictureFile(file, FileName, kMaxBmpBytes);
      Ok = LoadBitmapSubsampled(Bitmap, &file, 2 * LoadingScreenHeight(), bytes, height, width);
    } else if (ext == "JPG" || ext == "JPEG") {
      Ok = LoadJpegFile(Bitmap, FileName, true, ThumbSize, width, height, bytes);
    } else if (FindFormat(ext)) {
      // Read no larger than needed, and given up when no longer wanted: a giant PNG whole
      // would hold most of a gigabyte, and a close or a switch for seconds.
      ReadPictureReduced(FileName, ThumbSize, *Bitmap, width, height, bytes, [this] { return Terminated(); });
      Ok = true;
    }
  } catch (const Exception&) {
    Ok = false;
  } catch (const std::bad_alloc&) {
    // Too large for the memory left: unreadable here, not fatal to the list.
    Ok = false;
  }
  if (Ok && Bitmap->Empty()) Ok = false;
}

// ---------------------------------------------------------------- TThumblist

TThumblist::TThumblist()
    : notify_(std::make_unique<MessageWindow>()), mailbox_(std::make_shared<ThumbMailbox>(notify_.get())) {
  notify_->Handler = [this](int msg, qintptr wParam, qintptr) -> qintptr {
    if (msg == WM_THUMBSMADE) return ThumbsMade(quint64(wParam));
    if (msg == kThreadEnded) ThreadEnded(quint64(wParam));
    return 0;
  };
}

TThumblist::~TThumblist() {
  // A worker busy with a decode ends on its own; it finds the cache closed and the
  // mailbox shut, and leaves nothing.
  DetachThreads();
  CloseCache();
  mailbox_->Close();
  items_.clear();
  notify_.reset();
  if (DeleteFilesOnDestroy && !thumbFolder_.isEmpty()) {
    QFile::remove(ThumblistIndexName(thumbFolder_));
    QFile::remove(ThumblistStoreName(thumbFolder_));
  }
}

void TThumblist::CloseCache() {
  if (!cache_) return;
  std::lock_guard lock(ThumblistLock);
  if (cache_->Store && cache_->Index && !cache_->Index->FileName().isEmpty()) {
    try {
      // Records first, so that the index never names one a killed process cut off.
      cache_->Store->Flush();
      cache_->Index->UpdateFile();
    } catch (const Exception&) {
      // A cache that cannot be kept costs only thumbnails made again.
    }
  }
  // Emptied under the lock: a worker that still holds it writes nothing more.
  cache_->Index.reset();
  cache_->Store.reset();
  cache_->Failed.clear();
  cache_.reset();
}

void TThumblist::SetThumbSize(int Height) {
  if (thumbSizeSet_) return;
  thumbSizeSet_ = true;
  thumbSize_ = std::clamp(Height, kMinListThumbSize, kMaxListThumbSize);
}

void TThumblist::SetThumbFolder(const QString& Folder) {
  if (Folder == thumbFolder_ && Store()) return;
  if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) throw Exception("Temp thumb-folder does not exist");
  DetachThreads();
  CloseCache();
  thumbFolder_.clear();
  std::unique_ptr<TThumbFile> store;
  try {
    store = std::make_unique<TThumbFile>(ThumblistStoreName(Folder), false);
  } catch (const Exception& e) {
    // A damaged cache left by a killed run is only a cache: it starts empty. One that
    // another list holds open is not taken from it.
    if (!e.Message().endsWith("is not a valid thumb file")) throw;
    QFile::remove(ThumblistStoreName(Folder));
    QFile::remove(ThumblistIndexName(Folder));
    store = std::make_unique<TThumbFile>(ThumblistStoreName(Folder), false);
  }
  std::unique_ptr<THashIniFile> index;
  try {
    index = std::make_unique<THashIniFile>(ThumblistIndexName(Folder), true);
  } catch (const Exception&) {
    // An unreadable index only costs the thumbnails it named.
    QFile::remove(ThumblistIndexName(Folder));
    index = std::make_unique<THashIniFile>(ThumblistIndexName(Folder), true);
  }
  auto cache = std::make_shared<ThumblistCache>();
  cache->Store = std::move(store);
  cache->Index = std::move(index);
  cache_ = std::move(cache);
  thumbFolder_ = Folder;
  if (!items_.empty()) {
    for (Item& item : items_) {
      item.Record = -1;
      item.Failed = false;
    }
    StartThread();
  }
}

QStringList TThumblist::FileNames() const {
  QStringList names;
  names.reserve(qsizetype(items_.size()));
  for (const Item& item : items_) names << item.Path;
  return names;
}

int TThumblist::LookUpLocked(const QString& Path) const {
  if (!cache_ || !cache_->Index || !cache_->Store) return -1;
  QString section, key;
  IndexNames(Path, section, key);
  const int record = cache_->Index->ReadInteger(section, key, -1);
  if (record < 0) return -1;
  try {
    if (record >= cache_->Store->Count()) return -1;
  } catch (const Exception&) {
    return -1;
  }
  return record;
}

void TThumblist::Add(const QString& Path) {
  Item item{Path, -1, false};
  {
    std::lock_guard lock(ThumblistLock);
    item.Record = LookUpLocked(Path);
  }
  items_.push_back(std::move(item));
}

void TThumblist::Assign(const QStringList& Source) {
  items_.clear();
  items_.reserve(size_t(Source.size()));
  {
    std::lock_guard lock(ThumblistLock);
    for (const QString& path : Source) items_.push_back({path, LookUpLocked(path), false});
  }
  StartThread();
}

void TThumblist::Clear() { items_.clear(); }

void TThumblist::StartThread() {
  if (!Store()) return;
  // Only the newest start works on; the older threads end at their next file.
  TerminateThreads();
  const QStringList names = FileNames();
  const int workers = std::clamp(Workers, 1, std::max(1, int(names.size())));
  auto next = std::make_shared<std::atomic<int>>(0);
  std::vector<TMakeThumbsThread*> started;
  for (int k = 0; k < workers; ++k) {
    std::unique_ptr<TMakeThumbsThread> thread = ThreadClass ? ThreadClass() : std::make_unique<TMakeThumbsThread>();
    thread->FileNames = names;
    thread->ThumbSize = thumbSize_;
    thread->ThumbFolder = thumbFolder_;
    thread->Cache = cache_;
    thread->Mailbox = mailbox_;
    thread->NextFile = next;
    thread->ReportInterval = ReportInterval;
    thread->Id = g_nextThreadId.fetch_add(1);
    const quint64 id = thread->Id;
    thread->OnTerminate = [mailbox = mailbox_, id](TThread*) { mailbox->Post(kThreadEnded, qintptr(id), 0); };
    thread->SetName("ThumblistThread");
    thread->SetPriority(tpLower);
    started.push_back(thread.get());
    threads_.push_back(std::move(thread));
  }
  for (TMakeThumbsThread* thread : started) thread->Start();
}

void TThumblist::TerminateThreads() {
  for (auto& thread : threads_) {
    thread->SetPriority(tpNormal);
    thread->Terminate();
  }
}

void TThumblist::StopThreads() {
  TerminateThreads();
  for (auto& thread : threads_) thread->WaitFor();
  threads_.clear();
}

void TThumblist::DetachThreads() {
  for (auto& thread : threads_) {
    thread->SetPriority(tpNormal);
    DetachThread(std::move(thread));
  }
  threads_.clear();
}

qintptr TThumblist::ThumbsMade(quint64 Id) {
  auto it = std::find_if(threads_.begin(), threads_.end(), [Id](const auto& t) { return t->Id == Id; });
  if (it == threads_.end() || (*it)->Terminated() || !Store()) return 1;
  {
    // A worker holding the lock may be waiting for a core (it runs at a lower priority):
    // the GUI thread does not wait with it, it comes back for the message shortly.
    std::unique_lock lock(ThumblistLock, std::try_to_lock);
    if (!lock.owns_lock()) {
      QTimer::singleShot(1, notify_.get(), [this, Id] { ThumbsMade(Id); });
      return 1;
    }
    for (Item& item : items_) {
      if (item.Record >= 0 || item.Failed) continue;
      item.Record = LookUpLocked(item.Path);
      if (item.Record < 0 && cache_->Failed.contains(item.Path)) item.Failed = true;
    }
  }
  OnThumbsReady(this);
  return 1;
}

void TThumblist::ThreadEnded(quint64 Id) {
  auto it = std::find_if(threads_.begin(), threads_.end(), [Id](const auto& t) { return t->Id == Id; });
  if (it == threads_.end()) return;
  // The thread still has a few steps to go after its end handler; the GUI thread does not
  // wait for a busy machine to give it a core for them.
  if (!(*it)->Finished()) {
    QTimer::singleShot(1, notify_.get(), [this, Id] { ThreadEnded(Id); });
    return;
  }
  std::unique_ptr<TMakeThumbsThread> ended = std::move(*it);
  threads_.erase(it);
}

int TThumblist::GetThumbIndex(int i) const {
  if (i < 0 || i >= Count()) return -1;
  return items_[size_t(i)].Record;
}

bool TThumblist::GetThumbFailed(int i) const {
  if (i < 0 || i >= Count()) return false;
  return items_[size_t(i)].Failed;
}

const TBitmap& TThumblist::Placeholder() {
  if (placeholder_.Height() != thumbSize_) {
    const TBitmap& cross = MissingPictureBitmap();
    const int width = std::max(1, Round(double(cross.Width()) * thumbSize_ / std::max(1, cross.Height())));
    placeholder_ = TBitmap(cross.Image().scaled(width, thumbSize_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  return placeholder_;
}

int TThumblist::GetThumbWidth(int i) {
  if (i < 0 || i >= Count()) return 0;
  const Item& item = items_[size_t(i)];
  if (item.Failed) return Placeholder().Width();
  TThumbFile* store = Store();
  if (item.Record < 0 || !store) return 0;
  try {
    return store->GetThumbRect(item.Record).width();
  } catch (const Exception&) {
    return 0;
  }
}

void TThumblist::DrawThumb(QPainter& Canvas, const QRect& Rect, int i) {
  if (i < 0 || i >= Count()) return;
  const Item& item = items_[size_t(i)];
  if (item.Failed) {
    const TBitmap& cross = Placeholder();
    const QPoint topLeft(Rect.left() + (Rect.width() - cross.Width()) / 2,
                         Rect.top() + (Rect.height() - cross.Height()) / 2);
    Canvas.drawImage(topLeft, cross.Image());
    return;
  }
  TThumbFile* store = Store();
  if (item.Record < 0 || !store) return;
  try {
    const QRect size = store->GetThumbRect(item.Record);
    const int w = size.width(), h = size.height();
    const QRect dest(Rect.left() + (Rect.width() - w) / 2, Rect.top() + (Rect.height() - h) / 2, w, h);
    store->DrawThumb(Canvas, item.Record, dest);
  } catch (const Exception&) {
    // A damaged record draws as nothing.
  }
}

QObject* TThumblist::NotifyWindow() const { return notify_.get(); }

std::vector<quint64> TThumblist::ThreadIds() const {
  std::vector<quint64> ids;
  for (const auto& thread : threads_) ids.push_back(thread->Id);
  return ids;
}

}  // namespace velmora
