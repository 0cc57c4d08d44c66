#pragma once
// The folders the programs work with. The program folder holds what ships with a program
// (plug-ins, the JPEG layer, a CD's "Thumbs"); settings go to the user's configuration
// folder, because a program folder is not writable on Linux; scratch files go to a temp
// folder of their own per user and per process, so two instances or two users never
// delete each other's files.
#include <QString>

namespace velmora {

// The folder of the running executable, with a trailing "/".
QString ProgramFolder();
// $XDG_CONFIG_HOME/Velmora (~/.config/Velmora when unset), without a trailing "/".
QString SettingsFolder();

// The folders a window needs, gathered in one value so tests can point them anywhere.
// Empty Documents, Music or Pictures: the desktop has no such folder.
struct AppFolders {
  QString Program;    // with a trailing "/"
  QString Settings;   // without a trailing "/"
  QString Documents;  // without a trailing "/"
  QString Music;
  QString Pictures;
  QString TempRoot;   // where per-process temp folders are made

  // The real folders of this user and process.
  static AppFolders System();
};

// Makes a new folder "<Prefix>-XXXXXX" (random letters) in Root, readable only by its
// owner (mode 0700), and returns its path with a trailing "/"; empty when it could not be
// made. The caller deletes it; a removal must not follow symbolic links inside it.
QString MakeProcessTempFolder(const QString& Root, const QString& Prefix);

}  // namespace velmora
