#pragma once
// The demo album the run script opens: pictures painted into Folder/Pictures and
// Folder/Demo.alb, every page laid out. Needs a QGuiApplication (fonts, painting).
#include <QString>
#include <QStringList>

namespace velmora {

// Writes the album and returns its file name; throws Exception when a file cannot be written.
QString WriteDemoAlbum(const QString& Folder);

// The tool's command line (without the program's name): one folder, or "-h" / "--help".
// Anything else starting with "-" is an option the tool does not know and is refused, so
// that no option is ever taken for a folder; "--" ends the options (a folder named "-x").
struct DemoAlbumCommand {
  QString Folder;
  bool Help = false;
  QString Error;  // empty when the line is usable
};
DemoAlbumCommand ParseDemoAlbumArguments(const QStringList& Arguments);
QString DemoAlbumUsage();

}  // namespace velmora
