#pragma once
// TThumbImage: the control that shows one picture's thumbnail (a ThumbState of the album
// model) on the light table or in the album view's thumbnail column, with the selection
// and focus frames. It draws straight from the thumbnail store or from the picture's strip;
// with Pretty on, a thumbnail shown at another size is resampled instead of stretched.
//
// The state belongs to the model; the control only shows it. After the model changed the
// selection, SyncState repaints the controls whose frames changed. GUI thread only.
#include <QWidget>
#include <functional>
#include <vector>

#include "album/DragManager.h"
#include "foundations/PictureControls.h"
#include "platform/Colors.h"

class QMenu;
class QPainter;

namespace velmora {

class ScrollBox;
struct ThumbState;

// How a thumbnail of ImageWidth x ImageHeight reaches a control of the given size: the
// record or strip rows stretched nearest-pixel, or resampled (box filter from the store,
// triangle filter from a strip) when Pretty asks for it and the sizes differ.
enum class ThumbDrawing { Nothing, StoreStretched, StoreResampled, StripStretched, StripResampled };
ThumbDrawing ChooseThumbDrawing(const ThumbState& State, int ControlWidth, int ControlHeight);
// The frame rings from the outside in; empty when the thumb is neither focused nor marked.
std::vector<TColor> ThumbFrameRings(const ThumbState& State);
// The thumbnail of State with its frames, as its control paints it, into Target of Canvas.
void PaintThumb(QPainter& Canvas, const ThumbState& State, const QRect& Target);

class TThumbImage : public QWidget, public DragClient {
  Q_OBJECT

 public:
  explicit TThumbImage(ThumbState* State, QWidget* Parent = nullptr);

  ThumbState* State() const { return state_; }
  void SetState(ThumbState* State);
  // The picture index, -1 without a state.
  int Tag() const;

  ScrollBox* View() const { return view_; }
  // Makes the view's visible area the parent; nothing when it is so already.
  void SetView(ScrollBox* View);

  // Offer a popup menu on a right click: the one PopupMenu chooses for the state shown
  // (none when it is nil or chooses nil).
  bool UsePopup = false;
  std::function<QMenu*(const ThumbState&)> PopupMenu;
  ControlEvents Events;

  // Repaints when the frames or their colours differ from those last shown.
  void SyncState();
  bool Painting() const { return painting_; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  bool event(QEvent* Event) override;

 private:
  ThumbState* state_ = nullptr;
  ScrollBox* view_ = nullptr;
  bool painting_ = false;
  std::vector<TColor> shownRings_;
};

}  // namespace velmora
