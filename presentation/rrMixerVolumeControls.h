#pragma once
// A small panel bound to one mixer line: its name, a balance bar, a volume bar and a box
// that mutes (or activates) the line. Moving a bar writes the line's volume; changes made
// elsewhere come back through the mixer's announcements and move the bars.
#include <QCheckBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "presentation/rrMixer.h"
#include "presentation/rrTrackBars.h"

namespace velmora {

enum TBorderStyle { bsNone, bsSingle };

class TrrMixerVolumeControls : public QWidget {
  Q_OBJECT
 public:
  explicit TrrMixerVolumeControls(QWidget* parent = nullptr);
  ~TrrMixerVolumeControls() override;

  TrrMixer* Mixer() const { return mixer_; }
  void SetMixer(TrrMixer* mixer);
  TMixerLineSourceType SourceType() const { return sourceType_; }
  void SetSourceType(TMixerLineSourceType type);
  TMixerLineDestinationType DestinationType() const { return destinationType_; }
  void SetDestinationType(TMixerLineDestinationType type);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle style);

  int GetVolumePosition() const { return volumeBar_->Position(); }
  void SetVolumePosition(int position) { volumeBar_->SetPosition(position); }
  int GetVolumeMax() const { return volumeBar_->maximum(); }
  int GetVolumeMin() const { return volumeBar_->minimum(); }

  // Applies the stored line choice after the panel's properties were all set.
  void Loaded();
  void SelectLine(TMixerLineSourceType sourceType, TMixerLineDestinationType destinationType);
  void BindLine(int64_t lineID, int64_t controlID);
  void SetBounds(int left, int top, int width, int height);

  TrrMixerLine* BoundLine() const { return line_; }
  QString LineName() const { return lineName_; }
  TrrTrackBar* BalanceBar() const { return balanceBar_; }
  TrrTrackBar* VolumeBar() const { return volumeBar_; }
  QCheckBox* CheckBox() const { return checkBox_; }

  std::function<void(QObject* sender)> OnVolumeControlChange;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ControlChanged(TrrMixerLineControl* control);
  void BarsChanged();
  void CheckBoxClick();
  void CMEnabledChanged();
  void Unbind();
  void Arrange(int width, int height);

  QPointer<TrrMixer> mixer_;
  QMetaObject::Connection deviceConnection_;
  QMetaObject::Connection destroyedConnection_;
  TMixerLineSourceType sourceType_ = lsUndefined;
  TMixerLineDestinationType destinationType_ = ldUndefined;
  TBorderStyle borderStyle_ = bsNone;
  TrrMixerLine* line_ = nullptr;
  TrrMixerSwitch* muteSwitch_ = nullptr;
  QString lineName_;
  int64_t lineID_ = -1;
  int64_t controlID_ = -1;
  // Set while the bars follow the mixer, so following never writes back.
  bool following_ = false;
  std::shared_ptr<TrrVisualMixerControlAdapter> adapter_;
  TrrTrackBar* balanceBar_;
  TrrTrackBar* volumeBar_;
  QCheckBox* checkBox_;
};

}  // namespace velmora
