#pragma once
// Video compressors by four-character code, in one registry: "MJPG" over libjpeg-turbo and
// the libavcodec encoders under their AVI codes. A compressor takes frames as 24- or 32-bit
// top-down BGR rows and returns the samples to store; encoders that hold frames back give
// them out later and at Flush, always in frame order (none of them uses B-frames).
//
// "Can compress" means the encoder opens at that frame size and depth. Compressors have
// no settings dialogs of their own.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace velmora {

struct CompressedSample {
  QByteArray Data;
  bool KeyFrame = true;
};

// One baseline JPEG of Width x Height top-down BGR rows (BitCount 24, or 32 with the fourth
// byte unused, as QImage's RGB32 lies in memory), Quality 1..100. Throws Exception when
// the size or depth cannot be compressed.
QByteArray CompressJpeg(const uchar* Bits, int BytesPerLine, int Width, int Height, int BitCount, int Quality);

struct CompressorOptions {
  int Width = 0;
  int Height = 0;
  int BitCount = 24;       // of the frames handed in: 24 or 32
  int Quality = 5000;      // 0..10000
  int KeyFrameEvery = 1;   // frames
  int FrameTimeMs = 1000;  // milliseconds per frame
};

class VideoCompressor {
 public:
  virtual ~VideoCompressor() = default;
  // Bytes stored after the 40-byte bitmap header of the stream format (decoder tables).
  virtual QByteArray ExtraData() const { return {}; }
  // Compresses one frame of Options.Width x Options.Height; appends finished samples to Out.
  virtual void Compress(const uchar* Bits, int BytesPerLine, bool ForceKey, std::vector<CompressedSample>& Out) = 0;
  // Gives out the frames still held back.
  virtual void Flush(std::vector<CompressedSample>& /*Out*/) {}
  // True when every frame is compressed on its own (one sample per frame, at once, from
  // that frame alone) and Compress may run on several threads at the same time.
  virtual bool Independent() const { return false; }
};

struct CompressorInfo {
  QString FourCC;
  QString Name;  // short name, at most 16 characters
};

class Compressors {
 public:
  // Every compressor this machine has, in registry order.
  static std::vector<CompressorInfo> Installed();
  // The installed compressor with exactly this code (letter case kept).
  static bool Find(const QString& FourCC, CompressorInfo* Info = nullptr);
  static bool CanCompress(const QString& FourCC, int Width, int Height, int BitCount);
  // Throws Exception when the code is unknown or the encoder does not open.
  static std::unique_ptr<VideoCompressor> Open(const QString& FourCC, const CompressorOptions& Options);
};

}  // namespace velmora
