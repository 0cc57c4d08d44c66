#pragma once
// TFilePropertiesForm: where a picture file is, its type, its pixels and its size, filled
// in by the opener. A sizeable tool window with "OK" only; its size is kept like the
// option dialogs' state.
#include "dialogs/PersistentDialogU.h"

class QLabel;

namespace velmora {

class TFilePropertiesForm : public TPersistentDialog {
  Q_OBJECT
 public:
  explicit TFilePropertiesForm(const QString& StateFolder = {}, QWidget* Parent = nullptr);

  // Shows the file's name and its full path, marked when the file could not be read. A
  // path too long for the window is elided in the middle, so its start and the file name
  // stay in sight; the whole path is the location's tool tip. The window grows to show
  // it where the work area allows.
  void SetLocation(const QString& Path, bool Failed);

  QLabel* FileNamelabel = nullptr;
  QLabel* Locationlabel = nullptr;
  QLabel* Typelabel = nullptr;
  QLabel* PixelsLabel = nullptr;
  QLabel* FilesizeLabel = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;
};

}  // namespace velmora
