// make-demo-album <folder>: paints a dozen pictures into <folder>/Pictures and writes
// <folder>/Demo.alb, an album of five pages with titles and descriptions, laid out.
#include <QGuiApplication>
#include <cstdio>

#include "platform/Exception.h"
#include "tools/make-demo-album/DemoAlbum.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-demo-album <folder>\n");
    return 2;
  }
  try {
    const QString file = velmora::WriteDemoAlbum(QString::fromLocal8Bit(argv[1]));
    std::printf("%s\n", qPrintable(file));
  } catch (const velmora::Exception& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
    return 1;
  }
  return 0;
}
