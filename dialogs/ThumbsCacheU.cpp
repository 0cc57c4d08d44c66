#include "dialogs/ThumbsCacheU.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/ScreenInfo.h"

namespace velmora {

TThumbsCacheForm::TThumbsCacheForm(const QString& StateFolder, QWidget* Parent) : TPersistentDialog(StateFolder, Parent) {
  setWindowTitle("Thumb Cache Settings");
  auto* body = new QVBoxLayout(Body());
  auto* text = new QLabel(
      "Album thumbnails are kept in one cache file. When it grows beyond the limit, the thumbnails "
      "used least recently are removed after an album has been loaded.",
      Body());
  text->setWordWrap(true);
  text->setMinimumWidth(340);
  body->addWidget(text);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel("Cache size limit (MB):", Body());
  SpinEdit1 = new QSpinBox(Body());
  SpinEdit1->setObjectName("SpinEdit1");
  SpinEdit1->setRange(16, 1000000);
  SpinEdit1->setValue(64);
  label->setBuddy(SpinEdit1);
  row->addWidget(label);
  row->addWidget(SpinEdit1);
  row->addStretch(1);
  body->addLayout(row);
  CheckBox1 = new QCheckBox("Keep thumbnails permanently in a folder", Body());
  CheckBox1->setObjectName("CheckBox1");
  body->addWidget(CheckBox1);
  Finish();
  const QRect work = QtScreenInfo().WorkArea();
  move(work.center() - QPoint(width() / 2, height() / 2));
}

}  // namespace velmora
