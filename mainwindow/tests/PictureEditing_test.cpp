// The window-free parts of the picture editing commands: the editor's start, the turning
// table, removals, and resized copies written whole or not at all.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "album/Picturelist.h"
#include "foundations/PictureFormats.h"
#include "mainwindow/PictureEditing.h"
#include "platform/Exception.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

void MakeProgram(const QString& Path, bool Executable) {
  test::WriteAll(Path, "#!/bin/sh\nexit 0\n");
  QFile::setPermissions(Path, Executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                         : QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

// The picture is one argument whatever its name holds, and absolute; a non-program goes to
// the desktop.
TEST(EditorLaunch, ThePictureIsOneAbsoluteArgumentNeverAShellString) {
  struct Case {
    const char* name;
    QString editor;
    bool program;
    QString picture;
    EditorLaunch expected;
  };
  const QString here = QDir::currentPath();
  const Case cases[] = {
      {"plain", "/usr/bin/gimp", true, "/p/a.jpg", {false, "/usr/bin/gimp", {"/p/a.jpg"}}},
      {"blanks and quotes", "/usr/bin/gimp", true, "/p/my \"best\" shot.jpg",
       {false, "/usr/bin/gimp", {"/p/my \"best\" shot.jpg"}}},
      {"shell characters", "/usr/bin/krita", true, "/p/$(rm -rf ~);x`y`&.jpg",
       {false, "/usr/bin/krita", {"/p/$(rm -rf ~);x`y`&.jpg"}}},
      {"leading dash made absolute", "/usr/bin/pinta", true, "-rf.jpg",
       {false, "/usr/bin/pinta", {here + "/-rf.jpg"}}},
      {"editor with blanks", "/opt/My Editor/edit", true, "/p/a.jpg", {false, "/opt/My Editor/edit", {"/p/a.jpg"}}},
      {"not a program: the desktop opens the picture", "/usr/share/applications/gimp.desktop", false, "/p/a.jpg",
       {true, QString(), {"/p/a.jpg"}}},
      {"no editor", "", true, "/p/a.jpg", {true, QString(), {"/p/a.jpg"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeEditorLaunch(c.editor, c.program, c.picture), c.expected) << c.name;
}

// Installed editors: executables only, the first folder of PATH that has one, known order.
TEST(EditorLaunch, InstalledEditorsAreTheExecutablesOnThePath) {
  test::TempFolder temp;
  for (const char* f : {"a", "b", "c"}) QDir().mkpath(temp.File(f));
  MakeProgram(temp.File("a/krita"), true);
  MakeProgram(temp.File("b/krita"), true);
  MakeProgram(temp.File("b/gimp"), true);
  MakeProgram(temp.File("a/pinta"), false);  // not executable
  QDir().mkpath(temp.File("c/darktable"));   // a folder, not a program
  MakeProgram(temp.File("c/notaneditor"), true);
  const QString path = temp.File("a") + ":relative/dir::" + temp.File("b") + ":" + temp.File("c");
  EXPECT_EQ(InstalledEditors(path), (QStringList{temp.File("b/gimp"), temp.File("a/krita")}));
  EXPECT_TRUE(InstalledEditors("").isEmpty());
  EXPECT_TRUE(IsEditorProgram(temp.File("a/krita")));
  EXPECT_FALSE(IsEditorProgram(temp.File("a/pinta")));
  EXPECT_FALSE(IsEditorProgram(temp.File("c/darktable")));
}

// The three commands on every code: a flip twice and four right turns give the picture
// back, and the shown size follows the quarter turns.
TEST(TurnTable, FlipsTwiceAndFourTurnsGiveTheOriginal) {
  const QSize own(300, 200);
  for (uint8_t code = 0; code < 8; ++code) {
    const QSize shown = QuarterTurn(code) ? own.transposed() : own;
    for (uint8_t op : {kMirrorLeftRight, kFlipTopBottom}) {
      const TurnState once = Turned(code, own, op);
      EXPECT_NE(once.Rotation, code) << int(code) << " op " << int(op);
      EXPECT_EQ(once.Shown, shown) << "a flip keeps the shape, code " << int(code);
      EXPECT_EQ(Turned(once.Rotation, own, op), (TurnState{code, shown})) << int(code) << " op " << int(op);
    }
    TurnState s{code, shown};
    for (int i = 0; i < 4; ++i) {
      const TurnState next = Turned(s.Rotation, own, kTurnRight);
      EXPECT_EQ(next.Shown, s.Shown.transposed()) << "a quarter turn swaps the sides, code " << int(s.Rotation);
      s = next;
    }
    EXPECT_EQ(s, (TurnState{code, shown})) << int(code);
  }
  struct Case {
    const char* name;
    uint8_t from, op, to;
  };
  const Case cases[] = {{"turn right once", 0, kTurnRight, 1},      {"turn right twice", 1, kTurnRight, 3},
                        {"mirror after turn right", 1, kMirrorLeftRight, 7}, {"flip after turn left", 2, kFlipTopBottom, 7},
                        {"mirror and flip is a half turn", 4, kFlipTopBottom, 3}};
  for (const Case& c : cases) EXPECT_EQ(Turned(c.from, own, c.op).Rotation, c.to) << c.name;
}

// A picture the decoder refuses is never turned.
TEST(TurnTable, PicturesOverTheDecodingLimitsAreRefused) {
  struct Case {
    const char* name;
    int w, h;
    bool refused;
  };
  const Case cases[] = {{"camera picture", 6000, 4000, false},
                        {"the widest side", 32767, 100, false},
                        {"60000 a side", 60000, 60000, true},
                        {"one side too long", 32768, 10, true},
                        {"too many pixels", 20000, 20000, true}};
  for (const Case& c : cases) {
    const QString why = TurnRefusal(c.w, c.h);
    EXPECT_EQ(!why.isEmpty(), c.refused) << c.name;
    if (c.refused) {
      EXPECT_TRUE(why.contains(QString::number(c.w))) << c.name << ": the message names the size";
    }
  }
}

// Pages and selection after a removal, in album view and on the light table.
TEST(Removal, PagesAndSelectionFollowTheFirstRemovedPicture) {
  struct Case {
    const char* name;
    std::vector<int> pages;
    std::vector<int> removed;
    bool lightTable;
    RemovalPlan expected;
  };
  const Case cases[] = {
      {"only picture of its page: the one taking its index", {1, 1, 1}, {1}, false, {{1, 1}, 1}},
      {"last picture of the album", {1, 1, 1}, {2}, false, {{1, 1}, 1}},
      {"inside a page of three: the next of the page", {3, 1}, {1}, false, {{2, 1}, 1}},
      {"end of a page of three: the page's last", {3, 1}, {2}, false, {{2, 1}, 1}},
      {"end of a page of two followed by others", {2, 2}, {1}, false, {{1, 2}, 0}},
      {"light table: the one taking its index", {2, 2}, {1}, true, {{1, 2}, 1}},
      {"several, in any order", {2, 2, 1}, {3, 0, 2}, false, {{1, 1}, 0}},
      {"a whole page of two goes", {1, 2, 1}, {1, 2}, false, {{1, 1}, 1}},
      {"everything", {2, 1}, {0, 1, 2}, false, {{}, -1}},
      {"outside indexes are ignored", {2}, {5, -1}, false, {{2}, -1}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlanRemoval(c.pages, c.removed, c.lightTable), c.expected) << c.name;
}

// The plan is what the album model does when the pictures are taken out from the last.
TEST(Removal, ThePlanMatchesTheModel) {
  TPicturelist list;
  for (int i = 0; i < 7; ++i) list.AddPicture("p", "/nowhere/p" + QString::number(i) + ".jpg");
  list.ExtendPage(0);
  list.ExtendPage(0);  // (0-2)(3)(4)(5)(6)
  list.ExtendPage(2);  // (0-2)(3)(4-5)(6)
  std::vector<int> before;
  for (int p = 0; p < list.GetPageCount(); ++p) before.push_back(list.GetPage(p)->PictureCount);
  ASSERT_EQ(before, (std::vector<int>{3, 1, 2, 1}));
  const std::vector<int> removed{1, 3, 5};
  const RemovalPlan plan = PlanRemoval(before, removed, false);
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) list.RemovePicture(*it);
  std::vector<int> after;
  for (int p = 0; p < list.GetPageCount(); ++p) after.push_back(list.GetPage(p)->PictureCount);
  EXPECT_EQ(plan.PageCounts, after);
  EXPECT_EQ(list.CheckInvariants(), "");
}

// Sharpening moves on the grid of fifths: no press adds a float's rounding error to the
// next, and a factor an older album stored off the grid is put back on it.
TEST(Sharpening, StepsStayOnTheGridOfFifthsFromOneToFive) {
  struct Case {
    const char* name;
    float factor;
    int steps;
    float expected;
  } cases[] = {
      {"one press from none", 1.0f, 1, 1.2f},
      {"two presses", 1.0f, 2, 1.4f},
      {"a drifted factor goes on from its fifth", 1.0f + 0.2f + 0.2f, 1, 1.6f},
      {"a drifted factor just below five", 4.8f + 0.2f - 0.0000005f, 0, 5.0f},
      {"twenty presses reach five", 1.0f, 20, 5.0f},
      {"five is the most", 5.0f, 1, 5.0f},
      {"one is the least", 1.0f, -1, 1.0f},
      {"down from 1.4", 1.4f, -1, 1.2f},
      {"a factor out of range is clamped", 9.0f, 0, 5.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(SharpenSteps(c.factor, c.steps), c.expected) << c.name;
  // Pressed one at a time, every value is the float nearest its fifth.
  float factor = 1.0f;
  for (int press = 1; press <= 20; ++press) {
    factor = SharpenSteps(factor, 1);
    EXPECT_EQ(factor, float(5 + press) / 5.0f) << press;
  }
  EXPECT_EQ(factor, 5.0f);
  EXPECT_NE(SharpenSteps(1.0f, 2), 1.0f + 0.2f + 0.2f) << "1.4, not 1.40000009536743";
}

TEST(ResizedCopy, SizesAreCheckedAndTurnedBeforeResampling) {
  struct Case {
    const char* name;
    QSize size;
    bool refused;
  };
  const Case cases[] = {{"ordinary", {800, 600}, false},     {"zero width", {0, 600}, true},
                        {"negative height", {800, -1}, true}, {"widest allowed", {32767, 1000}, false},
                        {"too wide", {32768, 10}, true},      {"too many pixels", {30000, 30000}, true}};
  for (const Case& c : cases) EXPECT_EQ(!ResizeRefusal(c.size).isEmpty(), c.refused) << c.name;
  EXPECT_EQ(ResampledSize({800, 600}, 1), QSize(600, 800));
  EXPECT_EQ(ResampledSize({800, 600}, 4), QSize(800, 600));
  EXPECT_FLOAT_EQ(ResizeSharpenAlpha(1.0), 1.0f);
  EXPECT_FLOAT_EQ(ResizeSharpenAlpha(2.0), 1.3f);
  EXPECT_FLOAT_EQ(ResizeSharpenAlpha(10.0), 1.4f);
}

// A picture turned a quarter right and saved at 80 x 60 as shown is an 80 x 60 file in the
// shown orientation, as BMP and as JPEG.
TEST(ResizedCopy, AQuarterTurnedPictureIsWrittenAsShown) {
  test::TempFolder temp;
  // Left half red, right half blue: a quarter turn right takes the left half to the top.
  QImage image(120, 160, QImage::Format_RGB32);
  image.fill(Qt::blue);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 60; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
  for (CopyFormat format : {CopyFormat::Bmp, CopyFormat::Jpeg}) {
    TBitmap source(image);
    const QString target = temp.File(format == CopyFormat::Bmp ? "out.bmp" : "out.jpg");
    SaveResizedCopy(source, {QSize(80, 60), 1, true, 160.0 / 60.0, format, 95}, target);
    const QImage back(target);
    ASSERT_EQ(back.size(), QSize(80, 60)) << target.toStdString();
    EXPECT_GT(qRed(back.pixel(40, 5)), 200) << "the left half turned to the top";
    EXPECT_GT(qBlue(back.pixel(40, 55)), 200);
  }
  EXPECT_EQ(QDir(temp.Path()).entryList(QDir::Files).size(), 2) << "no temporaries left";
}

TEST(ResizedCopy, RefusedSizesWriteNothing) {
  test::TempFolder temp;
  TBitmap source(test::PictureBitmap(40, 30));
  for (QSize size : {QSize(0, 30), QSize(40000, 20)}) {
    EXPECT_THROW(SaveResizedCopy(source, {size, 0, false, 1.0, CopyFormat::Jpeg, 90}, temp.File("x.jpg")), EFileError);
  }
  EXPECT_TRUE(QDir(temp.Path()).entryList(QDir::Files).isEmpty());
}

// A read-only folder and a full disk are said clearly; the old file stays whole and no
// part of the new one or its temporary is left.
TEST(ResizedCopy, AReadOnlyFolderOrAFullDiskLeavesNoPartialFile) {
  test::TempFolder temp;
  TBitmap source(test::PictureBitmap(400, 300));
  const QString target = temp.File("copy.bmp");
  test::WriteAll(target, "old content");
  const ResizedCopy copy{QSize(400, 300), 0, false, 1.0, CopyFormat::Bmp, 90};
  const auto filesNow = [&] { return QDir(temp.Path()).entryList(QDir::Files | QDir::Hidden); };

  // A full disk: the process may write no file beyond 64 KiB, as a disk with that room.
  {
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
      SaveResizedCopy(source, copy, target);
    } catch (const EFileError& e) {
      threw = true;
      EXPECT_TRUE(QString(e.what()).contains("copy.bmp")) << e.what();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(threw) << "a 360 KB picture does not fit in 64 KB";
    EXPECT_EQ(test::ReadAll(target), "old content");
    EXPECT_EQ(filesNow(), QStringList{"copy.bmp"});
  }
  if (geteuid() != 0) {
    QFile::setPermissions(temp.Path(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_THROW(SaveResizedCopy(source, copy, temp.File("new.bmp")), EFileError);
    QFile::setPermissions(temp.Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(filesNow(), QStringList{"copy.bmp"});
  }
  SaveResizedCopy(source, copy, target);
  EXPECT_EQ(QImage(target).size(), QSize(400, 300));
}
