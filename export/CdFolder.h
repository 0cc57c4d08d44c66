#pragma once
// Writes the folder that goes onto an album CD: the viewer, the start menu and their
// files, "Oskel.ini", a CD copy of every album with its references pointing into the
// folder, the pictures ("Images"), the music ("Music") and a thumbnail store ("Thumbs").
//
// The folder is written under a temporary name beside the target and exchanged with the
// old one in one step when it is complete, so a failed, cancelled or killed build leaves
// the old folder or the new one whole under the user's name, never a mix.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace velmora {

constexpr const char* kCdFolderName = "Current_Album_CD_Files";

struct CdAlbum {
  QString Source;  // the album file
  QString Title;   // the title shown by the start menu
};

struct CdFolderRequest {
  QString CdFolder;       // must exist; the folder is made inside it
  QString ProgramFolder;  // where the viewer, the start menu and their files lie
  QString Author;
  QString DiskTitle;
  std::vector<CdAlbum> Albums;
  // The thumbnail height of an album that names none of its own.
  int ThumbSize = 110;
  // Where the build is noted while it runs (WritingRecords.h), so that the next start
  // removes what it left if it is killed; empty: nowhere, and only the next build in the
  // same folder removes it.
  QString RecordFolder;
};

struct CdFolderResult {
  bool Ok = false;
  QString Error;            // why nothing was made
  QStringList FailedCopies; // made anyway; these files are missing from it
  // No "help" folder lay beside the programs: the CD's viewer has no help pages. Told on
  // its own, since it is no fault of the albums.
  bool HelpMissing = false;
  QString Folder;           // the finished folder
};

// The CD name of every album ("<name>.alb"); empty when two albums would share one,
// with the clash in Clash.
QStringList CdAlbumNames(const std::vector<CdAlbum>& Albums, QString& Clash);

// The viewer's help pages: a folder of this name beside the programs, copied whole.
constexpr const char* kHelpFolderName = "help";

// What one album adds to the CD: its file, every picture it names (45 bytes more each,
// for its thumbnail) and every music file. MissingFile is the first named picture or
// music file that does not exist (empty when all do).
struct CdAlbumEstimate {
  int64_t Bytes = 0;
  QString MissingFile;
};
CdAlbumEstimate EstimateCdAlbum(const QString& Album);
// What every CD carries whatever its albums: the programs, their files and the help.
int64_t EstimateProgramFiles(const QString& ProgramFolder);
// The bytes the folder will take: programs, albums and every file they name (64-bit).
int64_t EstimateCdSize(const CdFolderRequest& Request);

// The four lines of "Autorun.inf" and the script that starts the menu from its folder.
QByteArray AutorunInf();
QByteArray AutorunScript();

// The name of a copy in "Images" or "Music": the running number padded to Digits, a blank
// and the source's file name, with the characters the thumbnail index cannot hold in a key
// or a "*rel*" path cannot hold in a name ("=", "\", control characters) as "_".
QString CdCopyName(int Number, int Digits, const QString& FileName);

// Removes the folders that builds which died left in CdFolder (their unfinished folder,
// or the old folder they were removing); a running build's folder stays. Links are
// neither followed nor removed. The number removed.
int RemoveDeadCdBuilds(const QString& CdFolder);
// At a start: removes what builds noted in RecordFolder left, wherever they ran, when
// their process has gone. The number of builds ended.
int RemoveDeadCdWritings(const QString& RecordFolder);

// Copies a file whole (copy_file_range, so the file system may share the blocks), keeping
// its permission bits; false when it could not be copied completely.
bool CopyWholeFile(const QString& From, const QString& To);

// Progress 0..100; returning false cancels (nothing is left behind).
using CdProgress = std::function<bool(int Percent)>;
CdFolderResult BuildCdFolder(const CdFolderRequest& Request, const CdProgress& Progress = {});

}  // namespace velmora
