// The album page in the window: showing the page of a picture, re-applying one placement,
// the pictures-per-page commands and the stretch options. What the page shows comes from
// its scene (ComposePageScene), made from the album alone; this file applies the scene to
// the page's controls, renders their pictures, and shows, hides and animates them.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QToolButton>
#include <algorithm>
#include <utility>
#include <vector>

#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainFormPageEdit.h"
#include "mainwindow/MainFormShow.h"
#include "page/AutoLayout.h"
#include "page/PageComposition.h"
#include "page/PageScene.h"
#include "page/PageTransition.h"
#include "mainwindow/PageTransitionOverlay.h"
#include "platform/Clock.h"
#include "platform/Rounding.h"
#include "platform/ScreenInfo.h"

namespace velmora {

namespace {

// The wait cursor while a page is decoded, put back also when a render throws.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

void TMainForm::WirePageActions() {
  for (int n = 1; n <= 4; ++n) {
    QAction* a = (*actions_)["acPictures" + QString::number(n)];
    a->setCheckable(true);
    actions_->Wire(a->objectName(), [this, n] { acPicturesExecute(n); });
  }
  actions_->Wire("acRefreshPage", [this] { acRefreshPageExecute(); });
  connect(MenuItem("PlainStretch"), &QAction::triggered, this, [this] { StretchOptionClick("PlainStretch", true); });
  connect(MenuItem("SmoothStretch"), &QAction::triggered, this, [this] { StretchOptionClick("SmoothStretch", false); });
  connect(MenuItem("BoxResampling"), &QAction::triggered, this, [this] { StretchOptionClick("BoxResampling", false); });
  connect(MenuItem("Resamp"), &QAction::triggered, this, [this] { StretchOptionClick("Resamp", true); });
}

int TMainForm::ScreenScaled(int N) const { return Round(float(N) * float(Arrangement.ScreenScale)); }

int TMainForm::RenderMode() const {
  return StretchMode(Album.Resample, Album.SimpleResample, Album.SmoothStretch);
}

// ---------------------------------------------------------------- showing a page

void TMainForm::ThumbClick(ThumbState* Sender, PageShowOptions Options) {
  pageEdit_->acStretchhandleExitExecute();
  acShowImageExecute(Sender, Options);
}

void TMainForm::acShowImageExecute(ThumbState* Sender, PageShowOptions Options) {
  Shown.PageShownAt = DefaultClock().Now();
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->Count() == 0) return;
  const int oldPage = list->GetSelectedCount() > 0 ? list->PageOfPicture(list->GetSelectedIndex()) : -1;
  if (Sender) {
    list->SelectThumb(Sender);
    // The column's frames show the new selection.
    if (Document.LightTable) Document.LightTable->RefreshThumbs();
  }
  if (list->GetSelectedCount() == 0) return;
  const int selected = list->GetSelectedIndex();
  const int pageIndex = list->PageOfPicture(selected);
  if (pageIndex < 0) return;
  // The conductor's preview changes the page as a playing show does.
  const bool showPlaying = Shown.ShowPlaying || Options.AsShow;
  PageShowRequest request;
  request.Rehearsing = Shown.Rehearsing;
  request.ShowPlaying = showPlaying;
  request.Force = Options.Force;
  request.SelectedIndex = selected;
  request.OldPage = oldPage;
  request.NewPage = pageIndex;
  if (!PageShowNeeded(request)) return;

  WaitCursor wait;
  // The controls the handle and the overlap marks stood over are placed anew.
  pageEdit_->acStretchhandleExitExecute();
  pageEdit_->ClearOverlapMarks();
  Shown.RenderMode = RenderMode();
  const TPage& page = *list->GetPage(pageIndex);
  const int n = SlotsShown(page.PictureCount);
  // While an album loads, its pages stand before their pictures do: the slots of pictures
  // still to come stay empty until the loader brings them (FillWaitingSlots).
  const int filled = SlotsLoaded(page.FirstPicture, page.PictureCount, list->Count());
  Shown.SlotsFilled = filled;
  PageTransitionOverlay& overlay = *Page.TransitionOverlay;
  // A page change arriving while another one animates (the step hook runs the event
  // loop during a show) ends that animation: this one is shown instead.
  overlay.StopRunning();
  // The page painted ahead, when it is this one and done; one of another page, or one
  // not done yet, is dropped rather than waited for. Its renders serve the controls.
  std::optional<PreparedPage> ahead = PagesAhead.Take(pageIndex);
  Shown.TakenAhead = ahead.has_value();
  if (ahead) {
    for (PreparedRender& r : ahead->Renders) {
      Renders.Insert(r.Key, r.Result.Bitmap);
      // As RenderSlot puts what the decoder found on the picture it rendered.
      TPictureObject* picture =
          r.PictureIndex >= 0 && r.PictureIndex < list->Count() ? list->GetPicture(r.PictureIndex) : nullptr;
      if (picture && picture->FileName == r.Key.FileName && r.Result.OriginalWidth > 0 && r.Result.OriginalHeight > 0) {
        picture->OriginalWidth = r.Result.OriginalWidth;
        picture->OriginalHeight = r.Result.OriginalHeight;
      }
    }
    ahead->Renders.clear();
  }

  // The page as it stands, before anything of the new one is placed. A window that is not
  // on screen shows no animation, so it takes none.
  const bool transitionsShown =
      Options.Animate && (Settings.Transitions || Options.AsShow) && Page.ClientArea->isVisible();
  TTransitions kind = trNone;
  int transitTime = 0;
  // The zoom fade's enlargement of the old page, made while the new page is composed,
  // or kept from the zoom fade that brought it in. Taken out at every change: it shares
  // the new page's snapshot, whose memory the next snapshot uses again when free.
  std::shared_ptr<ZoomFadeOldPicture> zoomOld;
  ZoomFadeEnlargement kept = std::exchange(*Page.ZoomKept, ZoomFadeEnlargement());
  // The overlay goes when the show ends, also when composing the page throws.
  const QPointer<PageTransitionOverlay> covering(&overlay);
  const auto uncover = qScopeGuard([&covering] {
    if (covering) covering->Uncover();
  });
  if (transitionsShown) {
    Page.Label3->setVisible(!showPlaying);
    const QImage& oldPage = TakePageSnapshot(true);
    PageTransitionInput choice;
    choice.TransitionsShown = true;
    choice.ShowPlaying = showPlaying;
    choice.Rehearsing = Shown.Rehearsing;
    choice.AlbumTransitions = Album.AlbumTransitions;
    // While the conductor shows pages they change with the show's transitions only.
    choice.AlbumTransitTime = Shown.Conducting ? 0 : Album.GlobalTransitTime;
    choice.PageTransitions = page.Transitions;
    choice.PageTransitTime = page.TransitTime;
    const TransitionServices& services = Page.SlotControls[0].Image->Services;
    kind = ChoosePageTransition(choice, services.Random ? *services.Random : DefaultRng());
    transitTime = PageTransitionFor(choice).Time;
    // The old page stays on screen while the controls take the new one, so nothing of
    // the new page shows before the animation does.
    if (kind != trNone)
      overlay.Cover(QRect(Page.ClientArea->mapTo(overlay.parentWidget(), PageArea().topLeft()), oldPage.size()), oldPage);
    if (kind == trZoomFade)
      zoomOld = std::make_shared<ZoomFadeOldPicture>(oldPage, TransitionScreenWidth(), std::move(kept));
  }
  kept = ZoomFadeEnlargement();

  // The new page's size, now that the old page is in its snapshot.
  Shown.ShowPage = ShowFitsPage() ? ShowPageSize(pageIndex, !Options.Opening) : QSize();

  for (int c = 1; c <= 4; ++c) (*actions_)["acPictures" + QString::number(c)]->setChecked(c == n);
  ShowUnitSystem();

  Shown.FontScale = PageFontScale(PageWidth(), PageHeight());
  for (int i = 0; i < n; ++i) Page.SlotControls[size_t(i)].Image->BeginUpdate();
  const PageScene scene = ComposePage(page, !Options.Opening);

  // The page number at the right of what is seen of the page area (the scene has it at
  // the page's own edge; the window's page may lie wider than what is seen of it).
  Page.Label3->setText(scene.PageNumber.Text);
  Page.Label3->show();
  PlacePageNumber();

  // The title, centred over the page.
  ApplySceneText(Page.Label1, scene.Title);
  ApplySceneText(Page.TitleShadowLabel, scene.TitleShadow);
  Page.TitleShadowLabel->raise();
  Page.Label1->raise();
  Page.SlotControls[0].Copyrightlabel->raise();

  Shown.TransitionStartedAt = DefaultClock().Now();
  if (kind != trNone) {
    // The new page is painted into its snapshot with its pictures still locked, then
    // animated from the old one over the overlay; the controls below show it afterwards.
    for (int i = 0; i < filled; ++i) {
      Page.SlotControls[size_t(i)].Image->PaintWhileLocked = true;
      ShowSlot(i, *list->GetPicture(page.FirstPicture + i));
    }
    Page.Label3->setVisible(!showPlaying);
    Page.Label1->show();
    Page.TitleShadowLabel->show();
    for (int i = filled; i < 4; ++i) HideSlot(i);
    TakePageSnapshot(false);
    for (SlotControl& s : Page.SlotControls) {
      s.Image->PaintWhileLocked = false;
      s.Image->EndUpdate();
    }
    // A copy: the step hook may run the event loop, in which the window may go. The zoom
    // fade enlarges up to the width of the window's screen.
    TransitionServices services = Page.SlotControls[0].Image->Services;
    services.ScreenWidth = TransitionScreenWidth();
    services.ZoomOld = std::move(zoomOld);
    services.KeepZoomNew = Page.ZoomKept;
    if (kind == trZoomFade && ahead && !ahead->Zoom.Big.isNull())
      services.ZoomNew = std::make_shared<ZoomFadeEnlargement>(std::move(ahead->Zoom));
    ahead.reset();
    // The page after this one is painted ahead while this one's animation plays.
    if (!showPlaying) PrepareNextPage(pageIndex, oldPage);
    const QPointer<TMainForm> self(this);
    Shown.TransitionStartedAt = DefaultClock().Now();
    const bool aborted = overlay.Play(*Page.OldPageBitmap, *Page.NewPageBitmap, kind, transitTime, services);
    if (!self) return;
    if (aborted) {
      // The show was stopped during the animation: the new page stands, the rest of the
      // show (scroll ranges, page-turn buttons) is left as it was.
      Shown.PageIndex = pageIndex;
      return;
    }
  }

  for (int i = 0; i < filled; ++i) ShowSlot(i, *list->GetPicture(page.FirstPicture + i));
  for (SlotControl& s : Page.SlotControls) {
    s.Image->PaintWhileLocked = false;
    s.Image->EndUpdate();
  }
  for (int i = filled; i < 4; ++i) HideSlot(i);
  Page.Label3->setVisible(true);
  Page.Label1->show();
  Page.TitleShadowLabel->show();

  Page.BitBtn1->raise();
  Page.BitBtn2->raise();
  UpdateScrollRanges();
  ShowPageTurnButtons(page);
  Shown.PageIndex = pageIndex;
  // A change that animated nothing (an album's first page, a page shown again at a new
  // size, a jump without a transition) begins the next page's preparation now, when the
  // next change may animate: otherwise that change would enlarge its page before its
  // first frame.
  if (kind == trNone && !showPlaying && NextChangeMayAnimate()) PrepareNextPage(pageIndex, oldPage);
  PageShownInFull(page, showPlaying);
}

bool TMainForm::NextChangeMayAnimate() const {
  return Settings.Transitions && !Shown.ShowPlaying && !Document.LightTableView && Page.ClientArea->isVisible();
}

void TMainForm::PrepareWaitingPage() {
  const auto waiting = std::exchange(Shown.AheadWaiting, {});
  TPicturelist* list = Document.Picturelist.get();
  // Only for the page still shown: a change since has begun its own.
  if (waiting.Page < 0 || !list || waiting.Page != Shown.PageIndex || list->GetSelectedCount() == 0 ||
      list->PageOfPicture(list->GetSelectedIndex()) != waiting.Page || !NextChangeMayAnimate())
    return;
  PrepareNextPage(waiting.Page, waiting.From);
}

void TMainForm::PrepareNextPage(int PageIndex, int OldPage) {
  Shown.AheadWaiting = {};
  TPicturelist* list = Document.Picturelist.get();
  // The zoom fade takes an enlargement made ahead only in the 32-bit form.
  if (!list || !UseMMX) return;
  // While an album loads, its pages come with their pictures, and a page may stand before
  // its pictures do: painted without them the page would serve nothing. The loader's next
  // notices begin it once they have come (PrepareWaitingPage).
  const bool loading = !list->GetIdle();
  const auto waitForLoader = [&] {
    PagesAhead.Drop();
    Shown.AheadWaiting = {PageIndex, OldPage};
  };
  // On in the direction of the change, back at the end.
  const int step = OldPage > PageIndex ? -1 : 1;
  int next = PageIndex + step;
  if (loading && step > 0 && next >= list->GetPageCount()) return waitForLoader();
  if (next < 0 || next >= list->GetPageCount()) next = PageIndex - step;
  if (next < 0 || next >= list->GetPageCount()) return;
  const TPage& page = *list->GetPage(next);
  PageTransitionInput choice;
  choice.TransitionsShown = true;
  choice.AlbumTransitions = Album.AlbumTransitions;
  choice.AlbumTransitTime = Shown.Conducting ? 0 : Album.GlobalTransitTime;
  choice.PageTransitions = page.Transitions;
  choice.PageTransitTime = page.TransitTime;
  const PageTransitionSet set = PageTransitionFor(choice);
  // Only the zoom fade gains from it: the others start at once from the snapshots.
  if (set.Time <= 0 || !set.Set.Contains(trZoomFade)) return;
  if (loading && SlotsLoaded(page.FirstPicture, page.PictureCount, list->Count()) < SlotsShown(page.PictureCount))
    return waitForLoader();
  try {
    PagesAhead.Start(PreparationJob(next));
  } catch (...) {
    // Only ever a help: the change to that page composes it itself, and reports there
    // whatever keeps it from being composed.
    PagesAhead.Drop();
  }
}

PagePreparationJob TMainForm::PreparationJob(int PageIndex) {
  PagePreparationJob job;
  TPicturelist* list = Document.Picturelist.get();
  if (!list || PageIndex < 0 || PageIndex >= list->GetPageCount()) return job;
  job.PageIndex = PageIndex;
  {
    // Pictures still waiting for their automatic layout are composed where the layout will
    // place them: the album changes only when the page is shown.
    std::vector<ScenePlacement> placed;
    const TPage& page = *list->GetPage(PageIndex);
    for (int i = 0; i < SlotsShown(page.PictureCount) && page.FirstPicture + i < list->Count(); ++i) {
      const TPictureObject& p = *list->GetPicture(page.FirstPicture + i);
      LayoutPlacement layout;
      if (!p.NeedsLayout || !ComputePlacement(Album.SizingMode, p.Index, layout)) continue;
      placed.push_back({p.Index, layout, layout.DescAlignment.value_or(p.DescAlignment)});
    }
    job.Scene = ShownPageScene(PageIndex, QSize(), placed);
  }
  // The page number's label stands at the right of what is seen of the page area.
  if (job.Scene.PageNumber.Shown)
    job.Scene.PageNumber.Bounds = PageNumberBounds(job.Scene.PageNumber.Bounds.size()).translated(-SceneOrigin());
  const int mode = RenderMode();
  for (const SceneSlot& s : job.Scene.Slots) {
    PagePreparationJob::Slot slot;
    slot.PictureIndex = s.PictureIndex;
    if (s.Renderable) {
      const TPictureObject& picture = *list->GetPicture(s.PictureIndex);
      RenderJob render;
      render.Key = MakeRenderKey(picture, s.Box.size(), mode);
      TBitmap kept;
      if (Renders.Find(render.Key, kept)) {
        slot.Kept = std::as_const(kept).Image();
      } else {
        render.OriginalWidth = picture.OriginalWidth;
        render.OriginalHeight = picture.OriginalHeight;
        slot.Job = render;
      }
    }
    job.Slots.push_back(std::move(slot));
  }
  if (!Page.Backholder.Empty()) job.Background = std::as_const(Page.Backholder).Image();
  const QRect area = PageArea();
  job.Area = area.size();
  job.Origin = SceneOrigin() - area.topLeft();
  job.AreaColour = ColorToRGB(Display.WindowColor);
  if (Page.BorderBevel->isVisibleTo(Page.ClientArea)) {
    const TColorBevel& b = *Page.BorderBevel;
    for (TColoredRect r : BevelPaintPlan(b.Shape(), b.Style(), b.BevelWidth(), b.BevelLight(), b.BevelDark(), b.width(),
                                         b.height())) {
      r.Rect.translate(b.pos() - area.topLeft());
      r.Colour = ColorToRGB(r.Colour);
      job.Underlay.push_back(r);
    }
  }
  job.Big = ZoomFadeSize(job.Area.width(), job.Area.height(), TransitionScreenWidth());
  return job;
}

void TMainForm::ShowPageTurnButtons(const TPage& ThePage) {
  // Pages that turn by themselves have no buttons.
  const bool turnButtons = !show_->State.AutoShow && !show_->State.ShowActive;
  Page.BitBtn2->setVisible(turnButtons && ThePage.End() < Document.Picturelist->Count());
  Page.BitBtn1->setVisible(turnButtons && ThePage.PageIndex > 0);
}

void TMainForm::FillWaitingSlots() {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || Document.LightTableView || Shown.PageIndex < 0 || Shown.PageIndex >= list->GetPageCount()) return;
  const TPage& page = *list->GetPage(Shown.PageIndex);
  const int filled = SlotsLoaded(page.FirstPicture, page.PictureCount, list->Count());
  if (filled <= Shown.SlotsFilled) return;
  // The page stays as it is; only its slots are composed again, now with the pictures
  // that have come (the ones shown before come from the render cache).
  Shown.SlotsFilled = filled;
  ComposePage(page);
  for (int i = 0; i < filled; ++i) ShowSlot(i, *list->GetPicture(page.FirstPicture + i));
  Page.BitBtn1->raise();
  Page.BitBtn2->raise();
  UpdateScrollRanges();
  ShowPageTurnButtons(page);
}

QRect TMainForm::PageArea() const { return QRect(PageLeft(), 0, UsableWidth(), UsableHeight()); }

int TMainForm::TransitionScreenWidth() const {
  const int given = Page.SlotControls[0].Image->Services.ScreenWidth;
  return given > 0 ? given : screen_->ScreenSize().width();
}

const QImage& TMainForm::TakePageSnapshot(bool ToOld) {
  QImage& picture = ToOld ? Page.OldPagePicture : Page.NewPagePicture;
  auto& target = ToOld ? Page.OldPageBitmap : Page.NewPageBitmap;
  // The snapshot shares the picture's pixels, in the 32-bit form the fades work in: a page
  // change then touches no fresh memory for its snapshots (fresh pages cost more than the
  // painting on some virtual machines). Let go first, so that the picture's memory is used
  // again.
  if (target) *target = TBitmap();
  GrabPageArea(Page.ClientArea, PageArea(), picture);
  target = std::make_unique<TBitmap>(picture);
  return picture;
}

PageScene TMainForm::ComposePage(const TPage& ThePage, bool LayoutIsChange) {
  TPicturelist* list = Document.Picturelist.get();
  if (!list) return {};
  const int n = SlotsShown(ThePage.PictureCount);
  PageScene scene = LaidOutPageScene(ThePage.PageIndex, LayoutIsChange);
  Shown.Scene = scene;
  for (SlotControl& s : Page.SlotControls) {
    s.Image->setProperty("Tag", -1);
    s.Descriptionlabel->setProperty("Tag", -1);
  }
  std::vector<std::pair<TPictureObject*, QSize>> pending;
  for (const SceneSlot& s : scene.Slots) pending.emplace_back(list->GetPicture(s.PictureIndex), s.Box.size());
  StartSlotRenders(pending);
  for (size_t i = 0; i < pending.size(); ++i) RenderSlot(int(i), *pending[i].first, pending[i].second);
  for (size_t i = 0; i < scene.Slots.size(); ++i) ApplySceneSlot(int(i), scene.Slots[i]);
  // Descriptions lie above every picture of the page.
  for (int i = 0; i < n; ++i) {
    const SlotControl& s = Page.SlotControls[size_t(i)];
    s.PictureBorder->raise();
    s.Bevel->raise();
    s.Image->raise();
  }
  for (int i = 0; i < n; ++i) {
    Page.SlotControls[size_t(i)].DShadowLabel->raise();
    Page.SlotControls[size_t(i)].Descriptionlabel->raise();
  }
  return scene;
}

PageScene TMainForm::ShownPageScene(int PageIndex, QSize PageSize, std::span<const ScenePlacement> Placed) const {
  return ComposePageScene(*Document.Picturelist, PageIndex, Display, Album,
                          PageSize.isEmpty() ? QSize(PageWidth(), PageHeight()) : PageSize,
                          PageSceneScreen{Arrangement.ScreenScale}, Placed);
}

PageScene TMainForm::LaidOutPageScene(int PageIndex, bool LayoutIsChange, QSize PageSize) {
  // The scene takes the placements as they stand: pictures still waiting for their
  // automatic layout get it first.
  LayOutWaitingPictures(*Document.Picturelist->GetPage(PageIndex), LayoutIsChange);
  return ShownPageScene(PageIndex, PageSize);
}

QPoint TMainForm::SceneOrigin() const {
  return QPoint(PageLeft() - Arrangement.ScrollPosition.x(), -Arrangement.ScrollPosition.y());
}

const SceneSlot* TMainForm::ShownSlot(int Slot) const {
  if (Slot < 0 || size_t(Slot) >= Shown.Scene.Slots.size()) return nullptr;
  return &Shown.Scene.Slots[size_t(Slot)];
}

const SceneSlot* TMainForm::ShownSlotOf(int Index) const {
  for (const SceneSlot& s : Shown.Scene.Slots)
    if (s.PictureIndex == Index) return &s;
  return nullptr;
}

QRect TMainForm::TitleBounds() const {
  QRect bounds = Shown.Scene.Title.Bounds;
  bounds.moveLeft((PageWidth() - bounds.width()) / 2);
  return bounds.translated(SceneOrigin());
}

void TMainForm::PlaceTitle() {
  // No page shown yet: the title is hidden and has no place.
  if (!Shown.Scene.Title.Shown) return;
  const QRect title = TitleBounds();
  Page.Label1->setGeometry(title);
  Page.TitleShadowLabel->setGeometry(
      title.translated(Shown.Scene.TitleShadow.Bounds.topLeft() - Shown.Scene.Title.Bounds.topLeft()));
}

void TMainForm::ApplySceneText(QLabel* Label, const SceneText& Text) {
  if (Label->font() != Text.Font) Label->setFont(Text.Font);
  if (TextColor(Label) != Text.Colour) SetTextColor(Label, Text.Colour);
  Label->setAlignment(Qt::Alignment(Text.Flags) & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask));
  Label->setWordWrap((Text.Flags & Qt::TextWordWrap) != 0);
  Label->setText(Text.Text);
  Label->setGeometry(Text.Bounds.translated(SceneOrigin()));
}

void TMainForm::ApplySceneSlot(int Slot, const SceneSlot& Scene) {
  const SlotControl& s = Page.SlotControls[size_t(Slot)];
  const int index = Document.Picturelist->GetPicture(Scene.PictureIndex)->Index;
  s.Image->setProperty("Tag", index);
  s.Descriptionlabel->setProperty("Tag", index);
  const QPoint origin = SceneOrigin();
  const QRect box = Scene.Box.translated(origin);

  ApplySceneText(s.Descriptionlabel, Scene.Description);
  ApplySceneText(s.DShadowLabel, Scene.DescriptionShadow);
  // A slot without a copyright line keeps its label hidden (ShowSlot) where it was.
  if (Scene.Copyright.Shown) {
    s.Copyrightlabel->setText(Scene.Copyright.Text);
    if (TextColor(s.Copyrightlabel) != Scene.Copyright.Colour) SetTextColor(s.Copyrightlabel, Scene.Copyright.Colour);
    s.Copyrightlabel->setGeometry(Scene.Copyright.Bounds.translated(origin));
  }

  s.Image->setGeometry(box);
  s.Image->setToolTip(PictureHintsShown() ? QString::number(box.width()) + "x" + QString::number(box.height())
                                          : QString());
  if (Scene.Bevelled) {
    s.Bevel->SetStyle(Scene.BevelStyle);
    s.Bevel->SetBevelWidth(2);
    s.Bevel->SetBevelColor(Scene.BevelColour);
  }
  s.Bevel->setGeometry(Scene.BevelBounds.translated(origin));
  if (Scene.Framed) {
    s.PictureBorder->SetStyle(Scene.FrameStyle);
    s.PictureBorder->SetBorderColor(Scene.FrameColour);
    s.PictureBorder->setGeometry(Scene.FrameBounds.translated(origin));
    s.PictureBorder->SetFrameWidth(Scene.FrameWidth);
    if (Scene.FrameStyle == pbShadow) {
      // The texture inside the shadow lines up with the window's background.
      s.PictureBorder->ParentX = PageLeft();
      s.PictureBorder->ParentY = 0;
    }
  }
}

void TMainForm::StartSlotRenders(const std::vector<std::pair<TPictureObject*, QSize>>& Slots) {
  // Renders a failed composition left behind are of no use now.
  RendersRunning.Clear();
  const int mode = RenderMode();
  std::vector<RenderJob> jobs;
  for (const auto& [picture, box] : Slots) {
    if (!BoxRenderable(box)) continue;
    RenderJob job;
    job.Key = MakeRenderKey(*picture, box, mode);
    TBitmap kept;
    if (Renders.Find(job.Key, kept)) continue;
    job.OriginalWidth = picture->OriginalWidth;
    job.OriginalHeight = picture->OriginalHeight;
    jobs.push_back(job);
  }
  // One picture alone is rendered where it is asked for, without a thread.
  if (jobs.size() < 2) return;
  for (const RenderJob& job : jobs) RendersRunning.Start(job);
}

void TMainForm::RenderSlot(int Slot, TPictureObject& Picture, QSize Box) {
  TBitmapContainer* image = Page.SlotControls[size_t(Slot)].Image;
  if (!BoxRenderable(Box)) {
    // A placement no page can show (an album file may say anything): no picture rather
    // than an allocation of that size.
    image->SetBitmap(nullptr);
    return;
  }
  const RenderKey key = MakeRenderKey(Picture, Box, RenderMode());
  TBitmap rendered;
  if (Renders.Find(key, rendered)) {
    image->SetBitmap(&rendered);
    return;
  }
  RenderResult result;
  if (RendersRunning.Pending(key)) {
    result = RendersRunning.Take(key);
    if (result.OriginalWidth > 0 && result.OriginalHeight > 0) {
      Picture.OriginalWidth = result.OriginalWidth;
      Picture.OriginalHeight = result.OriginalHeight;
    }
  } else {
    result.Rendered = Picture.RenderBitmap(&result.Bitmap, Box.width(), Box.height(), key.Mode);
  }
  // A picture that fails to render keeps the slot's previous bitmap.
  if (!result.Rendered) return;
  Renders.Insert(key, result.Bitmap);
  image->SetBitmap(&result.Bitmap);
}

void TMainForm::ShowSlot(int Slot, const TPictureObject& P) {
  const SlotControl& s = Page.SlotControls[size_t(Slot)];
  s.Descriptionlabel->show();
  s.DShadowLabel->setVisible(Display.DescriptionTextShadow);
  s.Copyrightlabel->setVisible(P.DisplayCopyright);
  s.Bevel->setVisible(BevelOf(Display) != BevelChoice::None);
  s.PictureBorder->setVisible(Display.FramesOn);
  s.Image->show();
}

void TMainForm::HideSlot(int Slot) {
  const SlotControl& s = Page.SlotControls[size_t(Slot)];
  for (QWidget* w : std::initializer_list<QWidget*>{s.Bevel, s.Image, s.Descriptionlabel, s.DShadowLabel,
                                                    s.Copyrightlabel, s.PictureBorder})
    w->hide();
}

void TMainForm::ApplyPlacement(int PictureIndex) {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || PictureIndex < 0 || PictureIndex >= list->Count()) return;
  const int pageIndex = list->PageOfPicture(PictureIndex);
  if (pageIndex < 0) return;
  const int slot = PictureIndex - list->GetPage(pageIndex)->FirstPicture;
  // A picture beyond the four slots of a large page has no controls to move; one of a page
  // not shown has none either.
  if (slot < 0 || slot >= 4 || pageIndex != Shown.Scene.PageIndex || size_t(slot) >= Shown.Scene.Slots.size()) return;
  TPictureObject& p = *list->GetPicture(PictureIndex);
  if (p.NeedsLayout) {
    AutoLayout(Album.SizingMode, p.Index);
    p.NeedsLayout = false;
  }
  // The kept scene follows the album: whatever asks where the slot stands afterwards (the
  // scroll ranges, the description editor, the size the picture is shown at) gets the
  // placement, never the control's bounds.
  SceneSlot& kept = Shown.Scene.Slots[size_t(slot)];
  kept = ComposeDraggedSlot(*list, PictureIndex, Display, Album, QSize(PageWidth(), PageHeight()),
                            PageSceneScreen{Arrangement.ScreenScale});
  RenderSlot(slot, p, kept.Box.size());
  ApplySceneSlot(slot, kept);
  // The frame's texture keeps the scrolled origin the page show gave it.
  AlignShadowTextures();
  const SlotControl& s = Page.SlotControls[size_t(slot)];
  for (QWidget* w : std::initializer_list<QWidget*>{s.PictureBorder, s.Bevel, s.Image, s.DShadowLabel,
                                                    s.Descriptionlabel})
    w->raise();
  RaiseWindowControls();
}

// ---------------------------------------------------------------- page commands

void TMainForm::acPicturesExecute(int Count) {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return;
  const int p = list->PageOfPicture(list->GetSelectedIndex());
  if (p < 0) return;
  const bool lastPage = p == list->GetPageCount() - 1;
  auto held = [&] { return list->GetPage(p)->PictureCount; };
  auto morePictures = [&] { return list->GetPage(p)->End() < list->Count(); };
  if (Count > 1 && held() < Count && lastPage) return;
  // Each step moves one picture; a step that moved none ends the loop.
  for (int before = held(); Count < 4 && before > Count; before = held()) {
    list->ShrinkPage(p);
    if (held() == before) break;
  }
  for (int before = held(); before < Count && morePictures(); before = held()) {
    list->ExtendPage(p);
    if (held() == before) break;
  }
  for (int c = 1; c <= 4; ++c) (*actions_)["acPictures" + QString::number(c)]->setChecked(c == Count);
  if (Document.LightTable && !Document.LightTableView)
    Document.LightTable->ArrangeThumbColumn(list->GetPage(p)->FirstPicture, list->Count() - 1);
  BestFit1Click();
}

void TMainForm::acRefreshPageExecute() {
  // The page is made again from the files: a picture rewritten in place, within the
  // file system's time resolution and at its old size, would otherwise come from the
  // kept renders as it was.
  Renders.Clear();
  PagesAhead.Drop();
  pageEdit_->ClearOverlapMarks();
  ShowPageAgain();
  Page.ClientArea->update();
  Page.Scrollbox1->viewport()->update();
}

void TMainForm::StretchOptionClick(const QString& Name, bool SingleSelection) {
  // The album holds the option; a click on the item that was set changes nothing, so only
  // a real change marks the album and renders the page again.
  const bool changed = SetStretchSwitch(Album, Name);
  ShowStyleChecks();
  if (!changed) return;
  Shown.RenderMode = RenderMode();
  Document.Modified = true;
  TPicturelist* list = Document.Picturelist.get();
  if (!list || Document.LightTableView) return;
  const int selected = list->GetSelectedCount();
  if (SingleSelection ? selected != 1 : selected == 0) return;
  ThumbClick(list->GetSelected(0), {.Force = true});
}

}  // namespace velmora
