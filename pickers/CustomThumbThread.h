#pragma once
// The image file picker's thumbnail workers. The picker queues files (ThumbJobs); each
// TCustomThumbThread takes the next one, makes a thumbnail of the list's box size and hands
// the finished QImage back through the results queue, telling the picker with a posted
// message. The workers touch no widget and no model: the GUI thread collects the results.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Messages.h"
#include "platform/Thread.h"

namespace velmora {

class THashIniFile;
class TThumbFile;

// The step by which a picture Height rows high is decimated before the box filter: the
// largest s whose every s-th row still leaves more than BoxHeight + 100 rows, at least 1.
int ThumbDecimationStep(int Height, int BoxHeight);

// The size a Width x Height picture is shrunk to for a BoxWidth x BoxHeight thumbnail: a
// picture smaller than the box in both directions keeps its size; otherwise it fills the
// box's width or height, keeping its aspect (no side below 1).
QSize ThumbFitSize(int Width, int Height, int BoxWidth, int BoxHeight);

// The open album's thumbnails, looked up before a picture is decoded: the album's store
// (not owned; the main window keeps it open while the picker shows) and an index read
// from the album's index file. Shared by the workers: the index is only ever read once
// made, and the store takes the store lock itself.
class AlbumThumbLookup {
 public:
  AlbumThumbLookup(TThumbFile* Store, std::shared_ptr<const THashIniFile> Index);
  ~AlbumThumbLookup();
  AlbumThumbLookup(const AlbumThumbLookup&) = delete;
  AlbumThumbLookup& operator=(const AlbumThumbLookup&) = delete;

  bool Usable() const { return store_ && index_; }
  // The stored thumbnail of FileName into Bitmap (24 bits) with the picture's own size;
  // false when the album holds none that is in use (tag > 0).
  bool Find(const QString& FileName, TBitmap& Bitmap, int& ImageWidth, int& ImageHeight) const;

 private:
  TThumbFile* store_;
  std::shared_ptr<const THashIniFile> index_;
};

// Picture shrunk by ThumbFitSize (box filter) and centred in a white 24-bit box.
TBitmap FitIntoBox(const TBitmap& Picture, int BoxWidth, int BoxHeight);

// Makes the thumbnail of FileName for a BoxWidth x BoxHeight box: the picture (from the
// album's store when Lookup has it, else decoded small) shrunk by ThumbFitSize and centred
// in a white 24-bit box. A picture that cannot be read (broken, unreadable, not a regular
// file, unknown extension) gives the missing-picture bitmap. False, and nothing made, when
// the file no longer exists, the box is smaller than 4 x 4, or Cancelled says so.
bool MakePickerThumbnail(const QString& FileName, int BoxWidth, int BoxHeight, const AlbumThumbLookup* Lookup,
                         TBitmap& Thumbnail, int& ImageWidth, int& ImageHeight,
                         const std::function<bool()>& Cancelled = {});

// The work shared by the picker and its workers: files waiting for a thumbnail and the
// thumbnails made. Jobs and results carry the picker's generation (one per folder and box
// size), so that a result of a folder left meanwhile is recognised and dropped.
class ThumbJobs {
 public:
  struct Job {
    quint64 Generation = 0;
    QString FileName;
    QSize Box;
    std::shared_ptr<const AlbumThumbLookup> Lookup;
    QString Key = {};  // the asker's name for the thumbnail, handed back with it
  };
  struct Result {
    quint64 Generation = 0;
    QString FileName;
    QImage Thumbnail;  // null when no thumbnail was made (the file is gone)
    int ImageWidth = 0, ImageHeight = 0;
    QString Key;
  };

  // Receives Msg whenever results wait and none were waiting before.
  ThumbJobs(QObject* Receiver, int Msg) : receiver_(Receiver), msg_(Msg) {}

  // Urgent jobs (the visible items) go before the others.
  void Push(Job job, bool Urgent);
  // Forgets every waiting job.
  void Clear();
  // The next job; false after about Wait ms without one (or at once when woken).
  bool Take(Job& job, int WaitMs);
  void Wake();
  void Deliver(Result result);
  std::vector<Result> TakeResults();
  size_t Waiting() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::vector<Result> results_;
  quint64 wakes_ = 0;
  QObject* receiver_;
  int msg_;
};

// One worker: lower priority, named for the crash reports, taking jobs until terminated.
class TCustomThumbThread : public TThread {
 public:
  explicit TCustomThumbThread(ThumbJobs& Jobs);
  ~TCustomThumbThread() override;

  // The thumbnail of FileName for the current job's box; see MakePickerThumbnail. Compress
  // is always false: thumbnails are kept as they are.
  bool CreateThumbnail(const QString& FileName, TBitmap& Thumbnail, int& ImageWidth, int& ImageHeight,
                       bool& Compress);

 protected:
  void Execute() override;

 private:
  ThumbJobs& jobs_;
  ThumbJobs::Job job_;
};

// Asks every worker to end and hands it over (DetachThread), so that a close never waits
// for the decode one is in; Workers is left empty. The workers use Jobs until they have
// ended: WaitForDetachedThreads before Jobs goes.
void HandOverWorkers(std::vector<std::unique_ptr<TCustomThumbThread>>& Workers, ThumbJobs& Jobs);

}  // namespace velmora
