#include "pickers/BrowseDr.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include "platform/ScreenInfo.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

using test::TempFolder;

// Folder paths lose their leading folders, then the root, then the dots; other texts lose
// characters from the end. Widths are in characters here.
TEST(BrowseStatusLine, FitsItsWidth) {
  const struct {
    const char* name;
    const char* text;
    bool folder;
    int width;
    const char* shown;
  } cases[] = {
      {"fits whole", "/alpha/beta/gamma", true, 17, "/alpha/beta/gamma"},
      {"first folder goes", "/alpha/beta/gamma", true, 16, "/.../beta/gamma"},
      {"still the first step", "/alpha/beta/gamma", true, 15, "/.../beta/gamma"},
      {"both folders go", "/alpha/beta/gamma", true, 14, "/.../gamma"},
      {"the root goes", "/alpha/beta/gamma", true, 9, ".../gamma"},
      {"only the name", "/alpha/beta/gamma", true, 8, "gamma"},
      {"the name even when it does not fit", "/alpha/beta/gamma", true, 2, "gamma"},
      {"one folder above", "/alpha/file", true, 10, "/.../file"},
      {"one folder above, narrower", "/alpha/file", true, 8, ".../file"},
      {"directly under the root", "/file", true, 4, "file"},
      {"text fits", "Choose a folder", false, 15, "Choose a folder"},
      {"text one too long", "Choose a folder", false, 14, "Choose a fo..."},
      {"text in short space", "Choose a folder", false, 5, "Ch..."},
      {"a path that is no folder is text", "/alpha/beta", false, 8, "/alph..."},
      {"only the dots fit", "Choose", false, 3, "..."},
      {"nothing fits", "Choose", false, 0, "..."},
      {"empty text", "", false, 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FitStatusLine(c.text, c.folder, [&](const QString& s) { return s.size() <= c.width; }), c.shown)
        << c.name;
}

TEST(BrowseOptions, FlagsAndWhatTheyImply) {
  const struct {
    const char* name;
    TBrowseFlags options;
    bool status;
    unsigned bits;
  } cases[] = {
      {"none", {}, false, 0},
      {"status text only", {}, true, 0x4},
      {"directories only", bfDirectoriesOnly, false, 0x1},
      {"edit box brings validation", bfEditBox, false, 0x30},
      {"the main window's set", bfDirectoriesOnly | bfEditBox | bfNewDialogStyle | bfUseNewUI, false, 0x71},
      {"computers and printers", bfComputers | bfPrinters, false, 0x3000},
      {"files, URLs, shareable", bfIncludeFiles | bfIncludeURLs | bfShareable, false, 0xC080},
      {"domain and ancestors", bfDomainOnly | bfAncestors, true, 0xE},
  };
  for (const auto& c : cases) EXPECT_EQ(BrowseInfoFlags(c.options, c.status), c.bits) << c.name;

  const struct {
    const char* name;
    TBrowseFlags given;
    TBrowseFlags kept;
  } implied[] = {
      {"plain", bfDirectoriesOnly, bfDirectoriesOnly},
      {"new UI", bfUseNewUI, bfUseNewUI | bfEditBox | bfNewDialogStyle},
      {"shareable", bfShareable, bfShareable | bfUseNewUI | bfEditBox | bfNewDialogStyle},
      {"URLs", bfIncludeURLs, bfIncludeURLs | bfIncludeFiles | bfUseNewUI | bfEditBox | bfNewDialogStyle},
  };
  for (const auto& c : implied) {
    EXPECT_EQ(WithImpliedFlags(c.given), c.kept) << c.name;
    TdfsBrowseDirectoryDlg dlg;
    dlg.SetOptions(c.given);
    EXPECT_EQ(dlg.Options(), c.kept) << c.name;
  }
}

TEST(BrowseSelection, ExistingFoldersKeepATrailingSeparator) {
  TempFolder folder;
  test::WriteAll(folder.File("file.txt"), "x");
  const struct {
    const char* name;
    QString given;
    QString kept;
    QString toDialog;
  } cases[] = {
      {"existing folder", folder.Path(), folder.Path() + "/", folder.Path()},
      {"already with separator", folder.Path() + "/", folder.Path() + "/", folder.Path()},
      {"the root", "/", "/", "/"},
      {"missing folder unchanged", folder.File("missing"), folder.File("missing"), folder.File("missing")},
      {"a file unchanged", folder.File("file.txt"), folder.File("file.txt"), folder.File("file.txt")},
      {"empty", "", "", ""},
      {"a name the desktop knows, not a folder", "My Computer", "My Computer", "My Computer"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeSelection(c.given), c.kept) << c.name;
    EXPECT_EQ(SelectionForDialog(c.kept), c.toDialog) << c.name;
    TdfsBrowseDirectoryDlg dlg;
    dlg.SetSelection(c.given);
    EXPECT_EQ(dlg.Selection(), c.kept) << c.name;
  }
}

TEST(BrowseSelection, FoldersAboveAPath) {
  const struct {
    const char* folder;
    const char* path;
    bool above;
  } cases[] = {
      {"/", "/tmp", true},         {"/tmp", "/tmp/a/b", true}, {"/tmp/", "/tmp/a", true},
      {"/tmp", "/tmp", false},     {"/tmp", "/tmpx/a", false}, {"/tmp/a", "/tmp", false},
      {"", "/tmp", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAbove(c.folder, c.path), c.above) << c.folder << " " << c.path;
}

TEST(BrowseDialog, DefaultsAndRoots) {
  TdfsBrowseDirectoryDlg dlg;
  EXPECT_EQ(dlg.Version(), "TdfsBrowseDirectoryDlg v2.63");
  EXPECT_TRUE(dlg.Center());
  EXPECT_TRUE(dlg.FitStatusText());
  EXPECT_TRUE(dlg.EnableOKButton());
  EXPECT_EQ(dlg.ImageIndex(), -1);
  EXPECT_EQ(dlg.Root(), idDesktop);
  EXPECT_EQ(RootFolder(idDesktop), "/");
  EXPECT_EQ(RootFolder(idDrives), "/");
  EXPECT_EQ(RootFolder(idRecycleBin), QString());
  EXPECT_EQ(idDesktopExpanded, 0xFEFE);
  EXPECT_EQ(idCommonDesktopDirectory, 25);
}

TEST(BrowseDialog, ARootWithoutAFolderChoosesNothing) {
  TdfsBrowseDirectoryDlg dlg;
  dlg.SetSelection("/");
  dlg.SetRoot(idPrinters);
  bool created = false;
  dlg.OnCreate = [&](TdfsBrowseDirectoryDlg&) { created = true; };
  EXPECT_FALSE(dlg.Execute());
  EXPECT_FALSE(created) << "no dialog was shown";
  EXPECT_EQ(dlg.Selection(), QString());
}

// Runs act once the dialog's loop runs; a dialog still open after ten seconds is
// cancelled so a failing test cannot hang.
void WhenShown(TdfsBrowseDirectoryDlg& dlg, std::function<void(QDialog*)> act) {
  dlg.OnCreate = [act](TdfsBrowseDirectoryDlg& self) {
    QDialog* window = self.DialogWindow();
    QTimer::singleShot(0, window, [act, window] { act(window); });
    QTimer::singleShot(10000, window, [window] { window->reject(); });
  };
}

QString CurrentPath(QDialog* window) {
  auto* tree = window->findChild<QTreeView*>("Tree");
  const QModelIndex current = tree->currentIndex();
  // The display role of a folder is its name; walk up for the path.
  QStringList names;
  for (QModelIndex i = current; i.isValid(); i = i.parent()) names.prepend(i.data().toString());
  if (names.isEmpty()) return {};
  names.first().clear();  // "/"
  return names.size() == 1 ? "/" : names.join('/');
}

QPushButton* Ok(QDialog* window) {
  return window->findChild<QDialogButtonBox*>("Buttons")->button(QDialogButtonBox::Ok);
}

class BrowseDialogFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir(folder.Path()).mkpath("photos/2026/summer"));
    chosen = QDir(folder.File("photos")).canonicalPath();
  }
  TempFolder folder;
  QString chosen;
};

TEST_F(BrowseDialogFolder, StartsOnTheSelectionAndReturnsTheChosenFolder) {
  TdfsBrowseDirectoryDlg dlg;
  dlg.SetOptions(bfDirectoriesOnly | bfEditBox | bfNewDialogStyle | bfUseNewUI);
  dlg.SetCaption("Pick a thumbs folder");
  dlg.SetTitle("Thumbnails are kept here");
  dlg.SetSelection(chosen);
  QString seenPath, seenTitle, seenEdit, seenHeading;
  WhenShown(dlg, [&](QDialog* window) {
    seenPath = CurrentPath(window);
    seenTitle = window->windowTitle();
    seenEdit = window->findChild<QLineEdit*>("EditBox")->text();
    seenHeading = window->findChild<QLabel*>("Title")->text();
    Ok(window)->click();
  });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(seenPath, chosen) << "the dialog opens on the selection, without its trailing separator";
  EXPECT_EQ(seenTitle, "Pick a thumbs folder");
  EXPECT_EQ(seenHeading, "Thumbnails are kept here");
  EXPECT_EQ(seenEdit, "photos");
  EXPECT_EQ(dlg.Selection(), chosen + "/");
  EXPECT_EQ(dlg.DisplayName(), "photos");
  EXPECT_EQ(dlg.DialogWindow(), nullptr) << "known only while shown";
}

TEST_F(BrowseDialogFolder, CancelForgetsTheSelection) {
  TdfsBrowseDirectoryDlg dlg;
  dlg.SetSelection(chosen);
  WhenShown(dlg, [](QDialog* window) { window->reject(); });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(dlg.Selection(), QString());
}

TEST_F(BrowseDialogFolder, TypedNamesAreFoldersOrValidationFails) {
  TdfsBrowseDirectoryDlg dlg;
  dlg.SetOptions(bfEditBox);
  dlg.SetSelection(chosen);
  QStringList failed;
  bool cancelNext = false;
  dlg.OnValidateFailed = [&](TdfsBrowseDirectoryDlg&, const QString& path, bool& cancel) {
    failed << path;
    cancel = cancelNext;
  };
  bool stayedOpen = false;
  WhenShown(dlg, [&](QDialog* window) {
    auto* edit = window->findChild<QLineEdit*>("EditBox");
    edit->setText("nowhere");
    Ok(window)->click();
    stayedOpen = window->isVisible();
    edit->setText("2026/summer");
    Ok(window)->click();
  });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(failed, QStringList{"nowhere"});
  EXPECT_TRUE(stayedOpen) << "validation failed without Cancel: the dialog stays";
  EXPECT_EQ(dlg.Selection(), chosen + "/2026/summer/") << "a typed name inside the selected folder";

  cancelNext = true;
  failed.clear();
  WhenShown(dlg, [&](QDialog* window) {
    window->findChild<QLineEdit*>("EditBox")->setText("nowhere either");
    Ok(window)->click();
  });
  EXPECT_FALSE(dlg.Execute()) << "Cancel closes with nothing chosen";
  EXPECT_EQ(failed, QStringList{"nowhere either"});
  EXPECT_EQ(dlg.Selection(), QString());
}

TEST_F(BrowseDialogFolder, ValidationWithoutAHandlerIsTold) {
  test::FakeDialogs dialogs;
  ScopedDialogs scoped(dialogs);
  dialogs.Answer(mrOk);
  TdfsBrowseDirectoryDlg dlg;
  dlg.SetOptions(bfEditBox);
  dlg.SetSelection(chosen);
  WhenShown(dlg, [&](QDialog* window) {
    window->findChild<QLineEdit*>("EditBox")->setText("/no/such/folder");
    Ok(window)->click();
    window->reject();
  });
  EXPECT_FALSE(dlg.Execute());
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_EQ(dialogs.MessageTexts().first(), "The folder \"/no/such/folder\" does not exist.");
}

TEST_F(BrowseDialogFolder, OkButtonCaptionAndSelectionFollowWhileOpen) {
  TdfsBrowseDirectoryDlg dlg;
  dlg.SetEnableOKButton(false);
  dlg.SetSelection(chosen);
  bool enabledAtStart = true, enabledLater = false;
  QString movedTo, titleLater;
  WhenShown(dlg, [&](QDialog* window) {
    enabledAtStart = Ok(window)->isEnabled();
    dlg.SetEnableOKButton(true);
    enabledLater = Ok(window)->isEnabled();
    dlg.SetCaption("Select export folder");
    titleLater = window->windowTitle();
    dlg.SetSelection(chosen + "/2026");
    movedTo = CurrentPath(window);
    Ok(window)->click();
  });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_FALSE(enabledAtStart);
  EXPECT_TRUE(enabledLater);
  EXPECT_EQ(titleLater, "Select export folder");
  EXPECT_EQ(movedTo, chosen + "/2026");
  EXPECT_EQ(dlg.Selection(), chosen + "/2026/");
}

TEST_F(BrowseDialogFolder, CentredOnTheScreen) {
  FixedScreenInfo screen({1000, 800}, {0, 0, 1000, 770});
  TdfsBrowseDirectoryDlg dlg(nullptr, &screen);
  QRect placed;
  WhenShown(dlg, [&](QDialog* window) {
    placed = QRect(window->pos(), window->size());
    window->reject();
  });
  dlg.Execute();
  EXPECT_EQ(placed.left(), (1000 - placed.width()) / 2);
  EXPECT_EQ(placed.top(), (800 - placed.height()) / 2);
}

TEST_F(BrowseDialogFolder, StatusShowsTheSelectionFittedAndEventsReportIt) {
  const QString deep = chosen + "/2026/summer";
  TdfsBrowseDirectoryDlg dlg;
  dlg.SetShowSelectionInStatus(true);
  QStringList changes;
  dlg.OnSelChanged = [&](TdfsBrowseDirectoryDlg&, const QString& path) { changes << path; };
  dlg.SetSelection(deep);
  EXPECT_EQ(dlg.StatusText(), deep + "/");
  QString wide, narrow;
  int narrowWidth = 0, room = 0;
  bool visible = false;
  WhenShown(dlg, [&](QDialog* window) {
    auto* status = window->findChild<QLabel*>("StatusText");
    visible = status->isVisibleTo(window);
    wide = status->text();
    status->setFixedWidth(status->fontMetrics().horizontalAdvance(".../2026/summer"));
    window->layout()->activate();
    dlg.SetStatusText(deep);
    narrow = status->text();
    narrowWidth = status->fontMetrics().horizontalAdvance(narrow);
    room = status->contentsRect().width();
    window->reject();
  });
  dlg.Execute();
  EXPECT_TRUE(visible);
  EXPECT_FALSE(changes.isEmpty());
  EXPECT_EQ(changes.last(), deep) << "the initial selection is reported";
  EXPECT_TRUE(wide.endsWith("/summer")) << wide.toStdString();
  EXPECT_TRUE(narrow == "summer" || narrow.endsWith(".../summer")) << narrow.toStdString();
  EXPECT_LE(narrowWidth, room);
}

}  // namespace
}  // namespace velmora
