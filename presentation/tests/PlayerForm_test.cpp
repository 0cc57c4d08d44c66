#include "presentation/PlayerForm.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <gtest/gtest.h>

#include "presentation/PrinthostForm.h"

using namespace velmora;

namespace {

// The bar's messages, as recorded by commands that log their names.
class PlayerBar : public ::testing::Test {
 protected:
  PlayerCommands Logging() {
    PlayerCommands c;
    auto log = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
    c.HideTheEnd = log("hide the end");
    c.ProcessMessages = log("process");
    c.ResumeSlideShow = log("resume");
    c.PauseSlideShow = log("pause");
    c.RewindSlideShow = log("rewind");
    c.FastForwardPages = log("forward");
    c.FastBackwardPages = log("backward");
    c.StopSlideShow = log("stop");
    c.HidePlayer = log("hide player");
    return c;
  }
  std::vector<std::string> calls;
};

TEST_F(PlayerBar, EachButtonRunsItsOperationAfterTheClick) {
  TPlayerForm bar(Logging());
  struct Case {
    const char* name;
    QToolButton* button;
    std::vector<std::string> calls;
  } cases[] = {
      {"play/resume", bar.ResumeButton, {"hide the end", "process", "resume"}},
      {"pause", bar.PauseButton, {"process", "pause"}},
      {"rewind", bar.BackButton, {"pause", "rewind", "process"}},
      {"fast forward", bar.FastForwardButton, {"process", "pause", "process", "forward"}},
      {"fast backward", bar.FastBackwardButton, {"process", "pause", "process", "backward"}},
      {"exit", bar.ExitButton, {"stop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    emit c.button->pressed();
    // Posted: nothing has run yet.
    EXPECT_TRUE(calls.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, c.calls);
    EXPECT_TRUE(c.button->isChecked());
  }
  calls.clear();
  bar.CloseButton->click();
  EXPECT_EQ(calls, std::vector<std::string>{"hide player"});
}

TEST_F(PlayerBar, WithoutCommandsNothingRuns) {
  TPlayerForm bar({});
  emit bar.ExitButton->pressed();
  QCoreApplication::processEvents();
  EXPECT_EQ(bar.size(), QSize(467, 54));
  bar.SetPageNumber("7");
  EXPECT_EQ(bar.PageLabel->text(), "7");
  EXPECT_EQ(bar.Pagelabel2->text(), "7");
}

void Drag(QWidget& w, QPoint from, QPoint by) {
  QMouseEvent press(QEvent::MouseButtonPress, from, w.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &press);
  QMouseEvent move(QEvent::MouseMove, from + by, w.mapToGlobal(from + by), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &move);
}

TEST(PrinthostForm, FramedWindowsDragAndFullScreenOnesStand) {
  TPrinthostForm host;
  host.setGeometry(100, 100, 400, 300);
  host.FormResize();
  EXPECT_EQ(host.Panel1->geometry(), QRect(5, 5, 390, 290));
  Drag(host, {2, 2}, {30, 20});
  EXPECT_EQ(host.pos(), QPoint(130, 120));
  host.DisableDragging();
  host.Framed = false;
  host.FormResize();
  EXPECT_EQ(host.Panel1->geometry(), host.rect());
  Drag(host, {2, 2}, {30, 20});
  EXPECT_EQ(host.pos(), QPoint(130, 120));
}

TEST(PrinthostForm, TheEndStandsOverThePageAndComesBack) {
  TPrinthostForm host;
  host.resize(600, 400);
  QWidget page(host.Panel1);
  page.resize(590, 390);
  host.ShowTheEnd(&page);
  EXPECT_EQ(host.Label1->parentWidget(), &page);
  EXPECT_EQ(host.Label1->width(), 590);
  EXPECT_EQ(host.Label1->y(), (390 - host.Label1->height()) / 2);
  EXPECT_FALSE(host.Label1->isHidden());
  host.ReclaimTheEnd();
  EXPECT_EQ(host.Label1->parentWidget(), &host);
  EXPECT_TRUE(host.Label1->isHidden());
}

}  // namespace
