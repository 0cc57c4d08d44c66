// The main window's commands that open the option dialogs.
#include "mainwindow/MainForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>

#include "album/Picturelist.h"
#include "dialogs/ClipboardU.h"
#include "dialogs/ColorsU.h"
#include "dialogs/EmailU.h"
#include "dialogs/FilePropertiesU.h"
#include "dialogs/FindEditorU.h"
#include "dialogs/FrameU.h"
#include "dialogs/NewBmSizeU.h"
#include "dialogs/PropertiesU.h"
#include "dialogs/WallpaperU.h"
#include "dialogs/WindowSizeU.h"
#include "dialogs/cpgroupbutton.h"
#include "foundations/PictureControls.h"
#include "foundations/PictureFormats.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/ExportController.h"
#include "page/PageComposition.h"
#include "page/PageScene.h"
#include "platform/Dialogs.h"
#include "platform/ScreenInfo.h"

namespace velmora {

// ---------------------------------------------------------------- colours, frame, wallpaper
namespace {

// A colour dialog showing the custom colours kept in Duzev.Ini; the user's changes to them
// go back there when it is done. An entry is the whole "ColorA=00404000" line.
class SettingsColorDialog : public TColorDialog {
 public:
  SettingsColorDialog(Dialogs* dialogs, QStringList& entries) : TColorDialog(dialogs), entries_(entries) {
    for (int i = 0; i < int(CustomColors.size()); ++i) {
      bool ok = false;
      const uint value = entries_.value(i).section('=', -1).toUInt(&ok, 16);
      CustomColors[size_t(i)] = ok ? TColor(value & 0xFFFFFF) : DefaultCustomColors()[size_t(i)];
    }
    read_ = CustomColors;
  }
  ~SettingsColorDialog() override {
    // Entries the user did not change stay as they were read, to the letter.
    for (int i = 0; i < int(CustomColors.size()); ++i) {
      if (CustomColors[size_t(i)] == read_[size_t(i)]) continue;
      while (entries_.size() <= i) entries_ << QString();
      entries_[i] = QStringLiteral("Color") + QChar('A' + i) + '=' +
                    QStringLiteral("%1").arg(uint(CustomColors[size_t(i)]), 8, 16, QChar('0')).toUpper();
    }
  }

 private:
  QStringList& entries_;
  std::array<TColor, 16> read_;
};

}  // namespace

void TMainForm::acColorsExecute() {
  SettingsColorDialog colourDialog(dialogs_, Settings.CustomColors);
  TColorsForm form(Run.TempFolder, &colourDialog, dialogs_, this);
  const DisplaySettings shown = CaptureDisplaySettings();
  form.BackGroundButton->SetColor(shown.WindowColor);
  form.TitleButton->SetColor(shown.TitleFont.Color);
  form.DescriptionButton->SetColor(shown.DescriptionFont.Color);
  form.ThumbsBackgroundButton->SetColor(shown.ThumbBackgroundColor);
  form.TitleShadowButton->SetColor(shown.TitleShadowColor);
  form.DescriptionShadowButton->SetColor(shown.DescriptionShadowColor);
  form.BevelButton->SetColor(shown.BevelColor);
  form.CheckBox3->setChecked(shown.TitleShaded);
  form.CheckBox4->setChecked(shown.DescriptionShaded);
  form.CheckBox5->setChecked(shown.BevelBackground);
  form.PictureFolder = Settings.TextureFolder;
  form.FrameButton->SetColor(shown.BorderColor);
  form.FrameButton->setEnabled(shown.BorderStyle == FrameStyle::Plain);
  if (!Page.Backholder.Empty()) {
    form.ShowBackground(Display.BackgroundTag, Display.CustomBackground);
    form.CheckBox2->setChecked(Display.BitmapForThumbs);
  }
  if (form.exec() != QDialog::Accepted) return;

  DisplaySettings d = CaptureDisplaySettings();
  d.TitleFont.Color = form.TitleButton->Color();
  d.BevelColor = form.BevelButton->Color();
  d.WindowColor = form.BackGroundButton->Color();
  d.BorderColor = d.BorderStyle == FrameStyle::Shadow ? d.WindowColor : form.FrameButton->Color();
  d.TitleShadowColor = form.TitleShadowButton->Color();
  d.DescriptionShadowColor = form.DescriptionShadowButton->Color();
  d.DescriptionFont.Color = form.DescriptionButton->Color();
  d.ThumbBackgroundColor = form.ThumbsBackgroundButton->Color();
  d.TitleShaded = form.CheckBox3->isChecked();
  d.DescriptionShaded = form.CheckBox4->isChecked();
  d.BevelBackground = form.CheckBox5->isChecked();
  d.BackgroundTag = form.ChosenTag();
  d.BitmapForThumbs = d.BackgroundTag != 0 && form.CheckBox2->isChecked();
  if (d.BackgroundTag == kDiskTextureTag) {
    d.CustomBackground = form.TextureFile;
    if (QFileInfo(form.TextureFile).isFile()) Settings.TextureFolder = QFileInfo(form.TextureFile).absolutePath();
  }
  ApplyDisplaySettings(d);
  Document.Modified = true;
  Page.Scrollbox1->viewport()->update();
  ShowPageAgain();
}

void TMainForm::acThumbsHighlightExecute() {
  SettingsColorDialog colourDialog(dialogs_, Settings.CustomColors);
  colourDialog.Color = Album.ThumbHighlight;
  if (!colourDialog.Execute()) return;
  Album.ThumbHighlight = colourDialog.Color;
  if (Document.Picturelist) Document.Picturelist->SetHighlightColor(colourDialog.Color);
  Document.Modified = true;
}

void TMainForm::FrameOptions1Click() {
  if (Run.ViewerMode) return;
  SettingsColorDialog colourDialog(dialogs_, Settings.CustomColors);
  DisplaySettings d = CaptureDisplaySettings();
  TFrameForm form(Run.TempFolder, Page.Backholder, d.WindowColor, &colourDialog, this);
  form.RadioButton1->setChecked(d.FramesOn && d.BorderStyle == FrameStyle::Plain);
  form.RadioButton2->setChecked(d.FramesOn && d.BorderStyle == FrameStyle::Shadow);
  form.RadioButton3->setChecked(!d.FramesOn);
  form.SpinEdit1->setValue(d.FrameWidth);
  form.BorderColorButton->SetColor(d.BorderColor);
  if (form.exec() != QDialog::Accepted) {
    // The dialog may have covered the page: it is shown again also when nothing changed.
    ShowPageAgain();
    return;
  }

  d = CaptureDisplaySettings();
  d.FramesOn = !form.RadioButton3->isChecked();
  if (form.RadioButton1->isChecked()) {
    d.BorderStyle = FrameStyle::Plain;
    d.BorderColor = form.BorderColorButton->Color();
  } else if (form.RadioButton2->isChecked()) {
    d.BorderStyle = FrameStyle::Shadow;
    d.BorderColor = d.WindowColor;
  }
  d.FrameWidth = form.SpinEdit1->value();
  ApplyDisplaySettings(d);
  Document.Modified = true;
  ShowPageAgain();
}

void TMainForm::acWallpaperExecute() { MakeSelectedWallpaper(); }

int TMainForm::RunModal(QDialog& Dialog) { return services_.runModal ? services_.runModal(Dialog) : Dialog.exec(); }

bool TMainForm::MakeSelectedWallpaper() {
  if (!Document.Picturelist || Document.Picturelist->GetSelectedCount() == 0) return false;
  SettingsColorDialog colourDialog(dialogs_, Settings.CustomColors);
  TWallpaperOptionsForm form(QString(), &colourDialog, this);
  const TColor text = form.TextColorBtn->Color(), back = form.BgColorBtn->Color();
  const bool transparent = form.TransparentCheck->isChecked();
  if (RunModal(form) != QDialog::Accepted) return false;
  // Icon text colours other than the ones shown at the start were asked for.
  const bool iconText = form.TextColorBtn->Color() != text || form.TransparentCheck->isChecked() != transparent ||
                        (!transparent && form.BgColorBtn->Color() != back);
  return Exports().SetWallpaperPicture(form.ItemIndex(), iconText);
}

void TMainForm::WireColourDialogs() {
  actions_->Wire("acColors", [this] { acColorsExecute(); });
  actions_->Wire("acThumbsHighlight", [this] { acThumbsHighlightExecute(); });
  actions_->Wire("acWallpaper", [this] { acWallpaperExecute(); });
  // The frame options are a menu item of their own, beside the bevel choices.
  if (auto* options = menuBar()->findChild<QMenu*>("OptionsMenu")) {
    options->addSeparator();
    auto* item = options->addAction("Frame Options ..");
    item->setObjectName("FrameOptions1");
    connect(item, &QAction::triggered, this, [this] { FrameOptions1Click(); });
    menuItems_ << item;
  }
}

// ---- option dialogs: one block for the small dialogs of the picture and page commands
void TMainForm::WireDialogActions() {
  WireColourDialogs();
  // The picture the commands act on: the first selected one; nullptr without.
  auto selected = [this]() -> TPictureObject* {
    if (!Document.Picturelist) return nullptr;
    const int i = Document.Picturelist->GetSelectedIndex();
    return i >= 0 && i < Document.Picturelist->Count() ? Document.Picturelist->GetPicture(i) : nullptr;
  };
  auto selection = [this] {
    std::vector<TPictureObject*> pictures;
    if (!Document.Picturelist) return pictures;
    for (int i = 0; i < Document.Picturelist->GetSelectedCount(); ++i)
      if (ThumbState* t = Document.Picturelist->GetSelected(i); t && t->Picture) pictures.push_back(t->Picture);
    return pictures;
  };

  // The page size: the window is sized so that the page area gets the chosen size.
  actions_->Wire("acWindowSize", [this] {
    TWindowSizeForm dialog(screen_->ScreenSize(), {}, this);
    const PageSizeValues start = PageSizeDialogValues();
    dialog.SpinEdit1->setValue(start.Width);
    dialog.SpinEdit2->setValue(start.Height);
    dialog.Edit3->setText(start.AspectWidth);
    dialog.Edit4->setText(start.AspectHeight);
    dialog.CheckBox2->setChecked(start.KeepAspect);
    dialog.CheckBox1->setChecked(start.LockAspect);
    if (dialog.exec() != QDialog::Accepted) return;
    ApplyPageSize({dialog.SpinEdit1->value(), dialog.SpinEdit2->value(), dialog.Edit3->text(), dialog.Edit4->text(),
                   dialog.CheckBox2->isChecked(), dialog.CheckBox1->isChecked()});
  });

  actions_->Wire("acEmailPicture", [this, selection] {
    const auto pictures = selection();
    if (pictures.empty()) return;
    QStringList files;
    qint64 total = 0;
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it) {
      files << (*it)->FileName;
      total += QFileInfo((*it)->FileName).size();
    }
    TEmailForm dialog(Run.TempFolder, nullptr, dialogs_, this);
    dialog.SetAttachments(files, QString::number(total / 1024) + " KB");
    dialog.exec();
  });

  actions_->Wire("acFileInfo", [this, selected] {
    TPictureObject* p = selected();
    if (!p) return;
    TFilePropertiesForm dialog(Run.TempFolder, this);
    const qint64 size = p->GetFileSize();
    const PictureFormat* format = FindFormat(QFileInfo(p->FileName).suffix().toUpper());
    dialog.Typelabel->setText(format ? format->Description : QString());
    dialog.PixelsLabel->setText(QString::number(p->GetOriginalWidth()) + " x " +
                                QString::number(p->GetOriginalHeight()));
    dialog.FilesizeLabel->setText(QString::number(size / 1024) + " KB");
    // Last: it sizes the window to what it shows.
    dialog.SetLocation(p->FileName, size == 0);
    dialog.exec();
  });

  actions_->Wire("acDescription", [this, selected] {
    TPictureObject* p = selected();
    if (!p) return;
    TDescriptionForm dialog(this);
    // The text as the page shows it, but always black on white.
    const bool scaled = Document.Picturelist && Document.Picturelist->Scaled;
    dialog.Memo1->setFont(SceneFont(Display.DescriptionFont,
                                    ShownFontSize(Display.DescriptionBaseSize, Shown.FontScale, scaled)));
    QPalette colours = dialog.Memo1->palette();
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::Base, Qt::white);
    dialog.Memo1->setPalette(colours);
    dialog.SetText(p->Description);
    dialog.move(TPersistentDialog::PlaceBesideCursor(QCursor::pos(), dialog.width(), dialog.height()));
    if (dialog.exec() != QDialog::Accepted || !dialog.Changed()) return;
    p->SetDescription(dialog.Text());
    Document.Modified = true;
    ShowPageAgain();
  });

}

}  // namespace velmora
