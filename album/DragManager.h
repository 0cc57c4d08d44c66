#pragma once
// An in-process drag of one control over the controls of our own windows: on every mouse
// move the control under the mouse is asked whether it accepts the dragged one (DragOver),
// the cursor shows the answer, a release over an accepting control drops there (DragDrop),
// and the dragged control always hears the end (EndDrag, with the target or nil).
//
// Qt's own drag and drop carries data between applications and runs its own loop; the
// light table wants control-to-control drags with handlers that draw and scroll while the
// mouse moves, so it gets this small manager instead. GUI thread only.
#include <QCursor>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>

class QWidget;

namespace velmora {

// One question of a drag: may Source be dropped on Sender at Pos (Sender's coordinates)?
struct DragOverEvent {
  QWidget* Sender = nullptr;
  QWidget* Source = nullptr;
  QPoint Pos;
  QPoint GlobalPos;
  bool Accept = false;
  // The cursor shown while Sender accepts; a handler may choose another.
  QCursor Cursor = QCursor(Qt::DragMoveCursor);
};

struct DragHandlers {
  std::function<void(DragOverEvent&)> DragOver;
  // Source dropped on Sender at Pos (Sender's coordinates).
  std::function<void(QWidget* Sender, QWidget* Source, QPoint Pos, QPoint GlobalPos)> DragDrop;
  // The drag of Sender ended; Target is where it was dropped, nil when nowhere or cancelled.
  std::function<void(QWidget* Sender, QWidget* Target, QPoint GlobalPos)> EndDrag;
  bool Empty() const { return !DragOver && !DragDrop && !EndDrag; }
};

// Controls of our own carry their drag handlers; other widgets (a scroll box, say) get them
// through DragManager::SetHandlers.
class DragClient {
 public:
  virtual ~DragClient() = default;
  DragHandlers Drag;
};

class DragManager : public QObject {
  Q_OBJECT

 public:
  // The manager of the process, made on first use.
  static DragManager& Instance();

  void SetHandlers(QWidget* Control, const DragHandlers& Handlers);
  void ClearHandlers(QWidget* Control);
  // The handlers of Control (its own or registered), nil when none.
  DragHandlers* HandlersOf(QWidget* Control);

  // Starts dragging Source at once from GlobalPos. The mouse is followed until the left
  // button is released (a drop) or Esc or the right button cancels the drag.
  void BeginDrag(QWidget* Source, QPoint GlobalPos);
  bool Dragging() const { return !source_.isNull(); }
  QWidget* Source() const { return source_; }
  // The control under GlobalPos that has drag handlers, nil when none.
  QWidget* FindDragTarget(QPoint GlobalPos) const;

  // The steps of a drag, driven by the mouse; callable directly (tests, keyboard).
  void DragTo(QPoint GlobalPos);
  void Drop(QPoint GlobalPos);
  void Cancel();

  // The cursor while nothing accepts.
  static QCursor NoDropCursor();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  DragManager();
  void Finish(QWidget* Target, QPoint GlobalPos);

  QPointer<QWidget> source_;
  QPointer<QWidget> target_;  // the control under the mouse, when it accepts
  QHash<QWidget*, DragHandlers> registered_;
  QPoint lastPos_;
  bool overrideCursor_ = false;
};

// The cursors of the light table, drawn here: a vertical split with arrows both ways, and
// two opposed arrows for swapping two pictures.
QCursor SplitCursor();
QCursor ExchangeCursor();

}  // namespace velmora
