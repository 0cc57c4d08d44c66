#include "presentation/rrMixer.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <typeinfo>

#include "presentation/tests/FakeSoundCard.h"

using namespace velmora;
using namespace velmora::test;

namespace {

QString ErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no error";
}

TEST(rrMMErrs, CodesBecomeTheirExceptionClassAndText) {
  struct Case {
    int code;
    const char* text;
    const std::type_info& type;
  };
  const Case cases[] = {
      {1, "Multimedia System Error:\rUnspecified error", typeid(EMMSysError)},
      {2, "Multimedia System Error:\rDevice ID out of range", typeid(EMMSysError)},
      {20, "Multimedia System Error:\rDriver does not call DriverCallback", typeid(EMMSysError)},
      {32, "Wave I/O Error:\runsupported wave format", typeid(EWaveError)},
      {35, "Wave I/O Error:\rdevice is synchronous", typeid(EWaveError)},
      {64, "MIDI Error:\rMIDI buffer not prepared", typeid(EMIDIError)},
      {70, "MIDI Error:\rThe application sent a message without a status byte to a stream handle", typeid(EMIDIError)},
      {71, "MIDI Error:\rthru device 'eating' a message", typeid(EMIDIError)},
      {1024, "Mixer Error:\rInvalid mixer line", typeid(EMixerError)},
      {1026, "Mixer Error:\rInvalid value", typeid(EMixerError)},
      {21, "Multimedia System Error #21", typeid(EMMSysError)},
      {100, "Multimedia System Error #100", typeid(EMMSysError)},
      {1027, "Multimedia System Error #1027", typeid(EMMSysError)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    try {
      MMCheck(c.code);
      ADD_FAILURE() << "no exception";
    } catch (const EMMSysError& e) {
      EXPECT_EQ(e.Message(), QString(c.text));
      EXPECT_EQ(typeid(e), c.type);
      EXPECT_EQ(e.Code(), c.code);
    }
  }
  EXPECT_NO_THROW(MMCheck(0));
  EXPECT_THROW(MMError(0), EAssertionFailed);
}

class MixerModel : public ::testing::Test {
 protected:
  static constexpr uint32_t kSigned = 70;

  // The test card, with a signed level control on the CD line.
  void SetUp() override {
    FakeMixerDevice card = test::FakeSoundCard();
    FakeMixerControl level;
    level.Info.ControlID = kSigned;
    level.Info.ControlType = MIXERCONTROL_CONTROLTYPE_SIGNED;
    level.Info.Flags = MIXERCONTROL_CONTROLF_UNIFORM;
    level.Info.Minimum = -100;
    level.Info.Maximum = 100;
    level.Values = {0};
    card.Destinations[0].Sources[1].Controls.push_back(level);
    service_->Devices() = {card};
  }

  TrrMixerDevice* Open() {
    mixer_.SetDeviceID(0);
    return mixer_.Device();
  }
  TrrMixerLineControl* Control(uint32_t id) { return mixer_.Device()->FindControl(id); }

  std::shared_ptr<FakeMixerService> service_ = std::make_shared<FakeMixerService>();
  TrrMixer mixer_{nullptr, service_};
};

TEST_F(MixerModel, OpeningBuildsTheTreeAndClosingFreesIt) {
  struct { int n = 0; int count() const { return n; } } changed;
  QObject::connect(&mixer_, &TrrMixer::DeviceChanged, [&] { ++changed.n; });
  mixer_.SetDeviceID(-1);  // closed already: nothing happens
  EXPECT_EQ(changed.count(), 0);
  TrrMixerDevice* device = Open();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(mixer_.DeviceID(), 0);
  EXPECT_EQ(device->DeviceName(), "Fake card");
  ASSERT_EQ(device->DestinationCount(), 2);
  TrrMixerDestination* speakers = device->Speakers();
  ASSERT_NE(speakers, nullptr);
  EXPECT_EQ(speakers->DestinationType(), ldSpeakers);
  EXPECT_EQ(speakers->SourceType(), lsUndefined);
  EXPECT_EQ(speakers->SourceIndex(), -1);
  EXPECT_EQ(device->WaveIn()->Name(), "Recording");
  ASSERT_EQ(speakers->SourceCount(), 2);
  TrrMixerLine* cd = speakers->SourceByType(lsCompactDisk);
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(cd->SourceIndex(), 1);
  EXPECT_EQ(cd->DestinationType(), ldUndefined);
  EXPECT_EQ(cd->Destination(), speakers);
  EXPECT_EQ(speakers->SourceByType(lsWaveOut)->Name(), "Wave");
  EXPECT_EQ(speakers->SourceByType(lsLine), nullptr);
  EXPECT_EQ(device->MasterVolume(), device->FindControl(kMasterFader));
  EXPECT_EQ(device->MasterMute(), device->FindControl(kMasterMute));
  EXPECT_EQ(device->FindLine(kLineIn)->Name(), "Line In");
  EXPECT_EQ(device->FindLine(99), nullptr);
  EXPECT_EQ(device->FindControl(99), nullptr);
  std::vector<uint32_t> order;
  device->ForEachLine([&](TrrMixerLine* line) {
    order.push_back(line->LineID());
    return line->LineID() != kMic;
  });
  EXPECT_EQ(order, (std::vector<uint32_t>{kSpeakers, kWave, kCd, kRecording, kMic}));
  int controls = 0;
  device->ForEachControl([&](TrrMixerLineControl*) { return ++controls > 0; });
  EXPECT_EQ(controls, 9);
  mixer_.SetDeviceID(-1);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(device->DestinationCount(), 0);
  EXPECT_EQ(device->DeviceName(), "");
}

TEST_F(MixerModel, ADeviceThatDoesNotExistRaisesAndStaysClosed) {
  EXPECT_EQ(ErrorText([&] { mixer_.SetDeviceID(1); }), "Multimedia System Error:\rDevice ID out of range");
  EXPECT_EQ(mixer_.DeviceID(), -1);
  service_->FailNext(kWaveFader, MMSYSERR_NODRIVER);
  EXPECT_EQ(ErrorText([&] { mixer_.SetDeviceID(0); }), "Multimedia System Error:\rNo device driver present");
  EXPECT_EQ(mixer_.DeviceID(), -1);
  EXPECT_EQ(mixer_.Device()->DestinationCount(), 0);
}

TEST_F(MixerModel, EachControlTypeGetsItsClass) {
  struct Case {
    uint32_t type;
    const std::type_info& cls;
  };
  const Case cases[] = {
      {MIXERCONTROL_CONTROLTYPE_CUSTOM, typeid(TrrMixerCustomControl)},
      {MIXERCONTROL_CONTROLTYPE_BOOLEANMETER, typeid(TrrMixerBoolMeter)},
      {MIXERCONTROL_CONTROLTYPE_PEAKMETER, typeid(TrrMixerSignedMeter)},
      {MIXERCONTROL_CONTROLTYPE_UNSIGNEDMETER, typeid(TrrMixerUnsignedMeter)},
      {MIXERCONTROL_CONTROLTYPE_ONOFF, typeid(TrrMixerSwitch)},
      {MIXERCONTROL_CONTROLTYPE_BUTTON, typeid(TrrMixerSwitch)},
      {MIXERCONTROL_CONTROLTYPE_SIGNED, typeid(TrrMixerSignedControl)},
      {MIXERCONTROL_CONTROLTYPE_UNSIGNED, typeid(TrrMixerUnsignedControl)},
      {MIXERCONTROL_CONTROLTYPE_DECIBELS, typeid(TrrMixerDecibelControl)},
      {MIXERCONTROL_CONTROLTYPE_PERCENT, typeid(TrrMixerPercentControl)},
      {MIXERCONTROL_CONTROLTYPE_PAN, typeid(TrrMixerSlider)},
      {MIXERCONTROL_CONTROLTYPE_VOLUME, typeid(TrrMixerFader)},
      {MIXERCONTROL_CONTROLTYPE_TREBLE, typeid(TrrMixerFader)},
      {MIXERCONTROL_CONTROLTYPE_EQUALIZER, typeid(TrrMixerEqualizer)},
      {MIXERCONTROL_CONTROLTYPE_MICROTIME, typeid(TrrMixerTimeControl)},
      {MIXERCONTROL_CONTROLTYPE_MUX, typeid(TrrMixerListControl)},
      {MIXERCONTROL_CONTROLTYPE_MIXER, typeid(TrrMixerListControl)},
  };
  auto& line = service_->Devices()[0].Destinations[0].Sources[1];
  uint32_t id = 100;
  for (const Case& c : cases) {
    FakeMixerControl control;
    control.Info.ControlID = id++;
    control.Info.ControlType = c.type;
    control.Info.CustomData = 8;
    control.Values = {0, 0};
    line.Controls.push_back(control);
  }
  Open();
  id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls.name());
    TrrMixerLineControl* control = Control(id++);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(typeid(*control), c.cls);
  }
  EXPECT_NE(dynamic_cast<TrrMixerNumberControl*>(Control(100 + 6)), nullptr);
  // The volume fader is the fader of type VOLUME, not the treble one.
  EXPECT_EQ(mixer_.Device()->FindLine(kCd)->VolumeFader(), Control(kCdFader));
}

TEST_F(MixerModel, SetValueClampsAndWritesOnlyChanges) {
  Open();
  TrrMixerLineControl* fader = Control(kMasterFader);
  EXPECT_EQ(fader->GetValue(0, 0), 40000);
  EXPECT_EQ(fader->GetValue(1, 0), 20000);
  const int before = service_->Writes();
  fader->SetValue(0, 0, 40000);
  EXPECT_EQ(service_->Writes(), before);
  fader->SetValue(0, 0, 70000);
  EXPECT_EQ(fader->GetValue(0, 0), 65535);
  EXPECT_EQ(service_->Values(kMasterFader), (std::vector<int32_t>{65535, 20000}));
  EXPECT_EQ(service_->Writes(), before + 1);

  // Signed bounds compare as signed numbers: -50 lies inside -100..100.
  struct Case {
    int32_t written, stored;
  };
  TrrMixerLineControl* level = Control(kSigned);
  for (const Case c : {Case{-50, -50}, Case{-500, -100}, Case{500, 100}, Case{0, 0}}) {
    level->SetValue(0, 0, c.written);
    EXPECT_EQ(level->GetValue(0, 0), c.stored) << c.written;
  }
}

TEST_F(MixerModel, ChannelsAndItemsAreCheckedAgainstTheLine) {
  Open();
  TrrMixerLineControl* mono = Control(kCdFader);
  EXPECT_EQ(mono->Channels(), 1);
  for (const auto& c : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}}) {
    // Named copies, not a structured binding: clang 14 cannot capture those in a lambda.
    const int channel = c.first, item = c.second;
    EXPECT_EQ(ErrorText([&] { mono->GetValue(channel, item); }), "Multimedia System Error:\rInvalid parameter passed");
    EXPECT_EQ(ErrorText([&] { mono->SetValue(channel, item, 1); }), "Multimedia System Error:\rInvalid parameter passed");
  }
}

TEST_F(MixerModel, UpdateLockWritesOnceAtTheEnd) {
  Open();
  TrrMixerLineControl* fader = Control(kWaveFader);
  const int before = service_->Writes();
  fader->BeginUpdate();
  fader->SetValue(0, 0, 5);
  fader->SetValue(1, 0, 6);
  EXPECT_EQ(service_->Writes(), before);
  fader->EndUpdate();
  EXPECT_EQ(service_->Writes(), before + 1);
  EXPECT_EQ(service_->Values(kWaveFader), (std::vector<int32_t>{5, 6}));
  fader->BeginUpdate();
  fader->EndUpdate();  // nothing changed: nothing written
  EXPECT_EQ(service_->Writes(), before + 1);
}

TEST_F(MixerModel, MuteActiveAndSelected) {
  Open();
  TrrMixerDevice* device = mixer_.Device();
  TrrMixerLine* wave = device->FindLine(kWave);
  EXPECT_TRUE(wave->Muted());
  EXPECT_FALSE(wave->Active());
  EXPECT_TRUE(wave->Selected());  // no selector on the speakers
  wave->SetActive(true);
  EXPECT_EQ(service_->Values(kWaveMute), (std::vector<int32_t>{0}));
  EXPECT_TRUE(wave->Active());
  EXPECT_FALSE(device->FindLine(kCd)->Muted());  // no mute switch

  TrrMixerLine* mic = device->FindLine(kMic);
  TrrMixerLine* lineIn = device->FindLine(kLineIn);
  EXPECT_TRUE(mic->Selected());
  EXPECT_FALSE(lineIn->Active());
  lineIn->SetActive(true);  // single select: picking one drops the other
  EXPECT_EQ(service_->Values(kMux), (std::vector<int32_t>{0, -1}));
  EXPECT_FALSE(mic->Selected());
  const int writes = service_->Writes();
  lineIn->SetSelected(false);  // turning an item off in a single-select list does nothing
  EXPECT_TRUE(lineIn->Selected());
  EXPECT_EQ(service_->Writes(), writes);
  auto* mux = dynamic_cast<TrrMixerListControl*>(Control(kMux));
  ASSERT_NE(mux, nullptr);
  EXPECT_EQ(mux->ItemCount(), 2);
  EXPECT_EQ(mux->ItemName(0), "Microphone");
}

TEST_F(MixerModel, AMultipleSelectListKeepsTheOthers) {
  auto& mux = service_->Devices()[0].Destinations[1].Controls[0];
  mux.Info.ControlType = MIXERCONTROL_CONTROLTYPE_MIXER;
  Open();
  auto* list = dynamic_cast<TrrMixerListControl*>(Control(kMux));
  list->SelectItem(1, true);
  EXPECT_TRUE(list->IsItemSelected(0));
  EXPECT_TRUE(list->IsItemSelected(1));
  list->SelectItem(0, false);
  EXPECT_EQ(service_->Values(kMux), (std::vector<int32_t>{0, -1}));
}

TEST_F(MixerModel, AnnouncedChangesAreReadAndReported) {
  TrrMixerDevice* device = Open();
  std::vector<uint32_t> deviceHeard;
  device->OnControlChange = [&](TrrMixerLineControl* c) { deviceHeard.push_back(c->ControlID()); };
  int ownHeard = 0;
  Control(kWaveFader)->OnChange = [&](TrrMixerLineControl*) { ++ownHeard; };
  service_->ExternalSet(kMasterFader, {1, 2});
  service_->ExternalSet(kWaveFader, {3, 4});
  QCoreApplication::processEvents();
  EXPECT_EQ(Control(kMasterFader)->GetValue(1, 0), 2);
  EXPECT_EQ(Control(kWaveFader)->GetValue(0, 0), 3);
  EXPECT_EQ(deviceHeard, (std::vector<uint32_t>{kMasterFader}));  // the control's own event comes first
  EXPECT_EQ(ownHeard, 1);

  std::vector<uint32_t> lines;
  device->OnLineChange = [&](TrrMixerDevice* sender, TrrMixerLine* line) {
    EXPECT_EQ(sender, device);
    lines.push_back(line->LineID());
  };
  service_->Devices()[0].Destinations[0].Sources[0].Info.Name = "Wave Out";
  device->LineChangeMessage(kWave);
  device->LineChangeMessage(77);  // unknown line: ignored
  EXPECT_EQ(lines, (std::vector<uint32_t>{kWave}));
  EXPECT_EQ(device->FindLine(kWave)->Name(), "Wave Out");
}

TEST_F(MixerModel, ARefreshNeitherReentersNorWritesBack) {
  TrrMixerDevice* device = Open();
  TrrMixerLineControl* fader = Control(kMasterFader);
  int heard = 0;
  fader->OnChange = [&](TrrMixerLineControl* c) {
    ++heard;
    device->ControlChangeMessage(kMasterFader);  // announced again while being read
    c->SetValue(0, 0, 123);                       // a listener that echoes
  };
  const int writes = service_->Writes();
  service_->ExternalSet(kMasterFader, {500, 600});
  QCoreApplication::processEvents();
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(service_->Writes(), writes);
  EXPECT_EQ(fader->GetValue(0, 0), 500);
  // Our own write is announced too, and reading it back writes nothing either.
  fader->OnChange = [&](TrrMixerLineControl*) { ++heard; };
  fader->SetValue(1, 0, 700);
  QCoreApplication::processEvents();
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(service_->Writes(), writes + 1);
}

TEST_F(MixerModel, ARefusedWriteRaises) {
  Open();
  service_->FailNext(kMasterFader, MIXERR_INVALVALUE);
  EXPECT_EQ(ErrorText([&] { Control(kMasterFader)->SetValue(0, 0, 1); }), "Mixer Error:\rInvalid value");
}

TEST_F(MixerModel, AsBooleanForcesUniform) {
  Open();
  TrrMixerLineControl* fader = Control(kLineFader);
  EXPECT_FALSE(fader->Uniform());
  EXPECT_FALSE(fader->AsBoolean());
  EXPECT_TRUE(fader->Uniform());
  fader->SetAsBoolean(true);
  EXPECT_EQ(service_->Values(kLineFader), (std::vector<int32_t>{-1, -1}));
  EXPECT_EQ(fader->GetValue(1, 0), -1);
}

}  // namespace
