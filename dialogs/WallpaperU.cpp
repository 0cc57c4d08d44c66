#include "dialogs/WallpaperU.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/cpgroupbutton.h"

namespace velmora {

TWallpaperOptionsForm::TWallpaperOptionsForm(const QString& stateFolder, TColorDialog* colorDialog, QWidget* parent)
    : TPersistentDialog(stateFolder, parent) {
  setObjectName("WallpaperOptionsForm");
  setWindowTitle("Wallpaper Options");
  auto* layout = new QVBoxLayout(Body());
  layout->setContentsMargins(0, 0, 0, 0);

  auto* icons = new QGroupBox("Desktop Icon Text", Body());
  auto* grid = new QGridLayout(icons);
  TextColorBtn = AddColorButton(grid, 0, "TextColorBtn", "Text Color", clWhite, colorDialog);
  BgColorBtn = AddColorButton(grid, 1, "BgColorBtn", "Background Color", clBlack, colorDialog);
  TransparentCheck = new QCheckBox("Transparent", icons);
  TransparentCheck->setObjectName("TransparentCheck");
  TransparentCheck->setChecked(true);
  grid->addWidget(TransparentCheck, 1, 3);
  grid->setColumnStretch(3, 1);
  layout->addWidget(icons);

  RadioGroup1 = new QGroupBox("Wallpaper", Body());
  RadioGroup1->setObjectName("RadioGroup1");
  auto* items = new QVBoxLayout(RadioGroup1);
  const char* const captions[] = {"Stretch to fit optimally", "Center using original size", "Tile using original size",
                                  "Stretch"};
  for (int i = 0; i < 4; ++i) {
    auto* item = new QRadioButton(captions[i], RadioGroup1);
    item->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
    items->addWidget(item);
    RadioGroup1Items[size_t(i)] = item;
  }
  RadioGroup1Items[StretchToFit]->setChecked(true);
  layout->addWidget(RadioGroup1);

  auto* note = new QLabel(
      "Note: The picture becomes the wallpaper of your desktop (GNOME, Cinnamon, MATE, KDE Plasma or Xfce) and "
      "stays until you choose another. The colours of the desktop icon texts are your desktop's own settings: "
      "they are not changed from here.",
      Body());
  note->setWordWrap(true);
  layout->addWidget(note);
  Finish();
}

int TWallpaperOptionsForm::ItemIndex() const {
  for (int i = 0; i < 4; ++i)
    if (RadioGroup1Items[size_t(i)]->isChecked()) return i;
  return StretchToFit;
}

void TWallpaperOptionsForm::SetItemIndex(int Index) {
  if (Index < 0 || Index >= 4) return;
  RadioGroup1Items[size_t(Index)]->setChecked(true);
}

}  // namespace velmora
