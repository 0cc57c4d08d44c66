#include "presentation/MusicListForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "pickers/FilepickerF.h"
#include "platform/Dialogs.h"
#include "platform/MusicPlayer.h"
#include "platform/Rounding.h"

namespace velmora {

namespace {

QToolButton* PlayerButton(QWidget* Parent, const char* Name, QStyle::StandardPixmap Icon, const char* Hint) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(Name);
  b->setIcon(Parent->style()->standardIcon(Icon));
  b->setToolTip(Hint);
  return b;
}

}  // namespace

TMusicListForm::TMusicListForm(const QString& StateFolder, QWidget* Parent, MusicPlayer* Player, Dialogs* dialogs)
    : TPersistentDialog(StateFolder, Parent), player_(Player), dialogs_(dialogs ? dialogs : &CurrentDialogs()) {
  setWindowTitle("Select Background Music");
  if (!player_) {
    ownPlayer_ = CreateMusicPlayer();
    player_ = ownPlayer_.get();
  }
  auto* body = new QVBoxLayout(Body());
  FilePicker1 = new TFilePicker(Body(), nullptr, dialogs_);
  FilePicker1->setObjectName("FilePicker1");
  FilePicker1->setMinimumSize(560, 260);
  body->addWidget(FilePicker1, 3);

  auto* middle = new QHBoxLayout;
  auto* add = new QPushButton("Add to list", Body());
  add->setObjectName("BitBtn3");
  auto* remove = new QPushButton("Remove from list", Body());
  remove->setObjectName("BitBtn4");
  middle->addWidget(add);
  middle->addWidget(remove);
  middle->addStretch(1);
  PlayButton = PlayerButton(Body(), "PlayButton", QStyle::SP_MediaPlay, "Play");
  PauseButton = PlayerButton(Body(), "PauseButton", QStyle::SP_MediaPause, "Pause");
  StopButton = PlayerButton(Body(), "StopButton", QStyle::SP_MediaStop, "Stop");
  PrevButton = PlayerButton(Body(), "PrevButton", QStyle::SP_MediaSkipBackward, "Back to the start");
  for (QToolButton* b : {PlayButton, PauseButton, StopButton, PrevButton}) middle->addWidget(b);
  middle->addWidget(new QLabel("Length: ", Body()));
  Label3 = new QLabel(Body());
  Label3->setObjectName("Label3");
  Label3->setMinimumWidth(60);
  middle->addWidget(Label3);
  body->addLayout(middle);

  StringGrid1 = new QTableWidget(1, 4, Body());
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setMinimumHeight(120);
  body->addWidget(StringGrid1, 2);

  connect(add, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  connect(remove, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
  connect(FilePicker1, &TFilePicker::SelectionChanged, this, [this] { FilePicker1VelexChange(); });
  connect(PlayButton, &QToolButton::clicked, this, [this] {
    if (player_->DeviceOpen()) player_->Play();
  });
  connect(PauseButton, &QToolButton::clicked, this, [this] {
    if (player_->Mode() == mpPlaying) player_->Pause();
  });
  connect(StopButton, &QToolButton::clicked, this, [this] {
    if (player_->Mode() == mpPlaying) player_->Stop();
  });
  connect(PrevButton, &QToolButton::clicked, this, [this] {
    if (player_->DeviceOpen()) player_->SetPosition(0);
  });
  connect(StringGrid1, &QTableWidget::cellChanged, this, [this](int r, int c) { CellEdited(r, c); });
  Finish();
}

TMusicListForm::~TMusicListForm() {
  // The file tried here is not the show's music.
  if (player_->DeviceOpen()) player_->Close();
}

void TMusicListForm::FormCreate() {
  ProposedStartPage = 0;
  StringGrid1->setHorizontalHeaderLabels({"#", "Start Page", "Music Filename", "Music Filepath"});
  StringGrid1->setColumnWidth(0, 25);
  StringGrid1->setColumnWidth(2, 164);
  StringGrid1->setColumnWidth(3, 264);
  // Rows are moved by dragging the row numbers.
  StringGrid1->verticalHeader()->setSectionsMovable(true);
  connect(StringGrid1->verticalHeader(), &QHeaderView::sectionMoved, this,
          [this](int, int from, int to) { RowMoved(from, to); });
  FilePicker1->SetFilter("*.wav;*.mp3;*.wma;*.mid");
  FillGrid();
}

void TMusicListForm::SetMusicList(const TMusicList& List) {
  Rows = RowsOfList(List);
  FillGrid();
}

void TMusicListForm::FillGrid() {
  filling_ = true;
  StringGrid1->setRowCount(int(Rows.size()));
  for (int r = 0; r < int(Rows.size()); ++r) {
    const MusicRow& row = Rows[size_t(r)];
    const bool empty = row == MusicRow{};
    const QString cells[4] = {empty ? QString() : QString::number(r + 1), row.StartPage, row.FileName, row.Folder};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (c == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      StringGrid1->setItem(r, c, item);
    }
  }
  filling_ = false;
}

void TMusicListForm::CellEdited(int Row, int Column) {
  if (filling_ || Row < 0 || Row >= int(Rows.size())) return;
  const QString text = StringGrid1->item(Row, Column)->text();
  MusicRow& row = Rows[size_t(Row)];
  switch (Column) {
    case 1: row.StartPage = text; break;
    case 2: row.FileName = text; break;
    case 3: row.Folder = text.isEmpty() || text.endsWith('/') ? text : text + '/'; break;
    default: break;
  }
}

void TMusicListForm::RowMoved(int From, int To) {
  if (From < 0 || To < 0 || From >= int(Rows.size()) || To >= int(Rows.size())) return;
  const MusicRow moved = Rows[size_t(From)];
  Rows.erase(Rows.begin() + From);
  Rows.insert(Rows.begin() + To, moved);
  // The header's own order goes back to the plain one: the rows now stand in Rows' order.
  QHeaderView* header = StringGrid1->verticalHeader();
  const QSignalBlocker block(header);
  header->moveSection(header->visualIndex(From), From);
  FillGrid();
}

int TMusicListForm::SelectedRow() const {
  const QList<QTableWidgetItem*> items = StringGrid1->selectedItems();
  return items.isEmpty() ? StringGrid1->currentRow() : items.first()->row();
}

void TMusicListForm::SelectRow(int Row) { StringGrid1->selectRow(Row); }

void TMusicListForm::BitBtn3Click() {
  const QStringList files = FilePicker1->SelectedFiles();
  if (files.isEmpty() || !QFileInfo(files.first()).isFile()) return;
  AddMusicRow(Rows, files.first(), ProposedStartPage);
  FillGrid();
  SelectRow(int(Rows.size()) - 1);
}

void TMusicListForm::BitBtn4Click() {
  const int row = SelectedRow();
  if (row < 0) return;
  RemoveMusicRow(Rows, row);
  FillGrid();
}

std::optional<int64_t> TMusicListForm::MeasureMusic(const QString& File) {
  // The file's own decoder says whether it is music and how long: no sound output is
  // needed for that.
  try {
    return player_->FileLength(File);
  } catch (const Exception&) {
    return std::nullopt;
  }
}

void TMusicListForm::FilePicker1VelexChange() {
  const QStringList files = FilePicker1->SelectedFiles();
  if (files.isEmpty() || !QFileInfo(files.first()).isFile()) return;
  const QString file = files.first();
  std::optional<int64_t> length;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    length = MeasureMusic(file);
    QApplication::restoreOverrideCursor();
  }
  // Retry tries once more; a second failure is not asked about again.
  if (!length && dialogs_->MessageDlg("Opening file " + file + " failed", mtInformation, mbAbortRetry) == mrRetry)
    length = MeasureMusic(file);
  Label3->setText(length ? QString::number(Round(double(*length) / 1000.0)) + " sec" : QString());
}

}  // namespace velmora
