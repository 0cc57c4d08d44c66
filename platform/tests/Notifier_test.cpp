#include "platform/Notifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

using namespace velmora;

TEST(Notifier, ObserversComeAndGoInAnyOrder) {
  // Every order of ending three subscriptions leaves exactly the others listening.
  const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}};
  for (const auto& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    Notifier<int> changed;
    std::string heard;
    std::vector<Subscription> subs;
    for (char name : {'a', 'b', 'c'})
      subs.push_back(changed.Connect([&heard, name](int n) { heard += name + std::to_string(n); }));
    changed(1);
    EXPECT_EQ(heard, "a1b1c1");  // in the order connected
    std::string expected;
    for (int gone : order) {
      subs[size_t(gone)] = Subscription();
      heard.clear();
      changed(2);
      expected.clear();
      for (int k = 0; k < 3; ++k)
        if (subs[size_t(k)].Connected()) expected += std::string(1, char('a' + k)) + "2";
      EXPECT_EQ(heard, expected);
    }
    EXPECT_FALSE(changed);
  }
}

TEST(Notifier, ChangesDuringAnEmission) {
  struct Scene {
    std::unique_ptr<Notifier<>> notifier = std::make_unique<Notifier<>>();
    Subscription first, second, added;
    std::string log;
  };
  struct Case {
    const char* name;
    std::function<void(Scene&)> firstSlot;
    const char* firstEmission;
    const char* secondEmission;
  };
  const std::vector<Case> cases = {
      {"a slot ends a later one: it is not called", [](Scene& s) { s.second.Disconnect(); }, "a", "a"},
      {"a slot connects another: it is called from the next emission on",
       [](Scene& s) {
         if (!s.added.Connected()) s.added = s.notifier->Connect([&s] { s.log += "new"; });
       },
       "ab", "abnew"},
      {"a slot ends itself", [](Scene& s) { s.first.Disconnect(); }, "ab", "b"},
      {"a slot destroys the notifier: the slots after it are not called", [](Scene& s) { s.notifier.reset(); },
       "a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.first = s.notifier->Connect([&] {
      s.log += "a";
      c.firstSlot(s);
    });
    s.second = s.notifier->Connect([&] { s.log += "b"; });
    (*s.notifier)();
    EXPECT_EQ(s.log, c.firstEmission);
    s.log.clear();
    if (s.notifier) (*s.notifier)();
    EXPECT_EQ(s.log, c.secondEmission);
  }
}

TEST(Notifier, SubscriptionsOutliveTheirNotifierAndMove) {
  Subscription kept;
  int calls = 0;
  {
    Notifier<> n;
    kept = n.Connect([&] { ++calls; });
    Subscription moved = std::move(kept);
    EXPECT_FALSE(kept.Connected());
    n();
    kept = std::move(moved);
    n();
    n.ConnectForLife([&] { calls += 10; });
    n();
    EXPECT_EQ(n.Count(), 2);
  }
  EXPECT_EQ(calls, 13);
  EXPECT_FALSE(kept.Connected());
  kept.Disconnect();  // nothing left to end
}

TEST(Notifier, DisconnectingFromAnotherThreadWaitsForTheCallUnderWay) {
  Notifier<> n;
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  auto alive = std::make_unique<int>(1);
  int seen = 0;
  Subscription sub = n.Connect([&] {
    inside = true;
    while (!release) std::this_thread::yield();
    seen = *alive;  // would read freed memory if the disconnect did not wait
  });
  std::thread emitter([&] { n(); });
  while (!inside) std::this_thread::yield();
  std::atomic<bool> disconnected{false};
  std::thread closer([&] {
    sub.Disconnect();
    disconnected = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(disconnected.load());
  release = true;
  closer.join();
  alive.reset();
  emitter.join();
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(disconnected.load());
  n();  // no one listens any more
}
