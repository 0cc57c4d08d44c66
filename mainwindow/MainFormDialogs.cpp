// The main window's commands that open the option dialogs.
#include "mainwindow/MainForm.h"

// ---------------------------------------------------------------- colours, frame, wallpaper
#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSpinBox>

#include "album/Picturelist.h"
#include "dialogs/ColorsU.h"
#include "dialogs/FrameU.h"
#include "dialogs/WallpaperU.h"
#include "dialogs/cpgroupbutton.h"
#include "foundations/PictureControls.h"
#include "mainwindow/ActionTable.h"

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
    form.ShowBackground(Page.BackholderTag, Display.CustomBackground);
    form.CheckBox2->setChecked(Page.Scrollbox1->HasBackBmp());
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
  SettingsColorDialog colourDialog(dialogs_, Settings.CustomColors);
  DisplaySettings d = CaptureDisplaySettings();
  TFrameForm form(Run.TempFolder, Page.Backholder, d.WindowColor, &colourDialog, this);
  form.RadioButton1->setChecked(d.FramesOn && d.BorderStyle == FrameStyle::Plain);
  form.RadioButton2->setChecked(d.FramesOn && d.BorderStyle == FrameStyle::Shadow);
  form.RadioButton3->setChecked(!d.FramesOn);
  form.SpinEdit1->setValue(d.FrameWidth);
  form.BorderColorButton->SetColor(d.BorderColor);
  if (form.exec() != QDialog::Accepted) return;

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
}

void TMainForm::acWallpaperExecute() {
  if (!Document.Picturelist || Document.Picturelist->GetSelectedCount() == 0) return;
  SettingsColorDialog colourDialog(dialogs_, Settings.CustomColors);
  // The wallpaper itself is not set yet: the options are only asked.
  TWallpaperOptionsForm form(QString(), &colourDialog, this);
  form.exec();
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

// ---------------------------------------------------------------- the option dialogs

void TMainForm::WireDialogActions() { WireColourDialogs(); }

}  // namespace velmora
