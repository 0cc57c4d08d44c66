#include "dialogs/ThumbSizeU.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/ScreenInfo.h"

namespace velmora {

TThumbSizeForm::TThumbSizeForm(const QString& StateFolder, QWidget* Parent)
    : TPersistentDialog(StateFolder, Parent) {
  setWindowTitle("Set Thumb Size and Quality");
  auto* body = new QVBoxLayout(Body());
  auto* text = new QLabel(
      "Set the thumb size and quality for your album. The size is the width for the album view and "
      "the height for the lighttable view. Pretty looks just like that, but takes longer to make. ",
      Body());
  text->setWordWrap(true);
  text->setMinimumWidth(320);
  body->addWidget(text);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel("Size, between 30 and 180:", Body());
  Updown1 = new QSpinBox(Body());
  Updown1->setObjectName("Updown1");
  Updown1->setRange(30, 180);
  Updown1->setValue(110);
  label->setBuddy(Updown1);
  row->addWidget(label);
  row->addWidget(Updown1);
  row->addStretch(1);
  body->addLayout(row);
  CheckBox1 = new QCheckBox("Pretty", Body());
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setChecked(true);
  body->addWidget(CheckBox1);
  Finish();
  const QRect work = QtScreenInfo().WorkArea();
  move(work.center() - QPoint(width() / 2, height() / 2));
}

}  // namespace velmora
