#include "dialogs/ColorsU.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>
#include <cstdint>

#include "album/Picturelist.h"
#include "dialogs/cpgroupbutton.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/PictureControls.h"
#include "foundations/PictureFormats.h"
#include "platform/Dialogs.h"

namespace velmora {

// ================================================================ built-in textures
//
// Each texture is a function of the pixel position built from periodic value noise and
// periodic waves whose periods divide 64, so every texture tiles without a seam. Only
// +, -, *, / and floor are used (no library sines), so the pixels are the same with every
// C library.

namespace {

constexpr double kSize = kTextureSize;

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

double Unit(uint32_t h) { return double(h & 0xFFFFFF) / double(0xFFFFFF); }

int Wrap(int v, int period) { return ((v % period) + period) % period; }

double Smooth(double t) { return t * t * (3 - 2 * t); }

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

// Value noise over a lattice of cellsX x cellsY cells across the texture, repeating with it.
double Noise(double u, double v, int cellsX, int cellsY, uint32_t seed) {
  const double x = u * cellsX / kSize, y = v * cellsY / kSize;
  const double fx = std::floor(x), fy = std::floor(y);
  const int x0 = int(fx), y0 = int(fy);
  const double tx = Smooth(x - fx), ty = Smooth(y - fy);
  auto at = [&](int i, int j) {
    return Unit(Hash(uint32_t(Wrap(x0 + i, cellsX)), uint32_t(Wrap(y0 + j, cellsY)), seed));
  };
  return Lerp(Lerp(at(0, 0), at(1, 0), tx), Lerp(at(0, 1), at(1, 1), tx), ty);
}

// Octaves of noise from cells x cells upwards, 0..1.
double Fbm(double u, double v, int cells, int octaves, uint32_t seed) {
  double sum = 0, amplitude = 1, total = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * Noise(u, v, cells << o, cells << o, seed + uint32_t(o) * 101u);
    total += amplitude;
    amplitude *= 0.5;
  }
  return sum / total;
}

// A smooth wave of period 1 between 0 (at whole numbers) and 1 (halfway), cosine-like.
double Wave(double t) {
  const double f = t - std::floor(t);
  return Smooth(1 - std::abs(2 * f - 1));
}

// Per-pixel grain, -0.5..0.5.
double Grain(int x, int y, uint32_t seed) { return Unit(Hash(uint32_t(x), uint32_t(y), seed)) - 0.5; }

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) { return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)}; }

Rgb Shade(Rgb c, double d) { return {c.r + d, c.g + d, c.b + d}; }

double Clamp01(double t) { return t < 0 ? 0 : t > 1 ? 1 : t; }

using TextureFunction = Rgb (*)(int x, int y);

Rgb SandPaper(int x, int y) {
  return Shade(Mix({222, 204, 170}, {240, 228, 200}, Fbm(x, y, 8, 3, 1)), 14 * Grain(x, y, 2));
}

Rgb Parchment(int x, int y) {
  const double blotch = Fbm(x, y, 2, 4, 3);
  return Shade(Mix({246, 234, 196}, {214, 186, 128}, Clamp01((blotch - 0.35) * 1.6)), 6 * Grain(x, y, 4));
}

Rgb GreyStone(int x, int y) {
  const double n = Fbm(x, y, 4, 5, 5);
  return Shade(Mix({104, 104, 100}, {176, 174, 168}, Clamp01((n - 0.25) * 2)), 18 * Grain(x, y, 6));
}

Rgb Marble(int x, int y, Rgb base, Rgb vein, uint32_t seed) {
  const double turbulence = Fbm(x, y, 2, 4, seed);
  const double t = Wave((x + y) / 32.0 + 2.5 * turbulence);
  // Soft veins: a page background stays quiet behind the pictures.
  return Mix(vein, base, 0.5 + 0.5 * t);
}

Rgb BlueMarble(int x, int y) { return Marble(x, y, {236, 240, 248}, {70, 96, 160}, 7); }
Rgb GreenMarble(int x, int y) { return Marble(x, y, {214, 234, 218}, {30, 96, 60}, 8); }
Rgb RoseMarble(int x, int y) { return Marble(x, y, {248, 228, 230}, {170, 80, 100}, 9); }

Rgb Wood(int x, int y) {
  const double rings = Wave(y / 16.0 + 1.2 * Fbm(x, y, 2, 3, 10));
  const double streak = Noise(x, y, 2, 32, 11);
  return Shade(Mix({120, 72, 36}, {186, 128, 74}, rings), 20 * (streak - 0.5));
}

Rgb Canvas(int x, int y) {
  const double weave = Wave(x / 4.0) * 0.5 + Wave(y / 4.0) * 0.5;
  return Shade(Mix({196, 182, 150}, {226, 214, 184}, weave), 16 * Grain(x, y, 12));
}

Rgb Linen(int x, int y) {
  const double fibre = Noise(x, y, 4, 64, 13);
  const double weave = Wave(x / 2.0) * Wave(y / 2.0);
  return Shade(Mix({222, 220, 208}, {242, 240, 232}, 0.5 * weave + 0.5 * fibre), 6 * Grain(x, y, 14));
}

Rgb Denim(int x, int y) {
  const double twill = Wave((x + y) / 4.0);
  return Shade(Mix({40, 62, 110}, {82, 108, 160}, twill), 24 * Grain(x, y, 15));
}

Rgb BrushedMetal(int x, int y) {
  const double streaks = 0.6 * Noise(x, y, 2, 64, 16) + 0.4 * Noise(x, y, 4, 32, 17);
  return Shade(Mix({168, 172, 178}, {214, 218, 224}, streaks), 6 * Grain(x, y, 18));
}

Rgb Clouds(int x, int y) { return Mix({110, 160, 220}, {250, 252, 255}, Clamp01((Fbm(x, y, 2, 5, 19) - 0.3) * 2)); }

Rgb Water(int x, int y) {
  const double ripple = Wave(3 * Fbm(x, y, 2, 3, 20));
  return Mix({30, 110, 140}, {150, 214, 226}, ripple);
}

Rgb Cork(int x, int y) {
  const double n = Fbm(x, y, 8, 3, 21);
  const double spot = n < 0.38 ? 1 : 0;
  return Shade(Mix({196, 148, 96}, {112, 74, 40}, spot), 26 * Grain(x, y, 22));
}

Rgb Leather(int x, int y) {
  const double ridge = 1 - std::abs(2 * Noise(x, y, 8, 8, 23) - 1);
  return Shade(Mix({70, 40, 22}, {120, 76, 44}, Smooth(ridge)), 8 * Grain(x, y, 24));
}

Rgb Bricks(int x, int y) {
  const int row = y / 16;
  const int bx = Wrap(x + (row % 2) * 16, 32);
  const bool mortar = y % 16 < 2 || bx < 2;
  if (mortar) return Shade({200, 196, 186}, 10 * Grain(x, y, 25));
  const double n = Noise(x, y, 8, 8, 26 + uint32_t(row));
  return Shade(Mix({150, 62, 44}, {184, 92, 64}, n), 18 * Grain(x, y, 27));
}

Rgb SoftChecker(int x, int y) {
  const bool odd = ((x / 16) + (y / 16)) % 2 != 0;
  return Shade(odd ? Rgb{226, 232, 240} : Rgb{240, 244, 248}, 6 * Grain(x, y, 28));
}

Rgb PastelStripes(int x, int y) {
  const double t = Wave((x - y) / 16.0);
  return Mix({250, 226, 200}, {206, 230, 214}, t);
}

Rgb PolkaDots(int x, int y) {
  const double dx = Wrap(x, 16) - 7.5, dy = Wrap(y, 16) - 7.5;
  const double r = std::sqrt(dx * dx + dy * dy);
  return Mix({250, 244, 226}, {54, 128, 132}, Clamp01(r - 3.5));
}

Rgb Slate(int x, int y) {
  const double layers = 0.7 * Noise(x, y, 4, 16, 29) + 0.3 * Fbm(x, y, 4, 3, 30);
  return Shade(Mix({46, 54, 66}, {92, 102, 116}, layers), 10 * Grain(x, y, 31));
}

Rgb Velvet(int x, int y) {
  const double sheen = Fbm(x, y, 2, 3, 32);
  return Mix({90, 10, 28}, {170, 40, 66}, Smooth(sheen));
}

// In tag order, 1..21.
constexpr TextureFunction kTextures[kTextureCount] = {
    SandPaper, Parchment, GreyStone,  BlueMarble,   GreenMarble, RoseMarble,  Wood,
    Canvas,    Linen,     Denim,      BrushedMetal, Clouds,      Water,       Cork,
    Leather,   Bricks,    SoftChecker, PastelStripes, PolkaDots, Slate,       Velvet,
};

int Channel(double v) { return v <= 0 ? 0 : v >= 255 ? 255 : int(v + 0.5); }

TBitmap MakeTexture(TextureFunction f) {
  TBitmap bitmap(kTextureSize, kTextureSize, pf24bit);
  for (int y = 0; y < kTextureSize; ++y) {
    uchar* row = bitmap.ScanLine(y);
    for (int x = 0; x < kTextureSize; ++x) {
      const Rgb c = f(x, y);
      row[3 * x] = uchar(Channel(c.b));
      row[3 * x + 1] = uchar(Channel(c.g));
      row[3 * x + 2] = uchar(Channel(c.r));
    }
  }
  return bitmap;
}

}  // namespace

TBitmap BuiltInTexture(int Tag) {
  static const std::array<TBitmap, kTextureCount> textures = [] {
    std::array<TBitmap, kTextureCount> made;
    for (int i = 0; i < kTextureCount; ++i) made[size_t(i)] = MakeTexture(kTextures[i]);
    return made;
  }();
  if (Tag < 1 || Tag > kTextureCount) return {};
  return textures[size_t(Tag - 1)];
}

// ================================================================ TColorsForm

namespace {

// The design colours: both backgrounds red 0, green 64, blue 64; the rest a warm white.
constexpr TColor kDesignBackground = RGBColor(0, 64, 64);
constexpr TColor kDesignForeground = RGBColor(254, 253, 243);

}  // namespace

TColorsForm::TColorsForm(const QString& stateFolder, TColorDialog* colorDialog, Dialogs* dialogs, QWidget* parent)
    : TPersistentDialog(stateFolder, parent), dialogs_(dialogs) {
  setObjectName("ColorsForm");
  setWindowTitle("Choose Colors and Textures");
  auto* columns = new QHBoxLayout(Body());
  columns->setContentsMargins(0, 0, 0, 0);

  // ---- the colours, each button with its eyedropper beside it
  auto* colours = new QGroupBox(Body());
  auto* grid = new QGridLayout(colours);
  grid->setHorizontalSpacing(6);
  int row = 0;
  auto addButton = [&](const char* name, const char* caption, TColor design) {
    return AddColorButton(grid, row++, name, caption, design, colorDialog);
  };
  auto addBox = [&](const char* name, const char* caption) {
    auto* box = new QCheckBox(caption, colours);
    box->setObjectName(name);
    box->setChecked(true);
    grid->addWidget(box, row - 1, 3);
    return box;
  };
  BackGroundButton = addButton("BackGroundButton", "Background", kDesignBackground);
  ThumbsBackgroundButton = addButton("ThumbsBackgroundButton", "Thumbs Background", kDesignBackground);
  TitleButton = addButton("TitleButton", "Title", kDesignForeground);
  DescriptionButton = addButton("DescriptionButton", "Description", kDesignForeground);
  TitleShadowButton = addButton("TitleShadowButton", "Title Shadow", kDesignForeground);
  CheckBox3 = addBox("CheckBox3", "Shaded Background");
  DescriptionShadowButton = addButton("DescriptionShadowButton", "Description Shadow", kDesignForeground);
  CheckBox4 = addBox("CheckBox4", "Shaded Background");
  BevelButton = addButton("BevelButton", "Bevel", kDesignForeground);
  CheckBox5 = addBox("CheckBox5", "Background Color");
  FrameButton = addButton("FrameButton", "Frame", kDesignForeground);
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(3, 1);
  columns->addWidget(colours);

  // ---- the background picture
  auto* background = new QGroupBox("Background Bitmap", Body());
  auto* side = new QVBoxLayout(background);
  CheckBox1 = new QCheckBox("Use color only", background);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setChecked(true);
  CheckBox2 = new QCheckBox("Use for thumbs, too", background);
  CheckBox2->setObjectName("CheckBox2");
  side->addWidget(CheckBox1);
  side->addWidget(CheckBox2);

  ScrollBox1 = new QScrollArea(background);
  ScrollBox1->setObjectName("ScrollBox1");
  auto* sheet = new QWidget(ScrollBox1);
  auto* thumbs = new QGridLayout(sheet);
  thumbs->setSpacing(4);
  thumbs->setContentsMargins(4, 4, 4, 4);
  for (int i = 0; i < kTextureCount; ++i) {
    auto* image = new TFocussedImage(sheet);
    image->setObjectName(QStringLiteral("FocussedImage%1").arg(i + 1));
    image->setFixedSize(kTextureSize, kTextureSize);
    image->Tag = i + 1;
    image->SetPicture(BuiltInTexture(i + 1));
    image->setCursor(Qt::PointingHandCursor);
    image->Events.OnClick = [this, image] { FocussedImage5Click(image); };
    thumbs->addWidget(image, i / 3, i % 3);
    Textures[size_t(i)] = image;
  }
  ScrollBox1->setWidget(sheet);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox1->setFixedWidth(sheet->sizeHint().width() + ScrollBox1->verticalScrollBar()->sizeHint().width() + 4);
  // Three rows of textures in view.
  ScrollBox1->setFixedHeight(3 * kTextureSize + 2 * 4 + 2 * 4 + 2 * ScrollBox1->frameWidth());
  side->addWidget(ScrollBox1);

  auto* current = new QHBoxLayout;
  CurrentBg = new TFocussedImage(background);
  CurrentBg->setObjectName("CurrentBg");
  CurrentBg->setFixedSize(kTextureSize, kTextureSize);
  current->addWidget(CurrentBg);
  Button1 = new QPushButton("Load from Disk", background);
  Button1->setObjectName("Button1");
  current->addWidget(Button1, 0, Qt::AlignBottom);
  current->addStretch(1);
  side->addLayout(current);
  // With "Use color only" the check box stays at the top.
  side->addStretch(1);
  Edit1 = new QLineEdit(background);
  Edit1->setObjectName("Edit1");
  Edit1->hide();
  columns->addWidget(background, 1);

  connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
  connect(CheckBox3, &QCheckBox::toggled, this, [this] { CheckBox3Click(); });
  connect(CheckBox4, &QCheckBox::toggled, this, [this] { CheckBox4Click(); });
  connect(CheckBox5, &QCheckBox::toggled, this, [this] { CheckBox5Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  BackGroundButton->OnChangeColor = [this](TColorPickGroupButton*, TColor colour) {
    BackGroundButtonChangeColor(colour);
  };
  Finish();
}

void TColorsForm::FormCreate() {
  // The controls hold the last accepted values now; what depends on them follows them.
  SelectedTexture = nullptr;
  TextureFile = Edit1->text();
  CheckBox1Click();
  CheckBox3Click();
  CheckBox4Click();
  CheckBox5Click();
  loading_ = false;
}

void TColorsForm::accept() {
  Edit1->setText(TextureFile);
  TPersistentDialog::accept();
}

int TColorsForm::ChosenTag() const {
  if (CheckBox1->isChecked() || !SelectedTexture) return 0;
  return SelectedTexture->Tag;
}

void TColorsForm::CheckBox1Click() {
  const bool colourOnly = CheckBox1->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ScrollBox1), static_cast<QWidget*>(Button1),
                     static_cast<QWidget*>(CurrentBg), static_cast<QWidget*>(CheckBox2)})
    w->setHidden(colourOnly);
  if (colourOnly) return;
  if (CurrentBg->Tag == kDiskTextureTag) {
    SelectedTexture = CurrentBg;
    return;
  }
  for (TFocussedImage* image : Textures)
    if (image->Tag == CurrentBg->Tag) {
      SelectedTexture = image;
      return;
    }
}

void TColorsForm::FocussedImage5Click(TFocussedImage* Image) {
  Image->SetFocussed(true);
  CurrentBg->SetPicture(Image->Picture());
  CurrentBg->Tag = Image->Tag;
  SelectedTexture = Image;
}

bool TColorsForm::LoadDiskTexture(const QString& File, bool Report) {
  TBitmap picture;
  try {
    // Read as the window will show it: a giant picture reduced to the screen's rows.
    ReadBackgroundPicture(File, LoadingScreenHeight(), picture);
  } catch (const Exception& e) {
    if (Report) (dialogs_ ? *dialogs_ : CurrentDialogs()).MessageDlg(e.Message(), mtError, mbOK);
    return false;
  }
  picture.SetPixelFormat(pf24bit);
  CurrentBg->SetPicture(picture);
  CurrentBg->Tag = kDiskTextureTag;
  SelectedTexture = CurrentBg;
  return true;
}

void TColorsForm::Button1Click() {
  FileRequest request;
  request.Filter = PictureFilter();
  request.InitialDir = PictureFolder;
  const QString file = (dialogs_ ? *dialogs_ : CurrentDialogs()).OpenFile(request);
  if (file.isEmpty()) return;
  // A file that cannot be read leaves the texture as it was.
  if (LoadDiskTexture(file, true)) TextureFile = file;
}

void TColorsForm::ShowBackground(int Tag, const QString& File) {
  if (Tag == kDiskTextureTag) {
    CheckBox1->setChecked(false);
    TextureFile = File;
    if (!QFileInfo(File).isFile() || !LoadDiskTexture(File, false)) SelectedTexture = nullptr;
    return;
  }
  if (Tag < 1 || Tag > kTextureCount) return;
  CheckBox1->setChecked(false);
  TFocussedImage* image = Textures[size_t(Tag - 1)];
  FocussedImage5Click(image);
  ScrollBox1->ensureWidgetVisible(image);
}

void TColorsForm::BackGroundButtonChangeColor(TColor Colour) {
  if (loading_) return;
  if (CheckBox3->isChecked()) TitleShadowButton->SetColor(DarkerColor(Colour));
  if (CheckBox4->isChecked()) DescriptionShadowButton->SetColor(DarkerColor(Colour));
  if (CheckBox5->isChecked()) BevelButton->SetColor(Colour);
}

void TColorsForm::ShadeClick(QCheckBox* Box, TColorPickGroupButton* Button, bool Darker) {
  Button->setEnabled(!Box->isChecked());
  if (loading_ || !Box->isChecked()) return;
  const TColor background = BackGroundButton->Color();
  Button->SetColor(Darker ? DarkerColor(background) : background);
}

void TColorsForm::CheckBox3Click() { ShadeClick(CheckBox3, TitleShadowButton, true); }
void TColorsForm::CheckBox4Click() { ShadeClick(CheckBox4, DescriptionShadowButton, true); }
void TColorsForm::CheckBox5Click() { ShadeClick(CheckBox5, BevelButton, false); }

}  // namespace velmora
