// The exception box's drawn buttons: the colours of their looks, the fade steps, the click
// animation, the countdown's line, where caption and image go, what a painted button shows,
// and fades that step on a timer while the event loop keeps running.
#include "crashreport/QelSettings.h"
#include "crashreport/box/QelBoxButton.h"
#include "crashreport/box/QelProgressPopup.h"
#include "testsupport/FakeClock.h"
#include "testsupport/TestSupport.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora::qel {
namespace {

// The classic grey window with a mid-grey dark shadow, on a deep and on a shallow screen.
constexpr BoxColours kGrey{qRgb(0xC0, 0xC0, 0xC0), qRgb(0x40, 0x40, 0x40), true};
constexpr BoxColours kGreyShallow{qRgb(0xC0, 0xC0, 0xC0), qRgb(0x40, 0x40, 0x40), false};
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);

// ---- Looks, fades and positions ----

TEST(BoxButtonLooks, FaceAndTextColoursOfEachLook) {
  const struct {
    const char* Name;
    ButtonLook Look;
    ButtonLook Expected;
  } cases[] = {
      {"NormalEnabledIsLighterBy10", NormalLook(kGrey, true), {qRgb(0xD0, 0xD0, 0xD0), kBlack}},
      {"NormalDisabledIsLighterBy08", NormalLook(kGrey, false), {qRgb(0xC8, 0xC8, 0xC8), kBlack}},
      {"ShallowScreenKeepsTheWindowColour", NormalLook(kGreyShallow, true), {qRgb(0xC0, 0xC0, 0xC0), kBlack}},
      // A sum of whole colour values would carry the light channels into their neighbours.
      {"LightChannelsStopAtWhite",
       NormalLook({qRgb(0xF8, 0xF4, 0xEC), kBlack, true}, true),
       {qRgb(0xFF, 0xFF, 0xFC), kBlack}},
      {"FocusedIsDarkShadowWithWhiteText", FocusedLook(kGrey), {qRgb(0x40, 0x40, 0x40), kWhite}},
      {"BlankIsAllWindowColour", BlankLook(kGrey), {qRgb(0xC0, 0xC0, 0xC0), qRgb(0xC0, 0xC0, 0xC0)}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Look, c.Expected) << c.Name;
}

TEST(BoxButtonLooks, FadeStepsMixEachChannelInEighths) {
  const ButtonLook normal{qRgb(0xD0, 0xD0, 0xD0), kBlack};
  const ButtonLook focused{qRgb(0x40, 0x40, 0x40), kWhite};
  const ButtonLook odd{qRgb(10, 200, 255), qRgb(1, 2, 3)};
  const ButtonLook other{qRgb(250, 0, 3), qRgb(9, 2, 255)};
  const struct {
    const char* Name;
    ButtonLook From, To;
    int K;
    ButtonLook Expected;
  } cases[] = {
      {"FirstStepIsAnEighthOfTheWay", normal, focused, 1, {qRgb(0xBE, 0xBE, 0xBE), qRgb(31, 31, 31)}},
      {"HalfWayRoundsDown", normal, focused, 4, {qRgb(0x88, 0x88, 0x88), qRgb(127, 127, 127)}},
      {"LastStepIsTheTarget", normal, focused, 8, focused},
      {"BackwardsToo", focused, normal, 1, {qRgb(0x52, 0x52, 0x52), qRgb(223, 223, 223)}},
      {"ChannelsAreMixedApart", odd, other, 3, {qRgb(100, 125, 160), qRgb(4, 2, 97)}},
  };
  for (const auto& c : cases) EXPECT_EQ(FadeStep(c.From, c.To, c.K), c.Expected) << c.Name;

  const std::vector<ButtonLook> steps = FadeLooks(normal, focused);
  ASSERT_EQ(steps.size(), 8u);
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(steps[k - 1], FadeStep(normal, focused, k)) << k;
}

TEST(BoxButtonLooks, ClickAnimationDependsOnTheButtonAndTheLastFade) {
  const ButtonLook focused = FocusedLook(kGrey);
  const ButtonLook normal = NormalLook(kGrey, true);
  const struct {
    const char* Name;
    bool Show;
    std::optional<int64_t> Since;
    std::size_t Frames;
  } cases[] = {
      {"ShowAlwaysFades", true, 0, 8},
      {"ShowFadesAfterAQuietTimeToo", true, std::nullopt, 8},
      {"OtherWithoutEarlierFade", false, std::nullopt, 17},
      {"OtherJustAfterAFocusFade", false, 150, 0},
      {"OtherAtExactly200", false, 200, 0},
      {"OtherAfterMoreThan200", false, 201, 17},
  };
  for (const auto& c : cases) {
    const std::vector<FadeFrame> frames = ClickFrames(c.Show, kGrey, c.Since);
    ASSERT_EQ(frames.size(), c.Frames) << c.Name;
    if (c.Frames == 0) continue;
    EXPECT_EQ(frames[0], FadeStep(focused, c.Show ? BlankLook(kGrey) : normal, 1)) << c.Name;
    if (c.Show) {
      EXPECT_EQ(frames[7], BlankLook(kGrey)) << c.Name;
    } else {
      EXPECT_EQ(frames[7], normal) << c.Name;
      EXPECT_FALSE(frames[8].has_value()) << c.Name << ": the pause";
      EXPECT_EQ(frames[9], FadeStep(normal, focused, 1)) << c.Name;
      EXPECT_EQ(frames[16], focused) << c.Name;
    }
  }
}

TEST(BoxButtonLooks, CountdownLineIsGradedIntoTheFace) {
  const QRgb face = qRgb(0xD0, 0xD0, 0xD0);
  const struct {
    const char* Name;
    BoxColours Colours;
    std::map<int, QRgb> Expected;
  } cases[] = {
      {"DeepScreenGradesFourEachSide",
       kGrey,
       {{47, qRgb(0xCC, 0xCC, 0xCC)},
        {48, qRgb(0xC8, 0xC8, 0xC8)},
        {49, qRgb(0xC4, 0xC4, 0xC4)},
        {50, qRgb(0xC0, 0xC0, 0xC0)},
        {51, qRgb(0xC4, 0xC4, 0xC4)},
        {52, qRgb(0xC8, 0xC8, 0xC8)},
        {53, qRgb(0xCC, 0xCC, 0xCC)}}},
      {"ShallowScreenDrawsTheLineAlone", kGreyShallow, {{50, qRgb(0xC0, 0xC0, 0xC0)}}},
  };
  for (const auto& c : cases) {
    const std::vector<CountdownLine> lines = CountdownLines(50, face, c.Colours);
    std::map<int, QRgb> drawn;
    for (const CountdownLine& l : lines) drawn[l.X] = l.Colour;  // later lines cover earlier
    EXPECT_EQ(drawn, c.Expected) << c.Name;
    EXPECT_EQ(lines.back(), (CountdownLine{50, c.Colours.ButtonFace})) << c.Name << ": the line on top";
  }
}

TEST(BoxButtonLooks, CaptionAndImagePositions) {
  const struct {
    const char* Name;
    int Button, Text;
    QPoint Expected;
  } cases[] = {
      {"OwnWidthPutsItRightOfTheImage", 115, 80, {27, 4}},
      {"WiderColumnButtonCentres", 141, 80, {40, 4}},
      {"OddRoomRoundsDown", 140, 80, {39, 4}},
      {"TooNarrowRoundsTowardsZero", 30, 10, {20, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(CaptionPosition(c.Button, c.Text), c.Expected) << c.Name;

  const QRgb face = qRgb(0xD0, 0x80, 0x20);
  const struct {
    const char* Name;
    QRgb Pixel, Expected;
  } blends[] = {
      {"OpaqueIsThePixel", qRgba(1, 2, 3, 255), qRgb(1, 2, 3)},
      {"ClearStillTintsByA256th", qRgba(0, 255, 0, 0), qRgb(207, 128, 31)},
      {"HalfIsTheMean", qRgba(0x10, 0x20, 0xF0, 127), qRgb(0x70, 0x50, 0x88)},
  };
  for (const auto& c : blends) EXPECT_EQ(BlendOverFace(c.Pixel, face), c.Expected) << c.Name;
}

// ---- Painted buttons ----

// A 16 x 16 image: opaque red on the left half, clear on the right.
QImage HalfRedImage() {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) image.setPixel(x, y, qRgba(255, 0, 0, 255));
  return image;
}

ButtonPicture Picture(const ButtonLook& look, bool enabled = true) {
  ButtonPicture p;
  p.Size = QSize(141, 22);
  p.Look = look;
  p.Colours = kGrey;
  p.Enabled = enabled;
  p.Caption = "show bug report";
  p.Font = QFont("Liberation Sans", 9);
  p.Image = HalfRedImage();
  return p;
}

// The caption's cell on a picture.
QRect CaptionCell(const ButtonPicture& p) {
  QFont font = p.Font;
  font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics m(font);
  const int width = m.horizontalAdvance(p.Caption);
  return QRect(CaptionPosition(p.Size.width(), width), QSize(width, m.height()));
}

std::set<std::pair<int, int>> PixelsOf(const QImage& image, QRgb colour) {
  std::set<std::pair<int, int>> at;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == colour) at.insert({x, y});
  return at;
}

TEST(BoxButtonPaint, FaceImageAndCaptionOfEachLook) {
  const struct {
    const char* Name;
    ButtonLook Look;
  } cases[] = {
      {"Normal", NormalLook(kGrey, true)},
      {"Focused", FocusedLook(kGrey)},
      {"MidFade", FadeStep(NormalLook(kGrey, true), FocusedLook(kGrey), 4)},
  };
  for (const auto& c : cases) {
    const ButtonPicture p = Picture(c.Look);
    const QImage image = PaintBoxButton(p);
    ASSERT_EQ(image.size(), p.Size) << c.Name;
    EXPECT_EQ(image.pixel(1, 1), c.Look.Face) << c.Name;
    EXPECT_EQ(image.pixel(140, 21), c.Look.Face) << c.Name;
    // The image sits at (3, 3): its opaque half as it is, its clear half barely over the face.
    EXPECT_EQ(image.pixel(3, 3), qRgb(255, 0, 0)) << c.Name;
    EXPECT_EQ(image.pixel(10, 18), qRgb(255, 0, 0)) << c.Name;
    EXPECT_EQ(image.pixel(11, 3), BlendOverFace(qRgba(0, 0, 0, 0), c.Look.Face)) << c.Name;
    EXPECT_EQ(image.pixel(19, 3), c.Look.Face) << c.Name << ": right of the image";
    EXPECT_EQ(image.pixel(2, 2), c.Look.Face) << c.Name << ": above left of the image";
    // The caption: plain text colour in its cell and nowhere else, nothing in between.
    const QRect cell = CaptionCell(p);
    const auto text = PixelsOf(image, c.Look.Text);
    EXPECT_GT(text.size(), 40u) << c.Name;
    for (const auto& [x, y] : text) EXPECT_TRUE(cell.contains(x, y)) << c.Name << " " << x << "," << y;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x)
        EXPECT_TRUE(image.pixel(x, y) == c.Look.Face || image.pixel(x, y) == c.Look.Text) << c.Name;
  }
}

TEST(BoxButtonPaint, DisabledCaptionIsEmbossed) {
  const ButtonLook look = NormalLook(kGrey, false);
  const auto glyphs = PixelsOf(PaintBoxButton(Picture(look)), look.Text);
  ASSERT_GT(glyphs.size(), 40u);
  const QImage image = PaintBoxButton(Picture(look, false));
  // The dark text where the glyphs are, white one pixel down and right where it shows.
  EXPECT_EQ(PixelsOf(image, kGrey.DarkShadow), glyphs);
  std::set<std::pair<int, int>> white;
  for (const auto& [x, y] : glyphs)
    if (!glyphs.count({x + 1, y + 1})) white.insert({x + 1, y + 1});
  EXPECT_EQ(PixelsOf(image, kWhite), white);
  EXPECT_TRUE(PixelsOf(image, kBlack).empty());
  EXPECT_EQ(image.pixel(1, 1), qRgb(0xC8, 0xC8, 0xC8));
}

TEST(BoxButtonPaint, CountdownLineCrossesTheButton) {
  ButtonPicture p = Picture(NormalLook(kGrey, true));
  p.Countdown = 100;
  const QImage image = PaintBoxButton(p);
  for (int y : {0, 21}) {
    EXPECT_EQ(image.pixel(96, y), p.Look.Face) << y;
    EXPECT_EQ(image.pixel(97, y), qRgb(0xCC, 0xCC, 0xCC)) << y;
    EXPECT_EQ(image.pixel(99, y), qRgb(0xC4, 0xC4, 0xC4)) << y;
    EXPECT_EQ(image.pixel(100, y), kGrey.ButtonFace) << y;
    EXPECT_EQ(image.pixel(103, y), qRgb(0xCC, 0xCC, 0xCC)) << y;
    EXPECT_EQ(image.pixel(104, y), p.Look.Face) << y;
  }
}

TEST(BoxButtonPaint, CaptionIsCutAt30Characters) {
  ButtonPicture p = Picture(NormalLook(kGrey, true));
  p.Size = QSize(400, 22);
  p.Caption = QString(30, 'I');
  const QImage thirty = PaintBoxButton(p);
  p.Caption = QString(30, 'I') + "WWWW";
  EXPECT_EQ(PaintBoxButton(p), thirty);
}

// ---- Buttons, fades and clicks ----

struct Buttons {
  QWidget Window;
  BoxButton* Mail = new BoxButton("mail bug report", &Window);
  BoxButton* Show = new BoxButton("show bug report", &Window);
  ButtonFades Fades;

  Buttons() {
    Mail->resize(115, 22);
    Show->resize(120, 22);
    Fades.SetColours(kGrey);
    Fades.Add(eaMailBugReport, Mail, true, false);
    Fades.Add(eaShowBugReport, Show, true, true);
  }
};

QRgb FaceOnScreen(BoxButton* b) { return b->grab().toImage().pixel(1, 1); }

TEST(BoxButtonFades, TheButtonShowsTheLookTheBoxGivesIt) {
  Buttons b;
  EXPECT_EQ(FaceOnScreen(b.Show), FocusedLook(kGrey).Face);
  EXPECT_EQ(FaceOnScreen(b.Mail), NormalLook(kGrey, true).Face);
  const QImage shown = b.Show->grab().toImage();
  const auto white = PixelsOf(shown, kWhite);
  EXPECT_GT(white.size(), 40u) << "white caption on the focused face";
}

TEST(BoxButtonFades, FocusMovesFadeOneAfterTheOtherTickByTick) {
  test::ManualClock clock(5000);
  test::ScopedFakeTime fake(clock);
  Buttons b;
  const ButtonLook normal = NormalLook(kGrey, true), focused = FocusedLook(kGrey);
  b.Fades.FocusChanged(eaShowBugReport, false);
  b.Fades.FocusChanged(eaMailBugReport, true);
  // The first step shows at once; nothing waited.
  EXPECT_TRUE(b.Fades.Running());
  EXPECT_EQ(b.Fades.LookOf(eaShowBugReport), FadeStep(focused, normal, 1));
  EXPECT_EQ(b.Fades.LookOf(eaMailBugReport), normal);
  for (int k = 2; k <= 8; ++k) {
    clock.Advance(10);
    b.Fades.Advance();
    EXPECT_EQ(b.Fades.LookOf(eaShowBugReport), FadeStep(focused, normal, k)) << k;
    if (k == 4) {
      EXPECT_EQ(FaceOnScreen(b.Show), FadeStep(focused, normal, 4).Face) << "mid-fade on screen";
    }
  }
  EXPECT_EQ(b.Fades.LastFadeEnd(), 5070u);
  for (int k = 1; k <= 8; ++k) {
    clock.Advance(10);
    b.Fades.Advance();
    EXPECT_EQ(b.Fades.LookOf(eaMailBugReport), FadeStep(normal, focused, k)) << k;
  }
  EXPECT_FALSE(b.Fades.Running());
  EXPECT_EQ(b.Fades.LastFadeEnd(), 5150u);
  EXPECT_EQ(FaceOnScreen(b.Mail), focused.Face);
  EXPECT_EQ(FaceOnScreen(b.Show), normal.Face);
  // Focus given back to a button that already looks focused (the window was activated).
  b.Fades.FocusChanged(eaMailBugReport, true);
  EXPECT_FALSE(b.Fades.Running());
}

TEST(BoxButtonFades, ClicksAnimateThenAct) {
  test::ManualClock clock(5000);
  test::ScopedFakeTime fake(clock);
  Buttons b;
  const ButtonLook normal = NormalLook(kGrey, true), focused = FocusedLook(kGrey);
  const auto runOut = [&] {
    int ticks = 0;
    while (b.Fades.Running() && ticks < 100) {
      clock.Advance(10);
      b.Fades.Advance();
      ++ticks;
    }
    clock.Advance(10);
    b.Fades.Advance();  // the tick after the last look
    return ticks;
  };
  int acted = 0;

  // Never faded before: focused to normal, a pause, back; then the action.
  ASSERT_TRUE(b.Fades.Click(eaShowBugReport, false, [&] { ++acted; }));
  EXPECT_EQ(acted, 0);
  EXPECT_FALSE(b.Fades.Click(eaMailBugReport, false, [&] { acted += 10; })) << "dropped while one waits";
  for (int i = 2; i <= 9; ++i) {
    clock.Advance(10);
    b.Fades.Advance();
  }
  EXPECT_EQ(b.Fades.LookOf(eaShowBugReport), normal) << "held through the pause";
  EXPECT_EQ(runOut(), 8);
  EXPECT_EQ(b.Fades.LookOf(eaShowBugReport), focused);
  EXPECT_EQ(acted, 1);

  // Shortly after a fade: the action at once, no animation.
  clock.Advance(150);
  ASSERT_TRUE(b.Fades.Click(eaShowBugReport, false, [&] { ++acted; }));
  EXPECT_EQ(acted, 2);
  EXPECT_FALSE(b.Fades.Running());

  // The show button always fades out to a blank face before it goes.
  ASSERT_TRUE(b.Fades.Click(eaShowBugReport, true, [&] { ++acted; }));
  EXPECT_EQ(acted, 2);
  EXPECT_EQ(runOut(), 7);
  EXPECT_EQ(b.Fades.LookOf(eaShowBugReport), BlankLook(kGrey));
  EXPECT_EQ(FaceOnScreen(b.Show), kGrey.ButtonFace);
  EXPECT_EQ(acted, 3);

  // A click during a focus fade waits for it, without an animation of its own.
  b.Fades.FocusChanged(eaMailBugReport, true);
  ASSERT_TRUE(b.Fades.Click(eaMailBugReport, false, [&] { ++acted; }));
  EXPECT_EQ(acted, 3);
  EXPECT_EQ(runOut(), 7);
  EXPECT_EQ(b.Fades.LookOf(eaMailBugReport), focused);
  EXPECT_EQ(acted, 4);
}

TEST(BoxButtonFades, AButtonThatIsGoneIsSkipped) {
  Buttons b;
  b.Fades.FocusChanged(eaShowBugReport, false);
  delete b.Show;
  for (int i = 0; i < 10; ++i) b.Fades.Advance();
  EXPECT_FALSE(b.Fades.Running());
}

TEST(BoxButtonFades, FadesRunOnTheTimerWhileEventsAreServed) {
  Buttons b;
  b.Fades.FocusChanged(eaShowBugReport, false);
  b.Fades.FocusChanged(eaMailBugReport, true);
  int acted = 0;
  b.Fades.Click(eaMailBugReport, false, [&] { ++acted; });
  // Back here at once: the fades are still to come, and a posted call gets through first.
  EXPECT_TRUE(b.Fades.Running());
  bool served = false;
  QMetaObject::invokeMethod(&b.Window, [&] { served = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(test::PumpUntil([&] { return served; }));
  ASSERT_TRUE(test::PumpUntil([&] { return acted == 1; }));
  EXPECT_FALSE(b.Fades.Running());
  EXPECT_EQ(b.Fades.LookOf(eaMailBugReport), FocusedLook(kGrey));
  EXPECT_EQ(b.Fades.LookOf(eaShowBugReport), NormalLook(kGrey, true));
}

TEST(BoxButtonKeys, ReturnPressesAndFocusIsReported) {
  Buttons b;
  int clicks = 0;
  QObject::connect(b.Mail, &QPushButton::clicked, [&] { ++clicks; });
  std::vector<bool> focus;
  b.Mail->OnFocus = [&](bool gained) { focus.push_back(gained); };
  const struct {
    const char* Name;
    int Key;
    int Clicks;
  } keys[] = {{"Return", Qt::Key_Return, 1}, {"Enter", Qt::Key_Enter, 1}, {"Escape", Qt::Key_Escape, 0}};
  for (const auto& k : keys) {
    clicks = 0;
    QKeyEvent press(QEvent::KeyPress, k.Key, Qt::NoModifier);
    QCoreApplication::sendEvent(b.Mail, &press);
    EXPECT_EQ(clicks, k.Clicks) << k.Name;
  }
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason), out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(b.Mail, &in);
  QCoreApplication::sendEvent(b.Mail, &out);
  EXPECT_EQ(focus, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace velmora::qel

namespace velmora::qel {
namespace {

// The bar goes over the failed program's windows, which stand still and cannot draw
// themselves again: before it goes it shows what lay under it, which the display keeps.
TEST(ProgressPopupPaint, GivesBackWhatLayUnderItWhenItsInputEnds) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  QPixmap under(200, 23);
  under.fill(Qt::red);
  ProgressPopup popup(fds[0], under);
  popup.resize(200, 23);
  bool ended = false;
  popup.OnEnd = [&] { ended = true; };
  ASSERT_EQ(write(fds[1], "830\n", 4), 4);
  EXPECT_TRUE(velmora::test::PumpUntil([&] { return popup.Permille() == 830; }));
  const QImage bar = popup.grab().toImage();
  EXPECT_NE(bar.pixel(20, 11), QColor(Qt::red).rgb()) << "the bar shows";
  close(fds[1]);
  EXPECT_TRUE(velmora::test::PumpUntil([&] { return ended; }));
  const QImage after = popup.grab().toImage();
  int notUnder = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) notUnder += after.pixel(x, y) != QColor(Qt::red).rgb();
  EXPECT_EQ(notUnder, 0);
  close(fds[0]);
}

}  // namespace
}  // namespace velmora::qel
