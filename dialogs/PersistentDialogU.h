#pragma once
// TPersistentDialog: the base of the option dialogs. It remembers the values of its controls
// between openings in a small state file, "<class name>.dfm" in a folder the opener names
// (usually the run's temp folder, so the values last one run), and opens beside the mouse
// cursor.
//
// The state is the user value of every named child control (the property Qt marks as USER:
// a check box's "checked", a spin box's "value", a line edit's "text", a colour button's
// "color", ...) and the dialog's size, written as ini text. It is written only when the
// dialog is accepted (SaveState, called by the base's accept), never from a destructor, so a
// cancelled dialog leaves the values of the last accepted one. A state file that cannot be
// read is deleted and the dialog keeps its design values.
//
// Descendants build their controls in their constructor, inside Body(), and call Finish()
// last; Finish() restores the state, runs FormCreate() and places the window.
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QPushButton;
class QVBoxLayout;
class QWidget;

namespace velmora {

class TPersistentDialog : public QDialog {
  Q_OBJECT

 public:
  // stateFolder: where the state file lives; empty keeps no state.
  explicit TPersistentDialog(const QString& stateFolder = {}, QWidget* parent = nullptr);

  QString StateFolder;

  // The position of a width x height window beside the cursor: left of it when there is
  // room, else right of it; vertically centred on it unless that would start at 0 or above.
  static QPoint PlaceBesideCursor(QPoint cursor, int width, int height);

  // StateFolder + "/" + class name + ".dfm"; empty without a folder.
  QString StateFileName() const;
  // Write the named controls' values; false (and nothing written) without a folder that
  // exists, or when the write fails. Atomic: a temporary renamed over the old file.
  bool SaveState();
  // Read them back; false when there is no state. A file that cannot be read is deleted.
  bool LoadState();

  QPushButton* OKButton() const { return OKButton_; }
  QPushButton* CancelButton() const { return CancelButton_; }

  void accept() override;

 protected:
  // The area above the buttons where a descendant lays out its controls.
  QWidget* Body() const { return Body_; }
  // Restore the state, run FormCreate and move the window beside the cursor, kept on the
  // screen's work area. Call once, at the end of the descendant's constructor.
  void Finish();
  // Runs after the state is restored (the values of the last accepted opening are in the
  // controls); descendants derive what depends on them here.
  virtual void FormCreate() {}

 private:
  QWidget* Body_ = nullptr;
  QPushButton* OKButton_ = nullptr;
  QPushButton* CancelButton_ = nullptr;
};

}  // namespace velmora
