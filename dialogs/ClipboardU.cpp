#include "dialogs/ClipboardU.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velmora {

TClipBoardForm::TClipBoardForm(const QString& StateFolder, QWidget* Parent)
    : TPersistentDialog(StateFolder, Parent) {
  setWindowTitle("Clipboard");
  auto* body = new QVBoxLayout(Body());
  auto* group = new QGroupBox("Copy to Clipboard Options", Body());
  auto* g = new QVBoxLayout(group);
  OriginalRB = new QRadioButton("Copy in Original Size", group);
  OriginalRB->setObjectName("OriginalRB");
  ShownRB = new QRadioButton("Copy as Shown", group);
  ShownRB->setObjectName("ShownRB");
  ShownRB->setChecked(true);
  g->addWidget(OriginalRB);
  g->addWidget(ShownRB);
  body->addWidget(group);
  Finish();
}

bool TClipBoardForm::OriginalSize() const { return OriginalRB->isChecked(); }

}  // namespace velmora
