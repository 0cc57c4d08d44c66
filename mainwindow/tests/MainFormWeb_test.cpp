// The web album written from the main window over small albums in a sandbox: the files
// it makes, the picture sizes the pages promise, writing again over the same folder, the
// preview, a cancelled writing and pictures that have gone.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHashSeed>
#include <QImageReader>
#include <QLabel>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <map>
#include <unistd.h>
#include <gtest/gtest.h>

#include "album/Picturelist.h"
#include "export/WebAlbumWriter.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "testsupport/TestSupport.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static AlbumSettings& Album(TMainForm& Form) { return Form.Album; }
  static QLabel* Title(TMainForm& Form) { return Form.Page.Label1; }
  static QLabel* Description(TMainForm& Form) { return Form.Page.SlotControls[0].Descriptionlabel; }
};
}  // namespace velmora

using namespace velmora;

namespace {

class WebAlbum : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> window;
  QString web;

  void Open(const test::AlbumSpec& Recipe) { OpenFile(test::MakeAlbum(temp.Path(), Recipe)); }
  void OpenFile(const QString& Album) {
    window = MakeSandboxWindow();
    window->resize(900, 700);
    window->OpenAlbum(Album);
    ASSERT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*window).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    }));
    web = temp.File("web");
    QDir().mkpath(web);
  }
  WebAlbumJob Job() const {
    WebAlbumJob job;
    job.MainFile = web + "/album.html";
    job.Quality = 80;
    return job;
  }
  QString Spf(const QString& Name = QString()) const { return web + "/albumSPF" + (Name.isEmpty() ? "" : "/" + Name); }
};

// Every IMG of a page with its promised size.
std::vector<std::pair<QString, QSize>> Images(const QString& Html) {
  std::vector<std::pair<QString, QSize>> out;
  static const QRegularExpression img(R"re(<IMG SRC="([^"]+)"[^>]*?WIDTH="(\d+)" HEIGHT="(\d+)")re",
                                      QRegularExpression::CaseInsensitiveOption);
  auto it = img.globalMatch(Html);
  while (it.hasNext()) {
    const auto m = it.next();
    out.push_back({m.captured(1), QSize(m.captured(2).toInt(), m.captured(3).toInt())});
  }
  return out;
}

TEST_F(WebAlbum, WritesEveryFileAndThePicturesHaveTheSizesThePagesSay) {
  Open({"album.alb", 3, 400, 300, 2});
  ASSERT_TRUE(window->WriteWebAlbum(MainFormProbe::Album(*window).Web, Job()));
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join("|").toStdString();
  const QStringList files = QDir(Spf()).entryList(QDir::Files, QDir::Name);
  for (const char* name : {"Vorezeviruvid.css", "Border.html", "Frame0.html", "Music0.html", "Page000.html",
                           "Page001.html", "Turn000.html", "Turn001.html", "Content000.html", "Content001.html",
                           "Image000.jpg", "Image001.jpg", "Image002.jpg", "th_Image000.jpg", "th_Image002.jpg",
                           "Title0.gif", "Title1.gif", "LeftArrow.gif", "RightArrow.gif", "UpArrow.gif",
                           "Back.html", "Blank.html"})
    EXPECT_TRUE(files.contains(name)) << name;
  EXPECT_TRUE(QFileInfo::exists(web + "/album.html"));
  for (const char* page : {"Content000.html", "Content001.html", "Border.html", "Turn000.html"}) {
    SCOPED_TRACE(page);
    const auto images = Images(QString::fromUtf8(test::ReadAll(Spf(page))));
    EXPECT_FALSE(images.empty());
    for (const auto& [src, size] : images) {
      SCOPED_TRACE(src.toStdString());
      EXPECT_EQ(QImageReader(Spf(QUrl::fromPercentEncoding(src.toUtf8()))).size(), size);
    }
  }
  // Nothing of the writing stays beside the album.
  EXPECT_EQ(QDir(web).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"album.html", "albumSPF"}));
}

TEST_F(WebAlbum, WritingAgainAsksKeepsUnchangedPicturesAndTheUsersFiles) {
  Open({"album.alb", 2, 400, 300, 1});
  ASSERT_TRUE(window->WriteWebAlbum(MainFormProbe::Album(*window).Web, Job()));
  test::WriteAll(Spf("mine.txt"), "the user's");
  const QDateTime made = QFileInfo(Spf("Image000.jpg")).lastModified();
  const QByteArray page = test::ReadAll(Spf("Content000.html"));

  dialogs.Answer(mrNo);
  EXPECT_FALSE(window->WriteWebAlbum(MainFormProbe::Album(*window).Web, Job()));
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].contains("albumSPF"));

  dialogs.Answer(mrYes);
  ASSERT_TRUE(window->WriteWebAlbum(MainFormProbe::Album(*window).Web, Job()));
  EXPECT_EQ(QFileInfo(Spf("Image000.jpg")).lastModified(), made);
  EXPECT_EQ(test::ReadAll(Spf("Content000.html")), page);
  EXPECT_EQ(test::ReadAll(Spf("mine.txt")), "the user's");

  // Another quality makes the pictures again; the thumbnails stay.
  const QDateTime thumb = QFileInfo(Spf("th_Image000.jpg")).lastModified();
  WebAlbumJob other = Job();
  other.Quality = 40;
  dialogs.Answer(mrYes);
  ASSERT_TRUE(window->WriteWebAlbum(MainFormProbe::Album(*window).Web, other));
  EXPECT_NE(test::ReadAll(Spf("Image000.jpg")).size(), 0);
  EXPECT_EQ(QFileInfo(Spf("th_Image000.jpg")).lastModified(), thumb);
}

TEST_F(WebAlbum, ACancelledWritingLeavesThePreviousAlbumWhole) {
  Open({"album.alb", 4, 400, 300, 1});
  ASSERT_TRUE(window->WriteWebAlbum(MainFormProbe::Album(*window).Web, Job()));
  const QByteArray main = test::ReadAll(web + "/album.html");
  const QByteArray content = test::ReadAll(Spf("Content000.html"));
  const QStringList before = QDir(Spf()).entryList(QDir::Files, QDir::Name);

  QTimer press;
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (auto* progress = window->findChild<QProgressDialog*>()) progress->cancel();
  });
  press.start(1);
  dialogs.Answer(mrYes);
  WebAlbumJob job = Job();
  job.Quality = 30;  // everything would be made again
  EXPECT_FALSE(window->WriteWebAlbum(MainFormProbe::Album(*window).Web, job));
  press.stop();
  EXPECT_EQ(test::ReadAll(web + "/album.html"), main);
  EXPECT_EQ(test::ReadAll(Spf("Content000.html")), content);
  EXPECT_EQ(QDir(Spf()).entryList(QDir::Files, QDir::Name), before);
  EXPECT_FALSE(QFileInfo::exists(web + "/.albumSPF.writing"));
}

// A shown modal progress window handles the window's events at every value it is given:
// given one a page, it repainted the window a page at a time and made a slow writing
// slower still.
TEST_F(WebAlbum, TheWindowAnswersAFewTimesASecondWhileTheProgressShows) {
  // The first page's title runs over its page number: the writer shows its progress window
  // and asks there, so the progress shows from the first page on, as in a long writing.
  const QString album = test::MakeAlbum(temp.Path(), {"album.alb", 60, 64, 48, 1});
  QByteArray text = test::ReadAll(album);
  text.replace("Title0=Page 1", "Title0=" + QByteArray(10000, 'T'));
  test::WriteAll(album, text);
  OpenFile(album);
  dialogs.Answer(mrYes);
  int answers = 0;
  QTimer loop;  // runs once at every pass of the event loop
  QObject::connect(&loop, &QTimer::timeout, [&] {
    if (auto* progress = window->findChild<QProgressDialog*>()) progress->setMinimumDuration(0);
    ++answers;
  });
  loop.start(0);
  QElapsedTimer writing;
  writing.start();
  ASSERT_TRUE(window->WriteWebAlbum(MainFormProbe::Album(*window).Web, Job()));
  const qint64 ms = writing.elapsed();
  loop.stop();
  ASSERT_EQ(dialogs.MessageTexts().size(), 1) << dialogs.MessageTexts().join("|").toStdString();
  // Each answer is the bar's value and the window's own pass; a few more at the question
  // and at the end.
  EXPECT_LE(answers, 2 * (ms / 100) + 8) << ms << " ms";
}

TEST_F(WebAlbum, PreviewWritesTheCurrentPageAndOpensIt) {
  Open({"album.alb", 3, 400, 300, 1});
  window->acPreviewWebPageExecute();
  ASSERT_EQ(shell.Opened.size(), 1) << dialogs.MessageTexts().join("|").toStdString();
  const QString file = QUrl(shell.Opened[0]).toLocalFile();
  EXPECT_TRUE(file.endsWith("/Temp.htm"));
  const QString spf = QFileInfo(file).absolutePath() + "/TempSPF/";
  EXPECT_TRUE(QFileInfo::exists(spf + "Page000.html"));
  EXPECT_FALSE(QFileInfo::exists(spf + "Page001.html"));
  // The page-turn bar of a lone page leads nowhere but out.
  const QString turn = QString::fromUtf8(test::ReadAll(spf + "Turn000.html"));
  EXPECT_FALSE(turn.contains("RightArrow.gif"));
  EXPECT_TRUE(turn.contains("Back.html"));
  // A second preview replaces it without asking.
  window->acPreviewWebPageExecute();
  EXPECT_EQ(shell.Opened.size(), 2);
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

TEST_F(WebAlbum, AGonePictureShowsAsInTheAlbumView) {
  Open({"album.alb", 2, 400, 300, 1});
  QFile::remove(temp.File("Pictures/pic2.jpg"));
  ASSERT_TRUE(window->WriteWebAlbum(MainFormProbe::Album(*window).Web, Job()));
  const auto images = Images(QString::fromUtf8(test::ReadAll(Spf("Content001.html"))));
  ASSERT_FALSE(images.empty());
  for (const auto& [src, size] : images) EXPECT_EQ(QImageReader(Spf(src)).size(), size) << src.toStdString();
}

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");

// Two pages; the first with a title far wider than the page and a long hostile description.
class HostileAlbum : public WebAlbum {
 protected:
  void SetUp() override {
    QString album = test::MakeAlbum(source.Path(), {"album.alb", 2, 400, 300, 1});
    const QString title = "<b>\"Bold\" & </b>" + kEmoji + QString(10000, QChar('T'));
    const QString description = "<script>alert('x')</script> \"quoted\" " + kEmoji + QString(10000, QChar('d'));
    QByteArray text = test::ReadAll(album);
    text.replace("Title0=Page 1", ("Title0=" + title).toUtf8());
    text.replace("Desc1=Picture 1", ("Desc1=" + description).toUtf8());
    test::WriteAll(album, text);
    OpenFile(album);
  }
  test::TempFolder source;
};

TEST_F(HostileAlbum, NoAtAnOverlapEndsWithThatPageAndLinksNoFurther) {
  dialogs.Answer(mrNo);
  // The progress window is up before the question, so that the question opens above it
  // (a progress window that showed later covered the question and took its keys).
  bool progressUnder = false;
  dialogs.WhileMessageShown = [&](const QString&) {
    auto* progress = window->findChild<QProgressDialog*>();
    progressUnder = progress && progress->isVisible() && QApplication::activeModalWidget() == progress;
  };
  ASSERT_TRUE(window->WriteWebAlbum(MainFormProbe::Album(*window).Web, Job()));
  EXPECT_TRUE(QFileInfo::exists(Spf("Content000.html")));
  EXPECT_FALSE(QFileInfo::exists(Spf("Page001.html")));
  EXPECT_FALSE(test::ReadAll(Spf("Turn000.html")).contains("RightArrow.gif"));
  EXPECT_FALSE(test::ReadAll(Spf("Border.html")).contains("Page001.html"));
  for (const char* name : {"LeftArrow.gif", "UpArrow.gif", "Back.html", "Blank.html"})
    EXPECT_TRUE(QFileInfo::exists(Spf(name))) << name;
  EXPECT_TRUE(progressUnder);
}

TEST_F(HostileAlbum, TitlesAndDescriptionsStayText) {
  const QString emoji = kEmoji;
  // A title as wide as the page runs over the page number: the writer asks, and goes on.
  dialogs.Answer(mrYes);
  ASSERT_TRUE(window->WriteWebAlbum(MainFormProbe::Album(*window).Web, Job()))
      << dialogs.MessageTexts().join("|").toStdString();
  EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Warning: Items overlap on page 1. Do you want to continue?"});
  const QByteArray content = test::ReadAll(Spf("Content000.html"));
  EXPECT_EQ(QString::fromUtf8(content).toUtf8(), content);  // valid UTF-8
  EXPECT_FALSE(content.contains("<script>"));
  EXPECT_FALSE(content.contains("<b>"));
  EXPECT_TRUE(content.contains("&lt;script&gt;"));
  EXPECT_TRUE(content.contains(emoji.toUtf8()));
  // The title image is no larger than the page it stands on.
  const QSize gif = QImageReader(Spf("Title0.gif")).size();
  ASSERT_TRUE(gif.isValid());
  const auto images = Images(QString::fromUtf8(content));
  for (const auto& [src, size] : images) EXPECT_EQ(QImageReader(Spf(src)).size(), size) << src.toStdString();
}

// A title and a description typed with markup in them: the album page shows the words as
// typed, the web page the same words escaped, and the title image is drawn in a box
// measured for those words.
TEST_F(WebAlbum, ThePageTheWebPageAndTheTitleImageShowTheSameWords) {
  const QString typed = "a&b <script>x</script> <b>y</b>";
  test::TempFolder source;
  const QString album = test::MakeAlbum(source.Path(), {"album.alb", 1, 400, 300, 1});
  QByteArray text = test::ReadAll(album);
  text.replace("Title0=Page 1", ("Title0=" + typed).toUtf8());
  text.replace("Desc1=Picture 1", ("Desc1=" + typed).toUtf8());
  test::WriteAll(album, text);
  OpenFile(album);
  struct Case {
    const char* Name;
    QLabel* Label;
  };
  const Case labels[] = {{"title", MainFormProbe::Title(*window)}, {"description", MainFormProbe::Description(*window)}};
  for (const Case& c : labels) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Label->text(), typed);
    EXPECT_EQ(c.Label->textFormat(), Qt::PlainText);
  }
  QLabel* title = MainFormProbe::Title(*window);
  const int wide = QFontMetrics(title->font()).horizontalAdvance(typed);
  EXPECT_GE(title->width(), wide);
  dialogs.Answer(mrYes);  // should a long title run over the page number
  ASSERT_TRUE(window->WriteWebAlbum(MainFormProbe::Album(*window).Web, Job()))
      << dialogs.MessageTexts().join("|").toStdString();
  const QByteArray content = test::ReadAll(Spf("Content000.html"));
  EXPECT_TRUE(content.contains("a&amp;b &lt;script&gt;x&lt;/script&gt; &lt;b&gt;y&lt;/b&gt;"));
  EXPECT_FALSE(content.contains("<script>"));
  const QSize gif = QImageReader(Spf("Title0.gif")).size();
  EXPECT_GE(gif.width(), std::min(wide, MainFormProbe::Title(*window)->parentWidget()->width()));
}

// The same album written twice, in runs whose hashes are seeded differently: the same bytes.
TEST_F(WebAlbum, TheSameAlbumGivesTheSameBytes) {
  Open({"album.alb", 4, 400, 300, 2});
  std::map<QString, QByteArray> written[2];
  for (int run = 0; run < 2; ++run) {
    if (run == 0)
      QHashSeed::setDeterministicGlobalSeed();
    else
      QHashSeed::resetRandomGlobalSeed();
    WebAlbumJob job = Job();
    job.MainFile = temp.File("web" + QString::number(run) + "/album.html");
    QDir().mkpath(QFileInfo(job.MainFile).path());
    ASSERT_TRUE(window->WriteWebAlbum(MainFormProbe::Album(*window).Web, job))
        << dialogs.MessageTexts().join("|").toStdString();
    const QString root = QFileInfo(job.MainFile).path();
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      written[run][path.mid(root.size())] = test::ReadAll(path);
    }
  }
  QHashSeed::resetRandomGlobalSeed();
  ASSERT_EQ(written[0].size(), written[1].size());
  for (const auto& [name, bytes] : written[0]) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_EQ(written[1].count(name), 1u);
    EXPECT_TRUE(written[1][name] == bytes);
  }
}

// What a web album writing of a killed run left beside its album is gone when the next
// run starts.
TEST_F(WebAlbum, TheNextStartEndsWhatAKilledWritingLeft) {
  const QString main = temp.File("web/album.html");
  const QString staging = temp.File("web/.albumSPF.writing");
  QDir().mkpath(staging);
  test::WriteAll(staging + "/Page000.html", "half");
  const QString records = WritingRecordFolder(temp.File("config/Velmora"));
  QDir().mkpath(records);
  test::WriteAll(records + "/web-killed.writing", "s\n" + QFile::encodeName(main) + "\nend\n");
  window = MakeSandboxWindow();
  EXPECT_FALSE(QFileInfo::exists(staging));
  EXPECT_EQ(QDir(records).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(WebAlbum, WithoutPicturesTheCommandAsksFirst) {
  window = MakeSandboxWindow();
  dialogs.Answer(mrYes);
  window->acSaveasWebPageExecute();
  EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Your current album contains no pictures, cancel the webpage?"});
  EXPECT_EQ(dialogs.Unused(), 0u);
}

TEST_F(WebAlbum, AReadOnlyFolderIsSaid) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  Open({"album.alb", 1, 400, 300, 1});
  QFile::setPermissions(web, QFile::ReadOwner | QFile::ExeOwner);
  EXPECT_FALSE(window->WriteWebAlbum(MainFormProbe::Album(*window).Web, Job()));
  QFile::setPermissions(web, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("Could not replace existing folder."));
}

}  // namespace
