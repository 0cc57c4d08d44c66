#pragma once
// Switching the screen saver off while albums are shown, and on again.
#include <cstdint>
#include <vector>

namespace velmora {

class ScreenSaverSwitch {
 public:
  virtual ~ScreenSaverSwitch() = default;
  // false keeps the screen saver from starting; true lets it start again. Never fails:
  // a desktop without a screen saver service simply keeps its own behaviour.
  virtual void SetActive(bool Active) = 0;
};

// The org.freedesktop.ScreenSaver service on the session bus: Inhibit, and UnInhibit with
// the cookie it gave. Without a session bus or the service nothing happens. The desktop
// also ends the inhibition when the process ends, so a crash never leaves it off.
class DBusScreenSaver final : public ScreenSaverSwitch {
 public:
  ~DBusScreenSaver() override;
  void SetActive(bool Active) override;
  bool Inhibited() const { return inhibited_; }

 private:
  bool inhibited_ = false;
  uint32_t cookie_ = 0;
};

// Records the calls; Active is the state last asked for.
class RecordingScreenSaver final : public ScreenSaverSwitch {
 public:
  std::vector<bool> Calls;
  bool Active = true;
  void SetActive(bool active) override {
    Calls.push_back(active);
    Active = active;
  }
};

}  // namespace velmora
