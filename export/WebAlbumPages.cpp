#include "export/WebAlbumPages.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <memory>

#include "foundations/GraphicsRoutines.h"

namespace velmora {

const char* const kWebHomePage = "https://velmora.example/";

namespace {

QString Num(int N) { return QString::number(N); }
QString E(const QString& Text) { return HtmlEscape(Text); }
QString C(TColor Colour) { return ColorToHtml(Colour); }

const QString kDoctype = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">");
// Without it a browser guesses the encoding of descriptions and titles.
const QString kCharset = QStringLiteral("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">");

QStringList Framed(const QStringList& Body) {
  QStringList l;
  l << kDoctype << "<HTML>";
  l += Body;
  l << "</HTML>";
  return l;
}

QString EmptyHead() { return "<HEAD> " + kCharset + " <TITLE> </TITLE> </HEAD>"; }

bool HasBackground(const WebAlbumModel& M) { return !M.BackgroundFile.isEmpty(); }
// The background attribute of a body that shows the album texture as the browser's
// background, else a blank.
QString BodyBackground(const WebAlbumModel& M, const char* Attribute) {
  if (M.BrowserTx && HasBackground(M)) return QString(" ") + Attribute + "=\"" + M.BackgroundFile + "\" ";
  return QStringLiteral(" ");
}

QString LinkColours(TColor Colour) {
  return "Link=\"" + C(Colour) + "\" VLINK=\"" + C(Colour) + "\" ALINK=\"" + C(Colour) + "\">";
}

const WebMusicStart* MusicAt(const WebAlbumModel& M, int Page) {
  for (const WebMusicStart& m : M.Music)
    if (m.Page == Page) return &m;
  return nullptr;
}

QString PageFile(int Page) { return "Page" + Padded3(Page) + ".html"; }

}  // namespace

QString Padded3(int N) { return QString::number(N).rightJustified(3, QChar('0')); }

QString FramePrefix(const QString& AlbumName) {
  // A frame name is matched literally by TARGET; letters, digits and "_" keep it a name
  // in every browser whatever the album is called.
  QString out;
  for (QChar ch : CutChars(AlbumName, 10)) out += (ch.isLetterOrNumber() && ch.unicode() < 128) ? ch : QChar('_');
  return out;
}

QStringList MainFileLines(const WebAlbumModel& M) {
  QStringList l;
  l << "<HEAD>" << kCharset << "<TITLE>" + E(M.AlbumName) + "</TITLE>" << "</HEAD>";
  if (M.HasAlbum) {
    const QString spf = PathToUrl(M.MainName + "SPF");
    const QString border = "   <FRAME SRC=\"" + spf + "/Border.html\" NAME=\"\" >";
    const QString w = Num(M.ThumbSize + 50);
    if (!M.ThumbColumn) {
      l << "<FRAMESET COLS=\"*\" BORDER=\"0\">";
    } else if (M.ThumbsRight) {
      l << " <FRAMESET COLS=\"*," + w + "\" Border=\"0\">";
    } else {
      l << " <FRAMESET COLS=\"" + w + ",*\" Border=\"0\">" << border;
    }
    l << "   <FRAME SRC=\"" + spf + "/Frame0.html\" Name=\"" + FramePrefix(M.AlbumName) + "_compound_area\" >";
    if (M.ThumbColumn && M.ThumbsRight) l << border;
    l << "</FRAMESET>" << "<NOFRAMES>" << "<BODY>" << "This webpage requires a browser with frames capability"
      << "</BODY>" << "</NOFRAMES>";
  }
  return Framed(l);
}

QStringList StyleSheetLines(const WebAlbumModel& M) {
  QStringList l;
  WriteCssFontClass("description", M.DescriptionFont, l);
  WriteCssFontClass("copyright", M.CopyrightFont, l);
  WriteCssFontClass("pageno", M.PageNoFont, l);
  return l;
}

QStringList BorderLines(const WebAlbumModel& M) {
  const QString a = FramePrefix(M.AlbumName);
  const QString t4 = Num(M.ThumbSize + 4);
  QStringList l;
  l << "<HEAD>" << kCharset << "<TITLE></TITLE></HEAD>";
  l << "<BODY BGCOLOR=\"" + C(M.WebBgColor) + "\"" + BodyBackground(M, "BackGround");
  l << "   TEXT=\"" + C(M.WebTextColor) + "\" LINK=\"" + C(M.ColumnColor) + "\" VLINK=\"" + C(M.ColumnColor) +
           "\" ALINK=\"" + C(M.HighlightColor) + "\">";
  l << "<Table width=\"" + t4 + "\" cellspacing=\"0\" cellpadding=\"0\">" << "<TR>" << " <TD "
    << "BGCOLOR=\"" + C(M.ColumnColor) + "\" ";
  if (M.ColumnBackground && HasBackground(M)) l << "   BACKGROUND=\"" + M.BackgroundFile + "\" ";
  l << "  width=\"" + t4 + "\">";
  l << " <TABLE width=\"" + t4 + "\" cellspacing=\"0\" cellpadding=\"0\" Border=\"1\">";
  for (const WebThumb& t : M.Thumbs) {
    l << "  <TR><TD width=\"" + t4 + "\" height=\"" + Num(t.Height + 4) + "\" VALIGN=\"MIDDLE\" ALIGN=\"CENTER\">";
    const QString img = "<IMG SRC=\"" + PathToUrl(t.File) + "\" WIDTH=\"" + Num(t.Width) + "\" HEIGHT=\"" +
                        Num(t.Height) + "\" ALT=\"" + E(CutChars(t.Alt, 35)) + "\" Border=\"2\" Align=\"MIDDLE\"></A>";
    // A page where music starts opens with its music; only pages that were written
    // have a frameset of their own.
    if (MusicAt(M, t.Page))
      l << "    <A HREF=\"Frame" + Num(t.Page) + ".html\" TARGET=\"" + a + "_compound_area\">" + img;
    else
      l << "    <A HREF=\"" + PageFile(t.Page) + "\" TARGET=\"" + a + "_display_area\">" + img;
    l << "  </TD></TR>";
  }
  l << " </Table>" << "</TD>" << "</TR>" << "</TABLE>" << "</BODY>";
  return Framed(l);
}

QStringList FrameLines(const WebAlbumModel& M, const WebMusicStart* Music) {
  const int first = Music ? Music->Page : (M.Pages.empty() ? 0 : M.Pages.front().Index);
  const QString music = Music ? "Music" + Num(Music->Page) + ".html" : QStringLiteral("Music0.html");
  QStringList l;
  l << "<HEAD>" << kCharset << "<TITLE></TITLE>" << "</HEAD>";
  l << "  <FRAMESET ROWS=\"*,38\" BORDER=\"0\" >";
  l << "    <FRAME SRC=\"" + PageFile(first) + "\" NAME=\"" + FramePrefix(M.AlbumName) +
           "_display_area\" SCROLLING=\"NO\">";
  l << "    <FRAME SRC=\"" + music + "\"  SCROLLING=\"NO\">";
  l << "  </FRAMESET>";
  return Framed(l);
}

QStringList MusicLines(const WebAlbumModel& M, const WebMusicStart* Music) {
  QStringList l;
  l << EmptyHead();
  l << "<BODY BGCOLOR=\"" + C(M.WebBgColor) + "\"" + BodyBackground(M, "Background") + LinkColours(M.WebLinkColor);
  l << (M.ThumbsRight ? QStringLiteral("   <Div align=\"LEFT\">") : QStringLiteral("   <Div align=\"RIGHT\">"));
  if (Music && !Music->File.isEmpty()) {
    const QString src = E(PathToUrl(Music->File));
    if (M.BackgroundMusicTag)
      l << "<BgSound SRC=\"" + src + "\" width=\"0\" >";
    else
      l << "<Embed SRC=\"" + src + "\" width=\"0\" height=\"0\">";
  }
  l << "      <A href=\"" + QString::fromLatin1(kWebHomePage) +
           "\" target=\"Davoravovurur\"> <Font Size=\"-2\"> Created with Velmora 2.0 </Font> </A> ";
  l << "     </Div>" << "</BODY>";
  return Framed(l);
}

QStringList PageFrameLines(const WebAlbumModel& M, const WebPage& P) {
  const QString turn = " <FRAME SRC=\"Turn" + Padded3(P.Index) + ".html\" SCROLLING=\"NO\">";
  const QString content = " <FRAME SRC=\"Content" + Padded3(P.Index) + ".html\" >";
  QStringList l;
  l << EmptyHead();
  if (M.TurnButtons == 0 || M.TurnButtons == 1 || M.TurnButtons == 4)
    l << "<FRAMESET ROWS=\"38,*\" Border=\"0\">" << turn << content;
  else
    l << "<FRAMESET ROWS=\"*,38\" Border=\"0\">" << content << turn;
  l << "</FRAMESET>";
  return Framed(l);
}

QStringList TurnLines(const WebAlbumModel& M, size_t PageNumber) {
  const QString a = FramePrefix(M.AlbumName);
  QStringList l;
  l << EmptyHead();
  l << "<BODY BGCOLOR=\"" + C(M.WebBgColor) + "\"" + BodyBackground(M, "Background") + LinkColours(M.WebLinkColor);
  l << "<TABLE width=\"100%\" Cellpadding=\"0\" Cellspacing=\"0\">" << " <TR>";
  const char* align = (M.TurnButtons == 0 || M.TurnButtons == 2)   ? "LEFT"
                      : (M.TurnButtons == 1 || M.TurnButtons == 3) ? "RIGHT"
                                                                    : "CENTER";
  l << QString("  <TD width=\"100%\" height=\"24\" Valign=\"TOP\" Align=\"") + align + "\">";
  THtmlTable table(72, 24);
  auto button = [&](int X, const char* Image, const QString& Href, const QString& Target, const char* Alt) {
    auto* c = new TLinkingImage;
    c->Left = X;
    c->Top = 0;
    c->Right = X + 24;
    c->Bottom = 24;
    c->Image = Image;
    c->Width = c->Height = 20;
    c->Href = Href;
    c->Target = Target;
    c->Alt = Alt;
    SetTable(c, table);
  };
  // Only pages that were written are linked: a range or a write stopped early has no
  // page beyond its ends.
  if (PageNumber > 0)
    button(0, "LeftArrow.gif", PageFile(M.Pages[PageNumber - 1].Index), a + "_display_area", "prev.");
  if (PageNumber + 1 < M.Pages.size()) {
    const int next = M.Pages[PageNumber + 1].Index;
    if (MusicAt(M, next))
      button(24, "RightArrow.gif", "Frame" + Num(next) + ".html", a + "_compound_area", "next");
    else
      button(24, "RightArrow.gif", PageFile(next), a + "_display_area", "next");
  }
  button(48, "UpArrow.gif", M.BackLink.isEmpty() ? QStringLiteral("Back.html") : M.BackLink, "_top", "exit");
  table.Output = &l;
  table.WriteHtml();
  l << "  </TD>" << " </TR>" << "</TABLE>" << "</BODY>";
  return Framed(l);
}

QStringList ContentLines(const WebAlbumModel& M, const WebPage& P, bool& NoOverlap) {
  QStringList l;
  l << "<HEAD>" << kCharset << "  <TITLE> </TITLE>"
    << "  <LINK REL=STYLESHEET HREF=\"Vorezeviruvid.css\" TYPE=\"text/css\">" << "</HEAD>";
  l << "<BODY BGCOLOR=\"" + C(M.BrowserBg) + "\"" + BodyBackground(M, "Background") + "TEXT=\"" +
           C(M.WebTextColor) + "\" LINK=\"" + C(M.WebTextColor) + "\" VLINK=\"" + C(M.WebTextColor) +
           "\" ALINK=\"" + C(M.WebTextColor) + "\">";
  l << "<TABLE width=\"100%\" height=\"100%\" CELLSPACING=\"0\" CELLPADDING=\"0\" ALIGN=\"LEFT\" VALIGN=\"TOP\" >"
    << "<TR>";
  const char* align = M.PageAlignment == 0 ? "LEFT" : M.PageAlignment == 1 ? "RIGHT" : "CENTER";
  l << QString("<TD width=\"100%\" height=\"100%\" Align=\"") + align + "\" Valign=\"MIDDLE\">";
  const QString frame = M.PageFramed ? " Border=\"1\" BorderColorDark=\"" + C(DarkerColor(M.MainColor)) +
                                           "\" BorderColorLight=\"" + C(LighterColor(M.MainColor)) + "\" "
                                     : QStringLiteral(" ");
  l << " <TABLE Width=\"" + Num(M.PageWidth + 20) + "\" Height=\"" + Num(M.PageHeight + 20) +
           "\" CELLSPACING=\"0\" CELLPADDING=\"0\"" + frame + ">";
  l << "  <TR>";
  // The page area shows the album texture on the album colour, unless the browser's own
  // background already is that texture.
  QString inner = QStringLiteral(" ");
  if (!M.BrowserTx) {
    inner = " BGCOLOR=\"" + C(M.MainColor) + "\" ";
    if (HasBackground(M)) inner = " BACKGROUND=\"" + M.BackgroundFile + "\"" + inner;
  }
  l << "   <TD width=\"100%\" height=\"100%\"" + inner + "Align=\"CENTER\" Valign=\"MIDDLE\">";

  THtmlTable table(M.PageWidth, M.PageHeight);
  if (!P.TitleGif.isEmpty()) {
    auto* c = new TImageCell;
    c->Left = P.TitleCell.left();
    c->Top = P.TitleCell.top();
    c->Right = P.TitleCell.left() + P.TitleCell.width();
    c->Bottom = P.TitleCell.top() + P.TitleCell.height();
    c->FrameStyle = 2;
    c->NoBackground = true;
    c->Image = P.TitleGif;
    SetTable(c, table);
  }
  for (const WebPicture& w : P.Pictures) {
    auto* c = new TImageCell;
    c->Left = w.Cell.left();
    c->Top = w.Cell.top();
    c->Right = w.Cell.left() + w.Cell.width();
    c->Bottom = w.Cell.top() + w.Cell.height();
    c->FrameStyle = w.FrameStyle;
    c->NoBackground = w.NoBackground;
    c->BgColor = w.BgColor;
    c->FrameColor = w.FrameColor;
    c->Inset = w.Inset;
    c->Image = w.Image;
    c->LargeImage = w.LargeImage;
    SetTable(c, table);
  }
  auto text = [&](const QRect& R, const QString& Class, const QStringList& Lines, uint8_t Alignment) {
    auto* c = new TTextCell;
    c->Left = R.left();
    c->Top = R.top();
    c->Right = R.left() + R.width();
    c->Bottom = R.top() + R.height();
    c->Class = Class;
    c->Lines = Lines;
    c->Alignment = Alignment;
    SetTable(c, table);
  };
  for (const WebText& t : P.Texts) text(t.Bounds, t.Class, t.Lines, t.Alignment);
  text(QRect(M.UsableWidth - 24, 0, 24, 24), "pageno", {Num(P.Index + 1)}, 1);
  table.Output = &l;
  NoOverlap = table.WriteHtml();
  l << "   </TD>" << "  </TR>" << " </TABLE>" << "</TD>" << "</TR>" << "</TABLE>" << "</BODY>";
  return Framed(l);
}

QStringList BackLines(const WebAlbumModel& M) {
  QStringList l;
  l << EmptyHead();
  l << "<BODY BGCOLOR=\"" + C(M.MainColor) + "\" TEXT=\"" + C(M.TitleColor) + "\" LINK=\"" + C(M.TitleColor) +
           "\" VLINK=\"" + C(M.TitleColor) + "\" ALINK=\"" + C(M.TitleColor) + "\">";
  // The link is left for the user to fill in.
  l << "<BR><BR><BR>" << "<Center><A HREF=\"\" Target=\"_top\">Back</A></Center>" << "</BODY>";
  return Framed(l);
}

QStringList BlankLines(const WebAlbumModel& M) {
  QStringList l;
  l << EmptyHead();
  l << "<BODY BGCOLOR=\"" + C(M.BrowserBg) + "\"" + BodyBackground(M, "BackGround") + ">";
  l << "</BODY>";
  return Framed(l);
}

QByteArray FileBytes(const QStringList& Lines) { return (Lines.join("\r\n") + "\r\n").toUtf8(); }

std::vector<WebTextFile> WebAlbumTextFiles(const WebAlbumModel& M, const QString& MainFileName) {
  std::vector<WebTextFile> files;
  auto add = [&](const QString& Name, const QStringList& Lines) { files.push_back({Name, FileBytes(Lines)}); };
  add(MainFileName, MainFileLines(M));
  add("Vorezeviruvid.css", StyleSheetLines(M));
  if (M.HasAlbum && M.ThumbColumn) add("Border.html", BorderLines(M));
  add("Frame0.html", FrameLines(M, nullptr));
  add("Music0.html", MusicLines(M, nullptr));
  for (const WebMusicStart& m : M.Music) {
    add("Frame" + Num(m.Page) + ".html", FrameLines(M, &m));
    add("Music" + Num(m.Page) + ".html", MusicLines(M, &m));
  }
  for (size_t i = 0; i < M.Pages.size(); ++i) {
    const WebPage& p = M.Pages[i];
    bool noOverlap = true;
    add(PageFile(p.Index), PageFrameLines(M, p));
    add("Turn" + Padded3(p.Index) + ".html", TurnLines(M, i));
    add("Content" + Padded3(p.Index) + ".html", ContentLines(M, p, noOverlap));
  }
  if (M.BackLink.isEmpty()) add("Back.html", BackLines(M));
  add("Blank.html", BlankLines(M));
  return files;
}

QStringList MusicCopyNames(const QStringList& Files) {
  QStringList names;
  QSet<QString> taken;
  for (const QString& f : Files) {
    const QString base = PathToUrlNoBlanks(QFileInfo(QString(f).replace('\\', '/')).fileName());
    QString name = base;
    const int dot = base.lastIndexOf('.');
    const QString stem = dot > 0 ? base.left(dot) : base;
    const QString ext = dot > 0 ? base.mid(dot) : QString();
    // Names on a web server may differ only in case and still be one file elsewhere.
    for (int n = 2; taken.contains(name.toLower()); ++n) name = stem + "_" + Num(n) + ext;
    taken.insert(name.toLower());
    names << name;
  }
  return names;
}

}  // namespace velmora
