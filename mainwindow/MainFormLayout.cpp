// The main window's automatic layout: one picture, the current page, every page, and the
// given width or height the layouts of kinds 6 and 7 use.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <algorithm>
#include <limits>

#include "album/Picturelist.h"
#include "dialogs/SizeU.h"
#include "foundations/PictureControls.h"
#include "mainwindow/ActionTable.h"
#include "page/AutoLayout.h"
#include "mainwindow/MainForm.h"
#include "page/PageComposition.h"
#include "page/PageScene.h"

namespace velmora {

namespace {

struct KindEntry {
  const char* Name;
  const char* Caption;  // for the menu items; the actions have theirs
  int Kind;
};

// The per-page items beside "Best Fit" (the action acBestFit), in menu order.
const KindEntry kPageItems[] = {
    {"FullPageImage2", "Full Page Image", lkFullPage},
    {"MaximizeImage1", "Maximized Image", lkMaximized},
    {"MaximizedImageWidth1", "Maximized ImageWidth", lkMaximizedWidth},
    {"MaximizedImageHeight1", "Maximized Image Height", lkMaximizedHeight},
    {"OriginalSize", "Original Image Size", lkOriginalSize},
    {"FixedWidth1", "Given Image Width", lkGivenWidth},
    {"FixedHeight1", "Given Image Height", lkGivenHeight},
};

const KindEntry kAllPagesActions[] = {
    {"acBestFitAll", "", lkBestFit},
    {"acFullPageImageAll", "", lkFullPage},
    {"acMaximizedImageAll", "", lkMaximized},
    {"acMaximizedImageWidthAll", "", lkMaximizedWidth},
    {"acMaximizedImageHeightAll", "", lkMaximizedHeight},
    {"acOriginalImageSizeAll", "", lkOriginalSize},
    {"acGivenImageWidthAll", "", lkGivenWidth},
    {"acGivenImageHeightAll", "", lkGivenHeight},
};

// Rotation codes that turn a picture by a quarter.
bool QuarterTurn(uint8_t Rotation) { return Rotation == 1 || Rotation == 2 || Rotation == 6 || Rotation == 7; }

}  // namespace

// ---------------------------------------------------------------- one picture

LayoutSettings TMainForm::CurrentLayoutSettings() const {
  return LayoutSettingsOf(Display, Album, Arrangement.ScreenScale,
                          !Document.Picturelist || Document.Picturelist->Scaled);
}

void TMainForm::AutoLayout(int Kind, int PictureIndex, bool IsChange) {
  LayoutPlacement placed;
  if (!ComputePlacement(Kind, PictureIndex, placed)) return;
  TPictureObject& picture = *Document.Picturelist->GetPicture(PictureIndex);
  SetPlacement(picture, placed);
  if (placed.DescAlignment) picture.DescAlignment = *placed.DescAlignment;
  if (IsChange) Document.Modified = true;
  picture.NeedsLayout = false;
}

void TMainForm::LayOutWaitingPictures(const TPage& ThePage, bool IsChange) {
  TPicturelist* list = Document.Picturelist.get();
  if (!list) return;
  const int n = SlotsShown(ThePage.PictureCount);
  for (int i = 0; i < n && ThePage.FirstPicture + i < list->Count(); ++i) {
    TPictureObject& p = *list->GetPicture(ThePage.FirstPicture + i);
    if (p.NeedsLayout) {
      AutoLayout(Album.SizingMode, p.Index, IsChange);
      p.NeedsLayout = false;
    }
  }
}

std::vector<int> TMainForm::AutoLaidOutPages(int FirstPage, int LastPage) {
  std::vector<int> pages;
  TPicturelist* list = Document.Picturelist.get();
  if (!list) return pages;
  for (int p = std::max(FirstPage, 0); p <= LastPage && p < list->GetPageCount(); ++p) {
    const TPage& page = *list->GetPage(p);
    bool automatic = page.PictureCount > 0;
    for (int i = page.FirstPicture; automatic && i < page.End() && i < list->Count(); ++i) {
      const TPictureObject& picture = *list->GetPicture(i);
      LayoutPlacement placed;
      // Laid out already, with exactly what the layout gives: no hand moved it.
      automatic = !picture.NeedsLayout && ComputePlacement(Album.SizingMode, i, placed) &&
                  static_cast<const Placement&>(placed) == PlacementOf(picture);
    }
    if (automatic) pages.push_back(p);
  }
  return pages;
}

bool TMainForm::ComputePlacement(int Kind, int PictureIndex, LayoutPlacement& Placed) {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || PictureIndex < 0 || PictureIndex >= list->Count()) return false;
  const int pageIndex = list->PageOfPicture(PictureIndex);
  if (pageIndex < 0) return false;
  const TPage& page = *list->GetPage(pageIndex);
  TPictureObject& picture = *list->GetPicture(PictureIndex);
  const LayoutSettings settings = CurrentLayoutSettings();

  // The page in its own coordinates, measured as its scene shows it (ComposePageScene):
  // the title and the descriptions in their fonts at the page's size, the copyright line
  // in the program's font.
  LayoutPageInput in;
  in.PageWidth = PageWidth();
  in.PageHeight = PageHeight();
  in.Title = LaidOutText(page.Title);
  in.PictureCount = page.PictureCount;
  in.Position = PictureIndex - page.FirstPicture + 1;
  const PageSceneFonts fonts = ScenePageFonts(*list, Display, QSize(in.PageWidth, in.PageHeight));
  in.CopyrightHeight = SceneLabelSize(fonts.Plain, QString()).height();
  in.TitleTop = kSceneTitleTop;
  if (!in.Title.isEmpty()) in.TitleHeight = SceneLabelSize(fonts.Title, in.Title).height();
  if (!layoutMetrics_ || !layoutMetrics_->Measures(fonts.Description))
    layoutMetrics_ = std::make_shared<QFontMetricsTextMetrics>(fonts.Description);

  LayoutPictureInput pic;
  pic.ShownWidth = picture.GetRotatedWidth();
  pic.ShownHeight = picture.GetRotatedHeight();
  if (Kind == lkOriginalSize) {
    // Only this kind needs the file's size, which may mean reading the file.
    pic.OriginalWidth = picture.GetOriginalWidth();
    pic.OriginalHeight = picture.GetOriginalHeight();
    pic.QuarterTurned = QuarterTurn(picture.Rotation);
  }
  pic.Description = LaidOutText(picture.Description);
  if (page.PictureCount == 2) {
    const int other = in.Position == 1 ? PictureIndex + 1 : PictureIndex - 1;
    if (other >= 0 && other < list->Count()) pic.NeighbourDescription = LaidOutText(list->GetPicture(other)->Description);
  }

  Placed = ComputeAutoLayout(Kind, in, pic, settings, *layoutMetrics_);
  return true;
}

// ---------------------------------------------------------------- menus and commands

void TMainForm::CreateLayoutMenus() {
  QMenu* layout = menuBar()->findChild<QMenu*>("LayoutMenu");
  if (!layout) return;
  QMenu* thisPage = new QMenu("Do Auto Layout for this Page", layout);
  thisPage->setObjectName("DoAutoLayoutforthisPageMenu");
  QMenu* allPages = new QMenu("Do Auto Layout for all Pages", layout);
  allPages->setObjectName("DoAutoLayoutforallPagesMenu");
  QAction* first = layout->actions().isEmpty() ? nullptr : layout->actions().front();
  layout->insertMenu(first, thisPage);
  layout->insertMenu(first, allPages);
  if (first) layout->insertSeparator(first);

  // "Best Fit" is the action acBestFit; the other kinds are plain menu items.
  QAction* bestFit = (*actions_)["acBestFit"];
  layout->removeAction(bestFit);
  thisPage->addAction(bestFit);
  for (const KindEntry& e : kPageItems) {
    auto* item = new QAction(QString::fromLatin1(e.Caption), this);
    item->setObjectName(QString::fromLatin1(e.Name));
    thisPage->addAction(item);
    menuItems_ << item;
  }
  for (const KindEntry& e : kAllPagesActions) {
    QAction* a = (*actions_)[QString::fromLatin1(e.Name)];
    layout->removeAction(a);
    allPages->addAction(a);
  }
}

void TMainForm::WireLayoutActions() {
  actions_->Wire("acBestFit", [this] { BestFit1Click(); });
  connect(MenuItem("FullPageImage2"), &QAction::triggered, this, [this] { FullPageImage2Click(); });
  connect(MenuItem("MaximizeImage1"), &QAction::triggered, this, [this] { MaximizeImage1Click(); });
  connect(MenuItem("MaximizedImageWidth1"), &QAction::triggered, this, [this] { MaximizedImageWidth1Click(); });
  connect(MenuItem("MaximizedImageHeight1"), &QAction::triggered, this, [this] { MaximizedImageHeight1Click(); });
  connect(MenuItem("OriginalSize"), &QAction::triggered, this, [this] { OriginalSizeClick(); });
  for (const char* name : {"FixedWidth1", "FixedHeight1"}) {
    QAction* item = MenuItem(name);
    connect(item, &QAction::triggered, this, [this, item] { FixedHeight1Click(item); });
  }
  for (const KindEntry& e : kAllPagesActions) {
    QAction* a = (*actions_)[QString::fromLatin1(e.Name)];
    actions_->Wire(e.Name, [this, a] { acBestFitAllExecute(a); });
  }
}

void TMainForm::BestFit1Click() { LayoutThisPage(lkBestFit); }
void TMainForm::FullPageImage2Click() { LayoutThisPage(lkFullPage); }
void TMainForm::MaximizeImage1Click() { LayoutThisPage(lkMaximized); }
void TMainForm::MaximizedImageWidth1Click() { LayoutThisPage(lkMaximizedWidth); }
void TMainForm::MaximizedImageHeight1Click() { LayoutThisPage(lkMaximizedHeight); }
void TMainForm::OriginalSizeClick() { LayoutThisPage(lkOriginalSize); }

void TMainForm::FixedHeight1Click(QAction* Sender) {
  if (Run.ViewerMode) return;  // the viewer changes no album
  const bool height = Sender == MenuItem("FixedHeight1");
  if (!Document.Picturelist || Document.Picturelist->GetSelectedCount() == 0) return;
  const std::optional<int> value = AskGivenSize(height);
  if (!value) return;
  SetGivenSize(height, *value);
  // Like the other one-page layouts, it shows the page from its top left.
  if (!Document.LightTableView) LayoutThisPage(height ? lkGivenHeight : lkGivenWidth);
}

void TMainForm::acBestFitAllExecute(QAction* Sender) {
  int kind = lkBestFit;
  for (const KindEntry& e : kAllPagesActions)
    if (Sender && Sender->objectName() == QLatin1String(e.Name)) kind = e.Kind;
  if (Run.ViewerMode) return;
  if (!Document.Picturelist || Document.Picturelist->Count() == 0) return;
  if (kind == lkGivenWidth || kind == lkGivenHeight) {
    // Cancel keeps the size there is; the layout runs either way.
    if (const std::optional<int> value = AskGivenSize(kind == lkGivenHeight)) SetGivenSize(kind == lkGivenHeight, *value);
  }
  LayoutAllPages(kind);
}

void TMainForm::LayoutThisPage(int Kind) {
  if (Run.ViewerMode) return;
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0 || Document.LightTableView) return;
  const int selected = list->GetSelectedIndex();
  const int pageIndex = list->PageOfPicture(selected);
  if (pageIndex < 0) return;
  const TPage& page = *list->GetPage(pageIndex);
  for (int i = page.FirstPicture; i <= page.LastPicture() && i < list->Count(); ++i) AutoLayout(Kind, i);
  ScrollPageTo(QPoint(0, 0));
  ShowPageAgain(selected);
}

void TMainForm::LayoutAllPages(int Kind) {
  if (Run.ViewerMode) return;
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->Count() == 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct RestoreCursor {
    ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;
  for (int p = 0; p < list->GetPageCount(); ++p) {
    const TPage& page = *list->GetPage(p);
    for (int i = page.FirstPicture; i <= page.LastPicture() && i < list->Count(); ++i) AutoLayout(Kind, i);
  }
  if (Document.LightTableView) return;
  ScrollPageTo(QPoint(0, 0));
  if (list->GetSelectedCount() > 0) ShowPageAgain(list->GetSelectedIndex());
}

// ---------------------------------------------------------------- the given size

std::optional<int> TMainForm::AskGivenSize(bool Height) {
  // Made for this one question: no kept state; it opens beside the cursor.
  TSizeForm dialog({}, this);
  dialog.Label1->setText(Height ? "Height" : "Width");
  dialog.SpinEdit1->setValue(Height ? Album.FixedHeight : Album.FixedWidth);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.SpinEdit1->value();
}

void TMainForm::SetGivenSize(bool Height, int Value) {
  if (Value < 1) return;
  const int kept = std::min(Value, int(std::numeric_limits<uint16_t>::max()));
  (Height ? Album.FixedHeight : Album.FixedWidth) = kept;
}

// ---------------------------------------------------------------- showing the page

void TMainForm::ShowPageAgain(int PictureIndex) {
  if (!Document.Picturelist || PictureIndex < 0 || PictureIndex >= Document.Picturelist->Count()) return;
  acShowImageExecute(&Document.Picturelist->GetPicture(PictureIndex)->Thumb, {.Force = true});
}

}  // namespace velmora
