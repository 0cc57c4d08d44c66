#include "pickers/OpenAlbumU.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include "pickers/AlbumBrowseF.h"
#include "pickers/FilepickerF.h"

namespace velmora {

TOpenAlbumDialog::TOpenAlbumDialog(QWidget* Parent, const ScreenInfo& Screen, const QString& TempFolder,
                                   AlbumThumbStore* AlbumStore)
    : QDialog(Parent) {
  setObjectName("OpenAlbumDialog");
  setWindowTitle("Open Duzev");
  resize(800, 450);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  auto* panel = new QWidget(splitter);
  panel->setObjectName("Panel1");
  auto* left = new QVBoxLayout(panel);
  left->setContentsMargins(0, 0, 0, 0);
  filePicker_ = new TFilePicker(panel);
  filePicker_->setObjectName("FilePicker1");
  left->addWidget(filePicker_, 1);
  auto* note = new QLabel("Files with extension .~alb are backups.", panel);
  left->addWidget(note);
  // "Open" ends just left of the panel's centre and "Cancel" starts just right of it.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  openButton_ = new QPushButton("Open", panel);
  openButton_->setObjectName("acOK");
  openButton_->setDefault(true);
  cancelButton_ = new QPushButton("Cancel", panel);
  cancelButton_->setObjectName("acCancel");
  buttons->addWidget(openButton_);
  buttons->addSpacing(8);
  buttons->addWidget(cancelButton_);
  buttons->addStretch(1);
  left->addLayout(buttons);

  albumBrowser_ = new TAlbumBrowser(splitter, Screen, TempFolder, AlbumStore);
  albumBrowser_->setObjectName("AlbumBrowser1");
  splitter->addWidget(panel);
  splitter->addWidget(albumBrowser_);
  panel->setMinimumWidth(365);
  splitter->setSizes({365, 435});

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter);

  connect(openButton_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
  connect(filePicker_, &TFilePicker::SelectionChanged, this, [this] { FilePicker1VelexChange(); });
  // Newest backups and albums next to each other: the list sorts by its third column.
  connect(filePicker_, &TFilePicker::RootChanged, this,
          [this] { filePicker_->List()->sortByColumn(2, Qt::AscendingOrder); });

  filePicker_->SetFilter("*.alb;*.~alb");
}

TOpenAlbumDialog::~TOpenAlbumDialog() = default;

QString TOpenAlbumDialog::SelectedFile() const {
  const QStringList files = filePicker_->SelectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

bool TOpenAlbumDialog::BrowseTo(const QString& Folder) { return filePicker_->BrowseTo(Folder); }

void TOpenAlbumDialog::FilePicker1VelexChange() {
  const QStringList files = filePicker_->SelectedFiles();
  if (!files.isEmpty()) albumBrowser_->SetAlbumFile(files.first());
}

}  // namespace velmora
