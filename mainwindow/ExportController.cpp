// The exports of the album: printing pages (one, two or four on a sheet, each the album
// view's client image drawn from the album: the page's scene and the thumbnail column) after
// a preview, printing a picture's file, and the selected picture as the desktop's wallpaper.
#include "mainwindow/ExportController.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>

#include "album/AlbumSettings.h"
#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "export/AviThread.h"
#include "export/ImagePrintU.h"
#include "export/PdfSheet.h"
#include "export/PrintPreviewU.h"
#include "export/PrnForm.h"
#include "export/PrnUtils.h"
#include "foundations/BitmapContainer.h"
#include "foundations/Resample.h"
#include "mainwindow/AlbumDocument.h"
#include "mainwindow/PrintLayout.h"
#include "page/PageComposition.h"
#include "page/PageScene.h"
#include "page/RenderCache.h"
#include "platform/DesktopWallpaper.h"
#include "platform/Dialogs.h"
#include "platform/ScreenInfo.h"
#include "presentation/AviUpdateU.h"

namespace velmora {

namespace {

// The picture the album has selected, if any.
TPictureObject* SelectedPicture(const AlbumDocument& Document) {
  const TPicturelist* list = Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return nullptr;
  const int i = list->GetSelectedIndex();
  return i >= 0 && i < list->Count() ? list->GetPicture(i) : nullptr;
}

}  // namespace

ExportController::ExportController(AlbumDocument& Document, AlbumSettings& Album, const DisplaySettings& Display,
                                   DuzevSettings& Settings, ExportScenes Scenes, ExportHost Host)
    : document_(Document),
      album_(Album),
      display_(Display),
      settings_(Settings),
      scenes_(std::move(Scenes)),
      host_(std::move(Host)) {}

ExportController::~ExportController() {
  *alive_ = false;
  // A video still being written ends with the controller, without a word.
  StopAviExport();
}

QPrinter& ExportController::Printer() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

int ExportController::RunModal(QDialog& Dialog) { return host_.runModal ? host_.runModal(Dialog) : Dialog.exec(); }

bool ExportController::RunPrinterSetup() {
  QPrinter& printer = Printer();
  if (host_.printerSetup) return host_.printerSetup(printer);
  QPrintDialog dialog(&printer, host_.Parent);
  return RunModal(dialog) == QDialog::Accepted;
}

// ---------------------------------------------------------------- drawing pages

namespace {

// Where Count pages (1, 2 or 4) of Aspect go in Area, the first page's place first.
std::vector<QRect> PagePlaces(int Count, const QRect& Area, double Aspect) {
  std::vector<QRect> places;
  if (Count == 2) {
    for (const QRect& r : TwoPagePlaces(Area, Aspect)) places.push_back(FitPage(r, Aspect));
  } else if (Count == 4) {
    for (const QRect& r : FourPagePlaces(Area, Aspect)) places.push_back(FitPage(r, Aspect));
  } else {
    places.push_back(FitPage(Area, Aspect));
  }
  return places;
}

}  // namespace

std::vector<PageScene> ExportController::SheetScenes(int Count, int FirstPage) {
  std::vector<PageScene> scenes;
  const TPicturelist* list = document_.Picturelist.get();
  for (int i = 0; list && i < Count && FirstPage + i < list->GetPageCount(); ++i)
    scenes.push_back(scenes_.Printed(FirstPage + i));
  return scenes;
}

PrintedClient ExportController::PrintedClientOf(const std::vector<PageScene>& Scenes) const {
  PrintedClient c;
  const QSize page = scenes_.PrintedPageSize();
  // The pages of a sheet share one shape: as far as the farthest of them reaches.
  QSize content = page;
  const bool fixed = document_.Picturelist && !document_.Picturelist->Scaled;
  for (const PageScene& s : Scenes) {
    std::vector<PrintedBox> boxes;
    for (const SceneSlot& slot : s.Slots) boxes.push_back({slot.Box, slot.Description.Bounds});
    content = content.expandedTo(PrintedContentSize(page, fixed, display_.FramesOn, display_.FrameWidth, boxes));
  }
  const int column = album_.ThumbNails ? scenes_.ColumnWidth() : 0;
  c.Size = QSize(content.width() + column, content.height());
  c.Page = QRect(QPoint(album_.ThumbsRight ? 0 : column, 0), content);
  if (column > 0) c.Column = QRect(QPoint(album_.ThumbsRight ? content.width() : 0, 0), QSize(column, page.height()));
  return c;
}

QImage ExportController::PrintedClientImage(const PrintedClient& Client, int PageIndex, const PageScene& Scene,
                                     const PageRenders& Renders) const {
  QImage image(Client.Size, QImage::Format_RGB32);
  if (image.isNull()) return image;
  QPainter painter(&image);
  // Below the column, where the page reaches further down, the page's colour.
  if (!Client.Column.isEmpty() && Client.Page.height() > Client.Column.height()) image.fill(ToQColor(Scene.WindowColour));
  painter.translate(Client.Page.topLeft());
  // The page as far as the client reaches: what lies beyond its edge is printed too.
  PageScene whole = Scene;
  whole.Size = Client.Page.size();
  PaintPageScene(whole, Renders, painter);
  if (Client.Column.isEmpty()) return image;
  painter.resetTransform();
  painter.translate(Client.Column.topLeft());
  PaintThumbColumn(painter, *document_.Picturelist, PageIndex, Client.Column.size(), PrintedColumnLook());
  return image;
}

ThumbColumnLook ExportController::PrintedColumnLook() const {
  ThumbColumnLook look;
  look.Colour = display_.ThumbBackgroundColor;
  if (display_.BitmapForThumbs) look.Texture = scenes_.Background();
  return look;
}

bool ExportController::DrawPages(int Count, int FirstPage, QPainter& DC, const QRect& Area, TAbortDialog* Progress) {
  TPicturelist* list = document_.Picturelist.get();
  if (!list || FirstPage < 0 || FirstPage >= list->GetPageCount()) return true;
  std::vector<PageScene> scenes = SheetScenes(Count, FirstPage);
  const PrintedClient client = PrintedClientOf(scenes);
  const std::vector<QRect> places = PagePlaces(Count, Area, double(client.Size.width()) / client.Size.height());

  // The pages that follow the first, as many as there are places for and the album holds,
  // composed from the album: the window shows what it showed throughout.
  struct Printed {
    PageScene Scene;
    QRect Place;
    std::vector<RenderKey> Keys;
  };
  std::vector<Printed> pages;
  for (size_t i = 0; i < places.size() && i < scenes.size(); ++i) pages.push_back({std::move(scenes[i]), places[i], {}});

  // Every picture of the sheet rendered as the page shows it, side by side; the ones the
  // window keeps already are taken from it.
  ParallelRenders running;
  std::vector<std::vector<TBitmap>> kept(pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    Printed& p = pages[i];
    for (const SceneSlot& s : p.Scene.Slots) {
      p.Keys.emplace_back();
      kept[i].emplace_back();
      if (!s.Renderable || !BoxRenderable(s.Box.size())) continue;
      const TPictureObject& picture = *list->GetPicture(s.PictureIndex);
      p.Keys.back() = MakeRenderKey(picture, s.Box.size(), s.RenderMode);
      if (!scenes_.Rendered(p.Keys.back(), kept[i].back()) && !running.Pending(p.Keys.back()))
        running.Start({p.Keys.back(), picture.OriginalWidth, picture.OriginalHeight});
    }
  }

  const QImage background = scenes_.Background();
  for (size_t i = 0; i < pages.size(); ++i) {
    const Printed& p = pages[i];
    PageRenders renders;
    renders.Background = background;
    for (size_t k = 0; k < p.Keys.size(); ++k) {
      TBitmap& b = kept[i][k];
      if (b.Empty() && running.Pending(p.Keys[k])) {
        RenderResult r = running.Take(p.Keys[k]);
        if (r.Rendered) b = r.Bitmap;
      }
      renders.Pictures.push_back(b.Empty() ? QImage() : b.Image());
    }
    // The page and the column beside it as the window shows them, printed as the window's
    // client image was.
    const QImage image = PrintedClientImage(client, FirstPage + int(i), p.Scene, renders);
    if (image.isNull()) {
      printProblem_ = QStringLiteral("There was not enough memory to print the page.");
      return false;
    }
    const TPrintResult r = PrintClientImage(image, DC, p.Place.left(), p.Place.top(), p.Place.width(), p.Place.height());
    if (!r.Ok) {
      printProblem_ = r.Problem;
      return false;
    }
    if (Progress) {
      SetAbortDialogCaption(Progress, PrintingCaption(int(i) + 1, int(pages.size())));
      if (AbortDialogCancelled(Progress)) {
        printProblem_ = QStringLiteral("Printing was cancelled.");
        return false;
      }
    }
  }
  return true;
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

bool ExportController::PrintPages(int Count) {
  TPicturelist* list = document_.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return false;
  printProblem_.clear();
  // The pages from the one shown, each whole at the page's size with the thumbnail column
  // beside it as the window shows it for that page, whatever the window's size and scroll.
  const int first = list->PageOfPicture(list->GetSelectedIndex());
  const QSize clientSize = PrintedClientOf(SheetScenes(Count, first)).Size;

  QPrinter& printer = Printer();
  printer.setPageOrientation(Count == 4 ? QPageLayout::Landscape : QPageLayout::Portrait);
  TPrintPreviewForm preview(host_.Parent);
  const int panel = preview.PanelHeight();
  const int avail = PreviewAvailableHeight(Count, host_.screen->ScreenSize().height(), panel);
  const QSize sheet = PreviewSheetSize(Count, clientSize, std::max(avail, 1),
                                       QSize(printer.width(), printer.height()));
  if (sheet.isEmpty()) return false;
  preview.move(0, 0);
  preview.resize(sheet.width(), sheet.height() + panel);
  QImage picture(sheet, QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    QPainter p(&picture);
    DrawPages(Count, first, p, InsideMargins(sheet), nullptr);
  }
  const TBitmap shown(picture);
  preview.BitmapContainer1->SetBitmap(&shown);
  if (RunModal(preview) != QDialog::Accepted) return false;

  printer.setPageOrientation(sheet.width() > sheet.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
  printProblem_.clear();
  // A sheet printed to a PDF file is written by our own PDF sheet, which compresses the
  // window's pictures on every core; a printer gets it through its own driver.
  const std::unique_ptr<PdfSheet> file = PdfSheetFor(printer);
  QPaintDevice* device = file ? static_cast<QPaintDevice*>(file.get()) : &printer;
  QPainter dc;
  if (!dc.begin(device)) {
    host_.dialogs->ShowMessage(PrinterNotOpened(printer));
    return false;
  }
  // The job can take a while on a printer: the user may stop it between pages.
  TAbortDialog* progress = CreateAbortDialog(host_.Parent, PrintingCaption(0, 1));
  const bool ok = DrawPages(Count, first, dc, InsideMargins(QSize(device->width(), device->height())), progress);
  FreeAbortDialog(progress);
  if (!ok) {
    // What was sent is dropped: a half sheet is of no use, and the queue must not wait.
    if (file)
      file->Abort();
    else
      printer.abort();
    dc.end();
    host_.dialogs->ShowMessage(printProblem_.isEmpty() ? QStringLiteral("Printing failed; nothing was printed.")
                                                 : printProblem_ + QStringLiteral(" Nothing was printed."));
    return false;
  }
  const bool ended = dc.end() && (file ? file->Problem().isEmpty() : printer.printerState() != QPrinter::Error);
  if (!ended) {
    host_.dialogs->ShowMessage(file ? file->Problem() + QStringLiteral(" Nothing was printed.")
                               : QStringLiteral("The printer reported an error; the sheet may not have been printed."));
    return false;
  }
  return true;
}

bool ExportController::PrintSelectedPicture() {
  TPictureObject* picture = SelectedPicture(document_);
  if (!picture) return false;
  TPrintOptionsForm options(host_.StateFolder, host_.Parent);
  if (RunModal(options) != QDialog::Accepted) return false;
  const double inches = options.ImageWidthInches();
  const bool description = options.CheckBox1->isChecked();

  TBitmap bitmap;
  if (!picture->LoadPicture(&bitmap, false, 0) || bitmap.Empty()) {
    host_.dialogs->ShowMessage(QStringLiteral("\"%1\" could not be read; nothing was printed.").arg(picture->FileName));
    return false;
  }
  QPrinter& printer = Printer();
  // The sheet is turned to the picture's shape: a page print may have left it the other way.
  printer.setPageOrientation(PrintsLandscape(bitmap.Image().size()) ? QPageLayout::Landscape : QPageLayout::Portrait);
  if (!RunPrinterSetup()) return false;
  QPainter dc;
  if (!dc.begin(&printer)) {
    host_.dialogs->ShowMessage(PrinterNotOpened(printer));
    return false;
  }
  const bool described = description && !picture->Description.isEmpty();
  // The descriptions' font on the page, in black, wrapped within the picture's width.
  const QFont font(ScenePageFonts(*document_.Picturelist, display_, scenes_.PageSize()).Description,
                   &printer);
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
    host_.dialogs->ShowMessage(QStringLiteral("The printer reported an error; the picture may not have been printed."));
    return false;
  }
  if (places.Shrunk)
    host_.dialogs->ShowMessage(QStringLiteral("The picture was printed %1 inches wide instead of %2: larger, it would not fit "
                                         "on the sheet.")
                              .arg(double(places.Picture.width()) / std::max(dpi, 1), 0, 'f', 1)
                              .arg(inches, 0, 'f', 1));
  return true;
}

// ---------------------------------------------------------------- the wallpaper

bool ExportController::SetWallpaperPicture(int Style, bool IconTextAsked) {
  TPictureObject* picture = SelectedPicture(document_);
  if (!picture) return false;
  TBitmap loaded;
  // A picture that cannot be read gives the missing-picture stand-in, as everywhere.
  picture->LoadPicture(&loaded, true, 2 * host_.screen->ScreenSize().height());
  if (loaded.Empty()) return false;
  const QRect area = host_.screen->WorkArea();
  QImage wallpaper;
  if (Style == 0) {
    wallpaper = QImage(area.size(), QImage::Format_RGB888);
    wallpaper.fill(ToQColor(display_.WindowColor));
    const QRect place = WallpaperPictureRect(loaded.Image().size(), area.size());
    TBitmap stretched(place.width(), place.height());
    FilterStretch(rfLanczos3, &loaded, &stretched);
    QPainter p(&wallpaper);
    p.drawImage(place.topLeft(), stretched.Image());
  } else {
    wallpaper = loaded.Image();
  }
  const QString file = host_.Folders.Settings + "/DidUziro.bmp";
  QDir().mkpath(host_.Folders.Settings);
  QSaveFile out(file);
  // Written beside the old one and renamed over it: the desktop never reads half a file.
  if (!out.open(QIODevice::WriteOnly) || !wallpaper.save(&out, "BMP") || !out.commit()) {
    host_.dialogs->ShowMessage(QStringLiteral("The wallpaper could not be saved as \"%1\": %2").arg(file, out.errorString()));
    return false;
  }
  QString problem;
  if (host_.setWallpaper) {
    problem = host_.setWallpaper(file, Style);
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
  if (!notes.isEmpty()) host_.dialogs->ShowMessage(notes.join("\n\n"));
  if (host_.bringToFront) host_.bringToFront();
  return problem.isEmpty();
}

}  // namespace velmora
