#pragma once
// Music files made on the spot for the player's tests and benchmark: PCM WAVs with a
// known pattern, MP3s encoded from them with lame, and MIDI files written byte by byte.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora::test {

// Interleaved 16-bit stereo frames; no frame is silent in both channels, so a test can
// tell the music from the silence an output device adds around it.
inline std::vector<int16_t> PatternFrames(int frames, int seed = 0) {
  std::vector<int16_t> samples(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const double t = double(i + seed * 7919) / 44100.0;
    const auto left = int16_t(std::lround(9000 * std::sin(2 * M_PI * 440 * t) + 2000 * std::sin(2 * M_PI * 97 * t)));
    const auto right = int16_t(std::lround(7000 * std::sin(2 * M_PI * 660 * t)));
    samples[size_t(i) * 2] = left == 0 ? 1 : left;
    samples[size_t(i) * 2 + 1] = right;
  }
  return samples;
}

inline void PutLE(QByteArray& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// A canonical 44-byte-header WAV; dataSizeClaim replaces the true data size in the header
// when it is not negative.
inline QByteArray WavBytes(const std::vector<int16_t>& samples, int rate = 44100, int channels = 2,
                           int64_t dataSizeClaim = -1) {
  const uint32_t data = uint32_t(samples.size() * 2);
  const uint32_t claimed = dataSizeClaim >= 0 ? uint32_t(dataSizeClaim) : data;
  QByteArray out("RIFF");
  PutLE(out, 36 + claimed, 4);
  out.append("WAVEfmt ");
  PutLE(out, 16, 4);
  PutLE(out, 1, 2);
  PutLE(out, uint32_t(channels), 2);
  PutLE(out, uint32_t(rate), 4);
  PutLE(out, uint32_t(rate * channels * 2), 4);
  PutLE(out, uint32_t(channels * 2), 2);
  PutLE(out, 16, 2);
  out.append("data");
  PutLE(out, claimed, 4);
  out.append(reinterpret_cast<const char*>(samples.data()), qsizetype(data));
  return out;
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// Encodes wavPath to mp3Path with the lame program; false when lame is missing or fails.
inline bool EncodeMp3(const QString& wavPath, const QString& mp3Path, int kbps = 128) {
  const QString lame = QStandardPaths::findExecutable("lame");
  if (lame.isEmpty()) return false;
  QProcess process;
  process.start(lame, {"--quiet", "-b", QString::number(kbps), wavPath, mp3Path});
  return process.waitForFinished(60000) && process.exitCode() == 0;
}

inline void PutBE(QByteArray& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.append(char((v >> (8 * i)) & 0xFF));
}

// A format-0 MIDI file at 480 ticks per quarter: a tempo of 120 bpm, then notes of one
// quarter each; after halfway the tempo doubles when tempoChange is set. The track count
// in the header is trackCountClaim when not negative.
inline QByteArray MidiBytes(int notes, bool tempoChange = false, int trackCountClaim = -1) {
  QByteArray track;
  auto event = [&](uint8_t delta, std::initializer_list<int> bytes) {
    track.append(char(delta));
    for (int b : bytes) track.append(char(b));
  };
  event(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 500000 us per quarter
  event(0, {0xC0, 0x00});                          // piano
  for (int n = 0; n < notes; ++n) {
    if (tempoChange && n == notes / 2) event(0, {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90});  // 250000
    event(0, {0x90, 60 + n % 12, 100});
    // 480 ticks = 0x83 0x60 as a variable-length number
    track.append(char(0x83));
    event(0x60, {0x80, 60 + n % 12, 0});
  }
  event(0, {0xFF, 0x2F, 0x00});
  QByteArray out("MThd");
  PutBE(out, 6, 4);
  PutBE(out, 0, 2);
  PutBE(out, uint32_t(trackCountClaim >= 0 ? trackCountClaim : 1), 2);
  PutBE(out, 480, 2);
  out.append("MTrk");
  PutBE(out, uint32_t(track.size()), 4);
  out.append(track);
  return out;
}

}  // namespace velmora::test
