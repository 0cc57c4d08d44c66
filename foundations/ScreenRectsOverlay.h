#pragma once
// A click-through top-level window above all others that shows rectangle outlines in
// screen coordinates. It stands in for XOR drawing on the screen, which a compositor does
// not allow: toggling an outline twice removes it, as drawing it twice with XOR did.
#include <QList>
#include <QRect>
#include <QWidget>

#include "platform/Colors.h"

namespace velmora {

class ScreenRectsOverlay : public QWidget {
  Q_OBJECT

 public:
  struct Outline {
    QRect Rect;
    TColor Colour;
    bool operator==(const Outline&) const = default;
  };

  // The one overlay of the process, created on first use (GUI thread).
  static ScreenRectsOverlay& Instance();

  // Each rectangle's outline in Colour is shown when it was not, hidden when it was. The
  // window covers the shown outlines and is hidden when none is left.
  void Toggle(const QList<QRect>& Rects, TColor Colour);
  const QList<Outline>& Outlines() const { return outlines_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ScreenRectsOverlay();
  void Relayout();

  QList<Outline> outlines_;
};

}  // namespace velmora
