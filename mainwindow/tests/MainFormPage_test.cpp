// The page shown in the main window over small albums in a sandbox: when a page is
// composed, where its slots stand, which controls an empty slot hides and how the
// pictures-per-page commands regroup the album.
#include <QAction>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

#include "album/Picturelist.h"
#include "dialogs/FrameU.h"
#include "dialogs/NewBmSizeU.h"
#include "dialogs/PropertiesU.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainFormPageEdit.h"
#include "foundations/MyHandles.h"
#include "foundations/PageLayout.h"
#include "foundations/ScreenRectsOverlay.h"

#include <QDialog>
#include "mainwindow/tests/WindowSandbox.h"
#include "page/PageComposition.h"
#include "mainwindow/PageTransitionOverlay.h"
#include "platform/ScreenInfo.h"
#include "platform/ScreenSaver.h"
#include "platform/Shell.h"
#include "testsupport/FakeClock.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/ImageCompare.h"
#include "testsupport/TestSupport.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static void Show(TMainForm& Form, int Index, PageShowOptions Options = {}) {
    Form.acShowImageExecute(&Form.Document.Picturelist->GetPicture(Index)->Thumb, Options);
  }
  static const PageControls& Controls(TMainForm& Form) { return Form.Page; }
  // Shown, framed by the window system and laid out at the size the frame left it.
  static bool Settled(TMainForm& Form) { return Form.isActiveWindow() && !Form.resizeSettle_.isActive(); }
  static int PageWidth(const TMainForm& Form) { return Form.PageWidth(); }
  static QSize PageSize(const TMainForm& Form) { return {Form.PageWidth(), Form.PageHeight()}; }
  static int PageLeft(const TMainForm& Form) { return Form.PageLeft(); }
  static int ScreenScaled(const TMainForm& Form, int N) { return Form.ScreenScaled(N); }
  static AlbumSettings& Album(TMainForm& Form) { return Form.Album; }
  static QRect PageArea(const TMainForm& Form) { return Form.PageArea(); }
  static PageEditor& Editor(TMainForm& Form) { return *Form.pageEdit_; }
  static PageControls& Page(TMainForm& Form) { return Form.Page; }
  static DisplaySettings& Display(TMainForm& Form) { return Form.Display; }
  static void Apply(TMainForm& Form, const DisplaySettings& Display) { Form.ApplyDisplaySettings(Display); }
  static void SetInfoMessages(TMainForm& Form, bool On) { Form.Settings.ShowMessageBoxes = On; }
  static PagePreparations& PagesAhead(TMainForm& Form) { return Form.PagesAhead; }
  static bool TakenAhead(const TMainForm& Form) { return Form.Shown.TakenAhead; }
};
}  // namespace velmora

using namespace velmora;

namespace {

class PageShow : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> window;

  TPicturelist& List() { return *MainFormProbe::Document(*window).Picturelist; }
  TPictureObject& At(int i) { return *List().GetPicture(i); }
  const PageControls::SlotControl& Slot(int i) { return MainFormProbe::Controls(*window).SlotControls[size_t(i)]; }
  int Tag(int slot) { return Slot(slot).Image->property("Tag").toInt(); }

  void Open(const test::AlbumSpec& Recipe, const std::function<void(MainFormServices&)>& Adjust = {}) {
    window = MakeSandboxWindow({}, Adjust);
    window->resize(900, 700);
    window->OpenAlbum(test::MakeAlbum(temp.Path(), Recipe));
    ASSERT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*window).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    }));
  }
  // A bitmap no page show would render, to see whether a slot was rendered again.
  void MarkSlot(int slot) {
    TBitmap marker(3, 3, pf24bit);
    Slot(slot).Image->SetBitmap(&marker);
  }
  QSize SlotBitmapSize(int slot) {
    TBitmap* b = Slot(slot).Image->Bitmap();
    return b ? QSize(b->Width(), b->Height()) : QSize();
  }
};

TEST_F(PageShow, TheFirstPageIsComposedOnOpening) {
  Open({"trip.alb", 4, 320, 240, 2});
  // An album shown can be saved as a web page from the File menu too.
  EXPECT_TRUE(window->findChild<QAction*>("SaveasWebpage1")->isEnabled());
  EXPECT_EQ(Tag(0), 0);
  EXPECT_EQ(Tag(1), 1);
  EXPECT_EQ(Tag(2), -1);
  for (int i : {0, 1}) {
    EXPECT_FALSE(At(i).NeedsLayout) << i;
    EXPECT_FALSE(Slot(i).Image->isHidden()) << i;
    // Rendered at exactly the size of its box.
    EXPECT_EQ(SlotBitmapSize(i), Slot(i).Image->size()) << i;
    const SlotPixels px = PlaceSlot(PlacementOf(At(i)), List().Scaled, MainFormProbe::PageSize(*window),
                                    MainFormProbe::PageLeft(*window), QPoint(0, 0),
                                    MainFormProbe::ScreenScaled(*window, 10));
    EXPECT_EQ(Slot(i).Image->geometry(), px.Box) << i;
    EXPECT_EQ(Slot(i).Image->toolTip(), QString("%1x%2").arg(px.Box.width()).arg(px.Box.height())) << i;
  }
}

// While the album loads its end is not known, so the next-page button stands; once it has
// loaded, the last page has none.
TEST_F(PageShow, TheNextPageButtonStandsOnlyWhereThereIsANextPage) {
  struct Case {
    const char* name;
    int pictures;
    bool next;
  } cases[] = {{"one page", 2, false}, {"two pages", 4, true}};
  for (const Case& c : cases) {
    Open({"trip.alb", c.pictures, 320, 240, 2});
    EXPECT_TRUE(test::PumpUntil([&] { return MainFormProbe::Controls(*window).Panel2->isHidden(); })) << c.name;
    EXPECT_EQ(!MainFormProbe::Controls(*window).BitBtn2->isHidden(), c.next) << c.name;
    EXPECT_TRUE(MainFormProbe::Controls(*window).BitBtn1->isHidden()) << c.name;
    window.reset();
  }
}

TEST_F(PageShow, OnlyAnotherPageOrTheFirstPictureComposesAgain) {
  Open({"trip.alb", 6, 320, 240, 2});
  struct Step {
    const char* name;
    int from;      // the picture selected before
    int to;        // the picture shown
    bool force;
    bool composes;
  } steps[] = {
      {"another picture on the same page", 2, 3, false, false},
      {"another page", 3, 4, false, true},
      {"the album's first picture, page unchanged", 1, 0, false, true},
      {"forced", 2, 3, true, true},
  };
  for (const Step& s : steps) {
    MainFormProbe::Show(*window, s.from);
    MarkSlot(0);
    MainFormProbe::Show(*window, s.to, {.Force = s.force});
    EXPECT_EQ(SlotBitmapSize(0) != QSize(3, 3), s.composes) << s.name;
    EXPECT_EQ(List().GetSelectedIndex(), s.to) << s.name;
  }
}

TEST_F(PageShow, EmptySlotsHideAllSixControls) {
  Open({"trip.alb", 5, 320, 240, 4});
  MainFormProbe::Show(*window, 0);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Slot(i).Image->isHidden()) << i;
  // The second page holds one picture: the three slots the first page used are emptied.
  MainFormProbe::Show(*window, 4);
  EXPECT_FALSE(Slot(0).Image->isHidden());
  for (int i = 1; i < 4; ++i) {
    const auto& s = Slot(i);
    for (QWidget* w : std::initializer_list<QWidget*>{s.Bevel, s.Image, s.Descriptionlabel, s.DShadowLabel,
                                                      s.Copyrightlabel, s.PictureBorder})
      EXPECT_TRUE(w->isHidden()) << i << " " << w->objectName().toStdString();
    EXPECT_EQ(Tag(i), -1) << i;
  }
}

TEST_F(PageShow, APageOfMoreThanFourPicturesFillsFourSlots) {
  Open({"trip.alb", 6, 320, 240, 1});
  // Grow the first page to six pictures, as an album file may hold.
  while (List().GetPage(0)->PictureCount < 6) List().ExtendPage(0);
  MainFormProbe::Show(*window, 0, {.Force = true});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Tag(i), i) << i;
  EXPECT_TRUE(window->Actions()["acPictures4"]->isChecked());
}

TEST_F(PageShow, PicturesPerPageCommandsRegroupTheAlbum) {
  struct Case {
    const char* name;
    int perPage;
    int count;
    int select;
    const char* action;
    std::vector<int> pages;  // picture counts of the pages afterwards
  } cases[] = {
      {"3 Pictures moves the fourth to a new page", 4, 4, 0, "acPictures3", {3, 1}},
      {"2 Pictures on a one-picture last page does nothing", 1, 3, 2, "acPictures2", {1, 1, 1}},
      {"2 Pictures takes the next picture", 1, 3, 0, "acPictures2", {2, 1}},
      {"1 Picture splits the page", 2, 4, 0, "acPictures1", {1, 1, 2}},
      {"4 Pictures takes what there is", 1, 3, 0, "acPictures4", {3}},
  };
  for (const Case& c : cases) {
    Open({"trip.alb", c.count, 320, 240, c.perPage});
    MainFormProbe::Show(*window, c.select);
    window->Actions()[c.action]->trigger();
    std::vector<int> pages;
    for (int p = 0; p < List().GetPageCount(); ++p) pages.push_back(List().GetPage(p)->PictureCount);
    EXPECT_EQ(pages, c.pages) << c.name;
  }
}

namespace {

// Answers the next modal dialog of type T with Act, once the command has opened it.
template <typename T>
void AnswerDialog(QAction* Command, const std::function<void(T&)>& Act) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    seen = true;
    Act(*dialog);
  });
  Command->trigger();
  EXPECT_TRUE(seen) << Command->objectName().toStdString();
}

// The colour in the middle of a slot's rendered picture.
QColor SlotMiddle(const PageControls::SlotControl& Slot) {
  const TBitmap* b = Slot.Image->Bitmap();
  if (!b || b->Empty()) return {};
  const QImage image = b->Image();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

}  // namespace

// Whatever changes what the page shows shows it again at once.
TEST_F(PageShow, ADescriptionEditedShowsOnThePageAtOnce) {
  Open({"trip.alb", 4, 320, 240, 2});
  MainFormProbe::Show(*window, 1);
  AnswerDialog<TDescriptionForm>(window->Actions()["acDescription"], [](TDescriptionForm& d) {
    d.Memo1->setPlainText("Lunch by the lake");
    d.accept();
  });
  EXPECT_EQ(At(1).Description, "Lunch by the lake");
  EXPECT_EQ(Slot(1).Descriptionlabel->text(), "Lunch by the lake");
  EXPECT_EQ(Slot(0).Descriptionlabel->text(), "Picture 1");
}

TEST_F(PageShow, ANewFrameStyleShowsOnThePageAtOnce) {
  Open({"trip.alb", 2, 320, 240, 1});
  window->show();
  ASSERT_FALSE(Slot(0).PictureBorder->isVisible());
  AnswerDialog<TFrameForm>(window->MenuItem("FrameOptions1"), [](TFrameForm& f) {
    f.RadioButton2->setChecked(true);  // a drop shadow
    f.SpinEdit1->setValue(40);
    f.accept();
  });
  EXPECT_TRUE(Slot(0).PictureBorder->isVisible());
  const QRect box = Slot(0).Image->geometry();
  const int f = PictureFramePixels(box.width(), box.height(), true, 40);
  EXPECT_EQ(Slot(0).PictureBorder->geometry(), PictureFrameBounds(box, f, false).Bounds);
}

// "Refresh page" makes the page again from the files, also when a picture was rewritten
// in place with its old size and time, which the kept renders cannot tell apart.
TEST_F(PageShow, RefreshPageShowsWhatTheFilesAndPlacementsHoldNow) {
  Open({"trip.alb", 2, 320, 240, 1});
  const QColor before = SlotMiddle(Slot(0));
  ASSERT_TRUE(before.isValid());

  const QString file = At(0).FileName;
  const QFileInfo original(file);
  const QDateTime modified = original.lastModified();
  QImage red(320, 240, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&buffer, "JPG", 90));
  }
  ASSERT_LT(bytes.size(), original.size());
  // Padded after the picture's end, which decoders ignore, to the old size.
  bytes.append(QByteArray(int(original.size() - bytes.size()), '\0'));
  {
    QFile rewrite(file);
    ASSERT_TRUE(rewrite.open(QIODevice::ReadWrite));
    ASSERT_EQ(rewrite.write(bytes), bytes.size());
    ASSERT_TRUE(rewrite.setFileTime(modified, QFileDevice::FileModificationTime));
  }
  ASSERT_EQ(QFileInfo(file).size(), original.size());
  At(0).Description = "Changed under the page";

  window->Actions()["acRefreshPage"]->trigger();
  const QColor after = SlotMiddle(Slot(0));
  EXPECT_GT(after.red(), 200) << after.name().toStdString();
  EXPECT_LT(after.green(), 60) << after.name().toStdString();
  EXPECT_EQ(Slot(0).Descriptionlabel->text(), "Changed under the page");
}

// A description of megabytes: the page lays out and shows what it has room for, quickly;
// the picture keeps the whole text, and so does a save. The same for a page title.
TEST_F(PageShow, AHugeDescriptionIsShownInPartAndKeptWhole) {
  QByteArray words;
  while (words.size() < 3000000) words += "the quick brown fox jumps over the lazy dog ";
  const QString folder = temp.File("long");
  QDir().mkpath(folder);
  test::WritePicture(folder + "/p.jpg", 160, 120);
  test::WriteAll(folder + "/long.alb", "[Pictures]\r\nNumber=1\r\nFile1=*rel*p.jpg\r\nDesc1=" + words +
                                         "\r\n[Pages]\r\nTitle0=" + words + "\r\n");
  window = MakeSandboxWindow();
  window->resize(900, 700);
  window->OpenAlbum(folder + "/long.alb");
  ASSERT_TRUE(test::PumpUntil([&] {
    auto& list = MainFormProbe::Document(*window).Picturelist;
    return list && list->GetIdle() && list->GetSelectedCount() > 0;
  }));
  EXPECT_EQ(At(0).Description.size(), words.size());
  EXPECT_EQ(Slot(0).Descriptionlabel->text(), At(0).Description.left(kMaxLaidOutChars));
  EXPECT_EQ(Slot(0).DShadowLabel->text().size(), kMaxLaidOutChars);
  // So is a title of megabytes.
  EXPECT_EQ(List().GetPage(0)->Title.size(), words.size());
  EXPECT_EQ(MainFormProbe::Controls(*window).Label1->text().size(), kMaxLaidOutChars);
}

// Answers every question about a missing picture with No, after running Pressed: the
// loader waits meanwhile, with the pictures before the missing one handed over.
class PressingDialogs : public test::FakeDialogs {
 public:
  std::function<void()> Pressed;
  TModalResult Message(const MessageRequest& Request) override {
    if (!Request.Text.contains("cannot be found")) return FakeDialogs::Message(Request);
    if (Pressed) Pressed();
    return mrNo;
  }
};

// "Last Image" pressed over and over while a large album of three pictures a page loads:
// the last picture loaded often begins a page whose other pictures are still to come.
// Their slots stay empty until they arrive, and then the page shows them.
TEST_F(PageShow, LastImageWhileTheAlbumLoadsLeavesSlotsToComeEmpty) {
  // Every fifth file is missing: the loader stops at each to ask, with the pictures before
  // it loaded, so the presses meet every way a page can be unfinished.
  constexpr int kPictures = 1500, kFiles = 12;
  QDir().mkpath(temp.File("big/Pictures"));
  for (int f = 0; f < kFiles; ++f) test::WritePicture(temp.File(QString("big/Pictures/p%1.jpg").arg(f)), 160, 120, f);
  QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(kPictures) + "\r\n";
  for (int n = 1; n <= kPictures; ++n) {
    const QByteArray name = n % 5 == 0 ? "gone" + QByteArray::number(n) : "p" + QByteArray::number(n % kFiles);
    text += "File" + QByteArray::number(n) + "=*rel*Pictures\\" + name + ".jpg\r\n";
  }
  text += "[Pages]\r\nPageCount=" + QByteArray::number(kPictures / 3) + "\r\n";
  for (int p = 0; p < kPictures / 3; ++p) text += "PicCount" + QByteArray::number(p) + "=3\r\n";
  test::WriteAll(temp.File("big/big.alb"), text);

  PressingDialogs asking;
  window = test::MakeSandboxWindow(temp, asking, screen, shell, saver);
  window->resize(900, 700);
  QAction* last = window->Actions()["acLastPicture"];
  int presses = 0, onUnfinishedPages = 0;
  asking.Pressed = [&] {
    TPicturelist& list = List();
    for (int i = 0; i < 5 && list.Count() > 0; ++i) {
      last->trigger();
      ++presses;
      const int page = list.PageOfPicture(list.Count() - 1);
      if (page < 0 || list.GetPage(page)->End() <= list.Count()) continue;
      ++onUnfinishedPages;
      // The slots of the pictures not there yet show nothing.
      const TPage& shown = *list.GetPage(page);
      for (int slot = list.Count() - shown.FirstPicture; slot < 3; ++slot)
        EXPECT_TRUE(Slot(slot).Image->isHidden() && Slot(slot).Descriptionlabel->isHidden()) << slot;
    }
  };
  window->OpenAlbum(temp.File("big/big.alb"));
  // A thousand page changes during the load: on a loaded machine under the sanitizers this
  // takes well over the usual wait, and the test is about what is shown, not how fast.
  ASSERT_TRUE(test::PumpUntil([&] { return List().GetIdle(); }, 180000));
  EXPECT_GT(presses, 1000);
  ASSERT_GT(onUnfinishedPages, 0) << "no press came while a page was unfinished (" << presses << " presses)";
  // When the load is done the page shown has its three pictures.
  ASSERT_EQ(List().Count(), kPictures);
  const TPage& page = *List().GetPage(List().PageOfPicture(List().GetSelectedIndex()));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Tag(i), page.FirstPicture + i) << i;
    EXPECT_FALSE(Slot(i).Image->isHidden()) << i;
  }
}

// Page changes with "Show enabled viewer transitions" on, on a shown window whose
// transitions run on a fake clock.
class PageChange : public PageShow {
 protected:
  test::ManualClock clock;
  test::ScriptedRng rng;
  struct Seen {
    int steps = 0;
    bool overlayOnTop = true;        // at every step
    bool newPageUnderneath = true;   // at every step: the new page's pictures shown below
  } seen;
  TTransitionStepEvent watcher;

  void OpenShown(const test::AlbumSpec& Recipe, bool TransitionsOn, TTransitionSet Set, int Time) {
    Open(Recipe);
    window->show();
    QApplication::processEvents();
    MainFormProbe::Album(*window).AlbumTransitions = Set;
    MainFormProbe::Album(*window).GlobalTransitTime = Time;
    window->SetImageTransitions(TransitionsOn);
    WatchSteps();
  }
  // The window on screen before the album opens, the album's file holding its transitions.
  void OpenOnScreen(const test::AlbumSpec& Recipe, bool TransitionsOn, TTransitionSet Set, int Time) {
    const QString album = test::MakeAlbum(temp.Path(), Recipe);
    QFile file(album);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("[Transitions]\r\nGlobalEnabled=" + QByteArray::number(Set.Mask()) +
               "\r\nGlobalTransitTime=" + QByteArray::number(Time) + "\r\n");
    file.close();
    window = MakeSandboxWindow();
    window->resize(900, 700);
    window->show();
    window->SetImageTransitions(TransitionsOn);
    window->OpenAlbum(album);
    // Laid out at the size it keeps: no page is shown again at another size afterwards. The
    // load-done notice handled too (its progress panel gone): it comes after the list is
    // idle, and handled during a change it would put the panel into one run's frames only.
    ASSERT_TRUE(test::PumpUntil([&] {
      return List().GetIdle() && List().GetSelectedCount() > 0 && MainFormProbe::Settled(*window) &&
             MainFormProbe::Controls(*window).Panel2->isHidden();
    }));
    ASSERT_EQ(MainFormProbe::Album(*window).AlbumTransitions, Set);
    WatchSteps();
  }
  void WatchSteps() {
    TBitmapContainer& image1 = *Slot(0).Image;
    image1.Services = TransitionServices();
    image1.Services.Time = &clock;
    image1.Services.Sleep = &clock;
    image1.Services.Random = &rng;
    TransitionStepHook = [this](QObject*, bool&) {
      ++seen.steps;
      PageTransitionOverlay* o = MainFormProbe::Controls(*window).TransitionOverlay;
      const QRect page(MainFormProbe::Controls(*window).ClientArea->mapTo(window.get(),
                       MainFormProbe::PageArea(*window).topLeft()), MainFormProbe::PageArea(*window).size());
      QWidget* top = nullptr;
      for (QObject* child : window->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisible()) top = w;
      seen.overlayOnTop = seen.overlayOnTop && o->isVisible() && o->geometry() == page && top == o;
      seen.newPageUnderneath = seen.newPageUnderneath && !Slot(0).Image->isHidden();
    };
  }
  void TearDown() override { TransitionStepHook = nullptr; }
  PageTransitionOverlay& Overlay() { return *MainFormProbe::Controls(*window).TransitionOverlay; }
  const TBitmap* Snapshot(bool Old) {
    const auto& c = MainFormProbe::Controls(*window);
    return (Old ? c.OldPageBitmap : c.NewPageBitmap).get();
  }
  // The centre of slot Slot's picture as the page area's snapshot holds it, and as the
  // picture itself holds it.
  QPoint SlotCentreInPage(int Index) {
    return Slot(Index).Image->geometry().center() - MainFormProbe::PageArea(*window).topLeft();
  }
  QRgb PictureCentre(int Index) {
    TBitmap* b = Slot(Index).Image->Bitmap();
    return b->Image().pixel(b->Width() / 2, b->Height() / 2) | 0xFF000000u;
  }
};

TEST_F(PageChange, AnimatesFromASnapshotOfTheOldPageToOneOfTheNew) {
  OpenShown({"trip.alb", 3, 320, 240, 2}, true, TTransitionSet::Range(trFade, trFade), 300);
  const QRgb oldCentre = PictureCentre(0);
  const QPoint oldAt = SlotCentreInPage(0);
  MainFormProbe::Show(*window, 2);

  EXPECT_GT(seen.steps, 1) << "the fade played its frames";
  EXPECT_TRUE(seen.overlayOnTop) << "the animation lies above the whole page area";
  EXPECT_TRUE(seen.newPageUnderneath);
  const QSize usable(window->UsableWidth(), window->UsableHeight());
  for (bool old : {true, false}) {
    const TBitmap* b = Snapshot(old);
    ASSERT_NE(b, nullptr) << old;
    EXPECT_EQ(QSize(b->Width(), b->Height()), usable) << old;
    EXPECT_EQ(b->PixelFormat(), pf32bit) << old;
  }
  // The old snapshot holds the old page's picture; the new one holds the new page's,
  // painted while the pictures were still locked.
  EXPECT_EQ(Snapshot(true)->Image().pixel(oldAt) | 0xFF000000u, oldCentre);
  EXPECT_EQ(Snapshot(false)->Image().pixel(SlotCentreInPage(0)) | 0xFF000000u, PictureCentre(0));
  EXPECT_NE(oldCentre, PictureCentre(0)) << "the pages must differ for the test to mean anything";

  // Afterwards the controls show the new page: its one picture, the second slot emptied.
  EXPECT_FALSE(Overlay().isVisible());
  EXPECT_FALSE(Slot(0).Image->isHidden());
  EXPECT_EQ(Slot(0).Image->UpdateCount(), 0);
  EXPECT_EQ(Tag(0), 2);
  for (QWidget* w : std::initializer_list<QWidget*>{Slot(1).Image, Slot(1).Descriptionlabel})
    EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
  EXPECT_EQ(MainFormProbe::Controls(*window).Label1->text(), "Page 2");
}

TEST_F(PageChange, RunsNoAnimationWhenThereIsNoneToShow) {
  struct Case {
    const char* name;
    bool transitionsOn;
    TTransitionSet set;
    int time;
    int from, to;
  } cases[] = {
      {"transitions switched off", false, TTransitionSet::Range(trFade, trFade), 300, 0, 2},
      {"a set of none only", true, TTransitionSet::Range(trNone, trNone), 300, 0, 2},
      {"an empty set", true, TTransitionSet(), 300, 0, 2},
      {"a transition time of 0", true, TTransitionSet::Range(trFade, trFade), 0, 0, 2},
      {"another picture on the same page", true, TTransitionSet::Range(trFade, trFade), 300, 2, 3},
  };
  for (const Case& c : cases) {
    seen = {};
    OpenShown({"trip.alb", 4, 320, 240, 2}, c.transitionsOn, c.set, c.time);
    MainFormProbe::Show(*window, c.from);
    seen = {};
    clock.Sleeps.clear();
    MainFormProbe::Show(*window, c.to);
    EXPECT_EQ(seen.steps, 0) << c.name;
    EXPECT_TRUE(clock.Sleeps.empty()) << c.name;
    EXPECT_FALSE(Overlay().isVisible()) << c.name;
    EXPECT_EQ(Tag(0), c.to - c.to % 2) << c.name;
    EXPECT_FALSE(Slot(0).Image->isHidden()) << c.name;
    EXPECT_EQ(Slot(0).Image->UpdateCount(), 0) << c.name;
  }
}

TEST_F(PageChange, AnAbortedAnimationLeavesTheNewPageAndTheButtonsAsTheyWere) {
  OpenShown({"trip.alb", 4, 320, 240, 2}, true, TTransitionSet::Range(trLeftRight, trLeftRight), 2000);
  MainFormProbe::Show(*window, 0);
  const bool previousShown = !MainFormProbe::Controls(*window).BitBtn1->isHidden();
  seen = {};
  TransitionStepHook = [this](QObject*, bool& Abort) {
    ++seen.steps;
    Abort = true;
  };
  MainFormProbe::Show(*window, 2);
  EXPECT_EQ(seen.steps, 1);
  EXPECT_FALSE(Overlay().isVisible());
  EXPECT_EQ(Tag(0), 2);
  for (int i : {0, 1}) {
    EXPECT_FALSE(Slot(i).Image->isHidden()) << i;
    EXPECT_EQ(Slot(i).Image->UpdateCount(), 0) << i;
  }
  EXPECT_EQ(!MainFormProbe::Controls(*window).BitBtn1->isHidden(), previousShown);
}


// The album's transition time and background are the album's values: whatever the page's
// controls and the page's background holder are left holding, a page change plays the
// album's time and the saved album keeps both.
TEST_F(PageChange, TheAlbumsTransitionTimeAndBackgroundAreNoControlsState) {
  struct Case {
    const char* name;
    std::function<void(PageControls&)> disturb;
  } cases[] = {
      {"the first picture's control holds no transition time",
       [](PageControls& c) { c.SlotControls[0].Image->TransitTime = 0; }},
      {"every picture control holds another time",
       [](PageControls& c) {
         for (auto& s : c.SlotControls) s.Image->TransitTime = 5000;
       }},
      {"the page's background holder is emptied",
       [](PageControls& c) {
         c.Backholder.Clear();
         c.BackholderTag = 0;
       }},
      {"the thumbnail column lets its background go", [](PageControls& c) { c.Scrollbox1->SetBackBmp(nullptr); }},
  };
  constexpr int kTime = 120, kTexture = 5;
  OpenShown({"kept.alb", 3, 320, 240, 1}, true, TTransitionSet::Range(trFade, trFade), kTime);
  DisplaySettings d = MainFormProbe::Display(*window);
  d.BackgroundTag = kTexture;
  d.BitmapForThumbs = true;
  MainFormProbe::Apply(*window, d);
  // Each case starts on the first page of the album as saved by the case before.
  for (const Case& c : cases) {
    MainFormProbe::Show(*window, 0);
    c.disturb(MainFormProbe::Page(*window));
    const uint32_t before = clock.Now();
    MainFormProbe::Show(*window, 1);
    EXPECT_GE(clock.Now() - before, uint32_t(kTime)) << c.name << ": the page change plays the album's time";

    const QString saved = temp.File("kept-saved.alb");
    ASSERT_TRUE(window->SaveAlbumFile(saved)) << c.name;
    window->OpenAlbum(saved);
    ASSERT_TRUE(test::PumpUntil([&] { return List().GetIdle() && List().GetSelectedCount() > 0; })) << c.name;
    EXPECT_EQ(MainFormProbe::Album(*window).GlobalTransitTime, kTime) << c.name;
    EXPECT_EQ(MainFormProbe::Display(*window).BackgroundTag, kTexture) << c.name;
    EXPECT_TRUE(MainFormProbe::Display(*window).BitmapForThumbs) << c.name;
    EXPECT_FALSE(MainFormProbe::Controls(*window).Backholder.Empty()) << c.name << ": the reopened page shows it";
  }
}

// A scaled page follows the window: once a size dragged by the user settles, the page is
// rendered again at its new size, and a resize is no page change, so nothing animates.
TEST_F(PageChange, AResizedWindowShowsItsPageAgainWithoutAnimating) {
  OpenShown({"trip.alb", 3, 320, 240, 2}, true, TTransitionSet::Range(trFade, trFade), 300);
  ASSERT_TRUE(List().Scaled);
  const int before = Slot(0).Image->width();
  window->resize(window->width() + 200, window->height() + 150);
  ASSERT_TRUE(test::PumpUntil([&] { return Slot(0).Image->width() > before; }));
  EXPECT_EQ(seen.steps, 0);
  EXPECT_EQ(SlotBitmapSize(0), Slot(0).Image->size()) << "rendered for the new box";
  EXPECT_TRUE(window->ImageTransitionsOn()) << "the switch is put back";
  EXPECT_TRUE(window->MenuItem("ImageTransitions1")->isChecked());
  EXPECT_EQ(Tag(0), 0);
}

// The zoom fade into a page painted ahead shows the frames it shows when it enlarges the
// page's snapshot itself, here with every preparation dropped: forwards from the album's
// first page, whose next page was painted ahead while it stood, to the last, where the
// page before it is painted ahead, and back.
TEST_F(PageChange, AZoomFadeIntoAPagePaintedAheadShowsTheSameFrames) {
  const auto frames = [this](bool Ahead) {
    std::vector<QImage> shown;
    OpenOnScreen({"zoom.alb", 6, 320, 240, 2}, true, TTransitionSet::Range(trZoomFade, trZoomFade), 300);
    TransitionStepHook = [&](QObject*, bool&) { shown.push_back(Overlay().grab().toImage()); };
    PagePreparations& ahead = MainFormProbe::PagesAhead(*window);
    struct Change {
      int picture, page, next;
    };
    for (const Change& c : {Change{2, 1, 2}, Change{4, 2, 1}, Change{2, 1, 0}}) {
      if (Ahead) {
        // The change takes only a preparation that is done: here it is let finish.
        EXPECT_EQ(ahead.PageIndex(), c.page);
        EXPECT_TRUE(ahead.WaitUntilDone()) << c.page;
      } else {
        ahead.Drop();
      }
      const size_t before = shown.size();
      MainFormProbe::Show(*window, c.picture);
      EXPECT_GT(shown.size(), before + 2) << c.page;
      EXPECT_EQ(List().PageOfPicture(List().GetSelectedIndex()), c.page);
      EXPECT_EQ(MainFormProbe::TakenAhead(*window), Ahead) << c.page;
      if (Ahead) { EXPECT_EQ(ahead.PageIndex(), c.next) << "the page after it is painted ahead"; }
    }
    TransitionStepHook = nullptr;
    window.reset();
    return shown;
  };
  const uint32_t start = clock.Now();
  const std::vector<QImage> itself = frames(false);
  rng = test::ScriptedRng();
  clock.Set(start);
  const std::vector<QImage> ahead = frames(true);
  ASSERT_EQ(itself.size(), ahead.size());
  for (size_t i = 0; i < itself.size(); ++i) EXPECT_TRUE(test::SamePicture(itself[i], ahead[i])) << "frame " << i;
}

// A page shown without an animation has the page after it painted ahead when the next
// change may be a zoom fade, so that the first change after it does not enlarge its page
// before its first frame: the album's first page (whose next page's pictures come from
// the loader after it), the page standing when transitions are switched on, and a page
// jumped to without a transition.
TEST_F(PageChange, TheFirstZoomFadeAfterAPageShownWithoutAnimationTakesItsPagePaintedAhead) {
  const TTransitionSet zoom = TTransitionSet::Range(trZoomFade, trZoomFade);
  TTransitionSet noneOrZoom = zoom;
  noneOrZoom.Include(trNone);
  struct Case {
    const char* name;
    bool onAtOpening;
    std::function<void()> then;
    int picture, page;  // the change timed: to the page of this picture
  } cases[] = {
      {"the album's first page", true, [] {}, 2, 1},
      {"transitions switched on from the menu", false,
       [this] { window->MenuItem("ImageTransitions1")->trigger(); }, 2, 1},
      {"a jump without a transition", true,
       [this, noneOrZoom] {
         MainFormProbe::Album(*window).AlbumTransitions = noneOrZoom;
         rng.Integers = {0, 1};  // none for the jump, the zoom fade for the change after it
         MainFormProbe::Show(*window, 4);
         EXPECT_EQ(seen.steps, 0) << "the jump animates nothing";
       },
       6, 3},
  };
  for (const Case& c : cases) {
    seen = {};
    rng = test::ScriptedRng();
    OpenOnScreen({"first.alb", 8, 320, 240, 2}, c.onAtOpening, zoom, 300);
    c.then();
    PagePreparations& ahead = MainFormProbe::PagesAhead(*window);
    // The page stands: the preparation is let finish, as it would while the page is looked
    // at. It is under way: one dropped and not begun again would leave the change to enlarge
    // the page itself.
    EXPECT_TRUE(ahead.WaitUntilDone()) << c.name;
    EXPECT_EQ(ahead.PageIndex(), c.page) << c.name;
    seen = {};
    MainFormProbe::Show(*window, c.picture);
    EXPECT_GT(seen.steps, 1) << c.name << ": the zoom fade played";
    EXPECT_EQ(List().PageOfPicture(List().GetSelectedIndex()), c.page) << c.name;
    EXPECT_TRUE(MainFormProbe::TakenAhead(*window)) << c.name;
    TransitionStepHook = nullptr;
    window.reset();
  }
}

// ---------------------------------------------------------------- editing the page by hand

class PageEdit : public PageShow {
 protected:
  // Shown, so that the page area has its size: the handle is held inside it.
  void Open(const test::AlbumSpec& Recipe, const std::function<void(MainFormServices&)>& Adjust = {}) {
    PageShow::Open(Recipe, Adjust);
    window->show();
    // The window takes its frame when it is first activated, and is laid out again at the
    // size that leaves it; an edit made before that would be measured on the page of before.
    ASSERT_TRUE(test::PumpUntil([&] { return MainFormProbe::Settled(*window); }));
    ASSERT_GT(window->centralWidget()->width(), 600);
    MainFormProbe::Show(*window, 0, {.Force = true});
  }
  TMyHandle& Handle() { return *MainFormProbe::Editor(*window).StretchHandle1; }
  static void Mouse(QWidget* W, QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Buttons,
                    Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QMouseEvent e(Type, QPointF(At), W->mapToGlobal(QPointF(At)), Button, Buttons, Modifiers);
    QApplication::sendEvent(W, &e);
  }
  void ClickImage(int slot, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QWidget* image = Slot(slot).Image;
    Mouse(image, QEvent::MouseButtonPress, image->rect().center(), Qt::LeftButton, Qt::LeftButton, Modifiers);
    Mouse(image, QEvent::MouseButtonRelease, image->rect().center(), Qt::LeftButton, Qt::NoButton, Modifiers);
  }
  // Grabs the handle at From (handle coordinates) and lets go By further.
  void Drag(QPoint From, QPoint By) {
    Mouse(&Handle(), QEvent::MouseMove, From, Qt::NoButton, Qt::NoButton);
    Mouse(&Handle(), QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
    Mouse(&Handle(), QEvent::MouseMove, From + By / 2, Qt::NoButton, Qt::LeftButton);
    Mouse(&Handle(), QEvent::MouseMove, From + By, Qt::NoButton, Qt::LeftButton);
    Mouse(&Handle(), QEvent::MouseButtonRelease, From + By, Qt::LeftButton, Qt::NoButton);
  }
  QPoint BottomRightBox() { return QPoint(Handle().width() - 4, Handle().height() - 4); }
  // The size "Resize and Save" offers as the picture's size on the page (none: empty).
  QSize SizeOfferedAsShown() {
    MainFormProbe::SetInfoMessages(*window, false);
    QSize offered;
    AnswerDialog<TNewBmSizeForm>(window->Actions()["acSaveAsBmp"], [&](TNewBmSizeForm& d) {
      NewBmSize size = d.Size();
      if (size.AsShown()) offered = size.New();
      d.reject();
    });
    return offered;
  }
  // Where the in-place editor of the selected picture's description opens.
  QRect DescriptionEditorOpened() {
    window->Actions()["acEditDescription"]->trigger();
    auto* editor = window->findChild<QPlainTextEdit*>("Memo2");
    const QRect bounds = editor && editor->isVisible() ? editor->geometry() : QRect();
    window->Actions()["acDoneEditing"]->trigger();
    return bounds;
  }
  SlotPixels Composed(const TPictureObject& P) {
    return PlaceSlot(PlacementOf(P), List().Scaled, MainFormProbe::PageSize(*window), MainFormProbe::PageLeft(*window),
                     QPoint(0, 0), 0);
  }
  std::unique_ptr<TMainForm> Reopen(const QString& File) {
    auto again = MakeSandboxWindow();
    again->resize(900, 700);
    again->OpenAlbum(File);
    EXPECT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*again).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    }));
    return again;
  }
};

// A picture moved with the handle stays where it was dropped: in the album's units, so
// that a larger window scales it with the page (scaled) or keeps its pixels (fixed), and
// so does the album saved and opened again.
TEST_F(PageEdit, ADraggedPictureIsStoredAndSurvivesResizingSavingAndLoading) {
  for (const bool scaled : {true, false}) {
    const char* name = scaled ? "scaled" : "fixed";
    Open({scaled ? "scaled.alb" : "fixed.alb", 2, 320, 240, 1});
    if (!scaled) window->MenuItem("Fixed2")->trigger();
    ASSERT_EQ(List().Scaled, scaled) << name;
    MainFormProbe::Document(*window).Modified = false;
    ClickImage(0);
    ASSERT_EQ(Handle().GetAttachedCount(), 1) << name;
    EXPECT_EQ(Handle().GetAttached(0), Slot(0).Image) << name;
    const QRect before = Slot(0).Image->geometry();
    Drag(Handle().rect().center(), QPoint(-37, 23));
    EXPECT_EQ(Slot(0).Image->geometry(), before.translated(-37, 23)) << name;
    EXPECT_EQ(Composed(At(0)).Box, Slot(0).Image->geometry()) << name << ": the placement says where it stands";
    EXPECT_TRUE(MainFormProbe::Document(*window).Modified) << name;
    EXPECT_EQ(Handle().GetAttachedCount(), 1) << name << ": taken up again over the new bounds";
    const Placement stored = PlacementOf(At(0));

    const int pageWidth = MainFormProbe::PageWidth(*window);
    window->resize(1200, 900);
    ASSERT_TRUE(test::PumpUntil([&] { return MainFormProbe::PageWidth(*window) > pageWidth; })) << name;
    ASSERT_TRUE(test::PumpUntil([&] { return Slot(0).Image->geometry() == Composed(At(0)).Box; })) << name;
    EXPECT_EQ(PlacementOf(At(0)), stored) << name << ": no layout ran over the edit";
    if (!scaled) { EXPECT_EQ(Slot(0).Image->size(), before.size()) << name; }
    else EXPECT_GT(Slot(0).Image->width(), before.width()) << name;

    const QString saved = temp.File(QString(name) + "-saved.alb");
    ASSERT_TRUE(window->SaveAlbumFile(saved)) << name;
    auto again = Reopen(saved);
    const Placement read = PlacementOf(*MainFormProbe::Document(*again).Picturelist->GetPicture(0));
    EXPECT_NEAR(read.Left, stored.Left, 1e-4) << name;
    EXPECT_NEAR(read.Top, stored.Top, 1e-4) << name;
    EXPECT_NEAR(read.Width, stored.Width, 1e-3) << name;
    EXPECT_NEAR(read.Height, stored.Height, 1e-3) << name;
    EXPECT_FALSE(MainFormProbe::Document(*again).Picturelist->GetPicture(0)->NeedsLayout) << name;
  }
}

TEST_F(PageEdit, ResizingAlonePullsTheDescriptionAlongMovingDoesNot) {
  Open({"trip.alb", 2, 320, 240, 1});
  ClickImage(0);
  ASSERT_EQ(Handle().GetAttachedCount(), 1);
  const float descTop = At(0).DescTop;
  ASSERT_GT(descTop, 0);
  Drag(Handle().rect().center(), QPoint(10, 10));
  EXPECT_FLOAT_EQ(At(0).DescTop, descTop) << "moved: the description keeps its offset";
  const QRect moved = Slot(0).Image->geometry();
  const int height = moved.height();
  ASSERT_EQ(HandleBoxAt(BottomRightBox(), Handle().size(), Handle().BoxWidth), 4);
  Drag(BottomRightBox(), QPoint(-80, -60));
  EXPECT_EQ(Slot(0).Image->pos(), moved.topLeft()) << "the top-left corner stays";
  EXPECT_EQ(Slot(0).Image->width(), moved.width() - 80) << "narrower by exactly the drag";
  const int now = Slot(0).Image->height();
  ASSERT_LT(now, height);
  EXPECT_NEAR(At(0).DescTop, descTop * float(now) / float(height), 1e-3) << "resized: scaled with the height";
  EXPECT_NEAR(now, Slot(0).Image->width() * 240.0 / 320, 0.5) << "the picture's shape is kept to the pixel";
  // The size the page shows the picture at is the dropped placement's, wherever its control
  // stands and whether or not it is seen.
  const QSize dropped = Composed(At(0)).Box.size();
  EXPECT_EQ(SizeOfferedAsShown(), dropped);
  Slot(0).Image->setGeometry(3, 3, 9, 9);
  EXPECT_EQ(SizeOfferedAsShown(), dropped) << "the control moved";
  Slot(0).Image->hide();
  EXPECT_EQ(SizeOfferedAsShown(), dropped) << "the control hidden";
}

TEST_F(PageEdit, CtrlClickAddsASecondPictureAndADragStoresBoth) {
  Open({"trip.alb", 2, 320, 240, 2});
  ClickImage(0);
  ClickImage(1, Qt::ControlModifier);
  ASSERT_EQ(Handle().GetAttachedCount(), 2);
  const QRect first = Slot(0).Image->geometry(), second = Slot(1).Image->geometry();
  const QPoint grab = Slot(0).Image->geometry().center() - Handle().pos();
  Drag(grab, QPoint(15, 12));
  EXPECT_EQ(Slot(0).Image->geometry(), first.translated(15, 12));
  EXPECT_EQ(Slot(1).Image->geometry(), second.translated(15, 12));
  for (int i : {0, 1}) EXPECT_EQ(Composed(At(i)).Box, Slot(i).Image->geometry()) << i;
  ClickImage(1);
  EXPECT_EQ(Handle().GetAttachedCount(), 1) << "a plain click takes up that picture alone";
}

TEST_F(PageEdit, ClicksThatDoNotTakeUpTheHandle) {
  Open({"trip.alb", 2, 320, 240, 1});
  window->Actions()["acDisableSizeMove"]->trigger();
  ClickImage(0);
  EXPECT_EQ(Handle().GetAttachedCount(), 0) << "moving and sizing switched off";
  EXPECT_FALSE(window->Actions()["acSizeMoveImage"]->isEnabled());
  window->Actions()["acDisableSizeMove"]->trigger();
  EXPECT_TRUE(window->Actions()["acSizeMoveImage"]->isEnabled());
  // Near the client's bottom edge the picture is selected, the handle stays away.
  MainFormProbe::Editor(*window).Image1MouseDown(1, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
                                                 QPoint(100, window->centralWidget()->height() - 10));
  EXPECT_EQ(Handle().GetAttachedCount(), 0);
  window->Actions()["acSizeMoveDescription"]->trigger();
  ASSERT_EQ(Handle().GetAttachedCount(), 1);
  EXPECT_EQ(Handle().GetAttached(0), Slot(0).Descriptionlabel);
  EXPECT_FALSE(Handle().KeepAspect) << "a description is sized freely";
  window->Actions()["acStretchhandleExit"]->trigger();
  EXPECT_EQ(Handle().GetAttachedCount(), 0);
}

TEST_F(PageEdit, ADraggedDescriptionKeepsItsPlaceRelativeToThePicture) {
  Open({"trip.alb", 2, 320, 240, 1});
  At(0).SetDescription("A caption to move");
  MainFormProbe::Show(*window, 0, {.Force = true});
  window->Actions()["acSizeMoveDescription"]->trigger();
  ASSERT_EQ(Handle().GetAttachedCount(), 1);
  Drag(Handle().rect().center(), QPoint(-30, 40));
  const QPoint offset = Slot(0).Descriptionlabel->pos() - Slot(0).Image->pos();
  EXPECT_EQ(Composed(At(0)).DescLeft - Composed(At(0)).Box.x(), offset.x());
  EXPECT_EQ(Composed(At(0)).DescTop - Composed(At(0)).Box.y(), offset.y());
  // A second drag measures its offset from the picture as the page shows it, wherever the
  // picture's control has got to.
  Slot(0).Image->move(Slot(0).Image->pos() + QPoint(50, 50));
  window->Actions()["acSizeMoveDescription"]->trigger();
  ASSERT_EQ(Handle().GetAttachedCount(), 1);
  const int dx = offset.x();
  Drag(Handle().rect().center(), QPoint(12, 0));
  EXPECT_EQ(Composed(At(0)).DescLeft - Composed(At(0)).Box.x(), dx + 12);
  // The editor opens over the description where the album puts it, not wherever its label
  // has got to.
  const QRect editor = DescriptionEditorOpened();
  EXPECT_EQ(editor.left(), std::max(Composed(At(0)).DescLeft - 8, 0));
  Slot(0).Descriptionlabel->setGeometry(5, 5, 30, 300);
  EXPECT_EQ(DescriptionEditorOpened(), editor) << "the label moved";
  Slot(0).Descriptionlabel->hide();
  EXPECT_EQ(DescriptionEditorOpened(), editor) << "the label hidden";
}

TEST_F(PageEdit, OverlapCheckSaysWhatItFinds) {
  Open({"trip.alb", 2, 320, 240, 1});
  dialogs.Answer(mrOk).Answer(mrOk);
  window->Actions()["acCheckOverlay"]->trigger();
  EXPECT_EQ(dialogs.MessageTexts().value(0), "No overlaps. This page translates OK into a webalbum.");
  EXPECT_TRUE(ScreenRectsOverlay::Instance().Outlines().isEmpty());
  // Pushed over the page's right edge.
  Placement p = PlacementOf(At(0));
  p.Left = 2.0f;
  SetPlacement(At(0), p);
  window->Actions()["acCheckOverlay"]->trigger();
  ASSERT_EQ(dialogs.MessageTexts().size(), 2);
  EXPECT_TRUE(dialogs.MessageTexts().value(1).startsWith("Overlapping items will be marked")) << dialogs.MessageTexts().value(1).toStdString();
  EXPECT_FALSE(ScreenRectsOverlay::Instance().Outlines().isEmpty());
  window->Actions()["acRefreshPage"]->trigger();
  EXPECT_TRUE(ScreenRectsOverlay::Instance().Outlines().isEmpty()) << "refreshing the page takes the marks away";
  // Marks on the screen go with what is painted over them: they never stand over a dialog
  // of the program, nor where the window moved away from.
  dialogs.Answer(mrOk);
  window->Actions()["acCheckOverlay"]->trigger();
  ASSERT_FALSE(ScreenRectsOverlay::Instance().Outlines().isEmpty());
  {
    QDialog over(window.get());
    over.show();
    EXPECT_TRUE(ScreenRectsOverlay::Instance().Outlines().isEmpty()) << "a dialog opened over the page";
  }
  dialogs.Answer(mrOk);
  window->Actions()["acCheckOverlay"]->trigger();
  ASSERT_FALSE(ScreenRectsOverlay::Instance().Outlines().isEmpty());
  window->move(window->pos() + QPoint(10, 10));
  EXPECT_TRUE(test::PumpUntil([] { return ScreenRectsOverlay::Instance().Outlines().isEmpty(); }, 2000))
      << "the window moved away from under them";
}

TEST_F(PageEdit, ALayoutSavedAndAppliedGivesThePageItsBoxesBack) {
  Open({"trip.alb", 4, 320, 240, 2});
  ClickImage(0);
  Drag(Handle().rect().center(), QPoint(20, 30));
  const Placement first = PlacementOf(At(0)), second = PlacementOf(At(1));
  const QString file = temp.File("two.lay");
  dialogs.AnswerSave(file);
  window->Actions()["acSaveLayout"]->trigger();
  ASSERT_TRUE(QFileInfo::exists(file));
  window->Actions()["acBestFit"]->trigger();
  ASSERT_NE(PlacementOf(At(0)), first);
  dialogs.AnswerOpen(file);
  window->Actions()["acLoadLayout"]->trigger();
  for (const auto& [i, want] : {std::pair{0, first}, std::pair{1, second}}) {
    const SlotPixels got = Composed(At(i));
    const SlotPixels expected = PlaceSlot(want, true, MainFormProbe::PageSize(*window), MainFormProbe::PageLeft(*window),
                                          QPoint(0, 0), 0);
    EXPECT_NEAR(got.Box.x(), expected.Box.x(), 1) << i;
    EXPECT_NEAR(got.Box.y(), expected.Box.y(), 1) << i;
    EXPECT_NEAR(got.Box.width(), expected.Box.width(), 1) << i;
    EXPECT_NEAR(got.Box.height(), expected.Box.height(), 1) << i;
  }
}

TEST_F(PageEdit, ALayoutGivesThePageItsNumberOfPictures) {
  TLayout three(4.0f / 3);
  for (int i = 0; i < 3; ++i) three.AddBox({0.1f * float(i), 0.2f, 150, 100}, {0, 110, 150}, quint8(i));
  const QString file = temp.File("three.lay");
  three.SaveToFile(file);
  struct Case {
    const char* name;
    int perPage;
    int pages;  // afterwards
  } cases[] = {{"one picture a page pulls the next two on", 1, 4}, {"four a page gives the fourth its own", 4, 3}};
  for (const Case& c : cases) {
    Open({"trip.alb", 6, 320, 240, c.perPage});
    dialogs.AnswerOpen(file);
    window->Actions()["acLoadLayout"]->trigger();
    EXPECT_EQ(List().GetPage(0)->PictureCount, 3) << c.name;
    EXPECT_EQ(List().GetPageCount(), c.pages) << c.name;
    EXPECT_EQ(Tag(2), 2) << c.name;
    EXPECT_EQ(At(2).DescAlignment, 2) << c.name;
    EXPECT_TRUE(MainFormProbe::Document(*window).Modified) << c.name;
  }
  // A file with no boxes is refused and changes nothing.
  test::WriteAll(temp.File("empty.lay"), "[General]\nCount=0\nAspect=1.5\n");
  const Placement before = PlacementOf(At(0));
  dialogs.AnswerOpen(temp.File("empty.lay")).Answer(mrOk);
  window->Actions()["acLoadLayout"]->trigger();
  EXPECT_EQ(PlacementOf(At(0)), before);
  EXPECT_FALSE(dialogs.MessageTexts().isEmpty());
}

TEST_F(PageEdit, ShiftClickOnTheTitleEditsThisPagesTitleOnly) {
  Open({"trip.alb", 2, 320, 240, 1});
  QLabel* title = MainFormProbe::Controls(*window).Label1;
  Mouse(title, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  Mouse(title, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
  auto* editor = window->findChild<QPlainTextEdit*>("Memo2");
  ASSERT_TRUE(editor && editor->isVisible());
  editor->setPlainText("Only here");
  window->Actions()["acDoneEditing"]->trigger();
  EXPECT_EQ(List().GetPage(0)->Title, "Only here");
  EXPECT_NE(List().GetPage(1)->Title, "Only here");
}

TEST_F(PageEdit, ADoubleClickOnTheHandleViewsItsPicture) {
  int viewed = -1;
  Open({"trip.alb", 2, 320, 240, 2}, [&](MainFormServices& s) {
    s.fullScreenView = [&](TPicturelist&, int Index, const std::function<void()>&) {
      viewed = Index;
      return Index;
    };
  });
  ClickImage(1);
  ASSERT_EQ(Handle().GetAttachedCount(), 1);
  const QPoint at = Handle().rect().center();
  Mouse(&Handle(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(viewed, 1);
}

}  // namespace
