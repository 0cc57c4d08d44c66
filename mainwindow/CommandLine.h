#pragma once
// The generator's command line: an album file name, possibly split into several
// parameters at its blanks, and the switches "/v" (viewer mode) and "/c" (viewer mode for
// an album on a CD, with the thumbnails from the "Thumbs" folder beside the program).
#include <QString>
#include <QStringList>

namespace velmora {

struct CommandLineRequest {
  // There were parameters (or viewer mode was on already): the album view shows the
  // first page as soon as it is ready.
  bool HasParameters = false;
  bool ViewerMode = false;
  bool CDMode = false;
  // The album name as given, parameters joined by one blank; empty: open nothing.
  QString FileName;
};

// Parameters are the arguments after the program name. A switch counts only as a whole
// parameter, so a path such as "/var/x.alb" or "/cdrom/x.alb" is a name like any other.
// The name is made of the parameters before the first switch; those after it are ignored.
CommandLineRequest ParseCommandLine(const QStringList& Parameters, bool ViewerModeOn);

// The file an album name refers to. A relative name is taken from CurrentFolder, as the
// shell that started the program meant it ("cd ~/Albums; Duzev Summer.alb"). Only a bare
// name that is not there but lies beside the program (a CD's start menu names the
// albums of its own folder) is taken from ProgramFolder.
QString ResolveAlbumName(const QString& Name, const QString& ProgramFolder, const QString& CurrentFolder);

// The picture files of the first page of the album at AlbumPath, as the album's head names
// them (at most its first pictures); empty when it cannot be read or has no such page.
QStringList FirstPageFiles(const QString& AlbumPath);

// Asks the system to read the first page's pictures of the album that Parameters name while
// the window is made: a CD just inserted is read from the start, not only once the album has
// been opened. A hint: nothing waits for it, and an album that cannot be read is left alone.
// It reads the album's head; run it beside the window.
void ReadAheadFirstPage(const QStringList& Parameters, const QString& ProgramFolder, const QString& CurrentFolder);

}  // namespace velmora
