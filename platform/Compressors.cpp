#include "platform/Compressors.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "platform/Exception.h"
#include "platform/MediaModule.h"

namespace velmora {

namespace {

// ---- MJPG: one baseline JPEG per frame --------------------------------------------------

struct JpegErrors {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegFail(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, e->message);
  longjmp(e->jump, 1);
}

}  // namespace

QByteArray CompressJpeg(const uchar* Bits, int BytesPerLine, int Width, int Height, int BitCount, int Quality) {
  if (Width <= 0 || Height <= 0 || Width > 65500 || Height > 65500 || (BitCount != 24 && BitCount != 32))
    throw Exception("JPEG cannot compress this picture format");
  jpeg_compress_struct c{};
  JpegErrors err{};
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    free(buffer);
    throw Exception(QString("JPEG compression failed: %1").arg(err.message));
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = JDIMENSION(Width);
  c.image_height = JDIMENSION(Height);
  c.input_components = BitCount == 32 ? 4 : 3;
  c.in_color_space = BitCount == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, std::clamp(Quality, 1, 100), TRUE);
  c.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(Bits + qsizetype(c.next_scanline) * BytesPerLine);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  QByteArray data(reinterpret_cast<const char*>(buffer), qsizetype(size));
  free(buffer);
  return data;
}

namespace {

class MjpegCompressor final : public VideoCompressor {
 public:
  explicit MjpegCompressor(const CompressorOptions& o) : o_(o) {
    if (o.Width <= 0 || o.Height <= 0 || o.Width > 65500 || o.Height > 65500 || (o.BitCount != 24 && o.BitCount != 32))
      throw Exception("MJPG cannot compress this frame format");
    quality_ = std::clamp(o.Quality / 100, 1, 100);
  }

  bool Independent() const override { return true; }

  void Compress(const uchar* Bits, int BytesPerLine, bool, std::vector<CompressedSample>& Out) override {
    Out.push_back({CompressJpeg(Bits, BytesPerLine, o_.Width, o_.Height, o_.BitCount, quality_), true});
  }

 private:
  CompressorOptions o_;
  int quality_ = 50;
};

}  // namespace

// MJPG is our own and always there; libavcodec's compressors come with the media module,
// and without it this machine has none of them.
std::vector<CompressorInfo> Compressors::Installed() {
  std::vector<CompressorInfo> list{{"MJPG", "Motion JPEG"}};
  if (MediaModule* media = Media().Module) {
    const std::vector<CompressorInfo> encoders = media->Encoders();
    list.insert(list.end(), encoders.begin(), encoders.end());
  }
  return list;
}

bool Compressors::Find(const QString& FourCC, CompressorInfo* Info) {
  for (const CompressorInfo& c : Installed())
    if (c.FourCC == FourCC) {
      if (Info) *Info = c;
      return true;
    }
  return false;
}

bool Compressors::CanCompress(const QString& FourCC, int Width, int Height, int BitCount) {
  if (!Find(FourCC)) return false;
  try {
    CompressorOptions o;
    o.Width = Width;
    o.Height = Height;
    o.BitCount = BitCount;
    Open(FourCC, o);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

std::unique_ptr<VideoCompressor> Compressors::Open(const QString& FourCC, const CompressorOptions& Options) {
  if (FourCC == "MJPG") return std::make_unique<MjpegCompressor>(Options);
  const MediaModuleLoad& media = Media();
  if (media.Module == nullptr) throw Exception(QString("No compressor for %1: %2").arg(FourCC, media.Problem));
  if (auto compressor = media.Module->OpenEncoder(FourCC, Options)) return compressor;
  throw Exception(QString("No compressor for %1").arg(FourCC));
}

}  // namespace velmora
