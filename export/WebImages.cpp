#include "export/WebImages.h"

#include <pthread.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "album/LoaderThreads.h"
#include "album/Picturelist.h"
#include "foundations/ReducedDecode.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/Jpeg_IO.h"
#include "foundations/Resample.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/Rounding.h"

namespace velmora {

namespace {

constexpr int kThumbQuality = 85;

bool IsJpegName(const QString& File) {
  const QString ext = QFileInfo(File).suffix().toUpper();
  return ext == "JPG" || ext == "JPEG";
}

// Copied as it is only when nothing the album does to a picture changes it.
bool UnalteredPicture(const WebImageJob& Job) { return Job.Rotation == 0 && Job.Sharpen <= 1.0f; }

QSize Shown(const WebImageJob& Job, int W, int H) { return IsQuarterTurn(Job.Rotation) ? QSize(H, W) : QSize(W, H); }
QSize Unturned(const WebImageJob& Job, QSize S) { return IsQuarterTurn(Job.Rotation) ? S.transposed() : S; }

void AddKeyPart(QCryptographicHash& Hash, const QString& Text) {
  const QByteArray b = Text.toUtf8();
  Hash.addData(QByteArray::number(b.size()) + ':' + b);
}

QByteArray SourceFacts(const WebImageJob& Job) {
  const QFileInfo info(Job.Source);
  return QByteArray::number(info.exists() ? info.size() : -1) + "/" +
         QByteArray::number(info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0);
}

}  // namespace

WebImagePlan PlanWebImage(const WebImageJob& Job) {
  WebImagePlan plan;
  const bool copyable = Job.UseOriginalJpegs && IsJpegName(Job.Source) && UnalteredPicture(Job) &&
                        QFileInfo::exists(Job.Source) && Job.OriginalWidth > 0 && Job.OriginalHeight > 0;
  plan.CopyPage = copyable && Job.Backdrop.isNull() && Job.OriginalWidth == Job.Box.width() &&
                  Job.OriginalHeight == Job.Box.height();
  const QSize shown = Shown(Job, Job.OriginalWidth, Job.OriginalHeight);
  const int w = shown.width(), h = shown.height();
  if (w > 0 && h > 0 && std::max(w, h) > Job.ImageMax) {
    const float ratio = float(w) / float(h);
    plan.LargeSize = w >= h ? QSize(Job.ImageMax, std::max(1, Round(float(Job.ImageMax) / ratio)))
                            : QSize(std::max(1, Round(float(Job.ImageMax) * ratio)), Job.ImageMax);
  } else {
    plan.LargeSize = shown;
    plan.CopyLarge = copyable;
  }
  return plan;
}

std::vector<WebImageOutput> WebImageOutputs(const WebImageJob& Job) {
  std::vector<WebImageOutput> out;
  auto key = [&](const char* Kind, const std::function<void(QCryptographicHash&)>& More) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(QByteArray(Kind));
    AddKeyPart(h, Job.Source);
    h.addData(SourceFacts(Job));
    h.addData(QByteArray::number(Job.Rotation) + "," + QByteArray::number(double(Job.Sharpen)) + "," +
              QByteArray::number(Job.OriginalWidth) + "x" + QByteArray::number(Job.OriginalHeight) + "," +
              QByteArray::number(Job.UseOriginalJpegs));
    More(h);
    return h.result().toHex();
  };
  if (!Job.PageName.isEmpty())
    out.push_back({Job.PageName + ".jpg", key("page", [&](QCryptographicHash& h) {
                     h.addData(QByteArray::number(Job.Box.width()) + "x" + QByteArray::number(Job.Box.height()) + "," +
                               QByteArray::number(Job.Quality) + "," + QByteArray::number(Job.SharpenDownsampled));
                     if (!Job.Backdrop.isNull()) {
                       const QImage b = Job.Backdrop.convertToFormat(QImage::Format_RGB32);
                       h.addData(QByteArrayView(reinterpret_cast<const char*>(b.constBits()), b.sizeInBytes()));
                       h.addData(QByteArray::number(Job.PictureAt.x()) + "," + QByteArray::number(Job.PictureAt.y()));
                     }
                   })});
  if (!Job.ThumbName.isEmpty())
    out.push_back({Job.ThumbName + ".jpg", key("thumb", [&](QCryptographicHash& h) {
                     h.addData(QByteArray::number(Job.ThumbBox.width()) + "x" +
                               QByteArray::number(Job.ThumbBox.height()));
                   })});
  if (!Job.LargeName.isEmpty())
    out.push_back({Job.LargeName + "_lg.jpg", key("large", [&](QCryptographicHash& h) {
                     h.addData(QByteArray::number(Job.ImageMax) + "," + QByteArray::number(Job.Quality));
                   })});
  return out;
}

bool DropOutputs(WebImageJob& Job, const QStringList& Keep) {
  if (Keep.contains(Job.PageName + ".jpg")) Job.PageName.clear();
  if (Keep.contains(Job.ThumbName + ".jpg")) Job.ThumbName.clear();
  if (Keep.contains(Job.LargeName + "_lg.jpg")) Job.LargeName.clear();
  return !Job.PageName.isEmpty() || !Job.ThumbName.isEmpty() || !Job.LargeName.isEmpty();
}

WebImageResult MakeWebImages(const WebImageJob& Job, const QString& Folder, const std::atomic<bool>& Cancel) {
  WebImageResult result;
  const WebImagePlan plan = PlanWebImage(Job);
  auto path = [&](const QString& Name) { return Folder + "/" + Name; };
  auto copy = [&](const QString& Name) {
    QFile::remove(path(Name));
    if (!QFile::copy(Job.Source, path(Name)))
      throw EFileError("Could not copy " + Job.Source + " to " + path(Name));
    result.Written << Name;
  };
  auto save = [&](TBitmap& Bitmap, const QString& Name, int Quality) {
    SaveJpegFile(&Bitmap, path(Name), Quality);
    result.Written << Name;
  };
  try {
    const bool page = !Job.PageName.isEmpty() && Job.Box.width() > 0 && Job.Box.height() > 0;
    const bool thumb = !Job.ThumbName.isEmpty() && Job.ThumbBox.width() > 0 && Job.ThumbBox.height() > 0;
    const bool large = !Job.LargeName.isEmpty();
    if (page && plan.CopyPage) copy(Job.PageName + ".jpg");
    if (large && plan.CopyLarge && !Cancel) copy(Job.LargeName + "_lg.jpg");
    const bool renderPage = page && !plan.CopyPage;
    const bool renderLarge = large && !plan.CopyLarge;
    if (!(renderPage || thumb || renderLarge) || Cancel) return result;

    // One decode for every output: at least as many rows as the largest of them needs.
    int wanted = 1;
    if (renderPage) wanted = std::max(wanted, Unturned(Job, Job.Box).height());
    // A picture of unknown size is read large enough for the largest large image.
    if (renderLarge)
      wanted = std::max(wanted, plan.LargeSize.isEmpty() ? Job.ImageMax : Unturned(Job, plan.LargeSize).height());
    if (thumb) wanted = std::max(wanted, Unturned(Job, Job.ThumbBox).height());
    TPictureObject picture(QString(), true, Job.Rotation, nullptr, nullptr, false, 0, 100, 0, Job.Source);
    picture.OriginalWidth = Job.OriginalWidth;
    picture.OriginalHeight = Job.OriginalHeight;
    // Every worker's decode waits for its share of the process's budget, held while the
    // decoded picture is, so that pictures whose headers claim giant sizes are not
    // decoded on every core at once.
    const DecodeAdmission admitted(ThumbDecodeBytes(Job.Source, wanted, false), [&] { return Cancel.load(); });
    if (!admitted.Taken()) return result;
    TBitmap decoded;
    const bool readable = picture.LoadPicture(&decoded, true, wanted);
    decoded.SetPixelFormat(pf24bit);
    // A picture that cannot be read shows as the album view shows it: the cross.
    const QSize shownOriginal = readable ? Shown(Job, picture.OriginalWidth, picture.OriginalHeight)
                                         : Shown(Job, decoded.Width(), decoded.Height());

    auto sized = [&](QSize Target, TBitmap& Out) {
      const QSize t = Unturned(Job, Target);
      if (decoded.Width() == t.width() && decoded.Height() == t.height())
        Out = decoded;
      else
        ResampleBitmap(t.width(), t.height(), rfLanczos3, 0, &decoded, &Out);
      if (Job.Sharpen > 1 && Out.Width() >= 3 && Out.Height() >= 3) {
        TBitmap sharp;
        velmora::Sharpen(&Out, &sharp, std::min(5.0f, Job.Sharpen));
        Out = sharp;
      }
    };
    auto turned = [&](TBitmap& In) {
      TBitmap out;
      ApplyRotation(&In, &out, Job.Rotation);
      return out;
    };

    if (renderPage && !Cancel) {
      TBitmap bmp;
      sized(Job.Box, bmp);
      const float r = float(shownOriginal.height()) / float(Job.Box.height());
      if (Job.SharpenDownsampled && r > 1 && bmp.Width() >= 3 && bmp.Height() >= 3) {
        TBitmap sharp;
        SharpenBitmap(&bmp, &sharp, std::min(1.45f, 1.0f + 0.18f * std::sqrt(r - 1.0f)));
        bmp = sharp;
      }
      TBitmap shown = turned(bmp);
      if (!Job.Backdrop.isNull()) {
        QImage canvas = Job.Backdrop.convertToFormat(QImage::Format_RGB888);
        {
          QPainter p(&canvas);
          p.drawImage(Job.PictureAt, shown.Image());
        }
        TBitmap composed(canvas);
        composed.SetPixelFormat(pf24bit);
        save(composed, Job.PageName + ".jpg", Job.Quality);
      } else {
        save(shown, Job.PageName + ".jpg", Job.Quality);
      }
    }
    if (thumb && !Cancel) {
      const QSize t = Unturned(Job, Job.ThumbBox);
      TBitmap bmp;
      if (decoded.Width() > t.width() && decoded.Height() > t.height())
        BoxDownsample(&decoded, &bmp, t.width(), t.height());
      else
        ResampleBitmap(t.width(), t.height(), rfLanczos3, 0, &decoded, &bmp);
      TBitmap shown = turned(bmp);
      save(shown, Job.ThumbName + ".jpg", kThumbQuality);
    }
    if (renderLarge && !Cancel) {
      TBitmap bmp;
      WebImageJob known = Job;
      known.OriginalWidth = picture.OriginalWidth;
      known.OriginalHeight = picture.OriginalHeight;
      sized(readable ? PlanWebImage(known).LargeSize : shownOriginal, bmp);
      TBitmap shown = turned(bmp);
      save(shown, Job.LargeName + "_lg.jpg", Job.Quality);
    }
  } catch (const Exception& e) {
    result.Error = e.Message();
  } catch (const std::bad_alloc&) {
    result.Error = "Not enough memory for " + Job.Source;
  }
  return result;
}

// ---------------------------------------------------------------- workers

WebImageWorkers::WebImageWorkers(QString Folder, int Threads) : folder_(std::move(Folder)) {
  const int n = Threads > 0 ? Threads : std::max(1, int(std::thread::hardware_concurrency()));
  for (int i = 0; i < n; ++i) threads_.emplace_back([this] { Run(); });
}

WebImageWorkers::~WebImageWorkers() {
  Cancel();
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WebImageWorkers::Start(WebImageJob Job) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(std::move(Job));
    ++started_;
  }
  work_.notify_one();
}

void WebImageWorkers::Cancel() {
  cancel_ = true;
  std::lock_guard<std::mutex> hold(lock_);
  finished_ += int(queue_.size());
  queue_.clear();
  done_.notify_all();
}

int WebImageWorkers::Started() const {
  std::lock_guard<std::mutex> hold(lock_);
  return started_;
}

int WebImageWorkers::Finished() const {
  std::lock_guard<std::mutex> hold(lock_);
  return finished_;
}

bool WebImageWorkers::WaitAll(int Ms) {
  std::unique_lock<std::mutex> hold(lock_);
  return done_.wait_for(hold, std::chrono::milliseconds(Ms), [this] { return finished_ >= started_; });
}

std::vector<WebImageResult> WebImageWorkers::TakeResults() {
  std::lock_guard<std::mutex> hold(lock_);
  return std::exchange(results_, {});
}

void WebImageWorkers::Run() {
  pthread_setname_np(pthread_self(), "WebImages");
  for (;;) {
    WebImageJob job;
    {
      std::unique_lock<std::mutex> hold(lock_);
      work_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    WebImageResult r = MakeWebImages(job, folder_, cancel_);
    {
      std::lock_guard<std::mutex> hold(lock_);
      results_.push_back(std::move(r));
      ++finished_;
    }
    done_.notify_all();
  }
}

}  // namespace velmora
