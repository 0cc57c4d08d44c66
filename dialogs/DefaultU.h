#pragma once
// TDefaultForm: the plain window the CD tips window is built on: a fixed client size and
// Arial 13 pixels, nothing else.
#include <QWidget>

namespace velmora {

class TDefaultForm : public QWidget {
  Q_OBJECT
 public:
  explicit TDefaultForm(QWidget* Parent = nullptr);
};

}  // namespace velmora
