// The demo album: a dozen painted pictures on five pages with titles and descriptions,
// written through the same album model and settings code the generator saves with, and
// laid out as the generator lays out a page, so that looking through it changes nothing.
#include "tools/make-demo-album/DemoAlbum.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <random>

#include "album/AlbumSettings.h"
#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "page/AutoLayout.h"
#include "platform/Exception.h"

namespace velmora {

namespace {

struct Scene {
  const char* File;
  const char* Description;
  int Width, Height;
  void (*Paint)(QPainter&, int w, int h, std::mt19937&);
};

void Sky(QPainter& p, int w, int h, QColor top, QColor bottom) {
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(0, 0, w, h, g);
}

void Sunset(QPainter& p, int w, int h, std::mt19937&) {
  Sky(p, w, h, QColor(40, 30, 90), QColor(250, 140, 60));
  QRadialGradient sun(w * 0.6, h * 0.62, h * 0.18);
  sun.setColorAt(0, QColor(255, 240, 160));
  sun.setColorAt(1, QColor(255, 120, 40, 0));
  p.setBrush(sun);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(w * 0.6, h * 0.62), h * 0.18, h * 0.18);
  QLinearGradient sea(0, h * 0.65, 0, h);
  sea.setColorAt(0, QColor(60, 50, 110));
  sea.setColorAt(1, QColor(20, 20, 50));
  p.fillRect(QRectF(0, h * 0.65, w, h * 0.35), sea);
  p.setPen(QPen(QColor(255, 200, 120, 160), 3));
  for (int i = 0; i < 12; ++i) {
    const double y = h * 0.68 + i * h * 0.025;
    const double half = w * (0.12 - i * 0.007);
    p.drawLine(QPointF(w * 0.6 - half, y), QPointF(w * 0.6 + half, y));
  }
}

void Mountains(QPainter& p, int w, int h, std::mt19937& rng) {
  Sky(p, w, h, QColor(110, 170, 230), QColor(220, 235, 250));
  const QColor shades[] = {QColor(120, 130, 160), QColor(80, 95, 120), QColor(50, 70, 60)};
  for (int layer = 0; layer < 3; ++layer) {
    QPainterPath path;
    path.moveTo(0, h);
    std::uniform_real_distribution<double> peak(h * (0.25 + layer * 0.15), h * (0.5 + layer * 0.15));
    for (int x = 0; x <= w; x += w / 8) path.lineTo(x, peak(rng));
    path.lineTo(w, h);
    p.fillPath(path, shades[layer]);
  }
}

void NightSky(QPainter& p, int w, int h, std::mt19937& rng) {
  Sky(p, w, h, QColor(5, 5, 25), QColor(30, 30, 80));
  std::uniform_int_distribution<int> x(0, w), y(0, h * 3 / 4), r(1, 3);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 300; ++i) {
    p.setBrush(QColor(255, 255, 230, 120 + r(rng) * 40));
    const int s = r(rng);
    p.drawEllipse(x(rng), y(rng), s, s);
  }
  p.setBrush(QColor(250, 250, 220));
  p.drawEllipse(QPointF(w * 0.78, h * 0.22), h * 0.09, h * 0.09);
  p.setBrush(QColor(10, 10, 30));
  p.drawEllipse(QPointF(w * 0.76, h * 0.2), h * 0.085, h * 0.085);
  p.fillRect(QRectF(0, h * 0.85, w, h * 0.15), QColor(15, 25, 20));
}

void Forest(QPainter& p, int w, int h, std::mt19937& rng) {
  Sky(p, w, h, QColor(200, 230, 250), QColor(240, 250, 230));
  p.fillRect(QRectF(0, h * 0.8, w, h * 0.2), QColor(70, 110, 50));
  std::uniform_real_distribution<double> x(0, w), size(0.15, 0.35);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 40; ++i) {
    const double cx = x(rng), s = size(rng) * h, base = h * 0.82 + (i % 5) * h * 0.03;
    p.setBrush(QColor(90, 60, 30));
    p.drawRect(QRectF(cx - s * 0.05, base - s * 0.2, s * 0.1, s * 0.2));
    p.setBrush(QColor(20 + i % 30, 90 + (i * 7) % 60, 40));
    QPolygonF tree;
    tree << QPointF(cx, base - s) << QPointF(cx - s * 0.3, base - s * 0.15) << QPointF(cx + s * 0.3, base - s * 0.15);
    p.drawPolygon(tree);
  }
}

void Dunes(QPainter& p, int w, int h, std::mt19937&) {
  Sky(p, w, h, QColor(70, 140, 220), QColor(250, 230, 190));
  const QColor sand[] = {QColor(230, 180, 110), QColor(215, 155, 85), QColor(190, 125, 60)};
  for (int layer = 0; layer < 3; ++layer) {
    QPainterPath path;
    const double base = h * (0.55 + layer * 0.15);
    path.moveTo(0, h);
    path.lineTo(0, base);
    path.cubicTo(w * 0.3, base - h * 0.15, w * 0.6, base + h * 0.12, w, base - h * 0.05);
    path.lineTo(w, h);
    p.fillPath(path, sand[layer]);
  }
}

void Skyline(QPainter& p, int w, int h, std::mt19937& rng) {
  Sky(p, w, h, QColor(30, 40, 90), QColor(230, 120, 100));
  std::uniform_int_distribution<int> bw(w / 16, w / 8), bh(h / 4, h * 3 / 4), lit(0, 3);
  for (int x = 0; x < w;) {
    const int width = bw(rng), height = bh(rng);
    p.fillRect(x, h - height, width, height, QColor(25, 25, 40));
    for (int wy = h - height + 10; wy < h - 10; wy += 18)
      for (int wx = x + 6; wx < x + width - 10; wx += 14)
        if (lit(rng) == 0) p.fillRect(wx, wy, 7, 9, QColor(255, 220, 120));
    x += width + 4;
  }
}

void Balloons(QPainter& p, int w, int h, std::mt19937& rng) {
  Sky(p, w, h, QColor(120, 190, 250), QColor(230, 245, 255));
  std::uniform_real_distribution<double> x(0.1, 0.9), y(0.15, 0.75), s(0.06, 0.14);
  const QColor colours[] = {Qt::red, QColor(255, 160, 0), Qt::yellow, QColor(60, 160, 60), QColor(60, 90, 220),
                            QColor(160, 60, 200)};
  p.setPen(QPen(QColor(60, 40, 20), 2));
  for (int i = 0; i < 7; ++i) {
    const double cx = x(rng) * w, cy = y(rng) * h, r = s(rng) * h;
    p.setBrush(colours[i % 6]);
    p.drawEllipse(QPointF(cx, cy), r * 0.8, r);
    p.drawLine(QPointF(cx - r * 0.3, cy + r * 0.9), QPointF(cx - r * 0.15, cy + r * 1.4));
    p.drawLine(QPointF(cx + r * 0.3, cy + r * 0.9), QPointF(cx + r * 0.15, cy + r * 1.4));
    p.setBrush(QColor(120, 80, 40));
    p.drawRect(QRectF(cx - r * 0.15, cy + r * 1.4, r * 0.3, r * 0.25));
  }
}

void Lighthouse(QPainter& p, int w, int h, std::mt19937&) {
  Sky(p, w, h, QColor(90, 120, 160), QColor(200, 210, 220));
  p.fillRect(QRectF(0, h * 0.75, w, h * 0.25), QColor(40, 70, 110));
  QPolygonF rock;
  rock << QPointF(w * 0.2, h * 0.8) << QPointF(w * 0.35, h * 0.68) << QPointF(w * 0.65, h * 0.7) << QPointF(w * 0.8, h * 0.8);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(70, 60, 55));
  p.drawPolygon(rock);
  QPolygonF tower;
  tower << QPointF(w * 0.44, h * 0.7) << QPointF(w * 0.47, h * 0.25) << QPointF(w * 0.53, h * 0.25) << QPointF(w * 0.56, h * 0.7);
  p.setBrush(Qt::white);
  p.drawPolygon(tower);
  p.setBrush(QColor(200, 30, 30));
  for (int band = 0; band < 3; ++band) p.drawRect(QRectF(w * 0.455, h * (0.33 + band * 0.12), w * 0.09, h * 0.05));
  p.setBrush(QColor(255, 240, 150, 140));
  QPolygonF beam;
  beam << QPointF(w * 0.5, h * 0.22) << QPointF(w, h * 0.1) << QPointF(w, h * 0.3);
  p.drawPolygon(beam);
  p.setBrush(QColor(40, 40, 40));
  p.drawRect(QRectF(w * 0.46, h * 0.18, w * 0.08, h * 0.07));
}

void Leaves(QPainter& p, int w, int h, std::mt19937& rng) {
  p.fillRect(0, 0, w, h, QColor(90, 60, 40));
  std::uniform_real_distribution<double> x(0, w), y(0, h), a(0, 360), s(20, 60);
  const QColor colours[] = {QColor(200, 60, 20), QColor(230, 150, 30), QColor(240, 200, 60), QColor(150, 40, 30)};
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 160; ++i) {
    p.save();
    p.translate(x(rng), y(rng));
    p.rotate(a(rng));
    p.setBrush(colours[i % 4]);
    const double size = s(rng);
    p.drawEllipse(QPointF(0, 0), size, size * 0.45);
    p.restore();
  }
}

void Snow(QPainter& p, int w, int h, std::mt19937& rng) {
  Sky(p, w, h, QColor(170, 190, 215), QColor(235, 240, 248));
  QPainterPath hill;
  hill.moveTo(0, h);
  hill.lineTo(0, h * 0.6);
  hill.quadTo(w * 0.5, h * 0.45, w, h * 0.65);
  hill.lineTo(w, h);
  p.fillPath(hill, QColor(250, 252, 255));
  std::uniform_real_distribution<double> x(0, w), y(0, h);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  for (int i = 0; i < 400; ++i) p.drawEllipse(QPointF(x(rng), y(rng)), 2.5, 2.5);
  p.setBrush(QColor(110, 70, 40));
  p.drawRect(QRectF(w * 0.7, h * 0.45, w * 0.02, h * 0.15));
  p.setBrush(QColor(30, 80, 50));
  QPolygonF fir;
  fir << QPointF(w * 0.71, h * 0.2) << QPointF(w * 0.64, h * 0.5) << QPointF(w * 0.78, h * 0.5);
  p.drawPolygon(fir);
}

void Meadow(QPainter& p, int w, int h, std::mt19937& rng) {
  Sky(p, w, h, QColor(120, 180, 240), QColor(210, 235, 250));
  p.fillRect(QRectF(0, h * 0.45, w, h * 0.55), QColor(90, 160, 70));
  std::uniform_real_distribution<double> x(0, w), y(0.5, 1.0);
  const QColor colours[] = {Qt::white, Qt::yellow, QColor(230, 60, 120), QColor(150, 90, 220)};
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 250; ++i) {
    const double yy = y(rng) * h, r = 2 + (yy / h) * 8;
    p.setBrush(colours[i % 4]);
    p.drawEllipse(QPointF(x(rng), yy), r, r);
  }
}

void Island(QPainter& p, int w, int h, std::mt19937&) {
  Sky(p, w, h, QColor(60, 170, 240), QColor(190, 235, 250));
  QLinearGradient sea(0, h * 0.55, 0, h);
  sea.setColorAt(0, QColor(40, 190, 200));
  sea.setColorAt(1, QColor(10, 90, 150));
  p.fillRect(QRectF(0, h * 0.55, w, h * 0.45), sea);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(240, 220, 160));
  p.drawEllipse(QPointF(w * 0.5, h * 0.62), w * 0.25, h * 0.07);
  p.setPen(QPen(QColor(110, 80, 40), 10, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(w * 0.5, h * 0.6), QPointF(w * 0.53, h * 0.3));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 140, 50));
  for (int i = 0; i < 6; ++i) {
    p.save();
    p.translate(w * 0.53, h * 0.3);
    p.rotate(i * 60 + 15);
    p.drawEllipse(QPointF(w * 0.07, 0), w * 0.08, h * 0.02);
    p.restore();
  }
}

const Scene kScenes[] = {
    {"Sunset.jpg", "The sun goes down over the bay.", 1200, 800, Sunset},
    {"Mountains.jpg", "Three ridges, one behind the other.", 1200, 800, Mountains},
    {"NightSky.jpg", "Stars and a crescent moon.", 1000, 750, NightSky},
    {"Forest.jpg", "A walk among the firs.", 800, 1200, Forest},
    {"Dunes.jpg", "Sand as far as the eye can see.", 1200, 700, Dunes},
    {"Skyline.jpg", "The city lights come on.", 1280, 720, Skyline},
    {"Balloons.jpg", "Balloon festival in the morning.", 900, 1200, Balloons},
    {"Lighthouse.jpg", "The old lighthouse on the rocks.", 800, 1000, Lighthouse},
    {"Leaves.jpg", "Autumn colours on the path.", 1000, 1000, Leaves},
    {"Snow.jpg", "First snow on the hill.", 1200, 800, Snow},
    {"Meadow.jpg", "Wild flowers in June.", 1200, 800, Meadow},
    {"Island.jpg", "A palm, a beach, nothing else.", 1200, 900, Island},
};

// Pictures per page, and the pages' titles.
const int kPageSizes[] = {1, 2, 4, 3, 2};
const char* const kPageTitles[] = {"Velmora demo album", "Evening and night", "Out in the wild",
                                   "Days out", "Seasons"};

}  // namespace

namespace {

// Every picture placed "Best Fit" on a 1024 x 768 page (font scale 1), in the album's
// scaled units, which follow the page's size when it is shown.
void LayOutDemoPages(TPicturelist& Album, const DisplaySettings& Display, const AlbumSettings& Settings,
                     const AlbumContext& Context) {
  const LayoutSettings s = LayoutSettingsOf(Display, Settings, ScreenScaleFor(Context.Screen.width()), Album.Scaled);
  const int pageWidth = 1024, pageHeight = 768;
  const LayoutFontSizes sizes = LayoutFonts(pageWidth, pageHeight, s);
  auto font = [](const FontSetting& f, int size) {
    QFont font(f.Name);
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    font.setPointSize(std::max(1, size));
    return font;
  };
  const QFont title = font(Display.TitleFont, sizes.Title);
  const QFont description = font(Display.DescriptionFont, sizes.Description);
  const QFontMetricsTextMetrics metrics(description);
  for (int p = 0; p < Album.GetPageCount(); ++p) {
    const TPage& page = *Album.GetPage(p);
    LayoutPageInput in;
    in.PageWidth = pageWidth;
    in.PageHeight = pageHeight;
    in.Title = page.Title;
    in.TitleHeight = page.Title.isEmpty() ? 0 : QFontMetrics(title).height();
    in.CopyrightHeight = QFontMetrics(description).height();
    in.PictureCount = page.PictureCount;
    for (int i = page.FirstPicture; i < page.End() && i < Album.Count(); ++i) {
      TPictureObject& picture = *Album.GetPicture(i);
      in.Position = i - page.FirstPicture + 1;
      LayoutPictureInput pic;
      pic.ShownWidth = picture.GetOriginalWidth();
      pic.ShownHeight = picture.GetOriginalHeight();
      pic.Description = picture.Description;
      if (page.PictureCount == 2) {
        const int other = in.Position == 1 ? i + 1 : i - 1;
        pic.NeighbourDescription = Album.GetPicture(other)->Description;
      }
      const LayoutPlacement placed = ComputeAutoLayout(lkBestFit, in, pic, s, metrics);
      SetPlacement(picture, placed);
      if (placed.DescAlignment) picture.DescAlignment = *placed.DescAlignment;
      picture.NeedsLayout = false;
    }
  }
}

}  // namespace

// A slow arpeggio of soft sine tones, Seconds long, as 16-bit stereo PCM at 22050 Hz.
static void WriteDemoMusic(const QString& File, int Seconds) {
  constexpr int kRate = 22050;
  const double notes[] = {261.63, 329.63, 392.00, 523.25, 392.00, 329.63};
  const int frames = kRate * Seconds;
  QByteArray pcm(frames * 4, Qt::Uninitialized);
  auto* out = reinterpret_cast<int16_t*>(pcm.data());
  for (int i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    const int step = int(t * 2.0);
    const double within = t * 2.0 - step;
    const double envelope = std::min(1.0, within * 20.0) * std::exp(-within * 2.5);
    const double f = notes[step % int(std::size(notes))];
    const double v = 0.25 * envelope * (std::sin(2 * M_PI * f * t) + 0.3 * std::sin(2 * M_PI * f * 2 * t));
    const auto sample = int16_t(std::clamp(v, -1.0, 1.0) * 32000);
    out[2 * i] = out[2 * i + 1] = sample;
  }
  QByteArray wav;
  auto u32 = [&](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
  wav.append("RIFF");
  u32(uint32_t(36 + pcm.size()));
  wav.append("WAVEfmt ");
  u32(16);
  u16(1);
  u16(2);
  u32(kRate);
  u32(kRate * 4);
  u16(4);
  u16(16);
  wav.append("data");
  u32(uint32_t(pcm.size()));
  wav.append(pcm);
  QDir().mkpath(QFileInfo(File).path());
  QSaveFile f(File);
  if (!f.open(QIODevice::WriteOnly) || f.write(wav) != wav.size() || !f.commit()) throw Exception("cannot write " + File);
}

QString WriteDemoAlbum(const QString& Folder) {
  const QString folder = QDir(Folder).absolutePath();
  if (!QDir().mkpath(folder + "/Pictures")) throw Exception("cannot make " + folder + "/Pictures");

  std::mt19937 rng(20);
  TPicturelist album;
  for (const Scene& scene : kScenes) {
    QImage image(scene.Width, scene.Height, QImage::Format_RGB32);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      scene.Paint(painter, scene.Width, scene.Height, rng);
    }
    const QString path = folder + "/Pictures/" + scene.File;
    if (!image.save(path, "JPG", 88)) throw Exception("cannot write " + path);
    album.AddPicture(QString::fromUtf8(scene.Description), path);
  }
  for (int page = 0; page < int(std::size(kPageSizes)); ++page) {
    for (int extra = 1; extra < kPageSizes[page]; ++extra) album.ExtendPage(page);
    album.GetPage(page)->Title = QString::fromUtf8(kPageTitles[page]);
  }

  DisplaySettings display;
  display.TitleFont = {QStringLiteral("DejaVu Serif"), 1, 22, true, false, 0x5A3C28};
  display.TitleBaseSize = 22;
  display.DescriptionFont = {QStringLiteral("DejaVu Sans"), 1, 11, false, true, 0x404040};
  display.WindowColor = 0xEEF3F5;
  display.BevelColor = display.WindowColor;
  display.ThumbBackgroundColor = 0xE2E8EA;
  display.TitleShadowColor = 0xC8CED0;
  display.DescriptionShadowColor = 0xD0D6D8;
  AlbumSettings settings;
  settings.Title = album.GetPage(0)->Title;
  settings.KeepAspect = true;
  settings.Web.BrowserBg = display.WindowColor;
  AlbumContext context;
  context.OpenPath = folder + "/";
  context.ScrollBarWidth = 17;
  settings.ScreenHeight = context.Screen.height();
  settings.FormWidth = 1000;
  settings.FormHeight = 700;
  settings.ThumbSize = 100;

  // The slide shows play the pages for their own times with a soft music under them,
  // faded out over the last page.
  const int showTimes[] = {5000, 4000, 4000, 4000, 6000};
  for (int page = 0; page < album.GetPageCount(); ++page) {
    album.GetPage(page)->ShowTime = showTimes[page % int(std::size(showTimes))];
    album.GetPage(page)->TransitTime = 1200;
  }
  album.GetPage(album.GetPageCount() - 1)->MusicFade = true;
  const QString music = folder + "/Music/Demo.wav";
  WriteDemoMusic(music, 24);
  settings.MusicList = TMusicList{{music, 0}};

  LayOutDemoPages(album, display, settings, context);

  const QString file = folder + "/Demo.alb";
  THashIniFile ini(file);
  ini.Clear();
  WriteAlbumSettings(ini, context, display, settings);
  album.SaveToIni(ini, true, context.OpenPath);
  ini.UpdateFile();
  return file;
}

DemoAlbumCommand ParseDemoAlbumArguments(const QStringList& Arguments) {
  DemoAlbumCommand command;
  QStringList folders;
  bool options = true;
  for (const QString& argument : Arguments) {
    if (options && argument == QLatin1String("--")) {
      options = false;
    } else if (options && (argument == QLatin1String("-h") || argument == QLatin1String("--help"))) {
      command.Help = true;
    } else if (options && argument.size() > 1 && argument.startsWith('-')) {
      command.Error = "unknown option " + argument;
      return command;
    } else {
      folders << argument;
    }
  }
  if (command.Help) return command;
  if (folders.size() != 1) {
    command.Error = folders.isEmpty() ? QStringLiteral("no folder given") : QStringLiteral("one folder only");
    return command;
  }
  command.Folder = folders.first();
  return command;
}

QString DemoAlbumUsage() {
  return QStringLiteral(
      "usage: make-demo-album [--] <folder>\n"
      "Paints a dozen pictures into <folder>/Pictures and writes the laid-out album <folder>/Demo.alb.\n"
      "  -h, --help  shows this text\n");
}

}  // namespace velmora
