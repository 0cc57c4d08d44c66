#include "pickers/CustomThumbThread.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "album/Picturelist.h"
#include "foundations/ExifOrientation.h"
#include "foundations/FastInifile.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/Jpeg_IO.h"
#include "foundations/PictureFormats.h"
#include "foundations/ReducedDecode.h"
#include "foundations/Resample.h"
#include "foundations/ThumbFile.h"
#include "pickers/Thumblist.h"
#include "platform/Rounding.h"

namespace velmora {

int ThumbDecimationStep(int Height, int BoxHeight) {
  const int rows = BoxHeight + 100;
  if (Height <= 1 || rows <= 0) return 1;
  // (Height - 1) div s + 1 > rows  <=>  (Height - 1) div s >= rows  <=>  s <= (Height - 1) div rows
  return std::max(1, (Height - 1) / rows);
}

QSize ThumbFitSize(int Width, int Height, int BoxWidth, int BoxHeight) {
  if (Width < BoxWidth && Height < BoxHeight) return {std::max(Width, 1), std::max(Height, 1)};
  const float a = float(std::max(Width, 1)) / float(std::max(Height, 1));
  const float b = float(std::max(BoxWidth, 1)) / float(std::max(BoxHeight, 1));
  int w, h;
  if (a >= b) {
    w = BoxWidth;
    h = Round(float(BoxWidth) / a);
  } else {
    w = Round(a * float(BoxHeight));
    h = BoxHeight;
  }
  return {std::max(w, 1), std::max(h, 1)};
}

AlbumThumbLookup::AlbumThumbLookup(TThumbFile* Store, std::shared_ptr<const THashIniFile> Index)
    : store_(Store), index_(std::move(Index)) {}

AlbumThumbLookup::~AlbumThumbLookup() = default;

bool AlbumThumbLookup::Find(const QString& FileName, TBitmap& Bitmap, int& ImageWidth, int& ImageHeight) const {
  if (!Usable()) return false;
  QString section, key;
  ThumbIndexNameOf(FileName, CDAlbumMode(), section, key);
  const int record = index_->ReadInteger(section, key, -1);
  if (record < 0) return false;
  try {
    if (record >= store_->Count() || store_->GetRecordInfo(record).Tag <= 0) return false;
    int a = 0, b = 0, tag = 0;
    store_->GetThumbWithInfo(&Bitmap, record, a, b, tag);
    if (Bitmap.Empty()) return false;
    ImageWidth = a;
    ImageHeight = b;
    return true;
  } catch (const Exception&) {
    return false;  // a damaged record: the picture is decoded instead
  }
}

namespace {

// The picture decoded small: scaled JPEG decoding, subsampled BMP reading, the reduced
// reading of the rest; each then decimated towards the box. Throws on any failure, and
// when Cancelled says the picture is no longer wanted.
void DecodeForThumb(const QString& FileName, int BoxHeight, TBitmap& Work, int& ImageWidth, int& ImageHeight,
                    const std::function<bool()>& Cancelled) {
  const QString ext = QFileInfo(FileName).suffix().toUpper();
  qint64 size = 0;
  if (ext == u"JPG" || ext == u"JPEG") {
    if (!LoadJpegFile(&Work, FileName, true, BoxHeight, ImageWidth, ImageHeight, size))
      throw EPictureError(QStringLiteral("Cannot decode %1").arg(FileName));
    Work.SetPixelFormat(pf24bit);
    return;
  }
  if (ext == u"BMP" || ext == u"DIB") {
    QFile file;
    OpenPictureFile(file, FileName);
    if (!LoadBitmapSubsampled(&Work, &file, 2 * LoadingScreenHeight(), size, ImageHeight, ImageWidth))
      throw EPictureError(QStringLiteral("Cannot read %1").arg(FileName));
  } else {
    ReadPictureReduced(FileName, BoxHeight + 100, Work, ImageWidth, ImageHeight, size, Cancelled);
  }
  const int step = ThumbDecimationStep(Work.Height(), BoxHeight);
  if (step > 1) DecimateBitmap(&Work, &Work, step);
}

}  // namespace

TBitmap FitIntoBox(const TBitmap& Picture, int BoxWidth, int BoxHeight) {
  TBitmap work = Picture;
  work.SetPixelFormat(pf24bit);
  const QSize fit = ThumbFitSize(work.Width(), work.Height(), BoxWidth, BoxHeight);
  TBitmap shrunk;
  if (fit == QSize(work.Width(), work.Height())) shrunk = work;
  else if (fit.width() < work.Width() && fit.height() < work.Height())
    BoxDownsample(&work, &shrunk, fit.width(), fit.height());
  else
    ResampleBitmap(fit.width(), fit.height(), rfBox, 0, &work, &shrunk);

  TBitmap box(std::max(BoxWidth, 1), std::max(BoxHeight, 1), pf24bit);
  box.Fill(0xFFFFFF);
  const int left = std::max(0, (box.Width() - shrunk.Width()) / 2);
  const int top = std::max(0, (box.Height() - shrunk.Height()) / 2);
  const int rowBytes = 3 * std::min(shrunk.Width(), box.Width() - left);
  for (int y = 0; y < shrunk.Height() && top + y < box.Height(); ++y)
    std::memcpy(box.ScanLine(top + y) + 3 * left, shrunk.ScanLine(y), size_t(rowBytes));
  return box;
}

bool MakePickerThumbnail(const QString& FileName, int BoxWidth, int BoxHeight, const AlbumThumbLookup* Lookup,
                         TBitmap& Thumbnail, int& ImageWidth, int& ImageHeight,
                         const std::function<bool()>& Cancelled) {
  auto cancelled = [&] { return Cancelled && Cancelled(); };
  if (BoxWidth < 4 || BoxHeight < 4 || cancelled()) return false;
  // A file gone since the list showed it (or a link loop) makes nothing; the list drops it.
  struct stat st {};
  if (::stat(QFile::encodeName(FileName).constData(), &st) != 0) return false;

  TBitmap work;
  ImageWidth = ImageHeight = 0;
  if (!(Lookup && Lookup->Find(FileName, work, ImageWidth, ImageHeight))) {
    try {
      // A FIFO, device or socket is never opened: it could block a worker for ever.
      if (!S_ISREG(st.st_mode)) throw EPictureError(QStringLiteral("Not a regular file: %1").arg(FileName));
      DecodeForThumb(FileName, BoxHeight, work, ImageWidth, ImageHeight, Cancelled);
      if (work.Empty()) throw EPictureError(QStringLiteral("Empty picture: %1").arg(FileName));
      // Upright, as the album will show it once added.
      if (const uint8_t turn = ExifRotationOf(FileName)) {
        TBitmap turned;
        ApplyRotation(&work, &turned, turn);
        work = std::move(turned);
      }
    } catch (...) {
      // A broken or unreadable picture shows the cross; what went wrong is no news to the user.
      work = MissingPictureBitmap();
      ImageWidth = ImageHeight = 0;
    }
  }
  if (cancelled()) return false;
  Thumbnail = FitIntoBox(work, BoxWidth, BoxHeight);
  return true;
}

// ---- the work queue -------------------------------------------------------------------------

void ThumbJobs::Push(Job job, bool Urgent) {
  {
    std::lock_guard lock(lock_);
    if (Urgent) jobs_.push_front(std::move(job));
    else jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void ThumbJobs::Clear() {
  std::lock_guard lock(lock_);
  jobs_.clear();
}

bool ThumbJobs::Take(Job& job, int WaitMs) {
  std::unique_lock lock(lock_);
  const quint64 seen = wakes_;
  wake_.wait_for(lock, std::chrono::milliseconds(WaitMs), [&] { return !jobs_.empty() || wakes_ != seen; });
  if (jobs_.empty()) return false;
  job = std::move(jobs_.front());
  jobs_.pop_front();
  return true;
}

void ThumbJobs::Wake() {
  {
    std::lock_guard lock(lock_);
    ++wakes_;
  }
  wake_.notify_all();
}

void ThumbJobs::Deliver(Result result) {
  bool first;
  {
    std::lock_guard lock(lock_);
    first = results_.empty();
    results_.push_back(std::move(result));
  }
  // One message for all results that gather before the picker looks.
  if (first) PostMessage(receiver_, msg_, 0, 0);
}

std::vector<ThumbJobs::Result> ThumbJobs::TakeResults() {
  std::lock_guard lock(lock_);
  std::vector<Result> out;
  out.swap(results_);
  return out;
}

size_t ThumbJobs::Waiting() const {
  std::lock_guard lock(lock_);
  return jobs_.size();
}

// ---- the worker -----------------------------------------------------------------------------

TCustomThumbThread::TCustomThumbThread(ThumbJobs& Jobs) : jobs_(Jobs) {
  SetPriority(tpLower);
  SetName(QStringLiteral("CustomThumbThread"));
}

TCustomThumbThread::~TCustomThumbThread() {
  Terminate();
  jobs_.Wake();
  TerminateAndWait();
  SetName(QString());
  SetPriority(tpNormal);
}

bool TCustomThumbThread::CreateThumbnail(const QString& FileName, TBitmap& Thumbnail, int& ImageWidth,
                                         int& ImageHeight, bool& Compress) {
  Compress = false;
  return MakePickerThumbnail(FileName, job_.Box.width(), job_.Box.height(), job_.Lookup.get(), Thumbnail,
                             ImageWidth, ImageHeight, [this] { return Terminated(); });
}

void TCustomThumbThread::Execute() {
  while (!Terminated()) {
    if (!jobs_.Take(job_, 200)) continue;
    if (Terminated()) {
      // Handed over while it waited: the job is for the workers that replace it.
      jobs_.Push(std::move(job_), true);
      break;
    }
    ThumbJobs::Result result;
    result.Generation = job_.Generation;
    result.FileName = job_.FileName;
    result.Key = job_.Key;
    TBitmap thumbnail;
    bool compress = false;
    if (CreateThumbnail(job_.FileName, thumbnail, result.ImageWidth, result.ImageHeight, compress))
      result.Thumbnail = thumbnail.Image();
    job_ = {};
    if (Terminated()) break;
    jobs_.Deliver(std::move(result));
  }
}

void HandOverWorkers(std::vector<std::unique_ptr<TCustomThumbThread>>& Workers, ThumbJobs& Jobs) {
  for (auto& worker : Workers) worker->Terminate();
  Jobs.Wake();  // those waiting for a job end at once
  for (auto& worker : Workers) DetachThread(std::move(worker));
  Workers.clear();
}

}  // namespace velmora
