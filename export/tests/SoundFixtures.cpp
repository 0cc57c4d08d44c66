#include "SoundFixtures.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "testsupport/TestSupport.h"

namespace velmora::test {

namespace {
void Put(QByteArray& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}
}  // namespace

void WriteToneWav(const QString& Path, int SampleRate, int Channels, double Seconds, int Seed) {
  const int64_t frames = int64_t(std::llround(Seconds * SampleRate));
  QByteArray data;
  data.reserve(int(frames * Channels * 2));
  uint32_t noise = 0x12345u + uint32_t(Seed) * 7919u;
  const double base = 220.0 * (1.0 + 0.25 * (Seed % 4));
  for (int64_t i = 0; i < frames; ++i) {
    const double t = double(i) / SampleRate;
    for (int c = 0; c < Channels; ++c) {
      noise = noise * 1664525u + 1013904223u;
      const double sweep = 600.0 + 400.0 * std::sin(0.5 * t + c);
      double v = 0.30 * std::sin(2 * M_PI * base * t) + 0.20 * std::sin(2 * M_PI * base * 1.5 * t + c) +
                 0.15 * std::sin(2 * M_PI * sweep * t) + 0.02 * (double(noise >> 16) / 32768.0 - 1.0);
      Put(data, uint32_t(uint16_t(int16_t(std::lrint(v * 32767.0)))), 2);
    }
  }
  QByteArray file = "RIFF";
  Put(file, uint32_t(36 + data.size()), 4);
  file += "WAVEfmt ";
  Put(file, 16, 4);
  Put(file, 1, 2);
  Put(file, uint32_t(Channels), 2);
  Put(file, uint32_t(SampleRate), 4);
  Put(file, uint32_t(SampleRate * Channels * 2), 4);
  Put(file, uint32_t(Channels * 2), 2);
  Put(file, 16, 2);
  file += "data";
  Put(file, uint32_t(data.size()), 4);
  file += data;
  WriteAll(Path, file);
}

QByteArray RunTool(const QString& Program, const QStringList& Arguments, int Ms) {
  QProcess process;
  process.start(Program, Arguments);
  if (!process.waitForStarted(10000))
    throw std::runtime_error("cannot start " + Program.toStdString() + " (scripts/install-deps installs it)");
  if (!process.waitForFinished(Ms)) {
    process.kill();
    process.waitForFinished();
    throw std::runtime_error(Program.toStdString() + " took too long");
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    throw std::runtime_error(Program.toStdString() + " failed: " + process.readAllStandardError().toStdString());
  return process.readAllStandardOutput();
}

void EncodeMp3(const QString& Wav, const QString& Mp3, const QStringList& Options) {
  RunTool("lame", QStringList{"--quiet"} + Options + QStringList{Wav, Mp3});
}

void EncodeWithFfmpeg(const QString& Wav, const QString& Target, const QString& Codec) {
  RunTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", Wav, "-c:a", Codec, Target});
}

QByteArray FfmpegPcm(const QString& File) {
  return RunTool("ffmpeg", {"-nostdin", "-v", "error", "-i", File, "-f", "s16le", "-acodec", "pcm_s16le", "-"});
}

WavFacts ReadWav(const QString& Path) {
  WavFacts facts;
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly)) return facts;
  const QByteArray bytes = f.readAll();
  if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return facts;
  const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
  const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
  if (u32(4) != quint32(bytes.size() - 8)) return facts;
  bool haveFormat = false, haveData = false;
  qsizetype at = 12;
  while (at + 8 <= bytes.size()) {
    const QByteArray id = bytes.mid(at, 4);
    const quint32 size = u32(at + 4);
    if (quint64(size) > quint64(bytes.size() - at - 8)) return facts;
    if (id == "fmt " && size >= 16) {
      facts.FormatTag = u16(at + 8);
      facts.Channels = u16(at + 10);
      facts.SampleRate = int(u32(at + 12));
      facts.BlockAlign = u16(at + 20);
      facts.BitsPerSample = u16(at + 22);
      haveFormat = true;
    } else if (id == "data") {
      facts.Data = bytes.mid(at + 8, size);
      haveData = true;
    }
    at += 8 + size + (size & 1);
  }
  facts.Valid = haveFormat && haveData && facts.FormatTag == 1 && facts.BlockAlign > 0 &&
                facts.Data.size() % facts.BlockAlign == 0;
  return facts;
}

int MaxSampleDifference(const QByteArray& A, const QByteArray& B) {
  if (A.size() != B.size() || A.size() % 2 != 0) return -1;
  int worst = 0;
  for (qsizetype i = 0; i < A.size(); i += 2) {
    const int a = qFromLittleEndian<qint16>(A.constData() + i);
    const int b = qFromLittleEndian<qint16>(B.constData() + i);
    worst = std::max(worst, std::abs(a - b));
  }
  return worst;
}

}  // namespace velmora::test
