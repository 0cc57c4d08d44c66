#include "export/CDU.h"
#include "export/WizardFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <thread>

#include "pickers/FilepickerF.h"
#include "platform/Dialogs.h"

namespace velmora {

namespace {

QLabel* InfoBox(const QString& Text, QWidget* Parent, const char* Name) {
  auto* label = new QLabel(Text, Parent);
  label->setObjectName(Name);
  label->setWordWrap(true);
  label->setFrameShape(QFrame::StyledPanel);
  label->setMargin(6);
  return label;
}

QPushButton* Button(const QString& Caption, QWidget* Parent, const char* Name) {
  auto* b = new QPushButton(Caption, Parent);
  b->setObjectName(Name);
  return b;
}

bool StartMenuOf(const QString& Folder) {
  // Started from its own folder, as the desktop starts it from the medium.
  return QProcess::startDetached(Folder + "/Oskel", {}, Folder);
}

}  // namespace

TCDForm::TCDForm(CdWizardHost Host, QWidget* Parent) : QDialog(Parent), host_(std::move(Host)) {
  setObjectName("CDForm");
  setWindowTitle("Duzev-CD Wizard");
  if (!host_.Build) host_.Build = [](const CdFolderRequest& R, const CdProgress& P) { return BuildCdFolder(R, P); };
  if (!host_.TestRun) host_.TestRun = StartMenuOf;
  BuildPages();
  programsEstimate_ = EstimateProgramFiles(host_.ProgramFolder);
  sizeEstimate_ = programsEstimate_;
  ShowSize();
  FilePicker1->SetFilter("*.alb");
  if (!FilePicker1->BrowseTo(host_.StartFolder)) FilePicker1->BrowseTo(QDir::homePath());
  ShowStep(CdStep::Albums);
}

TCDForm::~TCDForm() = default;

Dialogs& TCDForm::DialogsToUse() const { return host_.dialogs ? *host_.dialogs : CurrentDialogs(); }

void TCDForm::BuildPages() {
  resize(980, 620);
  const WizardFrame frame = MakeWizardFrame(this);
  StepLabel = frame.StepLabel;
  PageControl1 = frame.Pages;

  // The buttons at the foot of a page: Back (from the second page), Next or Finish, Exit.
  auto footer = [this](QWidget* Page, QVBoxLayout* V, QPushButton* Next, bool Back, bool Exit) {
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    if (Back) {
      QPushButton* back = Button("Back", Page, "Button5");
      connect(back, &QPushButton::clicked, this, &TCDForm::Button5Click);
      h->addWidget(back);
      stepButtons_.push_back(back);
    }
    if (Next) {
      h->addWidget(Next);
      stepButtons_.push_back(Next);
    }
    if (Exit) {
      QPushButton* exit = Button("Exit", Page, "Button3");
      connect(exit, &QPushButton::clicked, this, &TCDForm::Button3Click);
      h->addWidget(exit);
      stepButtons_.push_back(exit);
    }
    V->addLayout(h);
  };

  // Step 1: the albums.
  {
    auto* page = new QWidget(PageControl1);
    auto* v = new QVBoxLayout(page);
    FrameLabel1 = InfoBox(CdIntroText(), page, "FrameLabel1");
    v->addWidget(FrameLabel1);
    auto* h = new QHBoxLayout;
    FilePicker1 = new TFilePicker(page, host_.shell, host_.dialogs);
    FilePicker1->setObjectName("FilePicker1");
    h->addWidget(FilePicker1, 3);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch(1);
    BitBtn3 = Button(QStringLiteral("\u2192"), page, "BitBtn3");
    BitBtn3->setToolTip("Include Selected");
    BitBtn4 = Button(QStringLiteral("\u2190"), page, "BitBtn4");
    BitBtn4->setToolTip("Remove Selected");
    for (QPushButton* b : {BitBtn3, BitBtn4}) {
      b->setFixedWidth(32);
      arrows->addWidget(b);
    }
    arrows->addStretch(1);
    h->addLayout(arrows);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel("List of Albums for CD", page));
    ListBox1 = new QListWidget(page);
    ListBox1->setObjectName("ListBox1");
    right->addWidget(ListBox1, 1);
    auto* size = new QHBoxLayout;
    size->addWidget(new QLabel("Estimated total size: ", page));
    Label9 = new QLabel(page);
    Label9->setObjectName("Label9");
    size->addWidget(Label9, 1);
    right->addLayout(size);
    h->addLayout(right, 2);
    v->addLayout(h, 1);
    QPushButton* next = Button("Next", page, "Button2");
    connect(next, &QPushButton::clicked, this, &TCDForm::Button2Click);
    footer(page, v, next, false, true);
    connect(BitBtn3, &QPushButton::clicked, this, &TCDForm::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TCDForm::BitBtn4Click);
    PageControl1->addWidget(page);
  }

  // Step 2: titles and order.
  {
    auto* page = new QWidget(PageControl1);
    auto* v = new QVBoxLayout(page);
    v->addWidget(InfoBox("Type the title under which each album is listed in the CD's menu. Drag a row by its "
                         "number to change the order of the albums.",
                         page, "FrameLabel2"));
    StringGrid1 = new QTableWidget(0, 3, page);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->setHorizontalHeaderLabels({"#", "Duzev File", "Duzev Title"});
    StringGrid1->setColumnWidth(0, 40);
    StringGrid1->setColumnWidth(1, 265);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->verticalHeader()->setSectionsMovable(true);
    StringGrid1->verticalHeader()->setToolTip("Drag a row to move its album");
    connect(StringGrid1->verticalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int OldVisual, int NewVisual) { StringGrid1RowMoved(OldVisual, NewVisual); });
    connect(StringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
      if (fillingGrid_ || Item->column() != 2 || Item->row() >= int(rows_.size())) return;
      rows_[size_t(Item->row())].Title = Item->text();
    });
    v->addWidget(StringGrid1, 1);
    QPushButton* next = Button("Next", page, "Button6");
    connect(next, &QPushButton::clicked, this, &TCDForm::Button6Click);
    footer(page, v, next, true, true);
    PageControl1->addWidget(page);
  }

  // Step 3: the menu's texts and the folder; the build.
  {
    auto* page = new QWidget(PageControl1);
    auto* v = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    Edit3 = new QLineEdit("Photo Duzev CD", page);
    Edit3->setObjectName("Edit3");
    form->addRow("Title of the CD:", Edit3);
    Edit1 = new QLineEdit(page);
    Edit1->setObjectName("Edit1");
    form->addRow("Duzev author's name which is displayed on the CD's main menu:", Edit1);
    auto* where = new QHBoxLayout;
    Edit2 = new QLineEdit(page);
    Edit2->setObjectName("Edit2");
    where->addWidget(Edit2, 1);
    Button9 = Button("Browse", page, "Button9");
    connect(Button9, &QPushButton::clicked, this, &TCDForm::Button9Click);
    where->addWidget(Button9);
    form->addRow("Location of the CD folder:", where);
    v->addLayout(form);
    FrameLabel7 = InfoBox(QString(), page, "FrameLabel7");
    v->addWidget(FrameLabel7);
    v->addStretch(1);
    WaitLabel = new QLabel("Please wait while your folder is being created.", page);
    WaitLabel->setObjectName("WaitLabel");
    WaitLabel->hide();
    v->addWidget(WaitLabel);
    auto* progress = new QHBoxLayout;
    ProgressBar1 = new QProgressBar(page);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->hide();
    progress->addWidget(ProgressBar1, 1);
    CancelButton = Button("Cancel", page, "CancelButton");
    CancelButton->hide();
    connect(CancelButton, &QPushButton::clicked, this, &TCDForm::CancelClick);
    progress->addWidget(CancelButton);
    v->addLayout(progress);
    Button14 = Button("Next", page, "Button14");
    Button14->setToolTip("Make CD-folder");
    connect(Button14, &QPushButton::clicked, this, &TCDForm::Button14Click);
    footer(page, v, Button14, true, true);
    PageControl1->addWidget(page);
  }

  // Final step: what was made, the test run and the tips.
  {
    auto* page = new QWidget(PageControl1);
    auto* v = new QVBoxLayout(page);
    FrameLabel3 = InfoBox(QString(), page, "FrameLabel3");
    v->addWidget(FrameLabel3);
    auto* bar = new QToolBar(page);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acTestrun = bar->addAction("Testrun from Folder", this, &TCDForm::acTestrunExecute);
    acTestrun->setObjectName("acTestrun");
    acTestrun->setShortcut(QKeySequence("Ctrl+T"));
    acSelectAll = bar->addAction("Select All", this, &TCDForm::acSelectAllExecute);
    acSelectAll->setObjectName("acSelectAll");
    acSelectAll->setShortcut(QKeySequence("Ctrl+A"));
    acCDTips = bar->addAction("CD-burning Tips", this, &TCDForm::acCDTipsExecute);
    acCDTips->setObjectName("acCDTips");
    v->addWidget(bar);
    VELEx = new QListView(page);
    VELEx->setObjectName("VELEx");
    VELEx->setViewMode(QListView::IconMode);
    VELEx->setSpacing(20);
    VELEx->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VELEx->setDragEnabled(true);
    VELEx->setContextMenuPolicy(Qt::ActionsContextMenu);
    VELEx->addAction(acSelectAll);
    folderModel_ = new QFileSystemModel(this);
    folderModel_->setReadOnly(true);
    // Names file types by extension, not by a MIME lookup of each file on the GUI thread.
    folderModel_->setIconProvider(&FileTypes());
    VELEx->setModel(folderModel_);
    // The list fills in from the model's thread: everything is selected once it is there,
    // so that the user can drag all of it at once.
    connect(folderModel_, &QFileSystemModel::directoryLoaded, this, [this](const QString&) { acSelectAllExecute(); });
    connect(folderModel_, &QFileSystemModel::rowsInserted, this, [this](const QModelIndex& Parent) {
      if (Parent == VELEx->rootIndex()) acSelectAllExecute();
    });
    v->addWidget(VELEx, 1);
    ContentLabel = new QLabel(page);
    ContentLabel->setTextFormat(Qt::PlainText);  // names the user's folder
    ContentLabel->setObjectName("ContentLabel");
    v->addWidget(ContentLabel);
    QPushButton* finish = Button("Finish", page, "Button4");
    connect(finish, &QPushButton::clicked, this, &TCDForm::Button4Click);
    footer(page, v, finish, true, false);
    PageControl1->addWidget(page);
  }
}

void TCDForm::ShowStep(CdStep Step) {
  step_ = Step;
  StepLabel->setText(CdStepCaption(Step));
  PageControl1->setCurrentIndex(int(Step));
}

void TCDForm::ShowSize() { Label9->setText(CdSizeText(sizeEstimate_)); }

void TCDForm::IncludeFiles(const QStringList& Paths) {
  for (const QString& path : Paths) {
    const QString refusal = CdIncludeRefusal(list_, path);
    if (!refusal.isEmpty()) {
      DialogsToUse().ShowMessage(refusal);
      continue;
    }
    const CdAlbumEstimate e = EstimateCdAlbum(path);
    if (!e.MissingFile.isEmpty() &&
        DialogsToUse().MessageDlg("The album " + QFileInfo(path).fileName() +
                                      " references a nonexisting file, do you still want to add this album?",
                                  mtWarning, mbYesNo) != mrYes)
      continue;
    list_.push_back({path, e.Bytes});
    ListBox1->addItem(path);
    sizeEstimate_ += e.Bytes;
  }
  ShowSize();
}

void TCDForm::BitBtn3Click() { IncludeFiles(FilePicker1->SelectedFiles()); }

void TCDForm::BitBtn4Click() {
  const int row = ListBox1->currentRow();
  if (row < 0 || row >= int(list_.size())) return;
  sizeEstimate_ -= list_[size_t(row)].Estimate;
  list_.erase(list_.begin() + row);
  delete ListBox1->takeItem(row);
  ShowSize();
}

void TCDForm::Button2Click() {
  if (ExceedsCd(sizeEstimate_) &&
      DialogsToUse().MessageDlg("The total size of the files is likely larger than 640 MB and won't fit on an "
                                "ordinary CD. Would you like to go back and deselect some albums?",
                                mtWarning, mbYesNo) == mrYes)
    return;
  if (list_.empty()) {
    DialogsToUse().ShowMessage("You have not selected any album files");
    return;
  }
  rows_ = CdGridFromList(list_);
  FillGrid();
  FrameLabel7->setText(CdFolderStepText());
  Edit1->setText(host_.Author);
  ShowStep(CdStep::Titles);
}

void TCDForm::FillGrid() {
  fillingGrid_ = true;
  // Rows moved by dragging are taken into rows_; the table shows them in order again.
  QHeaderView* header = StringGrid1->verticalHeader();
  for (int logical = 0; logical < header->count(); ++logical)
    if (header->visualIndex(logical) != logical) header->moveSection(header->visualIndex(logical), logical);
  StringGrid1->setRowCount(int(rows_.size()));
  for (int r = 0; r < int(rows_.size()); ++r) {
    auto fixed = [](const QString& Text) {
      auto* item = new QTableWidgetItem(Text);
      item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      return item;
    };
    StringGrid1->setItem(r, 0, fixed(QString::number(r + 1)));
    StringGrid1->setItem(r, 1, fixed(rows_[size_t(r)].FileName));
    StringGrid1->setItem(r, 2, new QTableWidgetItem(rows_[size_t(r)].Title));
  }
  fillingGrid_ = false;
}

void TCDForm::StringGrid1RowMoved(int From, int To) {
  if (fillingGrid_) return;
  MoveCdGridRow(rows_, From, To);
  // Refilled after the header has finished its own move.
  QTimer::singleShot(0, this, [this] { FillGrid(); });
}

void TCDForm::Button6Click() {
  Edit2->setText(host_.CdFolder);
  ShowStep(CdStep::Folder);
}

void TCDForm::Button9Click() {
  const QString start = Edit2->text().isEmpty() ? host_.CdFolder : Edit2->text();
  const QString chosen = DialogsToUse().ChooseFolder("Pick a folder", start);
  if (chosen.isEmpty()) return;
  host_.CdFolder = chosen;
  Edit2->setText(chosen);
}

void TCDForm::Button14Click() {
  if (building_) return;
  const QString typed = Edit2->text();
  if (const QString problem = CdTargetProblem(typed); !problem.isEmpty()) {
    DialogsToUse().ShowMessage(problem);
    return;
  }
  host_.CdFolder = typed;
  host_.Author = Edit1->text();

  CdFolderRequest request;
  request.CdFolder = typed;
  request.ProgramFolder = host_.ProgramFolder;
  request.Author = Edit1->text();
  request.DiskTitle = Edit3->text();
  request.ThumbSize = host_.ThumbSize;
  request.RecordFolder = host_.RecordFolder;
  for (const CdGridRow& row : rows_) request.Albums.push_back({list_[size_t(row.ListIndex)].Path, row.Title});

  building_ = true;
  cancel_ = false;
  for (QPushButton* b : stepButtons_) b->setEnabled(false);
  for (QWidget* w : std::initializer_list<QWidget*>{Edit1, Edit2, Edit3, Button9}) w->setEnabled(false);
  WaitLabel->show();
  ProgressBar1->setValue(0);
  ProgressBar1->show();
  CancelButton->show();

  // The worker copies and makes thumbnails; the window only shows how far it is and keeps
  // answering, so that Cancel is heard. Nothing the worker touches is read here until it
  // has finished.
  std::atomic<int> percent{0};
  std::atomic<bool> done{false};
  CdFolderResult result;
  const auto build = host_.Build;
  std::thread worker([&, build, request] {
    result = build(request, [&](int Percent) {
      percent = Percent;
      return !cancel_.load();
    });
    done = true;
  });
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(30);
  connect(&poll, &QTimer::timeout, &loop, [&] {
    ProgressBar1->setValue(std::clamp(percent.load(), 0, 100));
    if (done) loop.quit();
  });
  poll.start();
  loop.exec();
  worker.join();

  building_ = false;
  WaitLabel->hide();
  ProgressBar1->hide();
  CancelButton->hide();
  for (QPushButton* b : stepButtons_) b->setEnabled(true);
  for (QWidget* w : std::initializer_list<QWidget*>{Edit1, Edit2, Edit3, Button9}) w->setEnabled(true);
  lastBuild_ = result;
  if (!result.Ok) {
    if (!cancel_) DialogsToUse().ShowMessage(result.Error);
    return;
  }
  if (const QString report = CdBuildReport(result); !report.isEmpty()) DialogsToUse().ShowMessage(report);
  FrameLabel3->setText(CdFinalText());
  ContentLabel->setText("Content of " + result.Folder);
  VELEx->setRootIndex(folderModel_->setRootPath(result.Folder));
  ShowStep(CdStep::Final);
  acSelectAllExecute();
}

void TCDForm::CancelClick() { cancel_ = true; }

void TCDForm::Button5Click() {
  if (building_) return;
  if (const auto before = CdStepBefore(step_)) ShowStep(*before);
}

void TCDForm::Button3Click() {
  if (building_) return;
  done(QDialog::Rejected);
}

void TCDForm::Button4Click() { done(QDialog::Accepted); }

void TCDForm::reject() {
  // Escape during a build stops the build first; the window stays.
  if (building_) {
    cancel_ = true;
    return;
  }
  QDialog::reject();
}

void TCDForm::closeEvent(QCloseEvent* Event) {
  if (building_) {
    cancel_ = true;
    Event->ignore();
    return;
  }
  QDialog::closeEvent(Event);
}

void TCDForm::acSelectAllExecute() {
  if (step_ == CdStep::Final) VELEx->selectAll();
}

void TCDForm::acTestrunExecute() {
  if (lastBuild_.Ok && !host_.TestRun(lastBuild_.Folder))
    DialogsToUse().ShowMessage("The start menu " + lastBuild_.Folder + "/Oskel could not be started.");
}

void TCDForm::acCDTipsExecute() {
  auto* tips = new TCDTipsForm(this);
  tips->setAttribute(Qt::WA_DeleteOnClose);
  tips->show();
}

TCDTipsForm::TCDTipsForm(QWidget* Parent) : QDialog(Parent, Qt::Tool) {
  setObjectName("CDTipsForm");
  setWindowTitle("Tips for CD-burning");
  auto* v = new QVBoxLayout(this);
  Memo1 = new QTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setPlainText(CdTipsText());
  v->addWidget(Memo1, 1);
  auto* close = new QPushButton("Close", this);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  v->addWidget(close, 0, Qt::AlignRight);
  resize(400, 320);
}

}  // namespace velmora
