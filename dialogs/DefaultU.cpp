#include "dialogs/DefaultU.h"

namespace velmora {

TDefaultForm::TDefaultForm(QWidget* Parent) : QWidget(Parent) {
  QFont f("Arial");
  f.setPixelSize(13);
  setFont(f);
  resize(690, 443);
}

}  // namespace velmora
