#include "export/WebU.h"
#include "export/WizardFrame.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dialogs/cpgroupbutton.h"
#include "export/MusicTagForm.h"
#include "pickers/FilepickerF.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"

namespace velmora {

namespace {

const char* const kStep2Explanation =
    "You now have the option to specify file names for the images and album pages in the web folder. Select "
    "image and thumb naming templates from the lists below. For more customization click on an item in the "
    "table, or navigate to it with the keyboard arrows, and hit Enter to edit it. Note that the original image "
    "file names will only work if there aren't any duplicates.";

const char* const kStep3Explanation =
    "The jpeg quality goes from 1 (fastest, smallest files, worst pictures) to 99 (slowest, largest files, "
    "best pictures). Original jpeg files are copied as they are when a picture is shown at its original size, "
    "unturned and without shadows. How the album page becomes a web page is told in the help on layout.";

const char* const kStep4Explanation =
    "Viewers of your web album can push an exit button, which should take them back to a page on your web "
    "site. If you have your web site mirrored in a local folder, you can now pick the html-file to which you "
    "would like to link back. You can also type an URL into the file name box, starting with \"http://\". If "
    "you don't specify a link back, a backpage \"back.html\" will be generated which you can edit to suit your "
    "needs.";

QLabel* WrappedLabel(const QString& Text, QWidget* Parent) {
  auto* label = new QLabel(Text, Parent);
  label->setWordWrap(true);
  return label;
}

QButtonGroup* RadioGroup(const QString& Title, const QStringList& Captions, int Columns, QWidget* Parent,
                         QGroupBox*& Box) {
  Box = new QGroupBox(Title, Parent);
  auto* grid = new QGridLayout(Box);
  auto* group = new QButtonGroup(Box);
  for (int i = 0; i < Captions.size(); ++i) {
    auto* button = new QRadioButton(Captions[i], Box);
    group->addButton(button, i);
    grid->addWidget(button, i / Columns, i % Columns);
  }
  return group;
}

void CheckId(QButtonGroup* Group, int Id) {
  if (QAbstractButton* button = Group->button(Id)) button->setChecked(true);
}

}  // namespace

TWebForm::TWebForm(WebWizardHost Host, QWidget* Parent) : QDialog(Parent), host_(std::move(Host)) {
  setObjectName("WebForm");
  setWindowTitle("Web Duzev Wizard");
  colourDialog_ = new TColorDialog(host_.dialogs, this);
  BuildPages();
  ShowStep(WebStep::MainFile);
}

TWebForm::~TWebForm() = default;

Dialogs& TWebForm::DialogsToUse() const { return host_.dialogs ? *host_.dialogs : CurrentDialogs(); }

Shell& TWebForm::ShellToUse() const {
  if (host_.shell) return *host_.shell;
  auto* self = const_cast<TWebForm*>(this);
  if (!self->ownShell_) self->ownShell_ = std::make_unique<DesktopShell>();
  return *self->ownShell_;
}

void TWebForm::BuildPages() {
  const WizardFrame frame = MakeWizardFrame(this);
  QVBoxLayout* layout = frame.Layout;
  StepLabel = frame.StepLabel;
  PageControl1 = frame.Pages;

  // Step 1: the main file.
  // A page of an explanation above a file picker; the layout, for what goes below it.
  auto pickerPage = [this](const QString& Text, const char* Name, const QString& Masks, QLabel*& Explanation,
                           TFilePicker*& Picker) {
    auto* page = new QWidget(PageControl1);
    auto* v = new QVBoxLayout(page);
    Explanation = WrappedLabel(Text, page);
    v->addWidget(Explanation);
    Picker = new TFilePicker(page, host_.shell, host_.dialogs);
    Picker->setObjectName(Name);
    Picker->SetFilter(Masks);
    v->addWidget(Picker, 1);
    PageControl1->addWidget(page);
    return v;
  };
  QLabel* explanation = nullptr;
  pickerPage("Choose the folder of your web album and type the name of its main html-file below. The pictures and "
             "pages go into a folder beside it.",
             "FilePicker1", "*.html;*.htm", explanation, FilePicker1);
  // The picker shows its masks in the name box; here the box is for the name to type.
  FilePicker1->FileEdit()->clear();
  // Step 2: file names.
  {
    auto* page = new QWidget(PageControl1);
    auto* v = new QVBoxLayout(page);
    Explanation2 = WrappedLabel(QString(), page);
    v->addWidget(Explanation2);
    auto* row = new QHBoxLayout;
    ComboBox1 = new QComboBox(page);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->addItems(ImageTemplates());
    ComboBox2 = new QComboBox(page);
    ComboBox2->setObjectName("ComboBox2");
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    ComboBox2->addItems(ThumbPrefixes());
    row->addWidget(new QLabel("Images:", page));
    row->addWidget(ComboBox1, 2);
    row->addWidget(new QLabel("Thumb prefix:", page));
    row->addWidget(ComboBox2, 1);
    v->addLayout(row);
    StringGrid1 = new QTableWidget(0, 4, page);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->setHorizontalHeaderLabels({"Img#", "Original Image", "Jpeg-file (.jpg)", "Thumb-file (.jpg)"});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    StringGrid1->installEventFilter(this);
    v->addWidget(StringGrid1, 1);
    ShowPageCheck = new QCheckBox("Show selected album page", page);
    ShowPageCheck->setChecked(true);
    v->addWidget(ShowPageCheck);
    PageControl1->addWidget(page);

    const int rows = int(host_.Pictures.size()) + 1;
    StringGrid1->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
      const bool picture = r < int(host_.Pictures.size());
      for (int c = 0; c < 4; ++c) {
        auto* item = new QTableWidgetItem;
        if (c < 2 || !picture) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        StringGrid1->setItem(r, c, item);
      }
      if (!picture) continue;
      // The page number as the album view shows it.
      StringGrid1->item(r, 0)->setText(QString::number(host_.Pictures[size_t(r)].PageIndex + 1));
      StringGrid1->item(r, 1)->setText(QFileInfo(host_.Pictures[size_t(r)].FileName).fileName());
    }
    StringGrid1->resizeColumnToContents(0);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { FillNames(); });
    connect(ComboBox2, &QComboBox::currentTextChanged, this, [this] { FillNames(); });
    connect(StringGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { TableRowChanged(row, column); });
  }
  // Step 3: image generation and display.
  {
    auto* page = new QWidget(PageControl1);
    auto* grid = new QGridLayout(page);
    Explanation3 = WrappedLabel(kStep3Explanation, page);
    grid->addWidget(Explanation3, 0, 0, 1, 2);

    auto* images = new QGroupBox("Images", page);
    auto* iv = new QGridLayout(images);
    QualityEdit = new QSpinBox(images);
    QualityEdit->setObjectName("QualityEdit");
    QualityEdit->setRange(1, 99);
    iv->addWidget(new QLabel("Jpeg quality:", images), 0, 0);
    iv->addWidget(QualityEdit, 0, 1);
    SharpenCheck = new QCheckBox("Sharpen downsampled images", images);
    OriginalCheck = new QCheckBox("Use my original  jpeg-files if possible ", images);
    LargeImagesCheck = new QCheckBox("Display large images on click", images);
    ImageMaxEdit = new QSpinBox(images);
    ImageMaxEdit->setObjectName("ImageMaxEdit");
    ImageMaxEdit->setRange(kMinWebImageMax, kMaxWebImageMax);
    iv->addWidget(SharpenCheck, 1, 0, 1, 2);
    iv->addWidget(OriginalCheck, 2, 0, 1, 2);
    iv->addWidget(LargeImagesCheck, 3, 0, 1, 2);
    iv->addWidget(new QLabel("Longest side of large images:", images), 4, 0);
    iv->addWidget(ImageMaxEdit, 4, 1);
    grid->addWidget(images, 1, 0);

    auto* browser = new QGroupBox("Browser", page);
    auto* bv = new QGridLayout(browser);
    QGroupBox* box = nullptr;
    BackgroundGroup = RadioGroup("Browser background", {"Color", "Duzev texture"}, 2, browser, box);
    bv->addWidget(box, 0, 0, 1, 3);
    DefaultBgCheck = new QCheckBox("Duzev background color", browser);
    ColourButton = new TColorPickGroupButton(browser);
    ColourButton->setObjectName("ColourButton");
    ColourButton->setFixedSize(48, 24);
    ColourButton->SetColorDialog(colourDialog_);
    bv->addWidget(ColourButton, 1, 0);
    bv->setColumnMinimumWidth(1, 26);  // the eyedropper
    bv->addWidget(DefaultBgCheck, 1, 2);
    FramedCheck = new QCheckBox("Framed Pages", browser);
    bv->addWidget(FramedCheck, 2, 0, 1, 3);
    MusicCheck = new QCheckBox("Play background music", browser);
    AdvancedButton = new QPushButton("Advanced", browser);
    bv->addWidget(MusicCheck, 3, 0, 1, 2);
    bv->addWidget(AdvancedButton, 3, 2, Qt::AlignLeft);
    grid->addWidget(browser, 1, 1);

    TurnButtonGroup = RadioGroup("Page turn buttons",
                                 {"Top left", "Top right", "Bottom left", "Bottom right", "Top center", "Bottom center"},
                                 2, page, box);
    grid->addWidget(box, 2, 0);
    AlignmentGroup = RadioGroup("Page alignment", {"Left", "Right", "Center"}, 3, page, box);
    grid->addWidget(box, 2, 1, Qt::AlignTop);
    grid->setRowStretch(3, 1);
    PageControl1->addWidget(page);

    // Each control changes the step's values; the values then set every control.
    connect(QualityEdit, &QSpinBox::valueChanged, this, [this](int v) { ChangeOptions([v](auto& o) { o.Quality = v; }); });
    connect(ImageMaxEdit, &QSpinBox::valueChanged, this,
            [this](int v) { ChangeOptions([v](auto& o) { o.ImageMax = v; }); });
    connect(SharpenCheck, &QCheckBox::toggled, this, [this](bool on) { ChangeOptions([on](auto& o) { o.Sharpen = on; }); });
    connect(OriginalCheck, &QCheckBox::toggled, this,
            [this](bool on) { ChangeOptions([on](auto& o) { o.UseOriginalJpegs = on; }); });
    connect(MusicCheck, &QCheckBox::toggled, this, [this](bool on) { ChangeOptions([on](auto& o) { o.PlayMusic = on; }); });
    connect(LargeImagesCheck, &QCheckBox::toggled, this,
            [this](bool on) { ChangeOptions([on](auto& o) { o.LargeImages = on; }); });
    connect(FramedCheck, &QCheckBox::toggled, this, [this](bool on) { ChangeOptions([on](auto& o) { o.PageFramed = on; }); });
    connect(DefaultBgCheck, &QCheckBox::toggled, this, [this](bool on) {
      ChangeOptions([this, on](auto& o) { SetDefaultBg(o, on, host_.WindowColour); });
    });
    ColourButton->OnChangeColor = [this](TColorPickGroupButton*, TColor colour) {
      if (!showingOptions_) ChangeOptions([colour](auto& o) { PickColour(o, colour); });
    };
    connect(BackgroundGroup, &QButtonGroup::idClicked, this, [this](int id) {
      ChangeOptions([this, id](auto& o) { SetTexture(o, id == 1, host_.WindowColour); });
    });
    connect(TurnButtonGroup, &QButtonGroup::idClicked, this,
            [this](int id) { ChangeOptions([id](auto& o) { o.TurnButtons = id; }); });
    connect(AlignmentGroup, &QButtonGroup::idClicked, this,
            [this](int id) { ChangeOptions([id](auto& o) { o.PageAlignment = id; }); });
    connect(AdvancedButton, &QPushButton::clicked, this, &TWebForm::AdvancedClick);
  }
  // Step 4: the link back.
  pickerPage(kStep4Explanation, "FilePicker2", "*.html;*.htm", Explanation4, FilePicker2);
  // Step 5: the build.
  {
    auto* page = new QWidget(PageControl1);
    auto* v = new QVBoxLayout(page);
    v->addWidget(WrappedLabel("Everything is set. Click \"Next >\" to build the web album: a progress window "
                              "shows how far it has got, and Cancel there stops it.",
                              page));
    v->addStretch(1);
    PageControl1->addWidget(page);
  }
  // Step 6: the result.
  {
    QVBoxLayout* v = pickerPage("Your web album has been built. Its main file is named below; the pictures and "
                                "pages are in the folder beside it.",
                                "FilePicker3", "*.html;*.htm;*.jpg", explanation, FilePicker3);
    QWidget* page = v->parentWidget();
    auto* row = new QHBoxLayout;
    PreviewButton = new QPushButton("Exit Wizard and Preview", page);
    WebFolderButton = new QPushButton("Show me the web folder", page);
    row->addWidget(PreviewButton);
    row->addWidget(WebFolderButton);
    row->addStretch(1);
    v->addLayout(row);
    PageControl1->addWidget(page);
    connect(PreviewButton, &QPushButton::clicked, this, &TWebForm::PreviewClick);
    connect(WebFolderButton, &QPushButton::clicked, this, &TWebForm::WebFolderClick);
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  BackButton = new QPushButton("< Back", this);
  NextButton = new QPushButton("Next >", this);
  ExitButton = new QPushButton("Exit", this);
  // Enter belongs to the naming table's cells, never to a button that leaves the step.
  for (QPushButton* b : {BackButton, NextButton, ExitButton, AdvancedButton, PreviewButton, WebFolderButton}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  buttons->addWidget(BackButton);
  buttons->addWidget(NextButton);
  buttons->addSpacing(12);
  buttons->addWidget(ExitButton);
  layout->addLayout(buttons);
  connect(BackButton, &QPushButton::clicked, this, &TWebForm::BackClick);
  connect(NextButton, &QPushButton::clicked, this, &TWebForm::NextClick);
  connect(ExitButton, &QPushButton::clicked, this, &TWebForm::ExitClick);

  if (!FilePicker1->BrowseTo(host_.StartFolder)) FilePicker1->BrowseTo(QDir::homePath());
  resize(760, 560);
}

int TWebForm::ShowModal() {
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  show();
  loop.exec(QEventLoop::DialogExec);
  return result();
}

void TWebForm::ShowStep(WebStep Step) {
  step_ = Step;
  PageControl1->setCurrentIndex(int(Step));
  StepLabel->setText(StepCaption(Step));
  BackButton->setEnabled(BackEnabled(Step));
  NextButton->setVisible(NextShown(Step));
}

void TWebForm::NextClick() {
  switch (step_) {
    case WebStep::MainFile: NextFromMainFile(); break;
    case WebStep::FileNames: NextFromFileNames(); break;
    case WebStep::Options: NextFromOptions(); break;
    case WebStep::BackLink: NextFromBackLink(); break;
    case WebStep::Build: NextFromBuild(); break;
    case WebStep::Result: break;
  }
}

void TWebForm::BackClick() {
  if (const auto before = StepBefore(step_)) ShowStep(*before);
}

void TWebForm::ExitClick() { reject(); }

void TWebForm::closeEvent(QCloseEvent* Event) {
  // The build runs with the wizard hidden; nothing closes it meanwhile.
  if (building_) {
    Event->ignore();
    return;
  }
  QDialog::closeEvent(Event);
}

bool TWebForm::eventFilter(QObject* Watched, QEvent* Event) {
  // Enter edits the current name, as the step's explanation says.
  if (Watched == StringGrid1 && Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    QTableWidgetItem* item = StringGrid1->currentItem();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && item && (item->flags() & Qt::ItemIsEditable)) {
      StringGrid1->editItem(item);
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TWebForm::NextFromMainFile() {
  const MainFileChoice choice = ChooseMainFile(FilePicker1->SelectedFolder(), FilePicker1->FileEdit()->text());
  if (!choice.Error.isEmpty()) {
    DialogsToUse().MessageDlg(choice.Error, mtError, mbOK);
    return;
  }
  const QFileInfo main(choice.MainFile);
  if (main.exists() && !main.isFile()) {
    DialogsToUse().MessageDlg(QStringLiteral("%1 is a folder. Please type another name.").arg(main.fileName()), mtError,
                              mbOK);
    return;
  }
  if (main.exists() &&
      DialogsToUse().MessageDlg("This file exists, do you want to overwrite it?", mtWarning, mbYesNo) != mrYes)
    return;
  mainFile_ = choice.MainFile;
  webFolder_ = choice.WebFolder;
  Explanation2->setText(kStep2Explanation);
  {
    const QScopedValueRollback<bool> filling(fillingNames_, true);
    ComboBox1->setCurrentIndex(host_.Settings.ImagePrefix);
    ComboBox2->setCurrentIndex(host_.Settings.ThumbPrefix);
    ComboBox2->setEditText(ThumbPrefixOf(host_.Settings.ThumbPrefix));
  }
  FillNames();
  ShowStep(WebStep::FileNames);
}

void TWebForm::FillNames() {
  if (fillingNames_) return;
  QStringList files;
  for (const WebWizardPicture& p : host_.Pictures) files << p.FileName;
  const WebNames names = GenerateWebNames(std::max(0, ComboBox1->currentIndex()), ComboBox2->currentText(), files);
  for (int r = 0; r < StringGrid1->rowCount(); ++r) {
    StringGrid1->item(r, 2)->setText(names.Images.value(r));
    StringGrid1->item(r, 3)->setText(names.Thumbs.value(r));
  }
}

WebNames TWebForm::TableNames() const {
  WebNames names;
  for (int r = 0; r < int(host_.Pictures.size()); ++r) {
    names.Images << StringGrid1->item(r, 2)->text();
    names.Thumbs << StringGrid1->item(r, 3)->text();
  }
  return names;
}

void TWebForm::TableRowChanged(int Row, int Column) {
  if (Row < 0) return;
  const QModelIndex index = StringGrid1->model()->index(Row, std::max(0, Column));
  if (!StringGrid1->viewport()->rect().contains(StringGrid1->visualRect(index)))
    StringGrid1->scrollTo(index, QAbstractItemView::PositionAtCenter);
  if (ShowPageCheck->isChecked() && Row < int(host_.Pictures.size()) && host_.ShowPicture) host_.ShowPicture(Row);
}

void TWebForm::NextFromFileNames() {
  // A name being typed counts.
  QWidget* editor = QApplication::focusWidget();
  if (editor && editor != StringGrid1 && StringGrid1->isAncestorOf(editor))
    QMetaObject::invokeMethod(StringGrid1, "commitData", Q_ARG(QWidget*, editor));
  const WebNames names = TableNames();
  if (const auto problem = CheckWebNames(names, host_.Thumbnails, host_.Settings.LargeImages)) {
    DialogsToUse().MessageDlg(problem->Error, mtError, mbOK);
    if (problem->Picture >= 0) StringGrid1->setCurrentCell(problem->Picture, problem->Thumb ? 3 : 2);
    return;
  }
  const QString prefix = ComboBox2->currentText();
  modified_ |= TakeFileNames(host_.Settings, ComboBox1->currentIndex(), ThumbPrefixIndex(prefix), names);
  options_ = OptionsFromSettings(host_.Settings, host_.WindowColour);
  ShowOptions();
  ShowStep(WebStep::Options);
}

void TWebForm::ShowOptions() {
  const QScopedValueRollback<bool> showing(showingOptions_, true);
  const QSignalBlocker blockers[] = {QSignalBlocker(QualityEdit),     QSignalBlocker(ImageMaxEdit),
                                     QSignalBlocker(SharpenCheck),    QSignalBlocker(OriginalCheck),
                                     QSignalBlocker(MusicCheck),      QSignalBlocker(LargeImagesCheck),
                                     QSignalBlocker(FramedCheck),     QSignalBlocker(DefaultBgCheck)};
  QualityEdit->setValue(options_.Quality);
  ImageMaxEdit->setValue(options_.ImageMax);
  SharpenCheck->setChecked(options_.Sharpen);
  OriginalCheck->setChecked(options_.UseOriginalJpegs);
  MusicCheck->setChecked(options_.PlayMusic);
  LargeImagesCheck->setChecked(options_.LargeImages);
  FramedCheck->setChecked(options_.PageFramed);
  DefaultBgCheck->setChecked(options_.DefaultBg);
  ColourButton->SetColor(options_.Colour);
  CheckId(BackgroundGroup, options_.Texture ? 1 : 0);
  CheckId(TurnButtonGroup, options_.TurnButtons);
  CheckId(AlignmentGroup, options_.PageAlignment);
  const WebOptionEnables enables = EnablesOf(options_);
  ColourButton->setEnabled(enables.Colour);
  DefaultBgCheck->setEnabled(enables.DefaultBg);
  ImageMaxEdit->setEnabled(enables.ImageMax);
  AdvancedButton->setVisible(enables.MusicTag);
}

void TWebForm::ChangeOptions(const std::function<void(WebImageOptions&)>& Change) {
  if (showingOptions_) return;
  Change(options_);
  ShowOptions();
}

void TWebForm::AdvancedClick() {
  TMusicTagForm form(host_.StateFolder, this);
  form.SetBgSound(host_.Settings.BackgroundMusicTag);
  // The tag is stored with the album: a change marks it like the other settings do.
  if (form.exec() == QDialog::Accepted) modified_ |= TakeMusicTag(host_.Settings, form.BgSound());
}

void TWebForm::NextFromOptions() {
  if (options_.LargeImages) {
    // The large images add a name for every picture: they must not meet the others.
    if (const auto problem = CheckWebNames(TableNames(), host_.Thumbnails, true)) {
      DialogsToUse().MessageDlg(problem->Error + QStringLiteral(" Go back to step 2 to change it."), mtError, mbOK);
      return;
    }
  }
  modified_ |= TakeOptions(host_.Settings, options_);
  PrepareBackLink();
  ShowStep(WebStep::BackLink);
}

void TWebForm::PrepareBackLink() {
  const QString backLink = host_.Settings.BackLink;
  const QString backFolder = backLink.isEmpty() ? QString() : QFileInfo(backLink).absolutePath();
  if (backFolder.isEmpty() || !FilePicker2->BrowseTo(backFolder)) FilePicker2->BrowseTo(webFolder_);
  const bool inBackFolder =
      !backFolder.isEmpty() && QDir::cleanPath(FilePicker2->SelectedFolder()) == QDir::cleanPath(backFolder);
  FilePicker2->FileEdit()->setText(inBackFolder ? QFileInfo(backLink).fileName() : host_.Settings.Backfile);
}

QString TWebForm::PickedFile(const TFilePicker& Picker) {
  const QString typed = Picker.FileEdit()->text();
  if (typed.isEmpty() || IsWebAddress(typed) || typed.contains('*')) return {};
  const QFileInfo file(QDir(Picker.SelectedFolder()).filePath(typed));
  return file.isFile() ? file.absoluteFilePath() : QString();
}

void TWebForm::NextFromBackLink() {
  const QString picked = PickedFile(*FilePicker2);
  const QString link = BuildBackLink(SupportFolderOf(mainFile_), picked, FilePicker2->FileEdit()->text());
  modified_ |= TakeBackLink(host_.Settings, picked, link);
  ShowStep(WebStep::Build);
}

void TWebForm::NextFromBuild() {
  host_.Settings.MainFile = mainFile_;
  bool built = false;
  {
    // The build's own progress window stands in the wizard's place while it runs.
    const QScopedValueRollback<bool> building(building_, true);
    hide();
    built = host_.Build && host_.Build(host_.Settings);
    show();
  }
  if (!built) {
    reject();
    return;
  }
  ShowStep(WebStep::Result);
  FilePicker3->BrowseTo(webFolder_);
  FilePicker3->FileEdit()->setText(QFileInfo(mainFile_).fileName());
}

void TWebForm::PreviewClick() {
  accept();
  if (!ShellToUse().OpenDocument(mainFile_))
    DialogsToUse().MessageDlg(QStringLiteral("No program could open \"%1\".").arg(QFileInfo(mainFile_).fileName()),
                              mtError, mbOK);
}

void TWebForm::WebFolderClick() { FilePicker3->BrowseTo(SupportFolderOf(mainFile_)); }

}  // namespace velmora
