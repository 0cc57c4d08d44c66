#pragma once
// Which transition a page change plays: a plain choice from the page's and the album's
// sets, run as a table in the tests. The window's overlay that plays it lives beside the
// window (mainwindow/PageTransitionOverlay.h).
#include "foundations/TransitionTypes.h"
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

}  // namespace velmora
