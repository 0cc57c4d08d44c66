#include "platform/Messages.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <thread>
#include <tuple>
#include <vector>

#include "platform/Exception.h"
#include "platform/Thread.h"

using namespace velmora;

namespace velmora::testwindows {
// Stands for a main window: found by its class name without the namespace.
class TMainForm : public QWidget {
  Q_OBJECT
};
}  // namespace velmora::testwindows

namespace {

using Received = std::tuple<int, qintptr, qintptr, bool>;  // msg, wParam, lParam, in main thread

}  // namespace

TEST(Messages, PostedFromAWorkerArriveInOrderInTheReceiversThread) {
  MessageWindow window;
  std::vector<Received> received;
  window.Handler = [&](int msg, qintptr w, qintptr l) -> qintptr {
    received.emplace_back(msg, w, l, TThread::IsMainThread());
    return 1;
  };
  std::thread worker([&] {
    PostMessage(&window, WM_USER + 65, 10, 0);
    PostMessage(&window, WM_USER + 65, 20, 0);
    PostMessage(&window, WM_USER + 66, 20, -1);
  });
  worker.join();
  EXPECT_TRUE(received.empty());  // nothing before the event loop runs
  QCoreApplication::processEvents();
  const std::vector<Received> expected = {
      {1089, 10, 0, true}, {1089, 20, 0, true}, {1090, 20, -1, true}};
  EXPECT_EQ(received, expected);
}

TEST(Messages, SendMessageAnswersAtOnce) {
  MessageWindow window;
  window.Handler = [](int msg, qintptr w, qintptr) -> qintptr { return msg == 1145 ? w + 1 : 0; };
  EXPECT_EQ(SendMessage(&window, 1145, 41, 0), 42);
  MessageWindow silent;
  EXPECT_EQ(SendMessage(&silent, 1145, 41, 0), 0);
}

TEST(Messages, AMessageToAWindowFreedBeforeDeliveryIsDropped) {
  int calls = 0;
  auto* window = new MessageWindow;
  window->Handler = [&](int, qintptr, qintptr) -> qintptr { return ++calls; };
  PostMessage(window, 1096, 0, 0);
  delete window;
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
  PostMessage(nullptr, 1096, 0, 0);  // ignored
}

TEST(Messages, NumbersOutsideTheUserRangeAreRefused) {
  MessageWindow window;
  EXPECT_THROW(PostMessage(&window, 999, 0, 0), EAssertionFailed);
  EXPECT_THROW(PostMessage(&window, 65536, 0, 0), EAssertionFailed);
}

TEST(Messages, FindWindowByClassFindsTopLevelWidgetsAndRegisteredWindows) {
  EXPECT_EQ(FindWindowByClass("TMainForm"), nullptr);
  {
    testwindows::TMainForm form;
    EXPECT_EQ(FindWindowByClass("TMainForm"), &form);
    EXPECT_EQ(FindWindowByClass("velmora::testwindows::TMainForm"), &form);
    EXPECT_EQ(FindWindowByClass("MainForm"), nullptr);

    QWidget child(&form);  // not top level
    EXPECT_EQ(FindWindowByClass("QWidget"), nullptr);
  }
  EXPECT_EQ(FindWindowByClass("TMainForm"), nullptr);

  {
    MessageWindow hidden("TPicturelistWindow");
    EXPECT_EQ(FindWindowByClass("TPicturelistWindow"), &hidden);
    QObject plain;
    RegisterWindowClass(&plain, "TThumbWindow");
    EXPECT_EQ(FindWindowByClass("TThumbWindow"), &plain);
    UnregisterWindowClass(&plain);
    EXPECT_EQ(FindWindowByClass("TThumbWindow"), nullptr);
    RegisterWindowClass(&plain, "TThumbWindow");
  }
  // Both were destroyed: the registry forgot them.
  EXPECT_EQ(FindWindowByClass("TPicturelistWindow"), nullptr);
  EXPECT_EQ(FindWindowByClass("TThumbWindow"), nullptr);
}

#include "Messages_test.moc"
