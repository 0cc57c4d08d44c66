#include "export/Silence.h"

namespace velmora {

namespace {
bool In(uint32_t rate, std::initializer_list<uint32_t> rates) {
  for (uint32_t r : rates)
    if (r == rate) return true;
  return false;
}
}  // namespace

QByteArray GetSilence(const WaveFormat& Format) {
  if (Format.wFormatTag != 1) return {};
  const uint32_t rate = Format.nSamplesPerSec;
  const auto common = {44100u, 48000u, 32075u, 32000u, 22050u, 16000u, 11025u};
  // Blocks hold the format's zero level: 0 for 16-bit samples, the midpoint 128 for 8-bit.
  if (Format.nChannels == 2 && Format.wBitsPerSample == 16 && In(rate, common)) return QByteArray(64, '\0');
  if (Format.nChannels == 2 && Format.wBitsPerSample == 8 && In(rate, common)) return QByteArray(32, char(128));
  if (Format.nChannels == 1 && Format.wBitsPerSample == 16 && In(rate, {44100u, 48000u, 32000u, 22050u, 16000u, 11025u}))
    return QByteArray(32, '\0');
  if (Format.nChannels == 1 && Format.wBitsPerSample == 8) {
    if (rate == 44100) return QByteArray(32, char(128));
    if (In(rate, {48000u, 32075u, 32000u, 22050u, 16000u, 11025u})) return QByteArray(16, char(128));
  }
  // Every other PCM format gets 16 sample frames of its zero level: without a block its gaps
  // would be left out, and the music after a gap would start early.
  const int frame = Format.nBlockAlign > 0 ? Format.nBlockAlign : Format.nChannels * ((Format.wBitsPerSample + 7) / 8);
  if (frame <= 0) return {};
  return QByteArray(16 * frame, Format.wBitsPerSample == 8 ? char(128) : '\0');
}

}  // namespace velmora
