#pragma once
// Editing the album page by hand (MainFormPageEdit.cpp): the stretch handle over a page
// picture or description, the dragged bounds stored back into the picture's placement,
// the page title edited in place, the overlap check and the page layout files.
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

class QLabel;
class QMouseEvent;
class QWidget;

namespace velmora {

class TMainForm;
class TMyHandle;

class PageEditor {
 public:
  explicit PageEditor(TMainForm& Form);
  ~PageEditor();
  PageEditor(const PageEditor&) = delete;
  PageEditor& operator=(const PageEditor&) = delete;

  void Wire();
  // Lets go of whatever the handle holds ("Exit Size/Move").
  void acStretchhandleExitExecute();
  // The green overlap marks go with the page they were drawn for.
  void ClearOverlapMarks();

  // The mouse on the page's controls: Slot 1..4, Point in client coordinates.
  void Image1MouseDown(int Slot, Qt::MouseButton Button, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers,
                       QPoint Point);
  void Descriptionlabel1MouseDown(int Slot, Qt::MouseButton Button, Qt::MouseButtons Buttons,
                                  Qt::KeyboardModifiers Modifiers);
  void Label1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers);
  // Turns a page control's bounds into its picture's placement.
  void StoreControlPlacement(QWidget* Control);

  void acSizeMoveImageExecute();
  void acSizeMoveDescriptionExecute();
  void acDisableSizeMoveExecute();
  void acCheckOverlayExecute();
  void acSaveLayoutExecute();
  void acLoadLayoutExecute();
  // Applies the ".lay" file FileName to the page of the selected picture; false (said)
  // when the file cannot be used, with nothing changed.
  bool ApplyLayoutFile(const QString& FileName);

  TMyHandle* StretchHandle1 = nullptr;
  // The box of the picture on the handle when it was taken up or last stored (page
  // coordinates): a resize scales the description's offsets by the change from it.
  QRect HandleBox;
  // Set when the handle is pressed: releasing it then stores the placements.
  bool HandleDragged = false;

 private:
  bool PageBusy() const;
  bool SizeMoveDisabled() const;
  QRect PageBoxOf(const QWidget* Control) const;
  // The slot (1..4) that shows the selected picture; 0 when none does.
  int SelectedSlot() const;
  void StretchHandle1MouseDown(QMouseEvent* Event);
  void StretchHandle1MouseMove(QMouseEvent* Event);
  void StretchHandle1MouseUp(QMouseEvent* Event);
  // A notice that closes by itself, or the message when info messages are shown.
  void Tell(const QString& Message, const QString& Notice);

  TMainForm& form_;
  QLabel* hintForm_ = nullptr;  // the size while dragging
  QList<QRect> overlapMarks_;   // shown in the screen overlay, in screen coordinates
};

}  // namespace velmora
