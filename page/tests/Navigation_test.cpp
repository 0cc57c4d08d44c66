// Moving through an album by picture and page, moving a picture, and the window caption,
// as plain index arithmetic.
#include <gtest/gtest.h>

#include "page/Navigation.h"

using namespace velmora;

TEST(Navigation, PictureSteps) {
  struct Case {
    const char* name;
    int count, selected, next, previous;
  } cases[] = {
      {"middle", 5, 2, 3, 1},
      {"first picture", 5, 0, 1, -1},
      {"last picture", 5, 4, -1, 3},
      {"only picture", 1, 0, -1, -1},
      {"nothing selected", 5, -1, -1, -1},
      {"empty album", 0, -1, -1, -1},
      {"selection beyond the album", 3, 7, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextPictureTarget(c.count, c.selected), c.next) << c.name;
    EXPECT_EQ(PreviousPictureTarget(c.count, c.selected), c.previous) << c.name;
  }
  EXPECT_EQ(FirstPictureTarget(0), -1);
  EXPECT_EQ(LastPictureTarget(0), -1);
  EXPECT_EQ(FirstPictureTarget(6), 0);
  EXPECT_EQ(LastPictureTarget(6), 5);
}

TEST(Navigation, PageTurns) {
  // Pages of 2, 3, 1 and 4 pictures: they start at 0, 2, 5 and 6.
  const std::vector<int> pages = {2, 3, 1, 4};
  struct Case {
    const char* name;
    int selected, forward, backward;
  } cases[] = {
      {"first picture of the first page", 0, 2, -1},
      {"last picture of the first page", 1, 2, -1},
      {"inside the second page", 3, 5, 0},
      {"one-picture page", 5, 6, 2},
      {"last page", 9, -1, 5},
      {"first picture of the last page", 6, -1, 5},
      // A page turn by key with nothing selected has no page to start from.
      {"nothing selected", -1, -1, -1},
      {"selection beyond the album", 10, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageTurnTarget(pages, c.selected, true), c.forward) << c.name;
    EXPECT_EQ(PageTurnTarget(pages, c.selected, false), c.backward) << c.name;
  }
  EXPECT_EQ(PageTurnTarget({}, 0, true), -1);
  // A page without pictures is passed over.
  EXPECT_EQ(PageTurnTarget({1, 0, 2}, 0, true), 1);
  EXPECT_EQ(PageTurnTarget({1, 0, 2}, 2, false), 0);
}

TEST(Navigation, ScrollTargetsStayInTheAlbum) {
  EXPECT_EQ(ScrollAheadTarget(10, 3, 5), 8);
  EXPECT_EQ(ScrollAheadTarget(10, 7, 5), 9);
  EXPECT_EQ(ScrollAheadTarget(0, 0, 5), -1);
  EXPECT_EQ(ScrollBehindTarget(6, 4), 2);
  EXPECT_EQ(ScrollBehindTarget(2, 4), 0);
}

TEST(Navigation, MovingAPicture) {
  struct Case {
    const char* name;
    int count, selected;
    bool up;
    std::optional<PictureMove> move;
  } cases[] = {
      {"up from the middle", 10, 5, true, PictureMove{5, 4, 4, 1}},
      {"up near the start scrolls to itself", 10, 2, true, PictureMove{2, 1, 1, 1}},
      {"up from the first", 10, 0, true, std::nullopt},
      {"down from the middle", 10, 4, false, PictureMove{4, 5, 4, 8}},
      {"down near the end scrolls to itself", 10, 7, false, PictureMove{7, 8, 7, 8}},
      {"down from the last", 10, 9, false, std::nullopt},
      {"nothing selected up", 10, -1, true, std::nullopt},
      {"nothing selected down", 10, -1, false, std::nullopt},
      {"only picture", 1, 0, false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(MovePictureStep(c.count, c.selected, c.up), c.move) << c.name;
}

TEST(Navigation, Caption) {
  struct Case {
    const char* name;
    CaptionState state;
    const char* caption;
  } cases[] = {
      {"album view", {false, false, "trip", 800, 600}, "Velmora: Duzev View of trip  Page Size: 800x600"},
      {"light table has no page size", {true, false, "trip", 800, 600}, "Velmora: Light Table View of trip"},
      {"viewer", {false, true, "trip", 800, 600}, "Velmora: Showing trip"},
      {"viewer on the light table", {true, true, "trip", 800, 600}, "Velmora: Light Table View trip"},
      {"no album", {false, false, "", 640, 480}, "Velmora: Duzev View  Page Size: 640x480"},
      {"no album, light table", {true, false, "", 640, 480}, "Velmora: Light Table View"},
      {"no album, viewer", {false, true, "", 640, 480}, "Velmora: Showing"},
  };
  for (const Case& c : cases) EXPECT_EQ(CaptionText(c.state), c.caption) << c.name;
}
