#include <QDir>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>
#include <gtest/gtest.h>

#include "album/AlbumReader.h"
#include "album/AlbumSettings.h"
#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::ReadAll;
using velmora::test::TempFolder;
using velmora::test::WriteAll;

namespace {

QByteArray Crlf(const char* text) { return QByteArray(text).replace("\n", "\r\n"); }

// Writes an album file and, when the environment asks for it, keeps a copy as a seed for
// the album reader's fuzz target.
void WriteAlbum(const QString& path, const QByteArray& bytes) {
  WriteAll(path, test::KeepFuzzSeed("AlbumOpenFuzz", test::KeepFuzzSeed("AlbumFuzz", bytes)));
}

// Albums here refer to files that do not exist: the first question about one is answered
// "No to All".
std::unique_ptr<TPicturelist> Load(const QString& file, const QString& folder) {
  static test::FakeDialogs dialogs;
  dialogs.Answer(mrNoToAll);
  auto list = std::make_unique<TPicturelist>();
  list->SetDialogs(&dialogs);
  list->LoadFromFile(file, 100, folder);
  list->WaitForThreads();
  return list;
}

void Save(const TPicturelist& list, const QString& file, const QString& folder) {
  THashIniFile ini(file);
  ini.Clear();
  list.SaveToIni(ini, true, folder);
  ini.UpdateFile();
}

const char* kGolden =
    "[Pictures]\n"
    "Number=3\n"
    "File1=*rel*a.jpg\n"
    "Rotation1=1\n"
    "Sharpen1=2.5\n"
    "Desc1=Sunset\n"
    "Left1=0.449999988079071\n"
    "Top1=0.100000001490116\n"
    "Width1=0.5\n"
    "Height1=0.400000005960464\n"
    "DisplayCopyRight1=1\n"
    "Copyrightname1=\xC2\xA9 Ann\n"
    "File2=*rel*Pics\\b.jpg\n"
    "Desc2=\n"
    "Left2=0\n"
    "Top2=0\n"
    "Width2=0\n"
    "Height2=0\n"
    "File3=*rel*..\\Other\\c.jpg\n"
    "Desc3=Line1(*|*)Line2\n"
    "Left3=0\n"
    "Top3=0\n"
    "Width3=0\n"
    "Height3=0\n"
    "\n"
    "[Thumbs]\n"
    "Pretty=0\n"
    "\n"
    "[Pages]\n"
    "PageCount=2\n"
    "Scaled=1\n"
    "PicCount0=2\n"
    "Title0=Holiday(*|*)Day 1\n"
    "\n"
    "[Conductor]\n"
    "Timing0=5000\n"
    "MusicFade1=1\n"
    "\n"
    "[Transitions]\n"
    "Enabled0=4094\n"
    "Enabled1=32\n"
    "Time1=1500\n"
    "\n"
    "[DescriptionSizing]\n"
    "NewLeft1=0.0199999995529652\n"
    "NewTop1=0.409999996423721\n"
    "Width1=0.5\n"
    "Alignment1=2\n"
    "NewLeft2=0\n"
    "NewTop2=0\n"
    "Width2=0\n"
    "NewLeft3=0\n"
    "NewTop3=0\n"
    "Width3=0\n"
    "\n";

class AlbumFile : public ::testing::Test {
 protected:
  TempFolder temp;
  QString album = temp.Path() + "/Albums/";
  QString file = album + "trip.alb";
  void SetUp() override { QDir().mkpath(album); }
};

}  // namespace

TEST_F(AlbumFile, WritesTheGoldenFileAndReadsItBackUnchanged) {
  TPicturelist list;
  list.AddPicture("Sunset", album + "a.jpg");
  list.AddPicture("", album + "Pics/b.jpg");
  list.AddPicture("Line1\r\nLine2", temp.Path() + "/Other/c.jpg");
  list.ExtendPage(0);
  TPictureObject* a = list.GetPicture(0);
  a->SetRotation(1);
  a->SetSharpen(2.5f);
  a->Left = 0.45f, a->Top = 0.1f, a->Width = 0.5f, a->Height = 0.4f;
  a->DescLeft = 0.02f, a->DescTop = 0.41f, a->DescWidth = 0.5f, a->DescAlignment = 2;
  a->DisplayCopyright = true;
  a->CopyrightName = QString::fromUtf8("© Ann");
  list.GetPage(0)->Title = "Holiday\r\nDay 1";
  list.GetPage(0)->ShowTime = 5000;
  list.GetPage(1)->MusicFade = true;
  list.GetPage(1)->Transitions = TTransitionSet::FromMask(32);
  list.GetPage(1)->TransitTime = 1500;

  Save(list, file, album);
  ASSERT_EQ(ReadAll(file), Crlf(kGolden));

  auto loaded = Load(file, album);
  ASSERT_EQ(loaded->Count(), 3);
  ASSERT_EQ(loaded->GetPageCount(), 2);
  const TPictureObject* b = loaded->GetPicture(0);
  EXPECT_EQ(b->FileName, album + "a.jpg");
  EXPECT_EQ(loaded->GetPicture(1)->FileName, album + "Pics/b.jpg");
  EXPECT_EQ(loaded->GetPicture(2)->FileName, QDir::cleanPath(temp.Path() + "/Other/c.jpg"));
  EXPECT_EQ(loaded->GetPicture(2)->Description, "Line1\r\nLine2");
  EXPECT_EQ(b->Rotation, 1);
  EXPECT_EQ(b->Sharpen, 2.5f);
  EXPECT_EQ(b->Left, 0.45f);
  EXPECT_EQ(b->DescTop, 0.41f);
  EXPECT_FALSE(b->NeedsLayout);
  EXPECT_TRUE(loaded->GetPicture(1)->NeedsLayout);
  EXPECT_EQ(b->CopyrightName, QString::fromUtf8("© Ann"));
  EXPECT_EQ(loaded->GetPage(0)->Title, "Holiday\r\nDay 1");
  EXPECT_EQ(loaded->GetPage(1)->Transitions.Mask(), 32);
  EXPECT_FALSE(loaded->Pretty);
  EXPECT_EQ(loaded->GetSelectedIndex(), 0);

  QString again = album + "again.alb";
  Save(*loaded, again, album);
  EXPECT_EQ(ReadAll(again), ReadAll(file));
}

TEST_F(AlbumFile, OpensAnAlbumWrittenOnWindows) {
  // CR LF, backslash paths, a Windows-1252 description, keys in another case.
  WriteAlbum(file, Crlf("[General]\n"
                        "Title=Summer\n"
                        "[Pictures]\n"
                        "number=2\n"
                        "File1=*rel*Pics\\a.jpg\n"
                        "Desc1=Caf\xE9 \x80 5\n"
                        "FILE2=C:\\Photos\\b.jpg\n"
                        "[Pages]\n"
                        "PageCount=1\n"
                        "PicCount0=2\n"));
  auto list = Load(file, album);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->GetPicture(0)->FileName, album + "Pics/a.jpg");
  EXPECT_EQ(list->GetPicture(0)->Description, QString::fromUtf8("Café € 5"));
  EXPECT_FALSE(QFileInfo::exists(list->GetPicture(1)->FileName));
  EXPECT_EQ(list->GetPage(0)->Title, "Summer");  // the album title stands on the first page
  EXPECT_EQ(list->GetPage(0)->Transitions.Mask(), 2047);
  EXPECT_EQ(list->CheckInvariants(), "");
}

TEST_F(AlbumFile, PagesThatDoNotFitAreDroppedAndTheRestGetPagesOfTheirOwn) {
  WriteAlbum(file, Crlf("[Pictures]\nNumber=5\nFile1=a\nFile2=b\nFile3=c\nFile4=d\nFile5=e\n"
                        "[Pages]\nPageCount=2\nPicCount0=2\nPicCount1=9\nTitle1=never read\n"));
  auto list = Load(file, album);
  ASSERT_EQ(list->GetPageCount(), 4);
  EXPECT_EQ(list->GetPage(0)->PictureCount, 2);
  for (int p = 1; p < 4; ++p) {
    EXPECT_EQ(list->GetPage(p)->FirstPicture, p + 1);
    EXPECT_EQ(list->GetPage(p)->PictureCount, 1);
    EXPECT_EQ(list->GetPage(p)->Title, "");
  }
}

TEST_F(AlbumFile, OlderDescriptionPositionsAndAlbumWideCopyright) {
  WriteAlbum(file, Crlf("[Pictures]\nNumber=2\nFile1=a\nWidth1=0.5\nHeight1=0.4\nDisplayCopyRight1=0\n"
                        "File2=b\nCopyrightname2=Own\n"
                        "[DescriptionSizing]\nWidth1=0.3\nLeft1=0.1\nTop1=0.5\n"
                        "[CopyRight]\nInclude=1\nName=Studio\n"));
  auto list = Load(file, album);
  const TPictureObject* a = list->GetPicture(0);
  EXPECT_NEAR(a->DescLeft, 1.01, 1e-6);
  EXPECT_NEAR(a->DescTop, 5.0, 1e-6);
  EXPECT_FALSE(a->NeedsLayout);
  EXPECT_TRUE(a->DisplayCopyright);
  EXPECT_EQ(a->CopyrightName, "Studio");
  EXPECT_EQ(list->GetPicture(1)->CopyrightName, "Studio");
}

TEST_F(AlbumFile, HostileFilesLoadWithDefaults) {
  struct Case {
    const char* name;
    QByteArray bytes;
    int pictures;
  } cases[] = {
      {"missing file", QByteArray(), -1},
      {"empty", QByteArray(""), 0},
      {"huge counts", Crlf("[Pictures]\nNumber=2147483647\nFile1=a\nFile2=b\n[Pages]\nPageCount=2147483647\n"), 2},
      {"negative counts", Crlf("[Pictures]\nNumber=-5\nFile1=a\n[Pages]\nPageCount=-3\n"), 0},
      {"bad values", Crlf("[Pictures]\nNumber=1\nFile1=a\nRotation1=99\nSharpen1=1e999\nLeft1=abc\n"
                          "[DescriptionSizing]\nAlignment1=300\n[Pages]\nPicCount0=-7\n"), 1},
      {"binary", QByteArray("\x00\xFF[Pictures]\x01\nNumber=3\n", 22), 0},
      {"no sections", Crlf("Number=3\nFile1=a\n"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(file);
    if (c.pictures >= 0) WriteAlbum(file, c.bytes);
    auto list = Load(file, album);
    EXPECT_EQ(list->Count(), std::max(c.pictures, 0));
    EXPECT_EQ(list->CheckInvariants(), "");
    for (int i = 0; i < list->Count(); ++i) {
      EXPECT_LE(list->GetPicture(i)->Rotation, 7);
      EXPECT_LE(list->GetPicture(i)->DescAlignment, 2);
    }
  }
}

TEST_F(AlbumFile, PlacementsAreHeldInTheUnitsTheFileUses) {
  struct Case {
    const char* name;
    const char* scaled;
    float left, width, descTop;
  } cases[] = {
      {"fixed", "0", 65536, 65536, 65536},
      {"scaled", "1", 3, 1280, 19200},
  };
  for (const Case& c : cases) {
    const QByteArray text = QByteArray("[Pictures]\nNumber=1\nFile1=a\nLeft1=2147483647\nTop1=0\nWidth1=1e30\n"
                                       "Height1=125\n[DescriptionSizing]\nNewLeft1=0\nNewTop1=1e30\nWidth1=5\n"
                                       "[Pages]\nScaled=") + c.scaled + "\n";
    WriteAlbum(file, Crlf(text.constData()));
    auto list = Load(file, album);
    ASSERT_EQ(list->Count(), 1) << c.name;
    const TPictureObject& p = *list->GetPicture(0);
    EXPECT_EQ(p.Left, c.left) << c.name;
    EXPECT_EQ(p.Width, c.width) << c.name;
    EXPECT_EQ(p.Height, 125) << c.name;
    EXPECT_EQ(p.DescTop, c.descTop) << c.name;
    EXPECT_FALSE(p.NeedsLayout) << c.name;
  }
}

TEST_F(AlbumFile, TheFixtureAlbumLoadsWithItsPicturesAndPages) {
  test::AlbumSpec recipe;
  recipe.Count = 5;
  recipe.PerPage = 2;
  recipe.Width = 40;
  recipe.Height = 30;
  QString path = test::MakeAlbum(temp.Path() + "/fixture", recipe);
  auto list = Load(path, temp.Path() + "/fixture/");
  ASSERT_EQ(list->Count(), 5);
  ASSERT_EQ(list->GetPageCount(), 3);
  EXPECT_EQ(list->GetPage(2)->FirstPicture, 4);
  EXPECT_EQ(list->GetPage(1)->Title, "Page 2");
  EXPECT_EQ(list->GetPicture(3)->Description, "Picture 4");
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(QFileInfo::exists(list->GetPicture(i)->FileName));
}

// A save composes the picture and page sections as lines and joins them to the window's
// settings; the file must be byte for byte the one the ini makes from the same keys.
TEST_F(AlbumFile, ComposedSectionsAreTheBytesTheIniWrites) {
  WriteAlbum(file, Crlf("[Pictures]\nNumber=9\nFile1=a\nFile2=b\nFile3=c\nFile4=d\nFile5=e\nFile6=f\nFile7=g\n"
                        "File8=h\nFile9=i\n[Pages]\nPageCount=3\nPicCount0=6\nPicCount1=1\nPicCount2=2\n"));
  auto list = Load(file, album);
  ASSERT_EQ(list->Count(), 9);
  ASSERT_EQ(list->GetPage(0)->PictureCount, 6);
  auto u = [](const char* text) { return QString::fromUtf8(text); };
  const QString files[] = {album + "a.jpg",         album + "Pics/b=;.jpg",   temp.Path() + "/Other/ c.jpg",
                           album + "Pics/d.jpg",    album + u("Fr\xC3\xBChling/e.jpg"), "relative.jpg",
                           "C:\\Photos\\g.jpg",     album + "h.jpg",          "/" + u("\xE2\x82\xAC.jpg")};
  const QString descriptions[] = {"", "=", ";x", "  leading = and ; ", u("Caf\xC3\xA9 \xE2\x82\xAC"),
                                  "Line1\r\nLine2\rX\nY", "\r\n", u("\xF0\x9F\x93\xB7 camera"), "[x]"};
  const float floats[] = {0.45f, 0.1f, -0.0f, 1e30f, 1e-30f, 1e-40f, NAN, INFINITY, -5.0f, 1e15f, 123456.789f,
                          0.0f,  1.0f, 2.0f / 3, 1e-7f, 99999.99f};
  for (int i = 0; i < 9; ++i) {
    TPictureObject* p = list->GetPicture(i);
    p->FileName = files[i];
    p->Description = descriptions[i];
    p->Rotation = uint8_t(i % 8);
    p->Sharpen = i % 3 ? floats[i] : 1.0f;
    p->Left = floats[i % 16], p->Top = floats[(i + 3) % 16], p->Width = floats[(i + 6) % 16];
    p->Height = floats[(i + 9) % 16], p->DescLeft = floats[(i + 12) % 16], p->DescTop = floats[(i + 1) % 16];
    p->DescWidth = floats[(i + 5) % 16];
    p->DescAlignment = uint8_t(i % 3);
    p->DisplayCopyright = i % 2;
    p->CopyrightName = i % 4 ? u("\xC2\xA9 Ann = ;") : QString();
  }
  list->GetPage(0)->Title = u("Holiday = \xC3\xA9t\xC3\xA9\r\nDay 1");
  list->GetPage(2)->Title = " ;";

  AlbumContext context;
  context.OpenPath = album;
  DisplaySettings display;
  AlbumSettings settings;
  // Each line of the table changes what decides the text: separator, path mode, the
  // old file's encoding, the sections' order, the list-wide keys.
  struct Case {
    const char* what;
    QChar separator = '.';
    bool relative = true;
    QByteArray oldFile;  // its encoding is kept
    std::function<void(TPicturelist&)> change;  // kept for the cases after it
    bool settings = true;  // the window's sections first (they hold Colors and Transitions)
  };
  const Case cases[] = {
      {"relative paths, point", '.', true, "", {}},
      {"absolute paths, comma", ',', false, "", {}},
      {"an Arabic separator", QChar(0x066B), true, "", {}},
      {"the old file was Windows-1252", '.', true, "[S]\r\nk=Caf\xE9\r\n", {}},
      {"the old file had a byte-order mark", '.', true, "\xEF\xBB\xBF[S]\r\nk=v\r\n", {}},
      {"transitions before conductor, list-wide keys", '.', true, "",
       [](TPicturelist& l) {
         l.Pretty = false;
         l.HighlightColor = 0x123456;
         l.GetPage(0)->Transitions = TTransitionSet::FromMask(6);
         l.GetPage(1)->ShowTime = 100;
         l.GetPage(2)->MusicFade = true;
         l.GetPage(2)->TransitTime = 0;
       }},
      {"alone, transitions before conductor", '.', true, "", {}, false},
      {"conductor first", '.', true, "", [](TPicturelist& l) { l.GetPage(0)->ShowTime = 1; }},
      {"alone, conductor first", '.', true, "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.change) c.change(*list);
    QFile::remove(file);
    if (!c.oldFile.isEmpty()) WriteAll(file, c.oldFile);
    context.CurrentDecimalSeparator = c.separator;
    context.RelativePaths = c.relative;
    THashIniFile keyByKey(file, false, TIniLoad::EncodingOnly), composed(file, false, TIniLoad::EncodingOnly);
    if (c.settings) {
      WriteAlbumSettings(keyByKey, context, display, settings);
      WriteAlbumSettings(composed, context, display, settings);
    }
    list->SaveToIni(keyByKey, c.relative, album);
    EXPECT_EQ(composed.SaveToBytes(list->AlbumSectionLines(composed, c.relative, album)), keyByKey.SaveToBytes());
  }

  // What the ini refuses to store is refused the same way.
  struct Refused {
    const char* what;
    std::function<void(TPictureObject&)> change;
  };
  const Refused refused[] = {
      {"a NUL in a description", [](TPictureObject& p) { p.Description = QString::fromLatin1("a\0b", 3); }},
      {"a line break in a copyright", [](TPictureObject& p) { p.CopyrightName = "a\nb"; }},
      {"half a surrogate pair in a file name", [](TPictureObject& p) { p.FileName = QString(QChar(0xD83D)); }},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    TPictureObject& p = *list->GetPicture(4);
    const QString file = p.FileName, description = p.Description, copyright = p.CopyrightName;
    r.change(p);
    THashIniFile keyByKey{QString()}, composed{QString()};
    EXPECT_THROW(list->SaveToIni(keyByKey, true, album), EIniFormat);
    EXPECT_THROW(list->AlbumSectionLines(composed, true, album), EIniFormat);
    p.FileName = file, p.Description = description, p.CopyrightName = copyright;
  }
}

// A large album is composed in parts side by side; joined, they are the same bytes, and a
// refused value is reported as the one-piece save reports it: the first in file order.
TEST_F(AlbumFile, ALargeAlbumComposedInPartsIsTheSameFile) {
  constexpr int kPictures = 4100;
  QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(kPictures) + "\r\n";
  for (int n = 1; n <= kPictures; ++n)
    text += "File" + QByteArray::number(n) + "=*rel*" + (n % 7 ? "Pics" : "Other") + "\\p" + QByteArray::number(n) +
            ".jpg\r\nDesc" + QByteArray::number(n) + "=Day " + QByteArray::number(n) + "\r\nLeft" +
            QByteArray::number(n) + "=0." + QByteArray::number(n) + "\r\n";
  WriteAll(file, text);
  auto list = Load(file, album);
  ASSERT_EQ(list->Count(), kPictures);
  auto compare = [&] {
    THashIniFile keyByKey{QString()}, composed{QString()};
    std::optional<QString> oneByOne, inParts;
    try {
      list->SaveToIni(keyByKey, true, album);
    } catch (const EIniFormat& e) {
      oneByOne = e.Message();
    }
    try {
      const auto lines = list->AlbumSectionLines(composed, true, album);
      EXPECT_EQ(composed.SaveToBytes(lines), keyByKey.SaveToBytes());
    } catch (const EIniFormat& e) {
      inParts = e.Message();
    }
    EXPECT_EQ(inParts, oneByOne);
    return inParts;
  };
  EXPECT_EQ(compare(), std::nullopt);
  list->GetPicture(3500)->Description = QString::fromLatin1("late\0", 5);
  EXPECT_NE(compare(), std::nullopt);
  list->GetPicture(2100)->CopyrightName = "earlier\n";
  EXPECT_NE(compare(), std::nullopt);
}

// The count shown while loading and read is what the album names, whatever its Number says.
TEST(AlbumPictureCount, IsTheNumberCappedByThePicturesNamed) {
  struct Case {
    const char* what;
    QByteArray number;
    int expected;
  } cases[] = {
      {"a hostile count", "Number=2147483647\n", 3},
      {"a count below the pictures named", "Number=2\n", 2},
      {"a negative count", "Number=-5\n", 0},
      {"no count", "", 0},
  };
  TempFolder temp;
  for (const Case& c : cases) {
    const QString path = temp.File("count.alb");
    WriteAll(path, Crlf("[Pictures]\n" + c.number + "File1=a.jpg\nFile2=b.jpg\nFile3=c.jpg\n"));
    THashIniFile ini(path);
    EXPECT_EQ(AlbumPictureCount(ini), c.expected) << c.what;
  }
}

// The head of an album counts its pictures as the whole file does, whatever form or case
// the keys past the head take.
TEST(AlbumHead, CountsThePicturesAsTheWholeFile) {
  // An album of 300 plain "File<n>" keys with Extra after them.
  auto album = [](const QByteArray& Extra) {
    QByteArray text = "[Pictures]\r\nNumber=400\r\n";
    for (int n = 1; n <= 300; ++n) text += "File" + QByteArray::number(n) + "=p" + QByteArray::number(n) + "\r\n";
    return text + Extra;
  };
  struct Case {
    const char* what;
    QByteArray text;
  } cases[] = {
      {"plain keys", album("")},
      {"a late key repeated, in another case", album("FILE250=again\r\nfile299=again\r\n")},
      {"late keys in a second block of the section", album("[Other]\r\nFile301=x\r\n[pictures]\r\nFile302=y\r\n")},
      {"keys past the count and gaps", album("File350=x\r\nFile999=y\r\n")},
      {"a number past what the file could hold", album("File999999999=x\r\nFile999999999=x\r\n")},
      {"leading zeros, other names and other sections",
       album("File0260=x\r\nFile260a=y\r\nFileName=z\r\nFile=w\r\n[DescriptionSizing]\r\nFile320=x\r\n")},
      {"line breaks of every kind and no =", album("File310\rFile311\nFile312=\r\n")},
      {"Windows-1252", album("File330=\xE9\r\nFile331\xE9=x\r\n")},
      {"a byte-order mark", "\xEF\xBB\xBF" + album("")},
      {"fewer keys than the count", "[Pictures]\r\nNumber=400\r\nFile1=a\r\nFile200=b\r\nfile200=c\r\n"},
  };
  TempFolder temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = temp.File("head.alb");
    WriteAll(path, c.text);
    const THashIniFile whole(path);
    for (const int stretches : {1, 4}) {
      const TAlbumHead head = ReadAlbumHead(path, stretches);
      EXPECT_EQ(head.FileKeys, whole.CountKeysWithPrefix("Pictures", QLatin1StringView("File"))) << stretches;
      EXPECT_EQ(head.PictureCount(), AlbumPictureCount(whole)) << stretches;
    }
  }
  const TAlbumHead missing = ReadAlbumHead(temp.File("missing.alb"));
  EXPECT_EQ(missing.PictureCount(), 0);
}

// A large album is shown from its head and read on from the whole file: every picture and
// page comes out as the whole file says, keys past the head in any case or place.
TEST_F(AlbumFile, ALargeAlbumReadsAsItsWholeFileSays) {
  constexpr int kPictures = 3 * TAlbumHead::kHeadNumbers + 7;
  QByteArray pictures = "[Pictures]\nNumber=" + QByteArray::number(kPictures) + "\n";
  QByteArray sizing = "[DescriptionSizing]\n", pages = "[Pages]\nPageCount=" + QByteArray::number(kPictures / 3) + "\n";
  QByteArray conductor = "[Conductor]\n";
  for (int n = 1; n <= kPictures; ++n) {
    const QByteArray k = QByteArray::number(n);
    // Every tenth picture's keys in capitals: the ini ignores the case of names.
    const QByteArray file = n % 10 ? "File" : "FILE", desc = n % 10 ? "Desc" : "DESC";
    pictures += file + k + "=*rel*p" + k + ".jpg\n" + desc + k + "=Picture " + k + "\nRotation" + k + "=" +
                QByteArray::number(n % 8) + "\nLeft" + k + "=0.1\nTop" + k + "=0.2\nWidth" + k + "=0." +
                QByteArray::number(1 + n % 9) + "\nHeight" + k + "=0.4\n";
    sizing += "NewLeft" + k + "=0.01\nNewTop" + k + "=0.3\nWidth" + k + "=0.5\nAlignment" + k + "=" +
              QByteArray::number(n % 3) + "\n";
  }
  for (int p = 0; p < kPictures / 3; ++p) {
    const QByteArray k = QByteArray::number(p);
    pages += "PicCount" + k + "=" + QByteArray::number(p % 2 ? 2 : 4) + "\nTitle" + k + "=Page " + k + "\n";
    conductor += "Timing" + k + "=" + QByteArray::number(1000 + p) + "\n";
  }
  // Late keys given twice (the first stands) and a second block of the section.
  pictures += "Desc250=not this one\n";
  const QByteArray late = "[pictures]\nrotation260=7\nDesc260=not this one either\n";
  WriteAlbum(file, Crlf(pictures + sizing + pages + conductor + late));

  const THashIniFile whole(file);
  auto list = Load(file, album);
  ASSERT_EQ(list->Count(), kPictures);
  EXPECT_EQ(list->CheckInvariants(), "");
  for (int i = 0; i < kPictures; ++i) {
    const QString k = QString::number(i + 1);
    const TPictureObject& pic = *list->GetPicture(i);
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(pic.Description, whole.ReadString("Pictures", "Desc" + k, "<none>"));
    EXPECT_EQ(pic.Rotation, whole.ReadInteger("Pictures", "Rotation" + k, -1));
    EXPECT_EQ(pic.FileName, album + "p" + k + ".jpg");
    EXPECT_FLOAT_EQ(pic.Width, float(whole.ReadFloat("Pictures", "Width" + k, -1)));
    EXPECT_EQ(pic.DescAlignment, whole.ReadInteger("DescriptionSizing", "Alignment" + k, -1));
  }
  EXPECT_EQ(list->GetPicture(249)->Description, "Picture 250");
  EXPECT_EQ(list->GetPicture(259)->Rotation, 260 % 8);
  int first = 0;
  for (int p = 0; p < list->GetPageCount(); ++p) {
    const TPage& page = *list->GetPage(p);
    const QString k = QString::number(p);
    SCOPED_TRACE(p);
    EXPECT_EQ(page.FirstPicture, first);
    if (p < kPictures / 3 && first + (p % 2 ? 2 : 4) <= kPictures) {
      EXPECT_EQ(page.PictureCount, whole.ReadInteger("Pages", "PicCount" + k, -1));
      EXPECT_EQ(page.Title, whole.ReadString("Pages", "Title" + k, "<none>"));
      EXPECT_EQ(page.ShowTime, whole.ReadInteger("Conductor", "Timing" + k, -1));
    } else {
      EXPECT_EQ(page.PictureCount, 1);  // past the pages the file names
    }
    first += page.PictureCount;
  }
  EXPECT_EQ(first, kPictures);
}

namespace {
// The album as a reader that has the whole file parsed before its first picture takes it,
// in this thread: the reference for the loader, which shows the first page from the head
// and parses the rest afterwards in its worker. With PageBatch, only the pages, read as
// values that many at a time, each batch added to the list only after it is read, as the
// loader's worker reads them for the main thread.
std::unique_ptr<TPicturelist> LoadWhole(const QString& file, const QString& folder, int PageBatch = 0) {
  auto list = std::make_unique<TPicturelist>();
  TAlbumHead head;
  head.Ini = std::make_unique<THashIniFile>(file);
  const THashIniFile& ini = *head.Ini;
  list->SetPretty(ini.ReadBool("Thumbs", "Pretty", true));
  list->SetScaled(ini.ReadBool("Pages", "Scaled", true));
  list->SetHighlightColor(ini.ReadInteger("Colors", "ThumbHighLight", 0x00D000));
  head.FileKeys = ini.CountKeysWithPrefix("Pictures", QLatin1StringView("File"));
  const int number = ini.ReadInteger("Pictures", "Number", 0);
  TAlbumReader reader(*list, std::move(head), folder, number);
  if (PageBatch == 0) reader.ReadPages();
  while (PageBatch > 0 && !reader.PagesRead()) {
    const int before = list->GetPageCount();
    std::vector<TPage> pages = reader.ReadPageValues(std::numeric_limits<int>::max(), PageBatch);
    EXPECT_LE(int(pages.size()), PageBatch);
    EXPECT_EQ(list->GetPageCount(), before);  // reading leaves the list alone
    reader.AddPages(std::move(pages), reader.PagesRead());
  }
  if (PageBatch > 0) return list;
  for (int n = 1; n <= reader.Number(); ++n) list->AddReadPicture(reader.MakePicture(n, reader.PicturePath(n)));
  return list;
}

QByteArray Saved(const TPicturelist& list, const QString& folder) {
  THashIniFile ini{QString()};
  list.SaveToIni(ini, true, folder);
  return ini.SaveToBytes();
}

// An album of Count pictures laid out on pages of three, with every per-picture and
// per-page key the suite writes, and text that is not ASCII.
QByteArray FullAlbum(int Count) {
  QByteArray head = "[General]\nTitle=Caf\xC3\xA9 trip\nTitle on each page=1\n[CopyRight]\nName=Ann\n";
  QByteArray pictures = "[Pictures]\nNumber=" + QByteArray::number(Count) + "\n";
  QByteArray sizing = "[DescriptionSizing]\n", pages = "[Pages]\nPageCount=" + QByteArray::number((Count + 2) / 3) + "\nScaled=0\n";
  QByteArray conductor = "[Conductor]\n", transitions = "[Transitions]\n";
  for (int n = 1; n <= Count; ++n) {
    const QByteArray k = QByteArray::number(n);
    pictures += "File" + k + "=*rel*p" + k + ".jpg\nDesc" + k + "=Picture \xE2\x82\xAC" + k + "\nRotation" + k + "=" +
                QByteArray::number(n % 8) + "\nSharpen" + k + "=1.5\nLeft" + k + "=10\nTop" + k + "=20\nWidth" + k +
                "=300\nHeight" + k + "=200\nDisplayCopyRight" + k + "=" + QByteArray::number(n % 2) + "\n";
    sizing += "NewLeft" + k + "=5\nNewTop" + k + "=230\nWidth" + k + "=300\nAlignment" + k + "=" +
              QByteArray::number(n % 3) + "\n";
  }
  for (int p = 0; p < (Count + 2) / 3; ++p) {
    const QByteArray k = QByteArray::number(p);
    pages += "PicCount" + k + "=3\nTitle" + k + "=Page " + k + "\n";
    conductor += "Timing" + k + "=" + QByteArray::number(1000 + p) + "\nMusicFade" + k + "=1\n";
    transitions += "Enabled" + k + "=" + QByteArray::number(p % 2047) + "\nTime" + k + "=1500\n";
  }
  return head + pictures + "[Thumbs]\nPretty=0\n" + pages + "[Colors]\nThumbHighLight=255\n" + conductor +
         transitions + sizing;
}
}  // namespace

// A large album's head is read in stretches at once, each before the section it begins in
// is known; joined, they keep the lines and count the pictures one scan of the whole file
// does, wherever the stretches begin: in a section of any kind, before the first header,
// in a CR LF, past a NUL, in a file not plain UTF-8 or with lines no stretch can end in.
TEST(AlbumHead, ReadInStretchesKeepsWhatOneScanKeeps) {
  const QByteArray full = FullAlbum(300);
  QByteArray general = "[General]\n", beforeHeaders, oddFileKeys = "[DescriptionSizing]\n";
  for (int n = 1; n <= 400; ++n) {
    const QByteArray k = QByteArray::number(n);
    general += "Key" + k + "=" + k + "\nFile" + k + "=kept in a plain section\n";
    beforeHeaders += "File" + k + "=lost before any header\n";
    oddFileKeys += "File0" + k + "=x\nFile" + k + "999999999=y\nFile" + k + "000=z\n";
  }
  struct Case {
    const char* what;
    QByteArray text;
  } cases[] = {
      {"an album of every key", full},
      {"a large plain section between numbered ones", full + general + full},
      {"lines before the first header", beforeHeaders + full},
      {"File keys past the head in another numbered section", oddFileKeys + full + oddFileKeys},
      {"a second block of [Pictures] after others", full + "[pictures]\nFile5000=late\nFILE9999=later\n"},
      {"a large section of no name", full + "[]\n" + general.mid(10) + full},
      {"CR LF line ends", QByteArray(full).replace("\n", "\r\n")},
      {"lone CRs", QByteArray(full).replace('\n', '\r')},
      {"a NUL in the middle, not UTF-8 past it",
       full.left(full.size() / 2) + QByteArray(1, '\0') + "\xE9\n" + full.mid(full.size() / 2)},
      {"not UTF-8 near the end", full + "[General]\nTitle=Caf\xE9\n"},
      {"a byte-order mark", "\xEF\xBB\xBF" + full},
      {"a line no stretch can end in", full + "[General]\nLong=" + QByteArray(200000, 'x') + "\n" + full},
  };
  TempFolder temp;
  const QString path = temp.File("stretched.alb");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(path, c.text);
    const TAlbumHead one = ReadAlbumHead(path, 1);
    const QByteArray kept = one.Ini->SaveToBytes();
    for (int stretches = 2; stretches <= 13; ++stretches) {
      SCOPED_TRACE(stretches);
      const TAlbumHead head = ReadAlbumHead(path, stretches);
      EXPECT_EQ(head.FileKeys, one.FileKeys);
      EXPECT_EQ(head.PictureCount(), one.PictureCount());
      EXPECT_EQ(head.Ini->SaveToBytes(), kept);
      EXPECT_EQ(head.File->Bytes().isEmpty(), one.File->Bytes().isEmpty());
    }
  }
}

// The loader reads an album's head through a small buffer before the first page and the
// whole file in its worker afterwards; the album it loads is the one a reader of the whole
// file takes, also from files that lie about their counts, lack sections, repeat keys, end
// in the middle of a line or a character, or give a first page's keys late.
TEST_F(AlbumFile, AStagedLoadGivesTheAlbumOfTheWholeFile) {
  const QByteArray full = FullAlbum(1500);  // past the head reader's first piece
  struct Case {
    const char* what;
    QByteArray text;
    bool utf8 = true;  // read through the small buffer; the others are decoded whole
  } cases[] = {
      {"an album of every key", full},
      {"a count claiming more than present", "[Pictures]\nNumber=5000\nFile1=a.jpg\nFile2=b.jpg\nFile4=d.jpg\n"
                                             "[Pages]\nPageCount=900\nPicCount0=2\nPicCount1=70\n"},
      {"a count claiming less", "[Pictures]\nNumber=2\nFile1=a.jpg\nFile2=b.jpg\nFile3=c.jpg\n"},
      {"File keys past the head in every case and form", [] {
         QByteArray text = "[Pictures]\nNumber=300\n";
         for (int n = 1; n <= 120; ++n) text += "File" + QByteArray::number(n) + "=p" + QByteArray::number(n) + ".jpg\n";
         return text + "FILE150=a\nfile150=b\nFile0151=c\nFiles152=d\nFile12345678901=e\nFile153\nfILE154=f\n"
                       "Desc150=x\nFileName=g\nFile1000000000=h\nFile1234567890=i\nFile00001234=j\nFile1234=n\nfile00000099=k\n"
                       "Desc0050=y\nRotation00001234=3\nFile99999=l\nFile2=m\n[Pages]\nPicCount0=3\n";
       }()},
      {"no page section", "[Pictures]\nNumber=3\nFile1=a.jpg\nFile2=b.jpg\nFile3=c.jpg\nRotation2=1\n"},
      {"no picture section", "[General]\nTitle=Empty\n[Pages]\nPageCount=2\nPicCount0=2\n"},
      {"keys and sections repeated, the first standing",
       "[Pictures]\nNumber=3\nFile1=a.jpg\nFILE1=x.jpg\nFile2=b.jpg\nFile3=c.jpg\n[Pages]\nPicCount0=2\nPicCount0=1\n"
       "[pictures]\nDesc1=late\nFile2=y.jpg\n[PAGES]\nTitle0=late title\n"},
      {"a first page's keys at the very end", full + "[Pictures]\nRotation1=9\nDesc2=moved\n[Conductor]\nTiming0=77\n"
                                                     "[Thumbs]\nPretty=1\n[CopyRight]\nInclude=1\n"},
      {"cut short in a line", full.left(full.size() * 2 / 3)},
      {"cut short in a character", full.left(full.indexOf("\xE2\x82\xAC" "1400") + 2), false},
      {"a NUL ending the text", full.left(full.size() / 2) + QByteArray(1, '\0') + full.mid(full.size() / 2)},
      {"Windows-1252", "[General]\nTitle=Caf\xE9\n[Pictures]\nNumber=2\nFile1=\xE9t\xE9.jpg\nDesc1=\x80 5\nFile2=b.jpg\n", false},
      {"a byte-order mark", "\xEF\xBB\xBF[Pictures]\nNumber=1\nFile1=a.jpg\n", false},
      {"lone CRs for line ends", QByteArray("[Pictures]\nNumber=2\nFile1=a.jpg\nFile2=b.jpg\n[Pages]\nPicCount0=2\n").replace('\n', '\r')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAlbum(file, c.text);
    const TAlbumHead head = ReadAlbumHead(file);
    // Before the first page the whole file is not in memory: only what the head keeps.
    ASSERT_TRUE(head.File);
    EXPECT_EQ(head.File->Bytes().isEmpty(), c.utf8);
    const auto staged = Load(file, album);
    const auto whole = LoadWhole(file, album);
    // Batches that end on a page the file names, one it skips and one of its own.
    for (const int batch : {1, 7}) {
      SCOPED_TRACE(batch);
      const auto batched = LoadWhole(file, album, batch);
      ASSERT_EQ(batched->GetPageCount(), whole->GetPageCount());
      for (int p = 0; p < whole->GetPageCount(); ++p) {
        const TPage &got = *batched->GetPage(p), &want = *whole->GetPage(p);
        EXPECT_EQ(std::tie(got.FirstPicture, got.PictureCount, got.PageIndex, got.MusicFade, got.TransitTime,
                           got.ShowTime, got.Title),
                  std::tie(want.FirstPicture, want.PictureCount, want.PageIndex, want.MusicFade, want.TransitTime,
                           want.ShowTime, want.Title))
            << p;
        EXPECT_EQ(got.Transitions.Mask(), want.Transitions.Mask()) << p;
      }
    }
    EXPECT_EQ(staged->Count(), whole->Count());
    EXPECT_EQ(staged->GetPageCount(), whole->GetPageCount());
    EXPECT_EQ(staged->Pretty, whole->Pretty);
    EXPECT_EQ(staged->Scaled, whole->Scaled);
    EXPECT_EQ(staged->HighlightColor, whole->HighlightColor);
    EXPECT_FALSE(staged->LoadIncomplete);
    EXPECT_EQ(QString::fromUtf8(Saved(*staged, album)), QString::fromUtf8(Saved(*whole, album)));
    EXPECT_EQ(staged->CheckInvariants(), "");
  }
}
