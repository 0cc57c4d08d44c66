#pragma once
// TThumblist: a list of picture files that gets thumbnails for them in the background and
// draws them on request. Thumbnails go to a temporary store of its own ("Thumbs.tfl" with
// its index "Thumbs.dat" in a folder the owner names), so a file met again is not decoded
// again. TMakeThumbsThread workers make the missing ones and report batches to the list's
// hidden window with WM_THUMBSMADE; the list then picks up the record numbers and raises
// OnThumbsReady.
//
// Messages carry the posting thread's id, never a pointer: a message from a thread that a
// newer start has replaced, or that is gone, finds no running thread of that id and is
// dropped.
#include <QObject>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Messages.h"
#include "platform/Notifier.h"
#include "platform/Thread.h"

class QPainter;

namespace velmora {

class THashIniFile;
class TThumbFile;

// Guards every list's cache index, its set of unreadable files and every append to its
// store, across all lists and threads. Lock order: ThumblistLock before ThumbFileLock.
extern std::mutex ThumblistLock;

// wParam: the id of the posting thread; lParam 0. The handler answers 1.
constexpr int WM_THUMBSMADE = WM_USER + 77;

// Thumbnail heights outside this range are taken as its nearest end.
constexpr int kMinListThumbSize = 8;
constexpr int kMaxListThumbSize = 1024;

// Hands over a thread whose work is no longer wanted: it is asked to end, and freed in the
// GUI thread once it has. A close or a switch gives its busy workers here rather than wait
// for a decode whose result it would only throw away; whatever such a thread still uses
// must stay valid until it ends (or be shared with it). GUI thread only.
void DetachThread(std::unique_ptr<TThread> Thread);
// Threads handed over and not yet freed.
int DetachedThreadCount();
// Waits for all of them; done by itself when the application object goes.
void WaitForDetachedThreads();

// A list's cache as its workers share it, guarded by ThumblistLock. The list empties it
// (no index, no store) when it lets go of it, so a worker still running afterwards finds
// nothing to write to.
struct ThumblistCache {
  std::unique_ptr<THashIniFile> Index;
  std::unique_ptr<TThumbFile> Store;
  // Files that could not be made into thumbnails.
  QSet<QString> Failed;
};

// Where a list's workers post: its hidden window until the list closes the mailbox.
// Lock order: its lock is taken alone.
class ThumbMailbox {
 public:
  explicit ThumbMailbox(QObject* Window) : window_(Window) {}
  void Post(int Msg, qintptr WParam, qintptr LParam);
  void Close();

 private:
  std::mutex lock_;
  QObject* window_;
};

class TMakeThumbsThread : public TThread {
 public:
  TMakeThumbsThread();
  ~TMakeThumbsThread() override;

  // Set by the list before the thread runs; the cache and the mailbox are shared with it.
  QStringList FileNames;
  int ThumbSize = 80;
  QString ThumbFolder;
  std::shared_ptr<ThumblistCache> Cache;
  std::shared_ptr<ThumbMailbox> Mailbox;
  // The id its messages carry.
  quint64 Id = 0;
  // The threads of one start share the next file to take, so several can work through the
  // list in order; nil makes the thread take every file itself.
  std::shared_ptr<std::atomic<int>> NextFile;
  // Besides the batches by count, new thumbnails are reported at least this often (ms);
  // 0 reports by count alone.
  int ReportInterval = 100;

 protected:
  void Execute() override;
  // Makes FileName into a 24-bit bitmap of at least ThumbSize rows where the picture has
  // them, read no larger than that where its reader allows and given up when the thread
  // is asked to end; Ok false when it cannot (such files get the placeholder).
  virtual void MakeThumb(const QString& FileName, TBitmap* Bitmap, bool& Ok);

 private:
  void Post();
};

class TThumblist {
 public:
  TThumblist();
  ~TThumblist();
  TThumblist(const TThumblist&) = delete;
  TThumblist& operator=(const TThumblist&) = delete;

  // The worker class: a factory of unstarted threads.
  using ThreadFactory = std::function<std::unique_ptr<TMakeThumbsThread>()>;
  ThreadFactory ThreadClass;
  // Threads started together over the list.
  int Workers = 1;
  // Passed to every thread (see TMakeThumbsThread::ReportInterval).
  int ReportInterval = 100;
  bool DeleteFilesOnDestroy = false;
  // Raised (sender = this list) after new thumbnails were picked up, in the GUI thread.
  Notifier<TThumblist*> OnThumbsReady;

  int ThumbSize() const { return thumbSize_; }
  // The first call stores the height (clamped to a sane range); later calls are ignored.
  void SetThumbSize(int Height);
  const QString& ThumbFolder() const { return thumbFolder_; }
  // Opens the cache in Folder (which must exist: "Temp thumb-folder does not exist"),
  // after stopping the threads and closing the old one; a list holding files starts over.
  // A cache another list holds open raises, and leaves this list without one.
  void SetThumbFolder(const QString& Folder);

  int Count() const { return int(items_.size()); }
  const QString& Strings(int i) const { return items_.at(size_t(i)).Path; }
  QStringList FileNames() const;
  // Appends Path with its cached record number (-1 when none); starts no thread.
  void Add(const QString& Path);
  // Replaces the list by Source with their cached record numbers and starts a thread.
  void Assign(const QStringList& Source);
  // Forgets the files; running threads go on until replaced or stopped.
  void Clear();

  void StartThread();
  // Asks every running thread to end at its next file, without waiting for it.
  void TerminateThreads();
  // Ends every thread and waits for them.
  void StopThreads();
  // Asks every thread to end and hands it over (DetachThread), waiting for none.
  void DetachThreads();

  // Record number of item i in the cache store, -1 when it has none or i is outside.
  int GetThumbIndex(int i) const;
  // True when item i could not be made into a thumbnail; it is drawn as the placeholder.
  bool GetThumbFailed(int i) const;
  // Width of item i's thumbnail (or placeholder); 0 when it has none.
  int GetThumbWidth(int i);
  // Draws item i's thumbnail centred in Rect; nothing without one.
  void DrawThumb(QPainter& Canvas, const QRect& Rect, int i);

  // The hidden window WM_THUMBSMADE goes to.
  QObject* NotifyWindow() const;
  // Ids of the listed threads, oldest first (terminated ones included until they end).
  std::vector<quint64> ThreadIds() const;
  TThumbFile* Store() const { return cache_ ? cache_->Store.get() : nullptr; }

 private:
  struct Item {
    QString Path;
    int Record = -1;
    bool Failed = false;
  };
  qintptr ThumbsMade(quint64 Id);
  void ThreadEnded(quint64 Id);
  // Record number of Path in the index, -1 when absent or beyond the store; caller holds
  // ThumblistLock.
  int LookUpLocked(const QString& Path) const;
  void CloseCache();
  const TBitmap& Placeholder();

  std::vector<Item> items_;
  int thumbSize_ = 80;
  bool thumbSizeSet_ = false;
  QString thumbFolder_;
  // Replaced, never emptied in place, while the list holds it (see CloseCache).
  std::shared_ptr<ThumblistCache> cache_;
  // Touched in the GUI thread only.
  std::vector<std::unique_ptr<TMakeThumbsThread>> threads_;
  std::unique_ptr<MessageWindow> notify_;
  std::shared_ptr<ThumbMailbox> mailbox_;
  TBitmap placeholder_;
};

// The fixed index and store names of a list's cache in Folder.
QString ThumblistIndexName(const QString& Folder);
QString ThumblistStoreName(const QString& Folder);

}  // namespace velmora
