#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <gtest/gtest.h>

#include "album/AlbumThumbStore.h"
#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "foundations/ReducedDecode.h"
#include "foundations/ThumbFile.h"
#include "pickers/AlbumBrowseF.h"
#include "platform/ScreenInfo.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::TempFolder;

namespace {

const FixedScreenInfo kScreen{QSize(1024, 768), QRect(0, 0, 1024, 740), 16};

// An album file in Folder naming Files (relative to the album where they lie below it)
// with the given descriptions; Number is left out when negative and asked for by
// WithNumber false.
QString WriteAlbum(const QString& Folder, const QString& Name, const QStringList& Files,
                   const QStringList& Descriptions, bool WithNumber = true) {
  QByteArray text = "[Pictures]\r\n";
  if (WithNumber) text += "Number=" + QByteArray::number(Files.size()) + "\r\n";
  for (int n = 1; n <= Files.size(); ++n) {
    QString stored = Files[n - 1];
    if (stored.startsWith(Folder + "/")) stored = "*rel*" + stored.mid(Folder.size() + 1).replace('/', '\\');
    text += "File" + QByteArray::number(n) + "=" + stored.toUtf8() + "\r\n";
    if (n <= Descriptions.size()) text += "Desc" + QByteArray::number(n) + "=" + Descriptions[n - 1].toUtf8() + "\r\n";
  }
  const QString path = Folder + "/" + Name;
  test::WriteAll(path, text);
  return path;
}

// Chooses Path and waits for its rows.
void Choose(TAlbumBrowser& browser, const QString& Path) {
  browser.SetAlbumFile(Path);
  ASSERT_TRUE(test::PumpUntil([&] { return !browser.Reading(); }));
}

bool Settled(TAlbumBrowser& browser) {
  if (browser.Reading()) return false;
  TThumblist& list = browser.Thumbs();
  if (!list.ThreadIds().empty()) return false;
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetThumbIndex(i) < 0 && !list.GetThumbFailed(i)) return false;
  return true;
}

QRgb CentreOfThumb(TAlbumBrowser& browser, int item) {
  QImage canvas(200, 100, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    browser.Thumbs().DrawThumb(painter, canvas.rect(), item);
  }
  return canvas.pixel(100, 50);
}

}  // namespace

TEST(AlbumBrowser, ThumbHeightFollowsTheScreen) {
  struct Case {
    int screenHeight, thumbHeight;
  } cases[] = {{768, 61}, {1024, 81}, {1200, 95}, {600, 48}, {0, kMinListThumbSize}, {1 << 20, kMaxListThumbSize}};
  for (const Case& c : cases) EXPECT_EQ(TAlbumBrowser::ThumbHeightFor(c.screenHeight), c.thumbHeight) << c.screenHeight;
}

// The rows of the preview: the first 30 pictures and one filler row for the rest; an
// album that does not say how many pictures it holds shows fillers only; a backup, a
// missing file or a file of another kind shows nothing.
TEST(AlbumBrowser, RowsShowTheFirstThirtyPicturesAndAFiller) {
  TempFolder temp, cache;
  const QString big = test::MakeAlbum(temp.File("big"), {"big.alb", 45, 24, 18, 1});
  const QString small = test::MakeAlbum(temp.File("small"), {"small.alb", 3, 24, 18, 1});
  QFile::copy(small, temp.File("small/small.~alb"));
  QFile::copy(small, temp.File("small/upper.ALB"));
  QFile::copy(small, temp.File("small/small.txt"));
  const QString none = WriteAlbum(temp.Path(), "none.alb", {temp.File("small/Pictures/pic1.jpg")}, {"x"}, false);
  const QString empty = WriteAlbum(temp.Path(), "empty.alb", {}, {});
  test::WriteAll(temp.File("negative.alb"), "[Pictures]\r\nNumber=-7\r\nFile1=a.jpg\r\n");
  struct Case {
    const char* name;
    QString album;
    int pictures;  // rows with a picture
    int fillers;
  } cases[] = {
      {"45 pictures", big, 30, 1},
      {"3 pictures", small, 3, 1},
      {"an upper-case extension", temp.File("small/upper.ALB"), 3, 1},
      {"no picture count", none, 0, 31},
      {"no pictures", empty, 0, 1},
      {"a negative count", temp.File("negative.alb"), 0, 1},
      {"a backup", temp.File("small/small.~alb"), 0, 0},
      {"another kind of file", temp.File("small/small.txt"), 0, 0},
      {"a missing file", temp.File("gone.alb"), 0, 0},
      {"a folder", temp.File("small"), 0, 0},
  };
  TAlbumBrowser browser(nullptr, kScreen, cache.Path());
  for (const Case& c : cases) {
    Choose(browser, c.album);
    EXPECT_EQ(browser.AlbumFile(), c.album) << c.name;
    const auto& rows = browser.Rows();
    ASSERT_EQ(int(rows.size()), c.pictures + c.fillers) << c.name;
    EXPECT_EQ(browser.VDT()->model()->rowCount(), int(rows.size())) << c.name;
    for (int r = 0; r < int(rows.size()); ++r) {
      if (r < c.pictures) {
        EXPECT_EQ(rows[size_t(r)].Index, r) << c.name;
        EXPECT_EQ(rows[size_t(r)].Description, QString("Picture %1").arg(r + 1)) << c.name;
      } else {
        EXPECT_EQ(rows[size_t(r)].Index, -1) << c.name;
        EXPECT_EQ(rows[size_t(r)].FileName, "......") << c.name;
        EXPECT_EQ(rows[size_t(r)].Description, "......") << c.name;
      }
    }
    if (c.pictures > 0) {
      EXPECT_EQ(browser.Thumbs().Count(), c.pictures) << c.name;
      EXPECT_EQ(browser.Descriptions().size(), c.pictures) << c.name;
    }
  }
  ASSERT_TRUE(test::PumpUntil([&] { return browser.Thumbs().ThreadIds().empty(); }));
}

// Picture paths are taken relative to the album's folder; descriptions get their line
// breaks back.
TEST(AlbumBrowser, PathsAndDescriptionsAreDecoded) {
  TempFolder temp, cache;
  QDir().mkpath(temp.File("album/sub"));
  test::WritePicture(temp.File("album/sub/a.jpg"), 40, 30, 1);
  test::WritePicture(temp.File("b.jpg"), 40, 30, 2);
  test::WriteAll(temp.File("album/x.alb"),
                 "[Pictures]\r\nNumber=2\r\nFile1=*rel*sub\\a.jpg\r\nDesc1=one(*|*)two\r\nFile2=*rel*..\\b.jpg\r\n");
  TAlbumBrowser browser(nullptr, kScreen, cache.Path());
  Choose(browser, temp.File("album/x.alb"));
  ASSERT_EQ(browser.Rows().size(), 3u);
  EXPECT_EQ(browser.Rows()[0].FileName, temp.File("album/sub/a.jpg"));
  EXPECT_EQ(browser.Rows()[0].Description, "one\r\ntwo");
  EXPECT_EQ(browser.Rows()[1].FileName, temp.File("b.jpg"));
  EXPECT_EQ(browser.Rows()[1].Description, "");
  ASSERT_TRUE(test::PumpUntil([&] { return Settled(browser); }));
  EXPECT_GE(browser.Thumbs().GetThumbIndex(0), 0);
  EXPECT_GE(browser.Thumbs().GetThumbIndex(1), 0);
}

// Pictures that are gone keep their rows and show the placeholder; the others get their
// thumbnails.
TEST(AlbumBrowser, AnAlbumWithMissingPicturesShowsThemAsPlaceholders) {
  TempFolder temp, cache;
  const QString album = test::MakeAlbum(temp.Path(), {"a.alb", 5, 40, 30, 1});
  QFile::remove(temp.File("Pictures/pic2.jpg"));
  QFile::remove(temp.File("Pictures/pic5.jpg"));
  TAlbumBrowser browser(nullptr, kScreen, cache.Path());
  Choose(browser, album);
  ASSERT_EQ(browser.Rows().size(), 6u);
  ASSERT_TRUE(test::PumpUntil([&] { return Settled(browser); }));
  for (int i = 0; i < 5; ++i) {
    const bool missing = i == 1 || i == 4;
    EXPECT_EQ(browser.Thumbs().GetThumbFailed(i), missing) << i;
    EXPECT_EQ(browser.Thumbs().GetThumbIndex(i) >= 0, !missing) << i;
  }
}

// A picture whose thumbnail the open album's store holds is shown with that thumbnail
// (here a red one, unlike the picture), not decoded again; others are decoded.
TEST(AlbumBrowser, APictureOfTheOpenAlbumComesFromItsStore) {
  TempFolder temp, cache, thumbs;
  const QString album = test::MakeAlbum(temp.Path(), {"a.alb", 2, 160, 120, 1});
  AlbumThumbStore store;
  ASSERT_NE(store.Open(thumbs.Path(), false), nullptr);
  {
    TBitmap red(test::PlainBitmap(160, 120, qRgb(255, 0, 0), QImage::Format_BGR888));
    const int record = store.File()->AddThumb(&red);
    store.File()->Flush();
    THashIniFile index(AlbumThumbStore::IndexName(thumbs.Path()), true);
    QString section, key;
    ThumbIndexNameOf(temp.File("Pictures/pic1.jpg"), CDAlbumMode(), section, key);
    index.WriteInteger(section, key, record);
    index.UpdateFile();
  }
  for (AlbumThumbStore* given : {&store, static_cast<AlbumThumbStore*>(nullptr)}) {
    TAlbumBrowser browser(nullptr, kScreen, cache.Path(), given);
    Choose(browser, album);
    ASSERT_TRUE(test::PumpUntil([&] { return Settled(browser); }));
    const QRgb first = CentreOfThumb(browser, 0);
    const bool red = qRed(first) > 200 && qGreen(first) < 40 && qBlue(first) < 40;
    EXPECT_EQ(red, given != nullptr) << "store given: " << (given != nullptr);
    const QRgb second = CentreOfThumb(browser, 1);
    EXPECT_FALSE(qRed(second) > 200 && qGreen(second) < 40 && qBlue(second) < 40);
    EXPECT_EQ(browser.Thumbs().Store()->GetThumbRect(browser.Thumbs().GetThumbIndex(0)).height(), 61);
  }
}

TEST(AlbumBrowser, ChoosingTheSameAlbumAgainKeepsThePreview) {
  TempFolder temp, cache;
  const QString album = test::MakeAlbum(temp.Path(), {"a.alb", 2, 40, 30, 1});
  TAlbumBrowser browser(nullptr, kScreen, cache.Path());
  Choose(browser, album);
  ASSERT_TRUE(test::PumpUntil([&] { return Settled(browser); }));
  Choose(browser, album);
  EXPECT_TRUE(browser.Thumbs().ThreadIds().empty()) << "no new thread";
  EXPECT_EQ(browser.Rows().size(), 3u);
}

TEST(AlbumBrowser, TheCacheFilesGoWithThePreview) {
  TempFolder temp, cache;
  const QString album = test::MakeAlbum(temp.Path(), {"a.alb", 2, 40, 30, 1});
  {
    TAlbumBrowser browser(nullptr, kScreen, cache.Path());
    Choose(browser, album);
    EXPECT_TRUE(QFile::exists(ThumblistStoreName(cache.Path())));
  }
  EXPECT_FALSE(QFile::exists(ThumblistStoreName(cache.Path())));
  EXPECT_FALSE(QFile::exists(ThumblistIndexName(cache.Path())));
}

// The columns share the width as the frame asks; a frame too narrow for them still gives
// each a usable width.
TEST(AlbumBrowser, ColumnsFollowTheFrameWidth) {
  TempFolder cache;
  TAlbumBrowser browser(nullptr, kScreen, cache.Path());
  struct Case {
    int width;
  } cases[] = {{600}, {900}, {40}};
  for (const Case& c : cases) {
    browser.resize(c.width, 300);
    browser.show();
    QTableView* vdt = browser.VDT();
    const int first = std::max(24, c.width / 3 - 16);
    const int second = 61 * 4 / 3 + 10;
    EXPECT_EQ(vdt->columnWidth(0), first) << c.width;
    EXPECT_EQ(vdt->columnWidth(1), second) << c.width;
    EXPECT_EQ(vdt->columnWidth(2), std::max(24, vdt->width() - first - second - 16 - 10)) << c.width;
    EXPECT_EQ(vdt->verticalHeader()->defaultSectionSize(), 61 + TAlbumBrowser::kTextMargin);
  }
}

// Renders the preview for a look (the path is printed); checks only that it paints.
TEST(AlbumBrowser, PaintsItsRows) {
  TempFolder temp, cache;
  const QString album = test::MakeAlbum(temp.Path(), {"a.alb", 4, 160, 120, 1});
  test::WriteAll(album, test::ReadAll(album).replace("Desc2=Picture 2",
                                                     "Desc2=A longer description(*|*)on two lines, with more words "
                                                     "than fit the cell in one"));
  TAlbumBrowser browser(nullptr, kScreen, cache.Path());
  browser.resize(560, 420);
  browser.show();
  Choose(browser, album);
  ASSERT_TRUE(test::PumpUntil([&] { return Settled(browser); }));
  const QImage shot = browser.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  if (qEnvironmentVariableIsSet("VELMORA_SHOTS")) shot.save(qEnvironmentVariable("VELMORA_SHOTS") + "/AlbumBrowser.png");
}

// The album is read by a worker: choosing one returns before it is read, and its rows come
// once the worker is done; a read overtaken by another choice, or by the preview's end,
// shows nothing.
TEST(AlbumBrowser, AlbumsAreReadOffTheGuiThread) {
  TempFolder temp, cache;
  const QString small = test::MakeAlbum(temp.File("small"), {"small.alb", 3, 24, 18, 1});
  const QString other = test::MakeAlbum(temp.File("other"), {"other.alb", 5, 24, 18, 1});
  {
    TAlbumBrowser browser(nullptr, kScreen, cache.Path());
    browser.SetAlbumFile(small);
    EXPECT_TRUE(browser.Rows().empty()) << "read in the GUI thread";
    ASSERT_TRUE(test::PumpUntil([&] { return browser.Rows().size() == 4u; }));

    browser.SetAlbumFile(other);
    browser.SetAlbumFile(small + ".gone.alb");
    browser.SetAlbumFile(temp.File("other/./other.alb"));
    ASSERT_TRUE(test::PumpUntil([&] { return !browser.Reading(); }));
    ASSERT_TRUE(test::PumpUntil([&] { return DetachedThreadCount() == 0; }));
    EXPECT_EQ(browser.Rows().size(), 6u) << "only the last choice is shown";

    browser.SetAlbumFile(small);
  }
  ASSERT_TRUE(test::PumpUntil([&] { return DetachedThreadCount() == 0; }));
}

// Another album chosen while a picture of the first waits to be read whole: that read is
// given up, not left to hold memory beside the new album's.
TEST(AlbumBrowser, SwitchingGivesUpTheDecodesOfTheAlbumLeft) {
  TempFolder temp, cache;
  test::WritePicture(temp.File("whole.ppm"), 300, 200, 1);
  const QString first = WriteAlbum(temp.Path(), "first.alb", {temp.File("whole.ppm")}, {"one"});
  const QString second = WriteAlbum(temp.Path(), "second.alb", {}, {});
  DecodeBudget& budget = DecodeBudget::Shared();
  ASSERT_TRUE(budget.Acquire(budget.Bytes(), {}));
  struct Give {
    DecodeBudget& budget;
    ~Give() { budget.Release(budget.Bytes()); }
  } give{budget};
  TAlbumBrowser browser(nullptr, kScreen, cache.Path());
  Choose(browser, first);
  EXPECT_TRUE(test::PumpUntil([&] { return budget.Waiting() == 1; }, 5000))
      << "a picture was read whole without room in the budget";
  Choose(browser, second);
  EXPECT_TRUE(test::PumpUntil([&] { return budget.Waiting() == 0 && browser.Thumbs().ThreadIds().empty(); }));
  EXPECT_EQ(budget.InFlight(), budget.Bytes()) << "nothing read meanwhile";
}

TEST(AlbumBrowser, CellsLayOutOnlyWhatTheyShow) {
  const QString ellipsis(QChar(0x2026));
  const QString huge = QString("word ").repeated(600000);
  struct Case {
    const char* name;
    QString text;
    int lines, chars;
    QString shown;
  } cases[] = {
      {"a short text", "two words", 3, 40, "two words"},
      {"lines that fit", "one\r\ntwo\nthree", 3, 40, "one\r\ntwo\nthree"},
      {"more lines than fit", "one\r\ntwo\r\nthree\r\nfour", 2, 40, "one\r\ntwo" + ellipsis},
      {"a line break at the very end", "one\r\n", 1, 40, "one"},
      {"lone carriage returns", "one\rtwo\rthree", 2, 40, "one\rtwo" + ellipsis},
      {"a long line fills the cell", "abcdefghij\nxy", 2, 4, "abcd" + ellipsis},
      {"a long line after a short one", "ab\r\nabcdefghij\nxy", 3, 4, "ab\r\nabcd" + ellipsis},
      {"three megabytes", huge, 4, 300, huge.left(300) + ellipsis},
      {"empty", "", 3, 40, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PreviewCellText(c.text, c.lines, c.chars), c.shown) << c.name;
}
