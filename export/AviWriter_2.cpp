#include "export/AviWriter_2.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <utility>

#include "export/FramePipeline.h"
#include "export/Silence.h"
#include "export/WavFile.h"
#include "platform/Dialogs.h"
#include "platform/Rounding.h"

namespace velmora {

namespace {

QString Hex8(uint32_t code) { return QString::asprintf("%08X", code); }

void Put16(QByteArray& b, uint16_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
void Put32(QByteArray& b, uint32_t v) {
  Put16(b, uint16_t(v & 0xFFFF));
  Put16(b, uint16_t(v >> 16));
}

// A failing call while the sound track is assembled: an assertion naming this unit.
[[noreturn]] void SoundFailure(const char* text, const EAviError& e, int line) {
  throw EAssertionFailed(QString("%1%2 - %3 (AviWriter_2, line %4)").arg(text, Hex8(e.Code()), e.Message()).arg(line));
}

// The palettes of the frames of 8 bits or fewer, fixed for the whole stream: a 6 x 6 x 6
// colour cube and 40 greys for 8 bits, the 16 standard colours for 4 bits, black and white
// for 1 bit. Entries are B, G, R.
struct PaletteEntry {
  uint8_t b, g, r;
};

std::vector<PaletteEntry> FramePalette(int Bits) {
  std::vector<PaletteEntry> p;
  if (Bits == 8) {
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) p.push_back({uint8_t(b * 51), uint8_t(g * 51), uint8_t(r * 51)});
    for (int i = 0; i < 40; ++i) {
      const auto v = uint8_t((i * 255 + 19) / 39);
      p.push_back({v, v, v});
    }
  } else if (Bits == 4) {
    static const uint8_t vga[16][3] = {{0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
                                       {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {192, 192, 192},
                                       {128, 128, 128}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                                       {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
    for (const auto& c : vga) p.push_back({c[0], c[1], c[2]});
  } else {
    p.push_back({0, 0, 0});
    p.push_back({255, 255, 255});
  }
  return p;
}

int Distance(const PaletteEntry& e, int b, int g, int r) {
  return (e.b - b) * (e.b - b) + (e.g - g) * (e.g - g) + (e.r - r) * (e.r - r);
}

// The palette entry nearest to the colour (B, G, R).
uint8_t PaletteIndex(int Bits, const std::vector<PaletteEntry>& Palette, int b, int g, int r) {
  if (Bits == 8) {
    // The nearest cube colour, or the nearest grey where that is nearer.
    const int cube = ((r * 5 + 127) / 255) * 36 + ((g * 5 + 127) / 255) * 6 + (b * 5 + 127) / 255;
    const int grey = 216 + ((b + g + r) * 39 + 382) / 765;
    return uint8_t(Distance(Palette[size_t(grey)], b, g, r) < Distance(Palette[size_t(cube)], b, g, r) ? grey : cube);
  }
  if (Bits == 1) return (b * 114 + g * 587 + r * 299) >= 128000 ? 1 : 0;
  int best = 0;
  for (int i = 1; i < int(Palette.size()); ++i)
    if (Distance(Palette[size_t(i)], b, g, r) < Distance(Palette[size_t(best)], b, g, r)) best = i;
  return uint8_t(best);
}

// One second of audio per chunk keeps the index small and players' buffers reasonable.
int64_t SamplesPerChunk(double samplesPerSecond) { return std::max<int64_t>(1, int64_t(samplesPerSecond)); }

}  // namespace

TAviWriter_2::TAviWriter_2(const ScreenInfo& Screen)
    : Width(Screen.ScreenSize().width() / 10),
      Height(Screen.ScreenSize().height() / 10),
      TempFileName(QDir::tempPath() + "/~AWTemp.avi") {}

TAviWriter_2::~TAviWriter_2() {
  try {
    Cleanup();
  } catch (...) {
  }
}

void TAviWriter_2::SetPixelFormat(TPixelFormat Value) {
  if (Value != pf1bit && Value != pf4bit && Value != pf8bit && Value != pf24bit && Value != pf32bit)
    throw Exception("Pixelformat not supported");
  pixelFormat_ = Value;
}

void TAviWriter_2::SetWavFileName(const QString& Value) {
  if (Value.compare(wavFileName_, Qt::CaseInsensitive) != 0 && !Value.isEmpty() &&
      !Value.endsWith(".wav", Qt::CaseInsensitive))
    throw Exception("WavFileName must name a file with the .wav extension");
  wavFileName_ = Value;
}

int TAviWriter_2::BitCount() const {
  switch (pixelFormat_) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf32bit: return 32;
    default: return 24;
  }
}

void TAviWriter_2::GetCodecList(QStringList& Strings) {
  Strings.clear();
  Strings.append("No Compression");
  for (const CompressorInfo& c : Compressors::Installed())
    if (Compressors::CanCompress(c.FourCC, Width, Height, BitCount())) Strings.append(c.FourCC + " " + c.Name.left(16));
}

void TAviWriter_2::SetCompression(const QString& Code) {
  const QString code = Code.left(4);
  CompressorCode.clear();
  if (code.isEmpty()) return;
  if (!Compressors::CanCompress(code, Width, Height, BitCount()))
    throw Exception("No compressor for " + code + " available");
  CompressorCode = code;
}

void TAviWriter_2::SetCompressionQuality(int Value) { Quality = Value; }

void TAviWriter_2::ShowCompressorDialog(Dialogs& UI) {
  if (CompressorCode.isEmpty() || !Compressors::Find(CompressorCode)) return;
  UI.Message({"The compressor " + CompressorCode + " has no settings of its own.", mtInformation, mbOK, {}});
}

void TAviWriter_2::InitVideo() {
  pipeline_.reset();
  file_.reset();
  videoStream_ = -1;
  compressor_.reset();
  header_.clear();
  lastSample_.clear();
  canvases_.clear();
  Aborted = false;
  if (pixelFormat_ == pfDevice) {
    Aborted = true;
    throw Exception("For adding frames on the fly the pixelformat must be <> pfDevice");
  }
  // The stream header keeps the frame rectangle in 16-bit numbers.
  if (Width <= 0 || Height <= 0 || Width > 32767 || Height > 32767)
    throw Exception(QString("The frame size %1 x %2 cannot be written; width and height must be 1 to 32767")
                        .arg(Width)
                        .arg(Height));
  if (FrameTime <= 0) throw Exception(QString("The frame time %1 ms must be positive").arg(FrameTime));
  if (QFile::exists(filename) && !QFile::remove(filename))
    throw Exception("Could not delete " + filename + " file might be in use.");
  try {
    file_ = std::make_unique<AviFile>(filename);
  } catch (const EAviError& e) {
    throw Exception("Failed to create AVI video file. Err: $" + Hex8(e.Code()) + " - " + e.Message());
  }
  file_->SetSizeLimit(sizeLimit_);
  AviStreamInfo info;
  info.fccType = streamtypeVIDEO;
  info.fccHandler = FourCCFromString(CompressorCode);
  info.dwScale = uint32_t(FrameTime);
  info.dwRate = 1000;
  info.dwQuality = uint32_t(Quality);
  info.rcFrame[2] = int16_t(Width);
  info.rcFrame[3] = int16_t(Height);
  try {
    videoStream_ = file_->CreateStream(info);
  } catch (const EAviError&) {
    throw Exception("Failed to create AVI video stream");
  }
  FrameCount = 0;
  initialised_ = true;
  finalised_ = false;
}

TBitmap TAviWriter_2::DrawFrame(TBitmap* Bitmap) {
  if (!Bitmap || Bitmap->Empty()) throw Exception("Cannot add an empty picture to the video");
  // Compressors take 32-bit rows: the fades draw them, and they need no conversion.
  const QImage::Format format =
      pixelFormat_ == pf32bit || !CompressorCode.isEmpty() ? QImage::Format_RGB32 : QImage::Format_BGR888;
  std::lock_guard<TBitmap> lock(*Bitmap);
  const QImage& source = Bitmap->Image();
  if (source.width() == Width && source.height() == Height)
    return TBitmap(source.format() == format ? source : source.convertToFormat(format));
  // The compressors run behind the frames handed in: a canvas may be drawn into again
  // only once none of them holds it.
  Canvas* canvas = nullptr;
  for (Canvas& c : canvases_)
    if (pipeline_ ? !pipeline_->InUse(c.Image) : c.Image.isDetached()) {
      canvas = &c;
      break;
    }
  if (!canvas) canvas = &canvases_.emplace_back(Canvas{QImage(Width, Height, QImage::Format_RGB32), QRect()});
  QImage& image = canvas->Image;
  const QRect place = Stretch ? QRect(0, 0, Width, Height)
                              : QRect((Width - source.width()) / 2, (Height - source.height()) / 2, source.width(),
                                      source.height());
  if (canvas->Placed != place) {
    image.fill(Qt::black);
    canvas->Placed = place;
  }
  const QRect inside = place & image.rect();
  if (!Stretch && source.format() == QImage::Format_RGB32) {
    // Rows copied as they are, clipped to the frame: a picture larger than the frame
    // shows its middle.
    uchar* bits = image.bits();  // also gives the frame a key of its own
    const size_t bytes = size_t(inside.width()) * 4;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      std::memcpy(bits + qsizetype(y) * image.bytesPerLine() + qsizetype(inside.left()) * 4,
                  source.constScanLine(y - place.top()) + size_t(inside.left() - place.left()) * 4, bytes);
  } else {
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(place, source);
  }
  return TBitmap(format == QImage::Format_RGB32 ? image : image.convertToFormat(format));
}

void TAviWriter_2::AddFrame(TBitmap* Bitmap) {
  if (Aborted) {
    Cleanup();
    return;
  }
  if (!initialised_) throw Exception("Video must be initialized.");
  TBitmap frame = DrawFrame(Bitmap);
  WriteFrameSample(frame, true);
}

void TAviWriter_2::AddStillImage(TBitmap* Bitmap, int Milliseconds) {
  if (Aborted) {
    Cleanup();
    return;
  }
  if (!initialised_) throw Exception("Video must be initialized.");
  const int repeats = Milliseconds / FrameTime;
  if (!CompressorCode.isEmpty()) {
    if (repeats < 0) return;
    TBitmap frame = DrawFrame(Bitmap);
    for (int i = 0; i <= repeats; ++i) {
      if (Aborted) {
        Cleanup();
        return;
      }
      WriteFrameSample(frame, true);
    }
    return;
  }
  AddFrame(Bitmap);
  for (int i = 0; i < repeats - 1; ++i) {
    if (Aborted) {
      Cleanup();
      return;
    }
    try {
      file_->Write(videoStream_, nullptr, 0, 1, false);
    } catch (const EAviError& e) {
      throw Exception("Failed to add frame to AVI. Err=" + Hex8(e.Code()) + " - " + e.Message());
    }
    ++FrameCount;
    if (FrameCount % 10 == 0) Progress(10);
  }
  if (Aborted) {
    Cleanup();
    return;
  }
  AddFrame(Bitmap);
}

void TAviWriter_2::Progress(int) {
  if (OnProgress) OnProgress(this, FrameCount, Aborted);
}

QByteArray TAviWriter_2::BitmapHeader(int Bits) const {
  QByteArray h;
  const bool compressed = compressor_ != nullptr;
  const QByteArray extra = compressed ? compressor_->ExtraData() : QByteArray();
  const uint32_t stride = uint32_t(((int64_t(Width) * Bits + 31) / 32) * 4);
  Put32(h, uint32_t(40 + extra.size()));
  Put32(h, uint32_t(Width));
  Put32(h, uint32_t(Height));  // positive: rows bottom-up
  Put16(h, 1);
  Put16(h, uint16_t(Bits));
  Put32(h, compressed ? FourCCFromString(CompressorCode) : 0u);
  Put32(h, stride * uint32_t(Height));
  Put32(h, 0);
  Put32(h, 0);
  Put32(h, Bits <= 8 ? 1u << Bits : 0u);
  Put32(h, 0);
  h.append(extra);
  if (Bits <= 8)
    for (const PaletteEntry& e : FramePalette(Bits)) h.append(char(e.b)).append(char(e.g)).append(char(e.r)).append('\0');
  return h;
}

void TAviWriter_2::InitStreamFormat(TBitmap& Frame) {
  streamWidth_ = Frame.Width();
  streamHeight_ = Frame.Height();
  if (!CompressorCode.isEmpty()) {
    CompressorOptions o;
    o.Width = Width;
    o.Height = Height;
    o.BitCount = 32;  // the frames DrawFrame gives compressors
    o.Quality = Quality;
    o.KeyFrameEvery = std::max(1, Round(1000.0 / FrameTime));
    o.FrameTimeMs = FrameTime;
    try {
      compressor_ = Compressors::Open(CompressorCode, o);
    } catch (const Exception& e) {
      throw Exception("Failed to create compressed stream - " + e.Message());
    }
    if (compressor_->Independent())
      pipeline_ = std::make_unique<FramePipeline>(*compressor_, [this](const CompressedSample& s, int copies) {
        // A frame the same as the one before it (a held page) is an empty sample: players
        // show the previous frame again, and the page is stored once. The pipeline hands
        // a repeated frame back as the very sample it wrote.
        int i = 0;
        if (s.Data.constData() != lastSample_.constData() || s.Data.isEmpty()) {
          file_->Write(videoStream_, s.Data.constData(), s.Data.size(), 1, s.KeyFrame);
          lastSample_ = s.Data;
          i = 1;
        }
        for (; i < copies; ++i) file_->Write(videoStream_, nullptr, 0, 1, false);
      });
  }
  header_ = BitmapHeader(compressor_ ? 24 : BitCount());
  try {
    file_->SetFormat(videoStream_, header_);
  } catch (const EAviError&) {
    throw Exception("Failed to set AVI stream format");
  }
}

void TAviWriter_2::WriteCompressed(const std::vector<CompressedSample>& Samples) {
  for (const CompressedSample& s : Samples) file_->Write(videoStream_, s.Data.constData(), s.Data.size(), 1, s.KeyFrame);
}

void TAviWriter_2::WriteFrameSample(TBitmap& Frame, bool KeyFrame) {
  if (FrameCount == 0 && header_.isEmpty()) InitStreamFormat(Frame);
  // The stream's format was fixed by its first frame; a frame of another size would be
  // stored as garbage.
  if (Frame.Width() != streamWidth_ || Frame.Height() != streamHeight_)
    throw Exception(QString("Failed to add Frame: the frame is %1 x %2 but the video is %3 x %4")
                        .arg(Frame.Width())
                        .arg(Frame.Height())
                        .arg(streamWidth_)
                        .arg(streamHeight_));
  try {
    if (pipeline_) {
      pipeline_->Add(Frame.Image());
    } else if (compressor_) {
      std::vector<CompressedSample> out;
      compressor_->Compress(std::as_const(Frame).ScanLine(0), Frame.BytesPerLine(), false, out);
      WriteCompressed(out);
    } else {
      const int bits = BitCount();
      const int stride = int(((int64_t(Width) * bits + 31) / 32) * 4);
      dib_.resize(qsizetype(stride) * Height);
      if (bits >= 24) {
        for (int y = 0; y < Height; ++y)
          std::memcpy(dib_.data() + qsizetype(Height - 1 - y) * stride, std::as_const(Frame).ScanLine(y), size_t(stride));
      } else {
        dib_.fill('\0');
        // Each pixel takes the palette's nearest colour: a coloured page keeps its colours.
        const std::vector<PaletteEntry> palette = FramePalette(bits);
        for (int y = 0; y < Height; ++y) {
          const uchar* p = std::as_const(Frame).ScanLine(y);
          auto* row = reinterpret_cast<uchar*>(dib_.data() + qsizetype(Height - 1 - y) * stride);
          for (int x = 0; x < Width; ++x, p += 3) {
            const uint8_t i = PaletteIndex(bits, palette, p[0], p[1], p[2]);
            if (bits == 8) row[x] = i;
            else if (bits == 4) row[x / 2] |= uchar(i << (x % 2 ? 0 : 4));
            else if (i) row[x / 8] |= uchar(0x80 >> (x % 8));
          }
        }
      }
      file_->Write(videoStream_, dib_.constData(), dib_.size(), 1, KeyFrame);
    }
  } catch (const EAviError& e) {
    throw Exception("Failed to add Frame. Err: " + Hex8(e.Code()) + " - " + e.Message());
  } catch (const Exception& e) {
    throw Exception("Failed to add Frame. Err: " + Hex8(AVIERR_ERROR) + " - " + e.Message());
  }
  ++FrameCount;
  if (FrameCount % 20 == 0) Progress(20);
}

void TAviWriter_2::FlushCompressor() {
  if (!compressor_ || !file_ || file_->Failed()) return;
  if (pipeline_) {
    pipeline_->Drain();
    return;
  }
  std::vector<CompressedSample> out;
  compressor_->Flush(out);
  WriteCompressed(out);
}

void TAviWriter_2::FinalizeVideo() {
  if (initialised_) {
    try {
      FlushCompressor();
    } catch (const EAviError& e) {
      throw Exception("Failed to add Frame. Err: " + Hex8(e.Code()) + " - " + e.Message());
    } catch (const Exception& e) {
      throw Exception("Failed to add Frame. Err: " + Hex8(AVIERR_ERROR) + " - " + e.Message());
    }
  }
  canvases_.clear();
  initialised_ = false;
  finalised_ = true;
}

void TAviWriter_2::AddWavFile(const QString& FileName, int StartMilliseconds) {
  if (!FileName.endsWith(".wav", Qt::CaseInsensitive))
    throw Exception("WavFileName must name a file with the .wav extension");
  sounds_.emplace_back(FileName, StartMilliseconds);
}

void TAviWriter_2::WriteSoundtrack() {
  soundNotes_.clear();
  if (sounds_.empty() && !wavFileName_.isEmpty()) sounds_.emplace_back(wavFileName_, 0);
  if (sounds_.empty()) return;
  std::stable_sort(sounds_.begin(), sounds_.end(), [](const auto& a, const auto& b) { return a.second < b.second; });

  int64_t written = 0;
  int out = -1;
  AviStreamInfo firstInfo;
  WaveFormat firstFormat;
  QByteArray buffer;
  // The sample at which the video's last frame ends.
  auto videoEnd = [this](double rate) { return int64_t(double(FrameCount) * FrameTime * 0.001 * rate + 0.5); };
  // Silence from where the track is to Until, in pieces of about a second.
  auto silenceUntil = [&](int64_t Until) {
    if (written >= Until) return;
    const double rate = double(firstInfo.dwRate) / firstInfo.dwScale;
    const int64_t sampleSize = std::max<int64_t>(1, firstInfo.dwSampleSize);
    const QByteArray block = GetSilence(firstFormat);
    if (block.isEmpty()) return;
    const int64_t blockSamples = std::max<int64_t>(1, block.size() / sampleSize);
    const int64_t chunkSamples = std::max<int64_t>(1, SamplesPerChunk(rate) / blockSamples) * blockSamples;
    QByteArray silence;
    silence.reserve(qsizetype(chunkSamples * sampleSize));
    while (silence.size() < chunkSamples * sampleSize) silence.append(block);
    try {
      while (written + chunkSamples < Until) {
        file_->Write(out, silence.constData(), chunkSamples * sampleSize, int(chunkSamples), true);
        written += chunkSamples;
      }
      const int64_t rest = Until - written;
      file_->Write(out, silence.constData(), rest * sampleSize, int(rest), true);
    } catch (const EAviError& e) {
      SoundFailure("StreamWrite failed. Err: $", e, __LINE__);
    }
    written = Until;
  };
  for (size_t i = 0; i < sounds_.size(); ++i) {
    std::unique_ptr<WavReader> wav;
    try {
      wav = std::make_unique<WavReader>(sounds_[i].first);
    } catch (const EAviError& e) {
      SoundFailure("FileOpen failed. Err: $", e, __LINE__);
    }
    const AviStreamInfo info = wav->StreamInfo();
    const WaveFormat& format = wav->Format();
    if (wav->Truncated())
      soundNotes_.append(QString("The sound file %1 ends early: its header promises %2 s of sound, the file holds "
                                 "%3 s; the video has what it holds.")
                             .arg(QDir::toNativeSeparators(sounds_[i].first))
                             .arg(double(wav->ClaimedLength()) / format.nSamplesPerSec, 0, 'f', 1)
                             .arg(double(wav->Length()) / format.nSamplesPerSec, 0, 'f', 1));
    if (i > 0 && (info.fccType != firstInfo.fccType || info.dwScale != firstInfo.dwScale ||
                  info.dwRate != firstInfo.dwRate || info.dwSampleSize != firstInfo.dwSampleSize ||
                  format.nChannels != firstFormat.nChannels || format.wBitsPerSample != firstFormat.wBitsPerSample))
      continue;
    const double rate = double(info.dwRate) / info.dwScale;
    auto startSample = [rate](int ms) { return std::max<int64_t>(0, int64_t(ms * 0.001 * rate)); };
    const int64_t start = startSample(sounds_[i].second);
    if (i == 0) {
      firstInfo = info;
      firstFormat = format;
      AviStreamInfo header = info;
      header.dwStart = 0;
      header.dwLength = 0;
      try {
        out = file_->CreateStream(header);
      } catch (const EAviError& e) {
        SoundFailure("CreateStream failed. Err: $", e, __LINE__);
      }
      try {
        file_->SetFormat(out, format.Bytes());
      } catch (const EAviError& e) {
        SoundFailure("SetFormat failed. Err: $", e, __LINE__);
      }
    }
    if (start >= videoEnd(rate)) continue;
    silenceUntil(start);
    int64_t n = std::min(wav->Length(), videoEnd(rate) - start);
    if (i + 1 < sounds_.size()) {
      const int64_t next = startSample(sounds_[i + 1].second);
      if (next < start + n) n = std::max<int64_t>(0, next - start);
    }
    const int64_t chunk = SamplesPerChunk(rate);
    for (int64_t done = 0; done < n; done += chunk) {
      const int64_t count = std::min(chunk, n - done);
      try {
        wav->Read(done, count, buffer);
      } catch (const EAviError& e) {
        SoundFailure("StreamRead failed. Err: $", e, __LINE__);
      }
      try {
        file_->Write(out, buffer.constData(), buffer.size(), int(count), true);
      } catch (const EAviError& e) {
        SoundFailure("StreamWrite failed. Err: $", e, __LINE__);
      }
    }
    written += n;
  }
  // The sound track ends with the video: what is left after the last sound is silence.
  if (out >= 0) silenceUntil(videoEnd(double(firstInfo.dwRate) / firstInfo.dwScale));
}

void TAviWriter_2::WriteAvi() {
  if (Aborted || !finalised_) {
    const bool notFinalised = !finalised_;
    Cleanup();
    if (notFinalised) throw Exception("Video must be finalized");
    return;
  }
  if (!file_) throw Exception("Video must be finalized");
  try {
    WriteSoundtrack();
  } catch (...) {
    // The frames are the work of the whole export: a sound track that cannot be finished
    // leaves them, with the sound written so far, in a closed file, as a clean-up does.
    Cleanup();
    finalised_ = false;
    throw;
  }
  sounds_.clear();
  pipeline_.reset();
  compressor_.reset();
  try {
    file_->Close();
  } catch (const EAviError& e) {
    file_.reset();
    throw Exception("Failed to write the AVI file. Err: " + Hex8(e.Code()) + " - " + e.Message());
  }
  file_.reset();
  if (QFile::exists(TempFileName)) QFile::remove(TempFileName);
  finalised_ = false;
}

void TAviWriter_2::ReleaseFile() {
  if (!file_) return;
  try {
    FlushCompressor();
  } catch (...) {
  }
  try {
    // What was written so far stays readable; a file that failed to write is dropped.
    file_->Close();
  } catch (...) {
  }
  file_.reset();
}

void TAviWriter_2::Cleanup() {
  sounds_.clear();
  lastSample_.clear();
  header_.clear();
  ReleaseFile();
  pipeline_.reset();
  canvases_.clear();
  compressor_.reset();
  videoStream_ = -1;
  initialised_ = false;
  if (!TempFileName.isEmpty() && QFile::exists(TempFileName)) QFile::remove(TempFileName);
}

}  // namespace velmora
