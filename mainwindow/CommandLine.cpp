#include "mainwindow/CommandLine.h"

#include <QDir>
#include <QFileInfo>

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

}  // namespace velmora
