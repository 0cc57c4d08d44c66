#include "export/WebAlbumPages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

// The kept copies live beside this test; VELMORA_UPDATE_GOLDEN=1 writes them anew (then
// read them through before committing).
QString GoldenFolder() { return QStringLiteral(VELMORA_GOLDEN_DIR); }

// A two-page album with a title on each page, a thumbnail column, background music from
// page 1 and a picture with a large image.
WebAlbumModel TwoPageAlbum() {
  WebAlbumModel m;
  m.AlbumName = "Summer & \"Friends\"";
  m.MainName = "summer";
  m.ThumbColumn = true;
  m.ThumbSize = 100;
  m.ColumnColor = 0x00303030;
  m.HighlightColor = 0x0068FE4E;
  m.BrowserBg = 0x00F8F8F8;
  m.WebBgColor = 0x00F8F8F8;
  m.WebLinkColor = 0;
  m.WebTextColor = 0x00555555;
  m.MainColor = 0x00F8F8F8;
  m.TitleColor = 0x00000080;
  m.BackgroundFile = "Bg.jpg";
  m.TurnButtons = 4;
  m.PageAlignment = 2;
  m.PageWidth = 800;
  m.PageHeight = 600;
  m.UsableWidth = 800;
  m.AlbumPageCount = 2;
  m.DescriptionFont = {"Liberation Sans", 15, false, false, 0x00555555};
  m.CopyrightFont = {"Liberation Sans", 11, false, true, 0x00808080};
  m.PageNoFont = {"Liberation Serif", 13, true, false, 0};
  for (int p = 0; p < 2; ++p) {
    WebPage page;
    page.Index = p;
    page.TitleCell = QRect(300, 10, 200, 30);
    page.TitleGif = "Title0.gif";  // both pages share one title
    WebPicture pic;
    pic.Cell = QRect(100, 60, 400, 300);
    pic.Image = p == 0 ? "Image000.jpg" : "Image001.jpg";
    if (p == 1) pic.LargeImage = "Image001_lg.jpg";
    page.Pictures.push_back(pic);
    page.Texts.push_back({QRect(100, 370, 400, 40), "description", {"At the <lake>", "see http://ex.org/"}, 2});
    if (p == 0) page.Texts.push_back({QRect(400, 42, 100, 16), "copyright", {QString::fromUtf8(" © Ann")}, 1});
    m.Pages.push_back(page);
    m.Thumbs.push_back({p, p == 0 ? "th_Image000.jpg" : "th_Image001.jpg", 100, 75, "Pic " + QString::number(p)});
  }
  m.Music.push_back({1, "song.mp3"});
  return m;
}

TEST(WebAlbumPages, MatchTheKeptCopies) {
  const auto files = WebAlbumTextFiles(TwoPageAlbum(), "summer.html");
  const bool update = qEnvironmentVariableIntValue("VELMORA_UPDATE_GOLDEN") == 1;
  QStringList names;
  for (const WebTextFile& f : files) {
    names << f.Name;
    const QString path = GoldenFolder() + "/" + f.Name;
    if (update) {
      QDir().mkpath(GoldenFolder());
      test::WriteAll(path, f.Bytes);
      continue;
    }
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_EQ(QString::fromUtf8(f.Bytes), QString::fromUtf8(test::ReadAll(path))) << f.Name.toStdString();
  }
  EXPECT_EQ(names, QStringList({"summer.html", "Vorezeviruvid.css", "Border.html", "Frame0.html", "Music0.html",
                                "Frame1.html", "Music1.html", "Page000.html", "Turn000.html", "Content000.html",
                                "Page001.html", "Turn001.html", "Content001.html", "Back.html", "Blank.html"}));
}

TEST(WebAlbumPages, EveryPageSaysItIsUtf8) {
  for (const WebTextFile& f : WebAlbumTextFiles(TwoPageAlbum(), "summer.html")) {
    if (!f.Name.endsWith(".html")) continue;
    SCOPED_TRACE(f.Name.toStdString());
    const QString text = QString::fromUtf8(f.Bytes);
    EXPECT_TRUE(text.contains("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">"));
    EXPECT_LT(text.indexOf("charset=utf-8"), text.indexOf("</HEAD>"));
  }
}

// The file names every link and source of the album's pages reach.
QStringList Targets(const QByteArray& Html) {
  QStringList out;
  static const QRegularExpression link(R"((?:SRC|HREF|BACKGROUND)="([^"]*)\")",
                                       QRegularExpression::CaseInsensitiveOption);
  auto it = link.globalMatch(QString::fromUtf8(Html));
  while (it.hasNext()) {
    const QString t = it.next().captured(1).trimmed();
    if (t.isEmpty() || t.startsWith("http") || t.startsWith("mailto:") || t.contains("SPF/")) continue;
    out << t;
  }
  return out;
}

TEST(WebAlbumPages, LinksReachOnlyFilesThatAreWritten) {
  struct Case {
    const char* Name;
    std::function<void(WebAlbumModel&)> Change;
  };
  const Case cases[] = {
      {"whole album", [](WebAlbumModel&) {}},
      {"no background picture", [](WebAlbumModel& m) { m.BackgroundFile.clear(); m.BrowserTx = true; }},
      {"texture as browser background", [](WebAlbumModel& m) { m.BrowserTx = true; m.ColumnBackground = true; }},
      {"one page of two (a preview)",
       [](WebAlbumModel& m) {
         m.Pages.erase(m.Pages.begin());
         m.Thumbs.erase(m.Thumbs.begin());
         m.Music.clear();
       }},
      {"no music pages", [](WebAlbumModel& m) { m.Music.clear(); }},
      {"a back link given", [](WebAlbumModel& m) { m.BackLink = "../index.html"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WebAlbumModel m = TwoPageAlbum();
    c.Change(m);
    const auto files = WebAlbumTextFiles(m, "summer.html");
    QStringList written;
    for (const WebTextFile& f : files) written << f.Name;
    // Besides the text files: the pictures, title and arrow GIFs, the music copy and
    // Bg.jpg when the model names it.
    written << "Title0.gif" << "LeftArrow.gif" << "RightArrow.gif" << "UpArrow.gif";
    for (const WebPage& p : m.Pages)
      for (const WebPicture& w : p.Pictures) written << w.Image << (w.LargeImage.isEmpty() ? w.Image : w.LargeImage);
    for (const WebThumb& t : m.Thumbs) written << t.File;
    for (const WebMusicStart& s : m.Music) written << s.File;
    if (!m.BackgroundFile.isEmpty()) written << m.BackgroundFile;
    for (const WebTextFile& f : files) {
      if (f.Name == "summer.html") continue;
      for (const QString& t : Targets(f.Bytes)) {
        if (t == "../index.html") continue;
        EXPECT_TRUE(written.contains(t)) << f.Name.toStdString() << " links to " << t.toStdString();
      }
    }
  }
}

TEST(WebAlbumPages, HostileTextsStayText) {
  WebAlbumModel m = TwoPageAlbum();
  const QString emoji = QString::fromUtf8("\xF0\x9F\x8C\x8A");
  m.AlbumName = "<script>alert(1)</script>" + emoji;
  m.Pages[0].Texts[0].Lines = {"\"><img src=x onerror=alert(1)>", QString(10000, QChar('w')) + emoji};
  m.Thumbs[0].Alt = QString(34, QChar('a')) + emoji + "b\"";
  const auto files = WebAlbumTextFiles(m, "summer.html");
  for (const WebTextFile& f : files) {
    const QString text = QString::fromUtf8(f.Bytes);
    EXPECT_FALSE(text.contains("<script>")) << f.Name.toStdString();
    EXPECT_FALSE(text.contains("<img src=x")) << f.Name.toStdString();
    // Valid UTF-8 throughout: nothing was cut inside a character.
    EXPECT_EQ(QString::fromUtf8(f.Bytes).toUtf8(), f.Bytes) << f.Name.toStdString();
  }
  const QString border = QString::fromUtf8(files[2].Bytes);
  EXPECT_TRUE(border.contains("ALT=\"" + QString(34, QChar('a')) + emoji + "\""));
  EXPECT_TRUE(QString::fromUtf8(files[0].Bytes).contains("<TITLE>&lt;script&gt;alert(1)&lt;/script&gt;" + emoji));
}

TEST(WebAlbumPages, TurnBarsByPosition) {
  struct Case {
    int Buttons;
    bool Above;
    const char* Align;
  };
  const Case cases[] = {{0, true, "LEFT"},   {1, true, "RIGHT"},   {2, false, "LEFT"},
                        {3, false, "RIGHT"}, {4, true, "CENTER"}, {5, false, "CENTER"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Buttons);
    WebAlbumModel m = TwoPageAlbum();
    m.TurnButtons = c.Buttons;
    const QString frames = PageFrameLines(m, m.Pages[0]).join('\n');
    EXPECT_EQ(frames.indexOf("Turn000") < frames.indexOf("Content000"), c.Above);
    EXPECT_TRUE(frames.contains(c.Above ? "ROWS=\"38,*\"" : "ROWS=\"*,38\""));
    EXPECT_TRUE(TurnLines(m, 0).join('\n').contains(QString("Align=\"") + c.Align + "\""));
  }
}

TEST(WebAlbumPages, OverlapsAreReported) {
  WebAlbumModel m = TwoPageAlbum();
  bool noOverlap = false;
  ContentLines(m, m.Pages[0], noOverlap);
  EXPECT_TRUE(noOverlap);
  m.Pages[0].Texts[0].Bounds = QRect(150, 200, 100, 40);  // over the picture
  ContentLines(m, m.Pages[0], noOverlap);
  EXPECT_FALSE(noOverlap);
}

TEST(WebAlbumPages, AlbumWithoutPictures) {
  WebAlbumModel m;
  m.HasAlbum = false;
  m.AlbumName = "empty";
  m.MainName = "empty";
  QStringList names;
  for (const WebTextFile& f : WebAlbumTextFiles(m, "empty.html")) names << f.Name;
  EXPECT_EQ(names, QStringList({"empty.html", "Vorezeviruvid.css", "Frame0.html", "Music0.html", "Back.html",
                                "Blank.html"}));
  EXPECT_FALSE(MainFileLines(m).join('\n').contains("FRAMESET"));
}

TEST(WebAlbumPages, MusicCopyNamesAreDistinct) {
  EXPECT_EQ(MusicCopyNames({"/m/a b.mp3", "/m/ab.mp3", "/n/a b.mp3", "/m/AB.mp3", "C:\\x\\my song.mid"}),
            QStringList({"ab.mp3", "ab_2.mp3", "ab_3.mp3", "AB_4.mp3", "mysong.mid"}));
}

}  // namespace
