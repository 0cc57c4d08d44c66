#pragma once
// TAboutBox: the about frame with an OK button. The viewer's box is its own: borderless,
// in its own colours, centred on the main window, and naming the viewer in its version
// label.
#include <QDialog>

class QPushButton;

namespace velmora {

class Shell;
class TAboutFrame;

// What the viewer's box shows in the frame's version label.
extern const char* const kTrellanVersion;

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  // Links: where the frame's link opens; nullptr: the desktop.
  TAboutBox(bool Viewer, Shell* Links, QWidget* Parent = nullptr);

  void FormShow();

  QWidget* Panel1 = nullptr;
  TAboutFrame* AboutFrame1 = nullptr;
  QPushButton* OKButton = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  bool viewer_;
};

}  // namespace velmora
