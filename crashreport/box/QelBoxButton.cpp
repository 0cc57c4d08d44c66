#include "crashreport/box/QelBoxButton.h"

#include "platform/Clock.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <utility>

namespace velmora::qel {

namespace {

// Each channel on its own: a plain sum of the colour values would carry a light channel
// into its neighbour and turn a near-white face pink or green.
QRgb Lighten(QRgb colour, int amount) {
  return qRgb(std::min(qRed(colour) + amount, 255), std::min(qGreen(colour) + amount, 255),
              std::min(qBlue(colour) + amount, 255));
}

// ((parts - k) a + k b) div parts on each channel.
QRgb Mix(QRgb a, QRgb b, int k, int parts) {
  const auto channel = [&](int x, int y) { return ((parts - k) * x + k * y) / parts; };
  return qRgb(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)), channel(qBlue(a), qBlue(b)));
}

}  // namespace

BoxColours BoxColoursOf(const QPalette& palette, int screenDepth) {
  return {palette.color(QPalette::Active, QPalette::Button).rgb(),
          palette.color(QPalette::Active, QPalette::Shadow).rgb(), screenDepth > 14};
}

ButtonLook NormalLook(const BoxColours& c, bool enabled) {
  const QRgb face = c.DeepScreen ? Lighten(c.ButtonFace, enabled ? 0x10 : 0x08) : c.ButtonFace;
  return {face, qRgb(0, 0, 0)};
}

ButtonLook FocusedLook(const BoxColours& c) { return {c.DarkShadow, qRgb(255, 255, 255)}; }

ButtonLook BlankLook(const BoxColours& c) { return {c.ButtonFace, c.ButtonFace}; }

ButtonLook FadeStep(const ButtonLook& from, const ButtonLook& to, int k) {
  return {Mix(from.Face, to.Face, k, kFadeSteps), Mix(from.Text, to.Text, k, kFadeSteps)};
}

std::vector<ButtonLook> FadeLooks(const ButtonLook& from, const ButtonLook& to) {
  std::vector<ButtonLook> steps;
  for (int k = 1; k <= kFadeSteps; ++k) steps.push_back(FadeStep(from, to, k));
  return steps;
}

std::vector<FadeFrame> ClickFrames(bool showButton, const BoxColours& c, std::optional<int64_t> msSinceLastFade) {
  std::vector<FadeFrame> frames;
  const ButtonLook focused = FocusedLook(c);
  if (showButton) {
    for (const ButtonLook& look : FadeLooks(focused, BlankLook(c))) frames.emplace_back(look);
    return frames;
  }
  if (msSinceLastFade && *msSinceLastFade <= kClickQuietMs) return frames;
  const ButtonLook normal = NormalLook(c, true);
  for (const ButtonLook& look : FadeLooks(focused, normal)) frames.emplace_back(look);
  frames.emplace_back(std::nullopt);
  for (const ButtonLook& look : FadeLooks(normal, focused)) frames.emplace_back(look);
  return frames;
}

std::vector<CountdownLine> CountdownLines(int p, QRgb face, const BoxColours& c) {
  if (!c.DeepScreen) return {{p, c.ButtonFace}};
  std::vector<CountdownLine> lines;
  // The outer lines first, so that the line itself stays on top.
  for (int i = 3; i >= 1; --i) {
    const QRgb colour = Mix(c.ButtonFace, face, i, 4);
    lines.push_back({p - i, colour});
    lines.push_back({p + i, colour});
  }
  lines.push_back({p, c.ButtonFace});
  return lines;
}

QPoint CaptionPosition(int buttonWidth, int textWidth) { return {27 + (buttonWidth - textWidth - 35) / 2, 4}; }

QRgb BlendOverFace(QRgb pixel, QRgb face) {
  const int c = qAlpha(pixel) + 1;
  const auto channel = [c](int f, int x) { return ((256 - c) * f + c * x) / 256; };
  return qRgb(channel(qRed(face), qRed(pixel)), channel(qGreen(face), qGreen(pixel)),
              channel(qBlue(face), qBlue(pixel)));
}

QImage PaintBoxButton(const ButtonPicture& picture, qreal devicePixelRatio) {
  QImage image(picture.Size * devicePixelRatio, QImage::Format_RGB32);
  image.setDevicePixelRatio(devicePixelRatio);
  const QRgb face = picture.Look.Face;
  image.fill(face);
  QPainter painter(&image);
  const int height = picture.Size.height();
  if (picture.Countdown)
    for (const CountdownLine& line : CountdownLines(*picture.Countdown, face, picture.Colours))
      painter.fillRect(QRect(line.X, 0, 1, height), QColor(line.Colour));

  if (!picture.Image.isNull()) {
    QImage source = picture.Image.convertToFormat(QImage::Format_ARGB32);
    if (source.size() != QSize(kImageSize, kImageSize))
      source = source.scaled(kImageSize, kImageSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage blended(kImageSize, kImageSize, QImage::Format_RGB32);
    for (int y = 0; y < kImageSize; ++y) {
      const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
      auto* out = reinterpret_cast<QRgb*>(blended.scanLine(y));
      for (int x = 0; x < kImageSize; ++x) out[x] = BlendOverFace(in[x], face);
    }
    painter.drawImage(QRect(kImagePosition, QSize(kImageSize, kImageSize)), blended);
  }

  // Crisp glyphs: smoothed edges would blur the embossed caption of a disabled button.
  QFont font = picture.Font;
  font.setStyleStrategy(QFont::NoAntialias);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const QString text = picture.Caption.left(kMaxCaptionLength);
  const QPoint at = CaptionPosition(picture.Size.width(), metrics.horizontalAdvance(text));
  const int baseline = at.y() + metrics.ascent();
  if (picture.Enabled) {
    painter.setPen(QColor(picture.Look.Text));
    painter.drawText(at.x(), baseline, text);
  } else {
    painter.setPen(Qt::white);
    painter.drawText(at.x() + 1, baseline + 1, text);
    painter.setPen(QColor(picture.Colours.DarkShadow));
    painter.drawText(at.x(), baseline, text);
  }
  return image;
}

BoxButton::BoxButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  setFocusPolicy(Qt::StrongFocus);
}

void BoxButton::SetColours(const BoxColours& colours) {
  colours_ = colours;
  update();
}

void BoxButton::SetImage(const QImage& image) {
  image_ = image;
  update();
}

void BoxButton::SetLook(const ButtonLook& look) {
  if (look == look_) return;
  look_ = look;
  update();
}

void BoxButton::SetCountdown(std::optional<int> position) {
  if (position == countdown_) return;
  countdown_ = position;
  update();
}

void BoxButton::paintEvent(QPaintEvent*) {
  ButtonPicture picture;
  picture.Size = size();
  picture.Look = look_;
  picture.Colours = colours_;
  picture.Enabled = isEnabled();
  picture.Caption = text();
  picture.Font = font();
  picture.Image = image_;
  picture.Countdown = countdown_;
  QPainter(this).drawImage(0, 0, PaintBoxButton(picture, devicePixelRatio()));
}

void BoxButton::focusInEvent(QFocusEvent* event) {
  QPushButton::focusInEvent(event);
  if (OnFocus) OnFocus(true);
}

void BoxButton::focusOutEvent(QFocusEvent* event) {
  QPushButton::focusOutEvent(event);
  if (OnFocus) OnFocus(false);
}

void BoxButton::keyPressEvent(QKeyEvent* event) {
  // Outside a dialog a push button leaves Return to its window; the box has no default
  // button, so Return means the focused one.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

ButtonFades::ButtonFades(QObject* parent) : QObject(parent) {
  timer_.setInterval(kFadeStepMs);
  connect(&timer_, &QTimer::timeout, this, [this] { Advance(); });
}

void ButtonFades::SetColours(const BoxColours& colours) {
  colours_ = colours;
  for (const QPointer<BoxButton>& button : buttons_)
    if (button) button->SetColours(colours);
}

void ButtonFades::Add(int index, BoxButton* button, bool enabled, bool focused) {
  buttons_.at(index) = button;
  enabled_.at(index) = enabled;
  button->SetColours(colours_);
  Show(index, focused && enabled ? FocusedLook(colours_) : NormalLook(colours_, enabled));
}

ButtonLook ButtonFades::FinalLook(int index) const {
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
    if (it->Index == index && it->Look) return *it->Look;
  return looks_.at(index);
}

void ButtonFades::FocusChanged(int index, bool gained) {
  const ButtonLook normal = NormalLook(colours_, enabled_.at(index));
  const ButtonLook focused = FocusedLook(colours_);
  // The window's own activation hands the focus back to a button that already looks so.
  if (FinalLook(index) == (gained ? focused : normal)) return;
  const std::vector<ButtonLook> looks = gained ? FadeLooks(normal, focused) : FadeLooks(focused, normal);
  Queue(index, std::vector<FadeFrame>(looks.begin(), looks.end()));
}

bool ButtonFades::Click(int index, bool showButton, std::function<void()> action) {
  if (pending_) return false;
  // A fade still running ends later than now: too recent for a second animation.
  std::optional<int64_t> since;
  if (Running()) since = 0;
  else if (lastFadeEnd_) since = ElapsedMs(*lastFadeEnd_, DefaultClock().Now());
  Queue(index, ClickFrames(showButton, colours_, since));
  if (!Running()) {
    action();
    return true;
  }
  pending_ = std::move(action);
  return true;
}

void ButtonFades::Queue(int index, const std::vector<FadeFrame>& frames) {
  if (frames.empty()) return;
  const bool idle = frames_.empty();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // A pause ends the fade before it; the last frame ends the last.
    const bool ends = i + 1 == frames.size() || !frames[i + 1];
    frames_.push_back({index, frames[i], ends && frames[i].has_value()});
  }
  if (idle) {
    // The first step shows at once; the next one a tick later.
    Advance();
    timer_.start();
  }
}

void ButtonFades::Advance() {
  if (frames_.empty()) {
    timer_.stop();
    if (pending_) std::exchange(pending_, nullptr)();
    return;
  }
  const Frame frame = frames_.front();
  frames_.pop_front();
  if (frame.Look) Show(frame.Index, *frame.Look);
  if (frame.EndsFade) lastFadeEnd_ = DefaultClock().Now();
}

void ButtonFades::Show(int index, const ButtonLook& look) {
  looks_.at(index) = look;
  if (BoxButton* button = buttons_.at(index)) button->SetLook(look);
}

}  // namespace velmora::qel
