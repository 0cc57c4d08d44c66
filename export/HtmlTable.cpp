#include "export/HtmlTable.h"

#include <QUrl>
#include <algorithm>

#include "foundations/GraphicsRoutines.h"
#include "platform/Rounding.h"

namespace velmora {

namespace {

QString Num(int N) { return QString::number(N); }
QString Q(const QString& Text) { return HtmlEscape(Text); }

// The index of the first edge at or beyond Value.
int EdgeIndex(const std::vector<int>& Edges, int Value) {
  return int(std::lower_bound(Edges.begin(), Edges.end(), Value) - Edges.begin());
}

QString PercentText(int Part, int Whole) {
  return Num(Round(float(Part) * 100.0f / float(std::max(Whole, 1)))) + "%";
}

// Blanks, non-ASCII letters and the characters that end or change a URL's path
// percent-encoded; letters, digits and the separators a typed address needs kept.
QString EncodeTypedAddress(const QString& Word) {
  return QString::fromLatin1(QUrl::toPercentEncoding(Word, "/:?#&=;+,@!$'()*[]%~"));
}

// Whether a typed word with "//" may become a live link: a browser runs a "javascript:"
// or "data:" address in the album's page, so only the schemes of web pages, files to
// fetch and mail are linked, and words without a scheme (a "//host/path" address or a
// path), which a browser reads relative to the page. The scheme is read as a browser
// reads it: a letter, then letters, digits, "+", "-" or ".", up to the first ":".
bool LinkableAddress(const QString& Word) {
  qsizetype end = 0;
  while (end < Word.size()) {
    const char16_t c = Word.at(end).unicode();
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool more = end > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
    if (!letter && !more) break;
    ++end;
  }
  if (end == 0 || end >= Word.size() || Word.at(end) != QChar(':')) return true;  // no scheme
  const QString scheme = Word.left(end).toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp") ||
         scheme == QLatin1String("mailto");
}

}  // namespace

// ---------------------------------------------------------------- helpers

QString ColorToHtml(TColor Colour) {
  const TColor c = ColorToRGB(Colour);
  return QStringLiteral("#%1%2%3")
      .arg(GetRValue(c), 2, 16, QChar('0'))
      .arg(GetGValue(c), 2, 16, QChar('0'))
      .arg(GetBValue(c), 2, 16, QChar('0'))
      .toUpper();
}

void WriteCssFontClass(const QString& Name, const CssFont& Font, QStringList& List) {
  const TColor c = ColorToRGB(Font.Color);
  List << "." + Name << " {";
  List << "  font-size: " + Num(std::abs(Font.PixelHeight)) + "px;";
  // A family name may hold anything a font dialog offers; inside CSS quotes only a quote
  // or backslash could end it early, and "<" could end the style element of a page.
  QString family = Font.Name;
  family.remove(QChar('"')).remove(QChar('\\')).remove(QChar('<')).remove(QChar('>'));
  List << "  font-family: \"" + family + "\";";
  if (Font.Italic) List << "  font-style: italic;";
  List << (Font.Bold ? QStringLiteral("  font-weight: bold;") : QStringLiteral("  font-weight: normal;"));
  List << "  color: rgb(" + Num(GetRValue(c)) + "," + Num(GetGValue(c)) + "," + Num(GetBValue(c)) + ");";
  List << " }";
}

QString HtmlEscape(const QString& Text) {
  QString out;
  out.reserve(Text.size());
  for (QChar ch : Text) {
    switch (ch.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '"': out += QLatin1String("&quot;"); break;
      default: out += ch;
    }
  }
  return out;
}

QString CutChars(const QString& Text, int Count) {
  if (Count <= 0) return QString();
  int units = 0;
  for (int chars = 0; chars < Count && units < Text.size(); ++chars) {
    const bool pair = Text.at(units).isHighSurrogate() && units + 1 < Text.size() && Text.at(units + 1).isLowSurrogate();
    units += pair ? 2 : 1;
  }
  return Text.left(units);
}

QString PathToUrl(const QString& Path) {
  QString p = Path;
  p.replace(QChar('\\'), QChar('/'));
  return QString::fromLatin1(QUrl::toPercentEncoding(p, "/"));
}

QString PathToUrlNoBlanks(const QString& Path) {
  QString p = Path;
  p.replace(QChar('\\'), QChar('/'));
  p.remove(QChar(' '));
  return p;
}

QString LinkLine(const QString& Line) {
  QString out;
  const QStringList words = Line.split(QChar(' '));
  for (int i = 0; i < words.size(); ++i) {
    if (i > 0) out += QChar(' ');
    const QString& w = words[i];
    if (w.contains(QLatin1String("//")) && !LinkableAddress(w))
      out += Q(w);  // an address a browser would run, not open, stays text
    else if (w.contains(QLatin1String("//")))
      out += "<A href=\"" + Q(EncodeTypedAddress(w)) + "\" target=\"Ridu_Album_New_Window\">" + Q(w) + "</A>";
    else if (w.contains(QChar('@')))
      out += "<A href=\"mailto:" + Q(EncodeTypedAddress(w)) + "\">" + Q(w) + "</A>";
    else
      out += Q(w);
  }
  return out;
}

// ---------------------------------------------------------------- cells

void SetTable(TTableCell* Cell, THtmlTable& Table) {
  if (Table.AddCell(Cell)) Cell->Table = &Table;
}

QString TTableCell::WidthText() const {
  return Table && Table->Percent ? PercentText(Right - Left, Table->LastX()) : Num(Right - Left);
}
QString TTableCell::HeightText() const {
  return Table && Table->Percent ? PercentText(Bottom - Top, Table->LastY()) : Num(Bottom - Top);
}
int TTableCell::ColSpan() const { return Table ? Table->ColSpanOf(*this) : 1; }
int TTableCell::RowSpan() const { return Table ? Table->RowSpanOf(*this) : 1; }

QString TTableCell::SizeAndSpans(bool WidthFirst) const {
  const QString spans = " Colspan=\"" + Num(ColSpan()) + "\" RowSpan=\"" + Num(RowSpan()) + "\" >";
  if (WidthFirst) return "width=\"" + WidthText() + "\" height=\"" + HeightText() + "\"";
  return "HEIGHT=\"" + HeightText() + "\" WIDTH=\"" + WidthText() + "\"" + spans;
}

void TEmptyCell::WriteHtml(QStringList& List) const {
  List << "    <TD VALIGN=\"TOP\" ALIGN=\"LEFT\" " + SizeAndSpans(false);
  List << "    </TD>";
}

void TTextCell::WriteHtml(QStringList& List) const {
  const char* align = Alignment == 0 ? "LEFT" : Alignment == 1 ? "RIGHT" : "CENTER";
  List << "    <TD  CLASS=\"" + Q(Class) + "\" VALIGN=\"TOP\" ALIGN=\"" + QLatin1String(align) + "\" " +
              SizeAndSpans(false);
  for (int i = 0; i < Lines.size(); ++i) List << LinkLine(Lines[i]) + (i + 1 < Lines.size() ? "<BR>" : "");
  List << "    </TD>";
}

void TLinkingImage::WriteHtml(QStringList& List) const {
  List << "     <TD " + SizeAndSpans(true) + " VALIGN=\"MIDDLE\" ALIGN=\"CENTER\" Colspan=\"" + Num(ColSpan()) +
              "\" RowSpan=\"" + Num(RowSpan()) + "\" >";
  const QString target = Target.isEmpty() ? QString() : " Target=\"" + Q(Target) + "\"";
  List << "      <A HREF=\"" + Q(Href) + "\"" + target + "><IMG SRC=\"" + Q(PathToUrl(Image)) + "\" Width=\"" +
              Num(Width) + "\" Height=\"" + Num(Height) + "\" Alt=\"" + Q(Alt) + "\" Border=\"1\"> </A>";
  List << "    </TD>";
}

void TImageCell::WriteHtml(QStringList& List) const {
  const int w = Right - Left, h = Bottom - Top;
  List << "    <TD VALIGN=\"MIDDLE\" ALIGN=\"CENTER\" " + SizeAndSpans(false);
  if (FrameStyle == 2)
    List << "             <TABLE CELLSPACING=\"0\" CELLPADDING=\"0\" BORDER=\"0\">";
  else
    List << "             <TABLE CELLSPACING=\"0\" CELLPADDING=\"0\" FRAME=\"BOX\" BORDER=\"1\" BORDERCOLOR=\"" +
                ColorToHtml(FrameColor) + "\">";
  List << "               <TR>";
  const QString bg = NoBackground ? QString() : " BgColor=\"" + ColorToHtml(BgColor) + "\" ";
  const QString light = ColorToHtml(LighterColor(FrameColor));
  const QString dark = ColorToHtml(DarkerColor(FrameColor));
  const QString td = "                 <TD VALIGN=\"TOP\" ALIGN=\"LEFT\" ";
  if (FrameStyle == 0)
    List << td + "Width=\"" + Num(w - 4) + "\" Height=\"" + Num(h - 4) + "\"" + bg + "BORDERCOLORLIGHT=\"" + light +
                "\" BORDERCOLORDARK=\"" + dark + "\">";
  else if (FrameStyle == 1)
    List << td + "Width=\"" + Num(w - 4) + "\" Height=\"" + Num(h - 4) + "\"" + bg + " BORDERCOLORLIGHT=\"" + dark +
                "\" BORDERCOLORDARK=\"" + light + "\">";
  else
    List << td + "Width=\"" + Num(w) + "\" Height=\"" + Num(h) + "\"" + bg + " >";
  if (!Image.isEmpty()) {
    const bool linked = !LargeImage.isEmpty();
    const QString start = linked ? "<A HREF=\"" + Q(PathToUrl(LargeImage)) + "\" TARGET=\"ImageWindow\">" : QString();
    const QString alt = linked ? QStringLiteral("Click for large Image") : QString();
    // A bevel takes two pixels on each side of the cell, so the picture has that much less.
    const int bevel = FrameStyle == 2 ? 0 : 4;
    List << "                   " + start + "<IMG SRC=\"" + Q(PathToUrl(Image)) + "\" Align=\"TOP\" VSpace=\"" +
                Num(Inset) + "\" HSpace=\"" + Num(Inset) + "\" WIDTH=\"" + Num(w - bevel - 2 * Inset) +
                "\" HEIGHT=\"" + Num(h - bevel - 2 * Inset) + "\" ALT=\"" + alt + "\" BORDER=\"0\">" +
                (linked ? "</A>" : "");
  }
  List << "                 </TD>";
  List << "               </TR>";
  List << "             </TABLE>";
  List << "    </TD>";
}

// ---------------------------------------------------------------- the table

THtmlTable::THtmlTable(int Width, int Height, bool IsPercent, const QString& WidthText, const QString& HeightText)
    : Percent(IsPercent), x_{Width, 0}, y_{Height, 0} {
  widthText_ = Percent ? WidthText : Num(Width);
  heightText_ = Percent ? HeightText : Num(Height);
}

THtmlTable::~THtmlTable() = default;

bool THtmlTable::AddCell(TTableCell* Cell) {
  if (!Cell) return false;
  for (const auto& c : cells_)
    if (c.get() == Cell) return false;
  cells_.emplace_back(Cell);
  Cell->Table = this;
  x_.push_back(Cell->Left);
  x_.push_back(Cell->Right);
  y_.push_back(Cell->Top);
  y_.push_back(Cell->Bottom);
  sorted_ = false;
  return true;
}

void THtmlTable::SortEdges() {
  if (sorted_) return;
  for (auto* e : {&x_, &y_}) {
    std::sort(e->begin(), e->end());
    e->erase(std::unique(e->begin(), e->end()), e->end());
  }
  sorted_ = true;
}

int THtmlTable::LastX() const { return x_.empty() ? 0 : *std::max_element(x_.begin(), x_.end()); }
int THtmlTable::LastY() const { return y_.empty() ? 0 : *std::max_element(y_.begin(), y_.end()); }

int THtmlTable::ColSpanOf(const TTableCell& Cell) const {
  const_cast<THtmlTable*>(this)->SortEdges();
  return EdgeIndex(x_, Cell.Right) - EdgeIndex(x_, Cell.Left);
}

int THtmlTable::RowSpanOf(const TTableCell& Cell) const {
  const_cast<THtmlTable*>(this)->SortEdges();
  return EdgeIndex(y_, Cell.Bottom) - EdgeIndex(y_, Cell.Top);
}

bool THtmlTable::WriteHtml() {
  if (!Output) return true;
  SortEdges();
  rows_.clear();
  bool result = true;
  // The items as added; empty cells made below join the list but cover nothing else.
  const size_t items = cells_.size();
  for (size_t r = 0; r + 1 < y_.size(); ++r) {
    std::vector<const TTableCell*> row;
    for (size_t c = 0; c + 1 < x_.size(); ++c) {
      const int x = x_[c], y = y_[r];
      int covering = 0;
      const TTableCell* starting = nullptr;
      for (size_t i = 0; i < items; ++i) {
        const TTableCell& cell = *cells_[i];
        if (cell.Left <= x && x < cell.Right && cell.Top <= y && y < cell.Bottom) {
          ++covering;
          if (!starting && cell.Left == x && cell.Top == y) starting = &cell;
        }
      }
      if (covering >= 2) result = false;
      if (covering == 0) {
        auto* empty = new TEmptyCell;
        empty->Left = x;
        empty->Top = y;
        empty->Right = x_[c + 1];
        empty->Bottom = y_[r + 1];
        empty->Table = this;
        cells_.emplace_back(empty);
        row.push_back(empty);
      } else if (starting) {
        row.push_back(starting);
      }
    }
    rows_.push_back(std::move(row));
  }
  *Output << "<Table Width=\"" + widthText_ + "\" Height=\"" + heightText_ +
                 "\" CELLPADDING=\"0\" CELLSPACING=\"0\">";
  for (const auto& row : rows_) {
    *Output << "  <TR>";
    for (const TTableCell* cell : row) cell->WriteHtml(*Output);
    *Output << "  </TR>";
  }
  *Output << "</Table>";
  // The empty cells belong to this writing only; a second one makes them again.
  rows_.clear();
  cells_.resize(items);
  return result;
}

}  // namespace velmora
