#include "export/WebAlbumWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::TempFolder;

namespace {

QStringList FilesIn(const QString& Folder) {
  return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// One writing: the text files named, each holding Text.
bool Write(const QString& Main, const QStringList& Names, const QByteArray& Text, QString& Error) {
  WebAlbumOutput out(Main);
  if (!out.Begin(Error)) return false;
  for (const QString& n : Names)
    if (!out.WriteStaged(n, Text, Error)) return false;
  out.SetMainText("main " + Text);
  return out.Commit(Error);
}

TEST(WebAlbumOutput, WritingAgainRemovesOnlyItsOwnFiles) {
  TempFolder dir;
  const QString main = dir.File("album.html");
  QString error;
  ASSERT_TRUE(Write(main, {"Page000.html", "Page001.html", "Image000.jpg"}, "one", error)) << error.toStdString();
  const QString spf = dir.File("albumSPF");
  test::WriteAll(spf + "/notes.txt", "the user's own");
  test::WriteAll(spf + "/Page009.html", "the user's own page");
  ASSERT_TRUE(Write(main, {"Page000.html"}, "two", error)) << error.toStdString();
  EXPECT_EQ(FilesIn(spf), QStringList({"Page000.html", "Page009.html", kWebManifestName, "notes.txt"}));
  EXPECT_EQ(test::ReadAll(spf + "/Page000.html"), "two");
  EXPECT_EQ(test::ReadAll(spf + "/notes.txt"), "the user's own");
  EXPECT_EQ(test::ReadAll(main), "main two");
  // No staging folder stays behind.
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"album.html", "albumSPF"}));
}

TEST(WebAlbumOutput, UnchangedFilesAreKept) {
  TempFolder dir;
  const QString main = dir.File("a.htm");
  QString error;
  {
    WebAlbumOutput out(main);
    ASSERT_TRUE(out.Begin(error));
    ASSERT_TRUE(out.WriteStaged("Image000.jpg", "pixels", error));
    out.Staged("Image000.jpg", "key1");
    ASSERT_TRUE(out.Commit(error));
  }
  WebAlbumOutput out(main);
  ASSERT_TRUE(out.Begin(error));
  EXPECT_TRUE(out.Unchanged("Image000.jpg", "key1"));
  EXPECT_FALSE(out.Unchanged("Image000.jpg", "key2"));
  EXPECT_FALSE(out.Unchanged("Image001.jpg", "key1"));
  out.Keep("Image000.jpg");
  ASSERT_TRUE(out.Commit(error));
  EXPECT_EQ(test::ReadAll(dir.File("aSPF/Image000.jpg")), "pixels");
  // Still known as made from key1 the next time.
  WebAlbumOutput third(main);
  ASSERT_TRUE(third.Begin(error));
  EXPECT_TRUE(third.Unchanged("Image000.jpg", "key1"));
  // A file changed by someone else is not taken for ours.
  test::WriteAll(dir.File("aSPF/Image000.jpg"), "edited by hand");
  EXPECT_FALSE(third.Unchanged("Image000.jpg", "key1"));
}

TEST(WebAlbumOutput, AnAbortedWritingLeavesThePreviousAlbumWhole) {
  TempFolder dir;
  const QString main = dir.File("album.html");
  QString error;
  ASSERT_TRUE(Write(main, {"Page000.html"}, "first", error));
  {
    WebAlbumOutput out(main);
    ASSERT_TRUE(out.Begin(error));
    ASSERT_TRUE(out.WriteStaged("Page000.html", "half", error));
    out.SetMainText("main half");
    // Cancelled: never committed.
  }
  EXPECT_EQ(test::ReadAll(dir.File("albumSPF/Page000.html")), "first");
  EXPECT_EQ(test::ReadAll(main), "main first");
  EXPECT_FALSE(QFileInfo::exists(dir.File(".albumSPF.writing")));
}

TEST(WebAlbumOutput, AReadOnlyFolderIsSaidAndNothingChanges) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  TempFolder dir;
  const QString main = dir.File("album.html");
  QString error;
  ASSERT_TRUE(Write(main, {"Page000.html"}, "first", error));
  QFile::setPermissions(dir.Path(), QFile::ReadOwner | QFile::ExeOwner);
  EXPECT_FALSE(Write(main, {"Page000.html"}, "second", error));
  EXPECT_FALSE(error.isEmpty());
  QFile::setPermissions(dir.Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(test::ReadAll(dir.File("albumSPF/Page000.html")), "first");
  EXPECT_EQ(test::ReadAll(main), "main first");
}

TEST(WebAlbumOutput, AListNeverNamesAFileOutsideTheFolder) {
  TempFolder dir;
  test::WriteAll(dir.File("precious.txt"), "keep");
  QDir().mkpath(dir.File("albumSPF"));
  test::WriteAll(dir.File(QString("albumSPF/") + kWebManifestName),
                 "../precious.txt\tk\t4\n..\tk\t0\n/etc/passwd\tk\t1\n");
  QString error;
  ASSERT_TRUE(Write(dir.File("album.html"), {"Page000.html"}, "x", error));
  EXPECT_EQ(test::ReadAll(dir.File("precious.txt")), "keep");
}

TEST(WebAlbumOutput, NamesFromTheLists) {
  WebAlbumJob job;
  job.ImageNames = {"", "Beach", "../evil", ""};
  job.ThumbNames = {"", "th_Beach"};
  EXPECT_EQ(WebImageName(job, 0), "Beach");
  EXPECT_EQ(WebImageName(job, 1), "Image001");  // a path is no name
  EXPECT_EQ(WebImageName(job, 2), "Image002");
  EXPECT_EQ(WebImageName(job, 7), "Image007");
  EXPECT_EQ(WebThumbName(job, 0), "th_Beach");
  EXPECT_EQ(WebThumbName(job, 1), "th_Image001");
}

}  // namespace
