#include "presentation/rrMixer.h"

#include <algorithm>

namespace velmora {

namespace {

[[noreturn]] void Raise(int code) { std::rethrow_exception(MMError(code)); }

// Visits the owned objects in order; false as soon as visit says stop.
template <class Owned, class Visit>
bool VisitAll(const std::vector<std::unique_ptr<Owned>>& list, const Visit& visit) {
  for (const auto& item : list)
    if (!visit(item.get())) return false;
  return true;
}

template <class Owned, class Match>
Owned* FirstWhere(const std::vector<std::unique_ptr<Owned>>& list, const Match& match) {
  for (const auto& item : list)
    if (match(*item)) return item.get();
  return nullptr;
}

// Set for one scope: guards a refresh against being entered again from its own listeners.
class ScopedFlag {
 public:
  explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~ScopedFlag() { flag_ = false; }

 private:
  bool& flag_;
};

}  // namespace

// ---------------------------------------------------------------- controls

TrrMixerLineControl::TrrMixerLineControl(TrrMixerLine* line, const MixerControlInfo& info)
    : line_(line), info_(info) {
  if (line_ == nullptr) Raise(MIXERR_INVALLINE);
}

std::unique_ptr<TrrMixerLineControl> TrrMixerLineControl::Create(TrrMixerLine* line, const MixerControlInfo& info) {
  const uint32_t type = info.ControlType;
  const int units = int((type >> 16) & 255);
  std::unique_ptr<TrrMixerLineControl> control;
  switch (type >> 28) {
    case 0: control = std::make_unique<TrrMixerCustomControl>(line, info); break;
    case 1:
      if (units == 2) control = std::make_unique<TrrMixerSignedMeter>(line, info);
      else if (units == 3) control = std::make_unique<TrrMixerUnsignedMeter>(line, info);
      else control = std::make_unique<TrrMixerBoolMeter>(line, info);
      break;
    case 2: control = std::make_unique<TrrMixerSwitch>(line, info); break;
    case 3:
      if (units == 2) control = std::make_unique<TrrMixerSignedControl>(line, info);
      else if (units == 4) control = std::make_unique<TrrMixerDecibelControl>(line, info);
      else if (units == 5) control = std::make_unique<TrrMixerPercentControl>(line, info);
      else control = std::make_unique<TrrMixerUnsignedControl>(line, info);
      break;
    case 4: control = std::make_unique<TrrMixerSlider>(line, info); break;
    case 5:
      if ((type & 0xFF) == 4) control = std::make_unique<TrrMixerEqualizer>(line, info);
      else control = std::make_unique<TrrMixerFader>(line, info);
      break;
    case 6: control = std::make_unique<TrrMixerTimeControl>(line, info); break;
    case 7: control = std::make_unique<TrrMixerListControl>(line, info); break;
    default: control = std::make_unique<TrrMixerCustomControl>(line, info); break;
  }
  control->Refresh();
  return control;
}

int TrrMixerLineControl::Channels() const { return line_->Channels(); }

MixerHandle& TrrMixerLineControl::Handle() const { return line_->Device()->Handle(); }

void TrrMixerLineControl::SetUniform(bool forced) {
  if (forced == forcedUniform_) return;
  forcedUniform_ = forced;
  ReadValues();
}

size_t TrrMixerLineControl::Index(int channel, int item) const {
  // Out-of-range channels and items would read or write past the buffer.
  if (channel < 0 || channel >= Channels() || item < 0 || item >= Items()) Raise(MMSYSERR_INVALPARAM);
  // A uniform control has one value for all channels, kept in channel 0.
  if (Uniform()) channel = 0;
  return size_t(channel) * size_t(Items()) + size_t(item);
}

int32_t TrrMixerLineControl::GetValue(int channel, int item) const { return buffer_[Index(channel, item)]; }

void TrrMixerLineControl::SetValue(int channel, int item, int32_t value) {
  const size_t at = Index(channel, item);
  if (refreshing_) return;  // the mixer's value is the truth while it is being read
  if (IsSigned()) {
    value = std::clamp(value, std::min(Minimum(), Maximum()), std::max(Minimum(), Maximum()));
  } else {
    const auto lo = uint32_t(Minimum()), hi = uint32_t(Maximum());
    value = int32_t(std::clamp(uint32_t(value), std::min(lo, hi), std::max(lo, hi)));
  }
  if (buffer_[at] == value) return;
  buffer_[at] = value;
  if (updateLock_ > 0) dirty_ = true; else WriteValues();
}

void TrrMixerLineControl::SetBoolValue(int channel, int item, int32_t value) {
  const size_t at = Index(channel, item);
  if (refreshing_) return;
  if ((buffer_[at] != 0) == (value != 0)) return;
  buffer_[at] = value;
  if (updateLock_ > 0) dirty_ = true; else WriteValues();
}

bool TrrMixerLineControl::AsBoolean() {
  SetUniform(true);
  return GetValue(0, 0) != 0;
}

void TrrMixerLineControl::SetAsBoolean(bool value) {
  SetUniform(true);
  SetBoolValue(0, 0, value ? -1 : 0);
}

void TrrMixerLineControl::EndUpdate() {
  if (updateLock_ > 0 && --updateLock_ == 0 && dirty_) WriteValues();
}

namespace {
int ChannelsToAsk(const TrrMixerLineControl& c) {
  if (c.ControlClass() == 0) return 0;
  return c.Uniform() ? 1 : c.Channels();
}
}  // namespace

void TrrMixerLineControl::ReadValues() {
  std::vector<int32_t> values;
  MMCheck(Handle().GetValues(ControlID(), ChannelsToAsk(*this), Multiple() ? Items() : 0, values));
  const size_t size = ControlClass() == 0 ? std::max<size_t>(info_.CustomData / 4, 1)
                                          : size_t(Items()) * size_t(Channels());
  buffer_.assign(size, 0);
  std::copy_n(values.begin(), std::min(values.size(), buffer_.size()), buffer_.begin());
}

void TrrMixerLineControl::WriteValues() {
  dirty_ = false;
  const int channels = ChannelsToAsk(*this);
  std::vector<int32_t> values = buffer_;
  if (channels > 0) values.resize(size_t(channels) * size_t(Items()));
  MMCheck(Handle().SetValues(ControlID(), channels, Multiple() ? Items() : 0, values));
}

void TrrMixerLineControl::Refresh() {
  if (refreshing_) return;
  ScopedFlag refreshing(refreshing_);
  ReadValues();
  NotifyAdapters();
  if (OnChange) OnChange(this);
  else if (line_->Device()->OnControlChange) line_->Device()->OnControlChange(this);
}

std::vector<MixerListText> TrrMixerLineControl::ItemTexts() const {
  std::vector<MixerListText> texts;
  MMCheck(Handle().GetListTexts(ControlID(), Uniform() ? 1 : Channels(), Items(), texts));
  return texts;
}

void TrrMixerLineControl::NotifyAdapters() {
  if (adapter_) adapter_->ControlChanged(this);
}

TrrMixerListControl::TrrMixerListControl(TrrMixerLine* line, const MixerControlInfo& info)
    : TrrMixerLineControl(line, info) {
  names_ = ItemTexts();
  if (names_.size() > size_t(Items())) names_.resize(size_t(Items()));
  itemAdapters_.resize(names_.size());
}

bool TrrMixerListControl::IsItemSelected(int item) const {
  if (Uniform()) return GetValue(0, item) != 0;
  for (int c = 0; c < Channels(); ++c)
    if (GetValue(c, item) != 0) return true;
  return false;
}

void TrrMixerListControl::SelectItem(int item, bool on) {
  Index(0, item);  // checks the item
  BeginUpdate();
  struct End {
    TrrMixerListControl* self;
    ~End() { self->EndUpdate(); }
  } end{this};
  const bool single = SubClass() == 0;
  if (single) {
    if (!on) return;
    for (int i = 0; i < Items(); ++i)
      for (int c = 0; c < (Uniform() ? 1 : Channels()); ++c) SetBoolValue(c, i, 0);
  }
  for (int c = 0; c < (Uniform() ? 1 : Channels()); ++c) SetBoolValue(c, item, on ? -1 : 0);
}

void TrrMixerListControl::SetItemAdapter(int item, std::shared_ptr<IrrVisualMixerControl> adapter) {
  itemAdapters_.at(size_t(item)) = std::move(adapter);
}

std::shared_ptr<IrrVisualMixerControl> TrrMixerListControl::ItemAdapter(int item) const {
  return itemAdapters_.at(size_t(item));
}

void TrrMixerListControl::NotifyAdapters() {
  TrrMixerLineControl::NotifyAdapters();
  for (const auto& adapter : itemAdapters_)
    if (adapter) adapter->ControlChanged(this);
}

// ---------------------------------------------------------------- lines

TrrMixerLine::TrrMixerLine(TrrMixerDevice* device, const MixerLineInfo& info) : device_(device), info_(info) {
  ReadControls();
}

void TrrMixerLine::ReadControls() {
  std::vector<MixerControlInfo> infos;
  MMCheck(device_->Handle().GetControls(info_.LineID, infos));
  for (const MixerControlInfo& info : infos) controls_.push_back(TrrMixerLineControl::Create(this, info));
}

TMixerLineSourceType TrrMixerLine::SourceType() const {
  if (!IsSource()) return lsUndefined;
  const uint32_t low = info_.ComponentType & 0xFF;
  return low <= lsAnalog ? TMixerLineSourceType(low) : lsUndefined;
}

TMixerLineDestinationType TrrMixerLine::DestinationType() const {
  if (IsSource()) return ldUndefined;
  const uint32_t low = info_.ComponentType & 0xFF;
  return low <= ldVoiceIn ? TMixerLineDestinationType(low) : ldUndefined;
}

TrrMixerDestination* TrrMixerLine::Destination() const {
  if (!IsSource()) return nullptr;
  if (int(info_.Destination) >= device_->DestinationCount()) return nullptr;
  return device_->Destination(int(info_.Destination));
}

TrrMixerLineControl* TrrMixerLine::ControlByType(uint32_t type) const {
  return FirstWhere(controls_, [type](const TrrMixerLineControl& c) { return c.ControlType() == type; });
}

bool TrrMixerLine::ForEachControl(const std::function<bool(TrrMixerLineControl*)>& visit) const {
  return VisitAll(controls_, visit);
}

TrrMixerSwitch* TrrMixerLine::MuteSwitch() const {
  return dynamic_cast<TrrMixerSwitch*>(ControlByType(MIXERCONTROL_CONTROLTYPE_MUTE));
}

TrrMixerFader* TrrMixerLine::VolumeFader() const {
  for (const auto& control : controls_)
    if (auto* fader = dynamic_cast<TrrMixerFader*>(control.get()); fader && (fader->ControlType() & 0xFF) == 1)
      return fader;
  return nullptr;
}

bool TrrMixerLine::Muted() const {
  TrrMixerSwitch* mute = MuteSwitch();
  return mute != nullptr && mute->AsBoolean();
}

void TrrMixerLine::SetMuted(bool muted) {
  if (TrrMixerSwitch* mute = MuteSwitch()) mute->SetAsBoolean(muted);
}

std::pair<TrrMixerListControl*, int> TrrMixerLine::SelectorItem() const {
  TrrMixerDestination* destination = Destination();
  if (destination == nullptr) return {nullptr, -1};
  for (int i = 0; i < destination->ControlCount(); ++i)
    if (auto* list = dynamic_cast<TrrMixerListControl*>(destination->Control(i))) {
      for (int item = 0; item < list->ItemCount(); ++item)
        if (list->ItemLineID(item) == info_.LineID) return {list, item};
      return {list, -1};
    }
  return {nullptr, -1};
}

bool TrrMixerLine::Selected() const {
  if (!IsSource()) return true;
  const auto [list, item] = SelectorItem();
  if (list == nullptr || item < 0) return true;
  return list->IsItemSelected(item);
}

void TrrMixerLine::SetSelected(bool selected) {
  if (!IsSource()) return;
  const auto [list, item] = SelectorItem();
  if (list != nullptr && item >= 0) list->SelectItem(item, selected);
}

void TrrMixerLine::SetActive(bool active) {
  SetMuted(!active);
  SetSelected(active);
}

void TrrMixerLine::Refresh() {
  if (refreshing_) return;
  ScopedFlag refreshing(refreshing_);
  MixerLineInfo info;
  MMCheck(device_->Handle().GetLine(info_.LineID, info));
  info_ = info;
  if (OnLineChange) OnLineChange(device_, this);
  else if (device_->OnLineChange) device_->OnLineChange(device_, this);
}

TrrMixerDestination::TrrMixerDestination(TrrMixerDevice* device, const MixerLineInfo& info)
    : TrrMixerLine(device, info) {
  for (uint32_t s = 0; s < info.Connections; ++s) {
    MixerLineInfo source;
    MMCheck(device->Handle().GetSource(int(info.Destination), int(s), source));
    sources_.push_back(std::make_unique<TrrMixerLine>(device, source));
  }
}

TrrMixerLine* TrrMixerDestination::SourceByType(TMixerLineSourceType type) const {
  return FirstWhere(sources_, [type](const TrrMixerLine& line) { return line.SourceType() == type; });
}

bool TrrMixerDestination::ForEachSource(const std::function<bool(TrrMixerLine*)>& visit) const {
  return VisitAll(sources_, visit);
}

// ---------------------------------------------------------------- device

TrrMixerDevice::TrrMixerDevice(std::shared_ptr<MixerService> service) : service_(std::move(service)) {}

TrrMixerDevice::~TrrMixerDevice() {
  OnDeviceChange = nullptr;
  Clear();
}

MixerHandle& TrrMixerDevice::Handle() const {
  if (!handle_) Raise(MMSYSERR_INVALHANDLE);
  return *handle_;
}

void TrrMixerDevice::Clear() {
  destinations_.clear();
  handle_.reset();
  deviceID_ = -1;
  deviceName_.clear();
}

void TrrMixerDevice::SetDeviceID(int id) {
  if (id == deviceID_) return;
  Clear();
  struct Tell {
    TrrMixerDevice* self;
    ~Tell() {
      if (self->OnDeviceChange) self->OnDeviceChange();
    }
  } tell{this};
  if (id == -1) return;
  std::unique_ptr<MixerHandle> handle;
  MMCheck(service_->Open(id, handle));
  handle_ = std::move(handle);
  try {
    MMCheck(service_->DeviceName(id, deviceName_));
    for (int d = 0; d < handle_->DestinationCount(); ++d) {
      MixerLineInfo info;
      MMCheck(handle_->GetDestination(d, info));
      destinations_.push_back(std::make_unique<TrrMixerDestination>(this, info));
    }
  } catch (...) {
    Clear();
    throw;
  }
  // Announcements come from the handle's event loop; they go with the handle.
  QObject::connect(handle_.get(), &MixerHandle::LineChanged, handle_.get(),
                   [this](uint32_t line) { LineChangeMessage(line); });
  QObject::connect(handle_.get(), &MixerHandle::ControlChanged, handle_.get(),
                   [this](uint32_t control) { ControlChangeMessage(control); });
  deviceID_ = id;
}

TrrMixerDestination* TrrMixerDevice::DestinationByType(TMixerLineDestinationType type) const {
  return FirstWhere(destinations_, [type](const TrrMixerDestination& d) { return d.DestinationType() == type; });
}

TrrMixerFader* TrrMixerDevice::MasterVolume() const {
  TrrMixerDestination* speakers = Speakers();
  return speakers != nullptr ? speakers->VolumeFader() : nullptr;
}

TrrMixerSwitch* TrrMixerDevice::MasterMute() const {
  TrrMixerDestination* speakers = Speakers();
  return speakers != nullptr ? speakers->MuteSwitch() : nullptr;
}

bool TrrMixerDevice::ForEachLine(const std::function<bool(TrrMixerLine*)>& visit) const {
  for (const auto& destination : destinations_) {
    if (!visit(destination.get())) return false;
    if (!destination->ForEachSource(visit)) return false;
  }
  return true;
}

bool TrrMixerDevice::ForEachControl(const std::function<bool(TrrMixerLineControl*)>& visit) const {
  return ForEachLine([&](TrrMixerLine* line) { return line->ForEachControl(visit); });
}

TrrMixerLine* TrrMixerDevice::FindLine(uint32_t lineID) const {
  TrrMixerLine* found = nullptr;
  ForEachLine([&](TrrMixerLine* line) {
    if (line->LineID() == lineID) found = line;
    return found == nullptr;
  });
  return found;
}

TrrMixerLineControl* TrrMixerDevice::FindControl(uint32_t controlID) const {
  TrrMixerLineControl* found = nullptr;
  ForEachControl([&](TrrMixerLineControl* control) {
    if (control->ControlID() == controlID) found = control;
    return found == nullptr;
  });
  return found;
}

void TrrMixerDevice::LineChangeMessage(uint32_t lineID) {
  if (TrrMixerLine* line = FindLine(lineID)) line->Refresh();
}

void TrrMixerDevice::ControlChangeMessage(uint32_t controlID) {
  if (TrrMixerLineControl* control = FindControl(controlID)) control->Refresh();
}

const QStringList& MixerDeviceNames() {
  static const QStringList names = [] {
    QStringList list;
    auto service = AlsaMixerService();
    for (int id = 0, count = service->DeviceCount(); id < count; ++id) {
      QString name;
      service->DeviceName(id, name);
      list << name;
    }
    return list;
  }();
  return names;
}

// ---------------------------------------------------------------- component

TrrMixer::TrrMixer(QObject* parent, std::shared_ptr<MixerService> service)
    : QObject(parent), device_(std::make_shared<TrrMixerDevice>(std::move(service))) {
  device_->OnDeviceChange = [this] { emit DeviceChanged(); };
}

TrrMixer::~TrrMixer() { device_->OnDeviceChange = nullptr; }

void TrrMixer::SetDeviceID(int id) { device_->SetDeviceID(id); }

}  // namespace velmora
