#include "mainwindow/HintU.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

QString SizeHintText(int Width, int Height) { return QString::number(Width) + 'x' + QString::number(Height); }

THintForm::THintForm(QWidget* Parent)
    : QWidget(Parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("HintForm");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
  colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
  setPalette(colours);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 3, 6, 3);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  layout->addWidget(Label1);
}

void THintForm::ShowSize(QPoint GlobalPos, int Width, int Height) {
  Label1->setText(SizeHintText(Width, Height));
  adjustSize();
  move(GlobalPos);
  show();
  raise();
}

}  // namespace velmora
