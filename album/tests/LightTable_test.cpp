#include "album/LightTable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QPointer>
#include <QMenu>

#include "album/Picturelist.h"
#include "album/ThumbImage.h"
#include "foundations/ScreenRectsOverlay.h"
#include "testsupport/FakeClock.h"

using namespace velmora;
using velmora::test::ManualClock;
using velmora::test::ScopedFakeTime;

namespace {

// A light table of Count missing pictures "p<n>.jpg" (each shows the 133 x 100 cross from
// a strip), grouped into pages of the given sizes, on a shown view.
struct Table {
  TPicturelist list;
  QWidget window;
  TBackBmpScrollbox* view = nullptr;
  std::unique_ptr<TLightTable> table;
  int changes = 0;
  Subscription counting;

  explicit Table(std::vector<int> pageSizes, QSize size = QSize(1000, 600)) {
    int count = 0;
    for (int s : pageSizes) count += s;
    for (int i = 0; i < count; ++i) list.AddPicture("", QString("/nonexistent/p%1.jpg").arg(i));
    for (size_t p = 0; p < pageSizes.size(); ++p)
      while (list.GetPage(int(p))->PictureCount < pageSizes[p]) list.ExtendPage(int(p));
    counting = list.OnChange.Connect([this] { ++changes; });
    window.resize(size);
    view = new TBackBmpScrollbox(&window);
    view->setGeometry(QRect(QPoint(0, 0), size));
    window.show();
    QApplication::processEvents();
    table = std::make_unique<TLightTable>(&list, view);
    table->PrepareLightTable(0, count - 1, nullptr);
    table->ArrangeLightTable(0, count - 1);
    QApplication::processEvents();
  }
  ~Table() {
    DragManager::Instance().Cancel();
    table.reset();
  }

  TLightTable::PictureControls& Of(int i) { return *table->ControlsOf(i); }
  TThumbImage* Thumb(int i) { return Of(i).Thumb; }
  QPoint Centre(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

  // "0 2 5 7 1": the pictures' original numbers in list order.
  std::string Order() {
    std::string out;
    for (int i = 0; i < list.Count(); ++i) {
      QString name = list.GetPicture(i)->FileName.section('/', -1);
      out += (i ? " " : "") + name.mid(1, name.indexOf('.') - 1).toStdString();
    }
    return out;
  }
  // "(0-1)(2)(3-5)"
  std::string Pages() {
    std::string out;
    for (int p = 0; p < list.GetPageCount(); ++p) {
      const TPage& page = *list.GetPage(p);
      out += "(" + std::to_string(page.FirstPicture);
      if (page.PictureCount > 1) out += "-" + std::to_string(page.LastPicture());
      out += ")";
    }
    return out;
  }
  std::vector<int> Selected() {
    std::vector<int> out;
    for (int k = 0; k < list.GetSelectedCount(); ++k) out.push_back(list.GetSelected(k)->Tag);
    return out;
  }
  void Select(std::vector<int> indexes) {
    list.DeselectAll();
    for (int i : indexes) list.AddToSelection(&list.GetPicture(i)->Thumb);
  }
};

}  // namespace

// ---------------------------------------------------------------- geometry

TEST(LightTableGeometry, SixLandscapeCellsARowAtAThousandPixels) {
  // 133-pixel thumbs at ThumbSize 100: cells 157 wide, rows 150 apart.
  EXPECT_EQ(LightTableCellWidth(133, 0), 157);
  EXPECT_EQ(LightTableRowHeight(100), 150);
  const auto cells = LightTableCellPositions(std::vector<int>(8, 157), 1000, 17, 100);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(cells[size_t(i)], QPoint(3 + 157 * i, 3)) << i;
  EXPECT_EQ(cells[6], QPoint(3, 153));  // a seventh would end at 1102 > 980
  EXPECT_EQ(cells[7], QPoint(160, 153));
  // A view narrower than one cell still starts with the first cell at (3, 3).
  EXPECT_EQ(LightTableCellPositions({157, 157}, 100, 17, 100), (std::vector<QPoint>{{3, 3}, {3, 153}}));
}

TEST(LightTableGeometry, PortraitCellAndItsBars) {
  ThumbState portrait;
  portrait.ImageWidth = 76;
  portrait.ImageHeight = 100;
  portrait.Padding = 12;
  const int w = LightTableThumbWidth(portrait, 100);
  EXPECT_EQ(w, 76);
  EXPECT_EQ(LightTableCellWidth(w, 12), 124);
  const LightTableCellRects r = LightTableCellGeometry(3, 3, w, 100, 12);
  EXPECT_EQ(r.TopBar, QRect(3, 3, 124, 12));
  EXPECT_EQ(r.LeftBar, QRect(3, 15, 24, 100));
  EXPECT_EQ(r.Thumb, QRect(27, 15, 76, 100));
  EXPECT_EQ(r.RightBar, QRect(103, 15, 24, 100));
  EXPECT_EQ(r.Caption, QRect(3, 115, 124, 38));
  // In the column the padding's share is taken off the width: 100 - round(24 / 100 x 100).
  EXPECT_EQ(ThumbColumnThumbSize(portrait, 100), QSize(76, 100));
  EXPECT_EQ(ThumbColumnThumbLeft(portrait, 100), 16);
}

TEST(LightTableGeometry, ThumbColumnPutsALabelBeforeEachPage) {
  const std::vector<ThumbColumnItem> items = {{true, 75, 4}, {false, 75, 4}, {true, 100, 16}};
  const auto places = ThumbColumnLayout(items, 20, 100, 10);
  EXPECT_TRUE(places[0].HasLabel);
  EXPECT_EQ(places[0].Label, QRect(4, -5, 100, 20));
  EXPECT_EQ(places[0].Thumb, QPoint(4, 20));
  EXPECT_FALSE(places[1].HasLabel);
  EXPECT_EQ(places[1].Thumb, QPoint(4, 100));
  EXPECT_EQ(places[2].Label, QRect(4, 180, 100, 20));
  EXPECT_EQ(places[2].Thumb, QPoint(16, 205));
}

TEST(LightTableGeometry, ThumbColumnContentSizeAndThePicturesInABand) {
  // A label at 5 .. 24, thumbs at 30 .. 104 and 110 .. 209 (the second narrower and
  // taller), a label at 215 .. 234 and a thumb at 240 .. 314.
  const std::vector<ThumbColumnItem> items = {{true, 75, 4}, {false, 100, 16}, {true, 75, 4}};
  const auto places = ThumbColumnLayout(items, 20, 100, 0);
  const std::vector<QSize> sizes = {{100, 75}, {76, 100}, {100, 75}};
  EXPECT_EQ(ThumbColumnContentSize(places, sizes), QSize(104, 315));
  EXPECT_EQ(ThumbColumnContentSize({}, {}), QSize(0, 0));
  struct Case {
    const char* what;
    int top, height;
    std::pair<int, int> pictures;
  } cases[] = {
      {"the whole content", 0, 315, {0, 3}},
      {"the margin above the first label", 0, 5, {0, 0}},
      {"the first label only", 5, 1, {0, 1}},
      {"the gap between two thumbs", 105, 5, {1, 1}},
      {"the last pixel of the second thumb", 209, 1, {1, 2}},
      {"the second page's label only", 215, 20, {2, 3}},
      {"a band above the content", -500, 100, {0, 0}},
      {"a band below the content", 315, 100, {3, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(ThumbColumnInBand(places, sizes, c.top, c.height), c.pictures) << c.what;
}

TEST(LightTableGeometry, RowStepsOfTheArrowKeys) {
  // Two rows: six landscape cells, then a portrait thumb (inset 12) and a landscape one.
  const std::vector<int> lefts = {15, 172, 329, 486, 643, 800, 27, 139, 296};
  const std::vector<int> insets = {0, 0, 0, 0, 0, 0, 12, 0, 0};
  struct Case {
    int from;
    bool down;
    int to;
  } cases[] = {{0, true, 6}, {1, true, 8}, {2, true, 8}, {5, true, 8}, {8, true, 8}, {6, false, 0},
               {7, false, 0}, {8, false, 1}, {3, false, -1}, {0, false, -1}};
  for (const Case& c : cases) EXPECT_EQ(LightTableRowStep(lefts, insets, c.from, c.down), c.to) << c.from << c.down;
}

TEST(LightTableGeometry, ContentSizeAndTheCellsInABand) {
  // Two rows of 157-pixel cells at a thumb size of 100 (rows 150 apart), the second of two.
  const std::vector<QPoint> cells = {{3, 3}, {160, 3}, {317, 3}, {3, 153}, {160, 153}};
  const std::vector<int> widths(5, 157);
  EXPECT_EQ(LightTableContentSize(cells, widths, 100), QSize(474, 303));
  EXPECT_EQ(LightTableContentSize({}, {}, 100), QSize(0, 0));
  struct Case {
    const char* what;
    int top, height;
    std::pair<int, int> cells;
  } cases[] = {
      {"the whole content", 0, 303, {0, 5}},
      {"the margin above the first row", 0, 3, {0, 0}},
      {"the first row's first pixel", 3, 1, {0, 3}},
      {"the last pixel of the first row", 152, 1, {0, 3}},
      {"the first pixel of the second row", 153, 1, {3, 5}},
      {"a band across both rows", 100, 100, {0, 5}},
      {"a band above the content", -500, 100, {0, 0}},
      {"a band below the content", 400, 100, {5, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(LightTableCellsInBand(cells, c.top, c.height, 100), c.cells) << c.what;
}

TEST(DropMoves, SelectedPicturesFollowTheGapInTheirFormerOrder) {
  auto apply = [](int count, std::vector<int> selected, int gap) {
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) order[size_t(i)] = i;
    for (auto [from, to] : DropMoves(count, selected, gap)) {
      int moved = order[size_t(from)];
      order.erase(order.begin() + from);
      order.insert(order.begin() + to, moved);
    }
    std::string out;
    for (int i : order) out += std::to_string(i);
    return out;
  };
  EXPECT_EQ(apply(8, {2, 5, 7}, 1), "02571346");
  EXPECT_EQ(apply(8, {2, 5, 7}, 0), "25701346");
  EXPECT_EQ(apply(8, {0, 3}, 0), "03124567");
  EXPECT_EQ(apply(8, {1, 3}, 1), "01324567");  // 3 pushes 1 away from the gap first
  EXPECT_EQ(apply(8, {0, 6}, 8), "12345706");
  EXPECT_TRUE(DropMoves(8, {0, 1}, 1).empty());
  EXPECT_TRUE(DropMoves(8, {2}, 9).empty());
}

// ---------------------------------------------------------------- arranging

TEST(LightTable, ArrangesCellsInRowsWithPageMarks) {
  Table t({3, 1, 3});
  EXPECT_EQ(t.Thumb(0)->geometry(), QRect(15, 15, 133, 100));
  EXPECT_EQ(t.Thumb(5)->pos(), QPoint(3 + 5 * 157 + 12, 15));
  EXPECT_EQ(t.Thumb(6)->pos(), QPoint(15, 165));
  EXPECT_EQ(t.Of(6).Caption->Caption(), "[7]  p6.jpg");

  const PageMarks expected[] = {{true, false}, {false, false}, {false, true}, {true, true},
                                {true, false}, {false, false}, {false, true}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(PageMarksOf(t.list, i), expected[i]) << i;
    EXPECT_EQ(t.Of(i).LeftFrame->Marked(), expected[i].Start) << i;
    EXPECT_EQ(t.Of(i).RightFrame->Marked(), expected[i].End) << i;
  }
  // A one-picture page has both side bars red; other bars keep the mount's shades.
  const QRgb red = qRgb(255, 0, 0);
  EXPECT_EQ(t.Of(3).LeftFrame->grab().toImage().pixel(0, 50), red);
  EXPECT_EQ(t.Of(3).RightFrame->grab().toImage().pixel(11, 50), red);
  EXPECT_NE(t.Of(1).RightFrame->grab().toImage().pixel(11, 50), red);
  EXPECT_EQ(t.Of(1).LeftFrame->Tag(), 1);
  EXPECT_EQ(t.Of(1).RightFrame->Tag(), 2);
  EXPECT_EQ(t.Of(1).TopFrame->Tag(), -2);

  // Cells stand relative to the visible area, which scrolls over the rows' extent.
  t.view->setGeometry(0, 0, 1000, 200);
  t.table->ArrangeLightTable(0, 6);
  EXPECT_EQ(t.view->Range(Qt::Vertical), 3 + 2 * 150);
  t.view->SetPosition(Qt::Vertical, 40);
  EXPECT_EQ(t.Thumb(6)->pos(), QPoint(15, 125));
  t.table->ArrangeLightTable(0, 6);
  EXPECT_EQ(t.Thumb(6)->pos(), QPoint(15, 125));
}

TEST(LightTable, ThumbColumnSelectsOneAndLabelsEachPage) {
  Table t({2, 1});
  t.Select({1, 2});
  t.table->DetachControls();
  EXPECT_TRUE(t.Of(0).LeftFrame->isHidden());
  int clicked = -1;
  const Subscription clicks = t.list.OnPageLabelClick.Connect([&] { clicked = t.table->SenderTag(); });
  t.table->PrepareThumbColumn(0, 2, nullptr);
  t.table->ArrangeThumbColumn(0, 2);
  EXPECT_EQ(t.Selected(), std::vector<int>{1});
  EXPECT_EQ(t.Thumb(0)->size(), QSize(100, 75));
  EXPECT_EQ(t.table->PageLabel(1)->geometry(), QRect(4, 190, 100, 20));
  EXPECT_EQ(t.table->PageLabel(1)->Caption(), "2");
  EXPECT_EQ(t.Thumb(2)->pos(), QPoint(4, 215));
  EXPECT_TRUE(t.Of(0).LeftFrame->isHidden());
  t.table->PageLabel(1)->Events.OnClick();
  EXPECT_EQ(clicked, 1);
}

TEST(LightTable, FreedPicturesTakeTheirControlsAlong) {
  Table t({1, 1, 1});
  const int before = int(t.view->Client()->children().size());
  t.list.RemovePicture(1).reset();
  EXPECT_EQ(int(t.view->Client()->children().size()), before - 5);
  t.table->ArrangeLightTable(0, 1);
  EXPECT_EQ(t.Order(), "0 2");
  t.window.grab();
}

TEST(LightTable, ClosingFreesItsControlsAndKeepsWhatElseTheViewHolds) {
  Table t({2, 1, 3});
  auto* shown = new QLabel("shown", t.view->Client());
  shown->setGeometry(10, 20, 50, 15);
  shown->show();
  auto* hidden = new QLabel("hidden", t.view->Client());
  hidden->hide();
  QPointer<QWidget> thumb = t.Thumb(0);
  // A second light table of the same list on the same view keeps its controls.
  auto second = std::make_unique<TLightTable>(&t.list, t.view);
  second->PrepareLightTable(0, 5, nullptr);
  for (int i = 0; i < 6; ++i) second->Thumb(i);
  QPointer<QWidget> secondThumb = second->Thumb(0);
  ASSERT_TRUE(secondThumb);

  t.table.reset();
  EXPECT_TRUE(thumb.isNull());
  QWidget* client = t.view->Client();
  EXPECT_EQ(shown->parentWidget(), client);
  EXPECT_EQ(shown->geometry(), QRect(10, 20, 50, 15));
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(hidden->parentWidget(), client);
  EXPECT_TRUE(hidden->isHidden());
  ASSERT_TRUE(secondThumb);
  EXPECT_EQ(secondThumb->parentWidget(), client);
  EXPECT_EQ(int(client->children().size()), 2 + 6 * 5);

  // The view goes on serving: the other table arranges and scrolls on it.
  second->ArrangeLightTable(0, 5);
  QApplication::processEvents();
  EXPECT_TRUE(secondThumb->isVisible());
  EXPECT_GT(t.view->Range(Qt::Vertical), 0);
  second.reset();
  EXPECT_TRUE(secondThumb.isNull());
  EXPECT_EQ(int(t.view->Client()->children().size()), 2);
}

TEST(LightTable, TwoViewsOfOneListGoInEitherOrder) {
  // Each view drops the controls of a freed picture, however many views listen and
  // whichever goes first; a view that went hears nothing more.
  for (bool firstGoesFirst : {true, false}) {
    SCOPED_TRACE(firstGoesFirst ? "first view goes first" : "second view goes first");
    Table t({1, 1, 1, 1});
    QWidget otherWindow;
    auto* otherView = new TBackBmpScrollbox(&otherWindow);
    auto other = std::make_unique<TLightTable>(&t.list, otherView);
    other->PrepareLightTable(0, 3, nullptr);
    other->ArrangeLightTable(0, 3);
    for (int i = 0; i < 4; ++i) other->Thumb(i);  // the hidden view shows too few to make them all
    const int ours = int(t.view->Client()->children().size());
    const int theirs = int(otherView->Client()->children().size());

    t.list.RemovePicture(0).reset();
    EXPECT_EQ(int(t.view->Client()->children().size()), ours - 5);
    EXPECT_EQ(int(otherView->Client()->children().size()), theirs - 5);

    QWidget* remainingView = firstGoesFirst ? otherView->Client() : t.view->Client();
    const int remaining = int(remainingView->children().size());
    if (firstGoesFirst)
      t.table.reset();
    else
      other.reset();
    t.list.RemovePicture(0).reset();
    EXPECT_EQ(int(remainingView->children().size()), remaining - 5);
    EXPECT_EQ(t.list.OnPictureFreed.Count(), 1);
    other.reset();
  }
}

TEST(LightTable, RightClickOffersTheSelectionMenuOnlyOnASelectionOfSeveral) {
  Table t({1, 1, 1, 1});
  QMenu single, multi;
  t.table->PopupMenu = &single;
  t.table->SelectionPopupMenu = &multi;
  auto menuOf = [&](int i) { return t.table->PopupMenuOf(t.list.GetPicture(i)->Thumb); };

  EXPECT_EQ(menuOf(2), &single);
  t.Select({2, 0});
  EXPECT_EQ(menuOf(0), &multi);
  EXPECT_EQ(menuOf(2), &multi);
  EXPECT_EQ(menuOf(1), &single);
  t.list.Deselect(&t.list.GetPicture(0)->Thumb);
  EXPECT_EQ(menuOf(2), &single);  // a single selection offers the single-picture menu again
  EXPECT_EQ(menuOf(0), &single);

  // The thumb opens the chosen menu and tells it which picture it was opened on.
  t.Select({1, 3});
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), t.Centre(t.Thumb(3)));
  QApplication::sendEvent(t.Thumb(3), &click);
  EXPECT_TRUE(multi.isVisible());
  EXPECT_FALSE(single.isVisible());
  EXPECT_EQ(multi.property("PopupComponentTag").toInt(), 3);
  multi.hide();

  // In the thumbnail column no menu is offered.
  t.table->PrepareThumbColumn(0, 3, nullptr);
  t.table->ArrangeThumbColumn(0, 3);
  QApplication::sendEvent(t.Thumb(1), &click);
  EXPECT_FALSE(multi.isVisible());
  EXPECT_FALSE(single.isVisible());

  // A menu that went before the table is not offered.
  auto gone = std::make_unique<QMenu>();
  t.table->PopupMenu = gone.get();
  gone.reset();
  EXPECT_EQ(menuOf(2), nullptr);
}

// ---------------------------------------------------------------- mouse

TEST(LightTable, SelectionByMouse) {
  Table t({8});
  t.table->ThumbMouseDown(t.Thumb(2), ssRight, t.Centre(t.Thumb(2)));
  EXPECT_EQ(t.Selected(), std::vector<int>{2});
  EXPECT_EQ(t.table->AnchorIndex(), 2);
  EXPECT_TRUE(t.list.GetPicture(2)->Thumb.Focused);

  t.table->ThumbMouseDown(t.Thumb(5), ssShift | ssLeft, QPoint());
  EXPECT_EQ(t.Selected(), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_FALSE(t.table->HasAnchor());

  t.table->ThumbMouseDown(t.Thumb(3), ssCtrl | ssLeft, QPoint());
  t.table->ThumbMouseDown(t.Thumb(7), ssCtrl | ssLeft, QPoint());
  EXPECT_EQ(t.Selected(), (std::vector<int>{2, 4, 5, 7}));
  EXPECT_FALSE(t.list.GetPicture(3)->Thumb.Marked);

  // Shift without an anchor starts one; other combinations do nothing.
  t.table->ThumbMouseDown(t.Thumb(6), ssShift | ssLeft, QPoint());
  EXPECT_EQ(t.Selected(), std::vector<int>{6});
  t.table->ThumbMouseDown(t.Thumb(1), ssCtrl | ssShift | ssLeft, QPoint());
  t.table->ThumbMouseDown(t.Thumb(1), ssLeft | ssRight, QPoint());
  EXPECT_EQ(t.Selected(), std::vector<int>{6});

  // A selected thumb pressed alone keeps the selection and starts dragging all of it.
  t.table->ThumbMouseDown(t.Thumb(0), ssCtrl | ssLeft, QPoint());
  t.table->ThumbMouseDown(t.Thumb(6), ssLeft, t.Centre(t.Thumb(6)));
  EXPECT_EQ(t.Selected(), (std::vector<int>{0, 6}));
  EXPECT_TRUE(DragManager::Instance().Dragging());
  EXPECT_EQ(t.table->DragRects().size(), 2);
  DragManager::Instance().Cancel();
  EXPECT_TRUE(t.table->DragRects().isEmpty());
  EXPECT_TRUE(ScreenRectsOverlay::Instance().Outlines().isEmpty());
}

TEST(LightTable, CtrlClickOnASideBarBreaksAndJoinsPages) {
  Table t({4, 2});
  struct Step {
    int picture;
    bool right;
    int shift;
    std::string pages;
    int changes;
  } steps[] = {
      {5, true, ssCtrl | ssLeft, "(0-3)(4-5)", 0},  // after the last picture
      {0, false, ssCtrl | ssLeft, "(0-3)(4-5)", 0},  // before the first
      {1, true, ssLeft, "(0-3)(4-5)", 0},            // Ctrl is needed
      {1, true, ssCtrl | ssLeft, "(0-1)(2-3)(4-5)", 1},
      {2, false, ssCtrl | ssLeft, "(0-3)(4-5)", 2},  // the same gap joins again
      {3, true, ssCtrl | ssLeft, "(0-3)(4-5)", 2},   // a full page takes no more
  };
  for (const Step& s : steps) {
    TSlideframe* bar = s.right ? t.Of(s.picture).RightFrame : t.Of(s.picture).LeftFrame;
    t.table->FrameMouseDown(bar, s.shift);
    EXPECT_EQ(t.Pages(), s.pages) << s.picture;
    EXPECT_EQ(t.changes, s.changes) << s.picture;
  }
  EXPECT_TRUE(t.Of(1).RightFrame->Marked() == false && t.Of(3).RightFrame->Marked());
}

// ---------------------------------------------------------------- dropping

TEST(LightTable, DroppingThreePicturesBehindTheFirst) {
  Table t({8});
  t.Select({2, 5, 7});
  t.table->DropOnFrame(t.Of(0).RightFrame, t.Thumb(5));
  EXPECT_EQ(t.Order(), "0 2 5 7 1 3 4 6");
  EXPECT_EQ(t.Pages(), "(0)(1)(2)(3)(4-7)");
  EXPECT_EQ(t.changes, 1);
  EXPECT_EQ(t.Selected(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(t.Thumb(1)->State()->Tag, 1);
  EXPECT_EQ(t.list.CheckInvariants(), "");
  // The controls went with their pictures.
  EXPECT_EQ(t.Of(3).Caption->Caption(), "[4]  p7.jpg");
}

TEST(LightTable, DropsThatMoveNothingRaiseNoChange) {
  Table t({4});
  t.Select({2});
  t.table->DropOnFrame(t.Of(2).LeftFrame, t.Thumb(2));
  t.table->DropOnFrame(t.Of(2).RightFrame, t.Thumb(2));
  t.table->DropOnFrame(t.Of(1).RightFrame, t.Thumb(2));  // the same gap seen from the left
  t.table->DropOnThumb(t.Thumb(2), t.Thumb(2));
  t.Select({1, 2});
  t.table->DropOnFrame(t.Of(1).RightFrame, t.Thumb(1));
  EXPECT_EQ(t.Order(), "0 1 2 3");
  EXPECT_EQ(t.Pages(), "(0-3)");
  EXPECT_EQ(t.changes, 0);

  t.Select({3});
  t.table->DropOnThumb(t.Thumb(0), t.Thumb(3));
  EXPECT_EQ(t.Order(), "3 1 2 0");
  EXPECT_EQ(t.Pages(), "(0-3)");
  EXPECT_EQ(t.changes, 1);
}

TEST(LightTable, DraggingWithTheMouse) {
  Table t({6});
  DragManager& drag = DragManager::Instance();
  // Onto a thumb: swapped, with the exchange cursor while over it.
  t.table->ThumbMouseDown(t.Thumb(4), ssLeft, t.Centre(t.Thumb(4)));
  drag.DragTo(t.Centre(t.Thumb(1)));
  EXPECT_EQ(QApplication::overrideCursor()->pixmap().cacheKey(), ExchangeCursor().pixmap().cacheKey());
  EXPECT_EQ(t.table->DragOffset(), t.Centre(t.Thumb(1)) - t.Centre(t.Thumb(4)));
  drag.Drop(t.Centre(t.Thumb(1)));
  EXPECT_EQ(t.Order(), "0 4 2 3 1 5");
  EXPECT_FALSE(drag.Dragging());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Over the top bar nothing is accepted; onto the right bar of picture 2 it moves there.
  t.table->ThumbMouseDown(t.Thumb(5), ssLeft, t.Centre(t.Thumb(5)));
  drag.DragTo(t.Centre(t.Of(0).TopFrame));
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ForbiddenCursor);
  drag.Drop(t.Centre(t.Of(2).RightFrame));
  EXPECT_EQ(t.Order(), "0 4 2 5 3 1");
  EXPECT_EQ(t.Pages(), "(0-2)(3)(4-5)");
  EXPECT_EQ(t.changes, 2);

  // Onto the empty view the drag only ends.
  t.table->ThumbMouseDown(t.Thumb(0), ssLeft, t.Centre(t.Thumb(0)));
  drag.Drop(t.view->Client()->mapToGlobal(QPoint(900, 500)));
  EXPECT_EQ(t.Order(), "0 4 2 5 3 1");
  EXPECT_EQ(t.changes, 2);
  EXPECT_TRUE(ScreenRectsOverlay::Instance().Outlines().isEmpty());
}

TEST(LightTable, DraggingNearTheBottomScrollsAStepAtATime) {
  Table t({60}, QSize(1000, 400));
  ManualClock clock;
  ScopedFakeTime fake(clock);
  const QPoint start = t.Centre(t.Thumb(0));
  t.table->ThumbMouseDown(t.Thumb(0), ssLeft, start);
  const QPoint nearBottom = t.view->Client()->mapToGlobal(QPoint(500, t.view->ClientHeight() - 10));
  DragManager::Instance().DragTo(nearBottom);
  EXPECT_EQ(t.view->Position(Qt::Vertical), 25);
  EXPECT_EQ(clock.Sleeps, std::vector<uint32_t>{100});
  EXPECT_EQ(t.table->MouseDownPoint(), start - QPoint(0, 25));
  // The outlines follow the thumbs, which moved up with the contents.
  EXPECT_EQ(t.table->DragRects().front().topLeft(),
            t.Thumb(0)->mapToGlobal(QPoint(0, 0)) + nearBottom - t.table->MouseDownPoint());
  DragManager::Instance().DragTo(t.view->Client()->mapToGlobal(QPoint(500, 10)));
  EXPECT_EQ(t.view->Position(Qt::Vertical), 0);
  DragManager::Instance().Cancel();
}

// A large album has controls only for the cells near the shown area; the range, scrolling,
// the arrow keys and drops work on the whole album all the same.
TEST(LightTable, ALargeAlbumHasControlsOnlyNearTheShownArea) {
  Table t(std::vector<int>(100, 4));  // 400 pictures, six cells a row, 67 rows 150 apart
  const int rows = (400 + 5) / 6;
  EXPECT_EQ(t.view->Range(Qt::Vertical), 3 + rows * 150);
  // A screen of 600 pixels and one below it: the rows reaching into 0 .. 1199.
  EXPECT_EQ(t.table->ControlCount(), 8 * 6);
  QPointer<QWidget> first = t.Thumb(0);
  EXPECT_EQ(t.table->RowStep(0, true), 6);
  EXPECT_EQ(t.table->RowStep(398, false), 392);
  EXPECT_EQ(t.table->ControlCount(), 8 * 6);

  // At the bottom the last cells have controls at their places, and the first ones went.
  t.view->SetPosition(Qt::Vertical, t.view->MaxPosition(Qt::Vertical));
  const int top = t.view->Position(Qt::Vertical);
  EXPECT_EQ(top, 3 + rows * 150 - t.view->ClientHeight());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_LE(t.table->ControlCount(), 13 * 6);
  EXPECT_EQ(t.Thumb(399)->pos(), QPoint(3 + 3 * 157 + 12, 3 + 66 * 150 + 12 - top));
  EXPECT_EQ(t.Of(399).Caption->Caption(), "[400]  p399.jpg");
  // A cell far from the view asked for stands where the arrangement puts it.
  EXPECT_EQ(t.Thumb(7)->pos(), QPoint(3 + 157 + 12, 153 + 12 - top));

  // Two pictures dropped on a gap near the bottom land there, and the cells show them.
  t.Select({395, 396});
  t.table->DropOnFrame(t.Of(390).LeftFrame, t.Thumb(395));
  const std::string order = t.Order();
  EXPECT_EQ(order.substr(order.find(" 389 ") + 1), "389 395 396 390 391 392 393 394 397 398 399");
  EXPECT_EQ(t.Of(390).Caption->Caption(), "[391]  p395.jpg");
  EXPECT_EQ(t.Thumb(392)->pos(), QPoint(3 + 2 * 157 + 12, 3 + 65 * 150 + 12 - top));
  EXPECT_EQ(t.list.CheckInvariants(), "");

  // Taken off the view, the light table leaves the range to the view's children again.
  t.table->DetachControls();
  QApplication::processEvents();
  EXPECT_EQ(t.view->Range(Qt::Vertical), 0);
}

// The column of a large album, too, has controls only near the shown area, and they stand,
// scroll and label their pages as a column of every picture's controls would.
TEST(LightTable, ALargeColumnHasControlsOnlyNearTheShownArea) {
  Table t(std::vector<int>(100, 4));  // 400 pictures: a page is a label of 25 and four thumbs of 80
  int clicked = -1;
  const Subscription clicks = t.list.OnPageLabelClick.Connect([&] { clicked = t.table->SenderTag(); });
  t.table->DetachControls();
  t.table->PrepareThumbColumn(0, 399, nullptr);
  t.table->ArrangeThumbColumn(0, 399);
  EXPECT_EQ(t.view->Range(Qt::Vertical), 100 * 345);
  EXPECT_EQ(t.view->Range(Qt::Horizontal), 104);
  // A screen of 600 pixels and one below it: pages 0 to 2 and two thumbs of page 3, which
  // the light table's 48 (hidden) include.
  EXPECT_EQ(t.table->ControlCount(), 48);

  // Every thumb and label in sight is shown where the column puts it.
  auto expectInSight = [&](const char* where) {
    const int top = t.view->Position(Qt::Vertical);
    for (int i = 0; i < 400; ++i) {
      const int y = i / 4 * 345 + 30 + i % 4 * 80 - top;
      if (y + 75 <= 0 || y >= 600) continue;
      EXPECT_TRUE(t.Thumb(i)->isVisible()) << where << " " << i;
      EXPECT_EQ(t.Thumb(i)->geometry(), QRect(4, y, 100, 75)) << where << " " << i;
      if (i % 4 == 0 && y - 5 > 0) {
        EXPECT_TRUE(t.table->PageLabel(i / 4)->isVisible()) << where << " " << i;
        EXPECT_EQ(t.table->PageLabel(i / 4)->geometry(), QRect(4, y - 25, 100, 20)) << where << " " << i;
      }
    }
  };
  expectInSight("at the top");
  QPointer<QWidget> first = t.Thumb(0);
  // A row of the column is a picture; stepping makes no controls.
  const int made = t.table->ControlCount();
  EXPECT_EQ(t.table->RowStep(300, true), 301);
  EXPECT_EQ(t.table->RowStep(300, false), 299);
  EXPECT_EQ(t.table->ControlCount(), made);

  t.view->SetPosition(Qt::Vertical, 17000);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_LE(t.table->ControlCount(), 48 + 24);
  expectInSight("in the middle");
  // A thumb far from the view asked for stands where the column puts it.
  EXPECT_EQ(t.Thumb(7)->pos(), QPoint(4, 345 + 30 + 3 * 80 - 17000));
  t.table->PageLabel(50)->Events.OnClick();
  EXPECT_EQ(clicked, 50);

  t.view->SetPosition(Qt::Vertical, t.view->MaxPosition(Qt::Vertical));
  expectInSight("at the bottom");
  EXPECT_EQ(t.Thumb(399)->geometry().bottom() + 1, t.view->ClientHeight());

  // A picture taken into the page before loses its label to the picture after it.
  t.list.ExtendPage(98);
  t.table->ArrangeThumbColumn(0, 399);
  EXPECT_EQ(t.view->Range(Qt::Vertical), 100 * 345);
  EXPECT_EQ(t.Thumb(396)->y(), t.Thumb(395)->y() + 80);
  EXPECT_TRUE(t.table->PageLabel(99)->isVisible());
  EXPECT_EQ(t.table->PageLabel(99)->y(), t.Thumb(397)->y() - 25);

  // A page gone before the next arrangement takes its label along when the view scrolls.
  for (int i = 0; i < 3; ++i) t.list.ExtendPage(98);
  ASSERT_EQ(t.list.GetPageCount(), 99);
  t.view->SetPosition(Qt::Vertical, t.view->Position(Qt::Vertical) - 100);
  t.table->ArrangeThumbColumn(0, 399);
  EXPECT_EQ(t.table->PageLabel(99), nullptr);
  EXPECT_EQ(t.view->Range(Qt::Vertical), 100 * 345 - 25);

  // Back on the light table no label stands, and its cells have controls as before.
  t.table->PrepareLightTable(0, 399, nullptr);
  t.table->ArrangeLightTable(0, 399);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  int labels = 0;
  for (const TFrameLabel* label : t.view->Client()->findChildren<TFrameLabel*>()) labels += label->isVisible();
  EXPECT_EQ(labels, 0);
  EXPECT_EQ(t.Of(399).Caption->isVisible(), true);
  EXPECT_LE(t.table->ControlCount(), 48 + 24 + 13 * 6);
}
