#pragma once
// The folders the programs work with. The program folder holds what ships with a program
// (plug-ins, the JPEG layer, a CD's "Thumbs"); settings go to the user's configuration
// folder, because a program folder is not writable on Linux; scratch files go to a temp
// folder of their own per user and per process, so two instances or two users never
// delete each other's files.
#include <QString>

namespace velmora {

// A folder with one trailing "/" (an empty text stays empty), and without any ("/" stays).
QString WithSlash(QString path);
QString WithoutSlash(QString path);

// The folder of the running executable, with a trailing "/".
QString ProgramFolder();
// $XDG_CONFIG_HOME/Velmora (~/.config/Velmora when unset), without a trailing "/".
QString SettingsFolder();
// $XDG_CACHE_HOME/Velmora (~/.cache/Velmora when unset), without a trailing "/"; the
// folder is not made here.
QString CacheFolder();

// The folders a window needs, gathered in one value so tests can point them anywhere.
// Empty Documents, Music or Pictures: the desktop has no such folder.
struct AppFolders {
  QString Program;    // with a trailing "/"
  QString Settings;   // without a trailing "/"
  QString Documents;  // without a trailing "/"
  QString Music;
  QString Pictures;
  QString TempRoot;   // where per-process temp folders are made
  QString Cache;      // the thumbnail folder when the settings name none; empty: none

  // The real folders of this user and process.
  static AppFolders System();
};

// Makes a new folder "<Prefix>-XXXXXX" (random letters) in Root, readable only by its
// owner (mode 0700), and returns its path with a trailing "/"; empty when it could not be
// made. The caller deletes it; a removal must not follow symbolic links inside it.
// The folder holds a file ".owner" that this process keeps locked while it runs; first,
// the temp folders of the suite's programs in Root whose process has ended (killed before
// it could delete its folder) are removed.
QString MakeProcessTempFolder(const QString& Root, const QString& Prefix);

// Removes the folders "<Prefix>-*" in Root of this user whose owner process no longer
// runs: their ".owner" file is not locked, or, made before there was one, they are older
// than a minute. Symbolic links are never followed. Returns how many were removed.
int RemoveStaleTempFolders(const QString& Root, const QString& Prefix);

}  // namespace velmora
