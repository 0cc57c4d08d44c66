// Any bytes found as the image file picker's thumbnail cache, a store "Thumbs.tfl" with
// its index "Thumbs.dat", must open (a damaged store starts empty, a damaged index costs
// only its thumbnails) and every thumbnail the index names must draw or draw as nothing:
// never a crash, a hang or an allocation the files do not justify.
//
// The input holds both files: a 4-byte little-endian length, that many bytes of index,
// then the store.
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundations/FastInifile.h"
#include "fuzz/FuzzSupport.h"
#include "pickers/Thumblist.h"
#include "platform/Exception.h"

using namespace velmora;

namespace {

// The files the index names, as the list names them: section (the folder) and key.
QStringList NamedFiles(const QString& index, int most) {
  QStringList files;
  try {
    THashIniFile ini(index, true);
    QStringList sections;
    ini.ReadSections(sections);
    for (const QString& section : sections) {
      QStringList keys;
      ini.ReadSection(section, keys);
      for (const QString& key : keys) {
        files << section + key;
        if (files.size() >= most) return files;
      }
    }
  } catch (const Exception&) {
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartApplication();
  if (size < 4) return 0;
  uint32_t indexSize = 0;
  std::memcpy(&indexSize, data, 4);
  indexSize = uint32_t(std::min<size_t>(indexSize, size - 4));
  const char* bytes = reinterpret_cast<const char*>(data) + 4;
  static QTemporaryDir dir;
  const QString folder = dir.path();
  fuzz::WriteInput(ThumblistIndexName(folder), bytes, indexSize);
  fuzz::WriteInput(ThumblistStoreName(folder), bytes + indexSize, size - 4 - indexSize);
  const QStringList files = NamedFiles(ThumblistIndexName(folder), 64);
  {
    TThumblist list;
    try {
      list.SetThumbFolder(folder);
    } catch (const Exception&) {
      return 0;
    }
    // Added one by one, not assigned: no workers start for files that are not there.
    for (const QString& file : files) list.Add(file);
    QImage canvas(200, 200, QImage::Format_RGB32);
    QPainter painter(&canvas);
    for (int i = 0; i < list.Count(); ++i) {
      list.GetThumbWidth(i);
      list.DrawThumb(painter, QRect(0, 0, 200, 200), i);
    }
  }
  return 0;
}
