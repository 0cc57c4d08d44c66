#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "album/Picturelist.h"
#include "album/AlbumThumbStore.h"
#include "album/ThumbImage.h"
#include "foundations/FastInifile.h"
#include "foundations/ThumbFile.h"
#include "platform/Exception.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::TempFolder;
using velmora::test::WritePicture;

namespace {

class Thumbnails : public ::testing::Test {
 protected:
  TempFolder temp;
  QString thumbs = temp.Path() + "/Thumbs";
  QString pics = temp.Path() + "/Pics";
  // The store every list of a test shares, as the main window's is shared by its albums.
  AlbumThumbStore store;
  std::unique_ptr<TPicturelist> list;

  void SetUp() override {
    QDir().mkpath(thumbs);
    QDir().mkpath(pics);
    list = std::make_unique<TPicturelist>();
    list->SetThumbStore(&store);
    list->SetThumbFolder(thumbs);
  }
  void TearDown() override {
    list.reset();
    SetCDAlbumMode(false);
  }
  QString Picture(const QString& name, int w, int h, int seed = 1) {
    QString path = pics + "/" + name;
    WritePicture(path, w, h, seed);
    return path;
  }
  int IndexedRecord(const QString& path) {
    THashIniFile index(thumbs + "/Thumbs20.dat", true);
    QFileInfo info(path);
    return index.ReadInteger(info.path() + "/", info.fileName(), -1);
  }
};

}  // namespace

TEST_F(Thumbnails, SizesPaddingAndTheStoredRecord) {
  struct Case {
    int w, h;
    int thumbW, thumbH, padding;
  } cases[] = {
      {800, 600, 133, 100, 0},   // landscape: 100 high
      {300, 400, 76, 100, 12},   // portrait: padding (100 - 75) div 2
      {500, 500, 100, 100, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    QString path = Picture(QString("p%1.jpg").arg(n++), c.w, c.h);
    TPictureObject* pic = list->AddPicture("", path);
    EXPECT_EQ(pic->Thumb.ImageWidth, c.thumbW) << c.w << "x" << c.h;
    EXPECT_EQ(pic->Thumb.ImageHeight, c.thumbH);
    EXPECT_EQ(pic->Thumb.Padding, c.padding);
    ASSERT_TRUE(pic->Thumb.Stored());
    int a = 0, b = 0;
    store.File()->GetThumbInfo(pic->Thumb.RecordIndex, a, b);
    EXPECT_EQ(a, c.w);
    EXPECT_EQ(b, c.h);
    EXPECT_EQ(store.File()->GetTag(pic->Thumb.RecordIndex), 100);
    EXPECT_EQ(IndexedRecord(path), pic->Thumb.RecordIndex);
  }
}

TEST_F(Thumbnails, ASecondListFindsTheCachedThumbnail) {
  QString path = Picture("a.jpg", 640, 480);
  int record = list->AddPicture("", path)->Thumb.RecordIndex;
  int count = store.File()->Count();

  TPicturelist second;

  second.SetThumbStore(&store);
  second.SetThumbFolder(thumbs);
  TPictureObject* again = second.AddPicture("", path);
  EXPECT_EQ(again->Thumb.RecordIndex, record);
  EXPECT_EQ(store.File()->Count(), count);
  EXPECT_EQ(again->OriginalWidth, 640);
  EXPECT_EQ(again->Thumb.ImageWidth, 133);
}

TEST_F(Thumbnails, ARecordTooSmallForTheThumbSizeIsMadeAgain) {
  QString path = Picture("a.jpg", 640, 480);
  list->ThumbSize = 90;
  int old = list->AddPicture("", path)->Thumb.RecordIndex;

  TPicturelist second;

  second.SetThumbStore(&store);
  second.SetThumbFolder(thumbs);
  TPictureObject* pic = second.AddPicture("", path);
  EXPECT_NE(pic->Thumb.RecordIndex, old);
  EXPECT_EQ(pic->Thumb.ImageHeight, 100);
  EXPECT_EQ(store.File()->GetTag(old), 0);
  EXPECT_EQ(IndexedRecord(path), pic->Thumb.RecordIndex);
}

TEST_F(Thumbnails, AMissingFileShowsTheCrossAndIsNotStored) {
  TPictureObject* pic = list->AddPicture("", pics + "/gone.jpg");
  EXPECT_FALSE(pic->Thumb.Stored());
  EXPECT_EQ(pic->Thumb.ImageWidth, 133);  // the cross is 80 x 60
  EXPECT_EQ(pic->GetOriginalWidth(), 80);
  EXPECT_EQ(pic->GetOriginalHeight(), 60);
  // The cross every missing picture shares: no room taken in the list's strip.
  EXPECT_EQ(list->StripY, 0);
  EXPECT_NE(pic->Thumb.Strip, list->Strips.back());
  EXPECT_EQ(list->AddPicture("", pics + "/gone too.jpg")->Thumb.Strip, pic->Thumb.Strip);
  EXPECT_EQ(IndexedRecord(pics + "/gone.jpg"), -1);
  EXPECT_EQ(MissingPictureBitmap().Width(), 80);
  EXPECT_EQ(MissingPictureBitmap().Height(), 60);
}

// A thumbnail that cannot be made (here: a missing file with no strip to draw the cross
// on) throws out of the change; the index session must still end, or the index would stay
// open and no later change would ever write it back.
TEST_F(Thumbnails, AThumbnailThatThrowsStillClosesTheIndex) {
  struct Case {
    const char* name;
    std::function<void(TPictureObject&)> change;
  } cases[] = {
      {"rotating", [](TPictureObject& p) { p.SetRotation(uint8_t((p.Rotation + 1) % 4)); }},
      {"renaming", [this](TPictureObject& p) { p.SetFileName(pics + "/gone too.jpg"); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPictureObject* failing = list->AddPicture("", pics + "/gone.jpg");
    failing->Thumb.Strip = nullptr;
    EXPECT_THROW(c.change(*failing), Exception);
    EXPECT_EQ(store.Index(), nullptr);
    const QString later = Picture(QString("later%1.jpg").arg(n++), 400, 300);
    TPictureObject* pic = list->AddPicture("", later);
    ASSERT_TRUE(pic->Thumb.Stored());
    EXPECT_EQ(IndexedRecord(later), pic->Thumb.RecordIndex);
  }
}

TEST_F(Thumbnails, FileNamesDifferingInCaseAreTwoPictures) {
  QString upper = Picture("IMG1.JPG", 400, 300, 1);
  QString lower = Picture("img1.jpg", 300, 400, 2);
  TPictureObject* a = list->AddPicture("", upper);
  TPictureObject* b = list->AddPicture("", lower);
  EXPECT_NE(a->Thumb.RecordIndex, b->Thumb.RecordIndex);
  EXPECT_EQ(IndexedRecord(upper), a->Thumb.RecordIndex);
  EXPECT_EQ(IndexedRecord(lower), b->Thumb.RecordIndex);
}

TEST_F(Thumbnails, LargePicturesAreDecimatedBeforeShrinking) {
  struct Case {
    const char* name;
    int h, thumbSize, decimatedHeight;
  } cases[] = {
      {"tall.png", 2000, 100, 500},  // step 4
      {"short.png", 400, 100, 400},  // not above ThumbSize + 300: whole
      {"tall.bmp", 1800, 100, 450},
  };
  for (const Case& c : cases) {
    QString path = Picture(c.name, 20, c.h);
    TPictureObject pic("", true, 0, nullptr, nullptr, false, 0, c.thumbSize, 0, path);
    TBitmap bitmap;
    bool notStorable = false;
    pic.MakeThumbBitmap(&bitmap, notStorable);
    EXPECT_FALSE(notStorable) << c.name;
    EXPECT_EQ(bitmap.Height(), c.decimatedHeight) << c.name;
    EXPECT_EQ(pic.OriginalHeight, c.h) << c.name;
  }
}

TEST_F(Thumbnails, CDAlbumsReadTheStoreAndWriteNothing) {
  // A CD's store and index as the CD wizard leaves them.
  QString path = Picture("a.jpg", 640, 480);
  list->AddPicture("", path);
  list.reset();
  store.Close();
  {
    THashIniFile plain(thumbs + "/Thumbs20.dat", true);
    QStringList lines;
    plain.GetStrings(lines);
    lines[0] = "[Images\\]";
    plain.SetStrings(lines);
    plain.UpdateFile();
  }
  auto snapshot = [&] {
    QMap<QString, QByteArray> files;
    for (QDirIterator it(temp.Path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      QString f = it.next();
      files[f] = test::ReadAll(f);
    }
    return files;
  };
  auto before = snapshot();

  SetCDAlbumMode(true);
  TPicturelist cd;
  cd.SetThumbStore(&store);
  cd.SetThumbFolder(thumbs);
  TPictureObject* found = cd.AddPicture("", "/media/cdrom/Images/a.jpg");  // looked up as "Images\" a.jpg
  EXPECT_TRUE(found->Thumb.Stored());
  cd.AddPicture("", pics + "/other.jpg");  // missing: the shared cross, nothing stored
  Picture("new.jpg", 320, 240);
  TPictureObject* made = cd.AddPicture("", pics + "/new.jpg");
  EXPECT_FALSE(made->Thumb.Stored());
  cd.SplitOrMergePage(0);
  store.Close();
  QFile::remove(pics + "/new.jpg");
  EXPECT_EQ(snapshot(), before);
}

// Linux file and folder names the index's ini text cannot hold as written, and names
// that look like their escaped form: each is stored, found again by another list, and
// never taken for another.
TEST_F(Thumbnails, NamesTheIndexCannotHoldAsWrittenAreFoundAgain) {
  const char* const names[] = {
      "b=c.jpg",         // "=" would split the line
      ";semicolon.jpg",  // would read as a comment
      "[bracket.jpg",
      "b%003Dc.jpg",     // what "b=c.jpg" escapes to, as a plain name
      "100%.jpg",
      "line\nbreak.jpg",
      "folder\nwith break/a.jpg",
      "%percent folder/a.jpg",
  };
  std::vector<QString> paths;
  std::vector<int> records;
  int seed = 1;
  for (const char* name : names) {
    const QString path = pics + "/" + QString::fromUtf8(name);
    QDir().mkpath(QFileInfo(path).path());
    WritePicture(path, 300 + 10 * seed, 200, seed);
    ++seed;
    TPictureObject* pic = list->AddPicture("", path);
    ASSERT_TRUE(pic->Thumb.Stored()) << name;
    paths.push_back(path);
    records.push_back(pic->Thumb.RecordIndex);
  }
  const int count = store.File()->Count();
  ASSERT_EQ(count, int(std::size(names)));

  TPicturelist second;

  second.SetThumbStore(&store);
  second.SetThumbFolder(thumbs);
  for (size_t i = 0; i < paths.size(); ++i) {
    TPictureObject* again = second.AddPicture("", paths[i]);
    EXPECT_EQ(again->Thumb.RecordIndex, records[i]) << names[i];
    EXPECT_EQ(again->OriginalWidth, 300 + 10 * int(i + 1)) << names[i];
  }
  EXPECT_EQ(store.File()->Count(), count);
}

// Closing the store (as before a slide show) and opening it again keeps every picture's
// record; only another thumbnail folder makes them meaningless.
TEST_F(Thumbnails, ClosingAndOpeningTheStoreKeepsTheRecords) {
  TPictureObject* a = list->AddPicture("", Picture("a.jpg", 400, 300, 1));
  TPictureObject* b = list->AddPicture("", Picture("b.jpg", 300, 400, 2));
  const int ra = a->Thumb.RecordIndex, rb = b->Thumb.RecordIndex;
  ASSERT_NE(ra, rb);
  list->CloseThumbFile();
  EXPECT_FALSE(a->Thumb.Stored());
  EXPECT_EQ(store.File(), nullptr);
  list->OpenThumbFile();
  ASSERT_TRUE(a->Thumb.Stored());
  ASSERT_TRUE(b->Thumb.Stored());
  EXPECT_EQ(a->Thumb.RecordIndex, ra);
  EXPECT_EQ(b->Thumb.RecordIndex, rb);
  int w = 0, h = 0;
  store.File()->GetThumbInfo(b->Thumb.RecordIndex, w, h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 400);

  list->CloseThumbFile();
  list->SetThumbFolder(thumbs);  // the same folder again
  list->OpenThumbFile();
  EXPECT_EQ(b->Thumb.RecordIndex, rb);

  // Opened meanwhile by another user of the shared store (the window's clean-up while a
  // show has it closed): the list's pictures come back to it all the same.
  list->CloseThumbFile();
  ASSERT_NE(store.Open(thumbs, false), nullptr);
  list->OpenThumbFile();
  EXPECT_TRUE(a->Thumb.Stored());
  EXPECT_TRUE(b->Thumb.Stored());
  EXPECT_EQ(b->Thumb.RecordIndex, rb);

  // Taken for writing meanwhile by another run of the program, which keeps it while this
  // one wants it back: the thumbnails are read from it all the same, the column not blank.
  list->CloseThumbFile();
  {
    TThumbFile otherRun(AlbumThumbStore::StoreName(thumbs), false);
    list->OpenThumbFile();
    ASSERT_TRUE(a->Thumb.Stored());
    ASSERT_TRUE(b->Thumb.Stored());
    EXPECT_EQ(b->Thumb.RecordIndex, rb);
    EXPECT_TRUE(store.File()->ReadOnly());
    TBitmap shown;
    b->Thumb.ThumbFile->GetThumb(&shown, b->Thumb.RecordIndex);
    EXPECT_EQ(shown.Width(), b->Thumb.ImageWidth);
    // A picture added now cannot be stored: its thumbnail goes to a strip.
    TPictureObject* c = list->AddPicture("", Picture("c.jpg", 400, 300, 3));
    EXPECT_FALSE(c->Thumb.Stored());
    EXPECT_NE(ChooseThumbDrawing(c->Thumb, c->Thumb.ImageWidth, c->Thumb.ImageHeight), ThumbDrawing::Nothing);
    list->CloseThumbFile();
  }
  list->OpenThumbFile();
  EXPECT_FALSE(store.File()->ReadOnly());

  const QString other = temp.Path() + "/Other";
  QDir().mkpath(other);
  list->SetThumbFolder(other);
  EXPECT_EQ(a->Thumb.RecordIndex, -1);
  EXPECT_EQ(b->Thumb.RecordIndex, -1);
}

// A run killed after its thumbnails were indexed: the store on disk is as the kill left it.
// The next run appends its own thumbnails; the first album must still get its own.
TEST_F(Thumbnails, AnIndexLeftByAKilledRunNamesOnlyRecordsTheStoreKeeps) {
  const QString a1 = Picture("a1.jpg", 640, 480, 1), a2 = Picture("a2.jpg", 480, 640, 2);
  QByteArray killed;
  {
    TPicturelist albumA;
    albumA.SetThumbStore(&store);
    albumA.SetThumbFolder(thumbs);
    albumA.AddPicture("", a1);
    albumA.AddPicture("", a2);
    killed = test::ReadAll(thumbs + "/Album20.tfl");
  }
  list.reset();
  store.Close();
  test::WriteAll(thumbs + "/Album20.tfl", killed);

  {
    TPicturelist albumB;
    albumB.SetThumbStore(&store);
    albumB.SetThumbFolder(thumbs);
    albumB.AddPicture("", Picture("b1.jpg", 800, 200, 3));
  }
  store.Close();

  TPicturelist albumA;

  albumA.SetThumbStore(&store);
  albumA.SetThumbFolder(thumbs);
  TPictureObject* first = albumA.AddPicture("", a1);
  TPictureObject* second = albumA.AddPicture("", a2);
  int w = 0, h = 0;
  store.File()->GetThumbInfo(first->Thumb.RecordIndex, w, h);
  EXPECT_EQ(QSize(w, h), QSize(640, 480));
  store.File()->GetThumbInfo(second->Thumb.RecordIndex, w, h);
  EXPECT_EQ(QSize(w, h), QSize(480, 640));
  EXPECT_EQ(store.File()->Count(), 3);  // nothing made again
}

// An index entry that names another picture's record (records renumbered, or an index of
// another run) is not trusted: the thumbnail is made again and the entry mended.
TEST_F(Thumbnails, AnIndexHitOfAnotherSizeIsMadeAgain) {
  const QString a = Picture("a.jpg", 640, 480, 1), b = Picture("b.jpg", 500, 500, 2);
  const int ra = list->AddPicture("", a)->Thumb.RecordIndex;
  list.reset();
  store.Close();
  {
    THashIniFile index(thumbs + "/Thumbs20.dat", true);
    index.WriteInteger(pics + "/", "b.jpg", ra);
    index.UpdateFile();
  }
  TPicturelist again;
  again.SetThumbStore(&store);
  again.SetThumbFolder(thumbs);
  TPictureObject* pic = again.AddPicture("", b);
  EXPECT_NE(pic->Thumb.RecordIndex, ra);
  EXPECT_EQ(pic->Thumb.ImageWidth, 100);
  EXPECT_EQ(pic->OriginalWidth, 500);
  EXPECT_EQ(store.File()->Count(), 2);
  EXPECT_EQ(IndexedRecord(b), pic->Thumb.RecordIndex);
  EXPECT_EQ(store.File()->GetTag(ra), 100);  // a's record stays a's
}

TEST_F(Thumbnails, WithoutAThumbsFolderThumbnailsGoToStrips) {
  TPicturelist bare;
  bare.SetThumbStore(&store);
  bare.SetThumbFolder(temp.Path() + "/nowhere");
  TPictureObject* pic = bare.AddPicture("", Picture("a.jpg", 400, 300));
  EXPECT_FALSE(pic->Thumb.Stored());
  ASSERT_TRUE(pic->Thumb.Strip);
  // The thumbnail stands in the strip's first rows.
  QColor painted = pic->Thumb.Strip->Image().pixelColor(66, 50);
  EXPECT_NE(painted, QColor(Qt::white));
}

namespace {
// What each reader makes of one file: the thumbnail, the whole and the reduced picture, and
// the original width.
struct ReadOutcome {
  bool notStorable = false;
  int thumbWidth = 0;
  bool whole = true, reduced = true;
  int originalWidth = 0;
};
ReadOutcome ReadEveryWay(const QString& path) {
  ReadOutcome out;
  PreparedThumb thumb = PrepareThumbnail(path, 0, 100, false);
  out.notStorable = thumb.NotStorable;
  out.thumbWidth = thumb.ImageWidth;
  TPictureObject loose("", true, 0, nullptr, nullptr, false, 0, 100, 0, path);
  TBitmap bitmap;
  out.whole = loose.LoadPicture(&bitmap, false, 100);
  out.reduced = loose.LoadPicture(&bitmap, true, 100);
  out.originalWidth = loose.GetOriginalWidth();
  return out;
}
}  // namespace

// A pipe nobody writes to and a link to an endless device, named like pictures: every
// reader refuses them at once and they show the cross.
TEST_F(Thumbnails, SpecialFilesNamedLikePicturesShowTheCrossAtOnce) {
  const char* names[] = {"x.jpg", "x.bmp", "x.png", "x.tga", "x.psd", "x.pcx"};
  for (const char* name : names) {
    for (bool pipe : {true, false}) {
      const QString path = pics + (pipe ? "/pipe-" : "/zero-") + name;
      const QByteArray native = QFile::encodeName(path);
      if (pipe)
        ASSERT_EQ(::mkfifo(native.constData(), 0600), 0) << name;
      else
        ASSERT_TRUE(QFile::link("/dev/zero", path)) << name;
      auto reading = std::async(std::launch::async, [path] { return ReadEveryWay(path); });
      if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << path.toStdString() << " held the reader";
        // A writer that comes and goes lets a reader stuck on the pipe go on.
        while (pipe && reading.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
          const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
          if (fd >= 0) ::close(fd);
        }
      }
      const ReadOutcome out = reading.get();
      EXPECT_TRUE(out.notStorable) << path.toStdString();
      EXPECT_EQ(out.thumbWidth, 133) << path.toStdString();  // the 80 x 60 cross
      EXPECT_FALSE(out.whole) << path.toStdString();
      EXPECT_FALSE(out.reduced) << path.toStdString();
      EXPECT_EQ(out.originalWidth, 80) << path.toStdString();
    }
  }
}

// Thumbnails are never wider than MaxThumbWidth: a wider picture is drawn whole within the
// cap, centred between white bands.
TEST_F(Thumbnails, ExtremeAspectsAreLetterboxedWithinTheCap) {
  struct Case {
    const char* name;
    int w, h, thumbSize;
    int thumbW, pictureRows;  // pictureRows == thumbSize: no bands
  } cases[] = {
      {"line.png", 32767, 1, 100, 800, 1},        // 200 bytes of PNG, not 3,276,700 x 100 pixels
      {"panorama.jpg", 16000, 600, 180, 1440, 54},  // not 4800 wide, over the store's 4096
      {"wide.png", 1000, 100, 100, 800, 80},
      {"at-the-cap.png", 800, 100, 100, 800, 100},
      {"ordinary.jpg", 400, 300, 100, 133, 100},
  };
  for (const Case& c : cases) {
    QString path = pics + "/" + c.name;
    if (c.h == 1) {
      QImage line(c.w, c.h, QImage::Format_RGB888);
      line.fill(QColor(200, 30, 30));
      ASSERT_TRUE(line.save(path));
      EXPECT_LT(QFileInfo(path).size(), 1000);
    } else {
      WritePicture(path, c.w, c.h, 3);
    }
    PreparedThumb thumb = PrepareThumbnail(path, 0, c.thumbSize, false);
    EXPECT_FALSE(thumb.NotStorable) << c.name;
    EXPECT_EQ(thumb.ImageWidth, c.thumbW) << c.name;
    EXPECT_EQ(thumb.ImageHeight, c.thumbSize) << c.name;
    ASSERT_EQ(thumb.Thumbnail.Width(), c.thumbW) << c.name;
    ASSERT_EQ(thumb.Thumbnail.Height(), c.thumbSize) << c.name;
    const int top = (c.thumbSize - c.pictureRows) / 2;
    auto rowIsWhite = [&](int y) {
      const uchar* p = thumb.Thumbnail.ScanLine(y);
      for (int x = 0; x < c.thumbW * 3; ++x)
        if (p[x] != 0xFF) return false;
      return true;
    };
    if (top > 0) {
      EXPECT_TRUE(rowIsWhite(0)) << c.name;
      EXPECT_TRUE(rowIsWhite(c.thumbSize - 1)) << c.name;
    }
    EXPECT_FALSE(rowIsWhite(top)) << c.name;
    EXPECT_FALSE(rowIsWhite(top + c.pictureRows - 1)) << c.name;
  }
  EXPECT_EQ(MaxThumbWidth(180), 1440);
  EXPECT_LE(MaxThumbWidth(100000), TThumbFile::MaxThumbSide);
}

TEST(ApplyRotation, EveryCodeMovesTheCornersAsNamed) {
  // A 3 x 2 picture whose pixels are numbered 1..6 in their blue channel.
  TBitmap source(3, 2, pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) source.ScanLine(y)[x * 3] = uchar(1 + y * 3 + x);
  auto rows = [](const TBitmap& b) {
    std::string s;
    for (int y = 0; y < b.Height(); ++y) {
      for (int x = 0; x < b.Width(); ++x) s += char('0' + b.ScanLine(y)[x * 3]);
      s += '/';
    }
    return s;
  };
  const char* expected[8] = {"123/456/", "41/52/63/", "36/25/14/", "654/321/",
                             "321/654/", "456/123/", "63/52/41/", "14/25/36/"};
  for (int code = 0; code < 8; ++code) {
    TBitmap target;
    ApplyRotation(&source, &target, code);
    EXPECT_EQ(rows(target), expected[code]) << code;
  }
}

TEST(RenderBitmap, RendersRotatedAtTheAskedSizeAndRefusesEmptySizes) {
  TempFolder temp;
  QString path = temp.File("a.png");
  WritePicture(path, 400, 300);
  TPictureObject pic("", true, 1, nullptr, nullptr, false, 0, 100, 0, path);
  pic.Sharpen = 2;
  for (int mode = 0; mode < 4; ++mode) {
    TBitmap out;
    ASSERT_TRUE(pic.RenderBitmap(&out, 150, 200, mode));
    EXPECT_EQ(out.Width(), 150);
    EXPECT_EQ(out.Height(), 200);
  }
  TBitmap out;
  EXPECT_FALSE(pic.RenderBitmap(&out, 0, 200, 2));
  TBitmap tiny;
  EXPECT_TRUE(pic.RenderBitmap(&tiny, 2, 2, 2));  // too small to sharpen: not an error
  EXPECT_EQ(pic.GetOriginalWidth(), 400);
}

// A JPEG drawn into a box wider than its own aspect is decoded wide enough for the box:
// stripes four pixels wide at full size still alternate column by column in a box a
// quarter as wide, where a decode reduced by the box's height alone would have averaged
// them away.
TEST(RenderBitmap, AJpegIsDecodedLargeEnoughForTheBoxBothWays) {
  TempFolder temp;
  const QString path = temp.File("stripes.jpg");
  QImage stripes(1600, 1200, QImage::Format_RGB32);
  for (int y = 0; y < stripes.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(stripes.scanLine(y));
    for (int x = 0; x < stripes.width(); ++x) line[x] = (x / 4) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
  }
  ASSERT_TRUE(stripes.save(path, "JPG", 95));
  TPictureObject pic("", true, 0, nullptr, nullptr, false, 0, 100, 0, path);
  struct Case {
    const char* name;
    uint8_t rotation;
    QSize box;
  };
  const Case cases[] = {{"a wide box", 0, {400, 150}}, {"a tall box for a quarter-turned picture", 1, {150, 400}}};
  for (const Case& c : cases) {
    pic.Rotation = c.rotation;
    TBitmap out;
    ASSERT_TRUE(pic.RenderBitmap(&out, c.box.width(), c.box.height(), 0)) << c.name;
    ASSERT_EQ(QSize(out.Width(), out.Height()), c.box) << c.name;
    // Along the middle of the stripes' direction: neighbours far apart in brightness.
    int contrast = 255;
    for (int i = 10; i < 20; ++i) {
      const bool across = c.rotation == 0;
      const uchar* a = across ? out.ScanLine(75) + 3 * i : out.ScanLine(i) + 3 * 75;
      const uchar* b = across ? out.ScanLine(75) + 3 * (i + 1) : out.ScanLine(i + 1) + 3 * 75;
      contrast = std::min(contrast, std::abs(int(a[1]) - int(b[1])));
    }
    EXPECT_GT(contrast, 100) << c.name;
  }
}

// A picture of many more rows than it is shown at is reduced as it is read, not decoded
// whole and shrunk after: a very large PNG on a page keeps no more than twice the rows
// wanted; a smaller one is read as before.
TEST(PictureLoading, VeryLargePicturesAreReducedAsTheyAreRead) {
  TempFolder temp;
  struct Case {
    const char* name;
    QSize size;
    int wanted;
    QSize read;
  } cases[] = {
      {"18 megapixels for 100 rows", {6000, 3000}, 100, {200, 100}},
      {"18 megapixels for 2000 rows", {6000, 3000}, 2000, {6000, 3000}},
      {"4 megapixels for 100 rows", {2000, 2000}, 100, {250, 250}},
  };
  for (const Case& c : cases) {
    const QString path = temp.File(QString("big%1x%2.png").arg(c.size.width()).arg(c.size.height()));
    if (!QFile::exists(path)) {
      QImage image(c.size, QImage::Format_Grayscale8);
      image.fill(90);
      ASSERT_TRUE(image.save(path));
    }
    TPictureObject loose("", true, 0, nullptr, nullptr, false, 0, 100, 0, path);
    TBitmap bitmap;
    ASSERT_TRUE(loose.LoadPicture(&bitmap, true, c.wanted)) << c.name;
    EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), c.read) << c.name;
    EXPECT_EQ(QSize(loose.GetOriginalWidth(), loose.GetOriginalHeight()), c.size) << c.name;
  }
}

// A JPEG of Width x Height flat grey pixels (both multiples of 8) that takes six bits a
// block: the headers of a small grey JPEG made by Qt (standard tables, one component),
// its frame size changed, and a scan of blocks whose only code is "no change, end of
// block". A few hundred kilobytes that decode to a giant picture.
static QByteArray FlatGreyJpeg(int Width, int Height) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImage small(16, 16, QImage::Format_Grayscale8);
  small.fill(128);  // 128 is a DC of 0 after the level shift: every block codes alike
  if (!small.save(&buffer, "jpeg", 90)) return {};
  const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
  const qsizetype scan = bytes.indexOf(QByteArray("\xFF\xDA", 2));
  if (frame < 0 || scan < 0) return {};
  const auto put16 = [&](qsizetype at, int value) {
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value & 0xFF);
  };
  put16(frame + 5, Height);
  put16(frame + 7, Width);
  const int scanHeader = (uchar(bytes[scan + 2]) << 8) | uchar(bytes[scan + 3]);
  QByteArray out = bytes.left(scan + 2 + scanHeader);
  // DC category 0 is "00", the AC end of block "1010": "001010" a block.
  const qint64 blocks = qint64(Width / 8) * (Height / 8);
  out.reserve(out.size() + blocks * 6 / 8 + 8);
  quint32 bits = 0;
  int count = 0;
  for (qint64 b = 0; b < blocks; ++b) {
    bits = (bits << 6) | 0x0A;
    count += 6;
    while (count >= 8) {
      out.append(char((bits >> (count - 8)) & 0xFF));
      count -= 8;
    }
  }
  if (count > 0) out.append(char(((bits << (8 - count)) | ((1u << (8 - count)) - 1)) & 0xFF));
  out.append("\xFF\xD9", 2);
  return out;
}

// A window background is tiled at its own size, so a picture far larger than the screen
// is read reduced to the screen's rows: a giant PNG is not decoded whole (15000 x 11000
// held 660 MB at four bytes a pixel), nor a small JPEG whose frame claims a giant size.
// Pictures of a usual size are read as they are.
TEST(ReadBackgroundPicture, GiantPicturesAreReducedToTheRowsShown) {
  TempFolder temp;
  const QString giantPng = temp.File("giant.png");
  {
    // One bit a pixel keeps the fixture small to make: 20 MB in memory, a few kB on disk.
    QImage mono(15000, 11000, QImage::Format_Mono);
    mono.fill(1);
    ASSERT_TRUE(mono.save(giantPng));
  }
  const QString claimingJpeg = temp.File("claiming.jpg");
  {
    const QByteArray bytes = FlatGreyJpeg(9000, 7000);
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_LT(bytes.size(), 1 << 20);
    QFile file(claimingJpeg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  const QString usualPng = temp.File("usual.png");
  {
    QImage usual(1200, 900, QImage::Format_RGB32);
    usual.fill(Qt::darkGreen);
    ASSERT_TRUE(usual.save(usualPng));
  }
  const QString wideJpeg = temp.File("wide.jpg");
  {
    QImage wide(5000, 1000, QImage::Format_RGB32);
    wide.fill(Qt::darkBlue);
    ASSERT_TRUE(wide.save(wideJpeg, "jpeg", 80));
  }
  struct Case {
    const char* name;
    QString file;
    QSize read;
  } cases[] = {
      {"a 15000 x 11000 PNG averaged by 18 as it is read", giantPng, {833, 611}},
      {"a 740 kB JPEG of 9000 x 7000 decoded at an eighth", claimingJpeg, {1125, 875}},
      {"a usual PNG read whole", usualPng, {1200, 900}},
      {"a wide JPEG of few rows read whole", wideJpeg, {5000, 1000}},
  };
  for (const Case& c : cases) {
    TBitmap background;
    ReadBackgroundPicture(c.file, 600, background);
    EXPECT_EQ(QSize(background.Width(), background.Height()), c.read) << c.name;
  }
}
