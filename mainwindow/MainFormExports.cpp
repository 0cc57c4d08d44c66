// The main window's export commands: printing, the printer set-up, the wallpaper, the web
// album with its wizard and preview, the video and the CD folder. Each hands over to the
// export controller, which draws the pages from the album, not the window; the window only
// gives it its view, its dialogs and its place on the screen.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "album/Picturelist.h"
#include "export/CDU.h"
#include "export/WritingRecords.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/ExportController.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainFormShow.h"
#include "page/PageComposition.h"
#include "page/PageScene.h"
#include "platform/Messages.h"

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

void TMainForm::WireWebActions() {
  actions_->Wire("acPreviewWebPage", [this] { acPreviewWebPageExecute(); });
}

void TMainForm::WireWebWizardAction() {
  actions_->Wire("acSaveasWebPage", [this] { acSaveasWebPageExecute(); });
  connect(MenuItem("SaveasWebpage1"), &QAction::triggered, this, [this] { acSaveasWebPageExecute(); });
}

void TMainForm::WireAviActions() {
  actions_->Wire("acWriteAvi", [this] { acWriteAviExecute(); });
}

void TMainForm::WireCdWizardAction() { actions_->Wire("acMakeCD", [this] { acMakeCDExecute(); }); }

QPrinter& TMainForm::Printer() { return Exports().Printer(); }

void TMainForm::PrintSetup1Click() { Exports().RunPrinterSetup(); }

bool TMainForm::PrintPages(int Count) { return Exports().PrintPages(Count); }

bool TMainForm::PrintSelectedPicture() { return Exports().PrintSelectedPicture(); }

void TMainForm::acPreviewWebPageExecute() {
  if (Run.ViewerMode) return;
  Exports().PreviewWebPage();
}

bool TMainForm::WriteWebAlbum(const TWebAlbumSettings& Web, const WebAlbumJob& Job) {
  if (Run.ViewerMode) return false;
  return Exports().WriteWebAlbum(Web, Job);
}

void TMainForm::acSaveasWebPageExecute() {
  if (Run.ViewerMode) return;
  Exports().RunWebWizard();
}

void TMainForm::acWriteAviExecute() { Exports().WriteAvi(); }

qintptr TMainForm::WMFreeAviThread(qintptr Serial) {
  return exports_ ? exports_->FreeAviThread(int(Serial)) : 0;
}

void TMainForm::StopAviExport() {
  if (exports_) exports_->StopAviExport();
}

void TMainForm::acMakeCDExecute() {
  if (Run.ViewerMode) return;
  Exports().MakeCdFolder();
}

PageMeasures TMainForm::CaptureMeasures() const {
  PageMeasures m = Measures();
  const TPicturelist* list = Document.Picturelist.get();
  if (!m.ThumbsShown || !list || list->GetSelectedCount() == 0) return m;
  m.ColumnBarHidden = true;
  // The page's bars are not the column's: they keep their width and take their room from
  // the page where the page, widened by the column's bar, needs them. They print not: the
  // sheet holds the page whole.
  const int page = list->PageOfPicture(list->GetSelectedIndex());
  if (page < 0) return m;
  const bool bars = ScrollBarsShown() && !show_->State.AutoShow && !show_->State.ShowActive;
  const QSize area = PageAreaSize();
  const PageScrollBars stand = SettleScrollBars(ScrollInput(m, page), area, bars).Bars;
  m.Client = QSize(std::max(0, area.width() - (stand.Vertical.Shown ? m.ScrollBarWidth : 0)),
                   std::max(0, area.height() - (stand.Horizontal.Shown ? m.ScrollBarWidth : 0)));
  return m;
}

ExportController& TMainForm::Exports() {
  if (exports_) return *exports_;
  ExportScenes scenes;
  scenes.LaidOut = [this](int PageIndex) { return LaidOutPageScene(PageIndex); };
  scenes.PageSize = [this] { return QSize(PageWidth(), PageHeight()); };
  scenes.Printed = [this](int PageIndex) {
    // Laid out as LaidOut lays them out: what the other exports show of the page stays so.
    const PageMeasures m = CaptureMeasures();
    return LaidOutPageScene(PageIndex, true, QSize(m.PageWidth(), m.PageHeight()));
  };
  scenes.PrintedPageSize = [this] {
    const PageMeasures m = CaptureMeasures();
    return QSize(m.PageWidth(), m.PageHeight());
  };
  scenes.ColumnWidth = [this] { return CaptureMeasures().ColumnWidth(); };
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
  host.setWallpaper = services_.setWallpaper;
  host.StateFolder = Run.TempFolder;
  host.RecordFolder = WritingRecordFolder(folders_.Settings);
  host.Folders = folders_;
  host.showAlbumView = [this] { acSequenceExecute(); };
  host.showPicture = [this](int Index) { SelectAndShowPicture(Index); };
  host.askToSave = [this] { return AskToSave(); };
  host.asideWhile = [this](const std::function<void()>& Wizard) {
    actions_->SuspendActions();
    const bool wasVisible = isVisible();
    hide();
    Wizard();
    if (wasVisible) show();
    actions_->RestoreActions();
  };
  host.runCdWizard = [this](TCDForm& Wizard) {
    if (cdWizardHook_)
      cdWizardHook_(Wizard);
    else
      Wizard.exec();
  };
  host.freeAviThreadLater = [this](int Serial) { PostMessage(this, WM_FREEAVITHREAD, Serial, 0); };
  host.bringToFront = [this] { BringToFront(); };
  exports_ = std::make_unique<ExportController>(Document, Album, Display, Settings, std::move(scenes), std::move(host));
  return *exports_;
}

}  // namespace velmora
