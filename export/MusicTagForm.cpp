#include "export/MusicTagForm.h"

#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velmora {

TMusicTagForm::TMusicTagForm(const QString& StateFolder, QWidget* Parent) : TPersistentDialog(StateFolder, Parent) {
  setObjectName("MusicTagForm");
  setWindowTitle("Background Music Tag");
  auto* body = new QVBoxLayout(Body());
  auto* text = new QLabel(
      "Browsers differ in the tag they play background music with: Internet Explorer plays "
      "the \"BgSound\" tag, most other browsers play the \"Embed\" tag. Many browsers play "
      "music only after the visitor has clicked on the page.",
      Body());
  text->setWordWrap(true);
  text->setMinimumWidth(340);
  body->addWidget(text);
  RadioButton1 = new QRadioButton("BgSound", Body());
  RadioButton1->setObjectName("RadioButton1");
  RadioButton1->setChecked(true);
  RadioButton2 = new QRadioButton("Embed", Body());
  RadioButton2->setObjectName("RadioButton2");
  body->addWidget(RadioButton1);
  body->addWidget(RadioButton2);
  Finish();
}

void TMusicTagForm::SetBgSound(bool BgSound) {
  RadioButton1->setChecked(BgSound);
  RadioButton2->setChecked(!BgSound);
}

bool TMusicTagForm::BgSound() const { return RadioButton1->isChecked(); }

}  // namespace velmora
