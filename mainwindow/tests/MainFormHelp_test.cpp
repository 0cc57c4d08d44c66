// The Help menu's commands and the small windows: the help pages they open, the shortcut
// list, the support window, the about boxes, the failing command, the timed notice, the
// hint window and the layout picker.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeView>
#include <gtest/gtest.h>

#include "foundations/AboutF.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PageLayout.h"
#include "mainwindow/AboutU.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/HintU.h"
#include "mainwindow/LayoutU.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MessageU.h"
#include "mainwindow/SupportU.h"
#include "mainwindow/WelcomeU.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "pickers/FilepickerF.h"
#include "platform/Application.h"
#include "platform/Exception.h"
#include "platform/HelpLauncher.h"

using namespace velmora;

namespace {

class HelpCommands : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> Make(WindowConfiguration Configuration = WindowConfiguration::Generator) {
    return MakeSandboxWindow({}, [Configuration](MainFormServices& s) { s.configuration = Configuration; });
  }
  QString Program() const { return temp.File("bin/"); }
};

TEST_F(HelpCommands, HelpTutorialLicenceAndReadmeOpenOurPages) {
  struct Case {
    const char* name;
    WindowConfiguration configuration;
    const char* command;  // an action, or a menu item
    QString opened;
  };
  const Case cases[] = {
      {"help in the generator", WindowConfiguration::Generator, "acHelp", "help/Duzev.html"},
      {"the tutorial", WindowConfiguration::Generator, "acTutorial", "help/Createabasicalbum.htm"},
      {"the readme", WindowConfiguration::Generator, "acViewReadme", "Readme.txt"},
      {"help in the viewer", WindowConfiguration::Viewer, "acHelp", "help/Trellan.html"},
      {"the licence in the viewer", WindowConfiguration::Viewer, "L1", "help/EndUserLicenseAgreement.htm"},
  };
  for (const Case& c : cases) {
    shell.Opened.clear();
    auto window = Make(c.configuration);
    QAction* command = window->Actions().Find(c.command);
    if (!command) command = window->MenuItem(c.command);
    ASSERT_TRUE(command->isEnabled()) << c.name;
    command->trigger();
    const QString file = Program() + c.opened;
    const QString expected = QString(c.opened).endsWith(".txt") ? file : QUrl::fromLocalFile(file).toString();
    EXPECT_EQ(shell.Opened, QStringList({expected})) << c.name;
  }
  // The licence item belongs to the viewer only.
  auto generator = Make();
  EXPECT_FALSE(generator->MenuItem("L1")->isVisible());
}

// F1 with no browser to take the page says so, and names the page.
TEST_F(HelpCommands, AHelpPageNoBrowserTakesIsSaid) {
  auto window = Make();
  shell.Result = false;
  for (const char* command : {"acHelp", "acTutorial", "acViewReadme"}) {
    dialogs.Answer(mrOk);
    window->Actions()[command]->trigger();
    ASSERT_FALSE(dialogs.MessageTexts().isEmpty()) << command;
    EXPECT_TRUE(dialogs.MessageTexts().back().startsWith("No program could open \"" + Program())) << command;
  }
  EXPECT_EQ(dialogs.MessageTexts().size(), 3);
}

// What the commands open is installed beside the programs (the build's folder, where the
// tests run too).
TEST(HelpPages, EveryPageTheCommandsOpenIsInstalled) {
  const QString program = QCoreApplication::applicationDirPath() + "/";
  const QString parameters[] = {
      HelpFileParameter(program + "Duzev.chm"),
      HelpFileParameter(program + "Trellan.chm"),
      HelpTopicParameter(program + "Duzev.chm", "Createabasicalbum.htm"),
      HelpTopicParameter(program + "Trellan.chm", "EndUserLicenseAgreement.htm"),
  };
  for (const QString& p : parameters) EXPECT_TRUE(QFile::exists(HelpPageFor(p))) << p.toStdString();
  EXPECT_TRUE(QFile::exists(program + "Readme.txt"));
}

TEST_F(HelpCommands, TheShortcutListGoesSingleKeysNamedKeysCtrlFunctionKeysAndTheTestKeyLast) {
  auto window = Make();
  window->Actions()["acShowShortCuts"]->trigger();
  auto* grid = window->findChild<QTableWidget*>("StringGrid1");
  ASSERT_NE(grid, nullptr);
  QStringList keys;
  for (int r = 0; r < grid->rowCount(); ++r) keys << grid->item(r, 0)->text();
  const QString all = keys.join(' ');
  ASSERT_FALSE(keys.isEmpty());
  EXPECT_EQ(keys.last(), "Shift+Ctrl+Alt+R") << all.toStdString();
  for (const char* key : {"PgDn", "PgUp", "Esc", "Ctrl+K", "F1", "1", "Enter"})
    EXPECT_TRUE(keys.contains(key)) << key << " in " << all.toStdString();
  EXPECT_LT(keys.indexOf("1"), keys.indexOf("Esc"));
  EXPECT_LT(keys.indexOf("Esc"), keys.indexOf("Ctrl+K"));
  EXPECT_LT(keys.indexOf("Ctrl+K"), keys.indexOf("F1"));
  EXPECT_EQ(grid->columnWidth(1), 260);
  // The list follows a change of the enabled commands while it shows.
  window->Actions().Disable(window->Actions()["acShowShortCuts"]);
  ASSERT_TRUE(test::PumpUntil([&] {
    for (int r = 0; r < grid->rowCount(); ++r)
      if (grid->item(r, 0)->text() == "Ctrl+K") return false;
    return true;
  }));
}

TEST_F(HelpCommands, TheSupportWindowShowsTheVersionAndOpensItsLinks) {
  TSupportForm form(QString(), &shell);
  const QString text = form.FrameLabel7->text();
  EXPECT_TRUE(text.contains("File version: " + QStringLiteral(VELMORA_PROJECT_VERSION))) << text.toStdString();
  EXPECT_TRUE(text.contains("Product version: ")) << text.toStdString();
  form.FrameLabel2Click();
  form.FrameLabel4Click();
  EXPECT_EQ(shell.Opened, QStringList({QStringLiteral("mailto:") + kSupportAddress, kMakerHomePage}));

  // The command shows it modally.
  auto window = Make();
  bool came = false;
  auto answer = test::WhenShown<QDialog>([](QDialog& d) { d.accept(); }, &came);
  window->Actions()["acSupport"]->trigger();
  EXPECT_TRUE(came);
}

TEST_F(HelpCommands, TheAboutBoxesOfGeneratorAndViewer) {
  for (WindowConfiguration configuration : {WindowConfiguration::Generator, WindowConfiguration::Viewer}) {
    const bool viewer = configuration == WindowConfiguration::Viewer;
    auto window = Make(configuration);
    QString version;
    bool frameless = false;
    QSize size;
    bool came = false;
    auto answer = test::WhenShown<QDialog>(
        [&](QDialog& d) {
          auto* box = qobject_cast<TAboutBox*>(&d);
          ASSERT_NE(box, nullptr);
          version = box->AboutFrame1->Version->text();
          frameless = box->windowFlags().testFlag(Qt::FramelessWindowHint);
          size = box->size();
          box->OKButton->click();
        },
        &came);
    window->MenuItem("About1")->trigger();
    ASSERT_TRUE(came);
    // The viewer's box names the viewer whatever the version block says.
    EXPECT_EQ(version, viewer ? QString(kTrellanVersion) : QString(VELMORA_PROJECT_VERSION));
    EXPECT_EQ(frameless, viewer);
    EXPECT_EQ(size, QSize(367, 286));
  }
}

TEST_F(HelpCommands, TheFailingCommandRaisesAnAccessViolationThatEndsTheProgram) {
  auto window = Make();
  QAction* crash = window->Actions()["acCrash"];
  ASSERT_TRUE(crash->isEnabled());
  std::exception_ptr raised;
  // The signal itself, not QAction::trigger: Qt's widget code, built without exceptions,
  // would leave its own guard behind when the exception passed through it.
  try {
    emit crash->triggered(false);
  } catch (...) {
    raised = std::current_exception();
  }
  ASSERT_TRUE(raised);
  EXPECT_THROW(std::rethrow_exception(raised), EAccessViolation);
  EXPECT_TRUE(DescribeException(raised).Fatal);
}

TEST(SmallWindows, TheTimedNoticeShowsAndGoesByItself) {
  QPointer<TMessageForm> notice = TMessageForm::Create("Just a sec", 30);
  ASSERT_FALSE(notice.isNull());
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->MessageLabel->text(), "Just a sec");
  EXPECT_TRUE(test::PumpUntil([&] { return notice.isNull(); }));
}

TEST(SmallWindows, TheHintWindowShowsASizeAboveEverything) {
  EXPECT_EQ(SizeHintText(640, 480), "640x480");
  THintForm hint;
  hint.ShowSize(QPoint(100, 120), 320, 200);
  EXPECT_TRUE(hint.isVisible());
  EXPECT_EQ(hint.Label1->text(), "320x200");
  EXPECT_EQ(hint.pos(), QPoint(100, 120));
  EXPECT_TRUE(hint.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(hint.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST(SmallWindows, TheWelcomeWindowHasItsTextsAndTwoButtons) {
  TWelcomeForm form;
  EXPECT_TRUE(form.findChild<QLabel*>("Label2")->text().contains("Create New Duzev"));
  EXPECT_NE(form.OKButton(), nullptr);
  EXPECT_NE(form.CancelButton(), nullptr);
}

TEST(LayoutPicker, TheAlbumAspectTurnsRedForALayoutOfAnotherShape) {
  struct Case {
    const char* name;
    double album, layout;
    bool differs;
  };
  const Case cases[] = {
      {"800 x 600 against 1.60", 800.0 / 600, 1.60, true},
      {"800 x 600 against 1.50", 800.0 / 600, 1.50, false},
      {"the same", 1.5, 1.5, false},
      {"taller by more than 0.2", 1.0, 0.75, true},
  };
  for (const Case& c : cases) EXPECT_EQ(LayoutAspectDiffers(c.album, c.layout), c.differs) << c.name;
  EXPECT_EQ(AspectText(800.0 / 600), "1.33");
}

TEST(LayoutPicker, ASelectedLayoutIsDrawnAndItsAspectCompared) {
  test::TempFolder folder;
  TLayout wide(1.60f);
  wide.AddBox({0.5f, 0.1f, 300, 200}, {10, 300, 300}, 0);
  wide.SaveToFile(folder.File("wide.lay"));
  test::WriteAll(folder.File("broken.lay"), "[General]\nCount=x\n");

  TLayoutForm form;
  form.SetPageAspect(800.0 / 600);
  EXPECT_EQ(form.FrameLabel3->text(), "Your album page aspect: 1.33");
  EXPECT_EQ(form.FilePicker1->Filter(), "*.lay");
  form.FilePicker1->BrowseTo(folder.Path());
  ASSERT_TRUE(test::PumpUntil([&] { return form.FilePicker1->ListedCount() == 2; }));
  QTreeView* list = form.FilePicker1->List();
  auto select = [&](const QString& name) {
    list->selectionModel()->clearSelection();
    for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r) {
      const QModelIndex i = list->model()->index(r, 0, list->rootIndex());
      if (i.data().toString() == name) list->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  };
  const QImage before = form.BmCont->Bitmap()->Image().copy();
  select("wide.lay");
  EXPECT_EQ(form.SelectedLayout(), folder.File("wide.lay"));
  EXPECT_EQ(form.FrameLabel2->text(), "Layout page aspect: 1.60");
  EXPECT_EQ(form.FrameLabel3->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_NE(form.BmCont->Bitmap()->Image(), before) << "the layout is drawn in the preview";

  // A layout that cannot be read raises its own exception to the caller.
  form.FilePicker1->blockSignals(true);
  select("broken.lay");
  form.FilePicker1->blockSignals(false);
  EXPECT_THROW(form.FilePicker1VelexChange(), ELayoutFile);
}

}  // namespace

// ---------------------------------------------------------------- the splash window

#include "foundations/BitmapContainer.h"
#include "mainwindow/SplashU.h"
#include "platform/Messages.h"

namespace {

QImage MaskWith(const std::function<void(QImage&)>& Draw, int W = 12, int H = 6) {
  QImage mask(W, H, QImage::Format_RGB32);
  mask.fill(Qt::white);
  Draw(mask);
  return mask;
}

TEST(Splash, TheMaskGivesTheWindowItsShape) {
  struct Case {
    const char* name;
    QImage mask;
    QRegion shape;
  };
  const Case cases[] = {
      {"all white: no shape", MaskWith([](QImage&) {}), QRegion()},
      {"a one-pixel-wide black line adds nothing",
       MaskWith([](QImage& m) {
         for (int y = 0; y < m.height(); ++y) m.setPixel(5, y, qRgb(0, 0, 0));
       }),
       QRegion()},
      {"a run of two, one pixel around it", MaskWith([](QImage& m) {
         m.setPixel(4, 2, qRgb(0, 0, 0));
         m.setPixel(5, 2, qRgb(3, 4, 2));
       }),
       QRegion(3, 1, 4, 2)},
      {"nearly black but 5 off does not count", MaskWith([](QImage& m) {
         m.setPixel(4, 2, qRgb(0, 0, 0));
         m.setPixel(5, 2, qRgb(5, 0, 0));
       }),
       QRegion()},
      {"at the left edge and on the top row", MaskWith([](QImage& m) {
         m.setPixel(0, 0, qRgb(0, 0, 0));
         m.setPixel(1, 0, qRgb(0, 0, 0));
       }),
       QRegion(0, 0, 3, 1)},
      {"the last column is not looked at", MaskWith([](QImage& m) {
         m.setPixel(11, 3, qRgb(0, 0, 0));
         m.setPixel(10, 3, qRgb(255, 255, 255));
       }),
       QRegion()},
  };
  for (const Case& c : cases) EXPECT_EQ(SplashMaskRegion(c.mask), c.shape) << c.name;
  // Runs that go on over rows, change width, split and end on the last row: the same shape
  // as each row's rectangles added one by one.
  const auto rowByRow = [](const QImage& Mask) {
    const auto black = [](QRgb c) { return qRed(c) <= 4 && qGreen(c) <= 4 && qBlue(c) <= 4; };
    const int w = Mask.width(), h = Mask.height();
    QRegion region;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w - 1;) {
        if (!black(Mask.pixel(x, y))) {
          ++x;
          continue;
        }
        int end = x + 1;
        while (end < w - 1 && black(Mask.pixel(end, y))) ++end;
        if (end - x >= 2)
          region += QRect(QPoint(std::max(x - 1, 0), std::max(y - 1, 0)),
                          QPoint(std::min(end + 1, w - 1) - 1, std::min(y + 1, h - 1) - 1));
        x = end;
      }
    return region;
  };
  const QImage blocks = MaskWith([](QImage& m) {
    for (int y = 0; y < m.height(); ++y)
      for (int x = 0; x < m.width(); ++x) {
        const bool first = x >= 2 && x < 2 + (y < 4 ? 4 : 6) && y >= 1;  // widens on row 4
        const bool second = x >= 8 && x < 11 && y != 5;                  // broken on row 5
        if (first || second) m.setPixel(x, y, qRgb(0, 0, 0));
      }
  });
  QImage speckled = SplashMask().convertToFormat(QImage::Format_RGB32);
  for (int i = 0; i < 4000; ++i)
    speckled.setPixel((i * 7919) % speckled.width(), (i * 104729) % speckled.height(), qRgb(255, 255, 255));
  for (const QImage& mask : {blocks, SplashMask(), speckled}) EXPECT_EQ(SplashMaskRegion(mask), rowByRow(mask));
  // The stored mask shapes most of the window, not all of it.
  const QRegion shape = SplashMaskRegion(SplashMask());
  EXPECT_FALSE(shape.isEmpty());
  EXPECT_FALSE(shape.contains(QPoint(1, 1)));
  EXPECT_TRUE(shape.contains(QPoint(200, 150)));
}

TEST(Splash, TheFadeWaitsForThePaintDropAndTheWindowForTheTransitions) {
  using A = SplashSequence::Action;
  struct Step {
    // s start, b blend ready, t thread ended without the table, T with it, e transition
    // ended, c close due
    char event;
    A action;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"blend table before the first transition ends", {{'s', A::PlayFirst}, {'b', A::None}, {'e', A::PlaySecond},
                                                        {'e', A::None}, {'c', A::Close}}},
      {"blend table after it", {{'s', A::PlayFirst}, {'e', A::None}, {'b', A::PlaySecond}, {'e', A::None},
                                {'c', A::Close}}},
      {"closing during the first transition: the fade still plays",
       {{'s', A::PlayFirst}, {'c', A::None}, {'b', A::None}, {'e', A::PlaySecond}, {'e', A::Close}}},
      {"closing before the blend table: the fade waits for it",
       {{'s', A::PlayFirst}, {'e', A::None}, {'c', A::None}, {'b', A::PlaySecond}, {'e', A::Close}}},
      {"a thread that ends without the table: no fade to wait for",
       {{'s', A::PlayFirst}, {'e', A::None}, {'c', A::None}, {'t', A::Close}}},
      {"the same, ended during the first transition",
       {{'s', A::PlayFirst}, {'c', A::None}, {'t', A::None}, {'e', A::Close}}},
      {"a thread that ends with the table changes nothing",
       {{'s', A::PlayFirst}, {'b', A::None}, {'T', A::None}, {'e', A::PlaySecond}, {'c', A::None}, {'e', A::Close}}},
      {"a thread's end seen before its notice of the table: the fade plays",
       {{'s', A::PlayFirst}, {'e', A::None}, {'c', A::None}, {'T', A::PlaySecond}, {'b', A::None}, {'e', A::Close}}},
      {"closing during the fade: after it", {{'s', A::PlayFirst}, {'b', A::None}, {'e', A::PlaySecond},
                                             {'c', A::None}, {'e', A::Close}}},
      {"closing before the start", {{'c', A::Close}, {'s', A::None}}},
  };
  for (const Case& c : cases) {
    SplashSequence sequence;
    int n = 0;
    for (const Step& step : c.steps) {
      A got = A::None;
      switch (step.event) {
        case 's': got = sequence.Start(); break;
        case 'b': got = sequence.BlendReady(); break;
        case 't': got = sequence.ThreadEnded(false); break;
        case 'T': got = sequence.ThreadEnded(true); break;
        case 'e': got = sequence.TransitionEnded(); break;
        case 'c': got = sequence.CloseDue(); break;
      }
      EXPECT_EQ(int(got), int(step.action)) << c.name << ", step " << n;
      ++n;
    }
  }
}

TEST(Splash, TheTransitionsWaitForTheMainWindowWhileTheThreadBuildsTheTables) {
  auto* splash = new TSplashform;
  splash->FirstTransitTime = 120;
  splash->SecondTransitTime = 120;
  splash->StartAloneTime = 60000;
  splash->show();
  // The thread starts as the splash shows, and ends with the tables built.
  ASSERT_TRUE(test::PumpUntil([&] { return splash->ThreadDone; }));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(splash->Sequence().Playing() || splash->Sequence().PictureShown()) << "nothing plays untold";
  PostMessage(splash, TSplashform::WM_SPLASHPLAY, 0, 0);
  ASSERT_TRUE(test::PumpUntil([&] { return splash->Sequence().PictureShown(); }));
  PostMessage(splash, TSplashform::WM_CLOSESPLASH, 0, 0);
  EXPECT_TRUE(test::PumpUntil([] { return TSplashform::Current() == nullptr; }));
}

// The main window asks the splash to close while its first picture comes: the fade to
// the second still plays, and the second is seen before the window goes.
TEST(Splash, AskedToCloseDuringThePaintDropItStillFadesToTheSecondPicture) {
  auto* splash = new TSplashform;
  splash->FirstTransitTime = 120;
  splash->SecondTransitTime = 120;
  // The second picture is looked at between turns of the event loop, which come far apart
  // on a loaded machine: it stays up long enough to be seen there.
  splash->CloseHoldTime = 1500;
  const QPointer<TSplashform> alive(splash);
  splash->show();
  PostMessage(splash, TSplashform::WM_SPLASHPLAY, 0, 0);
  PostMessage(splash, TSplashform::WM_CLOSESPLASH, 0, 0);
  const QImage second = SplashSecondPicture().convertToFormat(QImage::Format_BGR888);
  bool secondSeen = false;
  ASSERT_TRUE(test::PumpUntil([&] {
    if (alive && alive->BitmapContainer1 &&
        alive->BitmapContainer1->Bitmap()->Image().convertToFormat(QImage::Format_BGR888) == second)
      secondSeen = true;
    return TSplashform::Current() == nullptr;
  }));
  EXPECT_TRUE(secondSeen);
}

TEST(Splash, ItPlaysBothPicturesWhileTheEventLoopRunsAndClosesWhenAsked) {
  auto* splash = new TSplashform;
  ASSERT_EQ(TSplashform::Current(), splash);
  splash->FirstTransitTime = 120;
  splash->SecondTransitTime = 120;
  // Something else the program does meanwhile: it runs while the transitions play.
  int ticks = 0;
  QTimer other;
  QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
  other.start(5);
  splash->show();
  const QImage second = SplashSecondPicture().convertToFormat(QImage::Format_BGR888);
  ASSERT_TRUE(test::PumpUntil([&] {
    return splash->ThreadDone && splash->Sequence().PictureShown() &&
           splash->BitmapContainer1->Bitmap()->Image().convertToFormat(QImage::Format_BGR888) == second;
  }));
  EXPECT_GT(ticks, 5) << "the event loop ran during the transitions";
  // Closing from outside is refused; the main window's message closes it.
  splash->close();
  EXPECT_EQ(TSplashform::Current(), splash);
  PostMessage(splash, TSplashform::WM_CLOSESPLASH, 0, 0);
  EXPECT_TRUE(test::PumpUntil([] { return TSplashform::Current() == nullptr; }));
  EXPECT_TRUE(test::PumpUntil([] {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->objectName() == "Splashform"; });
  }));
}

}  // namespace
