#include "album/ThumbImage.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

#include "album/Picturelist.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/Resample.h"
#include "foundations/ScrollBox.h"
#include "foundations/ThumbFile.h"

namespace velmora {

ThumbDrawing ChooseThumbDrawing(const ThumbState& State, int ControlWidth, int ControlHeight) {
  if (State.ImageWidth <= 0 || State.ImageHeight <= 0 || ControlWidth <= 0 || ControlHeight <= 0)
    return ThumbDrawing::Nothing;
  const bool sameSize = ControlWidth == State.ImageWidth && ControlHeight == State.ImageHeight;
  const bool stretch = sameSize || !State.Pretty;
  if (State.Stored()) return stretch ? ThumbDrawing::StoreStretched : ThumbDrawing::StoreResampled;
  // A stored thumbnail while its store is closed (during a slide show) has no rows of its
  // own in the strip: the rows at its StripTop are another picture's.
  if (!State.Strip || State.RecordIndex >= 0) return ThumbDrawing::Nothing;
  return stretch ? ThumbDrawing::StripStretched : ThumbDrawing::StripResampled;
}

std::vector<TColor> ThumbFrameRings(const ThumbState& State) {
  if (!State.Focused && !State.Marked) return {};
  const TColor dark = State.HighlightDarker, light = State.HighlightLighter;
  if (State.Focused) return {dark, light, light, light, dark};
  return {dark, light, dark};
}

TThumbImage::TThumbImage(ThumbState* State, QWidget* Parent) : QWidget(Parent), state_(State) {
  if (State) shownRings_ = ThumbFrameRings(*State);
}

void TThumbImage::SetState(ThumbState* State) {
  state_ = State;
  shownRings_ = State ? ThumbFrameRings(*State) : std::vector<TColor>();
  UpdateIfShown(this);
}

int TThumbImage::Tag() const { return state_ ? state_->Tag : -1; }

void TThumbImage::SetView(ScrollBox* View) {
  if (View == view_ && (!View || parentWidget() == View->Client())) return;
  view_ = View;
  if (View) setParent(View->Client());
}

void TThumbImage::SyncState() {
  std::vector<TColor> rings = state_ ? ThumbFrameRings(*state_) : std::vector<TColor>();
  if (rings == shownRings_) return;
  shownRings_ = std::move(rings);
  UpdateIfShown(this);
}

namespace {

// The thumbnail of State drawn into Target, without the frames.
void DrawThumbPicture(QPainter& Canvas, const ThumbState& s, const QRect& target) {
  const int width = target.width(), height = target.height();
  switch (ChooseThumbDrawing(s, width, height)) {
    case ThumbDrawing::Nothing: return;
    case ThumbDrawing::StoreStretched: s.ThumbFile->DrawThumb(Canvas, s.RecordIndex, target); return;
    case ThumbDrawing::StoreResampled: {
      TBitmap record, shrunk;
      s.ThumbFile->GetThumb(&record, s.RecordIndex);
      BoxDownsample(&record, &shrunk, width, height);
      Canvas.drawImage(target.topLeft(), shrunk.Image());
      return;
    }
    case ThumbDrawing::StripStretched:
    case ThumbDrawing::StripResampled: {
      TBitmap& strip = *s.Strip;
      // The loader may widen the strip for a later picture while this one is shown.
      strip.Lock();
      const QRect rows = QRect(0, s.StripTop, s.ImageWidth, s.ImageHeight) & strip.Image().rect();
      if (rows.isEmpty()) {
        strip.Unlock();
        return;
      }
      if (ChooseThumbDrawing(s, width, height) == ThumbDrawing::StripStretched) {
        StretchDrawBitmap(Canvas, target, &strip, rows, false);
        strip.Unlock();
        return;
      }
      TBitmap part(strip.Image().copy(rows));
      strip.Unlock();
      ResampleInPlace(width, height, rfTriangle, 0, &part);
      Canvas.drawImage(target.topLeft(), part.Image());
      return;
    }
  }
}

}  // namespace

void PaintThumb(QPainter& Canvas, const ThumbState& State, const QRect& Target) {
  Canvas.save();
  try {
    DrawThumbPicture(Canvas, State, Target);
  } catch (...) {
    // A damaged store record shows as an empty thumb; painting must not throw.
  }
  Canvas.restore();
  DrawFrameRings(Canvas, Target, ThumbFrameRings(State));
}

void TThumbImage::paintEvent(QPaintEvent*) {
  if (painting_ || !view_ || !state_ || !LiesWithinParent(this)) return;
  painting_ = true;
  QPainter canvas(this);
  shownRings_ = ThumbFrameRings(*state_);
  PaintThumb(canvas, *state_, rect());
  painting_ = false;
}

bool TThumbImage::event(QEvent* Event) {
  if (Event->type() == QEvent::ContextMenu) {
    QMenu* menu = state_ && UsePopup && PopupMenu ? PopupMenu(*state_) : nullptr;
    if (menu) {
      // The menu's handlers ask which picture it was opened on.
      menu->setProperty("PopupComponentTag", Tag());
      menu->popup(static_cast<QContextMenuEvent*>(Event)->globalPos());
    }
    return true;
  }
  return Events.Dispatch(this, Event) || QWidget::event(Event);
}

}  // namespace velmora
