#include "presentation/PrinthostForm.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace velmora {

TPrinthostForm::TPrinthostForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("PrinthostForm");
  setAutoFillBackground(true);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Label1 = new QLabel("The End", this);
  Label1->setObjectName("Label1");
  QFont font("Comic Sans MS");
  font.setPixelSize(80);
  Label1->setFont(font);
  QPalette p = Label1->palette();
  p.setColor(QPalette::WindowText, Qt::white);
  Label1->setPalette(p);
  Label1->setAttribute(Qt::WA_TranslucentBackground);
  Label1->setAlignment(Qt::AlignCenter);
  Label1->adjustSize();
  Label1->hide();
  setCursor(Qt::PointingHandCursor);
  Panel1->setCursor(Qt::ArrowCursor);
}

void TPrinthostForm::SetColor(const QColor& Colour) {
  QPalette p = palette();
  p.setColor(QPalette::Window, Colour);
  setPalette(p);
}

void TPrinthostForm::FormResize() {
  if (Framed) Panel1->setGeometry(5, 5, width() - 10, height() - 10);
  else Panel1->setGeometry(rect());
}

void TPrinthostForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FormResize();
}

void TPrinthostForm::ShowTheEnd(QWidget* Within) {
  if (!Within) Within = Panel1;
  Label1->setParent(Within);
  Label1->adjustSize();
  Label1->setGeometry(0, (Within->height() - Label1->height()) / 2, Within->width(), Label1->height());
  Label1->raise();
  Label1->show();
}

void TPrinthostForm::HideTheEnd() { Label1->hide(); }

void TPrinthostForm::ReclaimTheEnd() {
  Label1->hide();
  if (Label1->parentWidget() != this) Label1->setParent(this);
}

void TPrinthostForm::paintEvent(QPaintEvent*) {
  if (!Framed) return;
  // The raised frame round the page, in shades of the window's colour.
  QPainter painter(this);
  const QColor c = palette().color(QPalette::Window);
  painter.setPen(c.lighter(150));
  painter.drawLine(0, 0, width() - 1, 0);
  painter.drawLine(0, 0, 0, height() - 1);
  painter.setPen(c.darker(150));
  painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
  painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

void TPrinthostForm::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) dragOrigin_ = Event->position().toPoint();
}

void TPrinthostForm::mouseMoveEvent(QMouseEvent* Event) {
  // A full-screen show stands where it is.
  if (!Draggable || !(Event->buttons() & Qt::LeftButton)) return;
  move(pos() + Event->position().toPoint() - dragOrigin_);
}

}  // namespace velmora
