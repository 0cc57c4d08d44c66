#pragma once
// TFindEditorForm: the program that pictures of one type are sent to for editing. Shows
// the program with its icon (in red while it is no executable file), lets the user browse
// for another, pick one of the editors installed or take the desktop's default, and accepts
// only an executable file.
#include <memory>

#include "dialogs/PersistentDialogU.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class DefaultProgram;
class Dialogs;

class TFindEditorForm : public TPersistentDialog {
  Q_OBJECT
 public:
  // Editor: the program used so far; PictureFile: the picture to edit (its extension is
  // in the caption). Lookup and Boxes: nullptr for the desktop's and the process's own.
  TFindEditorForm(const QString& Editor, const QString& PictureFile, DefaultProgram* Lookup = nullptr,
                  Dialogs* Boxes = nullptr, QWidget* Parent = nullptr);
  ~TFindEditorForm() override;

  // The editors installed (full paths), offered in EditorBox; none hides it.
  void SetInstalledEditors(const QStringList& Programs);
  QString Program() const;
  bool MakeDefault() const;

  void BrowseClick();
  void SystemDefaultClick();
  void accept() override;

  QLineEdit* Edit1 = nullptr;
  QLabel* Image1 = nullptr;  // the program's icon
  QPushButton* BrowseButton = nullptr;
  QPushButton* DefaultButton = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QLabel* FrameLabel1 = nullptr;
  QComboBox* EditorBox = nullptr;

 private:
  void ProgramChanged();
  void ChooseProgram(const QString& Program);
  // Shows "Make default for this file type" once the user chose a program (browsed,
  // picked, asked the desktop for or typed one), unless the caller disabled it.
  void OfferDefault();

  QString pictureFile_;
  std::unique_ptr<DefaultProgram> ownLookup_;
  DefaultProgram* lookup_;
  Dialogs* dialogs_;
};

}  // namespace velmora
