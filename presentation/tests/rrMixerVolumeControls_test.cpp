#include "presentation/rrMixerVolumeControls.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "platform/Rounding.h"
#include "presentation/tests/FakeSoundCard.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class VolumeControls : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeMixerDevice card = FakeSoundCard();
    service_->Devices() = {card};
    mixer_.SetDeviceID(0);
    panel_.OnVolumeControlChange = [&](QObject* sender) {
      EXPECT_EQ(sender, &panel_);
      ++changes_;
    };
  }

  void Bind(TMixerLineSourceType source, TMixerLineDestinationType destination) {
    panel_.SetSourceType(source);
    panel_.SetDestinationType(destination);
    panel_.SetMixer(&mixer_);
  }
  // Sets the bars as a user would, then reads what reached the mixer.
  std::vector<int32_t> Move(int balance, int level, uint32_t fader = kMasterFader) {
    panel_.BalanceBar()->SetPosition(balance);
    panel_.SetVolumePosition(panel_.GetVolumeMax() - level);
    return service_->Values(fader);
  }

  std::shared_ptr<FakeMixerService> service_ = std::make_shared<FakeMixerService>();
  TrrMixer mixer_{nullptr, service_};
  TrrMixerVolumeControls panel_;
  int changes_ = 0;
};

TEST_F(VolumeControls, StartsUnboundAtItsDesignSize) {
  EXPECT_EQ(panel_.size(), QSize(93, 277));
  EXPECT_EQ(panel_.BoundLine(), nullptr);
  EXPECT_EQ(panel_.BalanceBar()->minimum(), -32);
  EXPECT_EQ(panel_.BalanceBar()->maximum(), 32);
  EXPECT_FALSE(panel_.BalanceBar()->EnableSelRange());
  // Unbound, the bars only tell the listener.
  const int writes = service_->Writes();
  panel_.SetVolumePosition(3);
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(service_->Writes(), writes);
}

TEST_F(VolumeControls, BarsShowTheFader) {
  Bind(lsUndefined, ldSpeakers);
  ASSERT_EQ(panel_.BoundLine(), mixer_.Device()->Speakers());
  EXPECT_EQ(panel_.LineName(), "Master");
  EXPECT_EQ(panel_.GetVolumeMin(), 0);
  EXPECT_EQ(panel_.GetVolumeMax(), 65535);
  EXPECT_EQ(panel_.GetVolumePosition(), 25535);
  EXPECT_EQ(panel_.BalanceBar()->Position(), -16);
  EXPECT_EQ(panel_.CheckBox()->text(), "Mute");
  EXPECT_FALSE(panel_.CheckBox()->isChecked());
}

TEST_F(VolumeControls, MovingTheBarsWritesBothChannels) {
  Bind(lsUndefined, ldSpeakers);
  struct Case {
    const char* name;
    int balance, level;
    std::vector<int32_t> written;
  };
  const Case cases[] = {
      {"balance half left", -16, 40000, {40000, 20000}},
      {"centred", 0, 40000, {40000, 40000}},
      {"full right", 32, 40000, {0, 40000}},
      {"quarter right, rounded", 8, 1001, {Round(0.75 * 1001), 1001}},
      {"silent", 0, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Move(c.balance, c.level), c.written);
    QCoreApplication::processEvents();  // the mixer's echo of our own write
    EXPECT_EQ(service_->Values(kMasterFader), c.written);
  }
}

TEST_F(VolumeControls, FollowsChangesMadeElsewhereWithoutWritingBack) {
  Bind(lsUndefined, ldSpeakers);
  const int writes = service_->Writes();
  service_->ExternalSet(kMasterFader, {10000, 30000});
  QCoreApplication::processEvents();
  EXPECT_EQ(panel_.GetVolumePosition(), 65535 - 30000);
  EXPECT_EQ(panel_.BalanceBar()->Position(), Round(20000.0 / 30000 * 32));
  EXPECT_EQ(service_->Writes(), writes);
  EXPECT_EQ(service_->Values(kMasterFader), (std::vector<int32_t>{10000, 30000}));
  // Both at 0: the bar goes to silence and the balance stays.
  const int balance = panel_.BalanceBar()->Position();
  service_->ExternalSet(kMasterFader, {0, 0});
  QCoreApplication::processEvents();
  EXPECT_EQ(panel_.GetVolumePosition(), panel_.GetVolumeMax());
  EXPECT_EQ(panel_.BalanceBar()->Position(), balance);
  service_->ExternalSet(kMasterMute, {1});
  QCoreApplication::processEvents();
  EXPECT_TRUE(panel_.CheckBox()->isChecked());
  EXPECT_EQ(service_->Writes(), writes);
}

TEST_F(VolumeControls, TheMuteBoxSetsTheSwitch) {
  Bind(lsUndefined, ldSpeakers);
  panel_.CheckBox()->click();
  EXPECT_EQ(service_->Values(kMasterMute), (std::vector<int32_t>{-1}));
  panel_.CheckBox()->click();
  EXPECT_EQ(service_->Values(kMasterMute), (std::vector<int32_t>{0}));
}

TEST_F(VolumeControls, ASourceWithoutMuteIsActivatedThroughTheSelector) {
  Bind(lsLine, ldWaveIn);
  ASSERT_NE(panel_.BoundLine(), nullptr);
  EXPECT_EQ(panel_.LineName(), "Line In");
  EXPECT_EQ(panel_.CheckBox()->text(), "Active");
  EXPECT_FALSE(panel_.CheckBox()->isChecked());
  panel_.CheckBox()->click();
  EXPECT_EQ(service_->Values(kMux), (std::vector<int32_t>{0, -1}));
  EXPECT_TRUE(mixer_.Device()->FindLine(kLineIn)->Selected());
  // Another program picks the microphone again: the box follows.
  service_->ExternalSet(kMux, {1, 0});
  QCoreApplication::processEvents();
  EXPECT_FALSE(panel_.CheckBox()->isChecked());
}

TEST_F(VolumeControls, AOneChannelLineReadsChannelZeroAndWritesTheLouderSide) {
  Bind(lsCompactDisk, ldSpeakers);
  ASSERT_EQ(panel_.BoundLine(), mixer_.Device()->FindLine(kCd));
  EXPECT_EQ(panel_.GetVolumePosition(), 65535 - 30000);
  EXPECT_EQ(panel_.BalanceBar()->Position(), 0);
  EXPECT_EQ(Move(-16, 20000, kCdFader), (std::vector<int32_t>{20000}));
  EXPECT_EQ(Move(32, 8000, kCdFader), (std::vector<int32_t>{8000}));
}

TEST_F(VolumeControls, LinesWithoutAFaderOrTypesWithoutALineLeaveItUnbound) {
  Bind(lsMicrophone, ldSpeakers);
  EXPECT_EQ(panel_.BoundLine(), nullptr);
  panel_.SetDestinationType(ldHeadPhones);
  EXPECT_EQ(panel_.BoundLine(), nullptr);
  panel_.SetSourceType(lsUndefined);
  panel_.SetDestinationType(ldSpeakers);
  EXPECT_NE(panel_.BoundLine(), nullptr);
  panel_.SetMixer(nullptr);
  EXPECT_EQ(panel_.BoundLine(), nullptr);
  EXPECT_EQ(panel_.CheckBox()->text(), "");
}

TEST_F(VolumeControls, ANewDeviceRebindsAndNoDeviceUnbinds) {
  Bind(lsUndefined, ldSpeakers);
  mixer_.SetDeviceID(-1);
  EXPECT_EQ(panel_.BoundLine(), nullptr);
  const int writes = service_->Writes();
  panel_.SetVolumePosition(100);
  EXPECT_EQ(service_->Writes(), writes);
  mixer_.SetDeviceID(0);
  EXPECT_EQ(panel_.BoundLine(), mixer_.Device()->Speakers());
}

TEST_F(VolumeControls, NoticesAfterThePanelIsGoneReachNothing) {
  auto* panel = new TrrMixerVolumeControls;
  panel->SetDestinationType(ldSpeakers);
  panel->SetMixer(&mixer_);
  delete panel;
  service_->ExternalSet(kMasterFader, {1, 1});
  QCoreApplication::processEvents();
  EXPECT_EQ(mixer_.Device()->MasterVolume()->GetValue(0, 0), 1);
}

TEST_F(VolumeControls, SetBoundsKeepsAMinimumAndLaysOutTheChildren) {
  panel_.SetBounds(0, 0, 50, 200);
  EXPECT_EQ(panel_.size(), QSize(77, 225));
  EXPECT_EQ(panel_.BalanceBar()->width(), 77 - 36);
  EXPECT_EQ(panel_.VolumeBar()->x(), (77 - 45 + 7) / 2);
  EXPECT_EQ(panel_.VolumeBar()->height(), 225 - 140);
  EXPECT_EQ(panel_.CheckBox()->y(), 225 - 27);
  panel_.SetBounds(0, 0, 120, 300);
  EXPECT_EQ(panel_.size(), QSize(120, 300));
  panel_.setEnabled(false);
  EXPECT_FALSE(panel_.VolumeBar()->isEnabled());
  panel_.SetBorderStyle(bsSingle);
  EXPECT_FALSE(panel_.grab().isNull());
}

}  // namespace

// Moved to another line, the panel must forget the first one: the master's later changes
// neither move its bars nor reach the new line through them.
TEST_F(VolumeControls, AfterChangingTheSourceOnlyTheNewLineIsFollowed) {
  Bind(lsUndefined, ldSpeakers);
  ASSERT_EQ(panel_.LineName(), "Master");
  panel_.SetSourceType(lsWaveOut);
  ASSERT_EQ(panel_.LineName(), "Wave");
  const int position = panel_.GetVolumePosition();
  const int balance = panel_.BalanceBar()->Position();
  const std::vector<int32_t> wave = service_->Values(kWaveFader);
  const int writes = service_->Writes();
  service_->ExternalSet(kMasterFader, {60000, 5000});
  QCoreApplication::processEvents();
  EXPECT_EQ(panel_.GetVolumePosition(), position);
  EXPECT_EQ(panel_.BalanceBar()->Position(), balance);
  EXPECT_EQ(service_->Values(kWaveFader), wave);
  EXPECT_EQ(service_->Writes(), writes);
  // The new line is still followed.
  service_->ExternalSet(kWaveFader, {3000, 3000});
  QCoreApplication::processEvents();
  EXPECT_EQ(panel_.GetVolumePosition(), panel_.GetVolumeMax() - 3000);
}
