#pragma once
// TColorsForm "Choose Colors and Textures": the album's eight display colours, the shading
// rules that tie the shadows and the bevel to the background colour, and the background
// picture: one of the 21 built-in textures or a picture from disk.
//
// The built-in textures are made in code (BuiltInTexture), the same pixels on every run,
// so albums that name a texture by its number show the same background everywhere.
#include <QString>
#include <array>

#include "dialogs/PersistentDialogU.h"
#include "platform/Bitmap.h"
#include "platform/Colors.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace velmora {

class Dialogs;
class TColorDialog;
class TColorPickGroupButton;
class TFocussedImage;

constexpr int kTextureCount = 21;
constexpr int kTextureSize = 64;
// The tag of a background picture loaded from disk.
constexpr int kDiskTextureTag = 1000;

// Texture Tag (1..21) as a 64 x 64 24-bit bitmap that tiles seamlessly; empty for any
// other tag.
TBitmap BuiltInTexture(int Tag);

class TColorsForm : public TPersistentDialog {
  Q_OBJECT

 public:
  // colorDialog: the dialog all eight buttons share (nullptr: none, clicks do nothing);
  // dialogs: where "Load from Disk" asks for its file and reports one it cannot read.
  explicit TColorsForm(const QString& stateFolder, TColorDialog* colorDialog = nullptr, Dialogs* dialogs = nullptr,
                       QWidget* parent = nullptr);

  TColorPickGroupButton* BackGroundButton;
  TColorPickGroupButton* ThumbsBackgroundButton;
  TColorPickGroupButton* TitleButton;
  TColorPickGroupButton* DescriptionButton;
  TColorPickGroupButton* TitleShadowButton;
  TColorPickGroupButton* DescriptionShadowButton;
  TColorPickGroupButton* BevelButton;
  TColorPickGroupButton* FrameButton;
  QCheckBox* CheckBox1;  // "Use color only"
  QCheckBox* CheckBox2;  // "Use for thumbs, too"
  QCheckBox* CheckBox3;  // title shadow: "Shaded Background"
  QCheckBox* CheckBox4;  // description shadow: "Shaded Background"
  QCheckBox* CheckBox5;  // bevel: "Background Color"
  QScrollArea* ScrollBox1;
  std::array<TFocussedImage*, kTextureCount> Textures;  // tags 1..21
  TFocussedImage* CurrentBg;
  QPushButton* Button1;  // "Load from Disk"
  QLineEdit* Edit1;      // hidden: the disk texture's file name, kept with the state

  // The chosen texture (a thumbnail, or CurrentBg for a picture from disk), or none.
  TFocussedImage* SelectedTexture = nullptr;
  // The file of the picture from disk.
  QString TextureFile;
  // Where the "Load from Disk" dialog starts.
  QString PictureFolder;

  // The background chosen: the selected texture's tag; 0 with "Use color only" or nothing
  // selected.
  int ChosenTag() const;

  // Shows a background as the chosen one: a built-in texture (its thumbnail focussed,
  // shown in CurrentBg and scrolled into view), or the picture from disk in File (shown
  // when it can be read). "Use color only" is unchecked for either. Other tags change
  // nothing.
  void ShowBackground(int Tag, const QString& File = {});

  // The handlers, public so the opener and the tests can drive the form as a user does.
  void CheckBox1Click();
  void FocussedImage5Click(TFocussedImage* Image);
  void Button1Click();
  void BackGroundButtonChangeColor(TColor Colour);
  void CheckBox3Click();
  void CheckBox4Click();
  void CheckBox5Click();

  void accept() override;

 protected:
  void FormCreate() override;

 private:
  // A shade box's button follows the background only while the box is on.
  void ShadeClick(QCheckBox* Box, TColorPickGroupButton* Button, bool Darker);
  // Takes Picture from disk into CurrentBg; false (said to the user) when it cannot be read.
  bool LoadDiskTexture(const QString& File, bool Report);

  Dialogs* dialogs_;
  bool loading_ = true;
};

}  // namespace velmora
