#pragma once
// The sound card both mixer test programs work on: speakers with volume and mute, a wave
// source with volume and mute, a one-channel CD source with volume only; a recording
// destination whose single-select selector picks the microphone (selected) or the line
// input.
#include "platform/MixerService.h"

namespace velmora::test {

enum : uint32_t { kSpeakers = 1, kWave = 2, kCd = 3, kRecording = 4, kMic = 5, kLineIn = 6 };
enum : uint32_t { kMasterFader = 10, kMasterMute = 11, kWaveFader = 20, kWaveMute = 21, kCdFader = 30,
                  kMux = 40, kMicFader = 50, kLineFader = 60 };

inline FakeMixerDevice FakeSoundCard() {
  auto speakers = FakeMixerService::Line(kSpeakers, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Master", 2);
  speakers.Controls = {FakeMixerService::Fader(kMasterFader, 2, 40000, 20000), FakeMixerService::Mute(kMasterMute, false)};
  auto wave = FakeMixerService::Line(kWave, MIXERLINE_COMPONENTTYPE_SRC_FIRST + 8, "Wave", 2);
  wave.Controls = {FakeMixerService::Fader(kWaveFader, 2, 1000, 1000), FakeMixerService::Mute(kWaveMute, true)};
  auto cd = FakeMixerService::Line(kCd, MIXERLINE_COMPONENTTYPE_SRC_FIRST + 5, "CD Audio", 1);
  cd.Controls = {FakeMixerService::Fader(kCdFader, 1, 30000)};
  speakers.Sources = {wave, cd};

  auto recording = FakeMixerService::Line(kRecording, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording", 2);
  FakeMixerControl mux;
  mux.Info.ControlID = kMux;
  mux.Info.ControlType = MIXERCONTROL_CONTROLTYPE_MUX;
  mux.Info.Flags = MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE;
  mux.Info.MultipleItems = 2;
  mux.Info.Maximum = 1;
  mux.Values = {1, 0};
  mux.Texts = {{kMic, 0, "Microphone"}, {kLineIn, 0, "Line In"}};
  recording.Controls = {mux};
  auto mic = FakeMixerService::Line(kMic, MIXERLINE_COMPONENTTYPE_SRC_FIRST + 3, "Microphone", 1);
  mic.Controls = {FakeMixerService::Fader(kMicFader, 1, 30000)};
  auto lineIn = FakeMixerService::Line(kLineIn, MIXERLINE_COMPONENTTYPE_SRC_FIRST + 2, "Line In", 2);
  lineIn.Controls = {FakeMixerService::Fader(kLineFader, 2, 0, 0)};
  recording.Sources = {mic, lineIn};
  return FakeMixerDevice{"Fake card", {speakers, recording}};
}

}  // namespace velmora::test
