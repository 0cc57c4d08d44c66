#pragma once
// Pictures as cameras store them: an upright scene of four coloured quadrants, written
// turned the way each EXIF orientation (1..8) says and tagged with that orientation by
// exiftool (scripts/install-deps installs it), so that a test can tell whether a picture
// is shown upright.
#include <QImage>
#include <QString>
#include <vector>

namespace velmora::test {

// Width x Height, top left red, top right green, bottom left blue, bottom right yellow.
QImage UprightScene(int Width, int Height);
// The scene as stored for Orientation: its rows and columns as the orientation describes
// them (2 mirrored, 3 half turned, 4 flipped, 5 transposed, 6 turned left, 7 transversed,
// 8 turned right), computed pixel by pixel from the orientation's definition.
QImage StoredForOrientation(const QImage& Upright, int Orientation);
// Writes the stored scene to Path (the format by its extension: jpg or tif) and sets the
// orientation tag with exiftool; an empty string when done, else what went wrong.
QString WriteOrientedPicture(const QString& Path, int Orientation, int Width = 64, int Height = 48);
// The same for several files with one run of exiftool (it starts slowly): Path and
// Orientation of each.
struct OrientedFile {
  QString Path;
  int Orientation = 1;
};
QString WriteOrientedPictures(const std::vector<OrientedFile>& Files, int Width = 64, int Height = 48);
// Whether Picture shows UprightScene (any size): each quadrant's centre near its colour.
// Otherwise Why tells what it shows.
bool ShowsUprightScene(const QImage& Picture, QString* Why = nullptr);

}  // namespace velmora::test
