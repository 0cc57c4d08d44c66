// libavcodec's video compressors under their AVI four-character codes, for the registry in
// platform/Compressors.cpp.
#include <algorithm>
#include <string_view>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/Exception.h"
#include "platform/media/MediaBackends.h"

namespace velmora {

namespace {

// ---- libavcodec encoders ----------------------------------------------------------------

enum class Tuning { None, QScale, X264 };

struct AvEntry {
  const char* fourcc;
  const char* name;
  const char* encoder;
  AVPixelFormat pixfmt;
  Tuning tuning;
};

const AvEntry AvEntries[] = {
    {"XVID", "MPEG-4 (Xvid)", "mpeg4", AV_PIX_FMT_YUV420P, Tuning::QScale},
    {"DIVX", "MPEG-4 (DivX)", "mpeg4", AV_PIX_FMT_YUV420P, Tuning::QScale},
    {"DX50", "MPEG-4 (DivX 5)", "mpeg4", AV_PIX_FMT_YUV420P, Tuning::QScale},
    {"FMP4", "MPEG-4 (FFmpeg)", "mpeg4", AV_PIX_FMT_YUV420P, Tuning::QScale},
    {"HFYU", "Huffyuv", "huffyuv", AV_PIX_FMT_RGB24, Tuning::None},
    {"MSVC", "Video 1", "msvideo1", AV_PIX_FMT_RGB555LE, Tuning::None},
    {"CVID", "Cinepak", "cinepak", AV_PIX_FMT_RGB24, Tuning::None},
    {"H264", "H.264 (x264)", "libx264", AV_PIX_FMT_YUV420P, Tuning::X264},
};

void QuietLibraries() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

QString AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

class AvCompressor final : public VideoCompressor {
 public:
  AvCompressor(const AvEntry& e, const CompressorOptions& o) : o_(o) {
    try {
      Setup(e, o);
    } catch (...) {
      Release();
      throw;
    }
  }

  ~AvCompressor() override { Release(); }

  void Setup(const AvEntry& e, const CompressorOptions& o) {
    QuietLibraries();
    if (o.Width <= 0 || o.Height <= 0 || (o.BitCount != 24 && o.BitCount != 32))
      throw Exception(QString("%1 cannot compress this frame format").arg(e.fourcc));
    const AVCodec* codec = avcodec_find_encoder_by_name(e.encoder);
    if (!codec) throw Exception(QString("No %1 encoder on this machine").arg(e.encoder));
    ctx_ = avcodec_alloc_context3(codec);
    if (!ctx_) throw Exception("Out of memory");
    ctx_->width = o.Width;
    ctx_->height = o.Height;
    ctx_->pix_fmt = e.pixfmt;
    ctx_->time_base = AVRational{std::max(o.FrameTimeMs, 1), 1000};
    ctx_->framerate = AVRational{1000, std::max(o.FrameTimeMs, 1)};
    // Video 1 counts the frames after a key frame before it makes the next one, so its
    // interval is one frame longer than the number it is given.
    ctx_->gop_size = std::max(o.KeyFrameEvery, 1);
    if (std::string_view(e.encoder) == "msvideo1") ctx_->keyint_min = std::max(o.KeyFrameEvery - 1, 1);
    ctx_->max_b_frames = 0;
    ctx_->codec_tag = uint32_t(uint8_t(e.fourcc[0])) | uint32_t(uint8_t(e.fourcc[1])) << 8 |
                      uint32_t(uint8_t(e.fourcc[2])) << 16 | uint32_t(uint8_t(e.fourcc[3])) << 24;
    ctx_->thread_count = 1;
    const double worse = (10000 - std::clamp(o.Quality, 0, 10000)) / 10000.0;
    if (e.tuning == Tuning::QScale) {
      ctx_->flags |= AV_CODEC_FLAG_QSCALE;
      ctx_->global_quality = FF_QP2LAMBDA * (2 + int(worse * 29 + 0.5));
    } else if (e.tuning == Tuning::X264) {
      av_opt_set(ctx_->priv_data, "preset", "veryfast", 0);
      av_opt_set_double(ctx_->priv_data, "crf", 12 + worse * 39, 0);
      // Key frames only where asked: a scene cut must not break the one-per-second rhythm.
      av_opt_set(ctx_->priv_data, "x264-params", "scenecut=0", 0);
    }
    int rc = avcodec_open2(ctx_, codec, nullptr);
    if (rc < 0) {
      avcodec_free_context(&ctx_);
      throw Exception(QString("%1 does not open at %2 x %3: %4").arg(e.fourcc).arg(o.Width).arg(o.Height).arg(AvError(rc)));
    }
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) throw Exception("Out of memory");
    frame_->format = ctx_->pix_fmt;
    frame_->width = o.Width;
    frame_->height = o.Height;
    if (av_frame_get_buffer(frame_, 0) < 0) throw Exception("Out of memory");
    sws_ = sws_getContext(o.Width, o.Height, o.BitCount == 32 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24, o.Width, o.Height,
                          ctx_->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws_) throw Exception("No pixel conversion for this compressor");
  }

  void Release() {
    sws_freeContext(sws_);
    sws_ = nullptr;
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
  }

  QByteArray ExtraData() const override {
    return ctx_->extradata ? QByteArray(reinterpret_cast<const char*>(ctx_->extradata), ctx_->extradata_size)
                           : QByteArray();
  }

  void Compress(const uchar* Bits, int BytesPerLine, bool ForceKey, std::vector<CompressedSample>& Out) override {
    if (av_frame_make_writable(frame_) < 0) throw Exception("Out of memory");
    const uint8_t* src[1] = {Bits};
    const int stride[1] = {BytesPerLine};
    sws_scale(sws_, src, stride, 0, o_.Height, frame_->data, frame_->linesize);
    frame_->pts = next_++;
    frame_->pict_type = ForceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    Send(frame_, Out);
  }

  void Flush(std::vector<CompressedSample>& Out) override {
    if (flushed_) return;
    flushed_ = true;
    Send(nullptr, Out);
  }

 private:
  void Send(AVFrame* frame, std::vector<CompressedSample>& Out) {
    int rc = avcodec_send_frame(ctx_, frame);
    if (rc < 0) throw Exception(QString("Compression failed: %1").arg(AvError(rc)));
    for (;;) {
      rc = avcodec_receive_packet(ctx_, packet_);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
      if (rc < 0) throw Exception(QString("Compression failed: %1").arg(AvError(rc)));
      Out.push_back({QByteArray(reinterpret_cast<const char*>(packet_->data), packet_->size),
                     (packet_->flags & AV_PKT_FLAG_KEY) != 0});
      av_packet_unref(packet_);
    }
  }

  CompressorOptions o_;
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  int64_t next_ = 0;
  bool flushed_ = false;
};

const AvEntry* FindAv(const QString& code) {
  for (const AvEntry& e : AvEntries)
    if (code == QLatin1String(e.fourcc)) return &e;
  return nullptr;
}

bool AvInstalled(const AvEntry& e) { return avcodec_find_encoder_by_name(e.encoder) != nullptr; }

}  // namespace

std::vector<CompressorInfo> InstalledEncoders() {
  std::vector<CompressorInfo> list;
  for (const AvEntry& e : AvEntries)
    if (AvInstalled(e)) list.push_back({e.fourcc, e.name});
  return list;
}

std::unique_ptr<VideoCompressor> OpenAvEncoder(const QString& fourCC, const CompressorOptions& options) {
  if (const AvEntry* e = FindAv(fourCC); e && AvInstalled(*e)) return std::make_unique<AvCompressor>(*e, options);
  return nullptr;
}

}  // namespace velmora
