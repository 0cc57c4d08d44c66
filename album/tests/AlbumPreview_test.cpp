#include <QBuffer>
#include <gtest/gtest.h>

#include "album/AlbumReader.h"
#include "album/AlbumScan.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::TempFolder;

namespace {

// The preview as a full read of the album gives it: the reference.
AlbumPreview Whole(const QString& Path, int MaxShown) {
  THashIniFile ini(Path);
  AlbumPreview out;
  out.Number = ini.ReadInteger("Pictures", "Number", -1);
  for (int n = 1; n <= std::min(out.Number, MaxShown); ++n) {
    bool wasRelative = false;
    out.Files << DecodeFilePath(ini.ReadString("Pictures", "File" + QString::number(n), QString()), Path, wasRelative);
    out.Descriptions << DecodeLineBreaks(ini.ReadString("Pictures", "Desc" + QString::number(n), QString()));
  }
  return out;
}

AlbumPreview Preview(const QString& Path, int MaxShown) {
  QFile file(Path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  AlbumPreview out;
  EXPECT_TRUE(ReadAlbumPreview(file, Path, MaxShown, out));
  return out;
}

// An album of Count pictures as the suite writes it, other sections around it.
QByteArray Written(int Count, bool NumberLast = false) {
  QByteArray text = "[General]\r\nTitle=Holiday\r\n[Pictures]\r\n";
  if (!NumberLast) text += "Number=" + QByteArray::number(Count) + "\r\n";
  for (int n = 1; n <= Count; ++n) {
    const QByteArray k = QByteArray::number(n);
    text += "File" + k + "=*rel*Pictures\\pic" + k + ".jpg\r\nDesc" + k + "=Picture " + k + "(*|*)second line\r\n";
    text += "Left" + k + "=0.1\r\nTop" + k + "=0.1\r\nWidth" + k + "=0.8\r\nHeight" + k + "=0.8\r\n";
  }
  if (NumberLast) text += "Number=" + QByteArray::number(Count) + "\r\n";
  text += "[Pages]\r\nPageCount=" + QByteArray::number(Count) + "\r\n";
  return text;
}

}  // namespace

// Whatever the file looks like, the preview says what the album reader would.
TEST(AlbumPreview, ReadsWhatAFullReadWould) {
  TempFolder temp;
  struct Case {
    const char* name;
    QByteArray text;
  } cases[] = {
      {"45 pictures as written", Written(45)},
      {"3 pictures as written", Written(3)},
      {"the count after the pictures", Written(40, true)},
      {"no count", "[Pictures]\r\nFile1=a.jpg\r\nDesc1=x\r\n"},
      {"a count that is no number", "[Pictures]\r\nNumber=many\r\nFile1=a.jpg\r\n"},
      {"a negative count", "[Pictures]\r\nNumber=-4\r\nFile1=a.jpg\r\n"},
      {"a count with spaces", "[Pictures]\r\nNumber= 2\r\nFile1=a.jpg\r\nFile2=b.jpg\r\n"},
      {"repeated keys: the first stands",
       "[Pictures]\r\nNumber=2\r\nFile1=a.jpg\r\nDesc1=first\r\nNumber=9\r\nFile1=z.jpg\r\nDesc1=second\r\nFile2=b.jpg\r\n"},
      {"the section in two parts",
       "[Pictures]\r\nNumber=2\r\nFile1=a.jpg\r\n[Other]\r\nFile2=not.jpg\r\nDesc1=not\r\n[Pictures]\r\nFile2=b.jpg\r\n"
       "Desc1=one\r\n"},
      {"names in another case", "[PICTURES]\r\nnumber=2\r\nfile1=/x/a.jpg\r\nDESC1=one\r\nFiLe2=/x/b.jpg\r\n"},
      {"keys with leading zeros or signs", "[Pictures]\r\nNumber=2\r\nFile01=zero.jpg\r\nFile+2=plus.jpg\r\nFile2=b.jpg\r\n"},
      {"comments and keys before any section", "Number=7\r\nFile1=lost.jpg\r\n;[Pictures]\r\n[Pictures]\r\n;Number=5\r\n"
                                               "Number=1\r\nFile1=a.jpg\r\n"},
      {"line feeds only", "[Pictures]\nNumber=2\nFile1=a.jpg\nDesc1=one\nFile2=b.jpg\nDesc2=two\n"},
      {"lone carriage returns", "[Pictures]\rNumber=2\rFile1=a.jpg\rDesc1=one\rFile2=b.jpg\r"},
      {"a key without a value", "[Pictures]\r\nNumber=2\r\nFile1\r\nDesc1=\r\nFile2=b.jpg\r\n"},
      {"a NUL ends the text", QByteArray("[Pictures]\r\nNumber=2\r\nFile1=a.jpg\r\n\0File2=b.jpg\r\n", 44)},
      {"Windows-1252 text", "[Pictures]\r\nNumber=1\r\nFile1=caf\xE9.jpg\r\nDesc1=\xE0 la plage\r\n"},
      {"UTF-8 text", "[Pictures]\r\nNumber=1\r\nFile1=caf\xC3\xA9.jpg\r\nDesc1=\xC3\xA0 la plage\r\n"},
      {"an empty file", ""},
  };
  for (const Case& c : cases) {
    const QString path = temp.File("album.alb");
    test::WriteAll(path, c.text);
    const AlbumPreview expected = Whole(path, 30);
    const AlbumPreview got = Preview(path, 30);
    EXPECT_EQ(got.Number, expected.Number) << c.name;
    EXPECT_EQ(got.Files, expected.Files) << c.name;
    EXPECT_EQ(got.Descriptions, expected.Descriptions) << c.name;
  }
}

// An album of a hundred thousand pictures is read for its first lines only; one that
// names its count last is read as far as the count and still shown right.
TEST(AlbumPreview, ReadsOnlyAsFarAsItMust) {
  struct Case {
    const char* name;
    bool numberLast;
    bool toTheEnd;
  } cases[] = {{"the count first", false, false}, {"the count last", true, true}};
  for (const Case& c : cases) {
    QByteArray text = Written(100000, c.numberLast);
    QBuffer buffer(&text);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    AlbumPreview got;
    ASSERT_TRUE(ReadAlbumPreview(buffer, "/albums/big.alb", 30, got)) << c.name;
    EXPECT_EQ(got.Number, 100000) << c.name;
    ASSERT_EQ(got.Files.size(), 30) << c.name;
    EXPECT_EQ(got.Files[29], "/albums/Pictures/pic30.jpg") << c.name;
    EXPECT_EQ(got.Descriptions[29], "Picture 30\r\nsecond line") << c.name;
    if (c.toTheEnd) { EXPECT_GT(buffer.pos(), text.size() / 10 * 9) << c.name; }
    else EXPECT_LT(buffer.pos(), text.size() / 1000) << c.name;
  }
}

TEST(AlbumPreview, StopsWhenNoLongerWanted) {
  QByteArray text = Written(20000, true);
  QBuffer buffer(&text);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  AlbumPreview got;
  EXPECT_FALSE(ReadAlbumPreview(buffer, "/albums/big.alb", 30, got, [] { return true; }));
  EXPECT_FALSE(buffer.atEnd());
}

// An album's head ends at its first key of a picture or a page past the first hundred; a
// scan that stops there reads a few kilobytes of an album of thousands of pictures.
TEST(AlbumScan, TheHeadEndsAtTheFirstKeyPastItsNumbers) {
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    bool beyond;
  } cases[] = {
      {"a picture of the head", "Pictures", "File100", false},
      {"the first picture past it", "Pictures", "File101", true},
      {"a page past it", "pages", "Title101", true},
      {"a page title of the head", "Pages", "Title0", false},
      {"placement past it", "DescriptionSizing", "NewLeft250", true},
      {"a timing past it", "Conductor", "Timing101", true},
      {"a transition past it", "Transitions", "Enabled500", true},
      {"a number too long to be one", "Pictures", "File1234567890", true},
      {"a key without a number", "Pictures", "Number", false},
      {"a numbered key of a settings section", "General", "Colour1000", false},
  };
  for (const Case& c : cases) EXPECT_EQ(BeyondAlbumHead(c.section, c.key), c.beyond) << c.name;

  QByteArray text = Written(5000);
  QBuffer buffer(&text);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  const auto ini = ScanAlbumKeys(
      buffer,
      [](QByteArrayView Section, QByteArrayView Key, QByteArrayView) {
        if (BeyondAlbumHead(Section, Key)) return ScanStep::Stop;
        return SameAsciiName(Key, "Title") || SameAsciiName(Key, "File100") ? ScanStep::Keep : ScanStep::Skip;
      },
      {});
  ASSERT_TRUE(ini);
  EXPECT_EQ(ini->ReadString("General", "Title", QString()), "Holiday");
  EXPECT_EQ(ini->ReadString("Pictures", "File100", QString()), "*rel*Pictures\\pic100.jpg");
  EXPECT_LT(buffer.pos(), 64 << 10);
}
