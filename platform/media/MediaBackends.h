#pragma once
// The media module's parts, as its entry (MediaEntry.cpp) hands them out; see
// platform/MediaModule.h for what each does.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/MediaModule.h"

namespace velmora {

// Music (MusicBackend.cpp): FFmpeg for sampled music, fluidsynth for MIDI, SDL2 for output.
std::unique_ptr<MediaPlayerBackend> CreateSdlPlayer(const QStringList& soundFonts, std::function<void()> finished);
int64_t DecodedMusicLength(const QString& path, const QStringList& soundFonts);
int64_t DecodeMusicToEnd(const QString& path, const QStringList& soundFonts, std::vector<int16_t>* out);
SoundFontStatistics SoundFontLoadsOfModule();
MusicDecodeStatistics MusicDecodesOfModule();
int64_t MidiFileLength(const QByteArray& bytes);

// Video (VideoEncoders.cpp): libavcodec's compressors under their AVI codes.
std::vector<CompressorInfo> InstalledEncoders();
std::unique_ptr<VideoCompressor> OpenAvEncoder(const QString& fourCC, const CompressorOptions& options);

// Pictures (MagickReader.cpp).
QImage ReadWithGraphicsMagick(const QByteArray& bytes, const char* coder, int64_t maxSide, int64_t maxPixels,
                              const std::function<void(int64_t, int64_t)>& checkSize, QString& reason);

}  // namespace velmora
