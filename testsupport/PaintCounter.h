#pragma once
// Counts the paint events a widget receives, for tests and benchmarks that check how often
// something is drawn: install it with widget->installEventFilter(&counter).
#include <QEvent>
#include <QObject>

namespace velmora::test {

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace velmora::test
