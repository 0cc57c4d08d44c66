#include "presentation/AviUpdateU.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "export/AviThread.h"
#include "platform/ScreenInfo.h"

namespace velmora {

TAviUpdateForm::TAviUpdateForm(QWidget* Parent) : QWidget(Parent, Qt::Tool) {
  setWindowTitle("AVI-Writer Progress");
  resize(454, 76);
  auto* grid = new QGridLayout(this);
  Label1 = new QLabel(this);
  Label1->setTextFormat(Qt::PlainText);  // the video's file name
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  QPalette blue = Label1->palette();
  blue.setColor(QPalette::WindowText, Qt::blue);
  Label1->setPalette(blue);
  Label2 = new QLabel("Initializing .. ", this);
  Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setRange(0, 100);
  Button1 = new QPushButton("Cancel", this);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Label2, 0, 1);
  grid->addWidget(ProgressBar1, 1, 0);
  grid->addWidget(Button1, 1, 1);
  connect(Button1, &QPushButton::clicked, this, [this] {
    if (OnCancel) OnCancel();
  });
  move(QtScreenInfo().ScreenSize().width() - width(), 0);
}

bool TAviUpdateForm::event(QEvent* e) {
  if (UserMessageEvent* m = AsUserMessage(e); m && m->Msg() == WM_AVIPROGRESS) {
    Label2->setText(m->WParam() == 0 ? "Adding video frames .. " : "Writing final file .. ");
    if (m->LParam() > ProgressBar1->maximum()) ProgressBar1->setMaximum(int(m->LParam()));
    ProgressBar1->setValue(int(m->LParam()));
    m->SetResult(1);
    return true;
  }
  return QWidget::event(e);
}

}  // namespace velmora
