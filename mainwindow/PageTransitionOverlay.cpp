#include "mainwindow/PageTransitionOverlay.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/Prefault.h"

namespace velmora {

void GrabPageArea(QWidget* Client, const QRect& Area, QImage& Into) {
  const QSize size = Area.size().expandedTo(QSize(1, 1));
  if (Into.size() != size || Into.format() != QImage::Format_RGB32 || !Into.isDetached()) {
    Into = QImage(size, QImage::Format_RGB32);
    // Its pages mapped in one go: faulted in one by one as the fill below reaches them,
    // a full-HD picture's cost more than the painting.
    PrefaultLarge(Into.bits(), size_t(Into.sizeInBytes()));
  }
  Into.fill(Client->palette().color(Client->backgroundRole()));
  Client->render(&Into, QPoint(0, 0), QRegion(Area), QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

PageTransitionOverlay::PageTransitionOverlay(QWidget* Parent) : QWidget(Parent) {
  setObjectName("PageTransitionOverlay");
  // Every pixel comes from the picture shown: nothing is erased or painted below it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

PageTransitionOverlay::~PageTransitionOverlay() { StopRunning(); }

void PageTransitionOverlay::Cover(const QRect& Area, const QImage& Picture) {
  cover_ = Picture;
  setGeometry(Area);
  raise();
  show();
}

bool PageTransitionOverlay::Play(TBitmap Old, TBitmap New, TTransitions Kind, int Ms,
                                 const TransitionServices& Services) {
  // The frames are drawn into a picture of this call, not of the overlay: the step hook
  // may run the event loop, and the window may go meanwhile.
  QImage frame = std::exchange(spare_, QImage());
  if (cover_.size() == size() && cover_.format() == QImage::Format_RGB32) {
    // The frames of the page change before, warm, or else fresh memory mapped in one go:
    // the cover's pixels are copied into them rather than into memory faulted in page by
    // page at the first frame.
    if (frame.size() != size() || frame.format() != cover_.format() || !frame.isDetached()) {
      frame = QImage(size(), cover_.format());
      PrefaultLarge(frame.bits(), size_t(frame.sizeInBytes()));
    }
    const size_t bytes = size_t(std::min(frame.bytesPerLine(), cover_.bytesPerLine()));
    for (int y = 0; y < frame.height(); ++y) std::memcpy(frame.scanLine(y), cover_.constScanLine(y), bytes);
  } else {
    frame = cover_;
  }
  if (frame.size() != size()) {
    frame = QImage(size(), QImage::Format_RGB32);
    frame.fill(Qt::black);
  }
  if (frame.isNull()) return false;
  QPointer<PageTransitionOverlay> self(this);
  TransitionCanvas canvas(frame, [self](const QRegion& Area) {
    if (self) self->repaint(Area);
  });
  TransitionCanvas* before = running_;
  running_ = &canvas;
  bool aborted = false;
  try {
    PlayTransition(&Old, &New, Kind, Ms, canvas, 0, 0, aborted, Services);
  } catch (...) {
    if (self && running_ == &canvas) running_ = before;
    throw;
  }
  if (!self) return true;
  if (running_ == &canvas) running_ = before;
  // The last frame stays on show until the overlay goes.
  cover_ = frame;
  return aborted || canvas.StopRequested();
}

void PageTransitionOverlay::StopRunning() {
  if (running_) running_->RequestStop();
}

void PageTransitionOverlay::Uncover() {
  hide();
  // The last frame's memory serves the next page change's frames; a cover shared with
  // the page's snapshot goes, so that the next snapshot can use its memory again.
  if (cover_.isDetached()) spare_ = std::move(cover_);
  cover_ = QImage();
}

void PageTransitionOverlay::paintEvent(QPaintEvent* Event) {
  QPainter p(this);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.setClipRegion(Event->region());
  if (running_ && !running_->StopRequested()) {
    p.drawImage(0, 0, running_->Image());
  } else if (!cover_.isNull()) {
    p.drawImage(0, 0, cover_);
  }
}

}  // namespace velmora
