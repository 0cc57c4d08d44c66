// Feeds arbitrary bytes, as a file, to the WAV reader of the video's sound track: it must
// accept a consistent PCM header and read every sample it announces, or refuse with an
// AVI error, never crash, hang or allocate beyond what the file holds.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "export/WavFile.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const QString path = dir.filePath("fuzz.wav");
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  try {
    WavReader wav(path);
    const WaveFormat& f = wav.Format();
    if (f.nBlockAlign == 0 || wav.Length() * f.nBlockAlign > int64_t(size)) std::abort();
    QByteArray buffer;
    for (int64_t first = 0; first < wav.Length(); first += 4096)
      wav.Read(first, std::min<int64_t>(4096, wav.Length() - first), buffer);
  } catch (const EAviError&) {
  }
  return 0;
}
