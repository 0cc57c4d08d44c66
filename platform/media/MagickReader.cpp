// GraphicsMagick for the picture formats that neither the JPEG layer nor Qt reads.
#include <cstdio>
#include <mutex>

#include <magick/api.h>

#include "platform/media/MediaBackends.h"

namespace velmora {
namespace {

void EnsureMagick(int64_t maxSide, int64_t maxPixels) {
  static std::once_flag once;
  std::call_once(once, [&] {
    // Without the flag GraphicsMagick takes over SIGSEGV, SIGINT, SIGTERM and more, which
    // belong to the program (crash reporting, orderly shutdown).
    ExceptionInfo exception;
    GetExceptionInfo(&exception);
    InitializeMagickEx(nullptr, MAGICK_OPT_NO_SIGNAL_HANDER, &exception);
    DestroyExceptionInfo(&exception);
    // The loaders already run in parallel; GraphicsMagick's own threads would only compete.
    SetMagickResourceLimit(ThreadsResource, 1);
    SetMagickResourceLimit(WidthResource, magick_int64_t(maxSide));
    SetMagickResourceLimit(HeightResource, magick_int64_t(maxSide));
    SetMagickResourceLimit(PixelsResource, magick_int64_t(maxPixels));
  });
}

struct MagickRead {
  ImageInfo* info = nullptr;
  ExceptionInfo exception;
  Image* image = nullptr;

  explicit MagickRead(const char* coder) {
    GetExceptionInfo(&exception);
    info = CloneImageInfo(nullptr);
    // "CODER:" fixes the coder: the content is never sniffed for another one.
    std::snprintf(info->filename, sizeof info->filename, "%s:", coder);
    std::snprintf(info->magick, sizeof info->magick, "%s", coder);
  }
  ~MagickRead() {
    if (image) DestroyImageList(image);
    if (info) DestroyImageInfo(info);
    DestroyExceptionInfo(&exception);
  }
  MagickRead(const MagickRead&) = delete;
  MagickRead& operator=(const MagickRead&) = delete;

  QString Reason() const {
    if (exception.severity == ResourceLimitError) return QStringLiteral("the picture is too large");
    QString reason = QString::fromUtf8(exception.reason ? exception.reason : "damaged or unsupported content");
    if (exception.description) reason += QStringLiteral(" (%1)").arg(QString::fromUtf8(exception.description));
    return reason;
  }
  bool Failed() const { return !image || exception.severity >= ErrorException; }
};

}  // namespace

QImage ReadWithGraphicsMagick(const QByteArray& bytes, const char* coder, int64_t maxSide, int64_t maxPixels,
                              const std::function<void(int64_t, int64_t)>& checkSize, QString& reason) {
  EnsureMagick(maxSide, maxPixels);
  {
    MagickRead ping(coder);
    ping.image = PingBlob(ping.info, bytes.constData(), size_t(bytes.size()), &ping.exception);
    if (ping.Failed()) {
      reason = ping.Reason();
      return {};
    }
    checkSize(int64_t(ping.image->columns), int64_t(ping.image->rows));
  }
  MagickRead read(coder);
  read.image = BlobToImage(read.info, bytes.constData(), size_t(bytes.size()), &read.exception);
  if (read.Failed()) {
    reason = read.Reason();
    return {};
  }
  const int64_t w = int64_t(read.image->columns), h = int64_t(read.image->rows);
  checkSize(w, h);
  QImage image(int(w), int(h), QImage::Format_BGR888);
  if (image.isNull()) {
    reason = QStringLiteral("out of memory");
    return {};
  }
  for (int y = 0; y < int(h); ++y)
    if (DispatchImage(read.image, 0, y, (unsigned long)w, 1, "BGR", CharPixel, image.scanLine(y), &read.exception) !=
        MagickPass) {
      reason = read.Reason();
      return {};
    }
  return image;
}

}  // namespace velmora
