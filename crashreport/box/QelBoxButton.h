#pragma once
// The exception box draws its buttons itself: a flat face whose colour marks the focused
// button, the action's image at the left, the caption, and on the restart button the
// countdown's line. Moving the focus and clicking fade between these looks. The colours,
// fade steps and positions are plain functions, tested without a window; the button paints
// what the box's fades give it, and the fades step on a timer, so the box keeps serving its
// events (and the countdown) while one runs.
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QRgb>
#include <QTimer>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QPalette;

namespace velmora::qel {

// The system colours the looks are made of.
struct BoxColours {
  QRgb ButtonFace = 0;  // the palette's Button
  QRgb DarkShadow = 0;  // the palette's Shadow, the darkest of the 3D colours
  bool DeepScreen = true;  // more than 14 bits per pixel: room for the lighter faces and graded lines
  bool operator==(const BoxColours&) const = default;
};
BoxColours BoxColoursOf(const QPalette& palette, int screenDepth);

struct ButtonLook {
  QRgb Face = 0;
  QRgb Text = 0;
  bool operator==(const ButtonLook&) const = default;
};

// A button at rest: the face a little lighter than the window, black text.
ButtonLook NormalLook(const BoxColours& c, bool enabled);
// The focused button: dark face, white text.
ButtonLook FocusedLook(const BoxColours& c);
// Nothing but the window's colour: where the show button fades to before it goes.
ButtonLook BlankLook(const BoxColours& c);

inline constexpr int kFadeSteps = 8;
inline constexpr int kFadeStepMs = 10;
// A click is animated only when no fade ended this shortly before: a mouse click has just
// faded the focus onto its button, and a second animation would only delay the action.
inline constexpr int kClickQuietMs = 200;

// Step k (1..8) of a fade: each channel of face and text is ((8 - k) from + k to) div 8.
ButtonLook FadeStep(const ButtonLook& from, const ButtonLook& to, int k);
// The eight steps from `from` to `to`, the last one being `to`.
std::vector<ButtonLook> FadeLooks(const ButtonLook& from, const ButtonLook& to);

// One 10 ms tick of an animation: a look to show, or nothing for a pause.
using FadeFrame = std::optional<ButtonLook>;
// What a click shows before its action runs. The show button always fades from the focused
// look to a blank face; any other button, when the last fade ended more than 200 ms before
// (msSinceLastFade empty: none yet), fades to the normal look and after a pause back.
std::vector<FadeFrame> ClickFrames(bool showButton, const BoxColours& c, std::optional<int64_t> msSinceLastFade);

// The countdown's line at p on the restart button: in the window's colour, with three
// graded lines on each side that blend into the face on a deep screen. Drawn in order.
struct CountdownLine {
  int X = 0;
  QRgb Colour = 0;
  bool operator==(const CountdownLine&) const = default;
};
std::vector<CountdownLine> CountdownLines(int p, QRgb face, const BoxColours& c);

inline constexpr int kMaxCaptionLength = 30;
inline constexpr QPoint kImagePosition{3, 3};
inline constexpr int kImageSize = 16;
// Where the caption's text cell starts: centred in the room right of the image.
QPoint CaptionPosition(int buttonWidth, int textWidth);
// An image pixel (unpremultiplied ARGB) over the face: with c = alpha + 1, each channel is
// ((256 - c) face + c pixel) div 256.
QRgb BlendOverFace(QRgb pixel, QRgb face);

// Everything a button's picture depends on.
struct ButtonPicture {
  QSize Size;
  ButtonLook Look;
  BoxColours Colours;
  bool Enabled = true;
  QString Caption;
  QFont Font;
  QImage Image;  // 16 x 16, may be null
  std::optional<int> Countdown;  // the countdown line's position
};
// Paints the button off-screen, to be copied onto the window in one go.
QImage PaintBoxButton(const ButtonPicture& picture, qreal devicePixelRatio = 1.0);

// A push button that the box draws. Return and Enter press it as a click does.
class BoxButton : public QPushButton {
 public:
  BoxButton(const QString& caption, QWidget* parent);

  void SetColours(const BoxColours& colours);
  void SetImage(const QImage& image);
  void SetLook(const ButtonLook& look);
  void SetCountdown(std::optional<int> position);

  // Called with true when the button gains the keyboard focus, false when it loses it.
  std::function<void(bool)> OnFocus;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  BoxColours colours_;
  ButtonLook look_;
  QImage image_;
  std::optional<int> countdown_;
};

// The box's fades: the look of every button and the queue of looks still to show, one per
// 10 ms tick. Fades run one after another, as the focus left one button and reached the next.
// Buttons are known by their action number; a button that is gone is skipped.
class ButtonFades : public QObject {
 public:
  explicit ButtonFades(QObject* parent = nullptr);

  void SetColours(const BoxColours& colours);
  // Shows the button at rest, focused or not, at once. A disabled button never takes the
  // focus; its face is lighter by less.
  void Add(int index, BoxButton* button, bool enabled, bool focused);
  void FocusChanged(int index, bool gained);
  // Animates a click on the button and runs `action` once the animation has been shown.
  // While an earlier click's action still waits, the click is dropped: false.
  bool Click(int index, bool showButton, std::function<void()> action);

  // One tick: shows the next look. The timer calls it; a test may call it itself.
  void Advance();
  bool Running() const { return !frames_.empty(); }
  ButtonLook LookOf(int index) const { return looks_.at(index); }
  std::optional<uint32_t> LastFadeEnd() const { return lastFadeEnd_; }

 private:
  struct Frame {
    int Index = 0;
    FadeFrame Look;
    bool EndsFade = false;
  };
  void Queue(int index, const std::vector<FadeFrame>& frames);
  void Show(int index, const ButtonLook& look);
  ButtonLook FinalLook(int index) const;

  BoxColours colours_;
  std::array<QPointer<BoxButton>, 6> buttons_;
  std::array<ButtonLook, 6> looks_{};
  std::array<bool, 6> enabled_{};
  std::deque<Frame> frames_;
  std::function<void()> pending_;
  std::optional<uint32_t> lastFadeEnd_;
  QTimer timer_;
};

}  // namespace velmora::qel
