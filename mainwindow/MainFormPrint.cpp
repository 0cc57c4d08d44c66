// The main window's output commands: printing the page shown (one, two or four pages on a
// sheet) after a preview, printing a picture's file, the printer set-up, and the desktop
// wallpaper.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextOption>

#include "album/Picturelist.h"
#include "export/ImagePrintU.h"
#include "export/PdfSheet.h"
#include "export/PrintPreviewU.h"
#include "export/PrnForm.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "foundations/Resample.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/PrintLayout.h"
#include "platform/Application.h"
#include "platform/DesktopWallpaper.h"
#include "platform/Dialogs.h"
#include "platform/ScreenInfo.h"

namespace velmora {

void TMainForm::WirePrintActions() {
  actions_->Wire("acPrint", [this] { PrintPages(1); });
  actions_->Wire("acPrintTwo", [this] { PrintPages(2); });
  actions_->Wire("acPrintFour", [this] { PrintPages(4); });
  actions_->Wire("acQuickPrint", [this] { PrintSelectedPicture(); });
  if (auto* file = menuBar()->findChild<QMenu*>("FileMenu")) {
    auto* item = new QAction("Print Setup ...", this);
    item->setObjectName("PrintSetup1");
    // Beside the print commands, ahead of what follows the last of them.
    QAction* before = nullptr;
    const QList<QAction*> items = file->actions();
    for (int i = 0; i + 1 < items.size(); ++i)
      if (items[i] == (*actions_)["acPrint"]) before = items[i + 1];
    file->insertAction(before, item);
    connect(item, &QAction::triggered, this, [this] { PrintSetup1Click(); });
    menuItems_ << item;
  }
}

QPrinter& TMainForm::Printer() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

int TMainForm::RunModal(QDialog& Dialog) { return services_.runModal ? services_.runModal(Dialog) : Dialog.exec(); }

void TMainForm::PrintSetup1Click() { RunPrinterSetup(); }

bool TMainForm::RunPrinterSetup() {
  QPrinter& printer = Printer();
  if (services_.printerSetup) return services_.printerSetup(printer);
  QPrintDialog dialog(&printer, this);
  return RunModal(dialog) == QDialog::Accepted;
}

// ---------------------------------------------------------------- capture

void TMainForm::PrepareForCapture() {
  if (Capture.Active) return;
  Capture = {};
  Capture.Active = true;
  Capture.ScrollBarWidth = Arrangement.ScrollBarWidth;
  Capture.ScrollPosition = Arrangement.ScrollPosition;
  Capture.ThumbsPosition = Page.Scrollbox1->Position(Qt::Vertical);
  // The thumbnail column prints without its scroll bar, the light table without its hint,
  // the page without the bevel around it.
  std::vector<QWidget*> hide{Page.BorderBevel};
  for (QScrollBar* bar : Page.Scrollbox1->findChildren<QScrollBar*>())
    if (bar->orientation() == Qt::Vertical) hide.push_back(bar);
  if (Document.LightTableView) hide.push_back(Page.Panel1);
  for (QWidget* w : hide) {
    Capture.Hidden.emplace_back(w, w->isVisibleTo(w->parentWidget()));
    w->hide();
  }
  Arrangement.ScrollBarWidth = 0;
  // The page prints whole from its corner, with the controls that do not scroll where they
  // stand beside the unscrolled page.
  ScrollPageTo({0, 0});
  FormResize();
  RelayoutAfterResize();
}

void TMainForm::EndCapture() {
  if (!Capture.Active) return;
  Arrangement.ScrollBarWidth = screen_->ScrollBarWidth();
  for (auto& [w, visible] : Capture.Hidden) w->setVisible(visible);
  const QPoint position = Capture.ScrollPosition;
  const int thumbs = Capture.ThumbsPosition;
  Capture = {};
  FormResize();
  RelayoutAfterResize();
  // Without the bars' room the range may have been shorter, and the page pulled back with
  // it: the page goes back to where the user had scrolled it.
  if (Arrangement.ScrollPosition != position) {
    Page.HorzScrollBar->setValue(position.x());
    Page.VertScrollBar->setValue(position.y());
  }
  // The pages printed after the shown one were selected in turn, each scrolling its
  // thumbnail into view: the column goes back to where the user left it.
  Page.Scrollbox1->SetPosition(Qt::Vertical, thumbs);
  Page.ClientArea->update();
}

// ---------------------------------------------------------------- drawing pages

namespace {

// The content's aspect: the client image the engine prints.
double ContentAspect(const QWidget* Client) {
  const QSize s = GetFormFullSize(Client);
  return s.height() > 0 ? double(s.width()) / s.height() : 1.0;
}

}  // namespace

bool TMainForm::PrintPage(QPainter& DC, int Left, int Top, int Width, int Height) {
  const bool prev = Page.BitBtn1->isVisible(), next = Page.BitBtn2->isVisible();
  Page.BitBtn1->hide();
  Page.BitBtn2->hide();
  const QRect place = FitPage(QRect(Left, Top, Width, Height), ContentAspect(Page.ClientArea));
  // On a printer the job can take a while: the user may stop it. The preview is quick.
  const bool toPrinter = dynamic_cast<QPrinter*>(DC.device()) || dynamic_cast<PdfSheet*>(DC.device());
  const TPrintResult r =
      PrintFormImage(Page.ClientArea, DC, place.left(), place.top(), place.width(), place.height(), toPrinter);
  if (!PrintingPages) {
    Page.BitBtn1->setVisible(prev);
    Page.BitBtn2->setVisible(next);
  }
  if (!r.Ok && PrintProblem.isEmpty()) PrintProblem = r.Problem;
  return r.Ok;
}

namespace {

// Sets a flag for the life of a scope, also when the scope is left by an exception.
class FlagScope {
 public:
  explicit FlagScope(bool& Flag) : flag_(Flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

bool TMainForm::PrintTwoPages(QPainter& DC, int Left, int Top, int Width, int Height) {
  FlagScope printing(PrintingPages);
  const auto places = TwoPagePlaces(QRect(Left, Top, Width, Height), ContentAspect(Page.ClientArea));
  bool ok = PrintPage(DC, places[0].left(), places[0].top(), places[0].width(), places[0].height());
  TPicturelist* list = Document.Picturelist.get();
  if (ok && list && Shown.PageIndex + 1 < list->GetPageCount()) {
    acNextExecute();
    ProcessMessages();
    ok = PrintPage(DC, places[1].left(), places[1].top(), places[1].width(), places[1].height());
    acPreviousExecute();
    ProcessMessages();
  }
  return ok;
}

bool TMainForm::PrintFourPages(QPainter& DC, int Left, int Top, int Width, int Height) {
  FlagScope printing(PrintingPages);
  const auto places = FourPagePlaces(QRect(Left, Top, Width, Height), ContentAspect(Page.ClientArea));
  TPicturelist* list = Document.Picturelist.get();
  bool ok = PrintPage(DC, places[0].left(), places[0].top(), places[0].width(), places[0].height());
  int advanced = 0;
  for (int i = 1; ok && i < 4 && list && Shown.PageIndex + 1 < list->GetPageCount(); ++i) {
    acNextExecute();
    ProcessMessages();
    ++advanced;
    ok = PrintPage(DC, places[size_t(i)].left(), places[size_t(i)].top(), places[size_t(i)].width(),
                   places[size_t(i)].height());
  }
  for (; advanced > 0; --advanced) {
    acPreviousExecute();
    ProcessMessages();
  }
  return ok;
}

bool TMainForm::DrawPages(int Count, QPainter& DC, const QRect& Area) {
  switch (Count) {
    case 2: return PrintTwoPages(DC, Area.left(), Area.top(), Area.width(), Area.height());
    case 4: return PrintFourPages(DC, Area.left(), Area.top(), Area.width(), Area.height());
    default: return PrintPage(DC, Area.left(), Area.top(), Area.width(), Area.height());
  }
}

// ---------------------------------------------------------------- the print commands

namespace {

// The rectangle inside a sheet's 0.1-inch margins.
QRect InsideMargins(QSize Sheet) {
  const QPoint m = SheetMargins(Sheet);
  return QRect(m.x(), m.y(), Sheet.width() - 2 * m.x(), Sheet.height() - 2 * m.y());
}

// Why a job could not start, and what the user can do about it. A machine with no printer
// leaves the printer unnamed until one, or a PDF file, is chosen in the printer set-up.
QString PrinterNotOpened(const QPrinter& Printer) {
  const QString problem = QStringLiteral("The printer could not be opened; nothing was printed.");
  if (!Printer.outputFileName().isEmpty())
    return problem + QStringLiteral("\n\"%1\" cannot be written.").arg(Printer.outputFileName());
  if (Printer.printerName().isEmpty())
    return problem + QStringLiteral("\nNo printer is set up: choose a printer, or \"Print to File (PDF)\", under "
                                    "File > \"Print Setup ...\".");
  return problem;
}

}  // namespace

bool TMainForm::PrintPages(int Count) {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return false;
  PrintProblem.clear();
  PrepareForCapture();
  struct EndGuard {
    TMainForm* form;
    ~EndGuard() { form->EndCapture(); }
  } endCapture{this};

  QPrinter& printer = Printer();
  printer.setPageOrientation(Count == 4 ? QPageLayout::Landscape : QPageLayout::Portrait);
  TPrintPreviewForm preview(this);
  const int panel = preview.PanelHeight();
  const int avail = PreviewAvailableHeight(Count, screen_->ScreenSize().height(), panel);
  const QSize sheet = PreviewSheetSize(Count, GetFormFullSize(Page.ClientArea), std::max(avail, 1),
                                       QSize(printer.width(), printer.height()));
  if (sheet.isEmpty()) return false;
  preview.move(0, 0);
  preview.resize(sheet.width(), sheet.height() + panel);
  QImage picture(sheet, QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    QPainter p(&picture);
    DrawPages(Count, p, InsideMargins(sheet));
  }
  const TBitmap shown(picture);
  preview.BitmapContainer1->SetBitmap(&shown);
  if (RunModal(preview) != QDialog::Accepted) return false;

  printer.setPageOrientation(sheet.width() > sheet.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
  PrintProblem.clear();
  // A sheet printed to a PDF file is written by our own PDF sheet, which compresses the
  // window's pictures on every core; a printer gets it through its own driver.
  const std::unique_ptr<PdfSheet> file = PdfSheetFor(printer);
  QPaintDevice* device = file ? static_cast<QPaintDevice*>(file.get()) : &printer;
  QPainter dc;
  if (!dc.begin(device)) {
    // The window is itself again before the user reads why nothing was printed.
    EndCapture();
    dialogs_->ShowMessage(PrinterNotOpened(printer));
    return false;
  }
  const bool ok = DrawPages(Count, dc, InsideMargins(QSize(device->width(), device->height())));
  if (!ok) {
    // What was sent is dropped: a half sheet is of no use, and the queue must not wait.
    if (file)
      file->Abort();
    else
      printer.abort();
    dc.end();
    EndCapture();
    dialogs_->ShowMessage(PrintProblem.isEmpty() ? QStringLiteral("Printing failed; nothing was printed.")
                                                 : PrintProblem + QStringLiteral(" Nothing was printed."));
    return false;
  }
  const bool ended = dc.end() && (file ? file->Problem().isEmpty() : printer.printerState() != QPrinter::Error);
  EndCapture();
  if (!ended) {
    dialogs_->ShowMessage(file ? file->Problem() + QStringLiteral(" Nothing was printed.")
                               : QStringLiteral("The printer reported an error; the sheet may not have been printed."));
    return false;
  }
  return true;
}

bool TMainForm::PrintSelectedPicture() {
  TPictureObject* picture = SelectedPicture();
  if (!picture) return false;
  TPrintOptionsForm options(Run.TempFolder, this);
  if (RunModal(options) != QDialog::Accepted) return false;
  const double inches = options.ImageWidthInches();
  const bool description = options.CheckBox1->isChecked();

  TBitmap bitmap;
  if (!picture->LoadPicture(&bitmap, false, 0) || bitmap.Empty()) {
    dialogs_->ShowMessage(QStringLiteral("\"%1\" could not be read; nothing was printed.").arg(picture->FileName));
    return false;
  }
  QPrinter& printer = Printer();
  // The sheet is turned to the picture's shape: a page print may have left it the other way.
  printer.setPageOrientation(PrintsLandscape(bitmap.Image().size()) ? QPageLayout::Landscape : QPageLayout::Portrait);
  if (!RunPrinterSetup()) return false;
  QPainter dc;
  if (!dc.begin(&printer)) {
    dialogs_->ShowMessage(PrinterNotOpened(printer));
    return false;
  }
  const bool described = description && !picture->Description.isEmpty();
  // The description label's font, in black, wrapped within the picture's width.
  const QFont font(Page.SlotControls[0].Descriptionlabel->font(), &printer);
  const int flags = int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
  const QSize sheet(printer.width(), printer.height());
  auto textHeight = [&](int Width) {
    if (!described) return 0;
    return QFontMetrics(font, &printer).boundingRect(QRect(0, 0, std::max(Width, 1), 1 << 20), flags, picture->Description).height();
  };
  const int dpi = printer.logicalDpiX();
  const QSize size = bitmap.Image().size();
  PicturePrintPlaces places = PlacePrintedPicture(dpi, inches, size, sheet, textHeight(PlacePrintedPicture(dpi, inches, size).Picture.width()));
  // A narrower picture wraps its description into more lines.
  if (places.Shrunk && described) places = PlacePrintedPicture(dpi, inches, size, sheet, textHeight(places.Picture.width()));
  dc.setRenderHint(QPainter::SmoothPixmapTransform, true);
  dc.drawImage(places.Picture, bitmap.Image());
  if (described) {
    dc.setFont(font);
    dc.setPen(Qt::black);
    const QRect box(places.Description, QSize(places.Picture.width(), printer.height() - places.Description.y()));
    dc.drawText(box, flags, picture->Description);
  }
  if (!dc.end() || printer.printerState() == QPrinter::Error) {
    dialogs_->ShowMessage(QStringLiteral("The printer reported an error; the picture may not have been printed."));
    return false;
  }
  if (places.Shrunk)
    dialogs_->ShowMessage(QStringLiteral("The picture was printed %1 inches wide instead of %2: larger, it would not fit "
                                         "on the sheet.")
                              .arg(double(places.Picture.width()) / std::max(dpi, 1), 0, 'f', 1)
                              .arg(inches, 0, 'f', 1));
  return true;
}

// ---------------------------------------------------------------- wallpaper

bool TMainForm::SetWallpaperPicture(int Style, bool IconTextAsked) {
  TPictureObject* picture = SelectedPicture();
  if (!picture) return false;
  TBitmap loaded;
  // A picture that cannot be read gives the missing-picture stand-in, as everywhere.
  picture->LoadPicture(&loaded, true, 2 * screen_->ScreenSize().height());
  if (loaded.Empty()) return false;
  const QRect area = screen_->WorkArea();
  QImage wallpaper;
  if (Style == 0) {
    wallpaper = QImage(area.size(), QImage::Format_RGB888);
    wallpaper.fill(ToQColor(Display.WindowColor));
    const QRect place = WallpaperPictureRect(loaded.Image().size(), area.size());
    TBitmap stretched(place.width(), place.height());
    FilterStretch(rfLanczos3, &loaded, &stretched);
    QPainter p(&wallpaper);
    p.drawImage(place.topLeft(), stretched.Image());
  } else {
    wallpaper = loaded.Image();
  }
  const QString file = folders_.Settings + "/DidUziro.bmp";
  QDir().mkpath(folders_.Settings);
  QSaveFile out(file);
  // Written beside the old one and renamed over it: the desktop never reads half a file.
  if (!out.open(QIODevice::WriteOnly) || !wallpaper.save(&out, "BMP") || !out.commit()) {
    dialogs_->ShowMessage(QStringLiteral("The wallpaper could not be saved as \"%1\": %2").arg(file, out.errorString()));
    return false;
  }
  QString problem;
  if (services_.setWallpaper) {
    problem = services_.setWallpaper(file, Style);
  } else {
    const DesktopFamily family =
        DesktopFromEnvironment(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), qEnvironmentVariable("DESKTOP_SESSION"));
    problem = SetDesktopWallpaper(family, file, Style).Problem;
  }
  QStringList notes;
  if (!problem.isEmpty()) notes << problem;
  if (IconTextAsked)
    notes << QStringLiteral("The colours of the desktop icon texts cannot be set from here: Linux desktops choose "
                            "them in their own settings.");
  if (!notes.isEmpty()) dialogs_->ShowMessage(notes.join("\n\n"));
  BringToFront();
  return problem.isEmpty();
}

}  // namespace velmora
