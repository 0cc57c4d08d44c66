#pragma once
// An album page as one HTML table: HTML without absolute positioning can still place
// boxes exactly when the page is cut into a grid at every box edge and each box becomes a
// cell spanning its grid columns and rows. Boxes in, table text out; two boxes covering
// the same grid point cannot be written and are reported.
//
// Beside it the small text helpers every web page uses: HTML colours, CSS font classes,
// escaping, cutting texts by characters, file paths as URLs and the links in text lines.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/Colors.h"

namespace velmora {

class THtmlTable;

class TTableCell {
 public:
  virtual ~TTableCell() = default;
  // Right and Bottom are exclusive; page pixels.
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  THtmlTable* Table = nullptr;
  virtual void WriteHtml(QStringList& List) const = 0;

 protected:
  // Width and height as the table writes them (pixels, or percent of the table).
  QString WidthText() const;
  QString HeightText() const;
  int ColSpan() const;
  int RowSpan() const;
  // The attributes every cell carries: HEIGHT, WIDTH, Colspan, RowSpan.
  QString SizeAndSpans(bool WidthFirst) const;
};

// Hands Cell to Table, which owns it from now on; a cell already there is not added again.
void SetTable(TTableCell* Cell, THtmlTable& Table);

// A grid cell no item covers; made by the table only.
class TEmptyCell final : public TTableCell {
 public:
  void WriteHtml(QStringList& List) const override;
};

// A picture in a one-cell inner table: a bevel frame (0 lowered, 1 raised, 2 none), a
// background colour that shows round the picture (the frame), an inset, and an optional
// link to a large image.
class TImageCell final : public TTableCell {
 public:
  uint8_t FrameStyle = 2;
  bool NoBackground = true;
  TColor BgColor = 0;
  TColor FrameColor = 0;
  int Inset = 0;
  QString Image;       // a path relative to the page; written as a URL
  QString LargeImage;  // likewise; empty: no link
  void WriteHtml(QStringList& List) const override;
};

// A linked image (the page-turn buttons).
class TLinkingImage final : public TTableCell {
 public:
  QString Image;
  int Width = 0, Height = 0;
  QString Href, Target, Alt;
  void WriteHtml(QStringList& List) const override;
};

// Lines of text in a CSS class; words with "//" become web links, words with "@" mail links.
class TTextCell final : public TTableCell {
 public:
  QString Class;
  QStringList Lines;
  uint8_t Alignment = 0;  // 0 left, 1 right, else centre
  void WriteHtml(QStringList& List) const override;
};

class THtmlTable {
 public:
  // Percent: the table's own size attributes are WidthText and HeightText, and every cell's
  // size is a percentage of the table; else all sizes are pixels.
  THtmlTable(int Width, int Height, bool Percent = false, const QString& WidthText = QString(),
             const QString& HeightText = QString());
  ~THtmlTable();
  THtmlTable(const THtmlTable&) = delete;
  THtmlTable& operator=(const THtmlTable&) = delete;

  // Takes Cell (it must have been made with new); false, nothing changed, when it is in the
  // table already.
  bool AddCell(TTableCell* Cell);
  // Appends the table to Output (nothing when it is nil). False when two items cover the
  // same grid point; the table is written all the same, with the first of them.
  bool WriteHtml();

  QStringList* Output = nullptr;
  bool Percent = false;

  int CellCount() const { return int(cells_.size()); }
  int ColSpanOf(const TTableCell& Cell) const;
  int RowSpanOf(const TTableCell& Cell) const;
  int LastX() const;
  int LastY() const;

 private:
  void SortEdges();
  std::vector<int> x_, y_;
  bool sorted_ = false;
  QString widthText_, heightText_;
  std::vector<std::unique_ptr<TTableCell>> cells_;
  std::vector<std::vector<const TTableCell*>> rows_;
};

// "#RRGGBB", system colours resolved first.
QString ColorToHtml(TColor Colour);

struct CssFont {
  QString Name;
  int PixelHeight = 0;
  bool Bold = false;
  bool Italic = false;
  TColor Color = 0;
};
// Appends the CSS class block for Font.
void WriteCssFontClass(const QString& Name, const CssFont& Font, QStringList& List);

// Text for HTML element content and attribute values: & < > " escaped.
QString HtmlEscape(const QString& Text);
// The first Count characters of Text; a character outside the basic plane (two UTF-16
// units, four UTF-8 bytes) is kept whole or left out, never cut in half.
QString CutChars(const QString& Text, int Count);
// A file path (with "\" or "/" separators) as a relative URL: "\" becomes "/", and
// everything but letters, digits, "-._~/" is percent-encoded in UTF-8 ("#", "%", blanks,
// non-ASCII letters), so that every browser finds the file as it is named on disk.
QString PathToUrl(const QString& Path);
// "\" becomes "/" and blanks are removed: the names music files are copied under.
QString PathToUrlNoBlanks(const QString& Path);
// One line of text for a text cell: escaped, each word classified once: a word with "//"
// is a web link (opened in a new window) when its scheme is http, https, ftp or mailto or
// it has none ("//host/path"), else it stays text ("javascript://..."); any other word
// with "@" is a mail link.
QString LinkLine(const QString& Line);

}  // namespace velmora
