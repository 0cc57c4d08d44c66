// The media module's one exported symbol: the MediaModule that platform/MediaModule.cpp
// asks for after it opened the module.
#include "platform/media/MediaBackends.h"

namespace velmora {
namespace {

class Module final : public MediaModule {
 public:
  std::unique_ptr<MediaPlayerBackend> CreatePlayer(const QStringList& SoundFonts,
                                                   std::function<void()> Finished) override {
    return CreateSdlPlayer(SoundFonts, std::move(Finished));
  }
  int64_t MusicFileLength(const QString& Path, const QStringList& SoundFonts) override {
    return DecodedMusicLength(Path, SoundFonts);
  }
  int64_t DecodeToEnd(const QString& Path, const QStringList& SoundFonts, std::vector<int16_t>* Out) override {
    return DecodeMusicToEnd(Path, SoundFonts, Out);
  }
  int64_t MidiLength(const QByteArray& Bytes) override { return MidiFileLength(Bytes); }
  SoundFontStatistics SoundFontLoads() override { return SoundFontLoadsOfModule(); }
  MusicDecodeStatistics MusicDecodes() override { return MusicDecodesOfModule(); }
  std::vector<CompressorInfo> Encoders() override { return InstalledEncoders(); }
  std::unique_ptr<VideoCompressor> OpenEncoder(const QString& FourCC, const CompressorOptions& Options) override {
    return OpenAvEncoder(FourCC, Options);
  }
  QImage ReadMagick(const QByteArray& Bytes, const char* Coder, int64_t MaxSide, int64_t MaxPixels,
                    const std::function<void(int64_t, int64_t)>& CheckSize, QString& Reason) override {
    return ReadWithGraphicsMagick(Bytes, Coder, MaxSide, MaxPixels, CheckSize, Reason);
  }
};

}  // namespace
}  // namespace velmora

extern "C" __attribute__((visibility("default"))) velmora::MediaModule* VelmoraMediaModule(int Version) {
  if (Version != velmora::kMediaModuleVersion) return nullptr;
  // Never destroyed: the programs hold its players and compressors until they end.
  static auto* module = new velmora::Module;
  return module;
}
