#pragma once
// ScrollBox: a scroll area whose children live on the visible area: a child's position is
// relative to the top-left corner of what is shown, scrolling moves the children, and the
// scroll range follows the extent of the visible children (their far edges plus the scroll
// position) unless a range is set.
//
// Range updates are deferred: moving many children marks the range stale once, and it is
// brought up to date when the event loop comes round, when auto ranging is enabled again
// after DisableAutoRange, or when the range is read. GUI thread only.
#include <QAbstractScrollArea>
#include <functional>

#include "platform/Colors.h"

class QPainter;

namespace velmora {

class ScrollBox : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit ScrollBox(QWidget* Parent = nullptr);
  ~ScrollBox() override;

  // The visible area; children of the box go here.
  QWidget* Client() const { return viewport(); }
  int ClientWidth() const;
  int ClientHeight() const;
  // The width of a vertical scroll bar (the height of a horizontal one).
  int ScrollBarWidth() const;

  // The scroll bar's position, 0 .. Range - client size.
  int Position(Qt::Orientation Bar) const;
  void SetPosition(Qt::Orientation Bar, int Value);
  int MaxPosition(Qt::Orientation Bar) const;
  // The extent of the contents. Setting it turns auto ranging off for that bar.
  int Range(Qt::Orientation Bar) const;
  void SetRange(Qt::Orientation Bar, int Value);
  bool AutoRange(Qt::Orientation Bar) const { return auto_[Index(Bar)]; }
  void SetAutoRange(Qt::Orientation Bar, bool On);
  // Nested; while disabled, child moves do not touch the range.
  void DisableAutoRange();
  void EnableAutoRange();
  // Recomputes the range from the children now (normally deferred).
  void UpdateRange();

  // Frees the children of the client that Drop names, all at once: a fresh client takes
  // the other children over (at their places, shown as they were) and the old one goes
  // with the rest. Freed one by one, each child would first be looked for among all its
  // siblings, which for the tens of thousands of controls of a large light table takes
  // seconds; this way it takes time in step with their number.
  void FreeClientChildren(const std::function<bool(const QObject*)>& Drop);

  // Moves the contents by (dx, dy) without touching the scroll bars.
  void ScrollBy(int dx, int dy);
  // Scrolls as little as possible so that Control (a child) is wholly shown.
  void ScrollInView(QWidget* Control);

  // Fill of the visible area where no background picture is drawn.
  TColor Color() const { return color_; }
  void SetColor(TColor Value);

 protected:
  static int Index(Qt::Orientation Bar) { return Bar == Qt::Horizontal ? 0 : 1; }
  // A bar that is not active keeps range 0 and stays hidden; its contents are scrolled by
  // hand (ScrollBy).
  void SetBarActive(Qt::Orientation Bar, bool Active);
  bool BarActive(Qt::Orientation Bar) const { return active_[Index(Bar)]; }
  // Called after the bar's position changed (by the user or by program).
  virtual void PositionChanged(Qt::Orientation Bar, int Value);
  // Paints the visible area's background; Rect is the area to paint.
  virtual void PaintBackground(QPainter& Canvas, const QRect& Rect);

  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  bool viewportEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  bool event(QEvent* Event) override;

 private:
  void MarkRangeStale();
  void EnsureRange() const;
  void ApplyBars();

  TColor color_ = clBtnFace;
  bool auto_[2] = {true, true};
  bool active_[2] = {true, true};
  int range_[2] = {0, 0};
  int suspended_ = 0;
  bool stale_ = false;
  bool posted_ = false;
};

}  // namespace velmora
