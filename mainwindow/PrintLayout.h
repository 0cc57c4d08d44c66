#pragma once
// Where the printed pages go on a sheet, and how large the print preview is: pure
// arithmetic in device pixels, the same for the preview bitmap and the printer.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>
#include <vector>

namespace velmora {

// The 0.1-inch margins of a letter-size sheet of that many pixels: the longer side is the
// 11-inch one (a sheet lower than wide is landscape). x: left and right, y: top and bottom.
QPoint SheetMargins(QSize Sheet);

// One page of content aspect Aspect (width / height) fitted into Area, centred along the
// side it does not fill.
QRect FitPage(const QRect& Area, double Aspect);

// Two pages: side by side on an area wider than high, else one above the other. The second
// place is where the next page goes when there is one.
std::array<QRect, 2> TwoPagePlaces(const QRect& Area, double Aspect);

// Four pages column by column: (top left, bottom left, top right, bottom right); each cell
// is shrunk to the content aspect, not centred.
std::array<QRect, 4> FourPagePlaces(const QRect& Area, double Aspect);

// The size of the print preview's sheet for Pages (1, 2 or 4) pages of Content on a
// printer page of PrinterPage pixels, with Avail pixels of screen height for it. The
// printer is portrait for one and two pages, landscape for four.
QSize PreviewSheetSize(int Pages, QSize Content, int Avail, QSize PrinterPage);

// The screen height left for the preview's sheet.
int PreviewAvailableHeight(int Pages, int ScreenHeight, int PanelHeight);

// A picture printed Inches wide at Dpi, 0.2 inch in from the corner of a sheet of Sheet
// pixels: the picture's rectangle and where its description starts (under it, within its
// width). A picture that would run off the sheet, its description's Below pixels under it
// counted, is printed smaller, in its shape, to fit; Shrunk says so. An empty Sheet sets no
// bound.
struct PicturePrintPlaces {
  QRect Picture;
  QPoint Description;
  bool Shrunk = false;
};
PicturePrintPlaces PlacePrintedPicture(int Dpi, double Inches, QSize Bitmap, QSize Sheet = {}, int Below = 0);

// How far a printed page reaches: the page of PageSize and, where the boxes are pixels of
// their own (Fixed), the pictures with their frames and the descriptions placed beyond it,
// as far as the window scrolls to show them.
struct PrintedBox {
  QRect Picture;
  QRect Description;
};
QSize PrintedContentSize(QSize PageSize, bool Fixed, bool FramesOn, int FrameWidth,
                         const std::vector<PrintedBox>& Boxes);

// Whether a picture of size Bitmap prints on a landscape sheet (wider than high).
bool PrintsLandscape(QSize Bitmap);

}  // namespace velmora

namespace velmora {

// A wallpaper picture of size Picture stretched to fit optimally into a work area of size
// Area: the whole area when the two shapes differ by less than 0.28 in aspect, else the
// area's width or height, centred.
QRect WallpaperPictureRect(QSize Picture, QSize Area);

}  // namespace velmora
