#include "export/CdWizard.h"

#include <QFileInfo>

namespace velmora {

QString CdStepCaption(CdStep Step) {
  switch (Step) {
    case CdStep::Albums: return QStringLiteral("Step1: Choose *.alb files to be included");
    case CdStep::Titles: return QStringLiteral("Step2: Choose titles for your albums ");
    case CdStep::Folder: return QStringLiteral("Step3: Customize CD's main menu and build the CD folder");
    case CdStep::Final: return QStringLiteral("Final Step: Testrun the CD from the folder and optionally burn it");
  }
  return {};
}

std::optional<CdStep> CdStepBefore(CdStep Step) {
  if (Step == CdStep::Albums) return std::nullopt;
  return CdStep(int(Step) - 1);
}

bool ExceedsCd(int64_t Bytes) { return Bytes > kCdCapacity; }

QString CdSizeText(int64_t Bytes) {
  return QString::number(double(Bytes) / 1024.0 / 1024.0, 'f', 2) + QStringLiteral(" MB");
}

QString CdIncludeRefusal(const std::vector<CdListEntry>& List, const QString& Path) {
  std::vector<CdAlbum> albums;
  for (const CdListEntry& e : List) albums.push_back({e.Path, QString()});
  albums.push_back({Path, QString()});
  QString clash;
  if (CdAlbumNames(albums, clash).size() == qsizetype(albums.size())) return {};
  return "The album " + Path + " would be called " + clash +
         " on the CD like an album already in the list. Albums must all have different filenames.";
}

std::vector<CdGridRow> CdGridFromList(const std::vector<CdListEntry>& List) {
  std::vector<CdGridRow> rows;
  for (size_t i = 0; i < List.size(); ++i) {
    const QFileInfo f(List[i].Path);
    rows.push_back({int(i), f.fileName(), f.completeBaseName()});
  }
  return rows;
}

void MoveCdGridRow(std::vector<CdGridRow>& Rows, int From, int To) {
  const int n = int(Rows.size());
  if (From < 0 || From >= n || To < 0 || To >= n || From == To) return;
  CdGridRow row = std::move(Rows[size_t(From)]);
  Rows.erase(Rows.begin() + From);
  Rows.insert(Rows.begin() + To, std::move(row));
}

QString CdTargetProblem(const QString& Typed) {
  if (Typed.trimmed().isEmpty()) return QStringLiteral("Please give the folder in which the CD folder is to be made.");
  const QFileInfo f(Typed);
  if (!f.exists()) return "The folder " + Typed + " does not exist. Please create it or pick another one.";
  if (!f.isDir()) return Typed + " is not a folder. Please pick a folder.";
  return {};
}

QString CdBuildReport(const CdFolderResult& Result) {
  QStringList parts;
  if (!Result.FailedCopies.isEmpty())
    parts << "These files could not be copied into the CD folder and are missing from it:\n" +
                 Result.FailedCopies.join(u'\n');
  if (Result.HelpMissing)
    parts << QStringLiteral("The viewer's help pages were not found beside this program, so the CD's viewer "
                            "will have no help.");
  return parts.join("\n\n");
}

QString CdIntroText() {
  return QStringLiteral(
      "This wizard helps you to assemble all files needed to include in a distributable CD containing one or "
      "several of your albums. The CD will show a main menu in Autoplay mode from which the user can select "
      "albums to view. Use the picker and the arrow buttons to select albums for inclusion on the CD. Your "
      "albums can come from different folders, but must all have different filenames. Albums should not "
      "reference any nonexisting (image/music) files.");
}

QString CdFolderStepText() {
  return QStringLiteral(
             "When you click the 'Next' button below, all files that need to be written to the CD will be stored in "
             "a subfolder of the folder you chose, which is named 'Current_Album_CD_Files'. ") +
         "\n\n" + "If this folder currently exists, it will be deleted and recreated for holding your current selection.";
}

QString CdFinalText() {
  return QStringLiteral(
      "The content of your CD-folder is shown below.  You should now testrun the CD from the folder with "
      "'Testrun from Folder'. \n"
      "You can then burn the CD: drag all items in the folder into the window of your CD-writing application. "
      "Make sure you click on the button 'CD-burning tips' before that.\n"
      "Note: You cannot add more album files to a CD which has been burned, not even with multiple sessions "
      "enabled.\n"
      "Click 'Finish' to exit the Duzev-CD Wizard.");
}

QString CdTipsText() {
  return QStringLiteral(
      "Use CD-R discs: CD-RW discs need special drivers to be read.\n\n"
      "Choose \"Data-CD\" or \"CD-ROM(ISO)\" as the kind of disc.\n\n"
      "Write the disc in one go and close it, not just the track (\"Disc at once\").\n\n"
      "For the file system choose \"ISO Level 2\", \"Mode 1\" and the character set \"ISO 9660\".\n\n"
      "Allow file names of up to 255 characters, and enable \"Joliet\" if it is offered; on Linux enable "
      "\"Rock Ridge\" as well, so that the programs keep their run bit.\n\n"
      "In stand-alone burning software look for \"Advanced\" buttons: these settings are often found there.");
}

}  // namespace velmora
