#pragma once
// The animation at a page change: which transition a page change plays (a plain choice,
// run as a table in the tests), the picture of the page area taken before and after the
// change, and the overlay that shows the animation above the page's controls while they
// already hold the new page.
#include <QImage>
#include <QRect>
#include <QWidget>

#include "foundations/TransitionTypes.h"
#include "foundations/Transitions.h"
#include "platform/Bitmap.h"
#include "platform/Clock.h"

namespace velmora {

// What decides a page change's transition.
struct PageTransitionInput {
  bool TransitionsShown = false;  // "Show enabled viewer transitions"
  bool ShowPlaying = false;
  bool Rehearsing = false;
  TTransitionSet AlbumTransitions;
  int AlbumTransitTime = 0;
  TTransitionSet PageTransitions;
  int PageTransitTime = 0;
};

// The kinds a page change may draw from and its time: outside a show the album's set and
// time; in a show or a rehearsal the page's own, except that a rehearsal of a playing
// show always wipes from left to right (with the page's time).
struct PageTransitionSet {
  TTransitionSet Set;
  int Time = 0;
  bool operator==(const PageTransitionSet&) const = default;
};
PageTransitionSet PageTransitionFor(const PageTransitionInput& In);

// The kind a page change plays: trNone when transitions are not shown, the set is empty or
// the time is not above 0; else one kind of the set, each equally likely, from a single
// draw (so a set holding nothing drawable cannot keep the page change waiting). A drawn
// trNone means no animation.
TTransitions ChoosePageTransition(const PageTransitionInput& In, Rng& Random);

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
  TransitionCanvas* running_ = nullptr;
};

}  // namespace velmora
