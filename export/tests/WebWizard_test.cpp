// The web album wizard's decisions, without its window.
#include <gtest/gtest.h>

#include "export/WebWizard.h"

using namespace velmora;

TEST(WebWizard, StepsGoOnePageBackAndOnlyTheLastHasNoNext) {
  struct Case {
    const char* name;
    WebStep step;
    std::optional<WebStep> before;
    bool next;
  } cases[] = {
      {"main file", WebStep::MainFile, std::nullopt, true},
      {"file names", WebStep::FileNames, WebStep::MainFile, true},
      {"options", WebStep::Options, WebStep::FileNames, true},
      {"back link", WebStep::BackLink, WebStep::Options, true},
      {"build", WebStep::Build, WebStep::BackLink, true},
      {"result", WebStep::Result, WebStep::Build, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StepBefore(c.step), c.before) << c.name;
    EXPECT_EQ(BackEnabled(c.step), c.before.has_value()) << c.name;
    EXPECT_EQ(NextShown(c.step), c.next) << c.name;
  }
  EXPECT_EQ(StepCaption(WebStep::Options), "Step3: Customize image generation and display");
}

TEST(WebWizard, TheTypedMainFileName) {
  struct Case {
    const char* name;
    QString typed;
    QString mainFile;  // empty: refused
    QString error;     // when refused: the start of the message
  } cases[] = {
      {"no extension gets html", "album", "/w/album.html", ""},
      {"html kept", "album.html", "/w/album.html", ""},
      {"HTM kept in lower case", "album.HTM", "/w/album.htm", ""},
      {"other extension replaced", "album.txt", "/w/album.html", ""},
      {"dots inside the name", "summer.2024.htm", "/w/summer.2024.htm", ""},
      {"blank in the name", "my album", "/w/my album.html", ""},
      {"empty", "", "", "Please type a name"},
      {"only an extension", ".html", "", "Please type a name"},
      {"blanks only", "   ", "", "Please type a name"},
      {"a folder in front", "sub/album.html", "", "sub/album.html is not a valid"},
      {"up and out", "../album.html", "", "../album.html is not a valid"},
      {"up and out without slash", "..", "", ".. is not a valid"},
      {"a character no file may hold", "a?b.html", "", "a?b is not a valid"},
      {"too long", QString(300, 'x'), "", ""},
  };
  for (const Case& c : cases) {
    const MainFileChoice choice = ChooseMainFile("/w", c.typed);
    EXPECT_EQ(choice.MainFile, c.mainFile) << c.name;
    if (c.mainFile.isEmpty()) {
      EXPECT_FALSE(choice.Error.isEmpty()) << c.name;
      EXPECT_TRUE(choice.Error.startsWith(c.error)) << c.name << ": " << choice.Error.toStdString();
    } else {
      EXPECT_EQ(choice.WebFolder, "/w/") << c.name;
      EXPECT_TRUE(choice.Error.isEmpty()) << c.name;
    }
  }
}

TEST(WebWizard, NamesFromTheTemplates) {
  const QStringList files{"/p/Sea.jpg", "/p/trip/Dunes.JPEG", "/p/Beach.jpg"};
  struct Case {
    const char* name;
    int templ;
    QString prefix;
    QString image3, thumb3;
  } cases[] = {
      {"numbered", 0, "th_", "Image003", "th_Image003"},
      {"number and original name", 1, "th_", "003Beach", "th_003Beach"},
      {"original name", 2, "TH", "Beach", "THBeach"},
      {"typed prefix", 0, "small-", "Image003", "small-Image003"},
      {"no prefix", 2, "", "Beach", "Beach"},
  };
  for (const Case& c : cases) {
    const WebNames names = GenerateWebNames(c.templ, c.prefix, files);
    ASSERT_EQ(names.Images.size(), 3) << c.name;
    EXPECT_EQ(names.Images[2], c.image3) << c.name;
    EXPECT_EQ(names.Thumbs[2], c.thumb3) << c.name;
  }
  EXPECT_EQ(GenerateWebNames(1, "", files).Images[1], "002Dunes");
}

TEST(WebWizard, ATypedPrefixIsStoredAsNoneAndStartsEmpty) {
  EXPECT_EQ(ThumbPrefixIndex("th_"), 0);
  EXPECT_EQ(ThumbPrefixIndex("TH_"), 1);
  EXPECT_EQ(ThumbPrefixIndex(""), 6);
  EXPECT_EQ(ThumbPrefixIndex("mine_"), -1);
  EXPECT_EQ(ThumbPrefixOf(-1), "");
  EXPECT_EQ(ThumbPrefixOf(5), "Thumb_");
}

// The names the user may type into the table: each becomes a file in the support folder.
TEST(WebWizard, TypedNamesAreCheckedBeforeTheyAreUsed) {
  struct Case {
    const char* name;
    QStringList images, thumbs;
    bool thumbnails, large;
    int picture;     // -1: accepted
    bool thumb;
    const char* says;  // part of the message
  } cases[] = {
      {"generated names", {"Image001", "Image002"}, {"th_Image001", "th_Image002"}, true, true, -1, false, ""},
      {"empty image name", {"Image001", ""}, {"th_1", "th_2"}, true, false, 1, false, "Please type a file name for the image of picture 2"},
      {"blank thumbnail name", {"a", "b"}, {"th_a", "  "}, true, false, 1, true, "thumbnail of picture 2"},
      {"a folder in the name", {"sub/a", "b"}, {"th_a", "th_b"}, true, false, 0, false, "may not hold \"/\""},
      {"a backslash in the name", {"a", "b"}, {"th\\a", "th_b"}, true, false, 0, true, "may not hold \"/\" or \"\\\""},
      {"up and out", {"..", "b"}, {"th_a", "th_b"}, true, false, 0, false, "may not hold \"..\""},
      {"dots inside", {"a..b", "b"}, {"th_a", "th_b"}, true, false, 0, false, "may not hold \"..\""},
      {"a character no file may hold", {"a", "b?"}, {"th_a", "th_b"}, true, false, 1, false, "not a valid file name"},
      {"too long", {QString(250, 'x'), "b"}, {"th_a", "th_b"}, true, false, 0, false, "too long"},
      {"two images alike", {"Beach", "Beach"}, {"th_1", "th_2"}, true, false, 1, false,
       "the image of picture 1 and the image of picture 2 would both be written as \"Beach.jpg\""},
      {"image and thumbnail alike", {"Image001", "Image002"}, {"Image001", "Image002"}, true, false, 0, true,
       "the image of picture 1 and the thumbnail of picture 1"},
      {"alike, but no thumbnails are written", {"Image001", "Image002"}, {"Image001", "Image002"}, false, false, -1,
       false, ""},
      {"a thumbnail named like a large image", {"a", "b"}, {"b_lg", "th_b"}, true, true, 1, false,
       "the thumbnail of picture 1 and the large image of picture 2"},
      {"the same without large images", {"a", "b"}, {"b_lg", "th_b"}, true, false, -1, false, ""},
      {"the background picture's name", {"Bg", "b"}, {"th_a", "th_b"}, true, false, 0, false,
       "the background picture and the image of picture 1"},
      {"letter case tells files apart", {"beach", "Beach"}, {"th_1", "th_2"}, true, false, -1, false, ""},
  };
  for (const Case& c : cases) {
    const auto problem = CheckWebNames({c.images, c.thumbs}, c.thumbnails, c.large);
    if (c.picture < 0) {
      EXPECT_FALSE(problem.has_value()) << c.name << ": " << (problem ? problem->Error.toStdString() : "");
      continue;
    }
    ASSERT_TRUE(problem.has_value()) << c.name;
    EXPECT_EQ(problem->Picture, c.picture) << c.name;
    EXPECT_EQ(problem->Thumb, c.thumb) << c.name;
    EXPECT_TRUE(problem->Error.contains(c.says)) << c.name << ": " << problem->Error.toStdString();
  }
}

TEST(WebWizard, TheImageStepStartsFromTheSettings) {
  TWebAlbumSettings s;
  s.JpegCompression = 80;
  s.DefaultBg = false;
  s.BrowserBg = 0x112233;
  s.PlayMusic = true;
  s.UseOriginalJpegs = false;
  WebImageOptions o = OptionsFromSettings(s, 0xF8F8F8);
  EXPECT_EQ(o.Quality, 80);
  EXPECT_EQ(o.Colour, 0x112233);
  EXPECT_FALSE(o.DefaultBg);
  EXPECT_TRUE(o.PlayMusic);
  EXPECT_TRUE(o.UseOriginalJpegs);  // offered checked every time
  EXPECT_FALSE(o.Texture);

  s.DefaultBg = true;
  EXPECT_EQ(OptionsFromSettings(s, 0xF8F8F8).Colour, 0xF8F8F8);
  // The texture shows the window's colour with the check set, whatever was stored.
  s.DefaultBg = false;
  s.BrowserTx = true;
  o = OptionsFromSettings(s, 0xF8F8F8);
  EXPECT_TRUE(o.Texture && o.DefaultBg);
  EXPECT_EQ(o.Colour, 0xF8F8F8);
}

TEST(WebWizard, TheImageStepRulesAndWhatTheyEnable) {
  const TColor window = 0xE0E0E0;
  struct Case {
    const char* name;
    std::function<void(WebImageOptions&)> change;
    bool defaultBg;
    TColor colour;
    bool colourEnabled, imageMaxEnabled, musicTag;
  } cases[] = {
      {"as designed", [](WebImageOptions&) {}, true, 0xF8F8F8, true, false, false},
      {"a picked colour unchecks the window colour", [](auto& o) { PickColour(o, 0x123456); }, false, 0x123456, true,
       false, false},
      {"checking it again shows the window colour",
       [&](auto& o) {
         PickColour(o, 0x123456);
         SetDefaultBg(o, true, window);
       },
       true, window, true, false, false},
      {"unchecking keeps the colour", [&](auto& o) { SetDefaultBg(o, false, window); }, false, 0xF8F8F8, true, false,
       false},
      {"the texture locks the colour to the window's",
       [&](auto& o) {
         PickColour(o, 0x123456);
         SetTexture(o, true, window);
       },
       true, window, false, false, false},
      {"back to a colour frees it", [&](auto& o) {
         SetTexture(o, true, window);
         SetTexture(o, false, window);
       },
       true, window, true, false, false},
      {"large images enable their size", [](auto& o) { o.LargeImages = true; }, true, 0xF8F8F8, true, true, false},
      {"music offers its tag", [](auto& o) { o.PlayMusic = true; }, true, 0xF8F8F8, true, false, true},
  };
  for (const Case& c : cases) {
    WebImageOptions o;
    c.change(o);
    EXPECT_EQ(o.DefaultBg, c.defaultBg) << c.name;
    EXPECT_EQ(o.Colour, c.colour) << c.name;
    const WebOptionEnables e = EnablesOf(o);
    EXPECT_EQ(e.Colour, c.colourEnabled) << c.name;
    EXPECT_EQ(e.DefaultBg, c.colourEnabled) << c.name;
    EXPECT_EQ(e.ImageMax, c.imageMaxEnabled) << c.name;
    EXPECT_EQ(e.MusicTag, c.musicTag) << c.name;
  }
}

TEST(WebWizard, WhichSettingsMarkTheAlbumModified) {
  struct Case {
    const char* name;
    std::function<void(WebImageOptions&)> change;
    bool marks;
  } cases[] = {
      {"nothing changed", [](WebImageOptions&) {}, false},
      {"quality", [](auto& o) { o.Quality = 90; }, true},
      {"turn buttons", [](auto& o) { o.TurnButtons = 0; }, true},
      {"alignment", [](auto& o) { o.PageAlignment = 0; }, true},
      {"sharpen", [](auto& o) { o.Sharpen = true; }, true},
      {"framed", [](auto& o) { o.PageFramed = true; }, true},
      {"colour", [](auto& o) { PickColour(o, 0x123456); }, true},
      {"texture", [](auto& o) { SetTexture(o, true, 0xF8F8F8); }, true},
      {"large images", [](auto& o) { o.LargeImages = true; }, true},
      {"large size with large images", [](auto& o) {
         o.LargeImages = true;
         o.ImageMax = 800;
       },
       true},
      {"large size alone, large images off", [](auto& o) { o.ImageMax = 800; }, false},
      {"original jpegs", [](auto& o) { o.UseOriginalJpegs = false; }, false},
      {"music", [](auto& o) { o.PlayMusic = true; }, false},
  };
  for (const Case& c : cases) {
    TWebAlbumSettings s;
    WebImageOptions o = OptionsFromSettings(s, s.BrowserBg);
    c.change(o);
    EXPECT_EQ(TakeOptions(s, o), c.marks) << c.name;
    // Whatever marks, every value is taken.
    EXPECT_EQ(s.ImageMax, o.ImageMax) << c.name;
    EXPECT_EQ(s.PlayMusic, o.PlayMusic) << c.name;
    EXPECT_EQ(s.UseOriginalJpegs, o.UseOriginalJpegs) << c.name;
  }

  TWebAlbumSettings s;
  const WebNames names{{"a", "b"}, {"th_a", "th_b"}};
  EXPECT_FALSE(TakeFileNames(s, 0, 0, names));
  EXPECT_EQ(s.ImageNames, QStringList({"", "a", "b"}));
  EXPECT_EQ(s.ThumbNames, QStringList({"", "th_a", "th_b"}));
  EXPECT_TRUE(TakeFileNames(s, 0, -1, names));
  EXPECT_EQ(s.ThumbPrefix, -1);
  EXPECT_TRUE(TakeFileNames(s, 2, -1, names));
  EXPECT_FALSE(TakeMusicTag(s, true));
  EXPECT_TRUE(TakeMusicTag(s, false));
  EXPECT_FALSE(s.BackgroundMusicTag);
}

TEST(WebWizard, TheBackLinkOfABuild) {
  const QString support = SupportFolderOf("/home/ann/web/My Album.html");
  EXPECT_EQ(support, "/home/ann/web/My AlbumSPF/");
  struct Case {
    const char* name;
    QString picked, typed, link;
  } cases[] = {
      {"a page of the site", "/home/ann/web/index.html", "index.html", "../index.html"},
      {"deeper and with blanks", "/home/ann/site/my pages/a#1.html", "a#1.html", "../../site/my%20pages/a%231.html"},
      {"non-ASCII", "/home/ann/web/Übersicht.html", "Übersicht.html", "../%C3%9Cbersicht.html"},
      {"a typed address", "", "http://example.org/home", "http://example.org/home"},
      {"any case", "", "HTTP://Example.org/", "HTTP://Example.org/"},
      {"a secure address", "", "https://example.org/", "https://example.org/"},
      {"a typed name that is no file", "", "nothing.html", ""},
      {"nothing", "", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildBackLink(support, c.picked, c.typed), c.link) << c.name;

  TWebAlbumSettings s;
  EXPECT_TRUE(TakeBackLink(s, "/home/ann/web/index.html", "../index.html"));
  EXPECT_EQ(s.BackLink, "/home/ann/web/index.html");
  EXPECT_EQ(s.Backfile, "../index.html");
  EXPECT_FALSE(TakeBackLink(s, "/home/ann/web/index.html", "../index.html"));
}
