#include "album/AlbumSettings.h"

#include <algorithm>
#include <cmath>

#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"
#include "foundations/GraphicsRoutines.h"
#include "platform/Rounding.h"

namespace velmora {

namespace {

const char* const kTitleFont = "TitleFont";
const char* const kDescriptionFont = "DescriptionFont";
const char* const kColors = "Colors";
const char* const kDisplayFormat = "DisplayFormat";
const char* const kBackGround = "BackGround";
const char* const kSizing = "Sizing";
const char* const kWeb = "Web Duzev";
const char* const kDimensions = "Dimensions";

void ReadFont(const THashIniFile& ini, const char* section, int defaultSize, FontSetting& font) {
  font.Name = ini.ReadString(section, "Name", QStringLiteral("Comic Sans MS"));
  font.Charset = ini.ReadInteger(section, "Charset", 1);
  font.Size = std::clamp(ini.ReadInteger(section, "Size", defaultSize), 1, kMaxFontSize);
  font.Bold = ini.ReadBool(section, "IsBold", false);
  font.Italic = ini.ReadBool(section, "IsItalic", false);
  font.Color = ini.ReadInteger(section, "Color", 0x555555);
}

void WriteFont(THashIniFile& ini, const char* section, const FontSetting& font) {
  ini.WriteString(section, "Name", font.Name);
  ini.WriteInteger(section, "Charset", font.Charset);
  ini.WriteInteger(section, "Size", font.Size);
  if (font.Bold) ini.WriteBool(section, "IsBold", true);
  if (font.Italic) ini.WriteBool(section, "IsItalic", true);
  ini.WriteInteger(section, "Color", font.Color);
}

// An absolute size stored at another resolution, in this screen's points.
int BaseSize(int absSize, int fontSize, int albumPpi, int screenPpi) {
  if (absSize == 0) return fontSize;
  if (screenPpi <= 0 || albumPpi <= 0) return std::clamp(absSize, 1, kMaxFontSize);
  // A base size is never converted down to 0, which the next read would take for "none".
  return std::clamp(Round(float(albumPpi) / float(screenPpi) * float(absSize)), 1, kMaxFontSize);
}

float HeldFloat(float value, float low, float high) { return std::isnan(value) ? 0.0f : std::clamp(value, low, high); }

}  // namespace

int ReadAlbumThumbSize(const THashIniFile& Ini, int Default) {
  return std::clamp(Ini.ReadInteger(kDisplayFormat, "ThumbSize", Default), kMinThumbSize, kMaxThumbSize);
}

int ThumbSizeForScreen(int ScreenWidth) { return Round(float(ScreenWidth) * 100.0f / 1280.0f); }

QSize DefaultFormSize(QSize Screen, int ThumbSize, int ScrollBarWidth, int NonClientHeight) {
  return {MulDiv(Screen.width(), 3, 5) + ThumbSize + ScrollBarWidth + 12,
          MulDiv(Screen.height(), 3, 5) + NonClientHeight + 4};
}

bool ReadDisplaySettings(const THashIniFile& Ini, const QString& BaseFolder, int ScreenPixelsPerInch,
                         DisplaySettings& D) {
  ReadFont(Ini, kTitleFont, 16, D.TitleFont);
  ReadFont(Ini, kDescriptionFont, 11, D.DescriptionFont);
  D.WindowColor = Ini.ReadInteger(kColors, "BackgroundColor", 0xF8F8F8);
  D.BevelColor = Ini.ReadInteger(kColors, "BevelColor", D.WindowColor);
  D.ThumbBackgroundColor = Ini.ReadInteger(kColors, "ThumbBackgroundColor", D.WindowColor);
  D.AlbumPixelsPerInch = Ini.ReadInteger("Scaling", "PixelsPerInch", ScreenPixelsPerInch);
  const bool otherResolution = D.AlbumPixelsPerInch != ScreenPixelsPerInch;
  D.TitleBaseSize = BaseSize(Ini.ReadInteger(kTitleFont, "AbsSize", 0), D.TitleFont.Size, D.AlbumPixelsPerInch,
                             ScreenPixelsPerInch);
  D.DescriptionBaseSize = BaseSize(Ini.ReadInteger(kDescriptionFont, "AbsSize", 0), D.DescriptionFont.Size,
                                   D.AlbumPixelsPerInch, ScreenPixelsPerInch);
  D.TitleShaded = Ini.ReadBool(kTitleFont, "DoShaded", true);
  D.DescriptionShaded = Ini.ReadBool(kDescriptionFont, "DoShaded", true);
  D.BevelBackground = Ini.ReadBool(kDisplayFormat, "BevelBackground", true);
  const TColor shadow = DarkerColor(D.WindowColor);
  D.TitleShadowColor = Ini.ReadInteger(kTitleFont, "ShadowColor", shadow);
  D.DescriptionShadowColor = Ini.ReadInteger(kDescriptionFont, "ShadowColor", shadow);
  D.DescriptionTextShadow = Ini.ReadBool(kDescriptionFont, "Shadow", true);
  const bool border = Ini.ReadBool(kDisplayFormat, "Border", false);
  const bool shadowFrames = Ini.ReadBool(kDisplayFormat, "Shadow", false);
  D.FramesOn = border || shadowFrames;
  D.FrameWidth = std::clamp(Ini.ReadInteger(kDisplayFormat, "FrameWidth", 12), 0, kMaxFrameWidth);
  if (border) {
    D.BorderStyle = FrameStyle::Plain;
    D.BorderColor = Ini.ReadInteger(kColors, "FrameColor", 0xFAFBFB);
  }
  if (shadowFrames) {
    D.BorderStyle = FrameStyle::Shadow;
    D.BorderColor = D.WindowColor;
  }
  D.BevelLowered = Ini.ReadBool(kDisplayFormat, "BevelLowered", true);
  D.BevelRaised = Ini.ReadBool(kDisplayFormat, "BevelRaised", false);
  bool wasRelative = false;
  D.CustomBackground = DecodeFilePath(Ini.ReadString(kBackGround, "CustomBm", QString()), BaseFolder, wasRelative);
  D.BackgroundTag = Ini.ReadInteger(kBackGround, "Bitmap", 0);
  D.BitmapForThumbs = Ini.ReadBool(kBackGround, "Bitmap for Thumbs", false);
  return otherResolution;
}

void WriteDisplaySettings(THashIniFile& Ini, const QString& BaseFolder, int ScreenPixelsPerInch, bool RelativePaths,
                          const DisplaySettings& D) {
  WriteFont(Ini, kTitleFont, D.TitleFont);
  WriteFont(Ini, kDescriptionFont, D.DescriptionFont);
  Ini.WriteInteger("Scaling", "PixelsPerInch", ScreenPixelsPerInch);
  Ini.WriteInteger(kTitleFont, "AbsSize", D.TitleBaseSize);
  Ini.WriteInteger(kDescriptionFont, "AbsSize", D.DescriptionBaseSize);
  Ini.WriteBoolDef(kTitleFont, "DoShaded", D.TitleShaded, true);
  Ini.WriteBoolDef(kDescriptionFont, "DoShaded", D.DescriptionShaded, true);
  Ini.WriteBoolDef(kDisplayFormat, "BevelBackground", D.BevelBackground, true);
  Ini.WriteInteger(kTitleFont, "ShadowColor", D.TitleShadowColor);
  Ini.WriteInteger(kDescriptionFont, "ShadowColor", D.DescriptionShadowColor);
  Ini.WriteBoolDef(kDescriptionFont, "Shadow", D.DescriptionTextShadow, true);
  Ini.WriteInteger(kColors, "BackgroundColor", D.WindowColor);
  Ini.WriteInteger(kColors, "BevelColor", D.BevelColor);
  Ini.WriteInteger(kColors, "ThumbBackgroundColor", D.ThumbBackgroundColor);
  Ini.WriteBoolDef(kDisplayFormat, "Border", D.FramesOn && D.BorderStyle == FrameStyle::Plain, false);
  Ini.WriteBoolDef(kDisplayFormat, "Shadow", D.FramesOn && D.BorderStyle == FrameStyle::Shadow, false);
  Ini.WriteBoolDef(kDisplayFormat, "BevelLowered", D.BevelLowered, true);
  Ini.WriteInteger(kBackGround, "Bitmap", D.BackgroundTag);
  // No picture stays no key: a relative encoding of nothing would read back as a name.
  const QString custom = D.CustomBackground.isEmpty() ? QString() : EncodeFilePath(D.CustomBackground, BaseFolder, RelativePaths);
  Ini.WriteStringDef(kBackGround, "CustomBm", custom, QString());
  Ini.WriteBoolDef(kBackGround, "Bitmap for Thumbs", D.BitmapForThumbs, false);
  Ini.WriteBoolDef(kDisplayFormat, "BevelRaised", D.BevelRaised, false);
  Ini.WriteInteger(kDisplayFormat, "FrameWidth", D.FrameWidth);
  Ini.WriteInteger(kColors, "FrameColor", D.BorderColor);
}

float SanePageAspect(double Aspect) {
  if (!std::isfinite(Aspect) || Aspect < kMinPageAspect || Aspect > kMaxPageAspect) return 4.0f / 3.0f;
  return float(Aspect);
}

TWebAlbumSettings SaneWebAlbumSettings(const TWebAlbumSettings& Read) {
  // The wizard selects list entries and radio buttons by these numbers, and the writer
  // places the turn bar and the page by them: a number beyond the choices would select
  // nothing and write pages laid out by no rule.
  TWebAlbumSettings W = Read;
  const TWebAlbumSettings design;
  auto inRange = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  if (!inRange(W.JpegCompression, kMinWebQuality, kMaxWebQuality)) W.JpegCompression = design.JpegCompression;
  W.ImageMax = std::clamp(W.ImageMax, kMinWebImageMax, kMaxWebImageMax);
  if (!inRange(W.Turnbuttons, 0, kWebTurnButtonPlaces - 1)) W.Turnbuttons = design.Turnbuttons;
  if (!inRange(W.PageAlignment, 0, 2)) W.PageAlignment = design.PageAlignment;
  if (!inRange(W.ImagePrefix, 0, kWebImageTemplates - 1)) W.ImagePrefix = design.ImagePrefix;
  // -1 stands for a prefix the user typed.
  if (!inRange(W.ThumbPrefix, -1, kWebThumbPrefixes - 1)) W.ThumbPrefix = design.ThumbPrefix;
  return W;
}

Placement SanePlacement(const Placement& R, bool Scaled) {
  // Two pages on a side: 1280 units across, and down a page ten times as tall as wide.
  const float across = Scaled ? 1280.0f : 65536.0f, down = Scaled ? 12800.0f : 65536.0f;
  Placement p;
  p.Width = HeldFloat(R.Width, 0, across);
  p.Height = HeldFloat(R.Height, 0, down);
  p.DescWidth = HeldFloat(R.DescWidth, 0, across);
  if (Scaled) {
    p.Left = HeldFloat(R.Left, -2, 3);
    // Two pages above and below a page 10 / 0.75 times as tall as three quarters of its width.
    p.Top = HeldFloat(R.Top, -30, 40);
    p.DescLeft = HeldFloat(R.DescLeft, -1.5f * across, 1.5f * across);
    p.DescTop = HeldFloat(R.DescTop, -1.5f * down, 1.5f * down);
  } else {
    p.Left = HeldFloat(R.Left, -across, across);
    p.Top = HeldFloat(R.Top, -down, down);
    p.DescLeft = HeldFloat(R.DescLeft, -across, across);
    p.DescTop = HeldFloat(R.DescTop, -down, down);
  }
  return p;
}

Placement PlacementOf(const TPictureObject& P) {
  return {P.Left, P.Top, P.Width, P.Height, P.DescLeft, P.DescTop, P.DescWidth};
}

void SetPlacement(TPictureObject& P, const Placement& V) {
  P.Left = V.Left;
  P.Top = V.Top;
  P.Width = V.Width;
  P.Height = V.Height;
  P.DescLeft = V.DescLeft;
  P.DescTop = V.DescTop;
  P.DescWidth = V.DescWidth;
}

int ReadSizingMode(const THashIniFile& Ini, int Current) {
  const std::pair<const char*, int> keys[] = {
      {"Original", 5}, {"BestFit", 0}, {"FixedHeight", 7}, {"FixedWidth", 6}, {"MaximizeImage", 2}};
  const bool defaults[] = {false, true, false, false, false};
  int mode = Current;
  for (size_t i = 0; i < std::size(keys); ++i)
    if (Ini.ReadBool(kSizing, keys[i].first, defaults[i])) mode = keys[i].second;
  return mode;
}

bool ReadAlbumSettings(THashIniFile& Ini, const AlbumContext& C, DisplaySettings& D, AlbumSettings& A) {
  {
    // The separator must be in force before the first float is read.
    const int code = Ini.ReadInteger("General", "DecimalSeparator", C.StartupDecimalSeparator.unicode()) & 0xFF;
    A.DecimalSeparator = (code == '.' || code == ',') ? QChar(code) : C.StartupDecimalSeparator;
    Ini.SetDecimalSeparatorOf(A.DecimalSeparator);
  }
  const bool otherResolution = ReadDisplaySettings(Ini, C.OpenPath, C.PixelsPerInch, D);

  A.ThumbNails = Ini.ReadBool(kDisplayFormat, "ThumbNails", true);
  A.ThumbSize = ReadAlbumThumbSize(Ini, ThumbSizeForScreen(C.Screen.width()));
  A.ThumbHighlight = Ini.ReadInteger(kDisplayFormat, "ThumbHighlight", 0x4EFE68);
  A.PlainStretch = Ini.ReadBool(kSizing, "Plain Stretch", false);
  A.SmoothStretch = Ini.ReadBool(kSizing, "Smooth Stretch", false);
  A.Resample = Ini.ReadBool(kSizing, "Resample", false);
  A.SimpleResample = Ini.ReadBool(kSizing, "Simple Resample", true);
  A.DisableSizeMove = Ini.ReadBool(kSizing, "DisableSizeMove", false);
  A.FixedHeight = std::clamp(Ini.ReadInteger(kDimensions, "FixedHeight", 480), 1, kMaxGivenSize);
  A.FixedWidth = std::clamp(Ini.ReadInteger(kDimensions, "FixedWidth", 640), 1, kMaxGivenSize);
  A.SizingMode = ReadSizingMode(Ini, A.SizingMode);
  A.ThumbsRight = Ini.ReadBool(kDisplayFormat, "Thumbs Right", false);

  TWebAlbumSettings& W = A.Web;
  W.DefaultBg = Ini.ReadBool(kWeb, "DefaultBg", true);
  W.BrowserBg = Ini.ReadInteger(kWeb, "BrowserBg", D.WindowColor);
  W.JpegCompression = Ini.ReadInteger(kWeb, "Jpeg Compression", 64);
  W.SharpenImages = Ini.ReadBool(kWeb, "Sharpen Images", false);
  W.Turnbuttons = Ini.ReadInteger(kWeb, "Turnbuttons", 4);
  W.BackgroundMusicTag = Ini.ReadBool(kWeb, "Background Music Tag", true);
  W.ImagePrefix = Ini.ReadInteger(kWeb, "Image Prefix", 0);
  W.ThumbPrefix = Ini.ReadInteger(kWeb, "Thumb Prefix", 0);
  W.BackLink = Ini.ReadString(kWeb, "BackLink", QString());
  W.LargeImages = Ini.ReadBool(kWeb, "LargeImages", false);
  W.ImageMax = Ini.ReadInteger(kWeb, "ImageMax", 640);
  W.PageFramed = Ini.ReadBool(kWeb, "PageFramed", false);
  W.PageAlignment = Ini.ReadInteger(kWeb, "Page Alignment", 2);
  W.BrowserTx = Ini.ReadBool(kWeb, "BrowserTx", false);
  W.Backfile = Ini.ReadString(kWeb, "Backfile", QString());
  W = SaneWebAlbumSettings(W);

  A.MusicList.reset();
  const int numFiles = Ini.ReadInteger("Music", "NumFiles", 0);
  if (numFiles > 0) {
    // An edited count larger than the section cannot name more files than it holds.
    QStringList keys;
    Ini.ReadSection("Music", keys);
    const int count = std::min(numFiles, int(keys.size()));
    TMusicList list;
    list.reserve(size_t(count));
    for (int i = 1; i <= count; ++i) {
      bool wasRelative = false;
      const QString n = QString::number(i);
      list.push_back({DecodeFilePath(Ini.ReadString("Music", "File" + n, QString()), C.OpenPath, wasRelative),
                      Ini.ReadInteger("Music", "Page" + n, 1) - 1});
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const MusicEntry& a, const MusicEntry& b) { return a.StartPage < b.StartPage; });
    A.MusicList = std::move(list);
  }

  {
    const TTransitionSet start = TTransitionSet::Range(trTopBottom, trSpotFade);
    const uint32_t bits = uint32_t(Ini.ReadInteger("Transitions", "GlobalEnabled", start.Mask()));
    A.AlbumTransitions = TTransitionSet::FromMask(bits & 0x1FFEu);
    A.GlobalTransitTime = Ini.ReadInteger("Transitions", "GlobalTransitTime", 1800);
  }

  const QSize form = DefaultFormSize(C.Screen, A.ThumbSize, C.ScrollBarWidth, C.NonClientHeight);
  A.ScreenHeight = Ini.ReadInteger(kDimensions, "ScreenHeight", C.Screen.height());
  A.FormWidth = Ini.ReadInteger(kDimensions, "FormWidth", form.width());
  A.FormHeight = Ini.ReadInteger(kDimensions, "FormHeight", form.height());
  A.Maximized = Ini.ReadBool(kDimensions, "Maximized", false);
  A.KeepAspect = Ini.ReadBool(kDimensions, "KeepAspect", false);
  A.PageAspect = SanePageAspect(Ini.ReadFloat("Dimension", "PageAspect", 4.0 / 3.0));
  return otherResolution;
}

void WriteAlbumSettings(THashIniFile& Ini, const AlbumContext& C, const DisplaySettings& D, const AlbumSettings& A) {
  Ini.SetDecimalSeparatorOf(C.CurrentDecimalSeparator);
  Ini.WriteInteger("General", "DecimalSeparator", C.CurrentDecimalSeparator.unicode());
  Ini.WriteString("General", "Title", EncodeLineBreaks(A.Title));
  WriteDisplaySettings(Ini, C.OpenPath, C.PixelsPerInch, C.RelativePaths, D);
  Ini.WriteBoolDef(kSizing, "Plain Stretch", A.PlainStretch, false);
  Ini.WriteBoolDef(kSizing, "Smooth Stretch", A.SmoothStretch, false);
  Ini.WriteBoolDef(kSizing, "Resample", A.Resample, false);
  Ini.WriteBoolDef(kSizing, "Simple Resample", A.SimpleResample, true);
  Ini.WriteBoolDef(kSizing, "DisableSizeMove", A.DisableSizeMove, false);
  Ini.WriteBoolDef(kDisplayFormat, "ThumbNails", A.ThumbNails, true);
  Ini.WriteInteger(kDisplayFormat, "ThumbSize", A.ThumbSize);
  Ini.WriteBoolDef(kDisplayFormat, "Thumbs Right", A.ThumbsRight, false);
  Ini.WriteInteger(kDisplayFormat, "ThumbHighlight", A.ThumbHighlight);

  const TWebAlbumSettings& W = A.Web;
  Ini.WriteBoolDef(kWeb, "DefaultBg", W.DefaultBg, true);
  Ini.WriteIntegerDef(kWeb, "BrowserBg", W.BrowserBg, D.WindowColor);
  Ini.WriteIntegerDef(kWeb, "Jpeg Compression", W.JpegCompression, 64);
  Ini.WriteBoolDef(kWeb, "Sharpen Images", W.SharpenImages, false);
  Ini.WriteIntegerDef(kWeb, "Turnbuttons", W.Turnbuttons, 4);
  Ini.WriteIntegerDef(kWeb, "Page Alignment", W.PageAlignment, 2);
  Ini.WriteBoolDef(kWeb, "Background Music Tag", W.BackgroundMusicTag, true);
  Ini.WriteIntegerDef(kWeb, "Image Prefix", W.ImagePrefix, 0);
  Ini.WriteIntegerDef(kWeb, "Thumb Prefix", W.ThumbPrefix, 0);
  Ini.WriteStringDef(kWeb, "BackLink", W.BackLink, QString());
  Ini.WriteBoolDef(kWeb, "LargeImages", W.LargeImages, false);
  Ini.WriteIntegerDef(kWeb, "ImageMax", W.ImageMax, 640);
  Ini.WriteBoolDef(kWeb, "PageFramed", W.PageFramed, false);
  Ini.WriteBoolDef(kWeb, "BrowserTx", W.BrowserTx, false);
  Ini.WriteStringDef(kWeb, "Backfile", W.Backfile, QString());

  if (A.MusicList) {
    Ini.WriteInteger("Music", "NumFiles", int(A.MusicList->size()));
    int i = 1;
    for (const MusicEntry& entry : *A.MusicList) {
      const QString n = QString::number(i++);
      Ini.WriteString("Music", "File" + n, EncodeFilePath(entry.File, C.OpenPath, C.RelativePaths));
      Ini.WriteInteger("Music", "Page" + n, entry.StartPage + 1);
    }
  }

  Ini.WriteInteger("Transitions", "GlobalEnabled", int(A.AlbumTransitions.Mask() & 0x1FFEu));
  Ini.WriteInteger("Transitions", "GlobalTransitTime", A.GlobalTransitTime);
  Ini.WriteInteger(kDimensions, "FormWidth", A.FormWidth);
  Ini.WriteInteger(kDimensions, "FormHeight", A.FormHeight);
  Ini.WriteBool(kDimensions, "Maximized", A.Maximized);
  Ini.WriteInteger(kDimensions, "ScreenHeight", C.Screen.height());
  Ini.WriteBoolDef(kDimensions, "KeepAspect", A.KeepAspect, false);
  Ini.WriteFloatDef("Dimension", "PageAspect", A.PageAspect, 4.0f / 3.0f);
}

}  // namespace velmora
