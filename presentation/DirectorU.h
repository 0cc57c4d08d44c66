#pragma once
// TConductorForm ("Slide Show Conductor"): the modal editor of a conducted slide show. A grid
// holds a row per page (show time, enabled transitions, transition time) and the music
// events of the music list; the times are typed, fitted to the music's lengths, or timed in
// a rehearsal in which the album plays in the main window while the user clicks at each
// page change (page timings) or at the end of each transition (transition timings).
//
// The form reaches the main window only through ConductorHost. It edits the pages' timings
// in place; the caller keeps a copy (SaveTimings) and puts it back on Cancel (RestoreTimings).
#include <QDialog>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "album/AlbumSettings.h"
#include "dialogs/PersistentDialogU.h"
#include "presentation/ConductorTimings.h"

class QAction;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QToolButton;

namespace velmora {

class Dialogs;
class MusicPlayer;
class TPicturelist;

// What the conductor asks of the main window.
class ConductorHost {
 public:
  virtual ~ConductorHost() = default;
  virtual TPicturelist* Picturelist() = 0;
  virtual Dialogs& GetDialogs() = 0;
  // The main window's music player (loaded, measured and positioned by the conductor).
  virtual MusicPlayer& Player() = 0;
  virtual QString TempFolder() const = 0;
  // The album's music list; none without music.
  virtual std::optional<TMusicList> MusicList() const = 0;
  // The music list dialog as the main window's command runs it, but filled from List and
  // proposing ProposedPage (1-based); on OK the main window takes the new list and music
  // folder. True on OK.
  virtual bool EditMusicList(const TMusicList& List, int ProposedPage) = 0;

  virtual bool LightTableView() const = 0;
  virtual void EnterAlbumView() = 0;
  // The page of the first selected picture (0-based); -1 without a selection.
  virtual int CurrentPage() const = 0;
  // Selects the page's first picture alone, without showing its page.
  virtual void SelectPage(int Page) = 0;
  // A click on a page in the grid: on the light table its first picture is selected and
  // scrolled into view; in the album view the page is shown (WithShowTransitions: with
  // its own slide-show transitions, as a show would change to it).
  virtual void ShowPage(int Page, bool WithShowTransitions) = 0;

  // The show flags the page display reads: pages change with their own transitions and
  // music while ShowPlaying or Rehearsing.
  virtual void SetShowState(bool ShowPlaying, bool Rehearsing) = 0;
  // Shows the page of the selected picture in full (as a show's first page: its music
  // starts).
  virtual void ShowRehearsalPage() = 0;
  // Turns to the next page as the page-turn button does.
  virtual void TurnPage() = 0;
  virtual bool PlayMusic() const = 0;
  virtual void SetPlayMusic(bool On) = 0;
  virtual bool ImageTransitions() const = 0;
  virtual void SetImageTransitions(bool On) = 0;
};

// The rehearsal's progress: a bar with the page ends along the music marked.
class TRehearsalBar : public QWidget {
  Q_OBJECT
 public:
  explicit TRehearsalBar(QWidget* Parent = nullptr);
  int64_t Maximum = 0;
  int64_t Position = 0;
  std::vector<int64_t> Ticks;
  void SetRange(int64_t Max, int64_t Pos);
  QSize sizeHint() const override { return {300, 22}; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
};

class TConductorForm : public TPersistentDialog {
  Q_OBJECT
 public:
  explicit TConductorForm(ConductorHost& Host, QWidget* Parent = nullptr);
  ~TConductorForm() override;

  void SetPicturelist(TPicturelist* List);
  // A copy of List becomes the conductor's music list; none changes nothing.
  void SetMusicList(const std::optional<TMusicList>& List);
  const TMusicList& MusicList() const { return MusicList_; }
  void SaveTimings();
  // Puts the saved timings back when the album still has their page count.
  void RestoreTimings();
  // The range of the start page box: 1 .. Pages.
  void SetPageRange(int Pages);

  void RecomputeMusicEvents();
  // "Commit Manual Changes": the grid's values into the pages, the grid filled again.
  void UpdateButtonClick();
  // "Accept Timings and Close Conductor".
  void BitBtn1Click();
  // A press on a grid cell (Row: 0-based page).
  void StringGrid1MouseDown(int Row, int Column, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers);
  void StringGrid1MouseMove(int Row, int Column);
  void EditMusicListButtonClick();
  // "Match to Music Length".
  void ToolButton3Click();
  void acStartRehearsalExecute();
  void NextPageButtonClick();
  void TransStopButtonClick();
  void StopButtonClick();
  void RadioButton1Click();
  // One update of the rehearsal's progress (a timer runs it while rehearsing); in
  // transition timings it also turns the page whose show time is over.
  void ProgressTick();

  bool Rehearsing() const { return Rehearsal_.has_value(); }
  const RehearsalClock* Rehearsal() const { return Rehearsal_ ? &*Rehearsal_ : nullptr; }
  // The grid's cell text (Row: 0-based page).
  QString Cell(int Row, int Column) const;
  void SetCell(int Row, int Column, const QString& Text);

  QLabel* Label1 = nullptr;  // the explanation
  QToolButton* ToolButton1 = nullptr;
  QToolButton* ToolButton2 = nullptr;
  QToolButton* ToolButton3 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QGroupBox* GroupBox1 = nullptr;  // "Rehearsal Setup"
  QSpinBox* UpDown1 = nullptr;     // start page
  QRadioButton* RadioButton1 = nullptr;  // "Page Timings"
  QRadioButton* RadioButton2 = nullptr;  // "Transition Timings"
  QLabel* TransNote = nullptr;
  QAction* acStartRehearsal = nullptr;
  QGroupBox* GroupBox2 = nullptr;  // "Rehearsal"
  TRehearsalBar* TrackBar1 = nullptr;
  QLabel* ElapsedLabel = nullptr;
  QPushButton* NextPageButton = nullptr;
  QPushButton* TransStopButton = nullptr;
  QPushButton* StopButton = nullptr;

  void reject() override;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void FillGrid();
  std::vector<int> GridShowTimes() const;
  // The music's length in ms: 0 (said) when it cannot be played.
  int64_t MeasureMusic(const QString& File);
  void StopPlayer();
  void SelectGridRow(int Row);
  // Ends editing a cell, keeping the typed value.
  void CloseEditor();
  void ApplyRehearsedTimings();
  void SetMusicTicks(int StartPage);
  void ShowPlayerProgress();

  ConductorHost& Host;
  TPicturelist* Picturelist = nullptr;
  TMusicList MusicList_;
  std::vector<PageTiming> Saved;
  std::vector<bool> SavedFades;
  bool SavedPlayMusic = false;
  bool SavedShowTransitions = false;
  int MusicStartPage = -1;
  int LastTransitionRow = -1;
  bool Starting = false;
  std::optional<RehearsalClock> Rehearsal_;
  QTimer Progress;
};

}  // namespace velmora
