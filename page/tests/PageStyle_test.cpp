// The page-text and style rules without a window: the in-place editor's placement, what
// its text goes into and how editing ends; the font-change rule; the copyright slot; the
// bevel and stretch radio groups.
#include <gtest/gtest.h>

#include "page/PageStyle.h"

using namespace velmora;

TEST(PageStyle, TheTitleEditorCoversTheTitleOrSpansAnEmptyPage) {
  struct Case {
    const char* name;
    QRect label;
    bool hasText;
    QRect expected;
  } cases[] = {
      // left - 10, top - 8, width + scroll bar + 20, 4 x font height + label height + 16
      {"a title", QRect(300, 20, 200, 30), true, QRect(290, 12, 237, 4 * 25 + 30 + 16)},
      // the page's left edge and usable width, three "Yehg" heights
      {"no title", QRect(300, 20, 0, 30), false, QRect(120, 12, 800, 3 * 18)},
      {"a title at the very top", QRect(5, 0, 40, 10), true, QRect(-5, -8, 77, 4 * 25 + 10 + 16)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TitleEditorBounds(c.label, c.hasText, -25, 18, 17, 120, 800), c.expected) << c.name;
}

TEST(PageStyle, TheDescriptionEditorStaysOnTheClientArea) {
  const QSize client(1000, 700);
  struct Case {
    const char* name;
    QRect label;
    QRect expected;
  } cases[] = {
      {"in the middle", QRect(200, 300, 300, 40), QRect(192, 260, 333, 40 + 80)},
      {"at the top-left corner", QRect(4, 10, 100, 20), QRect(0, 0, 133, 100)},
      // width held to client width - left + 8, height to client height + h - top
      {"at the bottom-right corner", QRect(900, 680, 300, 40), QRect(892, 640, 108, 40)},
      {"beyond the client area", QRect(1200, 900, 50, 20), QRect(1192, 860, 1, 1)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DescriptionEditorBounds(c.label, 20, 17, client), c.expected) << c.name;
}

TEST(PageStyle, ADescriptionEditWritesOnlyToAPictureOfTheAlbum) {
  struct Case {
    const char* name;
    int tag;
    int count;
    std::optional<int> expected;
  } cases[] = {
      {"the slot's picture", 3, 5, 3},
      {"the first picture", 0, 1, 0},
      {"an empty slot", -1, 5, std::nullopt},
      {"a picture no longer in the album", 5, 5, std::nullopt},
      {"an empty album", 0, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DescriptionEditPicture(c.tag, c.count), c.expected) << c.name;
}

TEST(PageStyle, TheEditedSlotComesFromTheLabelsName) {
  struct Case {
    const char* name;
    const char* label;
    std::optional<int> expected;
  } cases[] = {
      {"first", "Descriptionlabel1", 0},
      {"fourth", "Descriptionlabel4", 3},
      {"no fifth slot", "Descriptionlabel5", std::nullopt},
      {"a shadow label", "DShadowLabel2", std::nullopt},
      {"the title", "Label1", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(EditedSlot(QString::fromLatin1(c.label)), c.expected) << c.name;
}

// The text is committed as it is typed; ending the editor only decides whether the page is
// laid out again. Leaving without typing (a cancel, in effect) changes nothing on the page.
TEST(PageStyle, EndingTheEditorLaysOutThePageOnlyAfterTyping) {
  struct Case {
    const char* name;
    bool edited;
    bool lightTable;
    bool relayout;
  } cases[] = {
      {"typed on the page", true, false, true},
      {"left without typing", false, false, false},
      {"typed, light table shown", true, true, false},
      {"nothing, light table shown", false, true, false},
  };
  for (const Case& c : cases) EXPECT_EQ(EndEditing(c.edited, c.lightTable).Relayout, c.relayout) << c.name;
}

TEST(PageStyle, OnlyAFontOtherThanItsColourIsAChange) {
  const FontSetting before{"Serif", 1, 30, false, false, 0x0000FF};
  auto with = [&](auto change) {
    FontSetting f = before;
    f.Size = 16;  // the base size the dialog starts with
    change(f);
    return f;
  };
  struct Case {
    const char* name;
    FontSetting chosen;
    bool changed;
  } cases[] = {
      {"unchanged", with([](FontSetting&) {}), false},
      {"only another colour", with([](FontSetting& f) { f.Color = 0x00FF00; }), false},
      {"another size", with([](FontSetting& f) { f.Size = 18; }), true},
      {"another face", with([](FontSetting& f) { f.Name = "Sans"; }), true},
      {"another character set", with([](FontSetting& f) { f.Charset = 0; }), true},
      {"bold", with([](FontSetting& f) { f.Bold = true; }), true},
      {"italic", with([](FontSetting& f) { f.Italic = true; }), true},
  };
  for (const Case& c : cases) EXPECT_EQ(FontChanged(before, 16, c.chosen), c.changed) << c.name;
}

TEST(PageStyle, ACopyrightLineGoesOnlyToOneOfTheFourSlotsOfThePageShown) {
  struct Case {
    const char* name;
    int index, first, count;
    std::optional<int> slot;
  } cases[] = {
      {"first slot", 10, 10, 4, 0},
      {"fourth slot", 13, 10, 4, 3},
      {"fifth picture of a large page", 14, 10, 6, std::nullopt},
      {"sixth picture of a large page", 15, 10, 6, std::nullopt},
      {"beyond a page of two", 12, 10, 2, std::nullopt},
      {"on an earlier page", 9, 10, 4, std::nullopt},
      {"on a later page", 20, 10, 4, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CopyrightSlot(c.index, c.first, c.count), c.slot) << c.name;
  EXPECT_EQ(CopyrightCaption("Ann"), QString::fromUtf8(" \xC2\xA9 Ann"));
}

TEST(PageStyle, TheBevelIsOneChoice) {
  struct Case {
    const char* name;
    bool lowered, raised;
    BevelChoice choice;
    bool changed;
  } cases[] = {
      {"lowered to raised", true, false, BevelChoice::Raised, true},
      {"lowered again", true, false, BevelChoice::Lowered, false},
      {"both said: raised wins, none chosen", true, true, BevelChoice::None, true},
      {"both said: raised wins, raised again", true, true, BevelChoice::Raised, false},
      {"none to lowered", false, false, BevelChoice::Lowered, true},
  };
  for (const Case& c : cases) {
    DisplaySettings d;
    d.BevelLowered = c.lowered;
    d.BevelRaised = c.raised;
    EXPECT_EQ(SetBevel(d, c.choice), c.changed) << c.name;
    EXPECT_EQ(BevelOf(d), c.choice) << c.name;
    EXPECT_FALSE(d.BevelLowered && d.BevelRaised) << c.name;
  }
}

TEST(PageStyle, TheStretchSwitchesAreOneRadioGroup) {
  struct Case {
    const char* name;
    bool plain, smooth, resample, simple;
    const char* click;
    bool changed;
    bool expect[4];
  } cases[] = {
      {"simple to smooth", false, false, false, true, "SmoothStretch", true, {false, true, false, false}},
      {"smooth again", false, true, false, false, "SmoothStretch", false, {false, true, false, false}},
      {"several set: the last wins", true, true, false, true, "BoxResampling", false, {false, false, false, true}},
      {"none set", false, false, false, false, "Resamp", true, {false, false, true, false}},
      {"an unknown name", false, true, false, false, "Bicubic", false, {false, true, false, false}},
  };
  for (const Case& c : cases) {
    AlbumSettings a;
    a.PlainStretch = c.plain;
    a.SmoothStretch = c.smooth;
    a.Resample = c.resample;
    a.SimpleResample = c.simple;
    EXPECT_EQ(SetStretchSwitch(a, c.click), c.changed) << c.name;
    EXPECT_EQ(a.PlainStretch, c.expect[0]) << c.name;
    EXPECT_EQ(a.SmoothStretch, c.expect[1]) << c.name;
    EXPECT_EQ(a.Resample, c.expect[2]) << c.name;
    EXPECT_EQ(a.SimpleResample, c.expect[3]) << c.name;
  }
}
