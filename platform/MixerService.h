#pragma once
// The sound card's mixer as the volume controls see it: devices holding destination lines
// (speakers, recording), each with its source lines, each line with controls (volume
// faders, mute switches, selectors) whose values are 32-bit numbers per channel and item.
//
// Calls answer with a result code, 0 for success; the mixer model turns other codes into
// exceptions. Changes, whoever made them (this program included), are announced through
// LineChanged / ControlChanged in the thread that opened the device, from its event loop.
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

// Result codes.
constexpr int MMSYSERR_NOERROR = 0;
constexpr int MMSYSERR_BADDEVICEID = 2;
constexpr int MMSYSERR_INVALHANDLE = 5;
constexpr int MMSYSERR_NODRIVER = 6;
constexpr int MMSYSERR_INVALPARAM = 11;
constexpr int MIXERR_INVALLINE = 1024;
constexpr int MIXERR_INVALCONTROL = 1025;
constexpr int MIXERR_INVALVALUE = 1026;

// Line flags and component types.
constexpr uint32_t MIXERLINE_LINEF_ACTIVE = 0x00000001;
constexpr uint32_t MIXERLINE_LINEF_SOURCE = 0x80000000;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 0x00000004;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 0x00000007;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_FIRST = 0x00001000;

// Control types (class in the top 4 bits, subclass in the next 4, units in the next 8)
// and flags.
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_CUSTOM = 0x00000000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_BOOLEANMETER = 0x10010000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_SIGNEDMETER = 0x10020000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_PEAKMETER = 0x10020001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_UNSIGNEDMETER = 0x10030000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_BOOLEAN = 0x20010000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_ONOFF = 0x20010001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_BUTTON = 0x21010000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_DECIBELS = 0x30040000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_SIGNED = 0x30020000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_UNSIGNED = 0x30030000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_PERCENT = 0x30050000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_SLIDER = 0x40020000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_PAN = 0x40020001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_FADER = 0x50030000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_BASS = 0x50030002;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_TREBLE = 0x50030003;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_EQUALIZER = 0x50030004;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MICROTIME = 0x60030000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_SINGLESELECT = 0x70010000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT = 0x71010000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MIXER = 0x71010001;
constexpr uint32_t MIXERCONTROL_CONTROLF_UNIFORM = 0x00000001;
constexpr uint32_t MIXERCONTROL_CONTROLF_MULTIPLE = 0x00000002;

struct MixerLineInfo {
  uint32_t LineID = 0;
  uint32_t Destination = 0;
  uint32_t Source = 0;
  uint32_t Flags = 0;
  uint32_t ComponentType = 0;
  uint32_t Channels = 1;
  uint32_t Connections = 0;
  uint32_t Controls = 0;
  QString ShortName;
  QString Name;
};

struct MixerControlInfo {
  uint32_t ControlID = 0;
  uint32_t ControlType = 0;
  uint32_t Flags = 0;
  uint32_t MultipleItems = 0;
  QString ShortName;
  QString Name;
  // Bounds as stored; controls whose units are unsigned read them as uint32_t.
  int32_t Minimum = 0;
  int32_t Maximum = 0;
  uint32_t Steps = 0;
  uint32_t CustomData = 0;  // bytes of a custom control's value
};

// One entry of a selector: the source line it stands for and its name.
struct MixerListText {
  uint32_t Param1 = 0;  // line ID
  uint32_t Param2 = 0;
  QString Name;
};

// One open mixer device.
class MixerHandle : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual int DestinationCount() const = 0;
  virtual int GetDestination(int destination, MixerLineInfo& out) = 0;
  virtual int GetSource(int destination, int source, MixerLineInfo& out) = 0;
  virtual int GetLine(uint32_t lineID, MixerLineInfo& out) = 0;
  virtual int GetControls(uint32_t lineID, std::vector<MixerControlInfo>& out) = 0;
  // channels x items values, value (c, i) at c * items + i; channels 0 means a custom
  // control's CustomData / 4 values.
  virtual int GetValues(uint32_t controlID, int channels, int items, std::vector<int32_t>& out) = 0;
  virtual int SetValues(uint32_t controlID, int channels, int items, const std::vector<int32_t>& values) = 0;
  virtual int GetListTexts(uint32_t controlID, int channels, int items, std::vector<MixerListText>& out) = 0;

 signals:
  void LineChanged(uint32_t lineID);
  void ControlChanged(uint32_t controlID);
};

class MixerService {
 public:
  virtual ~MixerService() = default;
  virtual int DeviceCount() = 0;
  virtual int DeviceName(int deviceID, QString& out) = 0;
  virtual int Open(int deviceID, std::unique_ptr<MixerHandle>& out) = 0;
};

// The ALSA mixer of the "default" device (a card, or PulseAudio / PipeWire through their
// ALSA plug-ins): device 0 when it exists and has elements; no device otherwise.
std::shared_ptr<MixerService> AlsaMixerService();

// A device tree written by the test. Open() fills in the indexes, counts and flags the
// tree implies; writes and outside changes are announced from the event loop, as a
// real mixer does.
struct FakeMixerControl {
  MixerControlInfo Info;
  std::vector<int32_t> Values;        // channels x items, as GetValues gives them
  std::vector<MixerListText> Texts;   // selectors: one per item
};
struct FakeMixerLine {
  MixerLineInfo Info;
  std::vector<FakeMixerControl> Controls;
  std::vector<FakeMixerLine> Sources;  // destinations only
};
struct FakeMixerDevice {
  QString Name;
  std::vector<FakeMixerLine> Destinations;
};

class FakeMixerService : public MixerService {
 public:
  FakeMixerService();
  ~FakeMixerService() override;
  std::vector<FakeMixerDevice>& Devices();

  int DeviceCount() override;
  int DeviceName(int deviceID, QString& out) override;
  int Open(int deviceID, std::unique_ptr<MixerHandle>& out) override;

  // What another program does: sets the values and announces the change.
  void ExternalSet(uint32_t controlID, std::vector<int32_t> values);
  std::vector<int32_t> Values(uint32_t controlID) const;
  int Writes() const;
  // The next call of GetValues / SetValues for this control answers with code.
  void FailNext(uint32_t controlID, int code);

  // Building blocks for trees.
  static FakeMixerControl Fader(uint32_t id, int channels, int32_t left, int32_t right = 0,
                                int32_t minimum = 0, int32_t maximum = 65535);
  static FakeMixerControl Mute(uint32_t id, bool muted);
  static FakeMixerLine Line(uint32_t lineID, uint32_t componentType, const QString& name, int channels);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velmora
