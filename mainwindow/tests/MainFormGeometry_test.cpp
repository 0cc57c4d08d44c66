// The page's scroll bars in the main window over small albums in a sandbox: when they
// stand, what scrolling moves (and what it leaves), the background that scrolls with the
// page, the wheel, and what the next page show and the light table do to the positions.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPrinter>
#include <QLabel>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "album/Picturelist.h"
#include "export/tests/PdfPages.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/PrintLayout.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "platform/Rounding.h"
#include "testsupport/TestSupport.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static PageControls& Controls(TMainForm& Form) { return Form.Page; }
  static auto& Arrangement(TMainForm& Form) { return Form.Arrangement; }
  static void Show(TMainForm& Form, int Index) {
    Form.acShowImageExecute(&Form.Document.Picturelist->GetPicture(Index)->Thumb, {.Force = true});
  }
  static int PageWidth(const TMainForm& Form) { return Form.PageWidth(); }
  static void FormResize(TMainForm& Form) { Form.FormResize(); }
  static void LightTable(TMainForm& Form) { Form.acLightTableExecute(); }
  static AlbumSettings& Album(TMainForm& Form) { return Form.Album; }
  static bool ApplyPageSize(TMainForm& Form, const PageSizeValues& Values) { return Form.ApplyPageSize(Values); }
  static QSize Page(const TMainForm& Form) { return {Form.PageWidth(), Form.PageHeight()}; }
  // The client image the first page prints as.
  static QSize PrintedSize(TMainForm& Form) { return Form.Exports().PrintedClientOf(Form.Exports().SheetScenes(1, 0)).Size; }
  // Lays the window out as a capture for the printer does (Capture), or back as it was:
  // the thumbnail column narrower by its scroll bar, whose room goes to the page, while the
  // page's own bars keep their width. The column's thumbnails are narrowed for it: only
  // the page is looked at.
  static void LayOutForCapture(TMainForm& Form, bool Capture) {
    Form.Album.ThumbSize += Capture ? -Form.Arrangement.ScrollBarWidth : Form.Arrangement.ScrollBarWidth;
    Form.Arrangement.ForceRearrange = true;
    Form.ArrangeStrip();
    Form.RelayoutAfterResize();
  }
};
}  // namespace velmora

using namespace velmora;

namespace {

class PageScroll : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> window;

  TPicturelist& List() { return *MainFormProbe::Document(*window).Picturelist; }
  PageControls& Page() { return MainFormProbe::Controls(*window); }
  auto& Arrangement() { return MainFormProbe::Arrangement(*window); }
  QScrollBar* Horz() { return Page().HorzScrollBar; }
  QScrollBar* Vert() { return Page().VertScrollBar; }
  bool Stands(QWidget* w) { return w->isVisibleTo(window.get()); }

  // A fixed-size album of Count one-picture pages, shown in a 900 x 700 window; Adjust
  // (when given) sets further services.
  void Open(int Count, const std::function<void(MainFormServices&)>& Adjust = {}) {
    window = MakeSandboxWindow({}, Adjust);
    window->resize(900, 700);
    window->show();
    window->OpenAlbum(test::MakeAlbum(temp.Path(), {"fixed.alb", Count, 320, 240, 1}));
    ASSERT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*window).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    }));
    window->MenuItem("Fixed2")->trigger();
    ASSERT_FALSE(List().Scaled);
  }
  // A scaled album of two pictures whose pages keep 4:3, shown in a window of Size.
  void OpenKept(QSize Size) {
    window = MakeSandboxWindow();
    window->resize(Size);
    window->show();
    window->OpenAlbum(test::MakeAlbum(temp.Path(), {"kept.alb", 2, 400, 300, 1}));
    ASSERT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*window).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    }));
    MainFormProbe::Album(*window).KeepAspect = true;
    MainFormProbe::Album(*window).PageAspect = 4.0f / 3.0f;
  }
  // Puts picture Index Beyond pixels right of the page's right edge (fixed units).
  void PlaceBeyondThePage(int Index, int Beyond) {
    TPictureObject& p = *List().GetPicture(Index);
    p.NeedsLayout = false;
    p.Left = float(MainFormProbe::PageWidth(*window) + Beyond);
    p.Top = 40;
    p.Width = 200;
    p.Height = 150;
  }
  // The background alone, as the client area paints it.
  QImage Background() {
    QImage image(Page().ClientArea->size(), QImage::Format_RGB32);
    Page().ClientArea->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
  }
};

TEST_F(PageScroll, ABoxBeyondThePageGetsABarThatMovesThePageOnly) {
  Open(2);
  PlaceBeyondThePage(0, 300);
  MainFormProbe::Show(*window, 0);
  ASSERT_TRUE(Stands(Horz()));
  EXPECT_FALSE(Stands(Vert()));
  ASSERT_GE(Horz()->maximum(), 300);
  // The bar's room is not client: the thumbnail column and the page-turn buttons end above it.
  const QSize area = Page().ClientArea->size();
  EXPECT_EQ(window->ClientSize(), QSize(area.width(), area.height() - 17));
  EXPECT_EQ(window->GetFullClientSize(), area);
  EXPECT_EQ(Horz()->geometry(), QRect(0, area.height() - 17, area.width(), 17));
  EXPECT_EQ(Page().Scrollbox1->geometry().bottom(), area.height() - 17 - 1);
  EXPECT_LE(Page().BitBtn2->geometry().bottom(), area.height() - 17);

  const PageControls::SlotControl& slot = Page().SlotControls[0];
  struct Moved {
    const char* name;
    QWidget* control;
    bool scrolls;
    QPoint before;
  } controls[] = {
      {"picture", slot.Image, true, {}},
      {"description", slot.Descriptionlabel, true, {}},
      {"bevel", slot.Bevel, true, {}},
      {"title", Page().Label1, true, {}},
      {"title shadow", Page().TitleShadowLabel, true, {}},
      {"page number", Page().Label3, true, {}},
      {"thumbnail column", Page().Scrollbox1, false, {}},
      {"next-page button", Page().BitBtn2, false, {}},
      {"border bevel", Page().BorderBevel, false, {}},
  };
  for (Moved& m : controls) m.before = m.control->pos();
  // Scrolling shows what was rendered: no picture is decoded again.
  TBitmap marker(3, 3, pf24bit);
  slot.Image->SetBitmap(&marker);

  const int n = 120;
  Horz()->setValue(n);
  EXPECT_EQ(Arrangement().ScrollPosition, QPoint(n, 0));
  for (const Moved& m : controls)
    EXPECT_EQ(m.control->pos(), m.before - (m.scrolls ? QPoint(n, 0) : QPoint())) << m.name;
  ASSERT_NE(slot.Image->Bitmap(), nullptr);
  EXPECT_EQ(slot.Image->Bitmap()->Width(), 3);
  // A page scrolled under the column, the buttons and the bars stays behind them.
  const QObjectList& order = Page().ClientArea->children();
  for (QWidget* front : std::initializer_list<QWidget*>{Page().Scrollbox1, Page().BitBtn2, Horz()})
    EXPECT_GT(order.indexOf(front), order.indexOf(slot.Image)) << front->objectName().toStdString();

  // Back to the start: everything where it was.
  Horz()->setValue(0);
  for (const Moved& m : controls) EXPECT_EQ(m.control->pos(), m.before) << m.name;
}

TEST_F(PageScroll, TheNextPageKeepsThePositionItsRangeAllows) {
  Open(3);
  PlaceBeyondThePage(0, 300);
  PlaceBeyondThePage(1, 100);
  MainFormProbe::Show(*window, 0);
  Horz()->setValue(Horz()->maximum());
  const int far = Horz()->value();
  struct Step {
    const char* name;
    int picture;
    bool bar;
  } steps[] = {
      {"a page reaching less far: pulled back to its end", 1, true},
      {"a page inside the window: no bar, no scroll", 2, false},
  };
  for (const Step& s : steps) {
    MainFormProbe::Show(*window, s.picture);
    EXPECT_EQ(Stands(Horz()), s.bar) << s.name;
    const int position = Arrangement().ScrollPosition.x();
    EXPECT_EQ(position, Horz()->value()) << s.name;
    EXPECT_EQ(position > 0, s.bar) << s.name;
    EXPECT_LT(position, far) << s.name;
    // The picture stands where its placement says, at the position the page ended at.
    const TPictureObject& p = *List().GetPicture(s.picture);
    EXPECT_EQ(Page().SlotControls[0].Image->x(), window->PageLeft() + Round(p.Left) - position) << s.name;
    // The page number stands at the right edge of what is seen, scrolled or not.
    const QRect number = Page().Label3->geometry();
    EXPECT_TRUE(QRect(QPoint(), window->ClientSize()).contains(number)) << s.name;
    EXPECT_GT(number.x(), window->ClientSize().width() - 60) << s.name;
  }
}

TEST_F(PageScroll, TheBackgroundAndTheShadowFramesScrollWithThePage) {
  Open(1);
  // A texture that differs at every pixel of a tile.
  QImage texture(64, 48, QImage::Format_RGB32);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) texture.setPixel(x, y, qRgb(x * 4, y * 5, (x + y) * 2));
  Page().Backholder = TBitmap(texture);
  PlaceBeyondThePage(0, 300);
  MainFormProbe::Show(*window, 0);
  ASSERT_TRUE(Stands(Horz()));
  const QImage before = Background();
  const int n = 37;
  Horz()->setValue(n);
  const QImage after = Background();
  const int left = window->PageLeft();
  for (int y : {0, 100, 300})
    for (int x : {left + 5, left + 200, left + 400})
      EXPECT_EQ(after.pixel(x, y), before.pixel(x + n, y)) << x << "," << y;
  for (const PageControls::SlotControl& s : Page().SlotControls) {
    EXPECT_EQ(s.PictureBorder->ParentX, left - n);
    EXPECT_EQ(s.PictureBorder->ParentY, 0);
  }
}

// Printed, the window gives its whole page, from the page's corner, whatever part of it
// is scrolled into view: a picture beyond the window's edge is on the sheet where the
// page has it, and the sheet keeps the shape of the whole page. The page is the one the
// window lays out for a capture: the thumbnail column without its scroll bar, the page's
// own bars where that page needs them: a picture reaching past the window's edge by less
// than the column's bar has no bar to scroll to it there, and the page takes the height the
// bar left.
TEST_F(PageScroll, PrintingGivesTheWholePageFromItsCornerWhereverItIsScrolled) {
  // What the window holds, laid out for a capture, while the preview is up.
  struct Seen {
    QSize client;
    ScrollRanges range;
    QPoint position;
    QRect picture;
    QImage look;
    bool horizontalBar;
  } seen;
  Open(1, [&](MainFormServices& s) {
    s.runModal = [&](QDialog&) {
      const QPoint scrolled = Arrangement().ScrollPosition;
      const auto layOut = [&](bool Capture) {
        MainFormProbe::LayOutForCapture(*window, Capture);
        Horz()->setValue(scrolled.x());
        Vert()->setValue(scrolled.y());
      };
      layOut(true);
      const PageControls::SlotControl& slot = Page().SlotControls[0];
      seen = {window->ClientSize(), Arrangement().ScrollRange, Arrangement().ScrollPosition, slot.Image->geometry(),
              slot.Image->grab().toImage(), Stands(Horz())};
      layOut(false);
      return int(QDialog::Accepted);
    };
  });
  struct Case {
    const char* name;
    QPointF place;  // the picture's, in page units
    bool toTheEnd;  // scrolled as far as the bars go
    bool beyondTheCapture;  // out of the client laid out for the capture too
  } cases[] = {
      {"beyond the right edge, not scrolled", {float(MainFormProbe::PageWidth(*window) + 300), 40}, false, true},
      {"beyond the right edge, scrolled to it", {float(MainFormProbe::PageWidth(*window) + 300), 40}, true, true},
      {"below the bottom edge, scrolled to it", {60, 900}, true, true},
      {"past the right edge by less than the column's bar", {float(MainFormProbe::PageWidth(*window) - 200 + 6), 40},
       false, false},
  };
  QImage previous;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPictureObject& p = *List().GetPicture(0);
    p.NeedsLayout = false;
    p.Left = float(c.place.x());
    p.Top = float(c.place.y());
    p.Width = 200;
    p.Height = 150;
    // Its description within the picture's width, reaching no further.
    if (!c.beyondTheCapture) {
      p.DescLeft = 0;
      p.DescWidth = 100;
    }
    MainFormProbe::Show(*window, 0);
    ASSERT_TRUE(Stands(Horz()) || Stands(Vert()));
    if (c.toTheEnd) {
      Horz()->setValue(Horz()->maximum());
      Vert()->setValue(Vert()->maximum());
    }
    const QPoint before = Arrangement().ScrollPosition;
    ASSERT_EQ(before != QPoint(), c.toTheEnd);

    QPrinter& printer = window->Printer();
    const QString pdf = temp.File(QString("scrolled-%1.pdf").arg(&c - cases));
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setResolution(96);
    printer.setFullPage(true);
    ASSERT_TRUE(window->PrintPages(1));
    EXPECT_EQ(Arrangement().ScrollPosition, before);

    // The whole page, as far as the bars reached, and the picture at its place on it.
    const QSize content(std::max(seen.client.width(), seen.range.Horizontal),
                        std::max(seen.client.height(), seen.range.Vertical));
    const QRect onPage = seen.picture.translated(seen.position);
    ASSERT_TRUE(QRect(QPoint(), content).contains(onPage));
    ASSERT_EQ(QRect(QPoint(), seen.client).contains(onPage), !c.beyondTheCapture);
    if (!c.beyondTheCapture) { EXPECT_FALSE(seen.horizontalBar) << "a bar with nothing to scroll to"; }
    EXPECT_EQ(MainFormProbe::PrintedSize(*window), content);
    const auto pages = test::RenderPdfPages(pdf, 96);
    ASSERT_EQ(pages.size(), 1u);
    const QSize sheet = pages[0].size();
    const QPoint m = SheetMargins(sheet);
    const QRect area(m.x(), m.y(), sheet.width() - 2 * m.x(), sheet.height() - 2 * m.y());
    const QRect place = FitPage(area, double(content.width()) / content.height());
    const double scale = double(place.width()) / content.width();
    const QRect printed(place.left() + int(std::ceil(onPage.left() * scale)) + 1,
                        place.top() + int(std::ceil(onPage.top() * scale)) + 1, int(onPage.width() * scale) - 2,
                        int(onPage.height() * scale) - 2);
    const QImage expected = seen.look.scaled(QSize(int(onPage.width() * scale), int(onPage.height() * scale)),
                                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .copy(1, 1, printed.width(), printed.height());
    EXPECT_LT(test::DifferingShare(pages[0].copy(printed), expected, 48, 2), 0.05);
    // Scrolled or not, the same sheet.
    if (c.toTheEnd && &c != cases && c.place == (&c - 1)->place) {
      EXPECT_LT(test::DifferingShare(pages[0], previous, 8, 0), 0.001);
    }
    previous = pages[0];
  }
}

TEST_F(PageScroll, TheWheelScrollsThePageWhereABarStands) {
  Open(1);
  PlaceBeyondThePage(0, 300);
  MainFormProbe::Show(*window, 0);
  ASSERT_TRUE(Stands(Horz()));
  const int lines = QApplication::wheelScrollLines();
  const QPoint onPage(window->PageLeft() + 20, 20);
  const QPoint onColumn = Page().Scrollbox1->geometry().center();
  struct Turn {
    const char* name;
    QPoint at;
    Qt::KeyboardModifiers modifiers;
    bool passedOn;    // reaches the client area as a control under it passed it on
    QPoint position;  // after the turn
  } turns[] = {
      {"down over the page: no vertical bar, nothing", onPage, Qt::NoModifier, false, {0, 0}},
      {"Shift over the page: sideways", onPage, Qt::ShiftModifier, false, {lines * TMainForm::kPageLineStep, 0}},
      {"Shift over the thumbnail column: the page stays", onColumn, Qt::ShiftModifier, false,
       {lines * TMainForm::kPageLineStep, 0}},
      {"a turn the column passed on at its end: the page stays", onColumn, Qt::ShiftModifier, true,
       {lines * TMainForm::kPageLineStep, 0}},
  };
  for (const Turn& t : turns) {
    QWidget* target = t.passedOn ? nullptr : Page().ClientArea->childAt(t.at);
    if (!target) target = Page().ClientArea;
    const QPointF local = target->mapFrom(Page().ClientArea, t.at);
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, t.modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
    EXPECT_EQ(Arrangement().ScrollPosition, t.position) << t.name;
  }
}

TEST_F(PageScroll, NoBarsNoScroll) {
  Open(1);
  PlaceBeyondThePage(0, 300);
  struct Case {
    const char* name;
    std::function<void()> hide;
  } cases[] = {
      {"bars hidden (a slide show)",
       [&] {
         Arrangement().ScrollBarsVisible = false;
         MainFormProbe::FormResize(*window);
       }},
      {"the light table", [&] { MainFormProbe::LightTable(*window); }},
      {"a window grown wider than the page reaches",
       [&] { window->resize(window->width() + MainFormProbe::PageWidth(*window) + 600, window->height()); }},
  };
  for (const Case& c : cases) {
    Arrangement().ScrollBarsVisible = true;
    MainFormProbe::Document(*window).LightTableView = false;
    MainFormProbe::Show(*window, 0);
    Horz()->setValue(50);
    const QPoint scrolled = Page().SlotControls[0].Image->pos();
    c.hide();
    EXPECT_FALSE(Stands(Horz())) << c.name;
    EXPECT_FALSE(Stands(Vert())) << c.name;
    EXPECT_EQ(Arrangement().ScrollPosition, QPoint(0, 0)) << c.name;
    EXPECT_EQ(Page().SlotControls[0].Image->pos(), scrolled + QPoint(50, 0)) << c.name;
    EXPECT_EQ(window->ClientSize(), Page().ClientArea->size()) << c.name;
  }
}

// The page size dialog with a kept aspect leaves the page area it asks for, whatever bar
// stood before, and no bar with nothing to scroll.
TEST_F(PageScroll, ThePageSizeDialogLeavesThePageAreaItAsksForWithoutBars) {
  struct Case {
    const char* name;
    QSize window;
    PageSizeValues values;
  } cases[] = {
      {"from a window wider than the page", {1200, 500}, {800, 600, "16", "12", true, true}},
      {"from a window narrower than the page", {600, 800}, {800, 600, "16", "12", true, true}},
      {"a wide page", {925, 700}, {900, 300, "36", "12", true, true}},
  };
  for (const Case& c : cases) {
    OpenKept(c.window);
    MainFormProbe::Show(*window, 0);
    ASSERT_TRUE(Stands(Horz()) || Stands(Vert())) << c.name;
    ASSERT_TRUE(MainFormProbe::ApplyPageSize(*window, c.values)) << c.name;
    test::PumpUntil([] { return false; }, 50);
    EXPECT_EQ(Page().ClientArea->size(), QSize(c.values.Width + 125, c.values.Height)) << c.name;
    EXPECT_EQ(MainFormProbe::Page(*window), QSize(c.values.Width, c.values.Height)) << c.name;
    EXPECT_FALSE(Stands(Horz())) << c.name;
    EXPECT_FALSE(Stands(Vert())) << c.name;
    EXPECT_EQ(Arrangement().ScrollRange, ScrollRanges{}) << c.name;
  }
}

// Wherever the window's edge stands, the ranges are those of the bars that stand: a bar
// that stands scrolls something.
TEST_F(PageScroll, AStandingBarAlwaysScrollsSomething) {
  OpenKept({900, 600});
  std::vector<QSize> sizes;
  for (int d = -40; d <= 40; ++d) sizes.insert(sizes.end(), {QSize(900, 600 + d), QSize(900 + d, 600)});
  for (const QSize size : sizes) {
    window->resize(size);
    MainFormProbe::Show(*window, 0);
    const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
    // The page beside the bars that stand reaches beyond what is seen of it.
    const QSize page = MainFormProbe::Page(*window), seen = window->ClientSize();
    if (Stands(Horz())) {
      EXPECT_GT(125 + page.width(), seen.width()) << at;
    }
    if (Stands(Vert())) {
      EXPECT_GT(page.height(), seen.height()) << at;
    }
    EXPECT_EQ(Stands(Horz()), Arrangement().ScrollRange.Horizontal > 0) << at;
    EXPECT_EQ(Stands(Vert()), Arrangement().ScrollRange.Vertical > 0) << at;
  }
}

// Every window opens inside the work area with its frame (the offscreen platform draws
// one of two pixels): the main window, an album's window bounds, and the others.
TEST_F(PageScroll, WindowsOpenInsideTheWorkAreaWithTheirFrames) {
  const QRect work = screen.WorkArea();  // 1280 x 994
  auto at = [](const QWidget& w) {
    const QRect r = w.frameGeometry();
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
  };
  window = MakeSandboxWindow();
  window->setGeometry(600, -10, 900, 1100);
  window->show();
  EXPECT_TRUE(work.contains(window->frameGeometry())) << at(*window);

  // An album saved larger than this screen: its bounds are the window's with the frame.
  const QString album = test::MakeAlbum(temp.Path(), {"large.alb", 1, 400, 300, 1});
  test::WriteAll(album, test::ReadAll(album) +
                            "[Dimensions]\r\nFormWidth=1587\r\nFormHeight=1100\r\nScreenHeight=1024\r\n");
  window->OpenAlbum(album);
  ASSERT_TRUE(test::PumpUntil([&] {
    auto& list = MainFormProbe::Document(*window).Picturelist;
    return list && list->GetIdle() && list->GetSelectedCount() > 0;
  }));
  EXPECT_TRUE(work.contains(window->frameGeometry())) << at(*window);
  EXPECT_EQ(window->frameGeometry().top(), work.top());

  // Another window shown beyond the work area's corner comes in.
  QDialog dialog(window.get());
  dialog.setGeometry(1200, 900, 400, 300);
  dialog.show();
  EXPECT_TRUE(work.contains(dialog.frameGeometry())) << at(dialog);
  EXPECT_EQ(dialog.size(), QSize(400, 300));
  dialog.hide();
}

}  // namespace
