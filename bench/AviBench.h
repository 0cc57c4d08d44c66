#pragma once
// What the video benchmarks share: the 5-minute music WAV and ffmpeg's command line for the
// same slide show (xfade, MJPEG, PCM) from page bitmaps.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace velmora::bench {

// A stereo 16-bit 44.1 kHz WAV of a tone, Seconds long.
inline void WriteMusicWav(const QString& Path, int Seconds) {
  const int rate = 44100, block = 4;
  const qint64 bytes = qint64(rate) * block * Seconds;
  QByteArray head("RIFF");
  auto put32 = [&](uint32_t v) { head.append(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](uint16_t v) { head.append(reinterpret_cast<const char*>(&v), 2); };
  put32(uint32_t(36 + bytes));
  head.append("WAVEfmt ");
  put32(16);
  put16(1);
  put16(2);
  put32(rate);
  put32(rate * block);
  put16(block);
  put16(16);
  head.append("data");
  put32(uint32_t(bytes));
  QFile f(Path);
  if (!f.open(QIODevice::WriteOnly) || f.write(head) != head.size()) std::abort();
  QByteArray second(rate * block, '\0');
  auto* s = reinterpret_cast<int16_t*>(second.data());
  for (int i = 0; i < rate; ++i) s[2 * i] = s[2 * i + 1] = int16_t((i * 440 % rate) * 20000 / rate - 10000);
  for (int i = 0; i < Seconds; ++i)
    if (f.write(second) != second.size()) std::abort();
}

// ffmpeg's arguments for a black second fading into the first page, then every page shown
// PageMs with the last FadeMs fading into the next (each input lasts PageMs + FadeMs), at
// 25 frames/s, MJPEG q 3, with Wav as PCM sound, into Out. PageFile(i) names page i.
inline QStringList FfmpegXfadeArgs(int Pages, int Width, int Height, int PageMs, int FadeMs,
                                   const std::function<QString(int)>& PageFile, const QString& Wav, const QString& Out) {
  QStringList args{"-nostdin", "-v", "error", "-y"};
  const double each = (PageMs + FadeMs) / 1000.0;
  args << "-f" << "lavfi" << "-i" << QString("color=black:s=%1x%2:r=25:d=1").arg(Width).arg(Height);
  for (int i = 0; i < Pages; ++i)
    args << "-loop" << "1" << "-framerate" << "25" << "-t" << QString::number(each) << "-i" << PageFile(i);
  args << "-i" << Wav;
  QString graph;
  QString last = "[0:v]";
  for (int i = 1; i <= Pages; ++i) {
    const QString out = QString("[v%1]").arg(i);
    graph += QString("%1[%2:v]xfade=transition=fade:duration=%3:offset=%4%5;")
                 .arg(last)
                 .arg(i)
                 .arg(FadeMs / 1000.0)
                 .arg(PageMs / 1000.0 * (i - 1))
                 .arg(out);
    last = out;
  }
  graph.chop(1);
  args << "-filter_complex" << graph << "-map" << last << "-map" << QString("%1:a").arg(Pages + 1) << "-c:v"
       << "mjpeg" << "-q:v" << "3" << "-pix_fmt" << "yuvj420p" << "-c:a" << "pcm_s16le" << "-shortest" << Out;
  return args;
}

}  // namespace velmora::bench
