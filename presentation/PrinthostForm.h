#pragma once
// TPrinthostForm: the window a conducted show plays in. The main window's page surface is
// placed in Panel1; a frame of 5 pixels lets the user drag a windowed show around, and the
// label "The End" stands over the page when the show has reached its last page.
#include <QPoint>
#include <QWidget>

class QLabel;

namespace velmora {

class TColorBevel;

class TPrinthostForm : public QWidget {
  Q_OBJECT
 public:
  explicit TPrinthostForm(QWidget* Parent = nullptr);

  QWidget* Panel1 = nullptr;
  QLabel* Label1 = nullptr;  // "The End"
  bool Draggable = true;
  bool Framed = true;

  void DisableDragging() { Draggable = false; }
  void FormResize();
  // "The End" over the full width of Within, vertically centred, in front.
  void ShowTheEnd(QWidget* Within);
  void HideTheEnd();
  // The label back in the host (hidden), wherever ShowTheEnd put it.
  void ReclaimTheEnd();
  void SetColor(const QColor& Colour);

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;

 private:
  QPoint dragOrigin_;
};

}  // namespace velmora
