#include "album/Picturelist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>

#include "album/SlabPool.h"
#include "platform/Exception.h"

using namespace velmora;

namespace {

// A list of N pictures grouped into pages of the given sizes, each page with a
// recognisable title and show time so tests can follow the settings around.
std::unique_ptr<TPicturelist> MakeList(std::vector<int> pageSizes) {
  auto list = std::make_unique<TPicturelist>();
  int total = 0;
  for (int s : pageSizes) total += s;
  for (int i = 0; i < total; ++i) list->AddPicture("", QString("/p/pic%1.jpg").arg(i));
  for (size_t p = 0; p < pageSizes.size(); ++p)
    while (list->GetPage(int(p))->PictureCount < pageSizes[p]) list->ExtendPage(int(p));
  for (int p = 0; p < list->GetPageCount(); ++p) {
    list->GetPage(p)->Title = QString("T%1").arg(p);
    list->GetPage(p)->ShowTime = 1000 + p;
  }
  return list;
}

// "(0-1)(2-4)": the page structure in a compact form.
std::string Pages(const TPicturelist& list) {
  std::string out;
  for (int p = 0; p < list.GetPageCount(); ++p) {
    const TPage* page = list.GetPage(p);
    out += "(" + std::to_string(page->FirstPicture) + "-" + std::to_string(page->LastPicture()) + ")";
  }
  return out;
}

std::string Titles(const TPicturelist& list) {
  std::string out;
  for (int p = 0; p < list.GetPageCount(); ++p) out += list.GetPage(p)->Title.toStdString() + " ";
  return out;
}

std::unique_ptr<TPictureObject> Loose(const QString& name) {
  return std::make_unique<TPictureObject>("", true, 0, nullptr, std::make_shared<TBitmap>(150, 180), false, 0, 100, 0,
                                          name);
}

}  // namespace

TEST(ComposeRotation, FullTable) {
  const int table[8][8] = {{0, 1, 2, 3, 4, 5, 6, 7}, {1, 3, 0, 2, 7, 6, 4, 5}, {2, 0, 3, 1, 6, 7, 5, 4},
                           {3, 2, 1, 0, 5, 4, 7, 6}, {4, 6, 7, 5, 0, 3, 1, 2}, {5, 7, 6, 4, 3, 0, 2, 1},
                           {6, 5, 4, 7, 2, 1, 0, 3}, {7, 4, 5, 6, 1, 2, 3, 0}};
  for (int c = 0; c < 8; ++c)
    for (int o = 0; o < 8; ++o) EXPECT_EQ(ComposeRotation(uint8_t(c), uint8_t(o)), table[c][o]) << c << "," << o;
}

TEST(PictureObject, RotateComposesAndForcesNewLayout) {
  auto pic = Loose("/p/a.jpg");
  pic->Width = 0.5f;
  pic->NeedsLayout = false;
  for (int i = 0; i < 4; ++i) pic->Rotate(1);
  EXPECT_EQ(pic->Rotation, 0);
  EXPECT_TRUE(pic->NeedsLayout);
  EXPECT_EQ(pic->Width, 0);
  pic->Rotate(1);
  pic->Rotate(4);
  EXPECT_EQ(pic->Rotation, 7);
  pic->OriginalWidth = 40;
  pic->OriginalHeight = 30;
  EXPECT_EQ(pic->GetRotatedWidth(), 30);
}

TEST(PictureObject, SharpenIsClampedAndCaptionFollowsDescription) {
  auto pic = Loose("/photos/IMG_1.jpg");
  pic->SetSharpen(7);
  EXPECT_EQ(pic->Sharpen, 5);
  pic->SetSharpen(0.5f);
  EXPECT_EQ(pic->Sharpen, 1);

  EXPECT_EQ(pic->CaptionText(), "[1]  IMG_1.jpg");
  struct { const char* text; TColor colour; } cases[] = {
      {"", clBlack}, {"IMG_1", clBlack}, {"img_1", clBlue}, {"Beach", clBlue}};
  for (auto c : cases) {
    pic->SetDescription(c.text);
    EXPECT_EQ(pic->CaptionColor(), c.colour) << c.text;
  }
}

TEST(Picturelist, AddPictureGivesEachItsPageAndSelectsTheFirst) {
  TPicturelist list;
  list.AddPicture("a", "/p/a.jpg");
  list.AddPicture("b", "/p/b.jpg");
  EXPECT_EQ(Pages(list), "(0-0)(1-1)");
  EXPECT_EQ(list.GetPage(1)->Transitions.Mask(), 4094);
  EXPECT_EQ(list.GetPage(1)->ShowTime, 8000);
  EXPECT_EQ(list.GetSelectedIndex(), 0);
  EXPECT_TRUE(list.GetPicture(0)->Thumb.Focused);
  EXPECT_EQ(list.GetPicture(1)->GetPageIndex(), 1);
  EXPECT_EQ(list.CheckInvariants(), "");
}

// An index outside the model's lists is the list's own error, which the application treats
// as fatal; a plain Exception would be shown and passed over.
TEST(Picturelist, AccessorsOutsideTheListRaiseTheListError) {
  auto list = MakeList({2, 1});
  struct Case {
    const char* name;
    std::function<void()> access;
  } cases[] = {
      {"picture -1", [&] { list->GetPicture(-1); }},
      {"picture at count", [&] { list->GetPicture(3); }},
      {"picture far out", [&] { list->GetPicture(2147483647); }},
      {"page -1", [&] { list->GetPage(-1); }},
      {"page at count", [&] { list->GetPage(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.access();
      ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
      EXPECT_TRUE(e.Message().startsWith("List index out of bounds")) << e.what();
    }
  }
  EXPECT_NO_THROW(list->GetPicture(2));
  EXPECT_NO_THROW(list->GetPage(1));
}

TEST(Picturelist, InsertPicture) {
  TPicturelist empty;
  empty.InsertPicture(0, Loose("/p/x.jpg"));
  EXPECT_EQ(Pages(empty), "(0-0)");

  auto list = MakeList({4});
  list->InsertPicture(2, Loose("/p/new.jpg"));
  EXPECT_EQ(Pages(*list), "(0-1)(2-2)(3-4)");
  EXPECT_EQ(list->GetPicture(2)->FileName, "/p/new.jpg");
  EXPECT_EQ(list->GetPicture(3)->FileName, "/p/pic2.jpg");
  EXPECT_EQ(list->CheckInvariants(), "");

  // Out-of-range and nil inserts change nothing.
  list->InsertPicture(-1, Loose("/p/y.jpg"));
  list->InsertPicture(99, Loose("/p/y.jpg"));
  list->InsertPicture(1, nullptr);
  EXPECT_EQ(list->Count(), 5);
}

TEST(Picturelist, RemovingTheOnlyPictureOfAPageFreesIt) {
  auto list = MakeList({1, 1, 1, 1});
  auto removed = list->RemovePicture(1);
  ASSERT_TRUE(removed);
  EXPECT_EQ(Pages(*list), "(0-0)(1-1)(2-2)");
  EXPECT_EQ(list->GetPage(1)->LabelCaption(), "2");
  EXPECT_EQ(list->GetPage(2)->LabelCaption(), "3");
  EXPECT_EQ(Titles(*list), "T0 T2 T3 ");
  EXPECT_EQ(list->RemovePicture(7), nullptr);
  EXPECT_EQ(list->CheckInvariants(), "");
}

TEST(Picturelist, ExtendPage) {
  auto last = MakeList({2, 1});
  last->ExtendPage(1);
  EXPECT_EQ(Pages(*last), "(0-1)(2-2)");

  // A following one-picture page disappears; the pages after it keep their settings.
  auto list = MakeList({2, 1, 2});
  list->GetPage(2)->MusicFade = true;
  list->ExtendPage(0);
  EXPECT_EQ(Pages(*list), "(0-2)(3-4)");
  EXPECT_EQ(Titles(*list), "T0 T2 ");
  EXPECT_TRUE(list->GetPage(1)->MusicFade);

  // Otherwise the next page gets shorter; left with one picture, that one needs a layout.
  auto two = MakeList({1, 2});
  two->GetPicture(2)->NeedsLayout = false;
  two->ExtendPage(0);
  EXPECT_EQ(Pages(*two), "(0-1)(2-2)");
  EXPECT_TRUE(two->GetPicture(2)->NeedsLayout);
}

TEST(Picturelist, ShrinkPageGivesTheNewPageTheFollowingSettings) {
  auto list = MakeList({3, 1});
  list->ShrinkPage(0);
  EXPECT_EQ(Pages(*list), "(0-1)(2-2)(3-3)");
  EXPECT_EQ(Titles(*list), "T0 T1 T1 ");
  EXPECT_TRUE(list->GetPicture(2)->NeedsLayout);
  list->ShrinkPage(1);  // one picture: nothing
  EXPECT_EQ(Pages(*list), "(0-1)(2-2)(3-3)");
}

TEST(Picturelist, SplitOrMergePage) {
  // A break: the ranges move, the settings stay with their positions.
  auto split = MakeList({4, 2});
  split->SplitOrMergePage(1);
  EXPECT_EQ(Pages(*split), "(0-1)(2-3)(4-5)");
  EXPECT_EQ(Titles(*split), "T0 T1  ");
  EXPECT_EQ(split->GetPage(2)->ShowTime, 8000);

  // A merge never makes a page of more than four.
  auto merge = MakeList({2, 3});
  merge->SplitOrMergePage(1);
  EXPECT_EQ(Pages(*merge), "(0-3)(4-4)");
  EXPECT_TRUE(merge->GetPicture(3)->NeedsLayout);

  // A merge that empties the next page.
  auto whole = MakeList({2, 1, 1});
  whole->SplitOrMergePage(1);
  EXPECT_EQ(Pages(*whole), "(0-2)(3-3)");

  // The last picture and out-of-range indexes do nothing.
  auto same = MakeList({2, 2});
  for (int i : {-1, 3, 4}) same->SplitOrMergePage(i);
  EXPECT_EQ(Pages(*same), "(0-1)(2-3)");
}

TEST(Picturelist, SelectionStaysSortedAndFocusFollowsASingleSelection) {
  auto list = MakeList({1, 1, 1, 1});
  auto t = [&](int i) { return &list->GetPicture(i)->Thumb; };

  list->SelectThumb(t(2));
  list->AddToSelection(t(0));
  EXPECT_EQ(list->GetSelectedIndex(), 0);
  EXPECT_EQ(list->GetSelected(1), t(2));
  EXPECT_FALSE(t(2)->Focused);
  EXPECT_TRUE(t(0)->Marked);

  list->Deselect(t(0));
  EXPECT_EQ(list->GetSelectedCount(), 1);
  EXPECT_TRUE(t(2)->Focused);
  EXPECT_FALSE(t(0)->Marked);

  // Focus is exclusive within the list.
  t(3)->SetFocused(true);
  EXPECT_FALSE(t(2)->Focused);

  // A picture freed while selected leaves the selection.
  list->SelectThumb(t(1));
  list->RemovePicture(1).reset();
  EXPECT_EQ(list->GetSelectedCount(), 0);
  EXPECT_EQ(list->GetSelected(5), nullptr);
}

TEST(Picturelist, RandomEditsKeepThePagesCoveringThePictures) {
  std::mt19937 rng(12345);
  auto list = MakeList({1, 2, 3, 4, 1});
  for (int step = 0; step < 3000; ++step) {
    int n = list->Count();
    int op = int(rng() % 7);
    int i = n ? int(rng() % uint32_t(n + 1)) - 0 : 0;
    int p = list->GetPageCount() ? int(rng() % uint32_t(list->GetPageCount())) : 0;
    switch (op) {
      case 0: list->InsertPicture(i, Loose(QString("/p/r%1.jpg").arg(step))); break;
      case 1: if (n > 1) list->RemovePicture(i % n).reset(); break;
      case 2: if (n > 1) list->ExchangePictures(i % n, int(rng() % uint32_t(n))); break;
      case 3: list->ExtendPage(p); break;
      case 4: list->ShrinkPage(p); break;
      case 5: list->SplitOrMergePage(i - 1); break;
      case 6: if (n) list->AddToSelection(&list->GetPicture(i % n)->Thumb); break;
    }
    ASSERT_EQ(list->CheckInvariants(), "") << "after step " << step << " op " << op;
  }
}

TEST(SlabPool, SlotsAreDistinctAlignedReusedAndTheChunksGoBackWhenAllAreGiven) {
  struct Case {
    const char* name;
    std::size_t slotBytes, firstChunkBytes, chunkBytes;
    int count;
    std::size_t slotSize, chunksMapped;
  } cases[] = {
      {"small slots, rounded up to any object's alignment", 3, 4096, 4096, 100, alignof(std::max_align_t), 1},
      {"one chunk filled and the next begun", 320, 4096, 4096, 13, 320, 2},
      // 3, 6, 12 and then 12 slots a chunk.
      {"chunks twice the last, up to the largest", 320, 1024, 4096, 3 + 6 + 12 + 12 + 1, 320, 5},
      {"a slot larger than the chunk size asked gets a chunk of its own", 5000, 4096, 4096, 3, 5008, 3},
  };
  for (const Case& c : cases) {
    SlabPool pool(c.slotBytes, c.firstChunkBytes, c.chunkBytes);
    EXPECT_EQ(pool.SlotBytes(), c.slotSize) << c.name;
    std::vector<char*> taken;
    for (int i = 0; i < c.count; ++i) {
      char* slot = static_cast<char*>(pool.Take());
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slot) % alignof(std::max_align_t), 0u) << c.name;
      std::memset(slot, i & 0xFF, pool.SlotBytes());  // the whole slot is the taker's
      taken.push_back(slot);
    }
    EXPECT_EQ(pool.Chunks(), c.chunksMapped) << c.name;
    std::vector<char*> sorted = taken;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << c.name << ": a slot given twice";
    for (int i = 0; i < c.count; ++i)
      EXPECT_EQ(taken[size_t(i)][pool.SlotBytes() - 1], char(i & 0xFF)) << c.name << ": slots overlap";
    // One given back is the next one taken; with every slot back the chunks are unmapped.
    pool.Give(taken.back());
    EXPECT_EQ(pool.Take(), taken.back()) << c.name;
    for (char* slot : taken) pool.Give(slot);
    EXPECT_EQ(pool.Chunks(), 0u) << c.name;
    pool.Give(pool.Take());
  }
}
