#include "presentation/rrMixerVolumeControls.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <cmath>

#include "platform/Rounding.h"

namespace velmora {

namespace {

constexpr int kBalanceMax = 32;

// The texts as the line's panel shows them.
const char* const kMute = "Mute";
const char* const kActive = "Active";

}  // namespace

TrrMixerVolumeControls::TrrMixerVolumeControls(QWidget* parent)
    : QWidget(parent),
      adapter_(std::make_shared<TrrVisualMixerControlAdapter>([this](TrrMixerLineControl* c) { ControlChanged(c); })),
      balanceBar_(new TrrTrackBar(Qt::Horizontal, this)),
      volumeBar_(new TrrTrackBar(Qt::Vertical, this)),
      checkBox_(new QCheckBox(this)) {
  balanceBar_->setObjectName("BalanceBar");
  balanceBar_->setGeometry(18, 48, 53, 32);
  balanceBar_->setRange(-kBalanceMax, kBalanceMax);
  balanceBar_->setTickInterval(32);
  balanceBar_->setTickPosition(QSlider::TicksBelow);
  balanceBar_->SetEnableSelRange(false);
  volumeBar_->setObjectName("VolumeBar");
  volumeBar_->setGeometry(25, 104, 45, 137);
  volumeBar_->setTickInterval(8192);
  volumeBar_->setTickPosition(QSlider::TicksBothSides);
  volumeBar_->SetEnableSelRange(false);
  volumeBar_->setRange(0, 10);
  volumeBar_->SetPosition(0);
  // Position = minimum is the top and the loudest.
  volumeBar_->setInvertedAppearance(true);
  volumeBar_->setInvertedControls(true);
  checkBox_->setObjectName("CheckBox");
  checkBox_->setGeometry(8, 250, 64, checkBox_->sizeHint().height());
  setTabOrder(balanceBar_, volumeBar_);
  connect(balanceBar_, &QSlider::valueChanged, this, [this] { BarsChanged(); });
  connect(volumeBar_, &QSlider::valueChanged, this, [this] { BarsChanged(); });
  connect(checkBox_, &QCheckBox::clicked, this, [this] { CheckBoxClick(); });
  SetBounds(0, 0, 93, 277);
}

TrrMixerVolumeControls::~TrrMixerVolumeControls() {
  adapter_->Detach();
  disconnect(deviceConnection_);
  disconnect(destroyedConnection_);
}

void TrrMixerVolumeControls::SetMixer(TrrMixer* mixer) {
  disconnect(deviceConnection_);
  disconnect(destroyedConnection_);
  mixer_ = mixer;
  if (mixer == nullptr) {
    BindLine(-1, -1);
    return;
  }
  // A new device frees every line and control: drop ours and look for the line again.
  deviceConnection_ = connect(mixer, &TrrMixer::DeviceChanged, this, [this] {
    Unbind();
    SelectLine(sourceType_, destinationType_);
  });
  // The mixer takes its lines with it.
  destroyedConnection_ = connect(mixer, &QObject::destroyed, this, [this] { Unbind(); });
  SelectLine(sourceType_, destinationType_);
}

void TrrMixerVolumeControls::SetSourceType(TMixerLineSourceType type) {
  if (type == sourceType_) return;
  SelectLine(type, destinationType_);
  sourceType_ = type;
}

void TrrMixerVolumeControls::SetDestinationType(TMixerLineDestinationType type) {
  if (type == destinationType_) return;
  SelectLine(sourceType_, type);
  destinationType_ = type;
}

void TrrMixerVolumeControls::SetBorderStyle(TBorderStyle style) {
  borderStyle_ = style;
  update();
}

void TrrMixerVolumeControls::Loaded() { SelectLine(sourceType_, destinationType_); }

void TrrMixerVolumeControls::Unbind() {
  // The controls of the line left keep the adapter they were given; a fresh one for the
  // next line, and the old one cut off, so their announcements reach nothing here. The
  // line itself may be gone already (a new device), so it is not touched.
  adapter_->Detach();
  adapter_ = std::make_shared<TrrVisualMixerControlAdapter>([this](TrrMixerLineControl* c) { ControlChanged(c); });
  line_ = nullptr;
  muteSwitch_ = nullptr;
  lineName_.clear();
  lineID_ = controlID_ = -1;
}

void TrrMixerVolumeControls::SelectLine(TMixerLineSourceType sourceType, TMixerLineDestinationType destinationType) {
  if (sourceType == sourceType_ && destinationType == destinationType_ && line_ != nullptr) return;
  Unbind();
  sourceType_ = sourceType;
  destinationType_ = destinationType;
  if (mixer_ != nullptr && mixer_->DeviceID() != -1) {
    TrrMixerLine* line = mixer_->Device()->DestinationByType(destinationType);
    if (line != nullptr && sourceType != lsUndefined)
      line = static_cast<TrrMixerDestination*>(line)->SourceByType(sourceType);
    if (line != nullptr && line->VolumeFader() != nullptr) BindLine(line->LineID(), 0);
  }
  update();
}

void TrrMixerVolumeControls::BindLine(int64_t lineID, int64_t controlID) {
  if (lineID == -1 && controlID == -1) {
    Unbind();
    checkBox_->setText(QString());
    update();
    return;
  }
  if (mixer_ == nullptr || mixer_->DeviceID() == -1) return;
  TrrMixerLine* line = mixer_->Device()->FindLine(uint32_t(lineID));
  if (line == nullptr || line->VolumeFader() == nullptr) return;
  line_ = line;
  lineName_ = line->Name();
  lineID_ = lineID;
  controlID_ = controlID;
  TrrMixerFader* fader = line->VolumeFader();
  fader->SetVisualAdapter(adapter_);
  following_ = true;
  volumeBar_->setRange(fader->Minimum(), fader->Maximum());
  following_ = false;
  ControlChanged(fader);
  muteSwitch_ = line->MuteSwitch();
  if (muteSwitch_ != nullptr) {
    muteSwitch_->SetVisualAdapter(adapter_);
  } else if (line->IsSource() && line->Destination() != nullptr) {
    TrrMixerDestination* destination = line->Destination();
    for (int i = 0; i < destination->ControlCount(); ++i)
      if (auto* list = dynamic_cast<TrrMixerListControl*>(destination->Control(i))) {
        for (int item = 0; item < list->ItemCount(); ++item)
          if (list->ItemLineID(item) == line->LineID()) list->SetItemAdapter(item, adapter_);
        break;
      }
  }
  if (muteSwitch_ != nullptr) {
    checkBox_->setChecked(muteSwitch_->AsBoolean());
    checkBox_->setText(tr(kMute));
  } else {
    checkBox_->setChecked(line->Active());
    checkBox_->setText(tr(kActive));
  }
  destinationType_ = line->IsSource() && line->Destination() ? line->Destination()->DestinationType()
                                                              : line->DestinationType();
  sourceType_ = line->SourceType();
  update();
}

void TrrMixerVolumeControls::ControlChanged(TrrMixerLineControl* control) {
  if (line_ == nullptr || control == nullptr) return;
  // Only the bound line's controls, and the selector of its destination, move the panel.
  const bool ours = control->Line() == line_ || (line_->IsSource() && control->Line() == line_->Destination() &&
                                                 dynamic_cast<TrrMixerListControl*>(control) != nullptr);
  if (!ours) return;
  following_ = true;
  if (dynamic_cast<TrrMixerFader*>(control) != nullptr) {
    // A one-channel line has one value for both sides.
    const int32_t left = control->GetValue(0, 0);
    const int32_t right = control->Channels() > 1 ? control->GetValue(1, 0) : left;
    const int32_t loudest = std::max(left, right);
    volumeBar_->SetPosition(volumeBar_->maximum() - loudest);
    if (loudest > 0) balanceBar_->SetPosition(Round(double(right - left) / loudest * kBalanceMax));
  } else if (dynamic_cast<TrrMixerSwitch*>(control) != nullptr) {
    checkBox_->setChecked((muteSwitch_ != nullptr) != line_->Active());
  } else if (dynamic_cast<TrrMixerListControl*>(control) != nullptr) {
    checkBox_->setChecked(line_->Selected());
  }
  following_ = false;
}

void TrrMixerVolumeControls::BarsChanged() {
  if (line_ != nullptr && !following_) {
    TrrMixerFader* fader = line_->VolumeFader();
    const int volume = volumeBar_->maximum() - volumeBar_->Position();
    const int balance = balanceBar_->Position();
    const int reduced = Round((1.0 - std::abs(balance) / double(kBalanceMax)) * volume);
    const int left = balance <= 0 ? volume : reduced;
    const int right = balance <= 0 ? reduced : volume;
    if (fader != nullptr) {
      if (fader->Channels() > 1) {
        fader->SetValue(0, 0, left);
        fader->SetValue(1, 0, right);
      } else {
        fader->SetValue(0, 0, std::max(left, right));
      }
    }
  }
  if (OnVolumeControlChange) OnVolumeControlChange(this);
}

void TrrMixerVolumeControls::CheckBoxClick() {
  if (line_ == nullptr) return;
  if (muteSwitch_ != nullptr) muteSwitch_->SetAsBoolean(checkBox_->isChecked());
  else line_->SetActive(checkBox_->isChecked());
}

void TrrMixerVolumeControls::SetBounds(int left, int top, int width, int height) {
  width = std::max(width, 77);
  if (height <= 224) height = 225;
  setGeometry(left, top, width, height);
  Arrange(width, height);
}

void TrrMixerVolumeControls::Arrange(int width, int height) {
  balanceBar_->resize(width - 2 * balanceBar_->x(), balanceBar_->height());
  volumeBar_->setGeometry((width - volumeBar_->width() + 7) / 2, volumeBar_->y(), volumeBar_->width(), height - 140);
  checkBox_->move((width - checkBox_->width() + 7) / 2, height - 27);
}

void TrrMixerVolumeControls::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Arrange(width(), height());
}

void TrrMixerVolumeControls::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) CMEnabledChanged();
}

void TrrMixerVolumeControls::CMEnabledChanged() {
  balanceBar_->setEnabled(isEnabled());
  volumeBar_->setEnabled(isEnabled());
  checkBox_->setEnabled(isEnabled());
}

void TrrMixerVolumeControls::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor highlight = palette().color(QPalette::Light);
  const QColor shadow = palette().color(QPalette::Dark);
  const int w = width(), h = height();
  auto text = [&](int x, int y, const QString& s, bool centred = false) {
    const QRect box(x, y, w - 2 - x, h - 2 - y);
    const QString shown = painter.fontMetrics().elidedText(s, Qt::ElideRight, box.width());
    const int flags = Qt::AlignTop | (centred ? Qt::AlignHCenter : Qt::AlignLeft);
    if (!isEnabled()) {
      painter.setPen(highlight);
      painter.drawText(box.translated(1, 1), flags, shown);
      painter.setPen(shadow);
    } else {
      painter.setPen(palette().color(QPalette::WindowText));
    }
    painter.drawText(box, flags, shown);
  };
  text(4, 8, lineName_);
  {
    const QString balance = tr("Balance");
    const int tw = painter.fontMetrics().horizontalAdvance(balance);
    text((w - tw) / 2, 32, balance);
  }
  text(11, 50, "L");
  text(w - 18, 50, "R");
  if (borderStyle_ == bsSingle) {
    painter.setPen(highlight);
    painter.drawLine(0, 0, w - 1, 0);
    painter.drawLine(0, 0, 0, h - 1);
    painter.setPen(shadow);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(0, h - 1, w - 1, h - 1);
  }
  painter.setPen(shadow);
  painter.drawLine(5, 88, w - 5, 88);
  painter.setPen(highlight);
  painter.drawLine(5, 89, w - 5, 89);
}

}  // namespace velmora
