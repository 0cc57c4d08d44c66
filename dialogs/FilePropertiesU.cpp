#include "dialogs/FilePropertiesU.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace velmora {

TFilePropertiesForm::TFilePropertiesForm(const QString& StateFolder, QWidget* Parent)
    : TPersistentDialog(StateFolder, Parent) {
  setWindowTitle("File Properties");
  setWindowFlag(Qt::Tool);
  setSizeGripEnabled(true);
  // Only the window's size is kept; there is nothing to cancel.
  CancelButton()->hide();
  auto* form = new QFormLayout(Body());
  auto value = [this](QLabel*& label) {
    label = new QLabel(Body());
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
  };
  form->addRow(" Location: ", value(Locationlabel));
  form->addRow(" Type: ", value(Typelabel));
  form->addRow(" Pixels: ", value(PixelsLabel));
  form->addRow(" File size: ", value(FilesizeLabel));
  Body()->setMinimumWidth(360);
  Finish();
}

}  // namespace velmora
