// The transition a page change plays.
#include "page/PageTransition.h"

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/FakeClock.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::ScriptedRng;

namespace {

TTransitionSet Kinds(std::initializer_list<TTransitions> kinds) {
  TTransitionSet s;
  for (TTransitions k : kinds) s.Include(k);
  return s;
}

TEST(ChoosePageTransition, Cases) {
  struct Case {
    const char* name;
    PageTransitionInput in;
    std::vector<int> script;  // the integers the random source answers
    TTransitions kind;
    int time;                 // of the set the kind came from
    std::vector<int> draws;   // the ranges asked for, one per draw
  };
  const TTransitionSet fadeAndSpot = Kinds({trFade, trSpotFade});
  auto in = [](bool shown, bool playing, bool rehearsing, TTransitionSet album, int albumTime, TTransitionSet page,
               int pageTime) {
    PageTransitionInput i;
    i.TransitionsShown = shown;
    i.ShowPlaying = playing;
    i.Rehearsing = rehearsing;
    i.AlbumTransitions = album;
    i.AlbumTransitTime = albumTime;
    i.PageTransitions = page;
    i.PageTransitTime = pageTime;
    return i;
  };
  const Case cases[] = {
      {"transitions not shown draw nothing", in(false, false, false, fadeAndSpot, 1800, {}, 0), {}, trNone, 1800, {}},
      {"the album's set outside a show", in(true, false, false, fadeAndSpot, 1800, Kinds({trRectIn}), 500), {1},
       trSpotFade, 1800, {2}},
      {"an empty set draws nothing", in(true, false, false, {}, 1800, fadeAndSpot, 500), {}, trNone, 1800, {}},
      {"a time of 0 draws nothing", in(true, false, false, fadeAndSpot, 0, fadeAndSpot, 500), {}, trNone, 0, {}},
      {"a negative time draws nothing", in(true, false, false, fadeAndSpot, -5, fadeAndSpot, 500), {}, trNone, -5, {}},
      {"a set of none only changes the page without animation",
       in(true, false, false, Kinds({trNone}), 1800, {}, 0), {0}, trNone, 1800, {1}},
      {"none drawn from a larger set is no animation", in(true, false, false, Kinds({trNone, trFade}), 1800, {}, 0),
       {0}, trNone, 1800, {2}},
      {"bits beyond the thirteen kinds are never drawn",
       in(true, false, false, TTransitionSet::FromMask(0xFFFF0000u | (1u << trZoomFade)), 1800, {}, 0), {0},
       trZoomFade, 1800, {1}},
      {"a playing show takes the page's set and time", in(true, true, false, fadeAndSpot, 1800, Kinds({trRectIn}), 500),
       {0}, trRectIn, 500, {1}},
      {"a rehearsal takes the page's set and time", in(true, false, true, fadeAndSpot, 1800, Kinds({trPaintDrop}), 700),
       {0}, trPaintDrop, 700, {1}},
      {"a page time of 0 in a show draws nothing", in(true, true, false, fadeAndSpot, 1800, fadeAndSpot, 0), {},
       trNone, 0, {}},
      {"rehearsing a playing show wipes left to right with the page's time",
       in(true, true, true, fadeAndSpot, 1800, Kinds({trFade}), 900), {0}, trLeftRight, 900, {1}},
  };
  for (const Case& c : cases) {
    ScriptedRng rng;
    rng.Integers.assign(c.script.begin(), c.script.end());
    EXPECT_EQ(ChoosePageTransition(c.in, rng), c.kind) << c.name;
    EXPECT_EQ(rng.Draws, c.draws) << c.name;
    EXPECT_EQ(PageTransitionFor(c.in).Time, c.time) << c.name;
  }
}

TEST(ChoosePageTransition, EveryKindOfTheSetCanBeDrawn) {
  const TTransitionSet set = Kinds({trTopBottom, trFade, trRandomBlocks, trZoomFade});
  PageTransitionInput in;
  in.TransitionsShown = true;
  in.AlbumTransitions = set;
  in.AlbumTransitTime = 1000;
  TTransitionSet seen;
  for (int i = 0; i < 4; ++i) {
    ScriptedRng rng;
    rng.Integers = {i};
    seen.Include(ChoosePageTransition(in, rng));
  }
  EXPECT_EQ(seen, set);
}

}  // namespace
