#include "presentation/DirectorU.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "album/Picturelist.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/MusicPlayer.h"
#include "presentation/MusicLengthForm.h"

namespace velmora {

namespace {

enum Column { colPage = 0, colMusic = 1, colShow = 2, colKinds = 3, colTransit = 4 };

// The wait cursor while a music file is opened, put back also when opening throws.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

bool IsMidi(const QString& File) {
  const QString ext = QFileInfo(File).suffix().toUpper();
  return ext == "MID" || ext == "MIDI";
}

constexpr const char* kKindsLegend[] = {
    "  0: None ",      "  1: Top - Bottom", "  2: Bottom - Top", "  3: Right - Left", "  4: Left - Right",
    "  5: Fade",       "  6: Random Pixels", "  7: Random Blocks", "  8: Rect Out",    "  9: Rect In",
    "10: Paint Drop", "11: Spotfade",      "12: Zoomfade",
};

// The rehearsal's progress is drawn this often; the page-turn of transition timings is
// found on the same beat.
constexpr int kProgressInterval = 40;

}  // namespace

// ---------------------------------------------------------------- the progress bar

TRehearsalBar::TRehearsalBar(QWidget* Parent) : QWidget(Parent) {
  setObjectName("TrackBar1");
  setMinimumHeight(22);
}

void TRehearsalBar::SetRange(int64_t Max, int64_t Pos) {
  Maximum = std::max<int64_t>(Max, 0);
  Position = std::clamp<int64_t>(Pos, 0, Maximum);
  update();
}

void TRehearsalBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect groove = rect().adjusted(4, 4, -4, -10);
  p.fillRect(groove, palette().base());
  p.setPen(palette().mid().color());
  p.drawRect(groove.adjusted(0, 0, -1, -1));
  if (Maximum <= 0) return;
  auto xOf = [&](int64_t v) { return groove.left() + int(double(v) * (groove.width() - 1) / double(Maximum)); };
  p.fillRect(QRect(groove.topLeft(), QPoint(xOf(Position), groove.bottom())).adjusted(1, 1, 0, -1),
             palette().highlight());
  p.setPen(palette().windowText().color());
  for (int64_t t : Ticks) {
    if (t < 0 || t > Maximum) continue;
    const int x = xOf(t);
    p.drawLine(x, groove.bottom() + 2, x, height() - 2);
  }
}

// ---------------------------------------------------------------- building

TConductorForm::TConductorForm(ConductorHost& Host, QWidget* Parent) : TPersistentDialog({}, Parent), Host(Host) {
  setObjectName("ConductorForm");
  setWindowTitle("Slide Show Conductor");
  auto* body = new QHBoxLayout(Body());
  auto* left = new QVBoxLayout;
  body->addLayout(left, 1);

  Label1 = new QLabel(Body());
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  Label1->setText(
      "A left click on a page number shows the page in the normal album view, a right click shows it with "
      "its slide show transitions. Edit the values in the grid, or time them in a rehearsal. A Ctrl-click on "
      "a value (not in edit mode) copies it into all rows below.");
  left->addWidget(Label1);

  auto* tools = new QHBoxLayout;
  auto tool = [this, tools](const char* Name, const char* Caption) {
    auto* b = new QToolButton(Body());
    b->setObjectName(Name);
    b->setText(Caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->addWidget(b);
    return b;
  };
  ToolButton3 = tool("ToolButton3", "Match to Music Length ");
  ToolButton2 = tool("ToolButton2", "Edit  Music List");
  ToolButton1 = tool("ToolButton1", "Commit Manual Changes");
  tools->addStretch(1);
  left->addLayout(tools);

  StringGrid1 = new QTableWidget(0, 5, Body());
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels(
      {"Page#", "Music Events", "Show Time [ms]", "Enabled Transitions", "Trans. Time [ms]"});
  const int widths[5] = {50, 88, 100, 120, 108};
  for (int c = 0; c < 5; ++c) StringGrid1->setColumnWidth(c, widths[c]);
  StringGrid1->verticalHeader()->hide();
  StringGrid1->horizontalHeader()->setHighlightSections(false);
  StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
  // Tall enough for the legend and both setup notes beside it.
  StringGrid1->setMinimumSize(490, 480);
  StringGrid1->viewport()->installEventFilter(this);
  StringGrid1->viewport()->setMouseTracking(true);
  left->addWidget(StringGrid1, 1);

  auto* right = new QVBoxLayout;
  body->addLayout(right);
  auto* legend = new QLabel(Body());
  legend->setObjectName("Label2");
  QStringList legendLines;
  for (const char* line : kKindsLegend) legendLines << line;
  legend->setText(legendLines.join('\n'));
  right->addWidget(legend);
  auto* musicNote = new QLabel("The numbers refer to the item number in your music list", Body());
  musicNote->setObjectName("Label3");
  musicNote->setWordWrap(true);
  right->addWidget(musicNote);

  GroupBox1 = new QGroupBox("Rehearsal Setup", Body());
  GroupBox1->setObjectName("GroupBox1");
  auto* setup = new QVBoxLayout(GroupBox1);
  auto* startRow = new QHBoxLayout;
  startRow->addWidget(new QLabel("Start page:", GroupBox1));
  UpDown1 = new QSpinBox(GroupBox1);
  UpDown1->setObjectName("UpDown1");
  UpDown1->setMinimum(1);
  UpDown1->installEventFilter(this);
  startRow->addWidget(UpDown1);
  startRow->addStretch(1);
  setup->addLayout(startRow);
  RadioButton1 = new QRadioButton("Page Timings", GroupBox1);
  RadioButton1->setObjectName("RadioButton1");
  RadioButton1->setChecked(true);
  RadioButton2 = new QRadioButton("Transition Timings", GroupBox1);
  RadioButton2->setObjectName("RadioButton2");
  setup->addWidget(RadioButton1);
  setup->addWidget(RadioButton2);
  TransNote = new QLabel("It is impossible to show the transitions while you are timing them. Use fantasy.", GroupBox1);
  TransNote->setObjectName("TransNote");
  TransNote->setWordWrap(true);
  TransNote->hide();
  setup->addWidget(TransNote);
  acStartRehearsal = new QAction("Start Rehearsal", this);
  acStartRehearsal->setObjectName("acStartRehearsal");
  auto* start = new QToolButton(GroupBox1);
  start->setObjectName("StartButton");
  start->setDefaultAction(acStartRehearsal);
  setup->addWidget(start);
  right->addWidget(GroupBox1);

  GroupBox2 = new QGroupBox("Rehearsal", Body());
  GroupBox2->setObjectName("GroupBox2");
  auto* rehearsal = new QVBoxLayout(GroupBox2);
  TrackBar1 = new TRehearsalBar(GroupBox2);
  rehearsal->addWidget(TrackBar1);
  ElapsedLabel = new QLabel(GroupBox2);
  ElapsedLabel->setObjectName("ElapsedLabel");
  rehearsal->addWidget(ElapsedLabel);
  NextPageButton = new QPushButton("Next Page", GroupBox2);
  NextPageButton->setObjectName("NextPageButton");
  TransStopButton = new QPushButton("Trans. Stop", GroupBox2);
  TransStopButton->setObjectName("TransStopButton");
  StopButton = new QPushButton("Stop Rehearsal", GroupBox2);
  StopButton->setObjectName("StopButton");
  for (QPushButton* b : {NextPageButton, TransStopButton, StopButton}) {
    b->setAutoDefault(false);
    rehearsal->addWidget(b);
  }
  GroupBox2->hide();
  right->addWidget(GroupBox2);
  right->addStretch(1);

  OKButton()->setText("Accept Timings and Close Conductor");
  CancelButton()->setText("Cancel Timings and Close Conductor");
  // Accepting commits first; the base's own connection would close without it.
  disconnect(OKButton(), nullptr, this, nullptr);
  connect(OKButton(), &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(ToolButton1, &QToolButton::clicked, this, [this] { UpdateButtonClick(); });
  connect(ToolButton2, &QToolButton::clicked, this, [this] { EditMusicListButtonClick(); });
  connect(ToolButton3, &QToolButton::clicked, this, [this] { ToolButton3Click(); });
  connect(acStartRehearsal, &QAction::triggered, this, [this] { acStartRehearsalExecute(); });
  connect(NextPageButton, &QPushButton::clicked, this, [this] { NextPageButtonClick(); });
  connect(TransStopButton, &QPushButton::clicked, this, [this] { TransStopButtonClick(); });
  connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(); });
  connect(RadioButton1, &QRadioButton::toggled, this, [this] { RadioButton1Click(); });
  Progress.setInterval(kProgressInterval);
  connect(&Progress, &QTimer::timeout, this, [this] { ProgressTick(); });
  Finish();
}

TConductorForm::~TConductorForm() {
  // A rehearsal never outlives its window: the main window gets its show state back.
  if (Rehearsal_) StopButtonClick();
}

// ---------------------------------------------------------------- album, grid, music

void TConductorForm::SetPicturelist(TPicturelist* List) {
  Picturelist = List;
  FillGrid();
}

void TConductorForm::SetPageRange(int Pages) { UpDown1->setRange(1, std::max(Pages, 1)); }

void TConductorForm::FillGrid() {
  const int pages = Picturelist ? Picturelist->GetPageCount() : 0;
  StringGrid1->setRowCount(pages);
  if (!Picturelist) return;
  const std::vector<PageTiming> timings = TimingsOf(*Picturelist);
  for (int r = 0; r < pages; ++r) {
    const TimingRow row = RowOf(timings[size_t(r)]);
    SetCell(r, colPage, QString::number(r + 1));
    if (!StringGrid1->item(r, colMusic)) SetCell(r, colMusic, QString());
    SetCell(r, colShow, row.ShowTime);
    SetCell(r, colKinds, row.Kinds);
    SetCell(r, colTransit, row.TransitTime);
  }
}

QString TConductorForm::Cell(int Row, int Column) const {
  const QTableWidgetItem* item = StringGrid1->item(Row, Column);
  return item ? item->text() : QString();
}

void TConductorForm::SetCell(int Row, int Column, const QString& Text) {
  QTableWidgetItem* item = StringGrid1->item(Row, Column);
  if (!item) {
    item = new QTableWidgetItem;
    // The page number and the music events are computed, never typed.
    if (Column <= colMusic) {
      item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      item->setBackground(palette().button());
    }
    StringGrid1->setItem(Row, Column, item);
  }
  item->setText(Text);
}

void TConductorForm::SetMusicList(const std::optional<TMusicList>& List) {
  if (!List) return;
  MusicList_ = *List;
  RecomputeMusicEvents();
}

void TConductorForm::StopPlayer() {
  MusicPlayer& player = Host.Player();
  if (player.Mode() == mpPlaying) player.Stop();
  if (player.DeviceOpen()) player.Close();
}

int64_t TConductorForm::MeasureMusic(const QString& File) {
  // The length comes from the file's decoder, not from the sound output: a computer
  // without sound fits its show to its music as well.
  try {
    WaitCursor wait;
    return Host.Player().FileLength(File);
  } catch (const Exception& e) {
    Host.GetDialogs().ShowMessage(e.Message());
    return 0;
  }
}

void TConductorForm::RecomputeMusicEvents() {
  const int pages = StringGrid1->rowCount();
  for (int r = 0; r < pages; ++r) SetCell(r, colMusic, QString());
  if (!Picturelist || Picturelist->Count() == 0) return;
  std::vector<int64_t> lengths;
  for (const MusicEntry& e : MusicList_)
    lengths.push_back(StartPageOf(e) < pages ? MeasureMusic(e.File) : 0);
  const MusicEvents events = ComputeMusicEvents(ShowTimesOf(*Picturelist), MusicList_, lengths);
  for (int r = 0; r < pages && r < Picturelist->GetPageCount(); ++r) {
    SetCell(r, colMusic, events.Cells[size_t(r)]);
    Picturelist->GetPage(r)->MusicFade = events.MusicFade[size_t(r)];
  }
}

std::vector<int> TConductorForm::GridShowTimes() const {
  std::vector<int> times;
  for (int r = 0; r < StringGrid1->rowCount(); ++r) times.push_back(ParseShowTime(Cell(r, colShow)));
  return times;
}

void TConductorForm::UpdateButtonClick() {
  if (!Picturelist) return;
  std::vector<PageTiming> timings;
  for (int r = 0; r < StringGrid1->rowCount(); ++r)
    timings.push_back(TimingOfRow({Cell(r, colShow), Cell(r, colKinds), Cell(r, colTransit)}));
  ApplyTimings(*Picturelist, timings);
  FillGrid();
  RecomputeMusicEvents();
}

void TConductorForm::BitBtn1Click() {
  if (Rehearsal_) return;
  CloseEditor();
  UpdateButtonClick();
  accept();
}

void TConductorForm::SaveTimings() {
  if (!Picturelist) return;
  Saved = TimingsOf(*Picturelist);
  SavedFades.clear();
  for (int i = 0; i < Picturelist->GetPageCount(); ++i) SavedFades.push_back(Picturelist->GetPage(i)->MusicFade);
}

void TConductorForm::RestoreTimings() {
  if (!Picturelist || !ApplyTimings(*Picturelist, Saved)) return;
  // The fade marks follow the music list, which the caller puts back as well.
  for (int i = 0; i < Picturelist->GetPageCount(); ++i) Picturelist->GetPage(i)->MusicFade = SavedFades[size_t(i)];
}

// ---------------------------------------------------------------- grid clicks

void TConductorForm::CloseEditor() {
  // An open cell editor has the focus inside the grid's viewport; moving the current cell
  // away commits what it holds.
  const QWidget* focus = QApplication::focusWidget();
  if (focus && focus != StringGrid1->viewport() && StringGrid1->viewport()->isAncestorOf(focus))
    StringGrid1->setCurrentItem(nullptr);
}

void TConductorForm::SelectGridRow(int Row) {
  if (Row < 0 || Row >= StringGrid1->rowCount()) return;
  StringGrid1->clearSelection();
  StringGrid1->setRangeSelected(QTableWidgetSelectionRange(Row, 0, Row, colTransit), true);
  StringGrid1->setCurrentCell(Row, colPage, QItemSelectionModel::NoUpdate);
  StringGrid1->scrollToItem(StringGrid1->item(Row, colPage));
}

void TConductorForm::StringGrid1MouseDown(int Row, int Column, Qt::MouseButton Button,
                                          Qt::KeyboardModifiers Modifiers) {
  if (Row < 0 || Row >= StringGrid1->rowCount()) return;
  if (Column <= colMusic) {
    SelectGridRow(Row);
    UpDown1->setValue(Row + 1);
    if (!Picturelist || Row >= Picturelist->GetPageCount() || Rehearsal_) return;
    Host.ShowPage(Row, Button == Qt::RightButton && Modifiers == Qt::NoModifier);
    return;
  }
  if (Button == Qt::LeftButton && Modifiers == Qt::NoModifier) return;
  CloseEditor();
  if (Button != Qt::LeftButton || !(Modifiers & Qt::ControlModifier) || Rehearsal_) return;
  if (Host.GetDialogs().MessageDlg(
          "Do you want to change all values down from here in this column to the one that you clicked?",
          mtInformation, mbYesNo) != mrYes)
    return;
  const QString value = Cell(Row, Column);
  for (int r = Row + 1; r < StringGrid1->rowCount(); ++r) SetCell(r, Column, value);
  UpdateButtonClick();
}

void TConductorForm::StringGrid1MouseMove(int Row, int Column) {
  QWidget* view = StringGrid1->viewport();
  const bool page = Row >= 0 && Row < StringGrid1->rowCount();
  view->setCursor(page && Column <= colMusic ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QString hint;
  if (page && Column == colMusic)
    for (const MusicEntry& e : MusicList_)
      if (StartPageOf(e) == Row) {
        hint = QFileInfo(e.File).fileName();
        break;
      }
  view->setToolTip(PlainToolTip(hint));
}

bool TConductorForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == StringGrid1->viewport()) {
    if (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseMove) {
      auto* mouse = static_cast<QMouseEvent*>(Event);
      const QModelIndex at = StringGrid1->indexAt(mouse->position().toPoint());
      const int row = at.isValid() ? at.row() : -1;
      const int column = at.isValid() ? at.column() : -1;
      if (Event->type() == QEvent::MouseMove) {
        StringGrid1MouseMove(row, column);
        return false;
      }
      StringGrid1MouseDown(row, column, mouse->button(), mouse->modifiers());
      // A Ctrl-click has done its work; the grid would only change the selection.
      return column > colMusic && (mouse->modifiers() & Qt::ControlModifier);
    }
  } else if (Watched == UpDown1 && Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      acStartRehearsalExecute();
      return true;
    }
  }
  return TPersistentDialog::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- music list and fitting

void TConductorForm::EditMusicListButtonClick() {
  if (Rehearsal_) return;
  const int page = Picturelist && Picturelist->Count() > 0 ? Host.CurrentPage() + 1 : 0;
  if (!Host.EditMusicList(MusicList_, std::max(page, 0))) return;
  SetMusicList(Host.MusicList().value_or(TMusicList{}));
}

void TConductorForm::ToolButton3Click() {
  if (Rehearsal_ || !Picturelist || Picturelist->GetPageCount() == 0) return;
  TMusicLengthForm options(Host.TempFolder(), this);
  if (options.exec() != QDialog::Accepted) return;
  StopPlayer();
  std::vector<std::optional<int64_t>> lengths;
  for (const MusicEntry& e : MusicList_)
    lengths.push_back(QFileInfo(e.File).isFile() ? std::optional<int64_t>(MeasureMusic(e.File)) : std::nullopt);
  const MusicFit fit = FitToMusic(GridShowTimes(), MusicList_, lengths, options.AllowChange(), options.Pause());
  if (!fit.Message.isEmpty()) {
    Host.GetDialogs().ShowMessage(fit.Message);
    return;
  }
  for (int r = 0; r < int(fit.ShowTimes.size()); ++r) SetCell(r, colShow, QString::number(fit.ShowTimes[size_t(r)]));
  MusicList_ = fit.List;
  UpdateButtonClick();
}

// ---------------------------------------------------------------- rehearsal

void TConductorForm::RadioButton1Click() { TransNote->setVisible(RadioButton2->isChecked()); }

void TConductorForm::SetMusicTicks(int StartPage) {
  TrackBar1->Ticks.clear();
  if (StartPage < 0 || !Rehearsal_) return;
  TrackBar1->Ticks = MusicTicks(Rehearsal_->ShowTimes(), StartPage, TrackBar1->Maximum);
  TrackBar1->update();
}

void TConductorForm::ShowPlayerProgress() {
  MusicPlayer& player = Host.Player();
  if (player.Mode() != mpPlaying) return;
  TrackBar1->SetRange(player.Length(), player.Position());
  GroupBox2->setTitle(player.FileName());
}

void TConductorForm::acStartRehearsalExecute() {
  if (Starting || Rehearsal_ || !Picturelist || Picturelist->GetPageCount() == 0) return;
  Starting = true;
  UpdateButtonClick();
  SavedPlayMusic = Host.PlayMusic();
  SavedShowTransitions = Host.ImageTransitions();
  const int pages = Picturelist->GetPageCount();
  const int s = std::clamp(UpDown1->value() - 1, 0, pages - 1);
  const RehearsalKind kind = RadioButton2->isChecked() ? RehearsalKind::TransitionTimings : RehearsalKind::PageTimings;
  Host.EnterAlbumView();
  QApplication::processEvents();
  GroupBox1->hide();
  GroupBox2->show();
  OKButton()->setEnabled(false);
  CancelButton()->setEnabled(false);
  SelectGridRow(0);

  Host.SelectPage(s);
  Host.SetPlayMusic(true);
  Host.SetImageTransitions(kind == RehearsalKind::PageTimings);

  StopPlayer();
  const std::vector<int> showTimes = ShowTimesOf(*Picturelist);
  const int entry = MusicEntryFor(MusicList_, s);
  MusicStartPage = entry >= 0 ? StartPageOf(MusicList_[size_t(entry)]) : -1;
  bool musicLoaded = false;
  if (entry >= 0) {
    MusicPlayer& player = Host.Player();
    const QString file = MusicList_[size_t(entry)].File;
    try {
      {
        WaitCursor wait;
        player.SetFileName(file);
        player.Open();
      }
      QApplication::processEvents();
      musicLoaded = true;
      if (!IsMidi(file)) {
        player.SetPosition(MusicOffsetAt(showTimes, MusicStartPage, s));
      } else if (MusicStartPage < s) {
        Host.GetDialogs().ShowMessage(
            "Since Midi files might not support setting their position other than at their start, your musicfile "
            "will start at its beginning, and will not match the actual slideshow display. To avoid that, start "
            "the rehearsal at the start page of this Midi file.");
      }
    } catch (const Exception& e) {
      // What helps here is a file this program's own decoders read: no other player is
      // asked, so no upgrade of one changes anything.
      Host.GetDialogs().ShowMessage(
          "Filetype of " + QFileInfo(file).fileName() + " not supported: the rehearsal runs without its music.\n\n" +
          e.Message() +
          "\n\nMusic plays from WAV, MP3, MP2, MP1, WMA and MIDI files; a file of another kind plays once a sound "
          "editor has saved it as one of these.");
    }
  }

  const bool transitions = kind == RehearsalKind::TransitionTimings;
  TransStopButton->setVisible(transitions);
  NextPageButton->setVisible(!transitions);

  Rehearsal_.emplace(kind, s, TimingsOf(*Picturelist), DefaultClock().Now());
  if (!transitions) {
    TrackBar1->Ticks.clear();
    if (musicLoaded) {
      MusicPlayer& player = Host.Player();
      TrackBar1->SetRange(player.Length(), player.Position());
      GroupBox2->setTitle(player.FileName());
      SetMusicTicks(MusicStartPage);
    } else {
      TrackBar1->SetRange(0, 0);
    }
  } else {
    TrackBar1->Ticks.clear();
    TrackBar1->SetRange(showTimes[size_t(s)], 0);
    GroupBox2->setTitle(QString::number(s + 1));
  }
  SelectGridRow(s);
  LastTransitionRow = s;
  Progress.start();

  Host.SetShowState(transitions, false);
  // The first page's time runs from the moment it is shown.
  Rehearsal_->PageShown(s, DefaultClock().Now());
  Host.ShowRehearsalPage();
  Host.SetShowState(transitions, true);
  Starting = false;
}

void TConductorForm::ApplyRehearsedTimings() {
  if (Rehearsal_ && Picturelist) ApplyTimings(*Picturelist, Rehearsal_->Timings());
}

void TConductorForm::NextPageButtonClick() {
  if (!Rehearsal_ || Rehearsal_->Kind() != RehearsalKind::PageTimings) return;
  if (Rehearsal_->LastPage()) {
    StopButtonClick();
    return;
  }
  const int old = Rehearsal_->Page();
  Rehearsal_->NextPage(DefaultClock().Now());
  ApplyRehearsedTimings();
  Host.TurnPage();
  if (!Rehearsal_) return;  // stopped while the page changed
  ShowPlayerProgress();
  SelectGridRow(Rehearsal_->Page());
  SetCell(old, colShow, QString::number(Rehearsal_->Timings()[size_t(old)].ShowTime));
  const int entry = MusicEntryFor(MusicList_, old);
  SetMusicTicks(entry >= 0 ? StartPageOf(MusicList_[size_t(entry)]) : -1);
  raise();
  activateWindow();
}

void TConductorForm::TransStopButtonClick() {
  if (!Rehearsal_ || Rehearsal_->Kind() != RehearsalKind::TransitionTimings) return;
  Rehearsal_->TransitionStop(DefaultClock().Now());
  ApplyRehearsedTimings();
  const int page = Rehearsal_->Page();
  SetCell(page, colTransit, QString::number(Rehearsal_->Timings()[size_t(page)].TransitTime));
}

void TConductorForm::ProgressTick() {
  if (!Rehearsal_) return;
  const uint32_t now = DefaultClock().Now();
  if (Rehearsal_->Kind() == RehearsalKind::PageTimings) {
    ShowPlayerProgress();
  } else {
    if (Rehearsal_->TurnDue(now)) {
      const int next = Rehearsal_->Page() + 1;
      Rehearsal_->PageShown(next, now);
      Host.TurnPage();
      if (!Rehearsal_) return;
    }
    const int page = Rehearsal_->Page();
    GroupBox2->setTitle("Page " + QString::number(page + 1));
    TrackBar1->SetRange(Rehearsal_->Timings()[size_t(page)].ShowTime, Rehearsal_->Elapsed(now));
    if (page != LastTransitionRow) {
      LastTransitionRow = page;
      SelectGridRow(page);
    }
  }
  ElapsedLabel->setText(QString::number(Rehearsal_->Elapsed(now)) + " ms");
}

void TConductorForm::StopButtonClick() {
  if (!Rehearsal_) return;
  Rehearsal_->Stop(DefaultClock().Now());
  ApplyRehearsedTimings();
  Rehearsal_.reset();
  Progress.stop();
  Host.SetShowState(false, false);
  StopPlayer();
  GroupBox2->setTitle("Rehearsal");
  GroupBox2->hide();
  GroupBox1->show();
  OKButton()->setEnabled(true);
  CancelButton()->setEnabled(true);
  FillGrid();
  // The conductor's own list: a fit that moved start pages is kept over a rehearsal.
  SetMusicList(MusicList_);
  Host.SetPlayMusic(SavedPlayMusic);
  Host.SetImageTransitions(SavedShowTransitions);
}

// ---------------------------------------------------------------- closing

void TConductorForm::reject() {
  // No closing in the middle of a rehearsal: the main window is playing for it.
  if (Rehearsal_) return;
  TPersistentDialog::reject();
}

void TConductorForm::closeEvent(QCloseEvent* Event) {
  if (Rehearsal_) {
    Event->ignore();
    return;
  }
  TPersistentDialog::closeEvent(Event);
}

}  // namespace velmora
