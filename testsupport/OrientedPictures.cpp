#include "testsupport/OrientedPictures.h"

#include "testsupport/SoundFixtures.h"

#include <QFileInfo>
#include <cstdlib>

namespace velmora::test {

namespace {
const QRgb kQuadrants[4] = {qRgb(220, 20, 20), qRgb(20, 200, 20), qRgb(20, 20, 220), qRgb(230, 230, 30)};

const char* QuadrantName(int q) {
  static const char* names[4] = {"red", "green", "blue", "yellow"};
  return names[q];
}

int NearestQuadrant(QRgb c) {
  int best = 0, bestDistance = 1 << 30;
  for (int q = 0; q < 4; ++q) {
    const int d = std::abs(qRed(c) - qRed(kQuadrants[q])) + std::abs(qGreen(c) - qGreen(kQuadrants[q])) +
                  std::abs(qBlue(c) - qBlue(kQuadrants[q]));
    if (d < bestDistance) {
      bestDistance = d;
      best = q;
    }
  }
  return best;
}
}  // namespace

QImage UprightScene(int Width, int Height) {
  QImage scene(Width, Height, QImage::Format_RGB32);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) scene.setPixel(x, y, kQuadrants[(y >= Height / 2 ? 2 : 0) + (x >= Width / 2 ? 1 : 0)]);
  return scene;
}

QImage StoredForOrientation(const QImage& U, int Orientation) {
  const int W = U.width(), H = U.height();
  const bool swapped = Orientation >= 5;
  QImage stored(swapped ? H : W, swapped ? W : H, QImage::Format_RGB32);
  // Stored pixel (x, y) shows the scene's pixel named by the orientation's meaning of the
  // stored rows and columns (row 0 at the scene's top, bottom, left or right side).
  for (int y = 0; y < stored.height(); ++y)
    for (int x = 0; x < stored.width(); ++x) {
      int sx = x, sy = y;
      switch (Orientation) {
        case 2: sx = W - 1 - x; break;
        case 3: sx = W - 1 - x; sy = H - 1 - y; break;
        case 4: sy = H - 1 - y; break;
        case 5: sx = y; sy = x; break;                  // row 0 left, column 0 top
        case 6: sx = W - 1 - y; sy = x; break;          // row 0 right, column 0 top
        case 7: sx = W - 1 - y; sy = H - 1 - x; break;  // row 0 right, column 0 bottom
        case 8: sx = y; sy = H - 1 - x; break;          // row 0 left, column 0 bottom
        default: break;
      }
      stored.setPixel(x, y, U.pixel(sx, sy));
    }
  return stored;
}

QString WriteOrientedPicture(const QString& Path, int Orientation, int Width, int Height) {
  return WriteOrientedPictures({{Path, Orientation}}, Width, Height);
}

QString WriteOrientedPictures(const std::vector<OrientedFile>& Files, int Width, int Height) {
  QStringList arguments;
  for (const OrientedFile& file : Files) {
    const QImage stored = StoredForOrientation(UprightScene(Width, Height), file.Orientation);
    const QString suffix = QFileInfo(file.Path).suffix().toLower();
    const bool tiff = suffix == "tif" || suffix == "tiff";
    if (!stored.save(file.Path, tiff ? "TIFF" : "JPG", 95)) return "cannot write " + file.Path;
    arguments << QString("-Orientation#=%1").arg(file.Orientation) << file.Path << "-execute";
  }
  arguments << "-common_args" << "-q" << "-overwrite_original";
  // Started as the sound fixtures start their tools (not through QProcess), so that the
  // thread sanitizer follows the tests that make these pictures.
  const ProgramRun run = RunProgram("exiftool", arguments);
  if (!run.Ok)
    return HaveProgram("exiftool") ? "exiftool failed: " + run.Failure + " " + QString::fromLocal8Bit(run.Errors)
                                   : "exiftool cannot be started: scripts/install-deps installs it";
  return {};
}

bool ShowsUprightScene(const QImage& Picture, QString* Why) {
  if (Picture.width() < 2 || Picture.height() < 2) {
    if (Why) *Why = "empty picture";
    return false;
  }
  const int w = Picture.width(), h = Picture.height();
  const QPoint centres[4] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
  QString shown;
  bool upright = true;
  for (int q = 0; q < 4; ++q) {
    const int found = NearestQuadrant(Picture.pixel(centres[q]));
    upright = upright && found == q;
    shown += QString(q ? ", " : "") + QuadrantName(found);
  }
  if (Why) *Why = QString("%1 x %2 showing %3 (upright: red, green, blue, yellow)").arg(w).arg(h).arg(shown);
  return upright;
}

}  // namespace velmora::test
