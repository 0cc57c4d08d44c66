#include <gtest/gtest.h>
#include <limits>
#include <tuple>

#include "album/AlbumSettings.h"
#include "foundations/FastInifile.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

AlbumContext Context(QChar separator = '.') {
  AlbumContext c;
  c.Screen = QSize(1280, 1024);
  c.PixelsPerInch = 96;
  c.ScrollBarWidth = 17;
  c.NonClientHeight = 42;
  c.StartupDecimalSeparator = '.';
  c.CurrentDecimalSeparator = separator;
  c.OpenPath = "/home/ann/Albums/";
  return c;
}

// A display and album state that differs from the defaults wherever it can.
void FixedState(DisplaySettings& d, AlbumSettings& a) {
  d.TitleFont = {"Liberation Serif", 0, 20, true, true, 0x102030};
  d.DescriptionFont = {"Liberation Sans", 0, 10, false, false, 0x405060};
  d.TitleBaseSize = 21;
  d.DescriptionBaseSize = 9;
  d.TitleShaded = false;
  d.DescriptionShaded = true;
  d.TitleShadowColor = 0x111111;
  d.DescriptionShadowColor = 0x222222;
  d.DescriptionTextShadow = false;
  d.WindowColor = 0xE0E0E0;
  d.BevelColor = 0xA0A0A0;
  d.ThumbBackgroundColor = 0xB0B0B0;
  d.BevelBackground = false;
  d.FramesOn = true;
  d.BorderStyle = FrameStyle::Plain;
  d.BorderColor = 0x0000FF;
  d.FrameWidth = 8;
  d.BevelLowered = false;
  d.BevelRaised = true;
  d.BackgroundTag = 1000;
  d.CustomBackground = "/home/ann/Albums/Backs/paper.jpg";
  d.BitmapForThumbs = true;

  a.Title = "Summer\r\n2024";
  a.PlainStretch = true;
  a.SimpleResample = false;
  a.DisableSizeMove = true;
  a.ThumbNails = false;
  a.ThumbSize = 120;
  a.ThumbsRight = true;
  a.ThumbHighlight = 0x00FF00;
  a.FormWidth = 900;
  a.FormHeight = 700;
  a.Maximized = true;
  a.KeepAspect = true;
  a.PageAspect = 1.5f;
  a.AlbumTransitions = TTransitionSet::FromMask(0x1006);
  a.GlobalTransitTime = 2500;
  a.MusicList = TMusicList{{"/home/ann/Albums/Music/a.mp3", 0}, {"/home/ann/Music/b.mp3", 3}};
  a.Web.DefaultBg = false;
  a.Web.BrowserBg = 0x123456;
  a.Web.JpegCompression = 80;
  a.Web.SharpenImages = true;
  a.Web.Turnbuttons = 2;
  a.Web.BackgroundMusicTag = false;
  a.Web.ImagePrefix = 1;
  a.Web.ThumbPrefix = 2;
  a.Web.BackLink = "http://example.org/";
  a.Web.LargeImages = true;
  a.Web.ImageMax = 800;
  a.Web.PageFramed = true;
  a.Web.PageAlignment = 1;
  a.Web.BrowserTx = true;
  a.Web.Backfile = "bg.jpg";
}

QByteArray Written(QChar separator) {
  DisplaySettings d;
  AlbumSettings a;
  FixedState(d, a);
  THashIniFile ini{QString()};
  WriteAlbumSettings(ini, Context(separator), d, a);
  return test::KeepFuzzSeed("SettingsFuzz", ini.SaveToBytes());
}

}  // namespace

// The file written for a fixed state; SEP and ASPECT stand for the separator's code and
// the page aspect written with it.
const char* const kGolden =
    "[General]\nDecimalSeparator=SEP\nTitle=Summer(*|*)2024\n\n"
    "[TitleFont]\nName=Liberation Serif\nCharset=0\nSize=20\nIsBold=1\nIsItalic=1\nColor=1056816\nAbsSize=21\n"
    "DoShaded=0\nShadowColor=1118481\n\n"
    "[DescriptionFont]\nName=Liberation Sans\nCharset=0\nSize=10\nColor=4214880\nAbsSize=9\nShadowColor=2236962\n"
    "Shadow=0\n\n"
    "[Scaling]\nPixelsPerInch=96\n\n"
    "[DisplayFormat]\nBevelBackground=0\nBorder=1\nBevelLowered=0\nBevelRaised=1\nFrameWidth=8\nThumbNails=0\n"
    "ThumbSize=120\nThumbs Right=1\nThumbHighlight=65280\n\n"
    "[Colors]\nBackgroundColor=14737632\nBevelColor=10526880\nThumbBackgroundColor=11579568\nFrameColor=255\n\n"
    "[BackGround]\nBitmap=1000\nCustomBm=*rel*Backs\\paper.jpg\nBitmap for Thumbs=1\n\n"
    "[Sizing]\nPlain Stretch=1\nSimple Resample=0\nDisableSizeMove=1\n\n"
    "[Web Duzev]\nDefaultBg=0\nBrowserBg=1193046\nJpeg Compression=80\nSharpen Images=1\nTurnbuttons=2\n"
    "Page Alignment=1\nBackground Music Tag=0\nImage Prefix=1\nThumb Prefix=2\nBackLink=http://example.org/\n"
    "LargeImages=1\nImageMax=800\nPageFramed=1\nBrowserTx=1\nBackfile=bg.jpg\n\n"
    "[Music]\nNumFiles=2\nFile1=*rel*Music\\a.mp3\nPage1=1\nFile2=*rel*..\\Music\\b.mp3\nPage2=4\n\n"
    "[Transitions]\nGlobalEnabled=4102\nGlobalTransitTime=2500\n\n"
    "[Dimensions]\nFormWidth=900\nFormHeight=700\nMaximized=1\nScreenHeight=1024\nKeepAspect=1\n\n"
    "[Dimension]\nPageAspect=ASPECT\n\n";

TEST(AlbumSettings, DefaultSizesFollowTheScreen) {
  struct Case {
    int width, thumb;
  } cases[] = {
      {1280, 100}, {1024, 80}, {1152, 90},
      {1312, 102},  // 102.5: halves go to even
      {1344, 105}, {1920, 150},
  };
  for (const Case& c : cases) EXPECT_EQ(ThumbSizeForScreen(c.width), c.thumb) << c.width;
  EXPECT_EQ(DefaultFormSize({1280, 1024}, 100, 17, 42), QSize(768 + 100 + 17 + 12, 614 + 42 + 4));
}

TEST(AlbumSettings, GoldenFileWithEitherSeparator) {
  for (auto [separator, code, aspect] : {std::tuple{'.', "46", "1.5"}, std::tuple{',', "44", "1,5"}}) {
    QByteArray expected = QByteArray(kGolden).replace("SEP", code).replace("ASPECT", aspect).replace("\n", "\r\n");
    EXPECT_EQ(Written(QChar(separator)), expected) << separator;
  }
}

TEST(AlbumSettings, WhatIsWrittenReadsBack) {
  for (QChar separator : {QChar('.'), QChar(',')}) {
    THashIniFile ini{QString()};
    ini.LoadFromBytes(Written(separator));
    DisplaySettings d, expectedDisplay;
    AlbumSettings a, expectedAlbum;
    FixedState(expectedDisplay, expectedAlbum);
    EXPECT_FALSE(ReadAlbumSettings(ini, Context(), d, a));
    EXPECT_EQ(a.DecimalSeparator, separator);
    EXPECT_EQ(d.TitleFont.Name, expectedDisplay.TitleFont.Name);
    EXPECT_TRUE(d.TitleFont.Bold && d.TitleFont.Italic);
    EXPECT_EQ(d.DescriptionFont.Color, expectedDisplay.DescriptionFont.Color);
    EXPECT_EQ(d.TitleBaseSize, 21);
    EXPECT_EQ(d.DescriptionBaseSize, 9);
    EXPECT_EQ(d.BorderColor, 0x0000FF);
    EXPECT_TRUE(d.FramesOn);
    EXPECT_EQ(d.CustomBackground, expectedDisplay.CustomBackground);
    EXPECT_TRUE(d.BevelRaised);
    EXPECT_EQ(a.PageAspect, 1.5f);
    EXPECT_TRUE(a.KeepAspect && a.Maximized && a.ThumbsRight && a.PlainStretch && !a.SimpleResample);
    EXPECT_EQ(a.AlbumTransitions, expectedAlbum.AlbumTransitions);
    ASSERT_TRUE(a.MusicList.has_value());
    ASSERT_EQ(a.MusicList->size(), 2u);
    EXPECT_EQ((*a.MusicList)[1].File, "/home/ann/Music/b.mp3");
    EXPECT_EQ((*a.MusicList)[1].StartPage, 3);
    EXPECT_EQ(a.Web.Backfile, "bg.jpg");
    EXPECT_EQ(a.Web.BrowserBg, 0x123456);
    EXPECT_EQ(a.FormWidth, 900);
  }
}

TEST(AlbumSettings, AnEmptyFileGivesTheDefaults) {
  THashIniFile ini{QString()};
  DisplaySettings d;
  AlbumSettings a;
  a.SizingMode = 7;
  EXPECT_FALSE(ReadAlbumSettings(ini, Context(), d, a));
  EXPECT_EQ(d.TitleFont.Name, "Comic Sans MS");
  EXPECT_EQ(d.TitleFont.Size, 16);
  EXPECT_EQ(d.DescriptionFont.Size, 11);
  EXPECT_EQ(d.WindowColor, 0xF8F8F8);
  EXPECT_EQ(d.BevelColor, 0xF8F8F8);
  EXPECT_EQ(d.TitleShadowColor, 0xCACACA);  // the darker shade: 248 div 7 x 6 - 8 = 202
  EXPECT_EQ(d.TitleBaseSize, 16);
  EXPECT_FALSE(d.FramesOn);
  EXPECT_EQ(a.DecimalSeparator, QChar('.'));
  EXPECT_EQ(a.ThumbSize, 100);
  EXPECT_EQ(a.SizingMode, 0);  // BestFit reads true
  EXPECT_EQ(a.AlbumTransitions, TTransitionSet::Range(1, 11));
  EXPECT_EQ(a.GlobalTransitTime, 1800);
  EXPECT_EQ(a.ScreenHeight, 1024);
  EXPECT_EQ(a.FormWidth, 768 + 100 + 17 + 12);
  EXPECT_EQ(a.FormHeight, 614 + 42 + 4);
  EXPECT_FALSE(a.KeepAspect);
  EXPECT_EQ(a.PageAspect, 4.0f / 3.0f);
  EXPECT_FALSE(a.MusicList.has_value());
  EXPECT_EQ(a.Web.BrowserBg, 0xF8F8F8);
}

TEST(AlbumSettings, OnlyPointOrCommaIsTakenAsSeparator) {
  struct Case {
    const char* stored;
    QChar separator;
    float aspect;
  } cases[] = {
      {"46", '.', 1.25f}, {"44", ',', 1.25f}, {"300", ',', 1.25f},  // the low byte counts
      {"59", '.', 1.25f}, {"0", '.', 1.25f},  {"x", '.', 1.25f},
  };
  for (const Case& c : cases) {
    const QByteArray aspect = c.separator == ',' ? "1,25" : "1.25";
    THashIniFile ini{QString()};
    ini.LoadFromBytes("[General]\r\nDecimalSeparator=" + QByteArray(c.stored) + "\r\n[Dimension]\r\nPageAspect=" +
                      aspect + "\r\n");
    DisplaySettings d;
    AlbumSettings a;
    ReadAlbumSettings(ini, Context(), d, a);
    EXPECT_EQ(a.DecimalSeparator, c.separator) << c.stored;
    EXPECT_EQ(a.PageAspect, c.aspect) << c.stored;
  }
}

TEST(AlbumSettings, AnotherResolutionConvertsAbsoluteSizes) {
  THashIniFile ini{QString()};
  ini.LoadFromBytes("[Scaling]\r\nPixelsPerInch=120\r\n[TitleFont]\r\nSize=14\r\nAbsSize=20\r\n"
                    "[DescriptionFont]\r\nSize=9\r\n");
  DisplaySettings d;
  AlbumSettings a;
  EXPECT_TRUE(ReadAlbumSettings(ini, Context(), d, a));
  EXPECT_EQ(d.AlbumPixelsPerInch, 120);
  EXPECT_EQ(d.TitleBaseSize, 25);       // 120 / 96 x 20
  EXPECT_EQ(d.DescriptionBaseSize, 9);  // no absolute size: the font's

  // A tiny resolution does not convert a size to 0, which the next read takes for none.
  ini.LoadFromBytes("[Scaling]\r\nPixelsPerInch=4\r\n[TitleFont]\r\nSize=14\r\nAbsSize=9\r\n");
  EXPECT_TRUE(ReadAlbumSettings(ini, Context(), d, a));
  EXPECT_EQ(d.TitleBaseSize, 1);
}

TEST(AlbumSettings, FramesTakeTheirStyleFromTheFile) {
  struct Case {
    const char* keys;
    FrameStyle style;
    TColor colour;
    bool on;
  } cases[] = {
      {"Border=1", FrameStyle::Plain, 0x00FF00, true},
      {"Shadow=1", FrameStyle::Shadow, 0xE0E0E0, true},
      {"", FrameStyle::Shadow, 0x123456, false},  // neither: as they were
  };
  for (const Case& c : cases) {
    THashIniFile ini{QString()};
    ini.LoadFromBytes("[Colors]\r\nBackgroundColor=14737632\r\nFrameColor=65280\r\n[DisplayFormat]\r\n" +
                      QByteArray(c.keys) + "\r\n");
    DisplaySettings d;
    d.BorderStyle = FrameStyle::Shadow;
    d.BorderColor = 0x123456;
    ReadDisplaySettings(ini, QString(), 96, d);
    EXPECT_EQ(d.BorderStyle, c.style) << c.keys;
    EXPECT_EQ(d.BorderColor, c.colour) << c.keys;
    EXPECT_EQ(d.FramesOn, c.on) << c.keys;
  }
}

TEST(AlbumSettings, TransitionBitsOutsideOneToTwelveAreIgnored) {
  THashIniFile ini{QString()};
  ini.LoadFromBytes("[Transitions]\r\nGlobalEnabled=8191\r\n");
  DisplaySettings d;
  AlbumSettings a;
  ReadAlbumSettings(ini, Context(), d, a);
  EXPECT_EQ(a.AlbumTransitions, TTransitionSet::Range(1, 12));
  ini.LoadFromBytes("[Transitions]\r\nGlobalEnabled=-1\r\n");
  ReadAlbumSettings(ini, Context(), d, a);
  EXPECT_EQ(a.AlbumTransitions, TTransitionSet::Range(1, 12));
}

TEST(AlbumSettings, MusicIsSortedByStartPageAndBoundedByTheSection) {
  THashIniFile ini{QString()};
  ini.LoadFromBytes("[Music]\r\nNumFiles=3\r\nFile1=*rel*a.mp3\r\nPage1=2\r\nFile2=/m/b.mp3\r\nPage2=1\r\n"
                    "File3=*rel*c.mp3\r\nPage3=2\r\n");
  DisplaySettings d;
  AlbumSettings a;
  ReadAlbumSettings(ini, Context(), d, a);
  ASSERT_TRUE(a.MusicList.has_value());
  ASSERT_EQ(a.MusicList->size(), 3u);
  EXPECT_EQ((*a.MusicList)[0].File, "/m/b.mp3");
  EXPECT_EQ((*a.MusicList)[0].StartPage, 0);
  // Both entries of page 2 survive.
  EXPECT_EQ((*a.MusicList)[1].StartPage, 1);
  EXPECT_EQ((*a.MusicList)[2].StartPage, 1);
  EXPECT_EQ((*a.MusicList)[1].File.left(17), "/home/ann/Albums/");

  // An edited count far beyond the section reads what is there.
  ini.LoadFromBytes("[Music]\r\nNumFiles=2000000000\r\nFile1=/m/a.mp3\r\n");
  ReadAlbumSettings(ini, Context(), d, a);
  ASSERT_TRUE(a.MusicList.has_value());
  EXPECT_LE(a.MusicList->size(), 2u);
  EXPECT_EQ((*a.MusicList)[0].File, "/m/a.mp3");
}

TEST(AlbumSettings, TheLastTrueSizingKeyWins) {
  struct Case {
    const char* keys;
    int mode;
  } cases[] = {
      {"", 0},
      {"BestFit=0", 3},
      {"Original=1\r\nBestFit=0", 5},
      {"Original=1", 0},
      {"FixedHeight=1\r\nFixedWidth=1", 6},
      {"BestFit=0\r\nMaximizeImage=1", 2},
  };
  for (const Case& c : cases) {
    THashIniFile ini{QString()};
    ini.LoadFromBytes("[Sizing]\r\n" + QByteArray(c.keys) + "\r\n");
    EXPECT_EQ(ReadSizingMode(ini, 3), c.mode) << c.keys;
  }
}

// Values an edited or damaged album may hold: the thumbnail size overflowed the column
// width and the default window size, a tiny page aspect turned the page 1e32 pixels wide.
TEST(AlbumSettings, HostileSizesAreHeldToWhatTheWindowCanShow) {
  struct Case {
    const char* name;
    QByteArray keys;
    int thumbSize;
    float aspect;
    int formWidth;  // the default window width, which adds the thumbnail size
  } cases[] = {
      {"huge thumbnails", "[DisplayFormat]\r\nThumbSize=2147483647\r\n", 180, 4.0f / 3.0f, 768 + 180 + 17 + 12},
      {"negative thumbnails", "[DisplayFormat]\r\nThumbSize=-2147483648\r\n", 30, 4.0f / 3.0f, 768 + 30 + 17 + 12},
      {"thumbnails at the limits", "[DisplayFormat]\r\nThumbSize=30\r\n", 30, 4.0f / 3.0f, 768 + 30 + 17 + 12},
      {"largest thumbnails", "[DisplayFormat]\r\nThumbSize=180\r\n", 180, 4.0f / 3.0f, 768 + 180 + 17 + 12},
      {"tiny aspect", "[Dimension]\r\nPageAspect=1e-30\r\n", 100, 4.0f / 3.0f, 897},
      {"huge aspect", "[Dimension]\r\nPageAspect=1e30\r\n", 100, 4.0f / 3.0f, 897},
      {"zero aspect", "[Dimension]\r\nPageAspect=0\r\n", 100, 4.0f / 3.0f, 897},
      {"negative aspect", "[Dimension]\r\nPageAspect=-1.5\r\n", 100, 4.0f / 3.0f, 897},
      {"aspect beyond a single", "[Dimension]\r\nPageAspect=1e300\r\n", 100, 4.0f / 3.0f, 897},
      {"narrowest aspect", "[Dimension]\r\nPageAspect=0.1\r\n", 100, 0.1f, 897},
      {"widest aspect", "[Dimension]\r\nPageAspect=10\r\n", 100, 10.0f, 897},
      {"panorama aspect", "[Dimension]\r\nPageAspect=2.5\r\n", 100, 2.5f, 897},
  };
  for (const Case& c : cases) {
    THashIniFile ini{QString()};
    ini.LoadFromBytes(c.keys);
    DisplaySettings d;
    AlbumSettings a;
    ReadAlbumSettings(ini, Context(), d, a);
    EXPECT_EQ(a.ThumbSize, c.thumbSize) << c.name;
    EXPECT_EQ(a.PageAspect, c.aspect) << c.name;
    EXPECT_EQ(a.FormWidth, c.formWidth) << c.name;
  }
  EXPECT_EQ(SanePageAspect(std::numeric_limits<double>::infinity()), 4.0f / 3.0f);
  EXPECT_EQ(SanePageAspect(-std::numeric_limits<double>::infinity()), 4.0f / 3.0f);
  EXPECT_EQ(SanePageAspect(std::numeric_limits<double>::quiet_NaN()), 4.0f / 3.0f);
}

// Sizes an album may hold beyond anything a page can show: held on reading, so that they
// are neither used nor saved back.
TEST(AlbumSettings, HostileFontFrameAndGivenSizesAreHeld) {
  struct Case {
    const char* name;
    QByteArray keys;
    int title, description;  // base sizes
    int titleFont;           // the title font's own size
    int frameWidth, fixedWidth, fixedHeight;
  } cases[] = {
      {"absolute sizes at one pixel per inch",
       "[Scaling]\r\nPixelsPerInch=1\r\n[TitleFont]\r\nAbsSize=2000000000\r\n"
       "[DescriptionFont]\r\nAbsSize=2000000000\r\n",
       kMaxFontSize, kMaxFontSize, 16, 12, 640, 480},
      {"negative absolute sizes", "[TitleFont]\r\nAbsSize=-40\r\n[DescriptionFont]\r\nAbsSize=-2147483648\r\n", 1, 1,
       16, 12, 640, 480},
      {"font sizes", "[TitleFont]\r\nSize=2147483647\r\n[DescriptionFont]\r\nSize=-3\r\n", kMaxFontSize, 1,
       kMaxFontSize, 12, 640, 480},
      {"frame and given sizes",
       "[DisplayFormat]\r\nFrameWidth=2147483647\r\n[Dimensions]\r\nFixedWidth=-5\r\nFixedHeight=2147483647\r\n",
       16, 11, 16, 1000, 1, 65535},
      {"sane values stay", "[TitleFont]\r\nSize=20\r\nAbsSize=24\r\n[DisplayFormat]\r\nFrameWidth=30\r\n", 24, 11, 20,
       30, 640, 480},
  };
  for (const Case& c : cases) {
    THashIniFile ini{QString()};
    ini.LoadFromBytes(c.keys);
    DisplaySettings d;
    AlbumSettings a;
    ReadAlbumSettings(ini, Context(), d, a);
    EXPECT_EQ(d.TitleBaseSize, c.title) << c.name;
    EXPECT_EQ(d.DescriptionBaseSize, c.description) << c.name;
    EXPECT_EQ(d.TitleFont.Size, c.titleFont) << c.name;
    EXPECT_EQ(d.FrameWidth, c.frameWidth) << c.name;
    EXPECT_EQ(a.FixedWidth, c.fixedWidth) << c.name;
    EXPECT_EQ(a.FixedHeight, c.fixedHeight) << c.name;
    // What is saved back is what was held.
    THashIniFile out{QString()};
    WriteAlbumSettings(out, Context(), d, a);
    EXPECT_EQ(out.ReadInteger("TitleFont", "AbsSize", 0), c.title) << c.name;
  }
}

TEST(AlbumSettings, PlacementsAreHeldToTheirUnits) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    Placement read;
    bool scaled;
    Placement held;
  } cases[] = {
      {"a sane scaled placement stays", {0.5f, 0.1f, 320, 240, 0, 245, 320}, true, {0.5f, 0.1f, 320, 240, 0, 245, 320}},
      {"a sane fixed placement stays", {10, 20, 300, 200, 5, 205, 290}, false, {10, 20, 300, 200, 5, 205, 290}},
      {"scaled beyond two pages", {1e9f, -1e9f, 1e9f, 1e9f, -1e9f, 1e9f, 1e9f}, true,
       {3, -30, 1280, 12800, -1920, 19200, 1280}},
      {"fixed beyond any page", {2147483647.0f, -2147483647.0f, inf, 125, inf, -inf, 1e38f}, false,
       {65536, -65536, 65536, 125, 65536, -65536, 65536}},
      {"negative sizes", {0, 0, -640, -480, 0, 0, -300}, false, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(SanePlacement(c.read, c.scaled), c.held) << c.name;
}


namespace {

// Every stored web album value, named, so that a failure says which one went astray.
std::vector<std::pair<const char*, QString>> StoredWebValues(const TWebAlbumSettings& w) {
  return {{"DefaultBg", QString::number(w.DefaultBg)},
          {"BrowserBg", QString::number(w.BrowserBg)},
          {"JpegCompression", QString::number(w.JpegCompression)},
          {"SharpenImages", QString::number(w.SharpenImages)},
          {"Turnbuttons", QString::number(w.Turnbuttons)},
          {"BackgroundMusicTag", QString::number(w.BackgroundMusicTag)},
          {"ImagePrefix", QString::number(w.ImagePrefix)},
          {"ThumbPrefix", QString::number(w.ThumbPrefix)},
          {"BackLink", w.BackLink},
          {"LargeImages", QString::number(w.LargeImages)},
          {"ImageMax", QString::number(w.ImageMax)},
          {"PageFramed", QString::number(w.PageFramed)},
          {"PageAlignment", QString::number(w.PageAlignment)},
          {"BrowserTx", QString::number(w.BrowserTx)},
          {"Backfile", w.Backfile}};
}

TWebAlbumSettings WebRoundTrip(const TWebAlbumSettings& web, QByteArray* bytes = nullptr) {
  DisplaySettings d;
  AlbumSettings a;
  a.Web = web;
  THashIniFile out{QString()};
  WriteAlbumSettings(out, Context(), d, a);
  if (bytes) *bytes = out.SaveToBytes();
  THashIniFile in{QString()};
  in.LoadFromBytes(out.SaveToBytes());
  DisplaySettings d2;
  AlbumSettings a2;
  ReadAlbumSettings(in, Context(), d2, a2);
  return a2.Web;
}

}  // namespace

TEST(AlbumSettings, EveryWebAlbumValueComesBackFromTheFile) {
  struct Case {
    const char* name;
    TWebAlbumSettings web;
  };
  TWebAlbumSettings edges;
  edges.JpegCompression = 1;
  edges.ImageMax = 1600;
  edges.Turnbuttons = 5;
  edges.PageAlignment = 0;
  edges.ImagePrefix = 2;
  edges.ThumbPrefix = -1;  // a typed prefix
  edges.BackLink = "/home/ann/site/index.html";
  edges.Backfile = "../../site/index.html";
  TWebAlbumSettings changed;
  changed.DefaultBg = false;
  changed.BrowserBg = 0x010203;
  changed.JpegCompression = 99;
  changed.SharpenImages = true;
  changed.Turnbuttons = 0;
  changed.BackgroundMusicTag = false;
  changed.ImagePrefix = 1;
  changed.ThumbPrefix = 6;
  changed.LargeImages = true;
  changed.ImageMax = 100;
  changed.PageFramed = true;
  changed.PageAlignment = 1;
  changed.BrowserTx = true;
  changed.Backfile = "http://example.org/a b.html";
  const Case cases[] = {{"defaults", {}}, {"range edges", edges}, {"every value changed", changed}};
  for (const Case& c : cases) {
    const auto expected = StoredWebValues(c.web), read = StoredWebValues(WebRoundTrip(c.web));
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(read[i].second, expected[i].second) << c.name << ": " << expected[i].first;
  }
}

TEST(AlbumSettings, WebAlbumDefaultsAreNotWrittenAndRunValuesNeverAre) {
  TWebAlbumSettings web;
  web.BrowserBg = DisplaySettings().WindowColor;
  web.UseOriginalJpegs = true;
  web.PlayMusic = true;
  web.MainFile = "/home/ann/web/album.html";
  web.ImageNames = QStringList{"", "Image001"};
  QByteArray bytes;
  const TWebAlbumSettings read = WebRoundTrip(web, &bytes);
  EXPECT_FALSE(bytes.contains("[Web Duzev]")) << bytes.constData();
  EXPECT_FALSE(read.UseOriginalJpegs);
  EXPECT_FALSE(read.PlayMusic);
  EXPECT_TRUE(read.MainFile.isEmpty());
  EXPECT_TRUE(read.ImageNames.isEmpty());
}

TEST(AlbumSettings, WebAlbumNumbersOutsideTheirChoicesAreHeld) {
  struct Case {
    const char* name;
    const char* key;
    const char* stored;
    int TWebAlbumSettings::*field;
    int expected;
  } cases[] = {
      {"quality 0", "Jpeg Compression", "0", &TWebAlbumSettings::JpegCompression, 64},
      {"quality 100", "Jpeg Compression", "100", &TWebAlbumSettings::JpegCompression, 64},
      {"quality 99 stays", "Jpeg Compression", "99", &TWebAlbumSettings::JpegCompression, 99},
      {"large size below", "ImageMax", "5", &TWebAlbumSettings::ImageMax, 100},
      {"large size above", "ImageMax", "100000", &TWebAlbumSettings::ImageMax, 1600},
      {"turn bar place 6", "Turnbuttons", "6", &TWebAlbumSettings::Turnbuttons, 4},
      {"turn bar place -1", "Turnbuttons", "-1", &TWebAlbumSettings::Turnbuttons, 4},
      {"alignment 3", "Page Alignment", "3", &TWebAlbumSettings::PageAlignment, 2},
      {"image template 3", "Image Prefix", "3", &TWebAlbumSettings::ImagePrefix, 0},
      {"thumb prefix 7", "Thumb Prefix", "7", &TWebAlbumSettings::ThumbPrefix, 0},
      {"thumb prefix -2", "Thumb Prefix", "-2", &TWebAlbumSettings::ThumbPrefix, 0},
      {"typed thumb prefix stays", "Thumb Prefix", "-1", &TWebAlbumSettings::ThumbPrefix, -1},
  };
  for (const Case& c : cases) {
    THashIniFile ini{QString()};
    ini.LoadFromBytes(QByteArray("[Web Duzev]\r\n") + c.key + "=" + c.stored + "\r\n");
    DisplaySettings d;
    AlbumSettings a;
    ReadAlbumSettings(ini, Context(), d, a);
    EXPECT_EQ(a.Web.*c.field, c.expected) << c.name;
  }
}
