// Any bytes opened as an album in the generator's main window, the whole way a user's
// open goes (the reader, the settings, the loader threads, the first page and its
// thumbnails), must give an album or a clear message: never a crash, a hang or an
// allocation the file does not justify. The window is the benchmarks' one: a folder of
// its own, dialogs that answer quietly, a fixed screen.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "bench/BenchWindow.h"
#include "fuzz/FuzzSupport.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartApplication();
  static QTemporaryDir dir;
  static bench::BenchWindow maker;
  const QString album = dir.path() + "/Docs/Fuzz.alb";
  QDir().mkpath(dir.path() + "/Docs");
  fuzz::WriteInput(album, reinterpret_cast<const char*>(data), size);
  {
    std::unique_ptr<TMainForm> window = maker.Make(dir.path());
    window->show();
    QCoreApplication::processEvents();
    window->OpenAlbum(album);
    // The loader threads hand their pictures over through the event loop; the pictures a
    // fuzzed album names do not exist, so a short while lets the load run its course.
    for (int i = 0; i < 50; ++i) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  QCoreApplication::processEvents();
  return 0;
}
