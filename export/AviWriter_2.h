#pragma once
// TAviWriter_2: writes an AVI video frame by frame from bitmaps, optionally compressed by a
// compressor chosen by its four-character code, with one PCM sound track assembled from WAV
// files placed at given start times and silence between them. Frames go straight into the
// output file; the sound track is added when the video is complete.
//
// One thread at a time uses a writer; OnProgress runs in that thread.
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/AviFile.h"
#include "platform/Bitmap.h"
#include "platform/Compressors.h"
#include "platform/ScreenInfo.h"

namespace velmora {

class Dialogs;
class FramePipeline;

// (Sender, FrameCount, var Abort)
using TProgressEvent = std::function<void(void* Sender, int FrameCount, bool& Abort)>;

class TAviWriter_2 {
 public:
  // The default frame size is a tenth of the screen's.
  explicit TAviWriter_2(const ScreenInfo& Screen = QtScreenInfo());
  ~TAviWriter_2();
  TAviWriter_2(const TAviWriter_2&) = delete;
  TAviWriter_2& operator=(const TAviWriter_2&) = delete;

  // Published properties.
  int Width;
  int Height;
  int FrameTime = 1000;
  bool Stretch = true;
  QString filename;
  TProgressEvent OnProgress;
  TPixelFormat PixelFormat() const { return pixelFormat_; }
  void SetPixelFormat(TPixelFormat Value);
  const QString& WavFileName() const { return wavFileName_; }
  void SetWavFileName(const QString& Value);

  QString CompressorCode;
  int Quality = 5000;
  QString TempFileName;
  int FrameCount = 0;
  bool Aborted = false;

  void GetCodecList(QStringList& Strings);
  void SetCompression(const QString& Code);
  void SetCompressionQuality(int Value);
  // Compressors here have no settings of their own; the user is told so.
  void ShowCompressorDialog(Dialogs& UI);

  void InitVideo();
  void AddFrame(TBitmap* Bitmap);
  void AddStillImage(TBitmap* Bitmap, int Milliseconds);
  void FinalizeVideo();
  void AddWavFile(const QString& FileName, int StartMilliseconds);
  void WriteAvi();
  void Cleanup();
  // What the last WriteAvi had to say about the sound files it used (a file cut short, of
  // which the sound it holds went in), for the user to be told.
  const QStringList& SoundNotes() const { return soundNotes_; }

  bool Initialised() const { return initialised_; }
  bool Finalised() const { return finalised_; }
  // Lowers the file size limit (tests reach it without writing 2 GiB).
  void SetFileSizeLimit(int64_t Bytes) { sizeLimit_ = Bytes; }

 private:
  int BitCount() const;
  TBitmap DrawFrame(TBitmap* Bitmap);
  void WriteFrameSample(TBitmap& Frame, bool KeyFrame);
  void InitStreamFormat(TBitmap& Frame);
  void WriteCompressed(const std::vector<CompressedSample>& Samples);
  void WriteSoundtrack();
  void FlushCompressor();
  void ReleaseFile();
  void Progress(int Every);
  QByteArray BitmapHeader(int Bits) const;

  TPixelFormat pixelFormat_ = pf24bit;
  QString wavFileName_;
  bool initialised_ = false;
  bool finalised_ = false;
  std::unique_ptr<AviFile> file_;
  int videoStream_ = -1;
  std::unique_ptr<VideoCompressor> compressor_;
  // Declared after the compressor it uses, so it goes first.
  std::unique_ptr<FramePipeline> pipeline_;
  QByteArray header_;  // the stream format, fixed by the first frame
  int streamWidth_ = 0, streamHeight_ = 0;
  QByteArray dib_;
  // Frames of the video's size that DrawFrame draws pictures on black into, each with
  // where its picture lies (outside that it is black); reused once no frame under way
  // holds one, so no frame is allocated and blackened anew.
  struct Canvas {
    QImage Image;
    QRect Placed;
  };
  std::vector<Canvas> canvases_;
  QByteArray lastSample_;  // the last compressed sample written, shared with the pipeline
  std::vector<std::pair<QString, int>> sounds_;
  QStringList soundNotes_;
  int64_t sizeLimit_ = AviFile::MaxFileSize;
};

}  // namespace velmora
