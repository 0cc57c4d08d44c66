#include "pickers/FilepickerF.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/Shell.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

using test::FakeDialogs;
using test::TempFolder;

void Touch(const QString& path) { test::WriteAll(path, "x"); }

// The names the list shows under its root, in list order.
QStringList Listed(const TFilePicker& picker) {
  QStringList names;
  const QTreeView* list = picker.List();
  for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
    names << list->model()->index(row, 0, list->rootIndex()).data().toString();
  return names;
}

// Waits until the model's thread has delivered count files.
// Generous: it returns as soon as the list is there, and a loaded CI machine running the
// sanitizers can take many seconds to list a folder.
bool ListsSoon(const TFilePicker& picker, int count, int ms = 60000) {
  return test::PumpUntil([&] { return picker.ListedCount() == count; }, ms);
}

// Lets the model's thread run a little longer, for tests that expect nothing more.
void Settle() { test::PumpUntil([] { return false; }, 300); }

TEST(FilePickerMasks, DecideWhichFilesAreListed) {
  const std::optional<QStringList> none;
  const QStringList albums{"*.alb", "*.~alb"};
  const QStringList all{"*.alb", "*.*"};
  const QStringList music{"*.wav", "*.mp3", "*.wma", "*.mid"};
  const struct {
    const char* name;
    std::optional<QStringList> masks;
    const char* file;
    bool listed;
  } cases[] = {
      {"no masks set yet: everything", none, "picture.jpg", true},
      {"no masks set yet: no extension either", none, "README", true},
      {"matching extension", albums, "holiday.alb", true},
      {"upper-case extension", albums, "HOLIDAY.ALB", true},
      {"mixed case in the mask's partner", albums, "backup.~AlB", true},
      {"other type hidden", albums, "photo.jpg", false},
      {"only the last extension counts", albums, "album.alb.jpg", false},
      {"last extension matches", albums, "photo.jpg.alb", true},
      {"no extension not matched by extension masks", albums, "alb", false},
      {"a name that is all extension", albums, ".alb", true},
      {"*.* lets anything through", all, "notes.txt", true},
      {"*.* also without an extension", all, "Makefile", true},
      {"one of several masks", music, "song.MID", true},
      {"none of several masks", music, "song.ogg", false},
      {"an empty mask text lists nothing", QStringList{""}, "a.alb", false},
      {"a trailing separator adds no wildcard", QStringList{"*.alb", ""}, "a.jpg", false},
      {"a bare * matches names without extension", QStringList{"*"}, "Makefile", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskAccepts(c.masks, c.file), c.listed) << c.name;
}

TEST(FilePickerNewFolder, NameIsTheFirstFreeOne) {
  const struct {
    const char* name;
    QStringList existing;
    const char* expected;
  } cases[] = {
      {"empty folder", {}, "New Folder"},
      {"one taken", {"New Folder"}, "New Folder (2)"},
      {"two taken", {"New Folder", "New Folder (2)"}, "New Folder (3)"},
      {"a gap is reused", {"New Folder", "New Folder (3)"}, "New Folder (2)"},
      {"a numbered one alone leaves the plain name", {"New Folder (2)"}, "New Folder"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NewFolderName([&](const QString& n) { return c.existing.contains(n); }), c.expected) << c.name;
  EXPECT_EQ(NewFolderName([](const QString&) { return true; }), QString()) << "everything taken";
}

TEST(FilePickerDrives, OnlyLocalVolumesAreDrives) {
  const struct {
    const char* name;
    const char* root;
    const char* device;
    const char* type;
    bool shown;
  } cases[] = {
      {"root file system, whatever its device", "/", "overlay", "overlay", true},
      {"a disk partition", "/home", "/dev/sda2", "ext4", true},
      {"a USB stick", "/media/user/STICK", "/dev/sdb1", "vfat", true},
      {"a snap image", "/snap/core/1", "/dev/loop3", "squashfs", false},
      {"squashfs elsewhere", "/rofs", "/dev/sr0", "squashfs", false},
      {"memory file system", "/run", "tmpfs", "tmpfs", false},
      {"kernel file system", "/proc", "proc", "proc", false},
      {"network share", "/mnt/share", "//server/share", "cifs", false},
      {"nfs", "/mnt/nfs", "server:/export", "nfs4", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFixedVolume(c.root, c.device, c.type), c.shown) << c.name;
}

TEST(FilePickerHistory, BackNextAndANewChoiceDropsWhatLayAhead) {
  TBrowseHistory history;
  EXPECT_FALSE(history.CanBack());
  EXPECT_FALSE(history.CanNext());
  EXPECT_EQ(history.Back(), QString()) << "nothing to go back to";

  EXPECT_TRUE(history.Add("/a"));
  EXPECT_FALSE(history.CanBack()) << "one folder: nowhere to go back";
  EXPECT_FALSE(history.Add("/a")) << "the same folder again is no step";
  history.Add("/b");
  history.Add("/c");
  EXPECT_EQ(history.Count(), 3);
  EXPECT_EQ(history.Back(), "/b");
  EXPECT_EQ(history.Back(), "/a");
  EXPECT_FALSE(history.CanBack());
  EXPECT_EQ(history.Back(), QString());
  EXPECT_EQ(history.Current(), "/a");
  EXPECT_EQ(history.Next(), "/b");
  EXPECT_TRUE(history.CanNext());

  history.Add("/d");
  EXPECT_FALSE(history.CanNext()) << "going back then choosing drops the forward part";
  EXPECT_EQ(history.Count(), 3);
  EXPECT_EQ(history.Back(), "/b");
  EXPECT_EQ(history.Back(), "/a");
  EXPECT_EQ(history.Next(), "/b");
  EXPECT_EQ(history.Next(), "/d");
  EXPECT_EQ(history.Next(), QString()) << "/c is gone";
}

// A sandbox folder with the files the album dialogs look for, and a folder whose name
// looks like an album.
class FilePickerFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.alb", "B.ALB", "c.~alb", "d.jpg"}) Touch(folder.File(name));
    ASSERT_TRUE(QDir(folder.Path()).mkdir("e.alb"));
    Touch(folder.File("e.alb/inner.alb"));
  }
  TempFolder folder;
  FakeDialogs dialogs;
  RecordingShell shell;
};

TEST_F(FilePickerFolder, ListsTheFilesTheMasksNameAndNeverAFolder) {
  TFilePicker picker(nullptr, &shell, &dialogs);
  EXPECT_FALSE(picker.Masks().has_value());
  ASSERT_TRUE(picker.BrowseTo(folder.Path()));
  ASSERT_TRUE(ListsSoon(picker, 4)) << "no masks yet: every file";
  EXPECT_FALSE(Listed(picker).contains("e.alb"));
  picker.SetFilter("");
  EXPECT_FALSE(picker.Masks().has_value()) << "the empty text is no change";
  EXPECT_EQ(picker.FileEdit()->text(), "*.*");

  const struct {
    const char* masks;
    QStringList listed;  // in list order: by extension, then by name
  } cases[] = {
      {"*.alb;*.~alb", {"a.alb", "B.ALB", "c.~alb"}},
      {"*.alb", {"a.alb", "B.ALB"}},
      {"*.ALB", {"a.alb", "B.ALB"}},
      {"*.*", {"a.alb", "B.ALB", "d.jpg", "c.~alb"}},
      {"*.jpg", {"d.jpg"}},
      {"*.lay", {}},
  };
  for (const auto& c : cases) {
    picker.SetFilter(c.masks);
    EXPECT_EQ(picker.Filter(), c.masks);
    EXPECT_EQ(picker.FileEdit()->text(), c.masks) << "the masks show in the edit box";
    ASSERT_TRUE(ListsSoon(picker, int(c.listed.size()))) << c.masks;
    EXPECT_EQ(Listed(picker), c.listed) << c.masks;
  }
}

TEST_F(FilePickerFolder, FilesThatComeAndGoWhileShownFollowInTheList) {
  TFilePicker picker(nullptr, &shell, &dialogs);
  picker.SetFilter("*.alb;*.~alb");
  ASSERT_TRUE(picker.BrowseTo(folder.Path()));
  ASSERT_TRUE(ListsSoon(picker, 3));
  Touch(folder.File("aa.alb"));
  ASSERT_TRUE(ListsSoon(picker, 4));
  EXPECT_EQ(Listed(picker), (QStringList{"a.alb", "aa.alb", "B.ALB", "c.~alb"}));
  ASSERT_TRUE(QFile::remove(folder.File("B.ALB")));
  ASSERT_TRUE(ListsSoon(picker, 3));
  EXPECT_EQ(Listed(picker), (QStringList{"a.alb", "aa.alb", "c.~alb"}));
}

TEST_F(FilePickerFolder, SelectionFillsTheEditBoxAndIsReported) {
  TFilePicker picker(nullptr, &shell, &dialogs);
  picker.SetFilter("*.alb;*.~alb");
  picker.BrowseTo(folder.Path());
  ASSERT_TRUE(ListsSoon(picker, 3));
  int changed = 0;
  QObject::connect(&picker, &TFilePicker::SelectionChanged, [&] { ++changed; });

  QAbstractItemModel* model = picker.List()->model();
  const QModelIndex root = picker.List()->rootIndex();
  QItemSelectionModel* selection = picker.List()->selectionModel();
  selection->select(model->index(2, 0, root), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  selection->select(model->index(1, 0, root), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(picker.FileEdit()->text(), "B.ALB") << "the first selected in list order";
  EXPECT_EQ(picker.SelectedFiles(), (QStringList{folder.File("B.ALB"), folder.File("c.~alb")}));

  selection->clearSelection();
  EXPECT_EQ(picker.FileEdit()->text(), "B.ALB") << "nothing selected leaves the text";
  EXPECT_TRUE(picker.SelectedFiles().isEmpty());
}

TEST_F(FilePickerFolder, ThumbnailStyleSharesTheSelection) {
  TFilePicker picker(nullptr, &shell, &dialogs);
  picker.BrowseTo(folder.Path());
  ASSERT_TRUE(ListsSoon(picker, 4));
  picker.SetViewStyle(TFilePicker::vsThumbnails);
  EXPECT_EQ(picker.ViewStyle(), TFilePicker::vsThumbnails);
  QListView* thumbs = picker.ThumbnailList();
  EXPECT_EQ(thumbs->rootIndex(), picker.List()->rootIndex());
  thumbs->selectionModel()->select(thumbs->model()->index(0, 0, thumbs->rootIndex()),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(picker.SelectedFiles(), QStringList{folder.File("a.alb")});
}

TEST_F(FilePickerFolder, ColumnsCanBeHiddenButNotTheName) {
  TFilePicker picker(nullptr, &shell, &dialogs);
  std::unique_ptr<QMenu> menu(picker.ColumnMenu());
  QStringList texts;
  for (QAction* item : menu->actions()) texts << item->text();
  EXPECT_EQ(texts, (QStringList{"Size", "Type", "Date Modified"}));
  menu->actions()[0]->trigger();
  EXPECT_TRUE(picker.List()->isColumnHidden(1));
  std::unique_ptr<QMenu> again(picker.ColumnMenu());
  EXPECT_FALSE(again->actions()[0]->isChecked());
  again->actions()[0]->trigger();
  EXPECT_FALSE(picker.List()->isColumnHidden(1));
}

TEST_F(FilePickerFolder, BackAndNextFollowTheFoldersShown) {
  ASSERT_TRUE(QDir(folder.Path()).mkdir("one"));
  ASSERT_TRUE(QDir(folder.Path()).mkdir("two"));
  TFilePicker picker(nullptr, &shell, &dialogs);
  QStringList roots;
  QObject::connect(&picker, &TFilePicker::RootChanged, [&](const QString& folder) { roots << folder; });
  auto* back = picker.findChild<QToolButton*>("ToolButton1");
  auto* next = picker.findChild<QToolButton*>("ToolButton2");
  ASSERT_TRUE(back && next);
  EXPECT_FALSE(back->isEnabled());

  EXPECT_FALSE(picker.BrowseTo(folder.File("a.alb"))) << "a file is no folder";
  EXPECT_FALSE(picker.BrowseTo(folder.File("missing")));
  picker.BrowseTo(folder.Path());
  picker.BrowseTo(folder.File("one"));
  picker.BrowseTo(folder.File("two"));
  EXPECT_EQ(roots, (QStringList{folder.Path(), folder.File("one"), folder.File("two")}));
  EXPECT_TRUE(back->isEnabled());
  EXPECT_FALSE(next->isEnabled());

  back->click();
  EXPECT_EQ(picker.SelectedFolder(), folder.File("one"));
  EXPECT_TRUE(next->isEnabled());
  const QModelIndex treeCurrent = picker.Tree()->currentIndex();
  EXPECT_EQ(treeCurrent.data(Qt::DisplayRole).toString(), "one") << "the tree follows the history";
  back->click();
  EXPECT_EQ(picker.SelectedFolder(), folder.Path());
  EXPECT_FALSE(back->isEnabled());

  picker.BrowseTo(folder.File("e.alb"));
  EXPECT_FALSE(next->isEnabled()) << "a new folder after going back drops the forward part";
  back->click();
  EXPECT_EQ(picker.SelectedFolder(), folder.Path());
  next->click();
  EXPECT_EQ(picker.SelectedFolder(), folder.File("e.alb"));
  ASSERT_TRUE(ListsSoon(picker, 1));
  EXPECT_EQ(Listed(picker), QStringList{"inner.alb"});
}

TEST_F(FilePickerFolder, ChoosingAFolderInTheTreeShowsItsFiles) {
  TFilePicker picker(nullptr, &shell, &dialogs);
  picker.BrowseTo(folder.Path());
  QTreeView* tree = picker.Tree();
  tree->expand(tree->currentIndex());
  ASSERT_TRUE(test::PumpUntil([&] { return tree->model()->rowCount(tree->currentIndex()) == 1; }, 10000));
  tree->setCurrentIndex(tree->model()->index(0, 0, tree->currentIndex()));
  EXPECT_EQ(picker.SelectedFolder(), folder.File("e.alb"));
  EXPECT_TRUE(ListsSoon(picker, 1));
}

// The tree of the music, web and CD dialogs: dot folders (the programs' own) are not
// listed, and a name three levels down is readable: the tree has room and its column is as
// wide as the names it shows.
TEST_F(FilePickerFolder, TheTreeHidesDotFoldersAndHasRoomForDeepNames) {
  const QString deep = "a folder name of some length three levels down";
  ASSERT_TRUE(QDir(folder.Path()).mkpath(".cache/inner"));
  ASSERT_TRUE(QDir(folder.Path()).mkpath("Pictures/Holidays/" + deep));
  TFilePicker picker(nullptr, &shell, &dialogs);
  picker.resize(640, 400);
  picker.show();
  picker.BrowseTo(folder.File("Pictures/Holidays"));
  QTreeView* tree = picker.Tree();
  const QModelIndex base = static_cast<QFileSystemModel*>(tree->model())->index(folder.Path());
  tree->expand(base);
  tree->expand(tree->currentIndex());
  ASSERT_TRUE(test::PumpUntil([&] { return tree->model()->rowCount(tree->currentIndex()) == 1; }, 10000));
  ASSERT_TRUE(test::PumpUntil([&] { return tree->model()->rowCount(base) >= 2; }, 10000));
  test::PumpUntil([] { return false; }, 100);
  QStringList names;
  for (int r = 0; r < tree->model()->rowCount(base); ++r) names << tree->model()->index(r, 0, base).data().toString();
  EXPECT_FALSE(names.contains(".cache")) << names.join(", ").toStdString();
  EXPECT_TRUE(names.contains("Pictures"));
  EXPECT_GE(tree->width(), 200);
  const QModelIndex deepRow = tree->model()->index(0, 0, tree->currentIndex());
  ASSERT_EQ(deepRow.data().toString(), deep);
  const QRect row = tree->visualRect(deepRow);
  const int textWidth = tree->fontMetrics().horizontalAdvance(deep);
  EXPECT_GE(tree->header()->sectionSize(0), row.left() + tree->horizontalScrollBar()->value() + textWidth)
      << "the column holds the whole name";
}

// Opened on a folder whose tree is not read yet, the rows of the folders above it come in
// after the picker shows and push its row down; the row is still in sight once they are
// all in, as the dialogs open on the folder last used.
TEST_F(FilePickerFolder, OpensWithTheShownFolderInSight) {
  const QString home = folder.File("home");
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(QDir().mkpath(home + QString("/Folder %1").arg(i, 2, 10, QChar('0'))));
  ASSERT_TRUE(QDir().mkpath(home + "/Pictures"));
  TFilePicker picker(nullptr, &shell, &dialogs);
  picker.resize(560, 300);
  picker.show();
  ASSERT_TRUE(picker.BrowseTo(home + "/Pictures"));
  QTreeView* tree = picker.Tree();
  auto* model = static_cast<QFileSystemModel*>(tree->model());
  ASSERT_TRUE(test::PumpUntil([&] { return model->rowCount(model->index(home)) == 31; }, 10000));
  test::PumpUntil([] { return false; }, 300);
  EXPECT_EQ(model->filePath(tree->currentIndex()), home + "/Pictures");
  // Up and down only: the tree scrolls sideways for the long names above.
  const QRect row = tree->visualRect(tree->currentIndex());
  EXPECT_TRUE(row.top() >= 0 && row.bottom() < tree->viewport()->height())
      << "the row at " << row.top() << ", the tree " << tree->viewport()->height() << " high";
}

// In a list as narrow as the music and CD dialogs give it, the file names are readable:
// the size, type and date columns do not squeeze the name column to nothing.
TEST_F(FilePickerFolder, ANarrowListStillShowsTheNames) {
  const QString name = "holiday tune.mp3";
  test::WriteAll(folder.File(name), QByteArray("x"));
  TFilePicker picker(nullptr, &shell, &dialogs);
  picker.SetFilter("*.wav;*.mp3");
  picker.resize(560, 300);
  picker.show();
  picker.BrowseTo(folder.Path());
  ASSERT_TRUE(ListsSoon(picker, 1));
  QTreeView* list = picker.List();
  ASSERT_LT(list->viewport()->width(), 400);
  EXPECT_GE(list->header()->sectionSize(0), list->fontMetrics().horizontalAdvance(name) + 24)
      << list->header()->sectionSize(0);
}

TEST_F(FilePickerFolder, NewFolderFromTheTreeMenuIsNumberedAndRenamed) {
  TFilePicker picker(nullptr, &shell, &dialogs);
  picker.show();
  picker.BrowseTo(folder.Path());
  std::unique_ptr<QMenu> menu(picker.VETContextMenu(folder.Path()));
  ASSERT_FALSE(menu->actions().isEmpty());
  QAction* item = menu->actions().first();
  EXPECT_EQ(item->text(), "New Folder") << "the item stands at the top of the menu";
  item->trigger();
  EXPECT_FALSE(QFileInfo(folder.File("New Folder")).exists()) << "made after the menu has closed";
  ASSERT_TRUE(test::PumpUntil([&] { return QFileInfo(folder.File("New Folder")).isDir(); }, 5000));
  EXPECT_EQ(picker.Tree()->currentIndex().data().toString(), "New Folder");
  EXPECT_NE(picker.Tree()->indexWidget(picker.Tree()->currentIndex()), nullptr) << "renaming starts at once";

  EXPECT_EQ(picker.CreateNewFolder(folder.Path()), folder.File("New Folder (2)"));
  EXPECT_TRUE(QFileInfo(folder.File("New Folder (2)")).isDir());
  EXPECT_TRUE(dialogs.History().empty());
}

TEST_F(FilePickerFolder, NewFolderThatCannotBeMadeIsToldAndNothingElseChanges) {
  TFilePicker picker(nullptr, &shell, &dialogs);
  dialogs.Answer(mrOk);
  EXPECT_EQ(picker.CreateNewFolder(folder.File("gone")), QString());
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts().first().contains("Could not create a new folder")) << dialogs.MessageTexts().first().toStdString();

  if (geteuid() == 0) return;  // root writes into read-only folders
  ASSERT_TRUE(QDir(folder.Path()).mkdir("locked"));
  QFile::setPermissions(folder.File("locked"), QFile::ReadOwner | QFile::ExeOwner);
  dialogs.Answer(mrOk);
  EXPECT_EQ(picker.CreateNewFolder(folder.File("locked")), QString());
  EXPECT_EQ(dialogs.MessageTexts().size(), 2);
  EXPECT_FALSE(QFileInfo(folder.File("locked/New Folder")).exists());
  QFile::setPermissions(folder.File("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(FilePickerFolder, OpenHandsTheSelectedFilesToTheDesktop) {
  TFilePicker picker(nullptr, &shell, &dialogs);
  picker.SetFilter("*.jpg");
  picker.BrowseTo(folder.Path());
  ASSERT_TRUE(ListsSoon(picker, 1));
  std::unique_ptr<QMenu> empty(picker.VelexContextMenu());
  ASSERT_EQ(empty->actions().size(), 2);
  EXPECT_FALSE(empty->actions()[0]->isEnabled()) << "nothing selected: nothing to open";

  const QModelIndex first = picker.List()->model()->index(0, 0, picker.List()->rootIndex());
  picker.List()->selectionModel()->select(first, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  std::unique_ptr<QMenu> menu(picker.VelexContextMenu());
  EXPECT_EQ(menu->actions()[0]->text(), "Open");
  EXPECT_TRUE(menu->actions()[0]->isEnabled());
  menu->actions()[0]->trigger();
  EXPECT_EQ(shell.Opened, QStringList{folder.File("d.jpg")});

  emit picker.List()->doubleClicked(first);
  EXPECT_EQ(shell.Opened.size(), 2) << "double click opens too";

  shell.Result = false;
  dialogs.Answer(mrOk);
  picker.OpenSelected();
  ASSERT_EQ(dialogs.MessageTexts().size(), 1) << "a file no program takes is told";
  EXPECT_TRUE(dialogs.MessageTexts().first().contains("d.jpg"));
}

TEST_F(FilePickerFolder, MoveToTrashAsksFirst) {
  TFilePicker picker(nullptr, &shell, &dialogs);
  picker.SetFilter("*.jpg");
  picker.BrowseTo(folder.Path());
  ASSERT_TRUE(ListsSoon(picker, 1));
  EXPECT_EQ(picker.TrashSelected(), 0) << "nothing selected: nothing asked";
  EXPECT_TRUE(dialogs.History().empty());
  picker.List()->selectionModel()->select(picker.List()->model()->index(0, 0, picker.List()->rootIndex()),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);

  dialogs.Answer(mrNo);
  EXPECT_EQ(picker.TrashSelected(), 0);
  EXPECT_TRUE(QFileInfo::exists(folder.File("d.jpg"))) << "No keeps the file";
  ASSERT_EQ(dialogs.History().size(), 1u);
  EXPECT_EQ(dialogs.History()[0].message.Text, "Move \"d.jpg\" to the Trash?");

  // A user without a trash folder yet, whose trash lies on the sandbox's file system.
  TempFolder data;
  const QByteArray oldData = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", data.Path().toLocal8Bit());
  dialogs.Answer(mrYes);
  EXPECT_EQ(picker.TrashSelected(), 1);
  if (oldData.isEmpty())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", oldData);
  EXPECT_FALSE(QFileInfo::exists(folder.File("d.jpg")));
  EXPECT_TRUE(QFileInfo::exists(data.File("Trash/files/d.jpg"))) << "in the user's trash, made on demand";
  EXPECT_TRUE(QFileInfo::exists(data.File("Trash/info/d.jpg.trashinfo")));
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("files/d.jpg"))) << "never beside the program";
  EXPECT_EQ(dialogs.History().size(), 2u);
}

TEST(FilePickerTypes, TypeNamesComeFromTheExtensionAlone) {
  TempFolder folder;
  test::WriteAll(folder.File("plain.alb"), "");
  test::WriteAll(folder.File("looks-like-pdf.alb"), "%PDF-1.4\n");
  test::WriteAll(folder.File("photo.JPG"), "not a picture");
  test::WriteAll(folder.File("README"), "text");
  TFileTypeProvider& types = FileTypes();
  EXPECT_EQ(types.type(QFileInfo(folder.File("looks-like-pdf.alb"))), types.type(QFileInfo(folder.File("plain.alb"))))
      << "the content is never read";
  EXPECT_EQ(types.type(QFileInfo(folder.File("photo.JPG"))), types.type(QFileInfo("/nowhere/x.jpg")))
      << "one name per extension, whatever its case";
  EXPECT_FALSE(types.type(QFileInfo(folder.File("photo.JPG"))).isEmpty());
  EXPECT_EQ(types.type(QFileInfo(folder.File("README"))), "File");
  EXPECT_EQ(types.type(QFileInfo(folder.Path())), QFileIconProvider().type(QFileInfo(folder.Path())));
}

TEST(FilePickerTrash, OnlyTrashFoldersCountAsTrash) {
  const struct {
    const char* path;
    bool trash;
  } cases[] = {
      {"/home/u/.local/share/Trash/files/a.jpg", true},
      {"/media/stick/.Trash-1000/files/a.jpg", true},
      {"/media/stick/.Trash/1000/files/a.jpg", true},
      {"files/a.jpg", false},
      {"/work/files/a.jpg", false},
      {"/home/u/Trash/a.jpg", false},
      {"/home/u/.local/share/Trash/info/a.jpg", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTrashPlace(c.path), c.trash) << c.path;
}

TEST(FilePickerBadInput, AFolderOfTenThousandFilesFillsInWithoutBlocking) {
  TempFolder folder;
  for (int i = 0; i < 10000; ++i) {
    QFile file(folder.File(QStringLiteral("f%1.%2").arg(i, 5, 10, QChar('0')).arg(i % 2 ? "alb" : "jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  FakeDialogs dialogs;
  TFilePicker picker(nullptr, nullptr, &dialogs);
  picker.SetFilter("*.alb");
  picker.resize(600, 400);
  picker.show();
  ASSERT_TRUE(picker.BrowseTo(folder.Path()));
  EXPECT_TRUE(ListsSoon(picker, 5000, 60000));
  EXPECT_EQ(Listed(picker).first(), "f00001.alb");
}

TEST(FilePickerBadInput, UnreadableFoldersLinkLoopsAndVanishingFolders) {
  TempFolder folder;
  FakeDialogs dialogs;
  TFilePicker picker(nullptr, nullptr, &dialogs);
  picker.SetFilter("*.alb");

  // A link to its own folder: a folder, so never listed, and the tree may open it forever
  // one level at a time.
  ASSERT_TRUE(QDir(folder.Path()).mkdir("loop"));
  Touch(folder.File("loop/a.alb"));
  ASSERT_TRUE(QFile::link(folder.File("loop"), folder.File("loop/self")));
  // Two links pointing at each other lead nowhere.
  ASSERT_TRUE(QFile::link(folder.File("loop/y.alb"), folder.File("loop/x.alb")));
  ASSERT_TRUE(QFile::link(folder.File("loop/x.alb"), folder.File("loop/y.alb")));
  ASSERT_TRUE(picker.BrowseTo(folder.File("loop/self/self/self")));
  EXPECT_TRUE(test::PumpUntil([&] { return Listed(picker).contains("a.alb"); }, 10000));
  Settle();
  EXPECT_FALSE(Listed(picker).contains("self"));

  if (geteuid() != 0) {
    ASSERT_TRUE(QDir(folder.Path()).mkdir("closed"));
    Touch(folder.File("closed/hidden.alb"));
    QFile::setPermissions(folder.File("closed"), QFile::WriteOwner);
    EXPECT_TRUE(picker.BrowseTo(folder.File("closed")));
    Settle();
    EXPECT_EQ(picker.ListedCount(), 0) << "an unreadable folder lists nothing";
    QFile::setPermissions(folder.File("closed"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  ASSERT_TRUE(QDir(folder.Path()).mkdir("doomed"));
  ASSERT_TRUE(QDir(folder.Path()).mkdir("neighbour"));
  Touch(folder.File("doomed/z.alb"));
  Touch(folder.File("neighbour/n.alb"));
  ASSERT_TRUE(picker.BrowseTo(folder.File("doomed")));
  ASSERT_TRUE(ListsSoon(picker, 1));
  // The tree knows the folder's neighbours, so losing the folder could make one current.
  QTreeView* tree = picker.Tree();
  const QModelIndex sandbox = tree->currentIndex().parent();
  tree->expand(sandbox);
  ASSERT_TRUE(test::PumpUntil([&] { return tree->model()->rowCount(sandbox) >= 3; }, 10000));
  ASSERT_TRUE(QDir(folder.File("doomed")).removeRecursively());
  EXPECT_TRUE(test::PumpUntil([&] { return picker.SelectedFolder() == folder.Path(); }, 10000))
      << "a removed folder gives way to the one above it";
  EXPECT_TRUE(Listed(picker).isEmpty()) << "the sandbox holds only folders";
}

// The tree's model reads folders on a thread of its own. A listing of the sandbox read just
// before the shown folder was made may reach it after the folder is shown (a loaded machine
// is slow to hand it over): the model then drops the folder's row for a moment, and the
// tree makes a neighbour current. The list stays with the folder the user chose, and the
// tree comes back to it.
TEST(FilePickerBadInput, ALateListingOfTheTreeThatMissesTheShownFolder) {
  TempFolder folder;
  FakeDialogs dialogs;
  TFilePicker picker(nullptr, nullptr, &dialogs);
  picker.SetFilter("*.alb");
  for (const char* name : {"above", "shown", "below"}) ASSERT_TRUE(QDir(folder.Path()).mkdir(name));
  Touch(folder.File("above/1.alb"));
  Touch(folder.File("above/2.alb"));
  Touch(folder.File("shown/s.alb"));
  ASSERT_TRUE(picker.BrowseTo(folder.File("shown")));
  ASSERT_TRUE(ListsSoon(picker, 1));
  QTreeView* tree = picker.Tree();
  auto* model = static_cast<QFileSystemModel*>(tree->model());
  const QModelIndex sandbox = model->index(folder.Path());
  ASSERT_TRUE(test::PumpUntil([&] { return model->rowCount(sandbox) == 3; }, 10000));
  auto treeOnShown = [&] { return model->filePath(tree->currentIndex()) == folder.File("shown"); };
  ASSERT_TRUE(test::PumpUntil(treeOnShown, 10000));

  // What the model's thread hands over for a listing read before "shown" was made.
  if (!QMetaObject::invokeMethod(model, "_q_directoryChanged", Q_ARG(QString, folder.Path()),
                                 Q_ARG(QStringList, QStringList({"above", "below"}))))
    GTEST_SKIP() << "this Qt takes the listings of its folder model another way";
  EXPECT_EQ(picker.SelectedFolder(), folder.File("shown"));
  EXPECT_TRUE(test::PumpUntil(treeOnShown, 10000)) << "the tree comes back to the shown folder";
  Settle();
  EXPECT_EQ(picker.SelectedFolder(), folder.File("shown"));
  EXPECT_EQ(Listed(picker), QStringList{"s.alb"});
}

}  // namespace
}  // namespace velmora
