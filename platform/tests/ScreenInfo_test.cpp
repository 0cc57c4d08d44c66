#include <QRect>
#include <gtest/gtest.h>

#include "platform/ScreenInfo.h"

using namespace velmora;

TEST(ScreenInfo, TheRealScreenGivesUsableMeasures) {
  QtScreenInfo screen;
  const QSize size = screen.ScreenSize();
  EXPECT_GT(size.width(), 0);
  EXPECT_GT(size.height(), 0);
  const QRect work = screen.WorkArea();
  EXPECT_FALSE(work.isEmpty());
  EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(work));
  EXPECT_GT(screen.ScrollBarWidth(), 0);
  EXPECT_GT(screen.PixelsPerInch(), 0);
}
