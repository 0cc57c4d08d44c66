// Oskel, the start menu of an album CD: lists the albums of the folder it lies in and
// opens them in the viewer beside it.
#include <QApplication>

#include "apps/oskel/OskelForm.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Oskel"));
  velmora::LimitPaintHelpers();
  velmora::KeepFreedMemory();
  const QString folder = QCoreApplication::applicationDirPath();
  velmora::TOskelForm form(folder, velmora::ViewerBeside(folder));
  form.show();
  return app.exec();
}
