// The main window's print, wallpaper and e-mail commands over small albums in a sandbox:
// sheets printed to PDF files and looked at with poppler, the print preview's sheet, and
// the desktop and mail programs replaced by stand-ins.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QComboBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "dialogs/EmailU.h"
#include "dialogs/WallpaperU.h"
#include "dialogs/cpgroupbutton.h"
#include "export/ImagePrintU.h"
#include "export/PrintPreviewU.h"
#include "export/PrnUtils.h"
#include "export/tests/PdfPages.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "foundations/ScrollBox.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/ExportController.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/PrintLayout.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "page/PageScene.h"
#include "testsupport/TestSupport.h"

namespace velmora {
struct MainFormProbe {
  static QSize PageSize(const TMainForm& Form) { return {Form.PageWidth(), Form.PageHeight()}; }
  static QSize PrintedSize(TMainForm& Form) { return Form.Exports().PrintedClientOf(Form.Exports().SheetScenes(1, 0)).Size; }
  static TPicturelist& List(TMainForm& Form) { return *Form.Document.Picturelist; }
  static ScrollBox* Column(TMainForm& Form) { return Form.Page.Scrollbox1; }
  // The column as the print paints it for page PageIndex, at the size of the column's view.
  static QImage PrintedColumn(TMainForm& Form, int PageIndex) {
    QImage image(Form.Page.Scrollbox1->viewport()->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    PaintThumbColumn(painter, *Form.Document.Picturelist, PageIndex, image.size(), Form.Exports().PrintedColumnLook());
    return image;
  }
  // The window's client as it paints itself, without the bevel round the page area, the
  // page-turn buttons and the thumbnail column's scroll bar.
  static QImage ClientGrab(TMainForm& Form) {
    std::vector<std::pair<QWidget*, bool>> hidden;
    std::vector<QWidget*> hide{Form.Page.BorderBevel, Form.Page.BitBtn1, Form.Page.BitBtn2};
    for (QScrollBar* bar : Form.Page.Scrollbox1->findChildren<QScrollBar*>()) hide.push_back(bar);
    for (QWidget* w : hide) {
      hidden.emplace_back(w, w->isVisible());
      w->hide();
    }
    const QImage grab = Form.Page.ClientArea->grab().toImage();
    for (auto& [w, shown] : hidden) w->setVisible(shown);
    return grab;
  }
  // The client as the window lays itself out for a capture (the thumbnail column's scroll
  // bar hidden and its room given to the page), laid out as before afterwards. The window
  // gives its page's bars the column bar's width: none may stand.
  static QImage CaptureGrab(TMainForm& Form) {
    const int bar = Form.Arrangement.ScrollBarWidth;
    auto relayout = [&](int Width) {
      Form.Arrangement.ScrollBarWidth = Width;
      Form.Arrangement.ForceRearrange = true;
      Form.ArrangeStrip();
      Form.RelayoutAfterResize();
      test::PumpUntil([] { return false; }, 300);
    };
    relayout(0);
    const bool pageBars = Form.Arrangement.HorzBarShown || Form.Arrangement.VertBarShown;
    const QImage grab = ClientGrab(Form);
    relayout(bar);
    return pageBars ? QImage() : grab;
  }
};
}  // namespace velmora

using namespace velmora;

namespace {

bool IsWhite(const QImage& Image, const QRect& Area) {
  for (int y = Area.top(); y <= Area.bottom(); y += 3)
    for (int x = Area.left(); x <= Area.right(); x += 3)
      if ((Image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return false;
  return true;
}

class PrintCommands : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> window;
  // What the modal windows were shown with, and how they are answered.
  QImage previewSheet;
  int previewAnswer = QDialog::Accepted;
  std::function<void(QDialog&)> answerDialog;
  QStringList wallpaperCalls;
  QString wallpaperProblem;
  // The printer set-up is the real dialog, answered through runModal.
  bool realPrinterSetup = false;

  void Open(const test::AlbumSpec& Recipe) {
    window = MakeSandboxWindow({}, [this](MainFormServices& s) {
      s.runModal = [this](QDialog& Dialog) {
        if (auto* preview = qobject_cast<TPrintPreviewForm*>(&Dialog)) {
          previewSheet = preview->BitmapContainer1->Bitmap()->Image().copy();
          return previewAnswer;
        }
        if (answerDialog) answerDialog(Dialog);
        // A dialog that was answered with its own buttons says how.
        return Dialog.result() == QDialog::Rejected && qobject_cast<QPrintDialog*>(&Dialog) ? int(QDialog::Rejected)
                                                                                          : int(QDialog::Accepted);
      };
      if (realPrinterSetup)
        s.printerSetup = nullptr;
      else
        s.printerSetup = [](QPrinter&) { return true; };
      s.setWallpaper = [this](const QString& File, int Style) {
        wallpaperCalls << File + "|" + QString::number(Style);
        return wallpaperProblem;
      };
    });
    window->resize(900, 700);
    window->show();
    window->OpenAlbum(test::MakeAlbum(temp.Path(), Recipe));
    ASSERT_TRUE(test::PumpUntil([&] {
      auto* image = window->centralWidget()->findChild<TBitmapContainer*>("Image1");
      return image && image->HasPicture() && !PageLabel().isEmpty();
    }));
    test::PumpUntil([] { return false; }, 200);
  }
  QString PageLabel() const { return window->centralWidget()->findChild<QLabel*>("Label3")->text(); }
  QString ToPdf(const QString& Name, int Dpi = 96) {
    QPrinter& p = window->Printer();
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(temp.File(Name));
    p.setPageSize(QPageSize(QPageSize::Letter));
    p.setResolution(Dpi);
    p.setFullPage(true);
    return temp.File(Name);
  }
  void Trigger(const char* Action) {
    window->Actions()[Action]->trigger();
    test::PumpUntil([] { return false; }, 100);
  }
  // A page-turning command, done once another page is shown.
  void Turn(const char* Action) {
    const QString before = PageLabel();
    window->Actions()[Action]->trigger();
    ASSERT_TRUE(test::PumpUntil([&] { return PageLabel() != before; })) << Action;
    test::PumpUntil([] { return false; }, 100);
  }
};

// The sheet holds the window's client image as the window paints it laid out for the print:
// the page whole, and the thumbnail column beside it without its scroll bar, whose room
// goes to the page.
TEST_F(PrintCommands, ThePrintedPageIsTheWindowsClientAsItPaintsIt) {
  ASSERT_NO_FATAL_FAILURE(Open({"album.alb", 3, 320, 240, 1}));
  const QImage client = MainFormProbe::CaptureGrab(*window);
  ASSERT_FALSE(client.isNull()) << "the page's scroll bars stand";
  ASSERT_EQ(client.size(), MainFormProbe::PrintedSize(*window));
  const QString pdf = ToPdf("page.pdf");
  ASSERT_TRUE(window->PrintPages(1));
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join("|").toStdString();

  const auto info = test::ReadPdfInfo(pdf);
  EXPECT_EQ(info.Pages, 1);
  // The client is wider than high: a landscape letter sheet.
  EXPECT_NEAR(info.PageSizePoints.width(), 792, 1);
  EXPECT_NEAR(info.PageSizePoints.height(), 612, 1);
  EXPECT_GT(previewSheet.width(), previewSheet.height());

  const auto pages = test::RenderPdfPages(pdf, 96);
  ASSERT_EQ(pages.size(), 1u);
  const QSize sheet(1056, 816);
  const QPoint m = SheetMargins(sheet);
  const QRect place = FitPage(QRect(m.x(), m.y(), sheet.width() - 2 * m.x(), sheet.height() - 2 * m.y()),
                              double(client.width()) / client.height());
  const QImage expected = client.scaled(place.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  EXPECT_LT(test::DifferingShare(pages[0].copy(place), expected, 40), 0.03);
  EXPECT_TRUE(IsWhite(pages[0], QRect(0, 0, sheet.width(), m.y() - 1)));

  {
    SCOPED_TRACE("the column as its controls paint it: the first page's first picture selected, unscrolled");
    const QImage shownColumn = MainFormProbe::Column(*window)->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(MainFormProbe::PrintedColumn(*window, 0) == shownColumn);
  }

  SCOPED_TRACE("the preview's sheet: the same client");
  const QPoint pm = SheetMargins(previewSheet.size());
  const QRect shown = FitPage(QRect(pm.x(), pm.y(), previewSheet.width() - 2 * pm.x(), previewSheet.height() - 2 * pm.y()),
                              double(client.width()) / client.height());
  EXPECT_LT(test::DifferingShare(previewSheet.copy(shown),
                                 client.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 40),
            0.03);
}

// The thumbnail column prints as the window shows it for each page printed (that page's
// first picture alone selected, scrolled into view from the top), drawn from the album: the
// column's scroll and the selection the user left change nothing, and the column is not
// turned or scrolled by the print.
TEST_F(PrintCommands, TheColumnPrintsTheSameWhereverTheUserLeftIt) {
  ASSERT_NO_FATAL_FAILURE(Open({"album.alb", 12, 320, 240, 1}));
  ASSERT_TRUE(test::PumpUntil([&] { return MainFormProbe::List(*window).GetIdle(); }));
  test::PumpUntil([] { return false; }, 200);
  ToPdf("column.pdf");
  ASSERT_TRUE(window->PrintPages(4));
  const QImage untouched = previewSheet;
  ASSERT_FALSE(untouched.isNull());

  ScrollBox* column = MainFormProbe::Column(*window);
  column->SetPosition(Qt::Vertical, 1 << 20);
  test::PumpUntil([] { return false; }, 100);
  const int scrolled = column->Position(Qt::Vertical);
  ASSERT_GT(scrolled, 0) << "the column of twelve thumbs must scroll";
  TPicturelist& list = MainFormProbe::List(*window);
  list.AddToSelection(&list.GetPicture(0)->Thumb);
  list.AddToSelection(&list.GetPicture(2)->Thumb);
  previewSheet = QImage();
  ASSERT_TRUE(window->PrintPages(4));
  EXPECT_EQ(column->Position(Qt::Vertical), scrolled);
  EXPECT_TRUE(previewSheet == untouched) << "the sheet changed with the column's scroll or the selection";
}

TEST_F(PrintCommands, TwoPagesPerSheetAndTheWindowEndsWhereItStarted) {
  ASSERT_NO_FATAL_FAILURE(Open({"album.alb", 3, 320, 240, 1}));
  const QString first = PageLabel();
  const QString pdf = ToPdf("two.pdf");
  ASSERT_TRUE(window->PrintPages(2));
  EXPECT_EQ(PageLabel(), first);
  EXPECT_EQ(test::ReadPdfInfo(pdf).Pages, 1);
  // Wide pages stack on a portrait sheet; both halves hold a page.
  ASSERT_LT(previewSheet.width(), previewSheet.height());
  const int half = previewSheet.height() / 2;
  EXPECT_FALSE(IsWhite(previewSheet, QRect(0, 0, previewSheet.width(), half)));
  EXPECT_FALSE(IsWhite(previewSheet, QRect(0, half + 2, previewSheet.width(), half - 12)));

  SCOPED_TRACE("on the last page: one page in the first half");
  ASSERT_NO_FATAL_FAILURE(Turn("acLastPicture"));
  const QString last = PageLabel();
  ASSERT_NE(last, first);
  ASSERT_TRUE(window->PrintPages(2));
  EXPECT_EQ(PageLabel(), last);
  EXPECT_FALSE(IsWhite(previewSheet, QRect(0, 0, previewSheet.width(), half)));
  EXPECT_TRUE(IsWhite(previewSheet, QRect(0, half + 2, previewSheet.width(), half - 2)));
}

TEST_F(PrintCommands, FourPagesWithTwoLeftFillTheLeftColumnOnly) {
  ASSERT_NO_FATAL_FAILURE(Open({"album.alb", 4, 320, 240, 1}));
  ASSERT_NO_FATAL_FAILURE(Turn("acLastPicture"));
  ASSERT_NO_FATAL_FAILURE(Turn("acPrevious"));
  ASSERT_EQ(PageLabel(), "3");
  const QString start = PageLabel();
  const QString pdf = ToPdf("four.pdf");
  ASSERT_TRUE(window->PrintPages(4));
  EXPECT_EQ(PageLabel(), start);
  const auto info = test::ReadPdfInfo(pdf);
  EXPECT_EQ(info.Pages, 1);
  EXPECT_NEAR(info.PageSizePoints.width(), 792, 1);  // landscape
  ASSERT_GT(previewSheet.width(), previewSheet.height());
  const QPoint m = SheetMargins(previewSheet.size());
  const auto places = FourPagePlaces(
      QRect(m.x(), m.y(), previewSheet.width() - 2 * m.x(), previewSheet.height() - 2 * m.y()),
      double(MainFormProbe::PrintedSize(*window).width()) / MainFormProbe::PrintedSize(*window).height());
  EXPECT_FALSE(IsWhite(previewSheet, places[0]));
  EXPECT_FALSE(IsWhite(previewSheet, places[1]));
  EXPECT_TRUE(IsWhite(previewSheet, places[2]));
  EXPECT_TRUE(IsWhite(previewSheet, places[3]));
}

TEST_F(PrintCommands, ACancelledPreviewOrAFailedPrinterPrintsNothingAndTheWindowComesBack) {
  ASSERT_NO_FATAL_FAILURE(Open({"album.alb", 2, 320, 240, 1}));
  auto* bevel = window->centralWidget()->findChild<QWidget*>("BorderBevel");
  ASSERT_NE(bevel, nullptr);
  const bool bevelShown = bevel->isVisible();
  const QSize client = window->centralWidget()->size();

  previewAnswer = QDialog::Rejected;
  const QString pdf = ToPdf("cancelled.pdf");
  EXPECT_FALSE(window->PrintPages(1));
  EXPECT_FALSE(QFile::exists(pdf));
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
  EXPECT_EQ(bevel->isVisible(), bevelShown);
  EXPECT_EQ(window->centralWidget()->size(), client);

  // The window is itself again by the time the user reads why nothing was printed.
  std::vector<QSize> clientWhileTold;
  dialogs.WhileMessageShown = [&](const QString&) {
    EXPECT_EQ(bevel->isVisible(), bevelShown);
    clientWhileTold.push_back(window->centralWidget()->size());
  };
  previewAnswer = QDialog::Accepted;
  window->Printer().setOutputFileName(temp.File("no/such/folder/page.pdf"));
  dialogs.Answer(mrOk);
  EXPECT_FALSE(window->PrintPages(1));
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("The printer could not be opened; nothing was printed."))
      << dialogs.MessageTexts()[0].toStdString();
  EXPECT_TRUE(dialogs.MessageTexts()[0].contains("page.pdf\" cannot be written"));
  EXPECT_EQ(clientWhileTold, std::vector<QSize>{client});
  EXPECT_EQ(bevel->isVisible(), bevelShown);
}

TEST_F(PrintCommands, WithNoPrinterSetUpThePrintCommandsSayWhereToChooseOne) {
  // Only where no printer is installed can a test ask for one and be sure nothing prints.
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "this machine has printers";
  ASSERT_NO_FATAL_FAILURE(Open({"album.alb", 1, 320, 240, 1}));
  QPrinter& printer = window->Printer();
  printer.setOutputFormat(QPrinter::NativeFormat);
  printer.setOutputFileName({});
  printer.setPrinterName({});
  if (!printer.printerName().isEmpty() || !printer.outputFileName().isEmpty())
    GTEST_SKIP() << "the printer set-up chose a default";
  dialogs.Answer(mrOk);
  EXPECT_FALSE(window->PrintPages(1));
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].contains("No printer is set up")) << dialogs.MessageTexts()[0].toStdString();
  EXPECT_TRUE(dialogs.MessageTexts()[0].contains("\"Print Setup ...\""));
}

TEST_F(PrintCommands, CancellingWhilePrintingStopsTheJobAndSaysSo) {
  ASSERT_NO_FATAL_FAILURE(Open({"album.alb", 3, 320, 240, 1}));
  const QString first = PageLabel();
  const QString pdf = ToPdf("cancelled-midway.pdf");
  QTimer press;
  int seen = 0;
  QObject::connect(&press, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* abort = qobject_cast<TAbortDialog*>(w); abort && abort->isVisible()) {
        ++seen;
        abort->btnCancel->click();
      }
  });
  press.start(0);
  dialogs.Answer(mrOk);
  EXPECT_FALSE(window->PrintPages(2));
  press.stop();
  EXPECT_GE(seen, 1);
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_EQ(dialogs.MessageTexts()[0], "Printing was cancelled. Nothing was printed.");
  EXPECT_FALSE(QFile::exists(pdf)) << "no half sheet is left";
  EXPECT_EQ(PageLabel(), first);
  EXPECT_TRUE(window->isEnabled());
}

TEST_F(PrintCommands, PrintImagePrintsThePictureAtTheChosenWidthWithItsDescription) {
  ASSERT_NO_FATAL_FAILURE(Open({"album.alb", 1, 320, 240, 1}));
  for (bool withDescription : {false, true}) {
    SCOPED_TRACE(withDescription ? "with description" : "without");
    answerDialog = [&](QDialog& Dialog) {
      auto* options = qobject_cast<TPrintOptionsForm*>(&Dialog);
      ASSERT_NE(options, nullptr);
      options->SetItemIndex(0);  // 4.5 inches
      options->CheckBox1->setChecked(withDescription);
    };
    const QString pdf = ToPdf(withDescription ? "described.pdf" : "picture.pdf");
    ASSERT_TRUE(window->PrintSelectedPicture());
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join("|").toStdString();
    EXPECT_EQ(test::ReadPdfInfo(pdf).Pages, 1);
    const auto pages = test::RenderPdfPages(pdf, 96);
    ASSERT_EQ(pages.size(), 1u);
    // 0.2 inch in, 4.5 inches wide, the picture's shape.
    const PicturePrintPlaces at = PlacePrintedPicture(96, 4.5, QSize(320, 240));
    ASSERT_EQ(at.Picture, QRect(19, 19, 432, 324));
    const QImage expected =
        test::MakePicture(320, 240, 1).scaled(at.Picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(test::DifferingShare(pages[0].copy(at.Picture), expected, 48, 2), 0.05);
    EXPECT_TRUE(IsWhite(pages[0], QRect(at.Picture.right() + 4, 0, 200, 400)));
    const QRect text(at.Description, QSize(at.Picture.width(), 40));
    EXPECT_EQ(IsWhite(pages[0], text), !withDescription);
  }
}

// File > Print Setup with "Print to File (PDF)" and a file name typed, then Print Current
// Page: the sheet is in that file, and the set-up shows the name again.
TEST_F(PrintCommands, WhatPrintSetupChoseIsWhatTheNextPrintUses) {
  realPrinterSetup = true;
  ASSERT_NO_FATAL_FAILURE(Open({"album.alb", 2, 320, 240, 1}));
  const QString pdf = temp.File("chosen/sheet.pdf");
  QDir().mkpath(temp.File("chosen"));
  QString nameShown;
  answerDialog = [&](QDialog& Dialog) {
    auto* setup = qobject_cast<QPrintDialog*>(&Dialog);
    ASSERT_NE(setup, nullptr);
    setup->show();
    auto* printers = setup->findChild<QComboBox*>("printers");
    auto* name = setup->findChild<QLineEdit*>("filename");
    ASSERT_TRUE(printers && name);
    const int toFile = printers->findText("Print to File (PDF)");
    ASSERT_GE(toFile, 0);
    printers->setCurrentIndex(toFile);
    nameShown = name->text();
    name->setText(pdf);
    setup->accept();
  };
  QAction* setupItem = nullptr;
  for (QAction* a : window->findChildren<QAction*>())
    if (a->objectName() == "PrintSetup1") setupItem = a;
  ASSERT_NE(setupItem, nullptr);
  setupItem->trigger();
  answerDialog = nullptr;
  Trigger("acPrint");
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join("|").toStdString();
  ASSERT_TRUE(QFile::exists(pdf));
  EXPECT_EQ(test::ReadPdfInfo(pdf).Pages, 1);
  // The name typed is kept for the next set-up.
  answerDialog = [&](QDialog& Dialog) {
    auto* setup = qobject_cast<QPrintDialog*>(&Dialog);
    ASSERT_NE(setup, nullptr);
    setup->show();
    nameShown = setup->findChild<QLineEdit*>("filename")->text();
    setup->reject();
  };
  setupItem->trigger();
  EXPECT_EQ(nameShown, pdf);
}

// A portrait picture printed after a page print left the sheet landscape: the sheet turns
// to the picture. One too large for the sheet either way is printed smaller, and the user
// is told.
TEST_F(PrintCommands, PrintImageTurnsTheSheetToThePictureOrShrinksItAndSaysSo) {
  ASSERT_NO_FATAL_FAILURE(Open({"album.alb", 1, 400, 600, 1}));
  struct Case {
    const char* name;
    int item;       // the width chosen: 1 six inches, 2 eight inches
    double inches;  // as asked
    bool told;
  } cases[] = {{"six inches: fits a portrait sheet", 1, 6, false}, {"eight inches: too high for any sheet", 2, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answerDialog = [&](QDialog& Dialog) {
      auto* options = qobject_cast<TPrintOptionsForm*>(&Dialog);
      ASSERT_NE(options, nullptr);
      options->SetItemIndex(c.item);
      options->CheckBox1->setChecked(true);
    };
    const QString pdf = ToPdf(QString("tall%1.pdf").arg(c.item));
    window->Printer().setPageOrientation(QPageLayout::Landscape);
    const int before = int(dialogs.MessageTexts().size());
    if (c.told) dialogs.Answer(mrOk);
    ASSERT_TRUE(window->PrintSelectedPicture());
    const QStringList said = dialogs.MessageTexts().mid(before);
    const auto info = test::ReadPdfInfo(pdf);
    EXPECT_NEAR(info.PageSizePoints.width(), 612, 1) << "a portrait sheet";
    EXPECT_NEAR(info.PageSizePoints.height(), 792, 1);
    const auto pages = test::RenderPdfPages(pdf, 96);
    ASSERT_EQ(pages.size(), 1u);
    // Nothing runs off the sheet: what is printed (picture and description) ends above the
    // bottom margin, and the picture is as wide as asked unless it was shrunk.
    const QImage& sheet = pages[0];
    QRect printed;
    for (int y = 0; y < sheet.height(); ++y)
      for (int x = 0; x < sheet.width(); ++x)
        if ((sheet.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) printed |= QRect(x, y, 1, 1);
    const int margin = 19;
    EXPECT_LE(printed.bottom(), sheet.height() - margin) << "cut at the bottom";
    if (c.told)
      EXPECT_LT(printed.width(), 96 * c.inches - 8);
    else
      EXPECT_NEAR(printed.width(), 96 * c.inches, 3);
    if (c.told) {
      ASSERT_EQ(said.size(), 1);
      EXPECT_TRUE(said[0].startsWith("The picture was printed ")) << said[0].toStdString();
    } else {
      EXPECT_TRUE(said.isEmpty()) << said.join("|").toStdString();
    }
  }
}

// Printing four pages turns through them: the thumbnail column is left where it was.
TEST_F(PrintCommands, PrintingPagesLeavesTheThumbnailColumnWhereItWas) {
  ASSERT_NO_FATAL_FAILURE(Open({"album.alb", 12, 160, 120, 1}));
  window->resize(900, 320);
  test::PumpUntil([] { return false; }, 200);
  auto* column = window->centralWidget()->findChild<TBackBmpScrollbox*>("Scrollbox1");
  ASSERT_NE(column, nullptr);
  ASSERT_GT(column->MaxPosition(Qt::Vertical), 0) << "the column must scroll for this test";
  for (int count : {4, 2}) {
    SCOPED_TRACE(count);
    const int before = column->Position(Qt::Vertical);
    ToPdf(QString("thumbs%1.pdf").arg(count));
    ASSERT_TRUE(window->PrintPages(count));
    EXPECT_EQ(column->Position(Qt::Vertical), before);
  }
}

TEST_F(PrintCommands, TheWallpaperIsKeptInTheSettingsFolderAndTheDesktopTold) {
  ASSERT_NO_FATAL_FAILURE(Open({"album.alb", 1, 400, 300, 1}));
  struct Case {
    const char* name;
    int style;
    bool changeIconText;
    QString desktopProblem;
    QSize expectedSize;
    QStringList messages;
  } cases[] = {
      {"fitted to the work area", 0, false, {}, QSize(1280, 994), {}},
      {"centred: the picture as loaded", 1, false, {}, QSize(400, 300), {}},
      {"icon text colours asked for", 0, true, {}, QSize(1280, 994),
       {"The colours of the desktop icon texts cannot be set from here: Linux desktops choose them in their own "
        "settings."}},
      {"no desktop takes it", 2, false, "no known desktop", QSize(400, 300), {"no known desktop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wallpaperCalls.clear();
    wallpaperProblem = c.desktopProblem;
    const int before = int(dialogs.MessageTexts().size());
    for (int i = 0; i < c.messages.size(); ++i) dialogs.Answer(mrOk);
    answerDialog = [&](QDialog& Dialog) {
      auto* form = qobject_cast<TWallpaperOptionsForm*>(&Dialog);
      ASSERT_NE(form, nullptr);
      form->SetItemIndex(c.style);
      if (c.changeIconText) form->TextColorBtn->SetColor(clYellow);
    };
    EXPECT_EQ(window->MakeSelectedWallpaper(), c.desktopProblem.isEmpty());
    const QString file = temp.File("config/Velmora/DidUziro.bmp");
    EXPECT_EQ(wallpaperCalls, QStringList{file + "|" + QString::number(c.style)});
    EXPECT_EQ(QImage(file).size(), c.expectedSize);
    const QStringList shown = dialogs.MessageTexts().mid(before);
    ASSERT_EQ(shown.size(), c.messages.size());
    for (int i = 0; i < shown.size(); ++i) EXPECT_TRUE(shown[i].contains(c.messages[i])) << shown[i].toStdString();
  }
}

TEST_F(PrintCommands, EmailHandsTheSelectedPictureToXdgEmail) {
#if defined(VELMORA_THREAD_SANITIZER)
  // The mail client starts xdg-email through QProcess, which forks; the thread sanitizer
  // refuses a fork once threads run. The plain and address-sanitizer runs check it.
  GTEST_SKIP() << "xdg-email is started by fork";
#endif
  ASSERT_NO_FATAL_FAILURE(Open({"album.alb", 2, 320, 240, 1}));
  const QString tool = temp.File("fakebin/xdg-email");
  QDir().mkpath(temp.File("fakebin"));
  test::WriteAll(tool, "#!/bin/sh\nprintf '<%s>\\n' \"$@\" > \"" + temp.File("mail-arguments").toUtf8() + "\"\n");
  QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", temp.File("fakebin").toUtf8() + ":" + path);
  QTimer send;
  QObject::connect(&send, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* mail = qobject_cast<TEmailForm*>(w); mail && mail->isVisible()) {
        mail->Edit1->setText("anna@example.org");
        mail->Edit2->setText("Holiday");
        mail->accept();
      }
  });
  send.start(10);
  Trigger("acEmailPicture");
  send.stop();
  qputenv("PATH", path);
  EXPECT_EQ(QString::fromUtf8(test::ReadAll(temp.File("mail-arguments"))),
            "<--utf8>\n<--subject>\n<Holiday>\n<--attach>\n<" + QDir::cleanPath(temp.File("Pictures/pic1.jpg")) +
                ">\n<anna@example.org>\n");
}

}  // namespace
