#pragma once
// The page a page change will most likely show next, painted ahead while the page before
// it stands, and the zoom fade's enlargement of it: a worker renders the pictures the
// render cache lacks, paints the page area from the page's scene and enlarges it, and
// hands the finished values to the GUI thread. The page change takes them only once they
// are done and only for the page it shows; the zoom fade mends the enlargement where the
// pixels painted ahead differ from the window's own (MendZoomEnlargement), so what shows
// is what it would be without them.
#include <QImage>
#include <QPoint>
#include <QSize>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "foundations/PictureControls.h"
#include "foundations/Transitions.h"
#include "page/PageScene.h"
#include "page/RenderCache.h"

namespace velmora {

// Everything the worker reads, copied out on the GUI thread.
struct PagePreparationJob {
  int PageIndex = -1;
  // The scene, its page number where the window puts its label.
  PageScene Scene;
  // One picture a slot: kept already (Kept not null), to render (Job), or none.
  struct Slot {
    QImage Kept;
    std::optional<RenderJob> Job;
    int PictureIndex = -1;
  };
  std::vector<Slot> Slots;
  QImage Background;
  // The page area's size, the page's corner in it and the colour outside the page.
  QSize Area;
  QPoint Origin;
  TColor AreaColour = 0;
  // What the window paints on the page below its controls (the bevel round the page
  // area), in the area's coordinates.
  std::vector<TColoredRect> Underlay;
  // The zoom fade's enlargement's size; empty: none is made.
  QSize Big;
  // Threads the enlargement may use.
  int Threads = 1;
};

// What the worker hands over: the page area painted (Zoom.Picture) with its enlargement
// (Zoom.Big, null when none was asked for or made), and the pictures it rendered for the
// render cache.
struct PreparedRender {
  int PictureIndex = -1;
  RenderKey Key;
  RenderResult Result;
};
struct PreparedPage {
  int PageIndex = -1;
  ZoomFadeEnlargement Zoom;
  std::vector<PreparedRender> Renders;
};

// Job's page area as the window would show it, Pictures[i] being slot i's picture.
QImage PaintPreparedArea(const PagePreparationJob& Job, const std::vector<QImage>& Pictures);

// Job done wholly in the calling thread (what the worker runs). Cancelled, when it says so
// between the steps, ends it early with what is made; the painting runs under PaintLock
// when one is given, and not at all once Cancelled says so.
PreparedPage PreparePage(const PagePreparationJob& Job, const std::function<bool()>& Cancelled = {},
                         std::mutex* PaintLock = nullptr);

// One preparation at a time on a worker of its own. GUI thread only. Neither a new
// preparation, nor Take for another page, nor Drop waits for one under way: it ends on
// its worker at the next step, its result unread. The destructor waits only for the
// painting of a page under way (a few milliseconds), never for renders or an enlargement,
// so that no page is painted with the fonts of a program that has ended.
class PagePreparations {
 public:
  PagePreparations() = default;
  PagePreparations(const PagePreparations&) = delete;
  PagePreparations& operator=(const PagePreparations&) = delete;
  ~PagePreparations();

  void Start(PagePreparationJob Job);
  // The preparation of PageIndex when it is done; any other, or one not done yet, is
  // dropped.
  std::optional<PreparedPage> Take(int PageIndex);
  void Drop();
  // The page being prepared or prepared (-1: none).
  int PageIndex() const { return pageIndex_; }
  // The preparation under way has ended (its result may be taken).
  bool Done() const;
  // Blocks until the preparation under way has ended: true then, false at once when none
  // is under way (none begun, or dropped or taken since). For those that must see one
  // done, tests and benchmarks: the window itself never waits for one, it drops it.
  bool WaitUntilDone() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread worker_;
  int pageIndex_ = -1;
};

}  // namespace velmora
