#pragma once
// TLayout: where the pictures and their captions stand on an album page, independent of the
// page's size in pixels, and its ".lay" files (ini text).
//
// Layout units: widths, heights and caption values in 1/640 of the page width; a picture
// box's Left is the share of the free width (page width less box width) left of the box,
// its Top the box's top over three quarters of the page width. The conversions are the same
// rules the album uses for scaled picture placements.
#include <QRect>
#include <QRectF>
#include <QString>
#include <vector>

#include "platform/Colors.h"
#include "platform/Exception.h"

class QPainter;

namespace velmora {

struct TLayoutPictureBox {
  float Left = 0, Top = 0, Width = 100, Height = 100;
  bool operator==(const TLayoutPictureBox&) const = default;
};

struct TLayoutCaptionBox {
  float DLeft = 0, DTop = 0, DWidth = 100;
  bool operator==(const TLayoutCaptionBox&) const = default;
};

// A ".lay" file that cannot be used; the layout it was read into is unchanged.
class ELayoutFile : public Exception {
 public:
  using Exception::Exception;
};

class TLayout {
 public:
  // Boxes a layout holds at most: a page shows up to four pictures.
  static constexpr int MaxBoxes = 4;
  // Smallest side of a picture box, in layout units (pixels on a 640-wide page); a box
  // read smaller would vanish from the page and could not be grabbed again.
  static constexpr float MinBoxSide = 10;

  explicit TLayout(float Aspect);
  void Clear();
  void AddBox(const TLayoutPictureBox& PictureBox, const TLayoutCaptionBox& CaptionBox, quint8 Alignment);
  const TLayoutPictureBox& GetPictureBox(int Index) const;
  const TLayoutCaptionBox& GetCaptionBox(int Index) const;
  quint8 GetAlignment(int Index) const;
  int Count() const { return int(pictures_.size()); }
  float Aspect() const { return aspect_; }

  // Reads the whole file before anything changes: a missing file, a Count that is not a
  // number, below 1 or far beyond any page raises ELayoutFile and leaves this layout as it
  // was. A Count above MaxBoxes reads MaxBoxes boxes; an aspect that is not positive reads
  // as 1.0; picture box sides below MinBoxSide read as MinBoxSide.
  void LoadFromFile(const QString& FileName);
  // Keeps the file's other sections and keys; written to a temporary renamed over the file.
  void SaveToFile(const QString& FileName) const;

  // The preview: the layout's page fitted into a frame of OuterAspect fitted into Rect.
  void Draw(QPainter& Canvas, const QRect& Rect, double OuterAspect, TColor BackColor, TColor FrameColor) const;

 private:
  float aspect_;
  std::vector<TLayoutPictureBox> pictures_;
  std::vector<TLayoutCaptionBox> captions_;
  std::vector<quint8> alignments_;
};

// Conversions between page pixels and layout units; PageWidth is the shown page's width.
float PixelsToLayoutUnits(int Pixels, int PageWidth);
float ScaleToLayoutUnits(float PageWidth, float Pixels);
int LayoutUnitsToPixels(int PageWidth, float Units);
// A pixel box's Left, Top, Width, Height in a QRectF (left not rounded).
void PictureBoxToLayout(const QRectF& PixelBox, int PageWidth, TLayoutPictureBox& Box);
// Width and height at least MinBoxSide pixels.
void PictureBoxFromLayout(const TLayoutPictureBox& Box, int PageWidth, QRectF& PixelBox);
// A caption in pixels: x = DLeft, y = DTop, width = DWidth.
struct TPixelCaption {
  int DLeft = 0, DTop = 0, DWidth = 0;
  bool operator==(const TPixelCaption&) const = default;
};
void CaptionBoxToLayout(const TPixelCaption& PixelCaption, int PageWidth, TLayoutCaptionBox& Caption);
void CaptionBoxFromLayout(const TLayoutCaptionBox& Caption, int PageWidth, TPixelCaption& PixelCaption);
// The largest rectangle of Aspect centred in Source.
void FitRectToAspect(const QRect& Source, QRect& Target, double Aspect);

}  // namespace velmora
