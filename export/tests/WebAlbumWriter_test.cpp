#include "export/WebAlbumWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashSeed>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <random>
#include <sys/file.h>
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

// The list of files is in name order whatever the hash seed of the run: the same album
// gives the same bytes.
TEST(WebAlbumOutput, TheListIsTheSameInEveryRun) {
  QStringList names;
  for (int i = 0; i < 40; ++i) names << QString("Page%1.html").arg(i, 3, 10, QChar('0'));
  QByteArray lists[3];
  for (int run = 0; run < 3; ++run) {
    if (run == 0)
      QHashSeed::setDeterministicGlobalSeed();
    else
      QHashSeed::resetRandomGlobalSeed();
    TempFolder dir;
    QString error;
    ASSERT_TRUE(Write(dir.File("album.html"), names, "x", error)) << error.toStdString();
    lists[run] = test::ReadAll(dir.File(QString("albumSPF/") + kWebManifestName));
  }
  QHashSeed::resetRandomGlobalSeed();
  EXPECT_EQ(lists[1], lists[0]);
  EXPECT_EQ(lists[2], lists[0]);
  QStringList listed;
  for (const QByteArray& line : lists[0].split('\n'))
    if (!line.isEmpty()) listed << QString::fromUtf8(line.split('\t').first());
  EXPECT_EQ(listed, names);
}

// Links where the writer removes or replaces things are removed as links, never followed:
// what they point to stays as it was.
TEST(WebAlbumOutput, LinksAreNeverFollowed) {
  struct Case {
    const char* Name;
    const char* Link;  // made a link to the folder "elsewhere" before the second writing
    bool Written;      // the second writing succeeds
  };
  const Case cases[] = {
      {"a link in the staging folder's place", ".albumSPF.writing", true},
      {"a link in the set-aside folder's place", ".albumSPF.replaced", true},
      {"the support folder a link", "albumSPF", true},
      {"a link the user keeps in the support folder", "albumSPF/linked", true},
      {"a link where the album writes a page", "albumSPF/Page001.html", false},
      {"a link in the new main file's place", ".album.html.new", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempFolder dir;
    const QString main = dir.File("album.html");
    QString error;
    ASSERT_TRUE(Write(main, {"Page000.html"}, "one", error)) << error.toStdString();
    QDir().mkpath(dir.File("elsewhere"));
    test::WriteAll(dir.File("elsewhere/precious.txt"), "keep");
    test::WriteAll(dir.File("elsewhere/Page000.html"), "not the album's");
    if (QString(c.Link) == "albumSPF") QDir(dir.File("albumSPF")).removeRecursively();
    ASSERT_TRUE(QFile::link(dir.File("elsewhere"), dir.File(c.Link)));
    EXPECT_EQ(Write(main, {"Page000.html", "Page001.html"}, "two", error), c.Written) << error.toStdString();
    EXPECT_EQ(FilesIn(dir.File("elsewhere")), QStringList({"Page000.html", "precious.txt"}));
    EXPECT_EQ(test::ReadAll(dir.File("elsewhere/precious.txt")), "keep");
    EXPECT_EQ(test::ReadAll(dir.File("elsewhere/Page000.html")), "not the album's");
    EXPECT_FALSE(QFileInfo(dir.File("albumSPF")).isSymLink());
    EXPECT_EQ(test::ReadAll(dir.File("albumSPF/Page000.html")), c.Written ? "two" : "one");
    EXPECT_EQ(test::ReadAll(main), c.Written ? "main two" : "main one");
    EXPECT_FALSE(QFileInfo(dir.File(".albumSPF.writing")).exists() || QFileInfo(dir.File(".albumSPF.writing")).isSymLink());
    EXPECT_FALSE(QFileInfo(dir.File(".albumSPF.replaced")).exists() || QFileInfo(dir.File(".albumSPF.replaced")).isSymLink());
    EXPECT_FALSE(QFileInfo(dir.File(".album.html.new")).exists() || QFileInfo(dir.File(".album.html.new")).isSymLink());
    if (QString(c.Link) == "albumSPF/linked") { EXPECT_TRUE(QFileInfo(dir.File(c.Link)).isSymLink()); }
  }
}

// What a killed writing left, as its record names it, is ended by the next start: a
// staging folder goes; an old support folder exchanged out goes after the user's entries in
// it are back in the support folder; one set aside with nothing in its place comes back. A
// writing still running is left alone.
TEST(WebAlbumOutput, DeadWritingsAreEndedAtTheNextStart) {
  struct Case {
    const char* Name;
    char Phase;
    const char* Left;  // the folder the dead writing left: its old support folder, or its staging folder
    bool Listed;       // that folder has the writer's list (naming Page000.html)
    bool SupportGone;  // nothing stands in the support folder's place
    QStringList Support;  // what the support folder holds afterwards
  };
  const Case cases[] = {
      {"killed while staging", 's', ".albumSPF.writing", false, false, {"Page000.html", kWebManifestName}},
      {"killed after the exchange", 'x', ".albumSPF.writing", true, false,
       {"Page000.html", kWebManifestName, "notes.txt"}},
      {"killed after the exchange, an old folder not made by the writer", 'x', ".albumSPF.writing", false, false,
       {"Page000.html", "Page007.html", kWebManifestName, "notes.txt"}},
      {"killed while the old folder is removed", 'r', ".albumSPF.writing", false, false,
       {"Page000.html", kWebManifestName}},
      {"killed before the exchange", 'x', ".albumSPF.writing", true, false, {"Page000.html", kWebManifestName}},
      {"killed with the old folder set aside", 'x', ".albumSPF.replaced", true, false,
       {"Page000.html", kWebManifestName, "notes.txt"}},
      {"killed with nothing in the support folder's place", 'x', ".albumSPF.replaced", true, true,
       {"Page000.html", "Page007.html", kWebManifestName, "notes.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempFolder dir;
    const QString main = dir.File("album.html"), records = dir.File("records");
    QString error;
    ASSERT_TRUE(Write(main, {"Page000.html"}, "new", error)) << error.toStdString();
    const QString left = dir.File(c.Left);
    QDir().mkpath(left);
    test::WriteAll(left + "/Page000.html", "old");
    test::WriteAll(left + "/Page007.html", "old");
    if (c.Listed) test::WriteAll(left + "/" + kWebManifestName, "Page000.html\t\t3\nPage007.html\t\t3\n");
    // The user's own file is in an old support folder; a staging folder holds none.
    const bool old = QString(c.Name) != "killed before the exchange" && c.Phase == 'x';
    if (old) test::WriteAll(left + "/notes.txt", "the user's own");
    if (c.SupportGone) QDir(dir.File("albumSPF")).removeRecursively();
    // The new main file, written and not yet put in place: the old one stands.
    test::WriteAll(dir.File(".album.html.new"), "main cut sh");
    QDir().mkpath(records);
    test::WriteAll(records + "/web-dead.writing", QByteArray(1, c.Phase) + "\n" + QFile::encodeName(main) + "\nend\n");
    EXPECT_EQ(RemoveDeadWebWritings(records), 1);
    EXPECT_EQ(FilesIn(records), QStringList());
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"album.html", "albumSPF", "records"}));
    EXPECT_EQ(FilesIn(dir.File("albumSPF")), c.Support);
    EXPECT_EQ(test::ReadAll(dir.File("albumSPF/Page000.html")), c.SupportGone ? "old" : "new");
    if (old) { EXPECT_EQ(test::ReadAll(dir.File("albumSPF/notes.txt")), "the user's own"); }
  }
  {
    SCOPED_TRACE("a writing still running");
    TempFolder dir;
    QString error;
    WebAlbumOutput running(dir.File("album.html"), dir.File("records"));
    ASSERT_TRUE(running.Begin(error)) << error.toStdString();
    ASSERT_TRUE(running.WriteStaged("Page000.html", "x", error));
    EXPECT_EQ(RemoveDeadWebWritings(dir.File("records")), 0);
    EXPECT_TRUE(QFileInfo(dir.File(".albumSPF.writing/Page000.html")).isFile());
    // A second writing of the same album waits for none: it is refused.
    WebAlbumOutput second(dir.File("album.html"), dir.File("records"));
    EXPECT_FALSE(second.Begin(error));
    EXPECT_TRUE(error.contains("being written")) << error.toStdString();
    EXPECT_TRUE(QFileInfo(dir.File(".albumSPF.writing/Page000.html")).isFile());
    running.SetMainText("main");
    ASSERT_TRUE(running.Commit(error)) << error.toStdString();
    EXPECT_EQ(FilesIn(dir.File("records")), QStringList());
  }
}

// The writer of the kill test, generation after generation over an older album, killed
// at random moments: the main file and the support folder on disk always make one whole
// album, and the next start leaves nothing else behind.
namespace killtest {

int GenerationIn(const QByteArray& Text) {
  const QList<QByteArray> words = Text.split(' ');
  return words.size() >= 2 && words[0] == "gen" ? words[1].split('\n').first().toInt() : -1;
}

// Empty when the album on disk is whole; else what is wrong.
QString Whole(const QString& Dir, bool Swept) {
  const QString spf = Dir + "/albumSPF";
  const QByteArray main = test::ReadAll(Dir + "/album.html");
  const int mainGen = GenerationIn(main);
  const QByteArray list = test::ReadAll(spf + "/" + kWebManifestName);
  QStringList listed;
  for (const QByteArray& line : list.split('\n'))
    if (!line.isEmpty()) listed << QString::fromUtf8(line.split('\t').first());
  const int gen = GenerationIn(test::ReadAll(spf + "/Frame0.html"));
  if (gen < 1) return "no Frame0.html";
  const bool border = gen % 2 == 1;
  QStringList expected{"Frame0.html", "Image000.jpg"};
  if (border) expected << "Border.html";
  for (int i = 0; i < (border ? 60 : 45); ++i) expected << QString("Page%1.html").arg(i, 3, 10, QChar('0'));
  expected.sort();
  listed.sort();
  if (listed != expected) return QString("generation %1: the list names %2 files").arg(gen).arg(listed.size());
  for (const QString& name : expected) {
    const QByteArray bytes = test::ReadAll(spf + "/" + name);
    if (name == "Image000.jpg" ? bytes != "pixels" : GenerationIn(bytes) != gen)
      return QString("generation %1: %2 holds %3").arg(gen).arg(name, QString::fromUtf8(bytes));
  }
  if (mainGen != gen && mainGen != gen - 1 && mainGen != gen + 1)
    return QString("the main file of generation %1 over the folder of %2").arg(mainGen).arg(gen);
  for (const char* named : {"Frame0.html", "Border.html"})
    if (main.contains(QByteArray("albumSPF/") + named) && !QFileInfo(spf + "/" + named).isFile())
      return QString("the main file of generation %1 names %2, missing in the folder of %3").arg(mainGen).arg(named).arg(gen);
  if (Swept) {
    if (test::ReadAll(spf + "/notes.txt") != "the user's own" || test::ReadAll(spf + "/mine/inner.txt") != "inner")
      return "the user's own files are not in the support folder";
    QStringList all = QDir(Dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    all.removeAll("records");
    if (all != QStringList({"album.html", "albumSPF"})) return "left: " + all.join(", ");
    if (!FilesIn(Dir + "/records").isEmpty()) return "a record is left";
  }
  return QString();
}

}  // namespace killtest

TEST(WebAlbumOutput, KilledAtRandomMomentsLeavesOneWholeAlbum) {
  TempFolder dir;
  QProcess first;
  first.start(WEB_WRITER_CHILD, {dir.Path(), "1", "once"});
  ASSERT_TRUE(first.waitForFinished(60000));
  ASSERT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
  test::WriteAll(dir.File("albumSPF/notes.txt"), "the user's own");
  QDir().mkpath(dir.File("albumSPF/mine"));
  test::WriteAll(dir.File("albumSPF/mine/inner.txt"), "inner");
  ASSERT_EQ(killtest::Whole(dir.Path(), true).toStdString(), "");
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> pause(0, 150);
  int generation = 2, switches = 0;
  for (int kill = 0; kill < 8; ++kill) {
    SCOPED_TRACE(kill);
    QProcess writer;
    writer.start(WEB_WRITER_CHILD, {dir.Path(), QString::number(generation)});
    ASSERT_TRUE(writer.waitForReadyRead(60000));
    QThread::msleep(ulong(pause(random)));
    ::kill(pid_t(writer.processId()), SIGKILL);
    ASSERT_TRUE(writer.waitForFinished(10000));
    ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit) << writer.readAllStandardError().toStdString();
    EXPECT_EQ(killtest::Whole(dir.Path(), false).toStdString(), "") << "as the kill left it";
    RemoveDeadWebWritings(dir.File("records"));
    EXPECT_EQ(killtest::Whole(dir.Path(), true).toStdString(), "") << "after the next start";
    const int now = killtest::GenerationIn(test::ReadAll(dir.File("albumSPF/Frame0.html")));
    switches += now - generation + 1;
    generation = now + 1;
  }
  RecordProperty("switches", switches);
}

}  // namespace
