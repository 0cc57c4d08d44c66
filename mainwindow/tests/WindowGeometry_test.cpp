#include <gtest/gtest.h>

#include "mainwindow/WindowGeometry.h"

using namespace velmora;

TEST(WindowGeometry, ScaleFollowsTheScreenWidth) {
  struct Case {
    int width;
    double scale;
  } cases[] = {
      {1280, double(1280.0f / 1152.0f)}, {1024, double(1024.0f / 1152.0f)}, {1152, 1.0},
      {1312, double(1312.0f / 1152.0f)}, {1344, double(1344.0f / 1152.0f)}, {1920, double(1920.0f / 1152.0f)},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenScaleFor(c.width), c.scale) << c.width;
}

TEST(WindowGeometry, MaximizedBoundsKeepThePageAspect) {
  const QRect work(0, 30, 1280, 994);
  // Free area 1130 x 944 is narrower than 4:3: full width, height from the width.
  EXPECT_EQ(AspectMaxInfo(work, 150, 50, 4.0f / 3.0f), QRect(0, 30 + 48, 1280, 50 + 848));
  // A tall aspect: full height, width from the height.
  EXPECT_EQ(AspectMaxInfo(work, 150, 50, 0.75f), QRect((1280 - 858) / 2, 30, 150 + 708, 994));
  // A work area no larger than the overheads, or no aspect: the whole work area.
  EXPECT_EQ(AspectMaxInfo(work, 1280, 50, 4.0f / 3.0f), work);
  EXPECT_EQ(AspectMaxInfo(work, 150, 994, 4.0f / 3.0f), work);
  EXPECT_EQ(AspectMaxInfo(work, 150, 50, 0.0f), work);
}

TEST(WindowGeometry, AlbumWindowBoundsScaleToTheScreenAndStayOnIt) {
  const QSize screen(1280, 1024);
  const QRect work(0, 0, 1280, 994);
  // Saved 500 high on a 768 screen: Round(500 x 1024 / 768) = 667 here.
  EXPECT_EQ(AlbumWindowBounds(800, 500, 768, screen, work), QRect(106, 178, 1067, 667));
  // A stored screen height of 0 means this screen's.
  EXPECT_EQ(AlbumWindowBounds(800, 500, 0, screen, work), QRect(240, 262, 800, 500));
  // Larger than the work area: clamped and kept inside it.
  EXPECT_EQ(AlbumWindowBounds(3000, 2000, 1024, screen, work), QRect(0, 0, 1280, 994));
  const QRect panelLeft(64, 0, 1216, 1024);
  EXPECT_EQ(AlbumWindowBounds(1200, 400, 1024, screen, panelLeft), QRect(64, 312, 1200, 400));
  EXPECT_EQ(AlbumWindowBounds(0, -5, 1024, screen, work).size(), QSize(1, 1));
}

TEST(WindowGeometry, PageMeasures) {
  PageMeasures m;
  m.Client = QSize(800, 600);
  EXPECT_EQ(m.ColumnWidth(), 125);
  EXPECT_EQ(m.UsableWidth(), 675);
  EXPECT_EQ(m.PageLeft(), 125);
  m.ThumbsRight = true;
  EXPECT_EQ(m.PageLeft(), 0);
  m.ThumbsShown = false;
  EXPECT_EQ(m.UsableWidth(), 800);
  m.Client = QSize(0, 0);
  EXPECT_EQ(m.UsableWidth(), 10);
  EXPECT_EQ(m.UsableHeight(), 10);
}

TEST(WindowGeometry, TheProgressPanelStandsBesideTheColumn) {
  PageMeasures m;
  m.Client = QSize(1000, 700);
  m.ThumbSize = 100;
  m.ScrollBarWidth = 17;
  EXPECT_EQ(ProgressPanelPosition(m, QSize(150, 24), false), QPoint(125 + 8, 700 - 24 - 8));
  EXPECT_EQ(ProgressPanelPosition(m, QSize(150, 24), true), QPoint(8, 668));
  m.ThumbsRight = true;
  EXPECT_EQ(ProgressPanelPosition(m, QSize(150, 24), false), QPoint(8, 668));
  m.ThumbsRight = false;
  m.ThumbsShown = false;
  EXPECT_EQ(ProgressPanelPosition(m, QSize(150, 24), false), QPoint(8, 668));
  m.Client = QSize(100, 10);
  EXPECT_EQ(ProgressPanelPosition(m, QSize(150, 24), false).y(), 0);
}
