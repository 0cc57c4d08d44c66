#include "export/HtmlTable.h"

#include <gtest/gtest.h>

#include <QSize>
#include <functional>
#include <map>

using namespace velmora;

namespace {

struct Box {
  const char* Name;
  int L, T, R, B;
};

// Text cells named after the boxes, so a row reads as the names of its items ("." for an
// empty grid cell with its spans).
TTextCell* Named(const Box& b) {
  auto* c = new TTextCell;
  c->Class = b.Name;
  c->Left = b.L;
  c->Top = b.T;
  c->Right = b.R;
  c->Bottom = b.B;
  return c;
}

// The rows of the written table as "name cs x rs" tokens.
std::vector<QString> Rows(const QStringList& Html) {
  std::vector<QString> rows;
  QString row;
  for (const QString& line : Html) {
    if (line == "  <TR>") row.clear();
    if (line == "  </TR>") rows.push_back(row.trimmed());
    const int cls = line.indexOf("CLASS=\"");
    const bool empty = line.startsWith("    <TD VALIGN=\"TOP\" ALIGN=\"LEFT\"");
    if (cls < 0 && !empty) continue;
    const QString name = empty ? QStringLiteral(".") : line.mid(cls + 7, line.indexOf('"', cls + 7) - cls - 7);
    auto attr = [&](const char* key) {
      const int at = line.indexOf(key);
      return line.mid(at + int(strlen(key)), line.indexOf('"', at + int(strlen(key))) - at - int(strlen(key)));
    };
    row += " " + name + attr("Colspan=\"") + "x" + attr("RowSpan=\"");
  }
  return rows;
}

struct TableCase {
  const char* Name;
  QSize Table;
  std::vector<Box> Boxes;
  bool NoOverlap;
  std::vector<QString> Rows;
};

TEST(HtmlTable, LaysOutBoxesAsCellsWithSpans) {
  const TableCase cases[] = {
      {"no items: one empty cell", {100, 50}, {}, true, {".1x1"}},
      {"one item filling the table", {100, 50}, {{"a", 0, 0, 100, 50}}, true, {"a1x1"}},
      {"one item in the middle", {100, 60}, {{"a", 20, 20, 80, 40}}, true,
       {".1x1 .1x1 .1x1", ".1x1 a1x1 .1x1", ".1x1 .1x1 .1x1"}},
      {"two side by side, sharing an edge", {100, 50}, {{"a", 0, 0, 50, 50}, {"b", 50, 0, 100, 50}}, true,
       {"a1x1 b1x1"}},
      {"touching corners", {100, 100}, {{"a", 0, 0, 50, 50}, {"b", 50, 50, 100, 100}}, true,
       {"a1x1 .1x1", ".1x1 b1x1"}},
      {"an item spanning two columns and a row below", {100, 100},
       {{"wide", 0, 0, 100, 40}, {"l", 0, 40, 30, 100}, {"r", 30, 40, 100, 100}}, true, {"wide2x1", "l1x1 r1x1"}},
      {"a tall item beside two stacked", {100, 100},
       {{"tall", 0, 0, 40, 100}, {"up", 40, 0, 100, 50}, {"down", 40, 50, 100, 100}}, true, {"tall1x2 up1x1", "down1x1"}},
      {"an overlap is reported", {100, 100}, {{"a", 0, 0, 60, 60}, {"b", 40, 40, 100, 100}}, false,
       {"a2x2 .1x1", "b2x2", ".1x1"}},
      {"two starting at one point: the first is written", {100, 100},
       {{"first", 0, 0, 50, 50}, {"second", 0, 0, 100, 100}}, false, {"first1x1", ""}},
  };
  for (const TableCase& tc : cases) {
    SCOPED_TRACE(tc.Name);
    THtmlTable table(tc.Table.width(), tc.Table.height());
    for (const Box& b : tc.Boxes) SetTable(Named(b), table);
    QStringList html;
    table.Output = &html;
    EXPECT_EQ(table.WriteHtml(), tc.NoOverlap);
    EXPECT_EQ(Rows(html), tc.Rows);
    EXPECT_EQ(html.first(), "<Table Width=\"" + QString::number(tc.Table.width()) + "\" Height=\"" +
                                QString::number(tc.Table.height()) + "\" CELLPADDING=\"0\" CELLSPACING=\"0\">");
    EXPECT_EQ(html.last(), "</Table>");
    // Writing again gives the same table: the empty cells of one writing are not kept.
    QStringList again;
    table.Output = &again;
    table.WriteHtml();
    EXPECT_EQ(again, html);
  }
}

TEST(HtmlTable, AnItemAddedTwiceCountsOnce) {
  THtmlTable table(100, 50);
  TTableCell* c = Named({"a", 0, 0, 50, 50});
  SetTable(c, table);
  SetTable(c, table);
  EXPECT_EQ(table.CellCount(), 1);
  QStringList html;
  table.Output = &html;
  EXPECT_TRUE(table.WriteHtml());
  EXPECT_EQ(Rows(html), std::vector<QString>{"a1x1 .1x1"});
}

TEST(HtmlTable, WithoutOutputNothingIsWritten) {
  THtmlTable table(10, 10);
  SetTable(Named({"a", 0, 0, 5, 5}), table);
  EXPECT_TRUE(table.WriteHtml());
}

TEST(HtmlTable, PercentSizesAreSharesOfTheTable) {
  THtmlTable table(200, 100, true, "100%", "100%");
  SetTable(Named({"a", 0, 0, 50, 100}), table);
  QStringList html;
  table.Output = &html;
  table.WriteHtml();
  EXPECT_EQ(html[0], "<Table Width=\"100%\" Height=\"100%\" CELLPADDING=\"0\" CELLSPACING=\"0\">");
  EXPECT_EQ(html[2], "    <TD  CLASS=\"a\" VALIGN=\"TOP\" ALIGN=\"LEFT\" HEIGHT=\"100%\" WIDTH=\"25%\" Colspan=\"1\" RowSpan=\"1\" >");
}

TEST(HtmlTable, CellsWriteTheirHtml) {
  THtmlTable table(300, 200);
  auto* image = new TImageCell;
  image->Left = 10, image->Top = 20, image->Right = 110, image->Bottom = 100;
  image->FrameStyle = 0;
  image->NoBackground = false;
  image->BgColor = 0x0000FF;  // red
  image->FrameColor = 0x808080;
  image->Inset = 5;
  image->Image = "My Image#1.jpg";
  image->LargeImage = "My Image#1_lg.jpg";
  SetTable(image, table);
  auto* text = new TTextCell;
  text->Left = 10, text->Top = 100, text->Right = 110, text->Bottom = 140;
  text->Class = "description";
  text->Alignment = 2;
  text->Lines = {"one", "two", "three"};
  SetTable(text, table);
  auto* link = new TLinkingImage;
  link->Left = 110, link->Top = 0, link->Right = 134, link->Bottom = 24;
  link->Image = "LeftArrow.gif";
  link->Width = link->Height = 20;
  link->Href = "Page000.html";
  link->Target = "x_display_area";
  link->Alt = "prev.";
  SetTable(link, table);
  QStringList html;
  table.Output = &html;
  ASSERT_TRUE(table.WriteHtml());
  const QString all = html.join('\n');
  EXPECT_TRUE(all.contains(
      "    <TD VALIGN=\"MIDDLE\" ALIGN=\"CENTER\" HEIGHT=\"80\" WIDTH=\"100\" Colspan=\"1\" RowSpan=\"2\" >\n"
      "             <TABLE CELLSPACING=\"0\" CELLPADDING=\"0\" FRAME=\"BOX\" BORDER=\"1\" BORDERCOLOR=\"#808080\">\n"
      "               <TR>\n"
      "                 <TD VALIGN=\"TOP\" ALIGN=\"LEFT\" Width=\"96\" Height=\"76\" BgColor=\"#FF0000\" "
      "BORDERCOLORLIGHT=\""))
      << all.toStdString();
  EXPECT_TRUE(all.contains("<A HREF=\"My%20Image%231_lg.jpg\" TARGET=\"ImageWindow\"><IMG SRC=\"My%20Image%231.jpg\" "
                           "Align=\"TOP\" VSpace=\"5\" HSpace=\"5\" WIDTH=\"86\" HEIGHT=\"66\" ALT=\"Click for large "
                           "Image\" BORDER=\"0\"></A>"));
  EXPECT_EQ(all.count("<BR>"), 2);
  EXPECT_TRUE(all.contains("one<BR>\ntwo<BR>\nthree\n    </TD>"));
  EXPECT_TRUE(all.contains("     <TD width=\"24\" height=\"24\" VALIGN=\"MIDDLE\" ALIGN=\"CENTER\" Colspan=\"1\" "
                           "RowSpan=\"2\" >\n      <A HREF=\"Page000.html\" Target=\"x_display_area\"><IMG "
                           "SRC=\"LeftArrow.gif\" Width=\"20\" Height=\"20\" Alt=\"prev.\" Border=\"1\"> </A>"));
}

TEST(HtmlText, EscapesAndLinks) {
  struct Case {
    const char* Name;
    QString In;
    QString Out;
  };
  const Case cases[] = {
      {"plain", "Beach at noon", "Beach at noon"},
      {"markup is text", "<b>Tom & \"Jerry\"</b>", "&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;"},
      {"one web and two mail links", "see http://ex.org/a a@b.c and c@d.e",
       "see <A href=\"http://ex.org/a\" target=\"Ridu_Album_New_Window\">http://ex.org/a</A> "
       "<A href=\"mailto:a@b.c\">a@b.c</A> and <A href=\"mailto:c@d.e\">c@d.e</A>"},
      {"a web address with @ is one web link", "http://u@h.org/",
       "<A href=\"http://u@h.org/\" target=\"Ridu_Album_New_Window\">http://u@h.org/</A>"},
      {"an address with a quote cannot leave its attribute", "http://x.org/\"onmouseover=alert(1)",
       "<A href=\"http://x.org/%22onmouseover=alert(1)\" target=\"Ridu_Album_New_Window\">"
       "http://x.org/&quot;onmouseover=alert(1)</A>"},
      {"non-ASCII in an address is encoded", QString::fromUtf8("http://ex.org/Ä"),
       QString::fromUtf8("<A href=\"http://ex.org/%C3%84\" target=\"Ridu_Album_New_Window\">http://ex.org/Ä</A>")},
      {"same word twice", "a@b a@b", "<A href=\"mailto:a@b\">a@b</A> <A href=\"mailto:a@b\">a@b</A>"},
      {"https", "https://ex.org", "<A href=\"https://ex.org\" target=\"Ridu_Album_New_Window\">https://ex.org</A>"},
      {"ftp in capitals", "FTP://ex.org/f",
       "<A href=\"FTP://ex.org/f\" target=\"Ridu_Album_New_Window\">FTP://ex.org/f</A>"},
      {"mailto", "mailto://a@b.c", "<A href=\"mailto://a@b.c\" target=\"Ridu_Album_New_Window\">mailto://a@b.c</A>"},
      {"no scheme", "//ex.org/p", "<A href=\"//ex.org/p\" target=\"Ridu_Album_New_Window\">//ex.org/p</A>"},
      {"a path is no scheme", "pics//a.html",
       "<A href=\"pics//a.html\" target=\"Ridu_Album_New_Window\">pics//a.html</A>"},
      {"javascript stays text", "javascript://x%0Aalert(1)", "javascript://x%0Aalert(1)"},
      {"javascript in mixed case stays text", "JaVaScRiPt://%0Aalert(1)", "JaVaScRiPt://%0Aalert(1)"},
      {"data stays text", "data://text/html,<b>", "data://text/html,&lt;b&gt;"},
      {"vbscript with @ stays text", "vbscript://a@b", "vbscript://a@b"},
      {"a scheme after a blank is its own word", "go javascript://x", "go javascript://x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(LinkLine(c.In), c.Out);
  }
}

TEST(HtmlText, UrlsCutsAndColours) {
  struct Case {
    const char* Name;
    QString In;
    QString Out;
  };
  const Case urls[] = {
      {"backslashes", "a\\b\\c.jpg", "a/b/c.jpg"},
      {"blank", "My Pic.jpg", "My%20Pic.jpg"},
      {"hash and percent", "100%#1.jpg", "100%25%231.jpg"},
      {"non-ASCII as UTF-8", QString::fromUtf8("Müll.jpg"), "M%C3%BCll.jpg"},
      {"quote and angle", "a\"<b>.jpg", "a%22%3Cb%3E.jpg"},
  };
  for (const Case& c : urls) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(PathToUrl(c.In), c.Out);
  }
  EXPECT_EQ(PathToUrlNoBlanks("My Music\\a b.mp3"), "MyMusic/ab.mp3");

  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
  EXPECT_EQ(CutChars("abc" + smile + "d", 4), "abc" + smile);
  EXPECT_EQ(CutChars("abc" + smile + "d", 3), "abc");
  EXPECT_EQ(CutChars(smile + smile, 1).toUtf8().size(), 4);
  EXPECT_EQ(CutChars("ab", 10), "ab");
  EXPECT_EQ(CutChars("ab", 0), "");

  EXPECT_EQ(ColorToHtml(0x00FF8000), "#0080FF");
  EXPECT_EQ(ColorToHtml(0x000A0B0C), "#0C0B0A");
}

TEST(HtmlText, CssFontClass) {
  QStringList css;
  WriteCssFontClass("description", {"Liberation \"Sans\"", -15, true, true, 0x00204080}, css);
  EXPECT_EQ(css, QStringList({".description", " {", "  font-size: 15px;", "  font-family: \"Liberation Sans\";",
                              "  font-style: italic;", "  font-weight: bold;", "  color: rgb(128,64,32);", " }"}));
}

}  // namespace
