#pragma once
// TMusicListForm ("Select Background Music"): the album's background music as a table of
// start pages and files, filled from a file picker; a small player plays the file chosen
// in the picker and tells its length. The table is a view of Rows; its edits go back there.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "album/AlbumSettings.h"
#include "dialogs/PersistentDialogU.h"
#include "presentation/ConductorTimings.h"

class QLabel;
class QTableWidget;
class QToolButton;

namespace velmora {

class Dialogs;
class MusicPlayer;
class TFilePicker;

class TMusicListForm : public TPersistentDialog {
  Q_OBJECT
 public:
  // Player: the one to try files with (nullptr: a player of its own); dialogs: nullptr for
  // the process's message boxes.
  explicit TMusicListForm(const QString& StateFolder = {}, QWidget* Parent = nullptr, MusicPlayer* Player = nullptr,
                          Dialogs* dialogs = nullptr);
  ~TMusicListForm() override;

  // The page a file added to the table starts at (1-based; 0 without an album).
  int ProposedStartPage = 0;

  void SetMusicList(const TMusicList& List);
  // The list the table describes, sorted by start page.
  TMusicList MusicList() const { return ListOfRows(Rows); }
  const std::vector<MusicRow>& TableRows() const { return Rows; }
  // The table's selected data row (0-based), -1 for none.
  int SelectedRow() const;
  void SelectRow(int Row);

  // "Add to list": the file selected in the picker, with the proposed start page.
  void BitBtn3Click();
  // "Remove from list": the selected row.
  void BitBtn4Click();
  // The picker's selection changed: its file is tried in the player and its length shown.
  void FilePicker1VelexChange();

  TFilePicker* FilePicker1 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QLabel* Label3 = nullptr;  // the length
  QToolButton* PlayButton = nullptr;
  QToolButton* PauseButton = nullptr;
  QToolButton* StopButton = nullptr;
  QToolButton* PrevButton = nullptr;

 protected:
  void FormCreate() override;

 private:
  void FillGrid();
  void CellEdited(int Row, int Column);
  void RowMoved(int From, int To);
  // The length of File's music in ms; none when it is no music that can be played.
  std::optional<int64_t> MeasureMusic(const QString& File);

  std::vector<MusicRow> Rows{MusicRow{}};
  std::unique_ptr<MusicPlayer> ownPlayer_;
  MusicPlayer* player_ = nullptr;
  Dialogs* dialogs_ = nullptr;
  bool filling_ = false;
};

}  // namespace velmora
