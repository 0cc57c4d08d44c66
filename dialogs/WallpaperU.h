#pragma once
// TWallpaperOptionsForm "Wallpaper Options": the colours of the desktop's icon texts and
// how a picture is made the desktop wallpaper.
#include <array>

#include "dialogs/PersistentDialogU.h"

class QCheckBox;
class QGroupBox;
class QRadioButton;

namespace velmora {

class TColorDialog;
class TColorPickGroupButton;

class TWallpaperOptionsForm : public TPersistentDialog {
  Q_OBJECT

 public:
  // How the picture covers the desktop: the index of the "Wallpaper" choice.
  enum WallpaperStyle { StretchToFit = 0, CenterOriginal = 1, TileOriginal = 2, Stretch = 3 };

  explicit TWallpaperOptionsForm(const QString& stateFolder = {}, TColorDialog* colorDialog = nullptr,
                                 QWidget* parent = nullptr);

  TColorPickGroupButton* TextColorBtn;
  TColorPickGroupButton* BgColorBtn;
  QCheckBox* TransparentCheck;
  QGroupBox* RadioGroup1;
  std::array<QRadioButton*, 4> RadioGroup1Items;

  // The chosen item of RadioGroup1, 0..3.
  int ItemIndex() const;
  void SetItemIndex(int Index);
};

}  // namespace velmora
