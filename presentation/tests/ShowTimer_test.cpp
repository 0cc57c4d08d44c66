#include "presentation/ShowTimer.h"

#include <gtest/gtest.h>

#include "testsupport/FakeClock.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class ShowTimers : public ::testing::Test {
 protected:
  void Run(uint32_t ms) {
    RunShowTimers(ms, [this](uint32_t now) { clock_.Set(now); });
  }
  ManualClock clock_{5000};
  ScopedFakeTime fake_{clock_};
  std::vector<uint32_t> fired_;
};

TEST_F(ShowTimers, FiresEveryIntervalAtItsDueTimes) {
  ShowTimer t(1000);
  t.OnTimer = [&] { fired_.push_back(clock_.Now()); };
  t.Start();
  Run(3500);
  EXPECT_EQ(fired_, (std::vector<uint32_t>{6000, 7000, 8000}));
  EXPECT_EQ(clock_.Now(), 8500u);
}

TEST_F(ShowTimers, AnIntervalNotAboveZeroNeverFires) {
  for (int interval : {0, -100}) {
    ShowTimer t(interval);
    t.OnTimer = [&] { fired_.push_back(clock_.Now()); };
    t.Start();
    EXPECT_TRUE(t.Enabled());
    Run(60000);
    EXPECT_FALSE(t.Poll());
  }
  EXPECT_TRUE(fired_.empty());
}

TEST_F(ShowTimers, StopAndStartRestartsTheInterval) {
  ShowTimer t(1000);
  t.OnTimer = [&] { fired_.push_back(clock_.Now()); };
  t.Start();
  Run(700);
  t.Stop();
  t.Start();
  Run(1500);
  EXPECT_EQ(fired_, (std::vector<uint32_t>{6700}));
  // Start on a running timer restarts it too, and so does a new interval.
  fired_.clear();
  Run(200);  // 7400
  t.Start();
  Run(900);  // 8300
  t.SetInterval(500);
  Run(600);
  EXPECT_EQ(fired_, (std::vector<uint32_t>{8800}));
}

TEST_F(ShowTimers, AnIntervalSetByTheHandlerCountsFromTheTick) {
  ShowTimer t(1000);
  int n = 0;
  t.OnTimer = [&] {
    fired_.push_back(clock_.Now());
    t.SetInterval(++n * 1000 + 1000);
  };
  t.Start();
  Run(10000);
  EXPECT_EQ(fired_, (std::vector<uint32_t>{6000, 8000, 11000, 15000}));
}

TEST_F(ShowTimers, AStoppedTimerDoesNotFireAndADeletedOneIsForgotten) {
  auto t = std::make_unique<ShowTimer>(100);
  t->OnTimer = [&] { fired_.push_back(clock_.Now()); };
  t->Start();
  t->Stop();
  Run(1000);
  t->Start();
  t.reset();
  Run(1000);
  EXPECT_TRUE(fired_.empty());
}

}  // namespace
