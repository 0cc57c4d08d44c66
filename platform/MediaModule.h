#pragma once
// The media stack (FFmpeg, SDL2, fluidsynth and GraphicsMagick, with the hundred-odd
// libraries they bring) lives in a module of its own, "VelmoraMedia.so" beside the
// programs, opened with dlopen the first time a program plays or measures music, exports a
// video with one of libavcodec's compressors, or reads a picture that only GraphicsMagick
// reads. A program that only shows an album never loads it: the dynamic loader was about a
// third of the viewer's start while the programs linked it.
//
// The callers see the platform's usual interfaces (MusicPlayer, MusicFileLength,
// Compressors, the picture readers); this is the narrow interface between those and the
// module. Module and programs come from the same build with the same compiler and the same
// sanitizer, so C++ types cross it; a module of another build does not have the entry of
// this interface's version and is refused.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Compressors.h"
#include "platform/MusicPlayer.h"

namespace velmora {

// The module's side of one music player: the calls and the meaning of MusicPlayer's, the
// file named at Open. Finished (given at creation) is called in the GUI thread when playing
// music reaches its end.
class MediaPlayerBackend {
 public:
  virtual ~MediaPlayerBackend() = default;
  virtual void Open(const QString& File) = 0;
  virtual void Close() = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual TMPModes Mode() const = 0;
  virtual int64_t Length() const = 0;
  virtual int64_t Position() const = 0;
  virtual void SetPosition(int64_t ms) = 0;
  virtual bool Silent() const = 0;
  virtual QString NoSoundReason() const = 0;
};

class MediaModule {
 public:
  virtual ~MediaModule() = default;

  // Music: as the functions of the same names in MusicPlayer.h.
  virtual std::unique_ptr<MediaPlayerBackend> CreatePlayer(const QStringList& SoundFonts,
                                                           std::function<void()> Finished) = 0;
  virtual int64_t MusicFileLength(const QString& Path, const QStringList& SoundFonts) = 0;
  virtual int64_t DecodeToEnd(const QString& Path, const QStringList& SoundFonts, std::vector<int16_t>* Out) = 0;
  virtual int64_t MidiLength(const QByteArray& Bytes) = 0;
  virtual SoundFontStatistics SoundFontLoads() = 0;
  virtual MusicDecodeStatistics MusicDecodes() = 0;

  // Video: libavcodec's compressors installed on this machine, in registry order, and one
  // of them opened (nullptr for a code that is not one of them; raises Exception when the
  // encoder does not open).
  virtual std::vector<CompressorInfo> Encoders() = 0;
  virtual std::unique_ptr<VideoCompressor> OpenEncoder(const QString& FourCC, const CompressorOptions& Options) = 0;

  // Pictures: Bytes read by GraphicsMagick's Coder alone (never sniffed for another),
  // as 24-bit BGR rows (QImage::Format_BGR888). CheckSize sees the size the file claims
  // before anything of that size is allocated, and raises to refuse it; MaxSide and
  // MaxPixels are the decoder's own limits. A null image with Reason set when the
  // content cannot be read.
  virtual QImage ReadMagick(const QByteArray& Bytes, const char* Coder, int64_t MaxSide, int64_t MaxPixels,
                            const std::function<void(int64_t Width, int64_t Height)>& CheckSize, QString& Reason) = 0;
};

// The module's file name; it lies beside the programs and the test programs.
inline constexpr char kMediaModuleName[] = "VelmoraMedia.so";
// The entry the module exports: it returns its MediaModule when Version is the one it was
// built with, nullptr otherwise.
inline constexpr int kMediaModuleVersion = 1;
inline constexpr char kMediaModuleEntry[] = "VelmoraMediaModule";
using MediaModuleEntry = MediaModule* (*)(int Version);

struct MediaModuleLoad {
  MediaModule* Module = nullptr;
  // Why Module is nullptr: the file and the loader's reason, for the user.
  QString Problem;
};

// Opens the module file at Path (never closed again: its objects live as long as the
// process).
MediaModuleLoad LoadMediaModule(const QString& Path);

// The process's module: opened at the first call from the program's folder (the
// executable's, which is where an installed layout keeps it too) and kept; every later call
// answers the same, a failure included. Safe from any thread.
const MediaModuleLoad& Media();

// The module, or EMediaUnavailable (MusicPlayer.h) with its Problem.
MediaModule& RequireMedia();

}  // namespace velmora
