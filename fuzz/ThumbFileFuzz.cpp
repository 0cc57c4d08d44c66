// Any bytes opened as a thumbnail store, read-only and read/write, must either be refused
// with an Exception or give records that all read back, and a read/write store must stay
// consistent through an append, a compaction and a reopen.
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
const QString& StorePath() {
  static QTemporaryDir dir(QDir::tempPath() + "/thumbfilefuzz-XXXXXX");
  static const QString path = dir.path() + "/Fuzz.tfl";
  return path;
}

// Reads every record; returns the count.
int ReadAll(TThumbFile& store) {
  const int count = store.Count();
  for (int i = 0; i < count; ++i) {
    TBitmap bitmap;
    int a, b, tag;
    store.GetThumbWithInfo(&bitmap, i, a, b, tag);
    const QRect rect = store.GetThumbRect(i);
    Check(bitmap.Width() == rect.width() && bitmap.Height() == rect.height());
    Check(store.GetRecordSize(i) == 60 + qint64((rect.width() * 3 + 3) & ~3) * rect.height());
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString& path = StorePath();
  {
    QFile file(path);
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Check(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
  }
  int count = -1;
  try {
    TThumbFile reader(path, true);
    count = ReadAll(reader);
  } catch (const Exception&) {
    return 0;  // refused as a whole: so must the read/write open be
  }
  try {
    TThumbFile store(path, false);
    Check(ReadAll(store) == count);
    TBitmap bitmap(7, 5, pf24bit);
    Check(store.AddThumbWithInfo(&bitmap, 1, 2, 100) == count);
    int kept = 0;
    for (int i = 0; i <= count; ++i) kept += store.GetTag(i) != 0;
    store.Compact(0);
    Check(store.Count() == kept && int(store.IndexMap.size()) == kept);
    Check(ReadAll(store) == kept);
    count = kept;
  } catch (const Exception&) {
    std::abort();  // the read-only open took these bytes
  }
  TThumbFile reopened(path, true);
  Check(ReadAll(reopened) == count);
  return 0;
}
