#pragma once
// The automatic layout: where a picture and its description stand on their page, worked
// out from the page size, the picture's shape and place on the page, the description
// lengths and the album's sizing settings. A pure function over plain values and a text
// measuring interface, so every case runs without a window; the main window gathers the
// inputs and stores the result in the picture.
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "album/AlbumSettings.h"
#include "page/WindowGeometry.h"

namespace velmora {

// The eight layout kinds. Kinds 1 to 4 put the description inside the picture box and
// reserve no room for title, copyright line or description lines.
enum LayoutKind : int {
  lkBestFit = 0,
  lkFullPage = 1,
  lkMaximized = 2,
  lkMaximizedWidth = 3,
  lkMaximizedHeight = 4,
  lkOriginalSize = 5,
  lkGivenWidth = 6,
  lkGivenHeight = 7,
};
bool IsOverlayKind(int Kind);

// Text measures in the description font at a size in points.
class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  // One line of text: the height of a single-line label.
  virtual int LineHeight(int FontSize) const = 0;
  // The width of the text on one line; a text with line breaks: its widest line.
  virtual int TextWidth(const QString& Text, int FontSize) const = 0;
  // The lines the text takes in a borderless word-wrapping memo Width pixels wide (a
  // pixel of margin on each side); an empty text takes none.
  virtual int WrappedLines(const QString& Text, int Width, int FontSize) const = 0;
};

// The real measures over a font (its size replaced by the one asked for). The metrics of
// each size are made once and kept. For the GUI thread.
class QFontMetricsTextMetrics : public TextMetrics {
 public:
  explicit QFontMetricsTextMetrics(const QFont& Font);
  ~QFontMetricsTextMetrics() override;

  int LineHeight(int FontSize) const override;
  int TextWidth(const QString& Text, int FontSize) const override;
  int WrappedLines(const QString& Text, int Width, int FontSize) const override;

  // Whether Font measures as this one does at every size (family, weight, style).
  bool Measures(const QFont& Font) const;

 private:
  struct Sized;
  const Sized& At(int FontSize) const;
  QFont font_;
  mutable std::map<int, std::unique_ptr<Sized>> sizes_;
};

// A fixed-pitch stand-in: every character CharWidth(size) wide, lines LineHeight(size)
// high; words wrap at blanks, a word longer than the line is broken where it overflows.
class FixedPitchTextMetrics : public TextMetrics {
 public:
  // Widths and heights in pixels per point of font size: the defaults give a 10-point
  // font 6-pixel characters and 15-pixel lines.
  explicit FixedPitchTextMetrics(double CharPerPoint = 0.6, double LinePerPoint = 1.5)
      : charPerPoint_(CharPerPoint), linePerPoint_(LinePerPoint) {}

  int CharWidth(int FontSize) const;
  int LineHeight(int FontSize) const override;
  int TextWidth(const QString& Text, int FontSize) const override;
  int WrappedLines(const QString& Text, int Width, int FontSize) const override;

 private:
  double charPerPoint_;
  double linePerPoint_;
};

// Everything of the page and the window the layout looks at.
struct LayoutPageInput {
  int PageWidth = 640;   // PW
  int PageHeight = 480;  // PH
  QString Title;         // the page's title
  int TitleTop = 10;     // the title's top on the page
  int TitleHeight = 0;   // the title's height as its label shows it
  int CopyrightHeight = 0;  // the height of a copyright line
  int PictureCount = 1;  // pictures on the page
  int Position = 1;      // the picture's place on the page, 1-based
};

struct LayoutPictureInput {
  int ShownWidth = 1;  // as shown, turned by its rotation
  int ShownHeight = 1;
  int OriginalWidth = 0;  // the file's stored size
  int OriginalHeight = 0;
  bool QuarterTurned = false;  // shown turned by a quarter: the stored size is swapped
  QString Description;
  // Two-picture pages: the other picture's description.
  QString NeighbourDescription;
};

struct LayoutSettings {
  bool FramesOn = false;
  int FrameWidth = 12;  // thousandths of the box's longer side
  FrameStyle BorderStyle = FrameStyle::Plain;
  int FixedWidth = 640;
  int FixedHeight = 480;
  int TitleBaseSize = 16;
  int DescriptionBaseSize = 11;
  double ScreenScale = 1.0;  // screen width / 1152
  bool Scaled = true;        // the album's unit system

  // round(n x ScreenScale).
  int S(int n) const;
  // The frame of a w x h box: ceil(max(w, h) x FrameWidth / 1000) with frames on, else 0.
  int FramePixels(int Width, int Height) const;
};

// The layout's settings as an album's display and album settings give them, on a screen of
// ScreenScale, in the unit system Scaled.
LayoutSettings LayoutSettingsOf(const DisplaySettings& Display, const AlbumSettings& Album, double ScreenScale,
                                bool Scaled);

// The placement as stored in the picture (scaled units or pixels, as the album keeps
// them), with the pixel values it was made from.
struct LayoutPlacement : Placement {
  std::optional<uint8_t> DescAlignment;  // set only where the layout decides it

  // Pixels: the box relative to the page's top-left corner, the description relative
  // to the box's top-left corner.
  int X = 0, Y = 0, W = 0, H = 0;
  int DescX = 0, DescY = 0, DescW = 0;
};

// The font sizes the layout measures with, the ones the page is shown with
// (ShownFontSize): scaled by min(PH / 768, PW / 1024) in a scaled album, the base sizes
// in a fixed one.
struct LayoutFontSizes {
  int Title = 0;
  int Description = 0;
};
LayoutFontSizes LayoutFonts(int PageWidth, int PageHeight, const LayoutSettings& Settings);

// The largest width (height) up to the available one that fits with its frame on both
// sides, the frame being Permille thousandths of the box's longer side at that Aspect
// (width / height). A Permille of 0 or less gives the available size back.
int FitWidth(int AvailWidth, int Permille, double Aspect);
int FitHeight(int AvailHeight, int Permille, double Aspect);

// The placement of one picture. A page of more than four pictures is laid out as a page
// of four: the pictures from the fourth on share the fourth slot.
LayoutPlacement ComputeAutoLayout(int Kind, const LayoutPageInput& Page, const LayoutPictureInput& Picture,
                                  const LayoutSettings& Settings, const TextMetrics& Metrics);

}  // namespace velmora
