// Any bytes unpacked as a ".jtf" file must either be refused with an Exception, leaving the
// store as it was, or give one readable record per record of the file; packing that store
// again and unpacking the result keeps the count.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "foundations/ThumbFile.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"

using namespace velmora;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Removed when the run ends.
const QString& Folder() {
  static QTemporaryDir dir(QDir::tempPath() + "/jtffuzz-XXXXXX");
  static const QString path = dir.path();
  return path;
}

void ReadAll(TThumbFile& store) {
  for (int i = 0; i < store.Count(); ++i) {
    TBitmap bitmap;
    int a, b, tag;
    store.GetThumbWithInfo(&bitmap, i, a, b, tag);
    Check(!bitmap.Empty() && bitmap.PixelFormat() == pf24bit);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString jtf = Folder() + "/In.jtf", repacked = Folder() + "/Out.jtf", tfl = Folder() + "/Store.tfl";
  {
    QFile file(jtf);
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Check(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
  }
  QFile::remove(tfl);
  QFile::remove(repacked);
  TThumbFile store(tfl, false);
  TBitmap before(3, 2, pf24bit);
  store.AddThumbWithInfo(&before, 9, 9, 100);
  try {
    store.LoadCompressed(jtf);
  } catch (const Exception&) {
    Check(store.Count() == 1 && store.GetTag(0) == 100);
    ReadAll(store);
    return 0;
  }
  const int count = store.Count();
  ReadAll(store);
  store.SaveCompressed(jtf);  // reuses the file's own records where they match
  store.SaveCompressed(repacked);
  store.LoadCompressed(repacked);
  Check(store.Count() == count);
  ReadAll(store);
  return 0;
}
