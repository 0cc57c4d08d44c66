#pragma once
// The sound card's mixer as a tree of objects: TrrMixer -> TrrMixerDevice -> destinations
// -> their source lines -> the controls of every line. Each control keeps its description
// and a buffer of its current values, writes changed values back and re-reads them when
// the mixer announces a change. Everything lives in the GUI thread.
#include <QObject>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/MixerService.h"
#include "presentation/rrMMErrs.h"

namespace velmora {

enum TMixerLineSourceType {
  lsUndefined, lsDigital, lsLine, lsMicrophone, lsSynthesizer, lsCompactDisk, lsTelephone, lsPCSpeaker,
  lsWaveOut, lsAuxiliary, lsAnalog
};
enum TMixerLineDestinationType {
  ldUndefined, ldDigital, ldLine, ldMonitor, ldSpeakers, ldHeadPhones, ldTelephone, ldWaveIn, ldVoiceIn
};

class TrrMixerDevice;
class TrrMixerDestination;
class TrrMixerLine;
class TrrMixerLineControl;
class TrrMixerSwitch;
class TrrMixerFader;
class TrrMixerListControl;

// What a visual control hears when a control it watches was re-read.
class IrrVisualMixerControl {
 public:
  virtual ~IrrVisualMixerControl() = default;
  virtual void ControlChanged(TrrMixerLineControl* control) = 0;
};

// Shared between a visual control and the mixer objects it watches; the visual control
// detaches itself when it goes, so late notices reach nothing.
class TrrVisualMixerControlAdapter : public IrrVisualMixerControl {
 public:
  explicit TrrVisualMixerControlAdapter(std::function<void(TrrMixerLineControl*)> callback)
      : callback_(std::move(callback)) {}
  void ControlChanged(TrrMixerLineControl* control) override {
    if (callback_) callback_(control);
  }
  void Detach() { callback_ = nullptr; }

 private:
  std::function<void(TrrMixerLineControl*)> callback_;
};

using TMixerLineNotification = std::function<void(TrrMixerDevice* sender, TrrMixerLine* line)>;
using TMixerControlNotification = std::function<void(TrrMixerLineControl* control)>;

class TrrMixerLineControl {
 public:
  TrrMixerLineControl(TrrMixerLine* line, const MixerControlInfo& info);
  virtual ~TrrMixerLineControl() = default;
  TrrMixerLineControl(const TrrMixerLineControl&) = delete;
  TrrMixerLineControl& operator=(const TrrMixerLineControl&) = delete;

  // The class the control type asks for, its values read.
  static std::unique_ptr<TrrMixerLineControl> Create(TrrMixerLine* line, const MixerControlInfo& info);

  TrrMixerLine* Line() const { return line_; }
  const MixerControlInfo& Info() const { return info_; }
  uint32_t ControlID() const { return info_.ControlID; }
  uint32_t ControlType() const { return info_.ControlType; }
  int ControlClass() const { return int(info_.ControlType >> 28); }
  int SubClass() const { return int((info_.ControlType >> 24) & 15); }
  int Units() const { return int((info_.ControlType >> 16) & 255); }
  bool IsSigned() const { return Units() == 2 || Units() == 4; }
  bool Multiple() const { return (info_.Flags & MIXERCONTROL_CONTROLF_MULTIPLE) != 0; }
  int Items() const { return Multiple() ? int(std::max<uint32_t>(1, info_.MultipleItems)) : 1; }
  int Channels() const;
  bool Uniform() const { return forcedUniform_ || (info_.Flags & MIXERCONTROL_CONTROLF_UNIFORM) != 0; }
  // Forcing re-reads the values.
  void SetUniform(bool forced);
  int32_t Minimum() const { return info_.Minimum; }
  int32_t Maximum() const { return info_.Maximum; }

  int32_t GetValue(int channel, int item) const;
  void SetValue(int channel, int item, int32_t value);
  virtual void SetBoolValue(int channel, int item, int32_t value);
  bool AsBoolean();
  void SetAsBoolean(bool value);

  void BeginUpdate() { ++updateLock_; }
  void EndUpdate();
  void ReadValues();
  void WriteValues();
  // Re-reads the values and tells the visual adapter and the change events; a change
  // announced while this runs is dropped, and nothing is written back meanwhile.
  void Refresh();
  bool Refreshing() const { return refreshing_; }
  // Names of a selector's items (one per item and channel as the mixer gives them).
  std::vector<MixerListText> ItemTexts() const;

  void SetVisualAdapter(std::shared_ptr<IrrVisualMixerControl> adapter) { adapter_ = std::move(adapter); }
  const std::shared_ptr<IrrVisualMixerControl>& VisualAdapter() const { return adapter_; }

  TMixerControlNotification OnChange;

 protected:
  virtual void NotifyAdapters();
  size_t Index(int channel, int item) const;
  MixerHandle& Handle() const;

 private:
  TrrMixerLine* line_;
  MixerControlInfo info_;
  std::vector<int32_t> buffer_;
  int updateLock_ = 0;
  bool forcedUniform_ = false;
  bool refreshing_ = false;
  bool dirty_ = false;
  std::shared_ptr<IrrVisualMixerControl> adapter_;
};

class TrrMixerCustomControl : public TrrMixerLineControl { using TrrMixerLineControl::TrrMixerLineControl; };
class TrrMixerBoolMeter : public TrrMixerLineControl { using TrrMixerLineControl::TrrMixerLineControl; };
class TrrMixerSignedMeter : public TrrMixerLineControl { using TrrMixerLineControl::TrrMixerLineControl; };
class TrrMixerUnsignedMeter : public TrrMixerLineControl { using TrrMixerLineControl::TrrMixerLineControl; };
class TrrMixerSwitch : public TrrMixerLineControl { using TrrMixerLineControl::TrrMixerLineControl; };
class TrrMixerNumberControl : public TrrMixerLineControl { using TrrMixerLineControl::TrrMixerLineControl; };
class TrrMixerSignedControl : public TrrMixerNumberControl { using TrrMixerNumberControl::TrrMixerNumberControl; };
class TrrMixerUnsignedControl : public TrrMixerNumberControl { using TrrMixerNumberControl::TrrMixerNumberControl; };
class TrrMixerDecibelControl : public TrrMixerNumberControl { using TrrMixerNumberControl::TrrMixerNumberControl; };
class TrrMixerPercentControl : public TrrMixerNumberControl { using TrrMixerNumberControl::TrrMixerNumberControl; };
class TrrMixerSlider : public TrrMixerLineControl { using TrrMixerLineControl::TrrMixerLineControl; };
class TrrMixerFader : public TrrMixerLineControl { using TrrMixerLineControl::TrrMixerLineControl; };
class TrrMixerTimeControl : public TrrMixerLineControl { using TrrMixerLineControl::TrrMixerLineControl; };

class TrrMixerEqualizer : public TrrMixerLineControl {
 public:
  TrrMixerEqualizer(TrrMixerLine* line, const MixerControlInfo& info) : TrrMixerLineControl(line, info) {}
  QStringList Strings;
};

class TrrMixerListControl : public TrrMixerLineControl {
 public:
  TrrMixerListControl(TrrMixerLine* line, const MixerControlInfo& info);
  int ItemCount() const { return int(names_.size()); }
  QString ItemName(int item) const { return names_.at(size_t(item)).Name; }
  uint32_t ItemLineID(int item) const { return names_.at(size_t(item)).Param1; }
  bool IsItemSelected(int item) const;
  void SelectItem(int item, bool on);
  void SetItemAdapter(int item, std::shared_ptr<IrrVisualMixerControl> adapter);
  std::shared_ptr<IrrVisualMixerControl> ItemAdapter(int item) const;

 protected:
  void NotifyAdapters() override;

 private:
  std::vector<MixerListText> names_;
  std::vector<std::shared_ptr<IrrVisualMixerControl>> itemAdapters_;
};

class TrrMixerLine {
 public:
  TrrMixerLine(TrrMixerDevice* device, const MixerLineInfo& info);
  virtual ~TrrMixerLine() = default;
  TrrMixerLine(const TrrMixerLine&) = delete;
  TrrMixerLine& operator=(const TrrMixerLine&) = delete;

  TrrMixerDevice* Device() const { return device_; }
  const MixerLineInfo& Info() const { return info_; }
  uint32_t LineID() const { return info_.LineID; }
  QString Name() const { return info_.Name; }
  int Channels() const { return int(std::max<uint32_t>(1, info_.Channels)); }
  bool IsSource() const { return (info_.Flags & MIXERLINE_LINEF_SOURCE) != 0; }
  TMixerLineSourceType SourceType() const;
  TMixerLineDestinationType DestinationType() const;
  TrrMixerDestination* Destination() const;
  int SourceIndex() const { return IsSource() ? int(info_.Source) : -1; }

  int ControlCount() const { return int(controls_.size()); }
  TrrMixerLineControl* Control(int index) const { return controls_.at(size_t(index)).get(); }
  TrrMixerLineControl* ControlByType(uint32_t type) const;
  bool ForEachControl(const std::function<bool(TrrMixerLineControl*)>& visit) const;
  TrrMixerSwitch* MuteSwitch() const;
  TrrMixerFader* VolumeFader() const;
  bool Muted() const;
  void SetMuted(bool muted);
  bool Selected() const;
  void SetSelected(bool selected);
  bool Active() const { return !Muted() && Selected(); }
  void SetActive(bool active);

  // The mixer said the line changed: re-read it and tell the events.
  void Refresh();

  TMixerLineNotification OnLineChange;

 protected:
  void ReadControls();

 private:
  // The destination's selector and this source's item in it (-1 when none).
  std::pair<TrrMixerListControl*, int> SelectorItem() const;

  TrrMixerDevice* device_;
  MixerLineInfo info_;
  std::vector<std::unique_ptr<TrrMixerLineControl>> controls_;
  bool refreshing_ = false;
  friend class TrrMixerDevice;
};

class TrrMixerDestination : public TrrMixerLine {
 public:
  TrrMixerDestination(TrrMixerDevice* device, const MixerLineInfo& info);
  int SourceCount() const { return int(sources_.size()); }
  TrrMixerLine* Source(int index) const { return sources_.at(size_t(index)).get(); }
  TrrMixerLine* SourceByType(TMixerLineSourceType type) const;
  bool ForEachSource(const std::function<bool(TrrMixerLine*)>& visit) const;

 private:
  std::vector<std::unique_ptr<TrrMixerLine>> sources_;
};

class TrrMixerDevice {
 public:
  explicit TrrMixerDevice(std::shared_ptr<MixerService> service);
  ~TrrMixerDevice();
  TrrMixerDevice(const TrrMixerDevice&) = delete;
  TrrMixerDevice& operator=(const TrrMixerDevice&) = delete;

  int DeviceID() const { return deviceID_; }
  // Rebuilds the whole tree; every line and control of the previous device is freed.
  void SetDeviceID(int id);
  QString DeviceName() const { return deviceName_; }
  MixerHandle& Handle() const;

  int DestinationCount() const { return int(destinations_.size()); }
  TrrMixerDestination* Destination(int index) const { return destinations_.at(size_t(index)).get(); }
  TrrMixerDestination* DestinationByType(TMixerLineDestinationType type) const;
  TrrMixerDestination* Speakers() const { return DestinationByType(ldSpeakers); }
  TrrMixerDestination* WaveIn() const { return DestinationByType(ldWaveIn); }
  TrrMixerFader* MasterVolume() const;
  TrrMixerSwitch* MasterMute() const;
  TrrMixerLine* FindLine(uint32_t lineID) const;
  TrrMixerLineControl* FindControl(uint32_t controlID) const;
  bool ForEachLine(const std::function<bool(TrrMixerLine*)>& visit) const;
  bool ForEachControl(const std::function<bool(TrrMixerLineControl*)>& visit) const;

  // The mixer's announcements.
  void LineChangeMessage(uint32_t lineID);
  void ControlChangeMessage(uint32_t controlID);

  TMixerLineNotification OnLineChange;
  TMixerControlNotification OnControlChange;
  // Called after the tree was rebuilt or freed, so holders of lines and controls let go.
  std::function<void()> OnDeviceChange;

 private:
  void Clear();

  std::shared_ptr<MixerService> service_;
  std::unique_ptr<MixerHandle> handle_;
  int deviceID_ = -1;
  QString deviceName_;
  std::vector<std::unique_ptr<TrrMixerDestination>> destinations_;
};

// Product names of the default mixer service's devices, read once per process.
const QStringList& MixerDeviceNames();

// The non-visual component: holds one device, closed (-1) at first.
class TrrMixer : public QObject {
  Q_OBJECT
 public:
  explicit TrrMixer(QObject* parent = nullptr, std::shared_ptr<MixerService> service = AlsaMixerService());
  ~TrrMixer() override;

  int DeviceID() const { return device_->DeviceID(); }
  void SetDeviceID(int id);
  TrrMixerDevice* Device() const { return device_.get(); }
  void SetOnLineChange(TMixerLineNotification handler) { device_->OnLineChange = std::move(handler); }
  void SetOnControlChange(TMixerControlNotification handler) { device_->OnControlChange = std::move(handler); }

 signals:
  // The tree was rebuilt or freed.
  void DeviceChanged();

 private:
  std::shared_ptr<TrrMixerDevice> device_;
};

}  // namespace velmora
