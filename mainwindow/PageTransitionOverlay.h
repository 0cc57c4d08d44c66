#pragma once
// The animation at a page change in the window: the picture of the page area taken before
// and after the change, and the overlay that shows the animation above the page's
// controls while they already hold the new page. Which kind plays is chosen in
// page/PageTransition.h.
#include <QImage>
#include <QRect>
#include <QWidget>

#include "foundations/TransitionTypes.h"
#include "foundations/Transitions.h"
#include "page/PageTransition.h"
#include "platform/Bitmap.h"

namespace velmora {

// The window's Area (client coordinates of Client) as it would be painted now, the
// background and every shown child included, in 32-bit pixels, into Into. Into's memory
// is used again when it has the size and is not shared: a fresh full-screen picture costs
// more in first touches of its memory than the painting itself.
void GrabPageArea(QWidget* Client, const QRect& Area, QImage& Into);

// Lies above the page while a page change animates: first it shows the old page, then the
// transition's frames; the controls below already hold the new page and show once it
// goes. GUI thread only.
class PageTransitionOverlay : public QWidget {
  Q_OBJECT

 public:
  explicit PageTransitionOverlay(QWidget* Parent);
  ~PageTransitionOverlay() override;

  // Covers Area (parent coordinates) with Picture, above its siblings.
  void Cover(const QRect& Area, const QImage& Picture);
  // Plays Kind from Old to New over the covered area, Ms milliseconds, each changed area
  // repainted at once. True when the step hook aborted it or a later page change
  // stopped it.
  bool Play(TBitmap Old, TBitmap New, TTransitions Kind, int Ms, const TransitionServices& Services);
  // Ends an animation under way at its next step: a newer page change has come.
  void StopRunning();
  bool Running() const { return running_ != nullptr; }
  void Uncover();

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QImage cover_;
  // The frames' memory of the page change before, kept for the next one.
  QImage spare_;
  TransitionCanvas* running_ = nullptr;
};

}  // namespace velmora
