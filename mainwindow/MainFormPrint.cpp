// The main window's output commands: the print commands, handed to the export controller
// (which draws the pages from the album, not the window), the printer set-up, and the
// desktop wallpaper.
#include <QAction>
#include <QCheckBox>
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
#include <QTextDocument>
#include <QTextOption>

#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "export/ImagePrintU.h"
#include "export/PdfSheet.h"
#include "export/PrintPreviewU.h"
#include "export/PrnForm.h"
#include "export/PrnUtils.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "foundations/Resample.h"
#include "export/WritingRecords.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/ExportController.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/PrintLayout.h"
#include "page/PageComposition.h"
#include "page/PageScene.h"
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

QPrinter& TMainForm::Printer() { return Exports().Printer(); }

int TMainForm::RunModal(QDialog& Dialog) { return services_.runModal ? services_.runModal(Dialog) : Dialog.exec(); }

void TMainForm::PrintSetup1Click() { Exports().RunPrinterSetup(); }

bool TMainForm::PrintPages(int Count) { return Exports().PrintPages(Count); }

bool TMainForm::PrintSelectedPicture() { return Exports().PrintSelectedPicture(); }

ExportController& TMainForm::Exports() {
  if (exports_) return *exports_;
  ExportScenes scenes;
  scenes.LaidOut = [this](int PageIndex) { return LaidOutPageScene(PageIndex); };
  scenes.PageSize = [this] { return QSize(PageWidth(), PageHeight()); };
  scenes.ColumnWidth = [this] { return Measures().ColumnWidth(); };
  scenes.Background = [this] { return Page.Backholder.Empty() ? QImage() : Page.Backholder.Image(); };
  scenes.BackgroundTag = [this] { return Page.BackholderTag; };
  scenes.Rendered = [this](const RenderKey& Key, TBitmap& Bitmap) { return Renders.Find(Key, Bitmap); };
  ExportHost host;
  host.Parent = this;
  host.dialogs = dialogs_;
  host.screen = screen_;
  host.shell = shell_;
  host.runModal = services_.runModal;
  host.printerSetup = services_.printerSetup;
  host.StateFolder = Run.TempFolder;
  host.RecordFolder = WritingRecordFolder(folders_.Settings);
  exports_ = std::make_unique<ExportController>(Document, Album, Display, std::move(scenes), std::move(host));
  return *exports_;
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
