// The conductor's arithmetic: grid texts, music events, fitting to music, the rehearsal's
// clock and the music list table.
#include <gtest/gtest.h>

#include "presentation/ConductorTimings.h"

using namespace velmora;

namespace velmora {
static bool operator==(const MusicEntry& a, const MusicEntry& b) { return a.File == b.File && a.StartPage == b.StartPage; }
}  // namespace velmora

namespace {

TTransitionSet Kinds(std::initializer_list<int> kinds) { return TransitionSetOfKinds(std::vector<int>(kinds)); }

// ---------------------------------------------------------------- grid texts

TEST(KindsColumn, ListsTheKindsJoinedWithoutATrailingSeparator) {
  struct Case {
    const char* name;
    TTransitionSet set;
    const char* text;
  } cases[] = {
      {"none", TTransitionSet(), ""},
      {"only trNone", Kinds({0}), "0"},
      {"three", Kinds({12, 1, 5}), "1, 5, 12"},
      {"all", TTransitionSet::Range(0, 12), "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12"},
  };
  for (const Case& c : cases) EXPECT_EQ(TransitionKindsText(c.set), c.text) << c.name;
}

TEST(KindsColumn, ReadsBackOnlyTheThirteenKinds) {
  struct Case {
    const char* name;
    const char* text;
    TTransitionSet set;
  } cases[] = {
      {"as written", "1, 5, 12", Kinds({1, 5, 12})},
      {"trailing separator", "1, 5, ", Kinds({1, 5})},
      {"no blanks", "3,4", Kinds({3, 4})},
      {"beyond the kinds", "4, 13, 15, 16, -1", Kinds({4})},
      {"words", "fade, 2", Kinds({2})},
      {"empty", "", TTransitionSet()},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTransitionKinds(c.text).Mask(), c.set.Mask()) << c.name;
  // Kinds 13 to 15 fit the stored 16-bit mask but are no transition.
  EXPECT_EQ(TransitionSetOfKinds({13, 14, 15}).Mask(), 0);
}

TEST(TimingCells, NonPositiveOrUnreadableShowTimesGiveTheDefault) {
  struct Case {
    const char* name;
    const char* text;
    int show;
    int transit;
  } cases[] = {
      {"number", "4500", 4500, 4500},
      {"blank around", " 700 ", 700, 700},
      {"zero", "0", kDefaultShowTime, 0},
      {"negative", "-20", kDefaultShowTime, -20},
      {"text", "abc", kDefaultShowTime, kDefaultTransitTime},
      {"empty", "", kDefaultShowTime, kDefaultTransitTime},
      {"thousands comma", "8,000", kDefaultShowTime, kDefaultTransitTime},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseShowTime(c.text), c.show) << c.name;
    EXPECT_EQ(ParseTransitTime(c.text), c.transit) << c.name;
  }
}

TEST(TimingCells, ARowRoundTrips) {
  const PageTiming t{2500, 700, Kinds({0, 4, 11})};
  EXPECT_EQ(TimingOfRow(RowOf(t)), t);
}

// ---------------------------------------------------------------- music events

TEST(MusicEvents, StartsStopsAndFades) {
  struct Case {
    const char* name;
    std::vector<int> show;
    TMusicList list;
    std::vector<int64_t> lengths;
    std::vector<QString> cells;
    std::vector<bool> fades;
  } cases[] = {
      {"longer than all pages, no later start: no stop, no fade",
       {1000, 1000, 1000}, {{"a", 0}}, {10000}, {"Start of 1", "", ""}, {false, false, false}},
      {"ends exactly with its start page", {3000, 1000}, {{"a", 0}}, {3000}, {"Stop of 1 Start of 1", ""}, {false, false}},
      {"one music stops where the next starts",
       {1000, 1000, 1000}, {{"a", 1}, {"b", 1}}, {500, 5000}, {"", "Stop of 1 Start of 2", ""}, {false, false, false}},
      {"cut short by the next start: faded on its own page",
       {1000, 1000, 1000}, {{"a", 0}, {"b", 1}}, {1500, 500}, {"Start of 1", "Stop of 2 Start of 2", ""}, {true, false, false}},
      {"runs into the next music: faded",
       {1000, 1000, 1000, 1000}, {{"a", 0}, {"b", 2}}, {9000, 100}, {"Start of 1", "", "Stop of 2 Start of 2", ""},
       {false, true, false, false}},
      {"stops within the pages", {1000, 1000, 1000}, {{"a", 0}}, {1500}, {"Start of 1", "Stop of 1 ", ""}, {false, false, false}},
      {"unmeasured music stops at once", {1000, 1000}, {{"a", 1}}, {0}, {"", "Stop of 1 Start of 1"}, {false, false}},
      {"start beyond the pages is left out", {1000}, {{"a", 5}}, {100}, {""}, {false}},
      {"a start before the first page is the first page", {1000, 1000}, {{"a", -1}}, {100}, {"Stop of 1 Start of 1", ""},
       {false, false}},
  };
  for (const Case& c : cases) {
    const MusicEvents e = ComputeMusicEvents(c.show, c.list, c.lengths);
    EXPECT_EQ(e.Cells, c.cells) << c.name;
    EXPECT_EQ(e.MusicFade, c.fades) << c.name;
  }
}

TEST(MusicEntries, TheEntryCoveringAPageAndWhereItsMusicStands) {
  const TMusicList list{{"a", 0}, {"b", 2}, {"c", 2}, {"d", 5}};
  EXPECT_EQ(MusicEntryFor(list, 0), 0);
  EXPECT_EQ(MusicEntryFor(list, 1), 0);
  EXPECT_EQ(MusicEntryFor(list, 3), 1) << "the first in list order of equal starts";
  EXPECT_EQ(MusicEntryFor(list, 9), 3);
  EXPECT_EQ(MusicEntryFor(TMusicList{{"x", 3}}, 1), -1);
  const std::vector<int> show{1000, 2000, 3000, 4000};
  EXPECT_EQ(MusicOffsetAt(show, 1, 3), 5000);
  EXPECT_EQ(MusicOffsetAt(show, 2, 2), 0);
  EXPECT_EQ(MusicTicks(show, 1, 9000), (std::vector<int64_t>{2000, 5000}));
  EXPECT_EQ(MusicTicks(show, 0, 100000), (std::vector<int64_t>{1000, 3000, 6000, 10000}));
}

// ---------------------------------------------------------------- fitting

using Lengths = std::vector<std::optional<int64_t>>;

TEST(FitToMusic, SpreadsEachMusicOverItsPages) {
  struct Case {
    const char* name;
    std::vector<int> show;
    TMusicList list;
    Lengths lengths;
    bool allowChange;
    int pause;
    std::vector<int> fitted;
    std::vector<int> starts;
  } cases[] = {
      {"three pages, 9000 ms", {8000, 8000, 8000}, {{"a", 0}}, {9000}, false, 0, {3000, 3000, 3000}, {0}},
      {"three pages, 10000 ms: the last takes the rest", {8000, 8000, 8000}, {{"a", 0}}, {10000}, false, 0,
       {3333, 3333, 3334}, {0}},
      {"the pause counts", {1, 1}, {{"a", 0}}, {3000}, false, 1000, {2000, 2000}, {0}},
      {"pages before the first music keep theirs", {5000, 8000, 8000, 8000}, {{"a", 1}, {"b", 3}}, {4000, 1000}, false, 0,
       {5000, 2000, 2000, 1000}, {1, 3}},
      {"a music on the last page of a one-page album", {8000}, {{"a", 0}}, {6000}, false, 0, {6000}, {0}},
      {"silent music keeps the default", {1000, 1000}, {{"a", 0}}, {0}, false, 0, {kDefaultShowTime, kDefaultShowTime}, {0}},
      {"start pages moved by length", {1, 1, 1, 1, 1, 1}, {{"a", 0}, {"b", 0}}, {10000, 5000}, true, 0,
       {2000, 2000, 2000, 2000, 2000, 5000}, {0, 5}},
      {"four pages, 11 ms: the times add up", {8000, 8000, 8000, 8000}, {{"a", 0}}, {11}, false, 0, {2, 3, 3, 3}, {0}},
      {"three pages, one ms each", {8000, 8000, 8000}, {{"a", 0}}, {3}, false, 0, {1, 1, 1}, {0}},
  };
  for (const Case& c : cases) {
    const MusicFit fit = FitToMusic(c.show, c.list, c.lengths, c.allowChange, c.pause);
    EXPECT_EQ(fit.Message, QString()) << c.name;
    EXPECT_EQ(fit.ShowTimes, c.fitted) << c.name;
    std::vector<int> starts;
    for (const MusicEntry& e : fit.List) starts.push_back(e.StartPage);
    EXPECT_EQ(starts, c.starts) << c.name;
  }
}

// The times of a range always add up to its music, down to a millisecond a page.
TEST(FitToMusic, TheTimesOfARangeAddUpToItsMusic) {
  struct Case {
    const char* name;
    int64_t total;
    int count;
    std::optional<std::vector<int>> times;
  } cases[] = {
      {"even", 9000, 3, std::vector<int>{3000, 3000, 3000}},
      {"one left over goes to the last", 10000, 3, std::vector<int>{3333, 3333, 3334}},
      {"two left over go to the last two", 10001, 3, std::vector<int>{3333, 3334, 3334}},
      {"less than a ms and a half a page", 5, 4, std::vector<int>{1, 1, 1, 2}},
      {"a ms a page", 3, 3, std::vector<int>{1, 1, 1}},
      {"under half a ms a page", 1, 3, std::nullopt},
      {"under a ms a page", 2, 3, std::nullopt},
      {"no length keeps the default", 0, 2, std::vector<int>{kDefaultShowTime, kDefaultShowTime}},
      {"no pages", 500, 0, std::vector<int>{}},
  };
  for (const Case& c : cases) {
    const std::optional<std::vector<int>> times = SplitMusicTime(c.total, c.count);
    EXPECT_EQ(times, c.times) << c.name;
    if (times && c.total > 0 && c.count > 0) {
      int64_t sum = 0;
      for (int t : *times) sum += t;
      EXPECT_EQ(sum, c.total) << c.name;
    }
  }
}

TEST(FitToMusic, StopsWithAMessageAndLeavesTheTimes) {
  const std::vector<int> show{8000, 8000, 8000};
  struct Case {
    const char* name;
    TMusicList list;
    Lengths lengths;
    bool allowChange;
    QString message;
  } cases[] = {
      {"no music", {}, {}, false, "No Music Items found"},
      {"no music, starts may change", {}, {}, true, "No Music Items found"},
      {"music beyond the pages", {{"a", 7}}, {1000}, false, "No Music Items found"},
      {"second file missing", {{"/m/a.mp3", 0}, {"/m/b.mp3", 2}}, {3000, std::nullopt}, false,
       "File /m/b.mp3 does not exist. Update your musiclist."},
      {"a file missing, starts may change", {{"/m/a.mp3", 0}, {"/m/b.mp3", 2}}, {3000, std::nullopt}, true,
       "File /m/b.mp3 does not exist. Update your musiclist."},
      {"music of a millisecond for three pages", {{"/m/a.wav", 0}}, {1}, false,
       "The music /m/a.wav lasts 1 ms with the pause: too short for its 3 pages, which stand 1 ms each at the least."},
  };
  for (const Case& c : cases) {
    const MusicFit fit = FitToMusic(show, c.list, c.lengths, c.allowChange, 0);
    EXPECT_EQ(fit.Message, c.message) << c.name;
    EXPECT_EQ(fit.ShowTimes, show) << c.name;
  }
}

// ---------------------------------------------------------------- rehearsal

std::vector<PageTiming> Pages(int n) { return std::vector<PageTiming>(size_t(n), PageTiming{8000, 3000, Kinds({4})}); }

TEST(Rehearsal, PageTimingsAreTheTimesBetweenClicks) {
  // Started on page 2 of 4 at 1000 ms; clicks at 3500 and 4700; the click on the last
  // page at 9000 stops the rehearsal and gives that page its time too.
  RehearsalClock r(RehearsalKind::PageTimings, 1, Pages(4), 1000);
  EXPECT_TRUE(r.NextPage(3500));
  EXPECT_EQ(r.Page(), 2);
  EXPECT_TRUE(r.NextPage(4700));
  EXPECT_FALSE(r.NextPage(9000));
  EXPECT_FALSE(r.Running());
  EXPECT_EQ(r.ShowTimes(), (std::vector<int>{8000, 2500, 1200, 4300}));
  // Nothing after the end.
  EXPECT_FALSE(r.NextPage(20000));
  EXPECT_EQ(r.ShowTimes()[3], 4300);
}

TEST(Rehearsal, StopGivesTheCurrentPageItsTimeAndAClickOnTheSameMsTheDefault) {
  RehearsalClock r(RehearsalKind::PageTimings, 0, Pages(3), 500);
  EXPECT_TRUE(r.NextPage(500));  // a double click: the page stood 0 ms
  r.Stop(2000);
  EXPECT_EQ(r.ShowTimes(), (std::vector<int>{kDefaultShowTime, 1500, 8000}));
}

TEST(Rehearsal, TimesAcrossTheWrapOfTheClock) {
  RehearsalClock r(RehearsalKind::PageTimings, 0, Pages(2), 0xFFFFFC18u);  // 1000 ms before the wrap
  EXPECT_TRUE(r.NextPage(1500));
  EXPECT_EQ(r.ShowTimes()[0], 2500);
}

TEST(Rehearsal, TransitionTimingsFollowThePagesTurnedByTheirShowTimes) {
  std::vector<PageTiming> pages = Pages(3);
  pages[0].ShowTime = 2000;
  pages[1].ShowTime = 3000;
  RehearsalClock r(RehearsalKind::TransitionTimings, 0, pages, 10000);
  EXPECT_FALSE(r.TurnDue(11999));
  EXPECT_TRUE(r.TurnDue(12000));
  EXPECT_FALSE(r.NextPage(12000)) << "no clicking pages on in transition timings";
  r.TransitionStop(10800);
  r.PageShown(1, 12000);
  r.TransitionStop(12450);
  EXPECT_TRUE(r.TurnDue(15000));
  r.PageShown(2, 15000);
  EXPECT_FALSE(r.TurnDue(99999)) << "the last page stays";
  r.Stop(16000);
  std::vector<int> transit;
  for (const PageTiming& t : r.Timings()) transit.push_back(t.TransitTime);
  EXPECT_EQ(transit, (std::vector<int>{800, 450, 3000}));
  EXPECT_EQ(r.ShowTimes(), (std::vector<int>{2000, 3000, 8000})) << "show times are not touched";
}

// ---------------------------------------------------------------- music list table

TEST(MusicTable, AddRemoveAndBackToAList) {
  std::vector<MusicRow> rows = RowsOfList({});
  ASSERT_EQ(rows.size(), 1u);
  AddMusicRow(rows, "/music/one.mp3", 3);
  EXPECT_EQ(rows, (std::vector<MusicRow>{{"3", "one.mp3", "/music/"}})) << "the empty row is taken";
  AddMusicRow(rows, "/other/two.wav", 1);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], (MusicRow{"1", "two.wav", "/other/"}));
  EXPECT_EQ(ListOfRows(rows), (TMusicList{{"/other/two.wav", 0}, {"/music/one.mp3", 2}})) << "sorted by start page";
  RemoveMusicRow(rows, 0);
  EXPECT_EQ(rows, (std::vector<MusicRow>{{"1", "two.wav", "/other/"}}));
  RemoveMusicRow(rows, 0);
  EXPECT_EQ(rows, (std::vector<MusicRow>{MusicRow{}})) << "the only row is emptied, not dropped";
  EXPECT_TRUE(ListOfRows(rows).empty());
  RemoveMusicRow(rows, 5);
  EXPECT_EQ(rows.size(), 1u);
}

TEST(MusicTable, StartPagesTypedIntoTheTable) {
  struct Case {
    const char* name;
    const char* typed;
    int start;
  } cases[] = {
      {"page 4", "4", 3},
      {"no number", "x", 0},
      {"page 0 (no album when added)", "0", 0},
      {"negative", "-3", 0},
  };
  for (const Case& c : cases) {
    const TMusicList list = ListOfRows({{c.typed, "a.mid", "/m/"}});
    ASSERT_EQ(list.size(), 1u) << c.name;
    EXPECT_EQ(list[0].StartPage, c.start) << c.name;
    EXPECT_EQ(list[0].File, "/m/a.mid") << c.name;
  }
}

TEST(MusicTable, AListRoundTripsThroughItsRows) {
  const TMusicList list{{"/a/x.mp3", 0}, {"/b/y.wav", 4}, {"relative.mid", 4}};
  EXPECT_EQ(ListOfRows(RowsOfList(list)), list);
}

}  // namespace
