// The picture editing commands as the main window runs them, with the tests' dialogs, a
// recording program starter and sandboxed pictures.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QRadioButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "dialogs/ClipboardU.h"
#include "dialogs/FindEditorU.h"
#include "dialogs/NewBmSizeU.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "platform/DefaultProgram.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "pickers/Folderlist.h"
#include "testsupport/OrientedPictures.h"
#include "testsupport/TestSupport.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static DuzevSettings& Settings(TMainForm& Form) { return Form.Settings; }
  static void AppActivate(TMainForm& Form) { Form.AppActivate(); }
  static void ShowPicture(TMainForm& Form, int Index) {
    Form.SelectAlone(Index);
    Form.ShowCurrentPage();
  }
};
}  // namespace velmora

using namespace velmora;

namespace {

// Answers the next modal dialog of type T with Act, once the command has opened it.
template <typename T>
bool AnswerDialog(QAction* Command, const std::function<void(T&)>& Act) {
  bool seen = false;
  auto waiting = std::make_shared<bool>(true);
  std::function<void()> answer = [&, waiting] {
    if (!*waiting) return;
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!dialog) {
      QTimer::singleShot(10, answer);
      return;
    }
    seen = true;
    Act(*dialog);
  };
  QTimer::singleShot(0, answer);
  Command->trigger();
  *waiting = false;
  return seen;
}

class Editing : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> window;
  struct Started {
    QString program;
    QStringList arguments;
  };
  std::vector<Started> started;
  bool startResult = true;
  FixedDefaultProgram defaultProgram;

  TPicturelist& List() { return *MainFormProbe::Document(*window).Picturelist; }
  TPictureObject& At(int i) { return *List().GetPicture(i); }
  QAction* Action(const char* name) { return window->Actions()[name]; }
  bool Modified() { return MainFormProbe::Document(*window).Modified; }
  int Selected() { return List().GetSelectedCount() > 0 ? List().GetSelectedIndex() : -1; }
  std::vector<int> Pages() {
    std::vector<int> counts;
    for (int p = 0; p < List().GetPageCount(); ++p) counts.push_back(List().GetPage(p)->PictureCount);
    return counts;
  }
  QStringList Files() {
    QStringList files;
    for (int i = 0; i < List().Count(); ++i) files << QFileInfo(At(i).FileName).fileName();
    return files;
  }

  void Open(const test::AlbumSpec& Recipe) {
    const QString album = test::MakeAlbum(temp.Path(), Recipe);
    window = MakeSandboxWindow({}, [this](MainFormServices& s) {
      s.startProgram = [this](const QString& Program, const QStringList& Arguments) {
        started.push_back({Program, Arguments});
        return startResult;
      };
      s.editorSearchPath = QString();
      // The desktop's lookup would start xdg-mime: no child processes in these tests.
      s.defaultProgram = &defaultProgram;
    });
    window->resize(900, 700);
    window->show();
    window->OpenAlbum(album);
    ASSERT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*window).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    }));
    MainFormProbe::Document(*window).Modified = false;
  }
  void TearDown() override {
    if (window) {
      MainFormProbe::Document(*window).Modified = false;
      window->close();
    }
  }
};

// Every command of the Part is wired, in the picture menu, and enabled in the album view.
TEST_F(Editing, TheCommandsAreLiveAndInThePictureMenu) {
  Open({"trip.alb", 3, 320, 240, 1});
  auto* menu = window->findChild<QMenu*>("PopupMenu1");
  ASSERT_NE(menu, nullptr);
  for (const char* name : {"acRemove", "acDeleteFile", "acReplace", "acRotRight", "acFlipH", "acFlipV", "acSharpen",
                           "acUnsharpen", "acSendToEditor", "acSaveAsBmp", "acClipBoard", "acCopyFilesToClipboard",
                           "acFileInfo", "acPreview"}) {
    EXPECT_TRUE(Action(name)->isEnabled()) << name;
    EXPECT_TRUE(menu->actions().contains(Action(name))) << name;
  }
  for (const char* name : {"acAddPictures", "acSharpenAll", "acUnsharpenAll"}) EXPECT_TRUE(Action(name)->isEnabled()) << name;
}

// Removing asks first; pages and selection follow the rules of the removal plan.
TEST_F(Editing, RemoveAsksAndKeepsPagesAndSelection) {
  Open({"trip.alb", 4, 320, 240, 2});
  MainFormProbe::ShowPicture(*window, 1);
  dialogs.Answer(mrNo);
  Action("acRemove")->trigger();
  EXPECT_EQ(List().Count(), 4) << "No keeps everything";
  EXPECT_FALSE(Modified());
  dialogs.Answer(mrYes);
  Action("acRemove")->trigger();
  EXPECT_EQ(dialogs.MessageTexts().back(), "Remove selected pictures from collection?");
  EXPECT_EQ(Files(), (QStringList{"pic1.jpg", "pic3.jpg", "pic4.jpg"}));
  EXPECT_EQ(Pages(), (std::vector<int>{1, 2}));
  EXPECT_EQ(Selected(), 0) << "the last picture of its page";
  EXPECT_TRUE(Modified());
  EXPECT_TRUE(QFileInfo::exists(temp.File("Pictures/pic2.jpg"))) << "removing keeps the file";
  // The only picture of a page: the picture that took its index.
  MainFormProbe::ShowPicture(*window, 0);
  dialogs.Answer(mrYes);
  Action("acRemove")->trigger();
  EXPECT_EQ(Files(), (QStringList{"pic3.jpg", "pic4.jpg"}));
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(List().CheckInvariants(), "");
}

// Deleting names the files and moves them to the trash; a file that cannot be moved is
// said, and its picture stays.
TEST_F(Editing, DeleteMovesFilesToTheTrashAndKeepsWhatCannotMove) {
  test::TempFolder data;
  const QByteArray oldData = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", data.Path().toLocal8Bit());
  Open({"trip.alb", 3, 320, 240, 1});
  const bool canLock = geteuid() != 0;
  // Picture 3 lives in a folder nobody may change, so its file cannot move.
  const QString locked = temp.File("locked");
  QDir().mkpath(locked);
  test::WritePicture(locked + "/keep.jpg", 320, 240, 9);
  At(2).SetFileName(locked + "/keep.jpg");
  if (canLock) QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
  List().DeselectAll();
  List().AddToSelection(&At(0).Thumb);
  List().AddToSelection(&At(2).Thumb);
  dialogs.Answer(mrYes);
  if (canLock) dialogs.Answer(mrOk);
  Action("acDeleteFile")->trigger();
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QStringList texts = dialogs.MessageTexts();
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_TRUE(texts[0].startsWith("Delete the original image file of all selected pictures?"));
  EXPECT_TRUE(texts[0].contains(temp.File("Pictures/pic1.jpg"))) << "the question names the files";
  EXPECT_TRUE(texts[0].contains(locked + "/keep.jpg"));
  EXPECT_FALSE(QFileInfo::exists(temp.File("Pictures/pic1.jpg")));
  EXPECT_TRUE(QFileInfo::exists(data.File("Trash/files/pic1.jpg"))) << "in the trash, not gone";
  if (canLock) {
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[1].contains(locked + "/keep.jpg"));
    EXPECT_EQ(Files(), (QStringList{"pic2.jpg", "keep.jpg"}));
    EXPECT_TRUE(QFileInfo::exists(locked + "/keep.jpg"));
  }
  EXPECT_TRUE(Modified());
  if (oldData.isNull()) qunsetenv("XDG_DATA_HOME");
  else qputenv("XDG_DATA_HOME", oldData);
}

// Replace takes readable pictures only; the box takes the new shape and a description that
// was the old file's name becomes the new one's.
TEST_F(Editing, ReplaceRefusesWhatIsNoPicture) {
  Open({"trip.alb", 2, 320, 240, 1});
  MainFormProbe::ShowPicture(*window, 0);
  test::WriteAll(temp.File("notes.txt"), "not a picture");
  test::WriteAll(temp.File("empty.jpg"), "");
  test::WriteAll(temp.File("garbage.png"), "\x89PNG but nothing else");
  // A BMP header with a width of 0.
  QByteArray bmp(58, '\0');
  bmp[0] = 'B', bmp[1] = 'M', bmp[2] = 58, bmp[10] = 54, bmp[14] = 40, bmp[22] = 1, bmp[26] = 1, bmp[28] = 24;
  test::WriteAll(temp.File("zero.bmp"), bmp);
  const QString before = At(0).FileName;
  for (const char* name : {"notes.txt", "empty.jpg", "garbage.png", "zero.bmp"}) {
    dialogs.AnswerOpen(temp.File(name));
    dialogs.Answer(mrOk);
    Action("acReplace")->trigger();
    EXPECT_EQ(At(0).FileName, before) << name;
    EXPECT_TRUE(dialogs.MessageTexts().back().contains(name)) << name << ": " << dialogs.MessageTexts().back().toStdString();
  }
  EXPECT_FALSE(Modified());
  EXPECT_EQ(dialogs.Unused(), size_t(0));

  At(0).SetDescription("pic1");
  At(1).SetDescription("Our house");
  At(0).Width = 300;
  At(0).Height = 225;
  test::WritePicture(temp.File("wide.jpg"), 400, 100, 3);
  dialogs.AnswerOpen(temp.File("wide.jpg"));
  Action("acReplace")->trigger();
  EXPECT_EQ(dialogs.History().back().file.Title, "Choose replacement image");
  EXPECT_EQ(At(0).FileName, temp.File("wide.jpg"));
  EXPECT_EQ(At(0).Description, "wide");
  EXPECT_FLOAT_EQ(At(0).Height, 75) << "the box keeps its width and takes the new shape";
  MainFormProbe::ShowPicture(*window, 1);
  dialogs.AnswerOpen(temp.File("wide.jpg"));
  Action("acReplace")->trigger();
  EXPECT_EQ(At(1).Description, "Our house") << "a description the user wrote stays";
  EXPECT_EQ(dialogs.History().back().file.InitialDir, temp.Path()) << "the folder chosen last";
  EXPECT_TRUE(Modified());
}

// A camera's turn comes with the file: a replacement tagged "turned" keeps the turn, the box
// takes the shape as shown, and the light table's caption names the new file.
TEST_F(Editing, ReplaceTakesTheCamerasTurnAndNamesTheNewFile) {
  Open({"trip.alb", 2, 320, 240, 1});
  const QString turned = temp.File("camera/turned.jpg");
  QDir().mkpath(temp.File("camera"));
  ASSERT_EQ(test::WriteOrientedPicture(turned, 6, 320, 240), "");  // stored 240 x 320, shown 320 x 240
  Action("acLightTable")->trigger();
  ASSERT_TRUE(MainFormProbe::Document(*window).LightTableView);
  List().DeselectAll();
  List().SelectThumb(&At(0).Thumb);
  At(0).Width = 300;
  At(0).Height = 225;
  dialogs.AnswerOpen(turned);
  Action("acReplace")->trigger();
  ASSERT_EQ(At(0).FileName, turned);
  EXPECT_EQ(At(0).Rotation, 1) << "the camera's turn, as adding gives it";
  EXPECT_FLOAT_EQ(At(0).Height, 225) << "the box takes the shape as shown";
  TLightTable* table = MainFormProbe::Document(*window).LightTable.get();
  ASSERT_TRUE(table);
  TLightTable::PictureControls* cell = table->ControlsOf(0);
  ASSERT_TRUE(cell);
  EXPECT_TRUE(cell->Caption->Caption().contains("turned.jpg")) << cell->Caption->Caption().toStdString();
  // The same size again, untagged: the cell stays put, its caption still follows.
  const QString plain = temp.File("camera/plain.jpg");
  test::WritePicture(plain, 320, 240, 4);
  dialogs.AnswerOpen(plain);
  Action("acReplace")->trigger();
  EXPECT_EQ(At(0).Rotation, 0);
  EXPECT_TRUE(cell->Caption->Caption().contains("plain.jpg")) << cell->Caption->Caption().toStdString();
}

// A picture turned by its camera keeps the turn through the external editor, also when the
// editor closes without saving.
TEST_F(Editing, TheCamerasTurnSurvivesTheEditor) {
  Open({"trip.alb", 1, 320, 240, 1});
  MainFormProbe::ShowPicture(*window, 0);
  const QString turned = temp.File("camera/turned.jpg");
  QDir().mkpath(temp.File("camera"));
  ASSERT_EQ(test::WriteOrientedPicture(turned, 6, 320, 240), "");
  At(0).TakeFileRotation(turned);
  At(0).SetFileName(turned);
  ASSERT_EQ(At(0).Rotation, 1);
  const QString editor = temp.File("bin/editor");
  test::WriteAll(editor, "#!/bin/sh\nexit 0\n");
  QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  auto& settings = MainFormProbe::Settings(*window);
  settings.EditorPrograms[settings.EditorExtensions.indexOf("jpg")] = editor;
  settings.ShowEditorDialog = false;
  Action("acSendToEditor")->trigger();
  ASSERT_EQ(started.size(), size_t(1));
  EXPECT_EQ(At(0).Rotation, 1) << "while the picture is away";
  MainFormProbe::AppActivate(*window);  // back without saving
  EXPECT_EQ(At(0).Rotation, 1);
  EXPECT_GT(At(0).Thumb.ImageWidth, At(0).Thumb.ImageHeight) << "shown upright, as wide as the scene";
  // The editor turned the pixels and dropped the tag: the picture is as the file is now.
  test::WritePicture(turned, 320, 240, 6);
  MainFormProbe::AppActivate(*window);
  EXPECT_EQ(At(0).Rotation, 0);
}

// Turning and flipping change the rotation only; a picture over the decoding limits is
// refused and nothing changes.
TEST_F(Editing, TurnFlipAndTheRefusedGiant) {
  Open({"trip.alb", 2, 320, 240, 1});
  MainFormProbe::ShowPicture(*window, 0);
  const QByteArray file = test::ReadAll(At(0).FileName);
  for (const char* flip : {"acFlipH", "acFlipV"}) {
    Action(flip)->trigger();
    EXPECT_NE(At(0).Rotation, 0) << flip;
    Action(flip)->trigger();
    EXPECT_EQ(At(0).Rotation, 0) << flip << " twice gives the original";
  }
  Action("acRotRight")->trigger();
  EXPECT_EQ(At(0).Rotation, 1);
  // The thumbnail is turned with it, made off the GUI thread and taken when done.
  EXPECT_TRUE(test::PumpUntil([&] { return std::abs(At(0).Thumb.ImageWidth * 4 - At(0).Thumb.ImageHeight * 3) <= 4; }))
      << At(0).Thumb.ImageWidth << " x " << At(0).Thumb.ImageHeight;
  EXPECT_TRUE(Modified());
  EXPECT_EQ(test::ReadAll(At(0).FileName), file) << "the file itself is not changed";

  // A JPEG header of 60000 x 60000 pixels.
  QByteArray giant("\xFF\xD8\xFF\xC0\x00\x11\x08\xEA\x60\xEA\x60\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 23);
  test::WriteAll(temp.File("giant.jpg"), giant);
  At(1).SetFileName(temp.File("giant.jpg"));
  At(1).ClearFileInfo();
  MainFormProbe::ShowPicture(*window, 1);
  MainFormProbe::Document(*window).Modified = false;
  dialogs.Answer(mrOk);
  Action("acRotRight")->trigger();
  EXPECT_EQ(At(1).Rotation, 0);
  EXPECT_FALSE(Modified());
  ASSERT_FALSE(dialogs.MessageTexts().isEmpty());
  EXPECT_TRUE(dialogs.MessageTexts().back().contains("60000 x 60000")) << dialogs.MessageTexts().back().toStdString();
}

// A picture turned and removed before its thumbnail is made: the thumbnail is dropped.
TEST_F(Editing, AThumbnailMadeForAPictureGoneIsDropped) {
  Open({"trip.alb", 3, 320, 240, 1});
  MainFormProbe::ShowPicture(*window, 1);
  Action("acRotRight")->trigger();
  dialogs.Answer(mrYes);
  Action("acRemove")->trigger();
  Action("acRotRight")->trigger();  // the picture now selected, turned too
  ASSERT_TRUE(test::PumpUntil([&] { return At(1).Thumb.ImageWidth < At(1).Thumb.ImageHeight; }));
  EXPECT_EQ(Files(), (QStringList{"pic1.jpg", "pic3.jpg"}));
  EXPECT_GT(At(0).Thumb.ImageWidth, At(0).Thumb.ImageHeight) << "untouched";
}

TEST_F(Editing, SharpenStopsAtFiveAndUnsharpenAtOne) {
  Open({"trip.alb", 2, 320, 240, 1});
  MainFormProbe::ShowPicture(*window, 0);
  At(0).Sharpen = 4.8f;
  Action("acSharpen")->trigger();
  EXPECT_FLOAT_EQ(At(0).Sharpen, 5.0f);
  EXPECT_TRUE(Modified());
  EXPECT_TRUE(Action("acSharpen")->isEnabled());
  MainFormProbe::Document(*window).Modified = false;
  Action("acSharpen")->trigger();
  EXPECT_FLOAT_EQ(At(0).Sharpen, 5.0f);
  EXPECT_FALSE(Action("acSharpen")->isEnabled()) << "pressed at 5 it only disables itself";
  EXPECT_FALSE(Modified());
  At(0).Sharpen = 1.2f;
  Action("acUnsharpen")->trigger();
  EXPECT_FLOAT_EQ(At(0).Sharpen, 1.0f);
  EXPECT_TRUE(Action("acSharpen")->isEnabled());
  Action("acUnsharpen")->trigger();
  EXPECT_FALSE(Action("acUnsharpen")->isEnabled());
  At(1).Sharpen = 5.0f;
  Action("acSharpenAll")->trigger();
  EXPECT_FLOAT_EQ(At(0).Sharpen, 1.2f);
  EXPECT_FLOAT_EQ(At(1).Sharpen, 5.0f);

  // Press by press on the grid of fifths: 1.4 after two, 5 after twenty, and the album
  // keeps the float of 1.4 itself, not one a rounding error away.
  At(0).Sharpen = 1.0f;
  Action("acSharpen")->trigger();
  Action("acSharpen")->trigger();
  EXPECT_EQ(At(0).Sharpen, 1.4f);
  for (int press = 3; press <= 20; ++press) Action("acSharpen")->trigger();
  EXPECT_EQ(At(0).Sharpen, 5.0f);
  EXPECT_TRUE(Action("acSharpen")->isEnabled()) << "the twentieth press reached five";
  Action("acSharpen")->trigger();
  EXPECT_FALSE(Action("acSharpen")->isEnabled());
}

// The editor gets the picture as one argument; while the picture is away the album stays
// whole: a deleted file shows the cross, and the picture comes back with the file.
TEST_F(Editing, TheEditorGetsThePictureAndTheAlbumStaysWhole) {
  Open({"trip.alb", 2, 300, 100, 1});
  MainFormProbe::ShowPicture(*window, 0);
  const QString editor = temp.File("bin/my editor");
  test::WriteAll(editor, "#!/bin/sh\nexit 0\n");
  QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  auto& settings = MainFormProbe::Settings(*window);
  const qsizetype jpg = settings.EditorExtensions.indexOf("jpg");
  ASSERT_GE(jpg, 0);
  settings.EditorPrograms[jpg] = editor;
  MainFormProbe::Settings(*window).ShowEditorDialog = false;
  const QString picture = At(0).FileName;
  At(0).Width = 300;
  At(0).Height = 100;

  Action("acSendToEditor")->trigger();
  ASSERT_EQ(started.size(), size_t(1));
  EXPECT_EQ(started[0].program, editor);
  EXPECT_EQ(started[0].arguments, QStringList{picture});

  // The editor exits at once: nothing changed, the picture is as it was.
  MainFormProbe::AppActivate(*window);
  EXPECT_EQ(At(0).Thumb.ImageWidth, 3 * At(0).Thumb.ImageHeight);
  // It deletes the picture: the cross, the box kept, the album whole.
  const QByteArray bytes = test::ReadAll(picture);
  QFile::remove(picture);
  MainFormProbe::AppActivate(*window);
  EXPECT_EQ(List().Count(), 2);
  EXPECT_NEAR(At(0).Thumb.ImageWidth * 3, At(0).Thumb.ImageHeight * 4, 3) << "the missing-picture cross";
  EXPECT_FLOAT_EQ(At(0).Height, 100);
  // It saves the picture again, now square.
  test::WritePicture(picture, 200, 200, 5);
  MainFormProbe::AppActivate(*window);
  EXPECT_EQ(At(0).Thumb.ImageWidth, At(0).Thumb.ImageHeight);
  EXPECT_FLOAT_EQ(At(0).Height, 300) << "the box takes the new shape";

  // An editor that cannot start is said, and the picture keeps its rotation.
  At(0).Rotation = 3;
  startResult = false;
  dialogs.Answer(mrOk);
  Action("acSendToEditor")->trigger();
  EXPECT_EQ(At(0).Rotation, 3);
  EXPECT_TRUE(dialogs.MessageTexts().back().contains(editor));
}

// Asked for: the editor dialog offers its choice, and the picture goes to the one chosen.
TEST_F(Editing, TheEditorDialogChoiceIsUsedAndKeptWhenAsked) {
  Open({"trip.alb", 1, 320, 240, 1});
  const QString editor = temp.File("bin/paint");
  test::WriteAll(editor, "#!/bin/sh\n");
  QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_TRUE(AnswerDialog<TFindEditorForm>(Action("acSendToEditor"), [&](TFindEditorForm& d) {
    d.Edit1->setText(editor);
    d.CheckBox1->setChecked(true);
    d.accept();
  }));
  ASSERT_EQ(started.size(), size_t(1));
  EXPECT_EQ(started[0].program, editor);
  EXPECT_EQ(window->GetEditorFor("x.JPG"), editor) << "made the default for the type";
  EXPECT_EQ(window->GetEditorFor("x.doc"), "NotRegistered");
}

// A quarter-turned picture saved at 80 x 60 as shown is an 80 x 60 file as shown; a
// folder that cannot be written is said and nothing is left.
TEST_F(Editing, ResizeAndSaveWritesTheShownPicture) {
  Open({"trip.alb", 1, 320, 240, 1});
  MainFormProbe::ShowPicture(*window, 0);
  At(0).SetRotation(1);
  const QString target = temp.File("small.jpg");
  dialogs.AnswerSave(target);
  ASSERT_TRUE(AnswerDialog<TNewBmSizeForm>(Action("acSaveAsBmp"), [](TNewBmSizeForm& d) {
    EXPECT_EQ(d.Size().Current(), QSize(240, 320));
    d.UnitBox->setCurrentIndex(suPixels);
    d.WidthEdit->setText("60");
    emit d.WidthEdit->textEdited("60");
    d.ShowNewCheck->setChecked(false);
    d.accept();
  }));
  ASSERT_TRUE(QFileInfo::exists(target));
  EXPECT_EQ(QImage(target).size(), QSize(60, 80));
  EXPECT_EQ(dialogs.History().back().file.Filter, "Windows Bitmaps (*.bmp)|*.bmp|Jpeg Image (*.jpg)|*.jpg;*.jpeg");
  if (geteuid() != 0) {
    const QString locked = temp.File("locked");
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    dialogs.AnswerSave(locked + "/copy.bmp");
    dialogs.Answer(mrOk);
    ASSERT_TRUE(AnswerDialog<TNewBmSizeForm>(Action("acSaveAsBmp"), [](TNewBmSizeForm& d) { d.accept(); }));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(dialogs.MessageTexts().back().contains("copy.bmp")) << dialogs.MessageTexts().back().toStdString();
    EXPECT_TRUE(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
  // Written over the picture's own file, not asked to show it: the picture is the turned
  // copy all the same, and must not be turned once more.
  MainFormProbe::Document(*window).Modified = false;
  dialogs.AnswerSave(At(0).FileName);
  ASSERT_TRUE(AnswerDialog<TNewBmSizeForm>(Action("acSaveAsBmp"), [](TNewBmSizeForm& d) {
    d.ShowNewCheck->setChecked(false);
    d.accept();
  }));
  EXPECT_EQ(At(0).Rotation, 0);
  EXPECT_EQ(QImage(At(0).FileName).size(), QSize(240, 320));
  EXPECT_TRUE(Modified());
  At(0).SetRotation(1);
  // Shown instead of the original: the picture now is the copy, unturned.
  const QString shown = temp.File("shown.bmp");
  dialogs.AnswerSave(shown);
  ASSERT_TRUE(AnswerDialog<TNewBmSizeForm>(Action("acSaveAsBmp"), [](TNewBmSizeForm& d) {
    d.ShowNewCheck->setChecked(true);
    d.accept();
  }));
  EXPECT_EQ(At(0).FileName, shown);
  EXPECT_EQ(At(0).Rotation, 0);
  EXPECT_TRUE(Modified());
}

TEST_F(Editing, FileNamesAndPicturesGoToTheClipboard) {
  Open({"trip.alb", 3, 320, 240, 1});
  List().DeselectAll();
  List().AddToSelection(&At(2).Thumb);
  List().AddToSelection(&At(0).Thumb);
  Action("acCopyFilesToClipboard")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), At(0).FileName + "\n" + At(2).FileName);
  MainFormProbe::ShowPicture(*window, 1);
  At(1).SetRotation(1);
  ASSERT_TRUE(AnswerDialog<TClipBoardForm>(Action("acClipBoard"), [](TClipBoardForm& d) {
    d.OriginalRB->setChecked(true);
    d.accept();
  }));
  EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(240, 320)) << "in its own size, turned as shown";
}

// Added pictures go behind the selected one, each on a page of its own.
TEST_F(Editing, AddedPicturesGoBehindTheSelection) {
  Open({"trip.alb", 3, 320, 240, 1});
  MainFormProbe::ShowPicture(*window, 0);
  const QString more = temp.File("more");
  QDir().mkpath(more);
  test::WritePicture(more + "/x.jpg", 64, 48, 1);
  test::WritePicture(more + "/y.jpg", 64, 48, 2);
  MainFormProbe::Settings(*window).PicturePath = more;
  dialogs.Answer(mrYes);
  ASSERT_TRUE(AnswerDialog<TForm2>(Action("acAddPictures"), [&](TForm2& picker) {
    ASSERT_TRUE(test::PumpUntil([&] { return picker.ListModel()->rowCount(picker.ListRoot()) == 2; }));
    picker.acSelectAllExecute();
    picker.acAllSelectedExecute();
    picker.done(QDialog::Accepted);
  }));
  ASSERT_TRUE(test::PumpUntil([&] { return List().GetIdle(); }));
  EXPECT_EQ(Files(), (QStringList{"pic1.jpg", "x.jpg", "y.jpg", "pic2.jpg", "pic3.jpg"}));
  EXPECT_EQ(Pages(), (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(List().CheckInvariants(), "");
  EXPECT_TRUE(Modified());
  EXPECT_TRUE(MainFormProbe::Document(*window).LightTableView) << "adding shows the light table";
}

}  // namespace
