#include "platform/MixerService.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

TEST(AlsaMixer, DefaultDeviceIsReadWhereACardExists) {
  auto service = AlsaMixerService();
  std::unique_ptr<MixerHandle> handle;
  if (service->DeviceCount() == 0) {
    EXPECT_EQ(service->Open(0, handle), MMSYSERR_BADDEVICEID);
    GTEST_SKIP() << "no sound card or ALSA mixer on this machine: only the no-device path was checked";
  }
  EXPECT_EQ(service->Open(1, handle), MMSYSERR_BADDEVICEID);
  ASSERT_EQ(service->Open(0, handle), 0);
  ASSERT_GT(handle->DestinationCount(), 0);
  MixerLineInfo line;
  ASSERT_EQ(handle->GetDestination(0, line), 0);
  std::vector<MixerControlInfo> controls;
  ASSERT_EQ(handle->GetControls(line.LineID, controls), 0);
  for (const MixerControlInfo& control : controls) {
    std::vector<int32_t> values;
    EXPECT_EQ(handle->GetValues(control.ControlID, 1, 1, values), 0);
    ASSERT_EQ(values.size(), 1u);
    if (control.ControlType == MIXERCONTROL_CONTROLTYPE_VOLUME) {
      EXPECT_GE(values[0], 0);
      EXPECT_LE(values[0], 65535);
    }
  }
  std::vector<int32_t> none;
  EXPECT_EQ(handle->GetValues(0xFFFFFF, 1, 1, none), MIXERR_INVALCONTROL);
}

class FakeMixer : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeMixerDevice device{"Fake card", {}};
    auto speakers = FakeMixerService::Line(1, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Speakers", 2);
    speakers.Controls = {FakeMixerService::Fader(10, 2, 100, 200), FakeMixerService::Mute(11, false)};
    auto wave = FakeMixerService::Line(2, MIXERLINE_COMPONENTTYPE_SRC_FIRST + 8, "Wave", 2);
    wave.Controls = {FakeMixerService::Fader(20, 2, 5, 6)};
    speakers.Sources = {wave};
    device.Destinations = {speakers};
    service_.Devices() = {device};
  }
  FakeMixerService service_;
};

TEST_F(FakeMixer, OpenFillsInWhatTheTreeImplies) {
  std::unique_ptr<MixerHandle> handle;
  EXPECT_EQ(service_.Open(1, handle), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(service_.Open(-1, handle), MMSYSERR_BADDEVICEID);
  ASSERT_EQ(service_.Open(0, handle), 0);
  MixerLineInfo line;
  ASSERT_EQ(handle->GetDestination(0, line), 0);
  EXPECT_EQ(line.Connections, 1u);
  EXPECT_EQ(line.Controls, 2u);
  ASSERT_EQ(handle->GetSource(0, 0, line), 0);
  EXPECT_EQ(line.Flags & MIXERLINE_LINEF_SOURCE, MIXERLINE_LINEF_SOURCE);
  EXPECT_EQ(handle->GetSource(0, 1, line), MIXERR_INVALLINE);
}

TEST_F(FakeMixer, WritesAndOutsideChangesAreAnnouncedFromTheEventLoop) {
  std::unique_ptr<MixerHandle> handle;
  ASSERT_EQ(service_.Open(0, handle), 0);
  std::vector<uint32_t> announced;
  QObject::connect(handle.get(), &MixerHandle::ControlChanged, [&](uint32_t id) { announced.push_back(id); });
  ASSERT_EQ(handle->SetValues(10, 2, 1, {300, 400}), 0);
  service_.ExternalSet(20, {7, 8});
  EXPECT_TRUE(announced.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(announced, (std::vector<uint32_t>{10, 20}));
  std::vector<int32_t> values;
  ASSERT_EQ(handle->GetValues(20, 2, 1, values), 0);
  EXPECT_EQ(values, (std::vector<int32_t>{7, 8}));
  // A uniform write sets both channels.
  ASSERT_EQ(handle->SetValues(10, 1, 1, {9}), 0);
  EXPECT_EQ(service_.Values(10), (std::vector<int32_t>{9, 9}));
  EXPECT_EQ(service_.Writes(), 2);
  service_.FailNext(10, MIXERR_INVALVALUE);
  EXPECT_EQ(handle->GetValues(10, 2, 1, values), MIXERR_INVALVALUE);
  EXPECT_EQ(handle->GetValues(10, 2, 1, values), 0);
}

}  // namespace
