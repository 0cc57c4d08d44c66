#include "export/PrintPreviewU.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundations/BitmapContainer.h"

namespace velmora {

namespace {
constexpr int kPanelHeight = 41;
}

TPrintPreviewForm::TPrintPreviewForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName("PrintPreviewForm");
  setWindowTitle("Print Preview");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BitmapContainer1 = new TBitmapContainer(this);
  BitmapContainer1->setObjectName("BitmapContainer1");
  layout->addWidget(BitmapContainer1, 1);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(kPanelHeight);
  auto* buttons = new QHBoxLayout(Panel1);
  buttons->addStretch(1);
  OKButton = new QPushButton("OK", Panel1);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  CancelButton = new QPushButton("Cancel", Panel1);
  CancelButton->setObjectName("CancelButton");
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  buttons->addStretch(1);
  layout->addWidget(Panel1);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

int TPrintPreviewForm::PanelHeight() const { return kPanelHeight; }

}  // namespace velmora
