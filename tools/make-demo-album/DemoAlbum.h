#pragma once
// The demo album the run script opens: pictures painted into Folder/Pictures and
// Folder/Demo.alb, every page laid out. Needs a QGuiApplication (fonts, painting).
#include <QString>

namespace velmora {

// Writes the album and returns its file name; throws Exception when a file cannot be written.
QString WriteDemoAlbum(const QString& Folder);

}  // namespace velmora
