#include "dialogs/FindEditorU.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/DefaultProgram.h"
#include "platform/Dialogs.h"

namespace velmora {

namespace {

constexpr int kIconSize = 32;

// Any file the user may run is a program, whatever its name; a picture or a text file is
// not, however it is named.
bool ProgramExists(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.isExecutable();
}

QIcon ProgramIcon(const QString& path) {
  // Desktop themes name an application's icon after its program; failing that, the kind
  // of file it is.
  const QIcon themed = QIcon::fromTheme(QFileInfo(path).baseName());
  if (!themed.isNull()) return themed;
  return QFileIconProvider().icon(QFileInfo(path));
}

}  // namespace

TFindEditorForm::TFindEditorForm(const QString& Editor, const QString& PictureFile, DefaultProgram* Lookup,
                                 Dialogs* Boxes, QWidget* Parent)
    : TPersistentDialog(QString(), Parent), pictureFile_(PictureFile), lookup_(Lookup),
      dialogs_(Boxes ? Boxes : &CurrentDialogs()) {
  if (!lookup_) {
    ownLookup_ = std::make_unique<DesktopDefaultProgram>();
    lookup_ = ownLookup_.get();
  }
  const QString suffix = QFileInfo(PictureFile).suffix();
  setWindowTitle("Specify Picture Editor for " + (suffix.isEmpty() ? QString() : "." + suffix));
  auto* grid = new QGridLayout(Body());
  Image1 = new QLabel(Body());
  Image1->setFixedSize(kIconSize, kIconSize);
  Edit1 = new QLineEdit(Editor, Body());
  Edit1->setMinimumWidth(360);
  grid->addWidget(Image1, 0, 0);
  grid->addWidget(Edit1, 0, 1, 1, 2);
  BrowseButton = new QPushButton("Browse", Body());
  DefaultButton = new QPushButton("Get System Default", Body());
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BrowseButton);
  buttons->addWidget(DefaultButton);
  buttons->addStretch(1);
  grid->addLayout(buttons, 1, 1, 1, 2);
  // The editors found installed, offered until the user picks one; hidden when none is.
  EditorBox = new QComboBox(Body());
  EditorBox->setObjectName("EditorBox");
  EditorBox->setToolTip("Picture editors installed on this computer");
  EditorBox->hide();
  grid->addWidget(EditorBox, 3, 1, 1, 2);
  connect(EditorBox, &QComboBox::activated, this, [this](int Index) {
    const QString program = EditorBox->itemData(Index).toString();
    if (!program.isEmpty()) ChooseProgram(program);
  });
  auto* check = new QHBoxLayout;
  CheckBox1 = new QCheckBox(Body());
  FrameLabel1 = new QLabel("Make default for this file type", Body());
  FrameLabel1->setBuddy(CheckBox1);
  check->addWidget(CheckBox1);
  check->addWidget(FrameLabel1);
  check->addStretch(1);
  grid->addLayout(check, 2, 1, 1, 2);
  CheckBox1->hide();
  FrameLabel1->hide();
  connect(Edit1, &QLineEdit::textChanged, this, &TFindEditorForm::ProgramChanged);
  // A program typed in is a choice as much as one browsed for: it may become the default.
  connect(Edit1, &QLineEdit::textEdited, this, &TFindEditorForm::OfferDefault);
  connect(BrowseButton, &QPushButton::clicked, this, &TFindEditorForm::BrowseClick);
  connect(DefaultButton, &QPushButton::clicked, this, &TFindEditorForm::SystemDefaultClick);
  ProgramChanged();
  Finish();
  OKButton()->setFocus();
}

TFindEditorForm::~TFindEditorForm() = default;

void TFindEditorForm::SetInstalledEditors(const QStringList& Programs) {
  EditorBox->clear();
  if (Programs.isEmpty()) {
    EditorBox->hide();
    return;
  }
  EditorBox->addItem("Installed editors...", QString());
  for (const QString& program : Programs) EditorBox->addItem(QFileInfo(program).fileName(), program);
  EditorBox->show();
}

QString TFindEditorForm::Program() const { return Edit1->text(); }

bool TFindEditorForm::MakeDefault() const { return CheckBox1->isChecked(); }

void TFindEditorForm::ProgramChanged() {
  QPalette p = Edit1->palette();
  p.setColor(QPalette::Text, ProgramExists(Edit1->text()) ? Qt::black : Qt::red);
  Edit1->setPalette(p);
  const QString program = Edit1->text();
  Image1->setPixmap(program.isEmpty() ? QPixmap() : ProgramIcon(program).pixmap(kIconSize, kIconSize));
}

void TFindEditorForm::ChooseProgram(const QString& Program) {
  Edit1->setText(Program);
  OfferDefault();
}

void TFindEditorForm::OfferDefault() {
  // A caller that keeps the type's choice already has disabled the box: it stays away.
  if (!CheckBox1->isEnabled()) return;
  CheckBox1->show();
  FrameLabel1->show();
}

void TFindEditorForm::BrowseClick() {
  FileRequest request;
  request.InitialDir = "/usr/bin";
  request.Filter = "Executables|*";
  request.ExecutablesOnly = true;
  const QString chosen = dialogs_->OpenFile(request);
  if (chosen.isEmpty()) return;
  // Programs keep their case on Linux, but the same path typed in another case is
  // still taken as the same choice, as before.
  if (chosen.compare(Edit1->text(), Qt::CaseInsensitive) == 0) return;
  ChooseProgram(chosen);
}

void TFindEditorForm::SystemDefaultClick() {
  const QString program = lookup_->ProgramFor(pictureFile_);
  // A desktop without a program for this type leaves the user's choice as it was.
  if (program.isEmpty()) {
    QApplication::beep();
    return;
  }
  ChooseProgram(program);
}

void TFindEditorForm::accept() {
  if (!ProgramExists(Edit1->text())) {
    dialogs_->MessageDlg(QFileInfo(Edit1->text()).isFile() ? "The file is not a program. Try again or cancel."
                                                        : "The program file does not exist. Try again or cancel.",
                         mtWarning, mbOK);
    return;
  }
  TPersistentDialog::accept();
}

}  // namespace velmora
