// One main for every test program: an offscreen QApplication with a fixed style and font,
// so widget tests run headless and measure text the same on every machine.
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/Messages.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Whatever a test keeps in the user's cache (thumbnails) goes to a folder of this run. A
  // death test's child is this program run again only to die, which would leave a folder
  // of its own behind: it keeps its parent's, which it finds in XDG_CACHE_HOME.
  const bool deathTestChild = std::any_of(argv, argv + argc, [](const char* a) {
    return std::string_view(a).starts_with("--gtest_internal_run_death_test");
  });
  std::optional<QTemporaryDir> cache;
  if (!deathTestChild) cache.emplace();
  if (cache && cache->isValid()) qputenv("XDG_CACHE_HOME", QFile::encodeName(cache->path()));
  QApplication app(argc, argv);
  app.installEventFilter(new velmora::PostedMessageHandOver(&app));
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setFont(QFont("Liberation Sans", 9));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
