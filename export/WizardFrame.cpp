#include "export/WizardFrame.h"

#include <QFont>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

WizardFrame MakeWizardFrame(QWidget* Dialog) {
  WizardFrame frame;
  frame.Layout = new QVBoxLayout(Dialog);
  frame.StepLabel = new QLabel(Dialog);
  QFont bold = frame.StepLabel->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  frame.StepLabel->setFont(bold);
  frame.Layout->addWidget(frame.StepLabel);
  frame.Pages = new QStackedWidget(Dialog);
  frame.Pages->setObjectName("PageControl1");
  frame.Layout->addWidget(frame.Pages, 1);
  return frame;
}

}  // namespace velmora
