#include "pickers/Folderlist.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QTreeView>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "album/AlbumThumbStore.h"
#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "foundations/PictureFormats.h"
#include "foundations/ReducedDecode.h"
#include "foundations/ThumbFile.h"
#include "testsupport/FakeDialogs.h"
#include "pickers/Thumblist.h"
#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

using test::FakeDialogs;
using test::PumpUntil;
using test::TempFolder;

const QString kCloseQuestion =
    "You have not added any pictures to your album, do you want to go back and add some?";

TEST(PickerShowsItem, FormatMasksAndFolders) {
  const QStringList jpegs{"*.jpg", "*.jpeg"};
  const QStringList all{"*.*"};
  struct Case {
    const char* name;
    const char* item;
    bool folder;
    QStringList masks;
    bool shown;
  } cases[] = {
      {"extension in the masks", "a.jpg", false, jpegs, true},
      {"extension in another case", "B.JPEG", false, jpegs, true},
      {"extension not in the masks", "a.png", false, jpegs, false},
      {"only the last extension counts", "a.jpg.txt", false, jpegs, false},
      {"no extension", "README", false, jpegs, false},
      {"folder named like a picture", "trip.jpg", true, jpegs, false},
      {"every file with *.*", "notes.txt", false, all, true},
      {"a file without extension with *.*", "README", false, all, true},
      {"never a folder, even with *.*", "photos", true, all, false},
      {"no masks", "a.jpg", false, {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PickerShowsItem(c.item, c.folder, c.masks), c.shown) << c.name;
}

TEST(PickerMasks, SplitsAndDropsScreenSavers) {
  EXPECT_EQ(PickerMasks("*.jpg;*.scr;*.BMP"), (QStringList{"*.jpg", "*.BMP"}));
  EXPECT_EQ(PickerMasks("*.SCR"), QStringList{});
  EXPECT_EQ(PickerMasks("*.*"), QStringList{"*.*"});
}

TEST(PickerOpeningGeometry, InsideTheWorkAreaWithItsFrame) {
  const QRect work(0, 30, 1920, 1050);  // a panel above
  const QMargins frame(4, 28, 4, 4);
  struct Case {
    const char* name;
    QSize stored;
    QRect expected;
  } cases[] = {
      {"as tall as the screen: held to the work area", {760, 1080}, {580, 58, 760, 1018}},
      {"small: centred", {752, 515}, {584, 309, 752, 515}},
      {"nothing stored: the design size", {0, 0}, {584, 309, 752, 515}},
      {"wider and taller than the work area", {3000, 2000}, {4, 58, 1912, 1018}},
  };
  for (const Case& c : cases) {
    const QRect g = PickerOpeningGeometry(c.stored, frame, work);
    EXPECT_EQ(g, c.expected) << c.name;
    EXPECT_TRUE(work.contains(g.marginsAdded(frame))) << c.name;
  }
  EXPECT_EQ(PickerOpeningGeometry({760, 1080}, {}, QRect(100, 0, 1280, 994)), QRect(360, 0, 760, 994))
      << "a work area away from the screen's corner";
}

// A sandbox folder with good pictures and every kind of trouble, and the picker over it.
class ImagePicker : public ::testing::Test {
 protected:
  TempFolder temp;
  FakeDialogs dialogs;
  std::unique_ptr<TForm2> picker;

  void SetUp() override {
    test::WritePicture(temp.File("b_good.jpg"), 320, 240, 1);
    test::WritePicture(temp.File("a_small.png"), 40, 30, 2);
    test::WritePicture(temp.File("c_good.bmp"), 200, 150, 3);
    test::WriteAll(temp.File("d_broken.jpg"), QByteArray("\xFF\xD8\xFF garbage", 12));
    test::WriteAll(temp.File("e_empty.jpg"), QByteArray());
    ASSERT_EQ(::mkfifo(QFile::encodeName(temp.File("f_fifo.jpg")).constData(), 0600), 0);
    test::WriteAll(temp.File("notes.txt"), "not a picture");
    ASSERT_TRUE(QDir(temp.Path()).mkdir("sub.jpg"));
    ASSERT_EQ(::symlink(".", QFile::encodeName(temp.File("loop")).constData()), 0);
    picker = std::make_unique<TForm2>(&dialogs);
  }
  void TearDown() override {
    if (picker && picker->isVisible()) {
      picker->AddedCount = std::max(picker->AddedCount, 1);  // no question while tearing down
      picker->done(QDialog::Accepted);
    }
    picker.reset();
    album.reset();
    EXPECT_EQ(dialogs.Unused(), 0u);
  }

  QStringList Names() const {
    QStringList names;
    const QModelIndex root = picker->ListRoot();
    for (int r = 0; r < picker->ListModel()->rowCount(root); ++r)
      names << picker->ListModel()->index(r, 0, root).data().toString();
    names.sort();
    return names;
  }
  bool Listed(const QStringList& expected) {
    return PumpUntil([&] { return Names() == expected; }, 10000);
  }
  // An open album that the picker hands its files to.
  AlbumThumbStore store;
  std::unique_ptr<TPicturelist> album;
  TPicturelist& OpenAlbum() {
    album = std::make_unique<TPicturelist>();
    album->SetThumbStore(&store);
    album->SetDialogs(&dialogs);
    picker->MainForm = [this] { return album.get(); };
    return *album;
  }
  void ShowAt(const QString& folder) {
    picker->show();
    picker->BrowseTo(folder);
  }
  void Select(const QStringList& names) {
    QItemSelectionModel* selection = picker->List()->selectionModel();
    selection->clearSelection();
    const QModelIndex root = picker->ListRoot();
    for (int r = 0; r < picker->ListModel()->rowCount(root); ++r) {
      const QModelIndex i = picker->ListModel()->index(r, 0, root);
      if (names.contains(i.data().toString())) selection->select(i, QItemSelectionModel::Select);
    }
  }
};

const QStringList kPictures{"a_small.png", "b_good.jpg", "c_good.bmp", "d_broken.jpg", "e_empty.jpg", "f_fifo.jpg"};

TEST_F(ImagePicker, FormatBoxFollowsTheRegistry) {
  QComboBox* box = picker->FilterBox();
  const QStringList parts = PictureFilter({true, false, true}).split('|');
  ASSERT_EQ(box->count(), parts.size() / 2 + 1);
  for (int i = 0; i < parts.size() / 2; ++i) {
    EXPECT_EQ(box->itemText(i), parts[2 * i]);
    EXPECT_EQ(box->itemData(i).toString(), parts[2 * i + 1]);
  }
  EXPECT_EQ(box->itemData(box->count() - 1).toString(), "*.*");
  EXPECT_EQ(box->currentIndex(), 0);
  EXPECT_TRUE(picker->FilterMasks.contains("*.jpg"));
  EXPECT_FALSE(picker->FilterMasks.contains("*.scr"));
}

TEST_F(ImagePicker, ListsPicturesNeverFoldersAndEveryFileWithAllFiles) {
  ShowAt(temp.Path());
  ASSERT_TRUE(Listed(kPictures)) << Names().join(", ").toStdString();

  picker->FilterBox()->setCurrentIndex(picker->FilterBox()->count() - 1);  // *.*
  QStringList everything = kPictures;
  everything << "notes.txt";
  everything.sort();
  EXPECT_TRUE(Listed(everything)) << Names().join(", ").toStdString();

  picker->FilterBox()->setCurrentIndex(picker->FilterBox()->findData("*.png"));
  EXPECT_TRUE(Listed({"a_small.png"})) << Names().join(", ").toStdString();
}

TEST_F(ImagePicker, ThumbnailsArriveAndBrokenFilesGetTheCross) {
  picker->ThumbSizeBox()->setCurrentIndex(1);  // small: 70
  ASSERT_EQ(picker->ThumbBox(), QSize(70, 70));
  ShowAt(temp.Path());
  ASSERT_TRUE(Listed(kPictures));
  // Ask as the view does for the items it shows.
  const QModelIndex root = picker->ListRoot();
  for (int r = 0; r < picker->ListModel()->rowCount(root); ++r)
    picker->ListModel()->index(r, 0, root).data(Qt::DecorationRole);
  auto made = [&] {
    for (const QString& name : kPictures)
      if (picker->ThumbnailOf(temp.File(name)).isNull()) return false;
    return true;
  };
  ASSERT_TRUE(PumpUntil(made, 20000));
  const QImage cross = FitIntoBox(MissingPictureBitmap(), 70, 70).Image().convertToFormat(QImage::Format_RGB32);
  for (const QString& name : kPictures) {
    const QImage thumb = picker->ThumbnailOf(temp.File(name)).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(thumb.size(), QSize(70, 70)) << name.toStdString();
    const bool broken = name.startsWith("d_") || name.startsWith("e_") || name.startsWith("f_");
    EXPECT_EQ(thumb == cross, broken) << name.toStdString();
  }
  // What the list shows now is the thumbnail.
  // (The proxy's indexes last only until its next change: asked again.)
  const QModelIndex first = picker->ListModel()->index(0, 0, picker->ListRoot());
  EXPECT_EQ(first.data(Qt::DecorationRole).value<QIcon>().pixmap(70, 70).toImage(),
            picker->ThumbnailOf(temp.File("a_small.png")).toImage());
}

TEST_F(ImagePicker, ShownAgainAPictureChangedMeanwhileShowsItsNewContent) {
  const QString folder = temp.File("changing"), file = folder + "/p.png";
  ASSERT_TRUE(QDir().mkdir(folder));
  auto paint = [&](QRgb colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(file));
  };
  auto centre = [&] {
    picker->ListModel()->index(0, 0, picker->ListRoot()).data(Qt::DecorationRole);
    EXPECT_TRUE(PumpUntil([&] { return !picker->ThumbnailOf(file).isNull(); }));
    return picker->ThumbnailOf(file).toImage().pixelColor(50, 50);
  };
  paint(qRgb(255, 0, 0));
  ShowAt(folder);
  ASSERT_TRUE(Listed({"p.png"}));
  EXPECT_EQ(centre(), QColor(255, 0, 0));
  picker->AddedCount = 1;
  picker->done(QDialog::Accepted);
  paint(qRgb(0, 0, 255));
  picker->show();
  EXPECT_EQ(centre(), QColor(0, 0, 255));
}

TEST_F(ImagePicker, PicturesTheAlbumHoldsComeFromItsStore) {
  // Both files are broken: a thumbnail that is not the cross came from the album's store.
  const QString pictures = temp.File("held"), thumbs = temp.File("thumbs");
  ASSERT_TRUE(QDir().mkdir(pictures));
  ASSERT_TRUE(QDir().mkdir(thumbs));
  test::WriteAll(pictures + "/held.jpg", "broken");
  test::WriteAll(pictures + "/other.jpg", "broken");
  AlbumThumbStore albumStore;
  TThumbFile* file = albumStore.Open(thumbs, false);
  ASSERT_NE(file, nullptr);
  TBitmap red(80, 60, pf24bit);
  red.Fill(0x0000FF);
  ASSERT_EQ(file->AddThumbWithInfo(&red, 640, 480, 100), 0);
  {
    THashIniFile index(AlbumThumbStore::IndexName(thumbs), true);
    QString section, key;
    ThumbIndexNameOf(pictures + "/held.jpg", CDAlbumMode(), section, key);
    index.WriteInteger(section, key, 0);
    index.UpdateFile();
  }
  picker->SetThumbStore(&albumStore);
  picker->SetThumbFileName(AlbumThumbStore::StoreName(thumbs));
  picker->SetThumbIndexName(AlbumThumbStore::IndexName(thumbs));
  ShowAt(pictures);
  ASSERT_TRUE(Listed({"held.jpg", "other.jpg"}));
  const QModelIndex root = picker->ListRoot();
  for (int r = 0; r < 2; ++r) picker->ListModel()->index(r, 0, root).data(Qt::DecorationRole);
  ASSERT_TRUE(PumpUntil([&] {
    return !picker->ThumbnailOf(pictures + "/held.jpg").isNull() && !picker->ThumbnailOf(pictures + "/other.jpg").isNull();
  }));
  EXPECT_EQ(picker->ThumbnailOf(pictures + "/held.jpg").toImage().pixelColor(50, 50), QColor(255, 0, 0));
  EXPECT_EQ(picker->ThumbnailOf(pictures + "/other.jpg").toImage().convertToFormat(QImage::Format_RGB32),
            FitIntoBox(MissingPictureBitmap(), 100, 100).Image().convertToFormat(QImage::Format_RGB32));
}

TEST_F(ImagePicker, AFolderRemovedWhileItsThumbnailsAreMade) {
  const QString sub = temp.File("many");
  ASSERT_TRUE(QDir().mkdir(sub));
  for (int i = 0; i < 40; ++i) test::WritePicture(sub + QString("/p%1.jpg").arg(i, 2, 10, QChar('0')), 800, 600, i);
  ShowAt(sub);
  ASSERT_TRUE(PumpUntil([&] { return picker->ListModel()->rowCount(picker->ListRoot()) == 40; }, 10000));
  const QModelIndex root = picker->ListRoot();
  for (int r = 0; r < 40; ++r) picker->ListModel()->index(r, 0, root).data(Qt::DecorationRole);
  ASSERT_TRUE(QDir(sub).removeRecursively());
  // Every asked-for item settles (made before the removal, or the cross after it), unless
  // the picker noticed the removal first and went up to the parent folder.
  EXPECT_TRUE(PumpUntil([&] {
    if (picker->Folder() == temp.Path()) return true;
    for (int i = 0; i < 40; ++i)
      if (picker->ThumbnailOf(sub + QString("/p%1.jpg").arg(i, 2, 10, QChar('0'))).isNull()) return false;
    return true;
  }, 20000));
  picker->BrowseTo(temp.Path());
  EXPECT_TRUE(Listed(kPictures));
}

TEST_F(ImagePicker, AddingHandsTheFilesToAnIdleAlbumInTheChosenOrder) {
  TPicturelist& album = OpenAlbum();
  ShowAt(temp.Path());
  ASSERT_TRUE(Listed(kPictures));

  // Shown with its first file selected.
  EXPECT_EQ(picker->SelectedFiles(), QStringList{temp.File("a_small.png")});
  Select({});
  EXPECT_FALSE(picker->AddSelectedAction()->isEnabled());
  Select({"c_good.bmp", "a_small.png"});  // selected out of order: added in list order
  EXPECT_TRUE(picker->AddSelectedAction()->isEnabled());
  picker->AddSelectedAction()->trigger();
  EXPECT_EQ(picker->AddedCount, 2);
  EXPECT_EQ(picker->findChild<QLabel*>("Label8")->text(), "2");
  EXPECT_TRUE(picker->PendingFiles.isEmpty());
  album.WaitForThreads();
  ASSERT_TRUE(PumpUntil([&] { return album.GetIdle(); }));

  Select({"b_good.jpg"});
  picker->acAllSelectedExecute();
  album.WaitForThreads();
  ASSERT_TRUE(PumpUntil([&] { return album.GetIdle(); }));
  ASSERT_EQ(album.Count(), 3);
  EXPECT_EQ(album.GetPicture(0)->FileName, temp.File("a_small.png"));
  EXPECT_EQ(album.GetPicture(1)->FileName, temp.File("c_good.bmp"));
  EXPECT_EQ(album.GetPicture(2)->FileName, temp.File("b_good.jpg"));
  EXPECT_EQ(album.GetPageCount(), 3);
  EXPECT_EQ(picker->AddedCount, 3);
}

TEST_F(ImagePicker, WhileTheAlbumLoadsTheFilesWaitForTheNextAdd) {
  TPicturelist& album = OpenAlbum();
  ShowAt(temp.Path());
  ASSERT_TRUE(Listed(kPictures));

  // The list is busy from the start of an add until its end has been handled here.
  album.CreatePictures({temp.File("b_good.jpg")});
  ASSERT_FALSE(album.GetIdle());
  Select({"a_small.png"});
  picker->acAllSelectedExecute();
  EXPECT_EQ(picker->AddedCount, 1);
  EXPECT_EQ(picker->PendingFiles, QStringList{temp.File("a_small.png")});

  ASSERT_TRUE(PumpUntil([&] { return album.GetIdle(); }));
  EXPECT_EQ(album.Count(), 1);
  Select({"c_good.bmp"});
  picker->acAllSelectedExecute();
  EXPECT_EQ(picker->AddedCount, 2);
  EXPECT_TRUE(picker->PendingFiles.isEmpty());
  album.WaitForThreads();
  ASSERT_TRUE(PumpUntil([&] { return album.GetIdle(); }));
  ASSERT_EQ(album.Count(), 3);
  EXPECT_EQ(album.GetPicture(1)->FileName, temp.File("a_small.png"));
  EXPECT_EQ(album.GetPicture(2)->FileName, temp.File("c_good.bmp"));
}

TEST_F(ImagePicker, WithoutAnAlbumTheFilesStayPending) {
  ShowAt(temp.Path());
  ASSERT_TRUE(Listed(kPictures));
  Select({"b_good.jpg", "d_broken.jpg"});
  picker->acAllSelectedExecute();
  EXPECT_EQ(picker->PendingFiles, (QStringList{temp.File("b_good.jpg"), temp.File("d_broken.jpg")}));
  picker->MainForm = [] { return static_cast<TPicturelist*>(nullptr); };
  picker->acAllSelectedExecute();
  EXPECT_EQ(picker->PendingFiles.size(), 4);
  EXPECT_EQ(picker->AddedCount, 4);
}

TEST_F(ImagePicker, DoneWithNothingAddedAsks) {
  struct Case {
    const char* name;
    int added;
    TModalResult answer;  // mrNone: not asked
    bool staysOpen;
  } cases[] = {
      {"nothing added, Yes: back to adding", 0, mrYes, true},
      {"nothing added, No: closes", 0, mrNo, false},
      {"something added: closes without asking", 2, mrNone, false},
  };
  for (const Case& c : cases) {
    picker->show();
    picker->ResetAddedCount();
    picker->AddedCount = c.added;
    const size_t asked = dialogs.History().size();
    if (c.answer != mrNone) dialogs.Answer(c.answer);
    picker->done(QDialog::Accepted);
    EXPECT_EQ(picker->isVisible(), c.staysOpen) << c.name;
    if (c.answer != mrNone) {
      ASSERT_EQ(dialogs.History().size(), asked + 1) << c.name;
      EXPECT_EQ(dialogs.History().back().message.Text, kCloseQuestion) << c.name;
      EXPECT_EQ(dialogs.History().back().message.Type, mtWarning) << c.name;
      EXPECT_EQ(dialogs.History().back().message.Buttons, mbYesNo) << c.name;
    } else {
      EXPECT_EQ(dialogs.History().size(), asked) << c.name;
    }
    if (picker->isVisible()) {
      picker->AddedCount = 1;
      picker->done(QDialog::Accepted);
    }
  }
}

TEST_F(ImagePicker, PreviewNeedsAFunctionAndASelection) {
  ShowAt(temp.Path());
  ASSERT_TRUE(Listed(kPictures));
  Select({"b_good.jpg"});
  EXPECT_FALSE(picker->PreviewAction()->isEnabled());
  QStringList shown;
  picker->SetPreview([&](const QString& path) { shown << path; });
  EXPECT_TRUE(picker->PreviewAction()->isEnabled());
  picker->PreviewAction()->trigger();
  EXPECT_EQ(shown, QStringList{temp.File("b_good.jpg")});
  picker->List()->selectionModel()->clearSelection();
  EXPECT_FALSE(picker->PreviewAction()->isEnabled());
}

TEST_F(ImagePicker, SelectAllCountsEveryListedFile) {
  ShowAt(temp.Path());
  ASSERT_TRUE(Listed(kPictures));
  picker->SelectAllAction()->trigger();
  EXPECT_EQ(picker->SelectedFiles().size(), kPictures.size());
  EXPECT_EQ(picker->findChild<QLabel*>("Label6")->text(), QString::number(kPictures.size()));
  // The same selection in every view style.
  for (auto style : {TForm2::vsDetails, TForm2::vsList, TForm2::vsThumbnails}) {
    picker->SetViewStyle(style);
    EXPECT_EQ(picker->SelectedFiles().size(), kPictures.size()) << int(style);
  }
}

TEST_F(ImagePicker, NewFolderAndHistory) {
  EXPECT_EQ(picker->NewFolder(temp.Path()), temp.File("New Folder"));
  EXPECT_EQ(picker->NewFolder(temp.Path()), temp.File("New Folder (2)"));
  EXPECT_EQ(picker->NewFolder(temp.File("missing")), QString());

  ShowAt(temp.Path());
  picker->BrowseTo(temp.File("New Folder"));
  picker->BrowseTo(temp.File("New Folder (2)"));
  EXPECT_EQ(picker->Folder(), temp.File("New Folder (2)"));
  picker->ToolButton5Click();
  EXPECT_EQ(picker->Folder(), temp.File("New Folder"));
  picker->ToolButton5Click();
  EXPECT_EQ(picker->Folder(), temp.Path());
  picker->ToolButton6Click();
  EXPECT_EQ(picker->Folder(), temp.File("New Folder"));
  picker->BrowseTo(temp.File("not there"));  // ignored
  EXPECT_EQ(picker->Folder(), temp.File("New Folder"));
}

TEST_F(ImagePicker, ShownAgainStartsFromTheFirstFileNotTheFilesAddedLastTime) {
  TPicturelist& album = OpenAlbum();
  ShowAt(temp.Path());
  ASSERT_TRUE(Listed(kPictures));
  Select({"b_good.jpg", "c_good.bmp"});
  picker->acAllSelectedExecute();
  album.WaitForThreads();
  ASSERT_TRUE(PumpUntil([&] { return album.GetIdle(); }));
  picker->done(QDialog::Accepted);

  // The opener shows it again on the same folder.
  picker->ResetAddedCount();
  picker->BrowseTo(temp.Path());
  picker->show();
  ASSERT_TRUE(PumpUntil([&] { return picker->SelectedFiles() == QStringList{temp.File("a_small.png")}; }))
      << picker->SelectedFiles().join(", ").toStdString();
  picker->AddSelectedAction()->trigger();
  album.WaitForThreads();
  ASSERT_TRUE(PumpUntil([&] { return album.GetIdle(); }));
  EXPECT_EQ(picker->AddedCount, 1);
  ASSERT_EQ(album.Count(), 3);
  EXPECT_EQ(album.GetPicture(2)->FileName, temp.File("a_small.png"));
}

TEST_F(ImagePicker, APictureWrittenAnewWhileShownGetsANewThumbnail) {
  const QString folder = temp.File("changing");
  ASSERT_TRUE(QDir().mkdir(folder));
  struct Case {
    const char* name;
    bool inPlace;  // written over the old file, else a new file renamed over it
  } cases[] = {{"replaced by a rename", false}, {"written in place", true}};
  int second = 0;
  auto paint = [&](const QString& file, QRgb colour, bool inPlace) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    const QString target = inPlace ? file : folder + "/new.tmp.png";
    ASSERT_TRUE(image.save(target, "PNG"));
    // A time of its own, whatever the file system's clock resolution.
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(1600000000 + 100 * ++second), QFileDevice::FileModificationTime));
    f.close();
    if (!inPlace) {
      ASSERT_EQ(::rename(QFile::encodeName(target).constData(), QFile::encodeName(file).constData()), 0);
    }
  };
  auto centre = [&](const QString& file) {
    const int row = picker->ListModel()->match(picker->ListModel()->index(0, 0), Qt::DisplayRole, QFileInfo(file).fileName(), 1, Qt::MatchExactly).value(0).row();
    picker->ListModel()->index(row, 0).data(Qt::DecorationRole);
    return picker->ThumbnailOf(file).isNull() ? QColor() : picker->ThumbnailOf(file).toImage().pixelColor(50, 50);
  };
  for (const Case& c : cases) paint(folder + "/" + c.name + ".png", qRgb(255, 0, 0), true);
  ShowAt(folder);
  ASSERT_TRUE(Listed({"replaced by a rename.png", "written in place.png"}));
  for (const Case& c : cases) {
    const QString file = folder + "/" + c.name + ".png";
    EXPECT_TRUE(PumpUntil([&] { return centre(file) == QColor(255, 0, 0); })) << c.name;
    paint(file, qRgb(0, 0, 255), c.inPlace);
    EXPECT_TRUE(PumpUntil([&] { return centre(file) == QColor(0, 0, 255); }, 60000)) << c.name;
  }
}

TEST_F(ImagePicker, ANameThatIsNotValidTextIsListedAndOpens) {
  const QString folder = temp.File("raw");
  ASSERT_TRUE(QDir().mkdir(folder));
  test::WritePicture(folder + "/plain.png", 40, 30, 4);
  const QByteArray raw = QFile::encodeName(folder) + "/caf\xE9.png";
  ASSERT_EQ(::link(QFile::encodeName(folder + "/plain.png").constData(), raw.constData()), 0);
  struct Unlink {
    QByteArray path;
    ~Unlink() { ::unlink(path.constData()); }  // the temporary folder's removal cannot name it
  } unlink{raw};

  ShowAt(folder);
  ASSERT_TRUE(Listed({"caf\uFFFD.png", "plain.png"})) << Names().join(", ").toStdString();
  QStringList previewed;
  picker->SetPreview([&](const QString& path) { previewed << path; });
  Select({"caf\uFFFD.png"});
  ASSERT_EQ(picker->SelectedFiles().size(), 1);
  const QString file = picker->SelectedFiles().first();
  picker->ListModel()->index(0, 0).data(Qt::DecorationRole);
  ASSERT_TRUE(PumpUntil([&] { return !picker->ThumbnailOf(file).isNull(); }));
  EXPECT_NE(picker->ThumbnailOf(file).toImage().convertToFormat(QImage::Format_RGB32),
            FitIntoBox(MissingPictureBitmap(), 100, 100).Image().convertToFormat(QImage::Format_RGB32));
  picker->PreviewAction()->trigger();
  ASSERT_EQ(previewed.size(), 1);
  EXPECT_EQ(test::ReadAll(previewed.first()), test::ReadAll(folder + "/plain.png"));
  // An album could not keep the name: it is said so, and nothing is added.
  dialogs.Answer(mrOk);
  picker->acAllSelectedExecute();
  ASSERT_FALSE(dialogs.History().empty());
  EXPECT_TRUE(dialogs.History().back().message.Text.contains("caf\uFFFD.png"));
  EXPECT_EQ(picker->AddedCount, 0);
  EXPECT_TRUE(picker->PendingFiles.isEmpty());
}

TEST_F(ImagePicker, TheFolderShowsInTheTreeAndThePathBox) {
  QString deep = temp.Path();
  for (const char* part : {"Holidays and other travels", "2026 the long summer", "Mountains of the north"}) {
    deep += QString("/") + part;
    ASSERT_TRUE(QDir().mkdir(deep));
  }
  ShowAt(deep);
  auto* tree = picker->findChild<QTreeView*>("ShellTree1");
  ASSERT_TRUE(tree);
  auto* model = static_cast<QFileSystemModel*>(tree->model());
  EXPECT_TRUE(PumpUntil([&] { return model->filePath(tree->currentIndex()) == deep; }));
  auto* box = picker->findChild<QLabel*>("PathBox");
  ASSERT_TRUE(box);
  box->resize(2000, box->height());
  EXPECT_EQ(picker->PathBoxText(), deep);
  EXPECT_EQ(test::ShownToolTip(box->toolTip()), deep);
  // Narrow: the middle gives way, the start and the folder's own name stay.
  box->resize(box->fontMetrics().horizontalAdvance("Mountains of the north") * 2, box->height());
  const QString shown = picker->PathBoxText();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith("/")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("north")) << shown.toStdString();
  EXPECT_LE(box->fontMetrics().horizontalAdvance(shown), box->contentsRect().width());
}

TEST_F(ImagePicker, ThumbSizesOfTheSizeBox) {
  struct Case {
    int index, side;
  } cases[] = {{1, 70}, {2, 140}, {0, 100}};
  for (const Case& c : cases) {
    picker->ThumbSizeBox()->setCurrentIndex(c.index);
    EXPECT_EQ(picker->ThumbBox(), QSize(c.side, c.side));
    EXPECT_EQ(static_cast<QListView*>(picker->List())->iconSize(), QSize(c.side, c.side));
  }
}

// Closing the picker hands its workers over rather than wait for the decodes they are in;
// a picture read whole waits for room in the process's decode budget meanwhile. Shown again
// at once, the picker still gets every thumbnail.
TEST_F(ImagePicker, ClosingLeavesBusyWorkersToEndOnTheirOwn) {
  test::WritePicture(temp.File("g_whole.ppm"), 300, 200, 4);
  QStringList pictures = kPictures;
  pictures << "g_whole.ppm";
  DecodeBudget& budget = DecodeBudget::Shared();
  ASSERT_TRUE(budget.Acquire(budget.Bytes(), {}));
  struct Give {
    DecodeBudget& budget;
    bool given = false;
    void Now() {
      if (!given) budget.Release(budget.Bytes());
      given = true;
    }
    ~Give() { Now(); }
  } give{budget};
  auto ask = [&] {
    const QModelIndex root = picker->ListRoot();
    for (int r = 0; r < picker->ListModel()->rowCount(root); ++r)
      picker->ListModel()->index(r, 0, root).data(Qt::DecorationRole);
  };
  ShowAt(temp.Path());
  ASSERT_TRUE(Listed(pictures));
  ask();
  EXPECT_TRUE(PumpUntil([&] { return budget.Waiting() == 1; }, 5000))
      << "a picture was read whole without room in the budget";
  picker->AddedCount = 1;
  picker->done(QDialog::Accepted);
  EXPECT_GT(DetachedThreadCount(), 0) << "closing waited for its workers";
  give.Now();
  ASSERT_TRUE(PumpUntil([&] { return DetachedThreadCount() == 0; }));

  ShowAt(temp.Path());
  ASSERT_TRUE(Listed(pictures));
  ask();
  EXPECT_TRUE(PumpUntil([&] {
    for (const QString& name : pictures)
      if (picker->ThumbnailOf(temp.File(name)).isNull()) return false;
    return true;
  }));
}

// The tree comes to the shown folder once. Afterwards a folder above it that changes on
// the disk (as a temp folder does all the time) no longer pulls the tree back to it while
// the user looks elsewhere in the tree.
TEST_F(ImagePicker, TheTreeStaysWhereTheUserScrolledItWhenAFolderChanges) {
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(QDir(temp.Path()).mkpath(QString("x%1").arg(i, 2, 10, QChar('0'))));
  const QString shown = temp.File("a/b/c");
  ASSERT_TRUE(QDir().mkpath(shown));
  picker->resize(800, 500);
  ShowAt(shown);
  auto* tree = picker->findChild<QTreeView*>(QStringLiteral("ShellTree1"));
  ASSERT_NE(tree, nullptr);
  auto* model = static_cast<QFileSystemModel*>(tree->model());
  ASSERT_TRUE(PumpUntil([&] { return tree->currentIndex().isValid() && model->filePath(tree->currentIndex()) == shown; },
                        10000));
  PumpUntil([] { return false; }, 300);
  QCursor::setPos(tree->mapToGlobal(QPoint(-200, -200)));
  // As the user scrolls it: by the scroll bar, the wheel or its keys.
  tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  ASSERT_EQ(tree->verticalScrollBar()->value(), 0);
  const QModelIndex top = tree->indexAt(QPoint(1, 1));
  ASSERT_TRUE(QDir().mkpath(temp.File("a/new")));
  ASSERT_TRUE(PumpUntil([&] { return model->index(temp.File("a/new")).isValid(); }, 10000));
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(tree->verticalScrollBar()->value(), 0);
  EXPECT_EQ(tree->indexAt(QPoint(1, 1)), top);
}

// The tree's model may take in a listing of the sandbox read before the shown folder was
// made, after the folder is shown; the folder's row goes for a moment and the tree makes a
// neighbour current. The list stays with the folder, and the tree comes back to it.
TEST_F(ImagePicker, ALateListingOfTheTreeThatMissesTheShownFolder) {
  for (const char* name : {"above", "shown", "zbelow"}) ASSERT_TRUE(QDir(temp.Path()).mkdir(name));
  test::WritePicture(temp.File("shown/p.jpg"), 40, 30, 1);
  test::WritePicture(temp.File("zbelow/q.jpg"), 40, 30, 2);
  ShowAt(temp.File("shown"));
  ASSERT_TRUE(Listed({"p.jpg"}));
  auto* tree = picker->findChild<QTreeView*>(QStringLiteral("ShellTree1"));
  ASSERT_NE(tree, nullptr);
  auto* model = static_cast<QFileSystemModel*>(tree->model());
  const QModelIndex sandbox = model->index(temp.Path());
  const QStringList others{"above", "loop", "sub.jpg", "zbelow"};
  ASSERT_TRUE(PumpUntil([&] { return model->rowCount(sandbox) == others.size() + 1; }, 10000));
  auto treeOnShown = [&] { return model->filePath(tree->currentIndex()) == temp.File("shown"); };
  ASSERT_TRUE(PumpUntil(treeOnShown, 10000));

  // What the model's thread hands over for a listing read before "shown" was made.
  if (!QMetaObject::invokeMethod(model, "_q_directoryChanged", Q_ARG(QString, temp.Path()), Q_ARG(QStringList, others)))
    GTEST_SKIP() << "this Qt takes the listings of its folder model another way";
  EXPECT_TRUE(PumpUntil(treeOnShown, 10000)) << "the tree comes back to the shown folder";
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(picker->Folder(), temp.File("shown"));
  EXPECT_EQ(Names(), QStringList{"p.jpg"});
}

// Opened on a folder whose tree is not read yet (as the opener does: folder first, then
// the window), the rows of the folders above it come in after the window shows and push
// its row down; the row is still in sight once they are all in.
TEST_F(ImagePicker, OpensWithTheShownFolderInSight) {
  const QString home = temp.File("home");
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(QDir().mkpath(home + QString("/Folder %1").arg(i, 2, 10, QChar('0'))));
  ASSERT_TRUE(QDir().mkpath(home + "/Pictures"));
  test::WritePicture(home + "/Pictures/p.jpg", 40, 30, 1);
  picker->resize(752, 515);
  picker->BrowseTo(home + "/Pictures");
  picker->show();
  ASSERT_TRUE(Listed({"p.jpg"}));
  auto* tree = picker->findChild<QTreeView*>(QStringLiteral("ShellTree1"));
  ASSERT_NE(tree, nullptr);
  auto* model = static_cast<QFileSystemModel*>(tree->model());
  ASSERT_TRUE(PumpUntil([&] { return model->rowCount(model->index(home)) == 31; }, 10000));
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(model->filePath(tree->currentIndex()), home + "/Pictures");
  EXPECT_TRUE(tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex())))
      << "the row at " << tree->visualRect(tree->currentIndex()).top() << ", the tree "
      << tree->viewport()->height() << " high";
}

}  // namespace
}  // namespace velmora
