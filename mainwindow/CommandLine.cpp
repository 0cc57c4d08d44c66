#include "mainwindow/CommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "album/AlbumReader.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"
#include "platform/Exception.h"
#include "platform/RegularFile.h"

namespace velmora {

CommandLineRequest ParseCommandLine(const QStringList& Parameters, bool ViewerModeOn) {
  CommandLineRequest r;
  r.ViewerMode = ViewerModeOn;
  if (Parameters.isEmpty() && !ViewerModeOn) return r;
  r.HasParameters = true;

  qsizetype cut = Parameters.size();
  for (qsizetype i = 0; i < Parameters.size(); ++i) {
    const QString& p = Parameters[i];
    if (p != "/v" && p != "/c") continue;
    r.ViewerMode = true;
    if (p == "/c") r.CDMode = true;
    cut = std::min(cut, i);
  }
  r.FileName = Parameters.mid(0, cut).join(' ');
  if (cut < Parameters.size()) r.FileName = r.FileName.trimmed();
  return r;
}

QString ResolveAlbumName(const QString& Name, const QString& ProgramFolder, const QString& CurrentFolder) {
  if (Name.isEmpty()) return Name;
  if (QDir::isAbsolutePath(Name)) return QDir::cleanPath(Name);
  const QString here = QDir::cleanPath(QDir(CurrentFolder).filePath(Name));
  if (!Name.contains('/') && !QFileInfo::exists(here)) {
    const QString besideProgram = QDir::cleanPath(QDir(ProgramFolder).filePath(Name));
    if (QFileInfo(besideProgram).isFile()) return besideProgram;
  }
  return here;
}

QStringList FirstPageFiles(const QString& AlbumPath) {
  // A FIFO or a device named as the album is never opened.
  if (!QFileInfo(AlbumPath).isFile()) return {};
  TAlbumHead head;
  try {
    head = ReadAlbumHead(AlbumPath);
  } catch (const Exception&) {
    return {};
  }
  // As the album reader takes its first page: PicCount0 pictures from the first, or none
  // when the count is no count.
  const int count = head.Ini->ReadInteger("Pages", "PicCount0", 1);
  if (count <= 0 || count > std::min(head.PictureCount(), TAlbumHead::kHeadNumbers)) return {};
  const QString folder = QFileInfo(AlbumPath).path() + u'/';
  QStringList files;
  for (int n = 1; n <= count; ++n) {
    bool relative = false;
    const QString stored = head.Ini->ReadString("Pictures", "File" + QString::number(n), QString());
    if (!stored.isEmpty()) files << DecodeFilePath(stored, folder, relative);
  }
  return files;
}

void ReadAheadFirstPage(const QStringList& Parameters, const QString& ProgramFolder, const QString& CurrentFolder) {
  const CommandLineRequest request = ParseCommandLine(Parameters, false);
  if (request.FileName.isEmpty()) return;
  for (const QString& file : FirstPageFiles(ResolveAlbumName(request.FileName, ProgramFolder, CurrentFolder)))
    ReadAheadFile(file);
}

}  // namespace velmora
