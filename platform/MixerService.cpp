#include "platform/MixerService.h"

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace velmora {

// ---------------------------------------------------------------- fake

struct FakeMixerService::State {
  std::vector<FakeMixerDevice> devices;
  std::vector<QPointer<MixerHandle>> handles;
  std::map<uint32_t, int> failNext;
  int writes = 0;

  FakeMixerControl* Find(uint32_t id) {
    for (auto& device : devices)
      for (auto& destination : device.Destinations) {
        for (auto& control : destination.Controls)
          if (control.Info.ControlID == id) return &control;
        for (auto& source : destination.Sources)
          for (auto& control : source.Controls)
            if (control.Info.ControlID == id) return &control;
      }
    return nullptr;
  }
  int TakeFailure(uint32_t id) {
    auto it = failNext.find(id);
    if (it == failNext.end()) return 0;
    const int code = it->second;
    failNext.erase(it);
    return code;
  }
  void Announce(uint32_t controlID) {
    for (const auto& handle : handles)
      if (handle)
        QMetaObject::invokeMethod(handle.data(), [h = handle, controlID] {
          if (h) emit h->ControlChanged(controlID);
        }, Qt::QueuedConnection);
  }
};

namespace {

class FakeMixerHandle : public MixerHandle {
 public:
  FakeMixerHandle(std::shared_ptr<FakeMixerService::State> state, int device)
      : state_(std::move(state)), device_(device) {}

  FakeMixerDevice& Device() const { return state_->devices[size_t(device_)]; }

  int DestinationCount() const override { return int(Device().Destinations.size()); }

  int GetDestination(int d, MixerLineInfo& out) override {
    if (d < 0 || d >= DestinationCount()) return MIXERR_INVALLINE;
    out = Device().Destinations[size_t(d)].Info;
    return 0;
  }
  int GetSource(int d, int s, MixerLineInfo& out) override {
    if (d < 0 || d >= DestinationCount()) return MIXERR_INVALLINE;
    const auto& sources = Device().Destinations[size_t(d)].Sources;
    if (s < 0 || s >= int(sources.size())) return MIXERR_INVALLINE;
    out = sources[size_t(s)].Info;
    return 0;
  }
  int GetLine(uint32_t id, MixerLineInfo& out) override {
    const FakeMixerLine* line = FindLine(id);
    if (line == nullptr) return MIXERR_INVALLINE;
    out = line->Info;
    return 0;
  }
  int GetControls(uint32_t id, std::vector<MixerControlInfo>& out) override {
    const FakeMixerLine* line = FindLine(id);
    if (line == nullptr) return MIXERR_INVALLINE;
    out.clear();
    for (const auto& control : line->Controls) out.push_back(control.Info);
    return 0;
  }
  int GetValues(uint32_t id, int channels, int items, std::vector<int32_t>& out) override {
    FakeMixerControl* control = state_->Find(id);
    if (control == nullptr) return MIXERR_INVALCONTROL;
    if (const int code = state_->TakeFailure(id)) return code;
    const size_t count = channels == 0 ? control->Info.CustomData / 4 : size_t(channels) * size_t(std::max(items, 1));
    out.assign(count, 0);
    std::copy_n(control->Values.begin(), std::min(count, control->Values.size()), out.begin());
    return 0;
  }
  int SetValues(uint32_t id, int channels, int items, const std::vector<int32_t>& values) override {
    FakeMixerControl* control = state_->Find(id);
    if (control == nullptr) return MIXERR_INVALCONTROL;
    if (const int code = state_->TakeFailure(id)) return code;
    ++state_->writes;
    const size_t perChannel = size_t(std::max(items, 1));
    const size_t stored = control->Values.size();
    if (channels == 1 && stored > perChannel) {
      // A uniform write sets every channel.
      for (size_t i = 0; i < stored; ++i) control->Values[i] = values[i % perChannel];
    } else {
      std::copy_n(values.begin(), std::min(values.size(), stored), control->Values.begin());
    }
    state_->Announce(id);
    return 0;
  }
  int GetListTexts(uint32_t id, int, int, std::vector<MixerListText>& out) override {
    FakeMixerControl* control = state_->Find(id);
    if (control == nullptr) return MIXERR_INVALCONTROL;
    out = control->Texts;
    return 0;
  }

 private:
  const FakeMixerLine* FindLine(uint32_t id) const {
    for (const auto& destination : Device().Destinations) {
      if (destination.Info.LineID == id) return &destination;
      for (const auto& source : destination.Sources)
        if (source.Info.LineID == id) return &source;
    }
    return nullptr;
  }

  std::shared_ptr<FakeMixerService::State> state_;
  int device_;
};

}  // namespace

FakeMixerService::FakeMixerService() : state_(std::make_shared<State>()) {}
FakeMixerService::~FakeMixerService() = default;

std::vector<FakeMixerDevice>& FakeMixerService::Devices() { return state_->devices; }

int FakeMixerService::DeviceCount() { return int(state_->devices.size()); }

int FakeMixerService::DeviceName(int id, QString& out) {
  if (id < 0 || id >= DeviceCount()) return MMSYSERR_BADDEVICEID;
  out = state_->devices[size_t(id)].Name;
  return 0;
}

int FakeMixerService::Open(int id, std::unique_ptr<MixerHandle>& out) {
  if (id < 0 || id >= DeviceCount()) return MMSYSERR_BADDEVICEID;
  auto& device = state_->devices[size_t(id)];
  for (size_t d = 0; d < device.Destinations.size(); ++d) {
    FakeMixerLine& destination = device.Destinations[d];
    destination.Info.Destination = uint32_t(d);
    destination.Info.Flags &= ~MIXERLINE_LINEF_SOURCE;
    destination.Info.Connections = uint32_t(destination.Sources.size());
    destination.Info.Controls = uint32_t(destination.Controls.size());
    for (size_t s = 0; s < destination.Sources.size(); ++s) {
      MixerLineInfo& info = destination.Sources[s].Info;
      info.Destination = uint32_t(d);
      info.Source = uint32_t(s);
      info.Flags |= MIXERLINE_LINEF_SOURCE;
      info.Controls = uint32_t(destination.Sources[s].Controls.size());
    }
  }
  auto handle = std::make_unique<FakeMixerHandle>(state_, id);
  state_->handles.emplace_back(handle.get());
  out = std::move(handle);
  return 0;
}

void FakeMixerService::ExternalSet(uint32_t id, std::vector<int32_t> values) {
  FakeMixerControl* control = state_->Find(id);
  if (control == nullptr) return;
  control->Values = std::move(values);
  state_->Announce(id);
}

std::vector<int32_t> FakeMixerService::Values(uint32_t id) const {
  const FakeMixerControl* control = state_->Find(id);
  return control != nullptr ? control->Values : std::vector<int32_t>{};
}

int FakeMixerService::Writes() const { return state_->writes; }

void FakeMixerService::FailNext(uint32_t id, int code) { state_->failNext[id] = code; }

FakeMixerControl FakeMixerService::Fader(uint32_t id, int channels, int32_t left, int32_t right,
                                         int32_t minimum, int32_t maximum) {
  FakeMixerControl control;
  control.Info.ControlID = id;
  control.Info.ControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  control.Info.ShortName = control.Info.Name = "Volume";
  control.Info.Minimum = minimum;
  control.Info.Maximum = maximum;
  control.Info.Steps = uint32_t(maximum - minimum);
  control.Values = channels == 1 ? std::vector<int32_t>{left} : std::vector<int32_t>{left, right};
  return control;
}

FakeMixerControl FakeMixerService::Mute(uint32_t id, bool muted) {
  FakeMixerControl control;
  control.Info.ControlID = id;
  control.Info.ControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
  control.Info.Flags = MIXERCONTROL_CONTROLF_UNIFORM;
  control.Info.ShortName = control.Info.Name = "Mute";
  control.Info.Maximum = 1;
  control.Values = {muted ? 1 : 0};
  return control;
}

FakeMixerLine FakeMixerService::Line(uint32_t lineID, uint32_t componentType, const QString& name, int channels) {
  FakeMixerLine line;
  line.Info.LineID = lineID;
  line.Info.ComponentType = componentType;
  line.Info.ShortName = line.Info.Name = name;
  line.Info.Channels = uint32_t(channels);
  if (componentType >= MIXERLINE_COMPONENTTYPE_SRC_FIRST) line.Info.Flags = MIXERLINE_LINEF_SOURCE;
  return line;
}

// ---------------------------------------------------------------- ALSA

namespace {

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// ALSA volumes have per-element ranges; the model sees every fader as 0..65535.
constexpr int32_t kFaderMax = 65535;

uint32_t SourceTypeFor(const QString& name) {
  static const std::pair<const char*, uint32_t> table[] = {
      {"PCM", 8}, {"Wave", 8}, {"CD", 5}, {"Mic", 3}, {"Line", 2}, {"Synth", 4}, {"MIDI", 4},
      {"PC Speaker", 7}, {"Beep", 7}, {"Aux", 9}, {"IEC958", 1}, {"Digital", 1}, {"Phone", 6},
      {"Analog", 10}};
  for (const auto& [prefix, type] : table)
    if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return MIXERLINE_COMPONENTTYPE_SRC_FIRST + type;
  return MIXERLINE_COMPONENTTYPE_SRC_FIRST;
}

struct AlsaControl {
  enum Kind { PlaybackVolume, PlaybackMute, CaptureVolume, CaptureSelect } kind;
  MixerControlInfo info;
  snd_mixer_elem_t* elem = nullptr;            // the element of a volume or mute
  std::vector<snd_mixer_elem_t*> items;        // a capture selector's elements, one per item
  std::vector<MixerListText> texts;
  bool mono = false;
};

struct AlsaLine {
  MixerLineInfo info;
  std::vector<uint32_t> controls;  // IDs
};

class AlsaMixerHandle : public MixerHandle {
 public:
  explicit AlsaMixerHandle(snd_mixer_t* mixer) : mixer_(mixer) {
    Build();
    const int count = snd_mixer_poll_descriptors_count(mixer_);
    std::vector<pollfd> fds(size_t(std::max(count, 0)));
    if (count > 0 && snd_mixer_poll_descriptors(mixer_, fds.data(), unsigned(count)) > 0) {
      for (const pollfd& fd : fds) {
        auto* notifier = new QSocketNotifier(fd.fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { snd_mixer_handle_events(mixer_); });
      }
    }
  }
  ~AlsaMixerHandle() override { snd_mixer_close(mixer_); }

  bool Empty() const { return destinations_.empty(); }

  int DestinationCount() const override { return int(destinations_.size()); }
  int GetDestination(int d, MixerLineInfo& out) override {
    if (d < 0 || d >= DestinationCount()) return MIXERR_INVALLINE;
    out = lines_.at(destinations_[size_t(d)].first).info;
    return 0;
  }
  int GetSource(int d, int s, MixerLineInfo& out) override {
    if (d < 0 || d >= DestinationCount()) return MIXERR_INVALLINE;
    const auto& sources = destinations_[size_t(d)].second;
    if (s < 0 || s >= int(sources.size())) return MIXERR_INVALLINE;
    out = lines_.at(sources[size_t(s)]).info;
    return 0;
  }
  int GetLine(uint32_t id, MixerLineInfo& out) override {
    auto it = lines_.find(id);
    if (it == lines_.end()) return MIXERR_INVALLINE;
    out = it->second.info;
    return 0;
  }
  int GetControls(uint32_t id, std::vector<MixerControlInfo>& out) override {
    auto it = lines_.find(id);
    if (it == lines_.end()) return MIXERR_INVALLINE;
    out.clear();
    for (uint32_t c : it->second.controls) out.push_back(controls_.at(c).info);
    return 0;
  }

  int GetValues(uint32_t id, int channels, int items, std::vector<int32_t>& out) override {
    auto it = controls_.find(id);
    if (it == controls_.end() || !Alive(it->second)) return MIXERR_INVALCONTROL;
    AlsaControl& c = it->second;
    const int perChannel = std::max(items, 1);
    out.assign(size_t(std::max(channels, 1)) * size_t(perChannel), 0);
    for (int ch = 0; ch < std::max(channels, 1); ++ch) {
      const auto channel = Channel(c, ch);
      for (int item = 0; item < perChannel; ++item) {
        int32_t& v = out[size_t(ch * perChannel + item)];
        switch (c.kind) {
          case AlsaControl::PlaybackVolume:
          case AlsaControl::CaptureVolume: {
            const bool playback = c.kind == AlsaControl::PlaybackVolume;
            long lo = 0, hi = 0, value = 0;
            if (playback) {
              snd_mixer_selem_get_playback_volume_range(c.elem, &lo, &hi);
              snd_mixer_selem_get_playback_volume(c.elem, channel, &value);
            } else {
              snd_mixer_selem_get_capture_volume_range(c.elem, &lo, &hi);
              snd_mixer_selem_get_capture_volume(c.elem, channel, &value);
            }
            v = hi > lo ? int32_t(std::lround(double(value - lo) * kFaderMax / double(hi - lo))) : 0;
            break;
          }
          case AlsaControl::PlaybackMute: {
            int on = 1;
            snd_mixer_selem_get_playback_switch(c.elem, channel, &on);
            v = on ? 0 : 1;
            break;
          }
          case AlsaControl::CaptureSelect: {
            if (size_t(item) >= c.items.size()) break;
            int on = 0;
            snd_mixer_selem_get_capture_switch(c.items[size_t(item)], SND_MIXER_SCHN_FRONT_LEFT, &on);
            v = on ? 1 : 0;
            break;
          }
        }
      }
    }
    return 0;
  }

  int SetValues(uint32_t id, int channels, int items, const std::vector<int32_t>& values) override {
    auto it = controls_.find(id);
    if (it == controls_.end() || !Alive(it->second)) return MIXERR_INVALCONTROL;
    AlsaControl& c = it->second;
    const int perChannel = std::max(items, 1);
    if (values.size() < size_t(std::max(channels, 1)) * size_t(perChannel)) return MMSYSERR_INVALPARAM;
    int rc = 0;
    switch (c.kind) {
      case AlsaControl::PlaybackVolume:
      case AlsaControl::CaptureVolume: {
        const bool playback = c.kind == AlsaControl::PlaybackVolume;
        long lo = 0, hi = 0;
        if (playback) snd_mixer_selem_get_playback_volume_range(c.elem, &lo, &hi);
        else snd_mixer_selem_get_capture_volume_range(c.elem, &lo, &hi);
        auto toAlsa = [&](int32_t v) {
          return lo + std::lround(double(std::clamp<int32_t>(v, 0, kFaderMax)) * double(hi - lo) / kFaderMax);
        };
        if (channels <= 1) {
          rc = playback ? snd_mixer_selem_set_playback_volume_all(c.elem, toAlsa(values[0]))
                        : snd_mixer_selem_set_capture_volume_all(c.elem, toAlsa(values[0]));
        } else {
          for (int ch = 0; ch < channels && rc >= 0; ++ch) {
            const long v = toAlsa(values[size_t(ch * perChannel)]);
            rc = playback ? snd_mixer_selem_set_playback_volume(c.elem, Channel(c, ch), v)
                          : snd_mixer_selem_set_capture_volume(c.elem, Channel(c, ch), v);
          }
        }
        break;
      }
      case AlsaControl::PlaybackMute:
        rc = snd_mixer_selem_set_playback_switch_all(c.elem, values[0] ? 0 : 1);
        break;
      case AlsaControl::CaptureSelect:
        for (size_t item = 0; item < c.items.size() && item < size_t(perChannel) && rc >= 0; ++item)
          rc = snd_mixer_selem_set_capture_switch_all(c.items[item], values[item] ? 1 : 0);
        break;
    }
    return rc < 0 ? MIXERR_INVALVALUE : 0;
  }

  int GetListTexts(uint32_t id, int, int, std::vector<MixerListText>& out) override {
    auto it = controls_.find(id);
    if (it == controls_.end()) return MIXERR_INVALCONTROL;
    out = it->second.texts;
    return 0;
  }

 private:
  static snd_mixer_selem_channel_id_t Channel(const AlsaControl& c, int ch) {
    return c.mono || ch == 0 ? SND_MIXER_SCHN_FRONT_LEFT : SND_MIXER_SCHN_FRONT_RIGHT;
  }

  bool Alive(const AlsaControl& c) const {
    if (c.kind == AlsaControl::CaptureSelect)
      return std::all_of(c.items.begin(), c.items.end(), [this](auto* e) { return removed_.count(e) == 0; });
    return removed_.count(c.elem) == 0;
  }

  static int ElementEvent(snd_mixer_elem_t* elem, unsigned int mask) {
    auto* self = static_cast<AlsaMixerHandle*>(snd_mixer_elem_get_callback_private(elem));
    if (self != nullptr) self->Changed(elem, mask);
    return 0;
  }

  void Changed(snd_mixer_elem_t* elem, unsigned int mask) {
    // A removed element's memory goes away with it: its controls answer "invalid" from now.
    if (mask == SND_CTL_EVENT_MASK_REMOVE) {
      removed_.insert(elem);
      return;
    }
    if (!(mask & SND_CTL_EVENT_MASK_VALUE)) return;
    for (const auto& [id, control] : controls_) {
      const bool uses = control.elem == elem ||
                        std::find(control.items.begin(), control.items.end(), elem) != control.items.end();
      if (uses) {
        const uint32_t changed = id;
        QMetaObject::invokeMethod(this, [this, changed] { emit ControlChanged(changed); }, Qt::QueuedConnection);
      }
    }
  }

  uint32_t AddControl(AlsaLine& line, AlsaControl control) {
    const uint32_t id = nextControl_++;
    control.info.ControlID = id;
    line.controls.push_back(id);
    line.info.Controls = uint32_t(line.controls.size());
    controls_.emplace(id, std::move(control));
    return id;
  }

  static AlsaControl Fader(snd_mixer_elem_t* elem, AlsaControl::Kind kind, bool mono) {
    AlsaControl c{kind, {}, elem, {}, {}, mono};
    c.info.ControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    c.info.Flags = mono ? MIXERCONTROL_CONTROLF_UNIFORM : 0;
    c.info.ShortName = c.info.Name = "Volume";
    c.info.Maximum = kFaderMax;
    long lo = 0, hi = 0;
    if (kind == AlsaControl::PlaybackVolume) snd_mixer_selem_get_playback_volume_range(elem, &lo, &hi);
    else snd_mixer_selem_get_capture_volume_range(elem, &lo, &hi);
    c.info.Steps = uint32_t(std::max(0L, hi - lo));
    return c;
  }

  static AlsaControl MuteOf(snd_mixer_elem_t* elem) {
    AlsaControl c{AlsaControl::PlaybackMute, {}, elem, {}, {}, true};
    c.info.ControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
    c.info.Flags = MIXERCONTROL_CONTROLF_UNIFORM;
    c.info.ShortName = c.info.Name = "Mute";
    c.info.Maximum = 1;
    return c;
  }

  uint32_t AddLine(int destination, int source, uint32_t componentType, const QString& name, int channels) {
    const uint32_t id = uint32_t(destination) << 16 | uint32_t(source + 1);
    AlsaLine line;
    line.info.LineID = id;
    line.info.Destination = uint32_t(destination);
    line.info.Source = source < 0 ? 0 : uint32_t(source);
    line.info.Flags = (source >= 0 ? MIXERLINE_LINEF_SOURCE : 0) | MIXERLINE_LINEF_ACTIVE;
    line.info.ComponentType = componentType;
    line.info.Channels = uint32_t(channels);
    line.info.ShortName = name.left(15);
    line.info.Name = name;
    lines_.emplace(id, std::move(line));
    return id;
  }

  // Speakers: the "Master" element (or the first playback element) with every other
  // playback element as a source. Recording: one source per capture element, with a
  // selector over the capture switches.
  void Build() {
    std::vector<snd_mixer_elem_t*> playback, capture;
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_); e != nullptr; e = snd_mixer_elem_next(e)) {
      if (!snd_mixer_selem_is_active(e)) continue;
      snd_mixer_elem_set_callback(e, &AlsaMixerHandle::ElementEvent);
      snd_mixer_elem_set_callback_private(e, this);
      if (snd_mixer_selem_has_playback_volume(e) || snd_mixer_selem_has_playback_switch(e)) playback.push_back(e);
      if (snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_has_capture_switch(e)) capture.push_back(e);
    }
    if (!playback.empty()) {
      auto master = std::find_if(playback.begin(), playback.end(), [](auto* e) {
        return QString::fromUtf8(snd_mixer_selem_get_name(e)) == "Master";
      });
      if (master == playback.end()) master = playback.begin();
      snd_mixer_elem_t* main = *master;
      playback.erase(master);
      const int d = int(destinations_.size());
      const uint32_t id = AddLine(d, -1, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, QString::fromUtf8(snd_mixer_selem_get_name(main)),
                                  snd_mixer_selem_is_playback_mono(main) ? 1 : 2);
      AddPlaybackControls(lines_.at(id), main);
      destinations_.push_back({id, {}});
      for (snd_mixer_elem_t* e : playback) {
        const QString name = QString::fromUtf8(snd_mixer_selem_get_name(e));
        auto& sources = destinations_.back().second;
        const uint32_t sid = AddLine(d, int(sources.size()), SourceTypeFor(name), name,
                                     snd_mixer_selem_is_playback_mono(e) ? 1 : 2);
        AddPlaybackControls(lines_.at(sid), e);
        sources.push_back(sid);
      }
      lines_.at(id).info.Connections = uint32_t(destinations_.back().second.size());
    }
    if (!capture.empty()) {
      const int d = int(destinations_.size());
      const uint32_t id = AddLine(d, -1, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording", 2);
      destinations_.push_back({id, {}});
      AlsaControl selector{AlsaControl::CaptureSelect, {}, nullptr, {}, {}, true};
      for (snd_mixer_elem_t* e : capture) {
        const QString name = QString::fromUtf8(snd_mixer_selem_get_name(e));
        auto& sources = destinations_.back().second;
        const bool mono = snd_mixer_selem_is_capture_mono(e);
        const uint32_t sid = AddLine(d, int(sources.size()), SourceTypeFor(name), name, mono ? 1 : 2);
        if (snd_mixer_selem_has_capture_volume(e)) AddControl(lines_.at(sid), Fader(e, AlsaControl::CaptureVolume, mono));
        if (snd_mixer_selem_has_capture_switch(e)) {
          selector.items.push_back(e);
          selector.texts.push_back({sid, 0, name});
        }
        sources.push_back(sid);
      }
      lines_.at(id).info.Connections = uint32_t(destinations_.back().second.size());
      if (!selector.items.empty()) {
        const bool exclusive = std::any_of(selector.items.begin(), selector.items.end(),
                                           [](auto* e) { return snd_mixer_selem_has_capture_switch_exclusive(e) != 0; });
        selector.info.ControlType = exclusive ? MIXERCONTROL_CONTROLTYPE_MUX : MIXERCONTROL_CONTROLTYPE_MIXER;
        selector.info.Flags = MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE;
        selector.info.MultipleItems = uint32_t(selector.items.size());
        selector.info.ShortName = selector.info.Name = exclusive ? "Mux" : "Recording Source";
        selector.info.Maximum = int32_t(selector.items.size()) - 1;
        AddControl(lines_.at(id), std::move(selector));
      }
    }
  }

  void AddPlaybackControls(AlsaLine& line, snd_mixer_elem_t* e) {
    if (snd_mixer_selem_has_playback_volume(e))
      AddControl(line, Fader(e, AlsaControl::PlaybackVolume, snd_mixer_selem_is_playback_mono(e)));
    if (snd_mixer_selem_has_playback_switch(e)) AddControl(line, MuteOf(e));
  }

  snd_mixer_t* mixer_;
  std::map<uint32_t, AlsaLine> lines_;
  std::map<uint32_t, AlsaControl> controls_;
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> destinations_;
  std::set<snd_mixer_elem_t*> removed_;
  uint32_t nextControl_ = 1;
};

// Opens the simple-element mixer of "default"; null when there is none.
snd_mixer_t* OpenDefaultMixer() {
  static const bool quiet = [] {
    snd_lib_error_set_handler(&QuietAlsa);
    return true;
  }();
  (void)quiet;
  snd_mixer_t* mixer = nullptr;
  if (snd_mixer_open(&mixer, 0) < 0) return nullptr;
  if (snd_mixer_attach(mixer, "default") < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
      snd_mixer_load(mixer) < 0) {
    snd_mixer_close(mixer);
    return nullptr;
  }
  return mixer;
}

class AlsaService : public MixerService {
 public:
  int DeviceCount() override {
    std::unique_ptr<MixerHandle> handle;
    return Open(0, handle) == 0 ? 1 : 0;
  }
  int DeviceName(int id, QString& out) override {
    if (id != 0 || DeviceCount() == 0) return MMSYSERR_BADDEVICEID;
    out = "default";
    snd_ctl_card_info_t* info = nullptr;
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, "default", 0) >= 0) {
      snd_ctl_card_info_alloca(&info);
      if (snd_ctl_card_info(ctl, info) >= 0) out = QString::fromUtf8(snd_ctl_card_info_get_name(info));
      snd_ctl_close(ctl);
    }
    return 0;
  }
  int Open(int id, std::unique_ptr<MixerHandle>& out) override {
    if (id != 0) return MMSYSERR_BADDEVICEID;
    snd_mixer_t* mixer = OpenDefaultMixer();
    if (mixer == nullptr) return MMSYSERR_BADDEVICEID;
    auto handle = std::make_unique<AlsaMixerHandle>(mixer);
    if (handle->Empty()) return MMSYSERR_BADDEVICEID;
    out = std::move(handle);
    return 0;
  }
};

}  // namespace

std::shared_ptr<MixerService> AlsaMixerService() { return std::make_shared<AlsaService>(); }

}  // namespace velmora
