// Feeds arbitrary bytes to the album reader as an album file: it must load some album or
// none, never crash, hang or allocate without bound.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "album/Picturelist.h"
#include "bench/BenchWindow.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const QString path = dir.path() + "/fuzz.alb";
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  // Pictures named by fuzzed albums never exist: nobody is there to be asked.
  static velmora::bench::QuietDialogs nobody;
  velmora::TPicturelist list;
  list.SetDialogs(&nobody);
  try {
    list.LoadFromFile(path, 100, dir.path() + "/");
    list.WaitForThreads();
  } catch (const velmora::Exception&) {
    return 0;
  }
  if (!list.CheckInvariants().isEmpty()) __builtin_trap();
  return 0;
}
