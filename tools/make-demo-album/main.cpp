// make-demo-album [--] <folder>, or --help: paints a dozen pictures into <folder>/Pictures and writes
// <folder>/Demo.alb, an album of five pages with titles and descriptions, laid out.
#include <QGuiApplication>
#include <cstdio>

#include "platform/Exception.h"
#include "tools/make-demo-album/DemoAlbum.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const velmora::DemoAlbumCommand command = velmora::ParseDemoAlbumArguments(app.arguments().mid(1));
  if (command.Help) {
    std::printf("%s", qPrintable(velmora::DemoAlbumUsage()));
    return 0;
  }
  if (!command.Error.isEmpty()) {
    std::fprintf(stderr, "make-demo-album: %s\n%s", qPrintable(command.Error), qPrintable(velmora::DemoAlbumUsage()));
    return 2;
  }
  try {
    const QString file = velmora::WriteDemoAlbum(command.Folder);
    std::printf("%s\n", qPrintable(file));
  } catch (const velmora::Exception& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
    return 1;
  }
  return 0;
}
