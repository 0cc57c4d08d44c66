// Feeds arbitrary bytes to the settings readers: as an album file's display and album
// settings, and as Duzev.Ini. Each must read without crash, hang or unbounded allocation,
// and what it read must be stable: written, read back and written again, it gives the
// same bytes, so no setting drifts from one save to the next.
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

#include "foundations/FastInifile.h"
#include "album/AlbumSettings.h"
#include "mainwindow/SettingsFile.h"
#include "platform/Exception.h"

using namespace velmora;

namespace {

// Says which reader drifted and the first line that differs, then fails.
void CheckStable(const char* reader, const QByteArray& once, const QByteArray& twice) {
  if (once == twice) return;
  const QList<QByteArray> a = once.split('\n'), b = twice.split('\n');
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
    const QByteArray x = i < a.size() ? a[i] : "<none>", y = i < b.size() ? b[i] : "<none>";
    if (x != y) {
      std::fprintf(stderr, "%s drifts at line %lld: '%s' then '%s'\n", reader, static_cast<long long>(i + 1),
                   x.constData(), y.constData());
      break;
    }
  }
  std::abort();
}

QByteArray AlbumRoundTrip(const QByteArray& bytes, const AlbumContext& context) {
  THashIniFile in{QString()};
  in.LoadFromBytes(bytes);
  DisplaySettings display;
  AlbumSettings album;
  ReadAlbumSettings(in, context, display, album);
  THashIniFile out{QString()};
  WriteAlbumSettings(out, context, display, album);
  return out.SaveToBytes();
}

QByteArray DuzevRoundTrip(const QByteArray& bytes, const SettingsContext& context) {
  THashIniFile in{QString()};
  in.LoadFromBytes(bytes);
  DuzevSettings settings;
  settings.EditorExtensions = {"jpg", "png"};
  ReadDuzevSettings(in, context, settings);
  THashIniFile out{QString()};
  WriteDuzevSettings(out, context, settings);
  return out.SaveToBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Folders the defaults fall back to; removed when the run ends.
  static QTemporaryDir dir(QDir::tempPath() + "/settingsfuzz-XXXXXX");
  static const SettingsContext settingsContext = [] {
    SettingsContext c;
    for (const char* f : {"bin", "Docs", "Music"}) QDir().mkpath(dir.path() + "/" + f);
    c.ProgramFolder = dir.path() + "/bin/";
    c.Documents = dir.path() + "/Docs";
    c.MyMusic = dir.path() + "/Music";
    c.MyPictures = dir.path() + "/Pictures";
    c.WorkAreaHeight = 994;
    return c;
  }();
  static const AlbumContext albumContext = [] {
    AlbumContext c;
    c.OpenPath = dir.path() + "/";
    return c;
  }();
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

  try {
    const QByteArray once = AlbumRoundTrip(bytes, albumContext);
    CheckStable("album settings", once, AlbumRoundTrip(once, albumContext));
  } catch (const Exception&) {
  }
  try {
    const QByteArray once = DuzevRoundTrip(bytes, settingsContext);
    CheckStable("Duzev.Ini", once, DuzevRoundTrip(once, settingsContext));
  } catch (const Exception&) {
  }
  return 0;
}
