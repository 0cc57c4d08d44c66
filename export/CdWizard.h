#pragma once
// What the CD wizard decides, without its window: its steps, the size it shows, which
// albums it takes into its list, the title grid, the target folder it accepts and what it
// tells the user when the folder is made. TCDForm (CDU.h) is a view over these.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "export/CdFolder.h"

namespace velmora {

// The four steps, in the order of the wizard's pages.
enum class CdStep { Albums = 0, Titles = 1, Folder = 2, Final = 3 };
constexpr int kCdStepCount = 4;
QString CdStepCaption(CdStep Step);
// Back goes one page back; there is none before the first step.
std::optional<CdStep> CdStepBefore(CdStep Step);

// An ordinary CD holds 639 MiB (the warning says 640 MB); more than that is warned about.
constexpr int64_t kCdCapacity = int64_t(639) * 1048576;
bool ExceedsCd(int64_t Bytes);
// Bytes as the wizard shows them: mebibytes with two decimals and " MB" ("12.34 MB").
QString CdSizeText(int64_t Bytes);

// One line of the album list: the album file and what it adds to the CD.
struct CdListEntry {
  QString Path;
  int64_t Estimate = 0;
};
// Why Path cannot join the list: on the CD it would get the name of an album already
// there (the same album again, or one of the same file name from another folder; names
// that differ only in case meet on a CD too). Empty when it can.
QString CdIncludeRefusal(const std::vector<CdListEntry>& List, const QString& Path);

// A row of the title grid: the album's place in the list and the title typed for it.
struct CdGridRow {
  int ListIndex = 0;
  QString FileName;  // without folder
  QString Title;
  bool operator==(const CdGridRow&) const = default;
};
// The grid made anew from the list: titles start as the file names without extension.
std::vector<CdGridRow> CdGridFromList(const std::vector<CdListEntry>& List);
// A row dragged from one place to another; the CD's albums follow the grid's order.
void MoveCdGridRow(std::vector<CdGridRow>& Rows, int From, int To);

// The folder the CD folder is made in, as typed in step 3: why it cannot be used (it must
// name a folder that exists), or empty. The typed text, not a remembered one, is used.
QString CdTargetProblem(const QString& Typed);

// What the user is told once the folder is made: the files that could not be copied and,
// apart from them, that the viewer's help pages were missing. Empty when all went well.
QString CdBuildReport(const CdFolderResult& Result);

// The wizard's information texts.
QString CdIntroText();
QString CdFolderStepText();
QString CdFinalText();
QString CdTipsText();

}  // namespace velmora
