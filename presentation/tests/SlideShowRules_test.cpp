#include "presentation/SlideShowRules.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(SlideShowRules, PageIntervals) {
  const std::vector<int> times = {3000, 0, -5, 4000};
  struct Case {
    const char* name;
    int current;
    bool loop;
    int interval;
  } cases[] = {
      {"next page's own time", 0, false, 0 + kDefaultPageShowTime},
      {"a negative time falls back to the default", 1, false, kDefaultPageShowTime},
      {"a plain next page", 2, false, 4000},
      {"last page, no loop: the end wait", 3, false, kEndOfShowInterval},
      {"last page, loop: page 1's time", 3, true, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NextPageInterval(times, c.current, c.loop), c.interval);
  }
  EXPECT_EQ(NextPageInterval({0}, 0, true), kDefaultPageShowTime);
  EXPECT_EQ(NextPageInterval({}, 0, true), kEndOfShowInterval);
}

TEST(SlideShowRules, StartPagesAreClampedIntoTheAlbum) {
  EXPECT_EQ(ClampStartPage(-1, 5), 0);
  EXPECT_EQ(ClampStartPage(0, 5), 0);
  EXPECT_EQ(ClampStartPage(3, 5), 3);
  EXPECT_EQ(ClampStartPage(9, 5), 4);
  EXPECT_EQ(ClampStartPage(2, 0), 0);
}

TEST(SlideShowRules, MusicAtAPageChange) {
  const TMusicList list = {{"/m/a.wav", 0}, {"/m/b.wav", 2}, {"/m/c.wav", 2}, {"/m/neg.wav", -3}};
  struct Case {
    const char* name;
    MusicStepInput in;
    MusicStep step;
  };
  auto input = [&](int page, bool play, QString file, bool playing, bool stopped = false, int64_t pos = 0,
                   int64_t len = 0) {
    MusicStepInput in;
    in.List = &list;
    in.Page = page;
    in.PlayMusic = play;
    in.PlayerFile = file;
    in.PlayerPlaying = playing;
    in.PlayerStopped = stopped;
    in.Position = pos;
    in.Length = len;
    return in;
  };
  const Case cases[] = {
      {"an entry on this page switches to it", input(2, true, "/m/a.wav", true), {MusicAction::Switch, "/m/b.wav", true}},
      {"two entries on a page: the first in list order", input(2, true, "", false), {MusicAction::Switch, "/m/b.wav", true}},
      {"the same file already playing goes on", input(2, true, "/m/b.wav", true), {}},
      {"the same file stopped is started again", input(2, true, "/m/b.wav", false), {MusicAction::Switch, "/m/b.wav", true}},
      {"music off: loaded but not played", input(2, false, "/m/a.wav", false), {MusicAction::Switch, "/m/b.wav", false}},
      {"a start page below 0 starts at the first page", input(0, true, "/m/x.wav", false), {MusicAction::Switch, "/m/a.wav", true}},
      {"no entry: a positioned, stopped file plays on", input(1, true, "/m/a.wav", false, true, 500, 9000), {MusicAction::PlayOn, "/m/a.wav", true}},
      {"no entry: a file at its end stays", input(1, true, "/m/a.wav", false, true, 9000, 9000), {}},
      {"no entry, music off: nothing", input(1, false, "/m/a.wav", false, true, 500, 9000), {}},
      {"going back before the start page lets the music go on", input(1, true, "/m/b.wav", true), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MusicAtPageChange(c.in), c.step);
  }
  MusicStepInput none;
  EXPECT_EQ(MusicAtPageChange(none), MusicStep{});
}

TEST(SlideShowRules, ResumedMusicAndItsPosition) {
  const TMusicList list = {{"/m/a.wav", 0}, {"/m/b.mp3", 2}, {"/m/c.wav", 2}, {"/m/d.MID", 4}};
  const std::vector<int> times = {1000, 2000, 3000, 0, 5000, 6000};
  struct Case {
    const char* name;
    int page;
    std::optional<ResumeMusic> music;
  } cases[] = {
      {"rewound to page 1", 0, ResumeMusic{"/m/a.wav", 0}},
      {"page 2 inside the first entry", 1, ResumeMusic{"/m/a.wav", 1000}},
      {"the first of two entries of a page", 2, ResumeMusic{"/m/b.mp3", 0}},
      {"a default show time counts", 4 - 0, ResumeMusic{"/m/d.MID", 0}},
      {"midi starts from its beginning", 5, ResumeMusic{"/m/d.MID", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MusicForResume(list, c.page, times), c.music);
  }
  EXPECT_EQ(MusicForResume({{"/m/late.wav", 3}}, 1, times), std::nullopt);
  EXPECT_EQ(MusicForResume({{"/m/b.wav", 1}}, 4, times), (ResumeMusic{"/m/b.wav", 2000 + 3000 + kDefaultPageShowTime}));
  EXPECT_EQ(ClampMusicPosition(15000, 9000), 9000);
  EXPECT_EQ(ClampMusicPosition(-4, 9000), 0);
  EXPECT_EQ(ClampMusicPosition(400, 9000), 400);
}

TEST(SlideShowRules, MusicStartTimes) {
  const TMusicList list = {{"a", 0}, {"b", 2}, {"c", 7}};
  const std::vector<int> times = {1000, 0, 3000};
  EXPECT_EQ(MusicStartTime(list, 0, times), 0);
  EXPECT_EQ(MusicStartTime(list, 1, times), 1000 + kDefaultPageShowTime);
  EXPECT_EQ(MusicStartTime(list, 2, times), -1);
  EXPECT_EQ(MusicStartTime(list, 3, times), -1);
  EXPECT_EQ(MusicStartTime(list, -1, times), -1);
  EXPECT_EQ(MusicStartTime(list, 0, {}), -1);
}

// The levels of every tick of a fade, for a page of Ticks ticks and a level of 1000.
std::vector<int> FadeLevels(int Ticks) {
  std::vector<int> levels;
  int level = 1000;
  for (int tick = 0; tick < Ticks + 2; ++tick) {
    if (auto l = FadeLevel(Ticks, tick, 1000)) level = *l;
    levels.push_back(level);
  }
  return levels;
}

TEST(SlideShowRules, FadeLevelsOverAPage) {
  EXPECT_EQ(FadeTicksFor(8000), 80);
  EXPECT_EQ(FadeTicksFor(250), 3);
  EXPECT_EQ(FadeTicksFor(0), 3);
  struct Case {
    const char* name;
    int ticks;
    std::vector<int> levels;
  } cases[] = {
      // Half 1: the fall would divide by -1 and grow louder; it takes one tick instead.
      {"3 ticks", 3, {1000, 1000, 0, 0, 0}},
      // Half 3: the fall would divide by 0.
      {"6 ticks", 6, {1000, 1000, 1000, 1000, 0, 0, 0, 0}},
      // Half 10, a fall over 8 ticks to silence at tick 18, never below 0.
      {"20 ticks", 20, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000,
                        875, 750, 625, 500, 375, 250, 125, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FadeLevels(c.ticks), c.levels);
  }
  // 8000 ms: first lowered at tick 41 (4200 ms after the page), silent from tick 78 (7900 ms).
  EXPECT_EQ(FadeLevel(80, 40, 1000), std::nullopt);
  EXPECT_LT(*FadeLevel(80, 41, 1000), 1000);
  EXPECT_GT(*FadeLevel(80, 77, 1000), 0);
  EXPECT_EQ(*FadeLevel(80, 78, 1000), 0);
  for (int ticks = 3; ticks < 12; ++ticks)
    for (int tick = 0; tick < 30; ++tick)
      if (auto l = FadeLevel(ticks, tick, 777)) {
        EXPECT_GE(*l, 0);
        EXPECT_LE(*l, 777);
      }
}

}  // namespace
