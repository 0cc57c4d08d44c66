#include "album/LightTable.h"

#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "album/Picturelist.h"
#include "album/ThumbImage.h"
#include "foundations/GraphicsRoutines.h"
#include "platform/Clock.h"
#include "platform/Rounding.h"

namespace velmora {

namespace {
constexpr int kBar = 12;           // side and top bars
constexpr int kCaptionHeight = 38;
constexpr int kPageLabelHeight = 20;
constexpr int kAutoScrollStepMs = 100;
// The drag outlines stand in for dotted focus rectangles drawn with XOR.
constexpr TColor kDragRectColour = clBlack;

QColor Q(TColor c) { return ToQColor(ColorToRGB(c)); }

QFont SmallArial() {
  QFont font("Arial");
  font.setPointSize(7);
  return font;
}

// Showing a child of a shown window makes the toolkit look for the widget under the mouse,
// a walk over all children, so showing thousands of controls one by one is quadratic.
// Controls shown while their parent is hidden come up together when it is shown again.
class BulkShow {
 public:
  BulkShow(QWidget* parent, bool many) : parent_(parent), active_(many && parent->isVisible()) {
    if (active_) parent_->hide();
  }
  ~BulkShow() {
    if (active_) parent_->show();
  }
  BulkShow(const BulkShow&) = delete;
  BulkShow& operator=(const BulkShow&) = delete;

 private:
  QWidget* parent_;
  bool active_;
};
// Above this many controls to show, hiding the view's area for a moment is cheaper.
constexpr int kBulkShowFrom = 64;

std::vector<std::pair<int, int>> PageRanges(const TPicturelist& list) {
  std::vector<std::pair<int, int>> ranges;
  for (int p = 0; p < list.GetPageCount(); ++p)
    ranges.emplace_back(list.GetPage(p)->FirstPicture, list.GetPage(p)->PictureCount);
  return ranges;
}
}  // namespace

// ---------------------------------------------------------------- geometry

int LightTableThumbWidth(const ThumbState& State, int ThumbSize) {
  if (State.ImageHeight <= 0) return 0;
  return Round(float(State.ImageWidth) / float(State.ImageHeight) * float(ThumbSize));
}

QSize ThumbColumnThumbSize(const ThumbState& State, int ThumbSize) {
  const int padded = State.ImageWidth + 2 * State.Padding;
  if (padded <= 0 || State.ImageWidth <= 0) return QSize(0, 0);
  const int width = ThumbSize - Round(float(2 * State.Padding) / float(padded) * float(ThumbSize));
  const int height = Round(float(State.ImageHeight) / float(State.ImageWidth) * float(width));
  return QSize(width, height);
}

int ThumbColumnThumbLeft(const ThumbState& State, int ThumbSize) {
  const int padded = State.ImageWidth + 2 * State.Padding;
  if (padded <= 0) return 4;
  return Round(float(State.Padding) / float(padded) * float(ThumbSize)) + 4;
}

std::vector<QPoint> LightTableCellPositions(const std::vector<int>& CellWidths, int ClientWidth, int ScrollBarWidth,
                                            int ThumbSize) {
  std::vector<QPoint> cells;
  cells.reserve(CellWidths.size());
  const int limit = ClientWidth - ScrollBarWidth - 3;
  int x = 3, y = 3;
  for (int c : CellWidths) {
    // A row always takes its first cell, however narrow the view.
    if (x > 3 && x + c > limit) {
      x = 3;
      y += LightTableRowHeight(ThumbSize);
    }
    cells.emplace_back(x, y);
    x += c;
  }
  return cells;
}

QSize LightTableContentSize(const std::vector<QPoint>& Cells, const std::vector<int>& CellWidths, int ThumbSize) {
  int width = 0, height = 0;
  for (size_t i = 0; i < Cells.size() && i < CellWidths.size(); ++i) {
    width = std::max(width, Cells[i].x() + CellWidths[i]);
    height = std::max(height, Cells[i].y() + LightTableRowHeight(ThumbSize));
  }
  return {width, height};
}

std::pair<int, int> LightTableCellsInBand(const std::vector<QPoint>& Cells, int Top, int Height, int ThumbSize) {
  const int rowHeight = LightTableRowHeight(ThumbSize);
  // A row reaches into the band when it ends below its top and begins above its end.
  const auto first = std::partition_point(Cells.begin(), Cells.end(),
                                          [&](const QPoint& c) { return c.y() + rowHeight <= Top; });
  const auto end =
      std::partition_point(first, Cells.end(), [&](const QPoint& c) { return c.y() < Top + Height; });
  return {int(first - Cells.begin()), int(end - Cells.begin())};
}

LightTableCellRects LightTableCellGeometry(int X, int Y, int ThumbWidth, int ThumbHeight, int Padding) {
  const int w = ThumbWidth, h = ThumbHeight, p = Padding;
  LightTableCellRects r;
  r.TopBar = QRect(X, Y, 2 * p + w + 2 * kBar, kBar);
  r.LeftBar = QRect(X, Y + kBar, p + kBar, h);
  r.RightBar = QRect(X + p + w + kBar, Y + kBar, p + kBar, h);
  r.Thumb = QRect(X + p + kBar, Y + kBar, w, h);
  r.Caption = QRect(X, Y + h + kBar, w + 2 * kBar + 2 * p, kCaptionHeight);
  return r;
}

std::vector<ThumbColumnPlace> ThumbColumnLayout(const std::vector<ThumbColumnItem>& Items, int LabelHeight,
                                                int ThumbSize, int ScrollPosition) {
  std::vector<ThumbColumnPlace> places;
  places.reserve(Items.size());
  int s = 0;
  for (const ThumbColumnItem& item : Items) {
    ThumbColumnPlace place;
    if (item.PageStart) {
      s += LabelHeight + 5;
      place.HasLabel = true;
      place.Label = QRect(4, s - LabelHeight - ScrollPosition, ThumbSize, LabelHeight);
    }
    place.Thumb = QPoint(item.ThumbLeft, s - ScrollPosition + 5);
    places.push_back(place);
    s += item.ThumbHeight + 5;
  }
  return places;
}

QSize ThumbColumnContentSize(const std::vector<ThumbColumnPlace>& Places, const std::vector<QSize>& ThumbSizes) {
  int width = 0, height = 0;
  for (size_t i = 0; i < Places.size(); ++i) {
    const QRect thumb(Places[i].Thumb, ThumbSizes[i]);
    width = std::max(width, thumb.x() + thumb.width());
    height = std::max(height, thumb.y() + thumb.height());
    if (Places[i].HasLabel) {
      width = std::max(width, Places[i].Label.x() + Places[i].Label.width());
      height = std::max(height, Places[i].Label.y() + Places[i].Label.height());
    }
  }
  return QSize(width, height);
}

std::pair<int, int> ThumbColumnInBand(const std::vector<ThumbColumnPlace>& Places,
                                      const std::vector<QSize>& ThumbSizes, int Top, int Height) {
  // Down the column each thumb begins below the end of the one before, and a label stands
  // right above its thumb: both edges only grow.
  const auto bottom = [&](const ThumbColumnPlace& Place) {
    return Place.Thumb.y() + ThumbSizes[size_t(&Place - Places.data())].height();
  };
  const auto first =
      std::partition_point(Places.begin(), Places.end(), [&](const ThumbColumnPlace& p) { return bottom(p) <= Top; });
  const auto end = std::partition_point(first, Places.end(), [&](const ThumbColumnPlace& p) {
    return (p.HasLabel ? p.Label.y() : p.Thumb.y()) < Top + Height;
  });
  return {int(first - Places.begin()), int(end - Places.begin())};
}

void PaintThumbColumn(QPainter& Canvas, const TPicturelist& List, int PageIndex, QSize Size,
                      const ThumbColumnLook& Look) {
  if (Size.isEmpty()) return;
  const QRect area(QPoint(0, 0), Size);
  const int thumbSize = List.ThumbSize;
  std::vector<ThumbColumnItem> items;
  std::vector<QSize> sizes;
  items.reserve(size_t(List.Count()));
  sizes.reserve(size_t(List.Count()));
  for (int i = 0; i < List.Count(); ++i) {
    const ThumbState& thumb = List.GetPicture(i)->Thumb;
    sizes.push_back(ThumbColumnThumbSize(thumb, thumbSize));
    items.push_back({PageMarksOf(List, i).Start, sizes.back().height(), ThumbColumnThumbLeft(thumb, thumbSize)});
  }
  // The selected thumb scrolled into view as the column does it from its top: its bottom to
  // the column's bottom, or its top to the top where it is the taller.
  const int selected = PageIndex >= 0 && PageIndex < List.GetPageCount() ? List.GetPage(PageIndex)->FirstPicture : -1;
  int position = 0;
  if (selected >= 0 && selected < List.Count()) {
    const QRect r(ThumbColumnLayout(items, kPageLabelHeight, thumbSize, 0)[size_t(selected)].Thumb,
                  sizes[size_t(selected)]);
    if (r.top() + r.height() > Size.height()) position = std::min(r.top() + r.height(), r.top() + Size.height()) - Size.height();
  }
  const std::vector<ThumbColumnPlace> places = ThumbColumnLayout(items, kPageLabelHeight, thumbSize, position);

  Canvas.save();
  Canvas.setClipRect(area);
  // The background as the box paints it: the texture moves with the thumbs; where its
  // tiling starts right of or below the corner, the colour shows.
  const QPoint start = Look.TextureOrigin - QPoint(0, position);
  if (Look.Texture.isNull() || start.x() > 0 || start.y() > 0) Canvas.fillRect(area, Q(Look.Colour));
  if (!Look.Texture.isNull()) TiledBackground().Paint(Canvas, area, start, Look.Texture);

  // One label, set up as the column's are and standing where each page's stands in a column
  // of this size that nobody sees, paints every page's number as the column's labels paint
  // themselves.
  QWidget holder;
  holder.resize(Size);
  auto* label = new TFrameLabel(&holder);
  label->SetFont(SmallArial());
  label->SetFontColor(clGreen);
  label->SetFramed(true);
  label->SetAlignment(taCenter);
  label->SetColor(List.SlideColor);
  label->SetFrameColor(List.SlideColor);
  for (size_t i = 0; i < places.size(); ++i) {
    const ThumbColumnPlace& place = places[i];
    if (place.HasLabel && place.Label.intersects(area)) {
      label->setGeometry(place.Label);
      label->SetCaption(QString::number(List.PageOfPicture(int(i)) + 1));
      label->render(&Canvas, place.Label.topLeft(), QRegion(), QWidget::DrawChildren);
    }
    const QRect thumb(place.Thumb, sizes[i]);
    if (!thumb.intersects(area)) continue;
    ThumbState shown = List.GetPicture(int(i))->Thumb;
    shown.Focused = shown.Marked = int(i) == selected;
    PaintThumb(Canvas, shown, thumb);
  }
  Canvas.restore();
}

PageMarks PageMarksOf(const TPicturelist& List, int Index) {
  const int p = List.PageOfPicture(Index);
  if (p < 0) return {};
  const TPage& page = *List.GetPage(p);
  return {Index == page.FirstPicture, Index == page.LastPicture()};
}

std::vector<std::pair<int, int>> DropMoves(int Count, const std::vector<int>& Selected, int Gap) {
  std::vector<std::pair<int, int>> moves;
  if (Gap < 0 || Gap > Count) return moves;
  // order[position] = the picture's index before the drop.
  std::vector<int> order(size_t(std::max(Count, 0)));
  std::iota(order.begin(), order.end(), 0);
  auto position = [&](int picture) { return int(std::find(order.begin(), order.end(), picture) - order.begin()); };
  auto move = [&](int from, int to) {
    const int picture = order[size_t(from)];
    order.erase(order.begin() + from);
    order.insert(order.begin() + to, picture);
    moves.emplace_back(from, to);
  };
  for (auto it = Selected.rbegin(); it != Selected.rend(); ++it) {
    if (*it < 0 || *it >= Count) continue;
    const int index = position(*it);
    if (Gap == 0) {
      if (index != 0) move(index, 0);
      continue;
    }
    // The right bar of the picture before the gap: its Tag moves as pictures move.
    const int tag = position(Gap - 1) + 1;
    if (index == tag || index == tag - 1) continue;
    const int removedBefore = index < tag ? 1 : 0;
    move(index, tag - removedBefore);
  }
  return moves;
}

int LightTableRowStep(const std::vector<int>& Lefts, const std::vector<int>& Insets, int From, bool Down) {
  const int count = int(std::min(Lefts.size(), Insets.size()));
  if (From < 0 || From >= count) return -1;
  auto startsRow = [&](int i) { return Lefts[size_t(i)] - Insets[size_t(i)] <= 24; };
  const int reference = Lefts[size_t(From)] - Insets[size_t(From)];
  int j = From;
  if (Down) {
    if (j < count - 1) ++j;
    while (j < count - 1 && !startsRow(j)) ++j;
    while (j < count - 1 && Lefts[size_t(j)] < reference - 10) ++j;
    return j;
  }
  while (j > 0 && !startsRow(j)) --j;
  if (j == 0) return -1;
  --j;
  while (j > 0 && reference + 10 < Lefts[size_t(j)]) --j;
  return j;
}

int ShiftStateOf(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers) {
  int shift = 0;
  if (Modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (Modifiers & Qt::AltModifier) shift |= ssAlt;
  if (Modifiers & Qt::ControlModifier) shift |= ssCtrl;
  if (Buttons & Qt::LeftButton) shift |= ssLeft;
  if (Buttons & Qt::RightButton) shift |= ssRight;
  if (Buttons & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

// ---------------------------------------------------------------- TSlideframe

TSlideframe::TSlideframe(int Style, TPictureObject* Picture, TPicturelist* Owner, QWidget* Parent)
    : QWidget(Parent), style_(Style), picture_(Picture), owner_(Owner) {
  // Side bars fill themselves; the top bar shows the view through its rounded corners.
  if (Style == 1 || Style == 2) setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSlideframe::SetMarked(bool Value) {
  if (Value == marked_) return;
  marked_ = Value;
  UpdateIfShown(this);
}

int TSlideframe::Tag() const {
  if (!picture_) return -2;
  if (style_ == 1) return picture_->Index;
  if (style_ == 2) return picture_->Index + 1;
  return -2;
}

void TSlideframe::PaintFrame(QPainter& Canvas) {
  if (!owner_ || !LiesWithinParent(this)) return;
  const TColor colour = owner_->SlideColor, light = owner_->SlideColorLighter, dark = owner_->SlideColorDarker;
  const int w = width(), h = height();
  Canvas.setRenderHint(QPainter::Antialiasing, false);
  switch (style_) {
    case 0:
      // Only the rounded top of the rectangle shows; its lower part lies below the bar.
      Canvas.setBrush(Q(colour));
      Canvas.setPen(QPen(Q(light), 0));
      DrawRoundRect(Canvas, QRect(0, 0, w - 1, h + 5), 8);
      Canvas.setPen(QPen(Q(dark), 0));
      Canvas.drawLine(w - 1, h - 1, w - 1, 4);
      Canvas.drawArc(QRectF(w - 8 + 0.5, 0.5, 7, 7), 0, 90 * 16);
      break;
    case 1:
      Canvas.fillRect(rect(), Q(colour));
      Canvas.fillRect(QRect(0, 0, 1, h), Q(marked_ ? clRed : light));
      break;
    case 2:
      Canvas.fillRect(rect(), Q(colour));
      Canvas.fillRect(QRect(w - 1, 0, 1, h), Q(marked_ ? clRed : dark));
      break;
    default:
      Canvas.fillRect(QRect(w - 1, 0, 1, h), Q(dark));
      Canvas.fillRect(QRect(0, h - 1, w, 1), Q(dark));
      Canvas.fillRect(QRect(0, 0, 1, h), Q(light));
      break;
  }
}

void TSlideframe::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  PaintFrame(canvas);
}

bool TSlideframe::event(QEvent* Event) { return Events.Dispatch(this, Event) || QWidget::event(Event); }

// ---------------------------------------------------------------- TBottomLabel

TBottomLabel::TBottomLabel(TPicturelist* Owner, QWidget* Parent) : PaintedLabel(Parent), owner_(Owner) {
  WordWrap = true;
}

void TBottomLabel::paintEvent(QPaintEvent*) {
  if (!owner_) return;
  QPainter canvas(this);
  canvas.setRenderHint(QPainter::Antialiasing, false);
  const int w = width(), h = height();
  // Only the rounded bottom of the rectangle shows; its top lies above the label.
  canvas.setBrush(Q(owner_->SlideColor));
  canvas.setPen(QPen(Q(owner_->SlideColorDarker), 0));
  DrawRoundRect(canvas, QRect(0, -4, w, h + 4), 8);
  canvas.setPen(QPen(Q(owner_->SlideColorLighter), 0));
  canvas.drawLine(0, 0, 0, h - 4);
  canvas.drawArc(QRectF(0.5, h - 8 + 0.5, 7, 7), 180 * 16, 90 * 16);
  DrawCaption(canvas, rect().adjusted(4, 4, -4, -4));
}

// ---------------------------------------------------------------- TLightTable

TLightTable::TLightTable(TPicturelist* List, TBackBmpScrollbox* View) : list_(List) {
  Assert(List != nullptr, "Light table without a picture list");
  pictureFreed_ = list_->OnPictureFreed.Connect([this](TPictureObject* picture) {
    // Pictures that never reached the main thread never had controls.
    if (QThread::currentThread() == thread()) ForgetPicture(picture);
  });
  SetScrollBox(View);
}

TLightTable::~TLightTable() {
  pictureFreed_.Disconnect();
  DragManager& drag = DragManager::Instance();
  if (drag.Dragging() && view_ && drag.Source() && drag.Source()->parentWidget() == view_->Client()) drag.Cancel();
  EraseDragRects();
  if (view_) drag.ClearHandlers(view_);
  if (!view_) return;  // the view took its children with it
  ReleaseRange();
  std::unordered_set<const QObject*> ours;
  ours.reserve(controls_.size() * 5 + labels_.size());
  for (auto& [picture, c] : controls_)
    for (QWidget* w : c.All()) ours.insert(w);
  for (TFrameLabel* label : labels_) ours.insert(label);
  view_->FreeClientChildren([&](const QObject* child) { return ours.count(child) > 0; });
}

std::array<QWidget*, 5> TLightTable::PictureControls::All() const {
  return {Thumb, Caption, TopFrame, LeftFrame, RightFrame};
}

void TLightTable::DeleteControls(const PictureControls& Controls) {
  for (QWidget* w : Controls.All()) delete w;
}

void TLightTable::ForgetView() {
  // The view took its children with it.
  view_ = nullptr;
  controls_.clear();
  labels_.clear();
  cells_.clear();
  columnPlaces_.clear();
  ownsRange_ = false;
}

void TLightTable::SetScrollBox(TBackBmpScrollbox* View) {
  if (!View || View == view_) return;
  if (view_) {
    ReleaseRange();
    disconnect(view_, nullptr, this, nullptr);
    disconnect(view_->verticalScrollBar(), nullptr, this, nullptr);
    DragManager::Instance().ClearHandlers(view_);
  }
  view_ = View;
  cells_.clear();
  columnPlaces_.clear();
  connect(View, &QObject::destroyed, this, &TLightTable::ForgetView);
  // Scrolling brings other pictures near the shown area.
  connect(View->verticalScrollBar(), &QScrollBar::valueChanged, this, &TLightTable::ShowCellsNearView);
  auto move = [View](QWidget* w) {
    if (!w) return;
    const bool shown = !w->isHidden();
    w->setParent(View->Client());
    if (shown) w->show();
  };
  for (auto& [picture, c] : controls_) {
    const bool shown = !c.Thumb->isHidden();
    c.Thumb->SetView(View);
    if (shown) c.Thumb->show();
    for (QWidget* w : c.All())
      if (w != c.Thumb) move(w);
  }
  for (TFrameLabel* label : labels_) move(label);
  if (mode_ == Mode::LightTable) {
    DragHandlers handlers;
    handlers.DragOver = [this](DragOverEvent& e) { DragOverFrame(e); };
    handlers.EndDrag = [this](QWidget* sender, QWidget* target, QPoint) { EndDrag(sender, target); };
    DragManager::Instance().SetHandlers(view_, handlers);
  }
}

TLightTable::PictureControls* TLightTable::MakeControls(TPictureObject& Picture) {
  QWidget* client = view_->Client();
  PictureControls c;
  c.Thumb = new TThumbImage(&Picture.Thumb, client);
  c.Thumb->SetView(view_);
  c.Thumb->PopupMenu = [this](const ThumbState& state) { return PopupMenuOf(state); };
  c.Caption = new TBottomLabel(list_, client);
  c.Caption->SetFont(SmallArial());
  c.Caption->SetAlignment(taCenter);
  c.TopFrame = new TSlideframe(0, &Picture, list_, client);
  c.LeftFrame = new TSlideframe(1, &Picture, list_, client);
  c.RightFrame = new TSlideframe(2, &Picture, list_, client);
  for (QWidget* w : c.All()) w->hide();
  PictureControls& stored = controls_[&Picture] = c;
  if (mode_ == Mode::LightTable) ConfigureLightTable(stored);
  if (mode_ == Mode::ThumbColumn) ConfigureThumbColumn(stored);
  return &stored;
}

TLightTable::PictureControls* TLightTable::ControlsOf(int Index) {
  if (!view_ || Index < 0 || Index >= list_->Count()) return nullptr;
  TPictureObject* picture = list_->GetPicture(Index);
  auto it = controls_.find(picture);
  if (it != controls_.end()) return &it->second;
  PictureControls* made = MakeControls(*picture);
  // A picture asked for away from the shown area stands where the arrangement puts it.
  if (picture->Index != Index) return made;
  const int top = view_->Position(Qt::Vertical);
  if (mode_ == Mode::LightTable && Index < int(cells_.size()) && int(cells_.size()) <= list_->Count()) {
    const PageMarks marks = PageMarksOf(*list_, Index);
    made->Thumb->resize(thumbWidths_[size_t(Index)], list_->ThumbSize);
    PlaceCell(*picture, *made, cells_[size_t(Index)].x(), cells_[size_t(Index)].y() - top, marks.Start, marks.End);
  } else if (mode_ == Mode::ThumbColumn && Index < int(columnPlaces_.size()) &&
             int(columnPlaces_.size()) <= list_->Count()) {
    PlaceInColumn(Index, *made, top);
  }
  return made;
}

TThumbImage* TLightTable::Thumb(int Index) {
  PictureControls* c = ControlsOf(Index);
  return c ? c->Thumb : nullptr;
}

void TLightTable::ForgetPicture(TPictureObject* Picture) {
  auto it = controls_.find(Picture);
  if (it == controls_.end()) return;
  PictureControls c = it->second;
  controls_.erase(it);
  DragManager& drag = DragManager::Instance();
  if (drag.Dragging() && drag.Source() == c.Thumb) drag.Cancel();
  DeleteControls(c);
}

void TLightTable::ConfigurePageLabel(TFrameLabel& Label) {
  Label.SetColor(list_->SlideColor);
  Label.SetFrameColor(list_->SlideColor);
  Label.SetCaption(QString::number(Label.Tag + 1));
  if (mode_ == Mode::ThumbColumn) {
    TFrameLabel* label = &Label;
    Label.Events.OnClick = [this, label] {
      senderTag_ = label->Tag;
      if (list_->OnPageLabelClick) list_->OnPageLabelClick();
    };
  } else {
    Label.Events.OnClick = nullptr;
  }
}

TFrameLabel* TLightTable::PageLabel(int PageIndex) {
  if (!view_ || PageIndex < 0 || PageIndex >= list_->GetPageCount()) return nullptr;
  if (int(labels_.size()) <= PageIndex) labels_.resize(size_t(PageIndex) + 1, nullptr);
  TFrameLabel*& label = labels_[size_t(PageIndex)];
  if (!label) {
    label = new TFrameLabel(view_->Client());
    label->hide();
    label->Tag = PageIndex;
    label->SetFont(SmallArial());
    label->SetFontColor(clGreen);
    label->SetFramed(true);
    label->SetAlignment(taCenter);
    label->resize(label->width(), kPageLabelHeight);
    ConfigurePageLabel(*label);
  }
  return label;
}

void TLightTable::TrimPageLabels() {
  while (int(labels_.size()) > list_->GetPageCount()) {
    delete labels_.back();
    labels_.pop_back();
  }
}

void TLightTable::FreeLabel(size_t PageIndex) {
  // Later: the label may be the sender of the click being handled.
  labels_[PageIndex]->deleteLater();
  labels_[PageIndex] = nullptr;
}

// ---------------------------------------------------------------- preparing

void TLightTable::ConfigureLightTable(PictureControls& C) {
  TThumbImage* thumb = C.Thumb;
  thumb->resize(LightTableThumbWidth(*thumb->State(), list_->ThumbSize), list_->ThumbSize);
  thumb->Drag.DragOver = [this](DragOverEvent& e) { DragOverThumb(e); };
  thumb->Drag.DragDrop = [this](QWidget* sender, QWidget* source, QPoint, QPoint) { DropOnThumb(sender, source); };
  thumb->Drag.EndDrag = [this](QWidget* sender, QWidget* target, QPoint) { EndDrag(sender, target); };
  thumb->Events.OnMouseDown = [this, thumb](QMouseEvent* e) {
    // The pressed button is not yet in buttons() on every platform.
    ThumbMouseDown(thumb, ShiftStateOf(e->buttons() | e->button(), e->modifiers()), e->globalPosition().toPoint());
  };
  thumb->Events.OnClick = nullptr;
  thumb->Events.OnMouseMove = nullptr;
  thumb->UsePopup = true;
  thumb->Events.OnDblClick = [this, thumb] {
    if (onDblClick_) onDblClick_(thumb->Tag());
  };
  for (TSlideframe* bar : {C.LeftFrame, C.RightFrame}) {
    bar->Drag.DragOver = [this](DragOverEvent& e) { DragOverFrame(e); };
    bar->Drag.DragDrop = [this](QWidget* sender, QWidget* source, QPoint, QPoint) { DropOnFrame(sender, source); };
    bar->Drag.EndDrag = nullptr;
    bar->Events.OnMouseDown = [this, bar](QMouseEvent* e) {
      FrameMouseDown(bar, ShiftStateOf(e->buttons() | e->button(), e->modifiers()));
    };
  }
  for (DragClient* client : {static_cast<DragClient*>(C.TopFrame), static_cast<DragClient*>(C.Caption)}) {
    client->Drag.DragOver = [this](DragOverEvent& e) { DragOverFrame(e); };
    client->Drag.DragDrop = nullptr;
    client->Drag.EndDrag = [this](QWidget* sender, QWidget* target, QPoint) { EndDrag(sender, target); };
  }
}

void TLightTable::ConfigureThumbColumn(PictureControls& C) {
  TThumbImage* thumb = C.Thumb;
  thumb->resize(ThumbColumnThumbSize(*thumb->State(), list_->ThumbSize));
  thumb->Drag = {};
  thumb->UsePopup = false;
  thumb->Events.OnMouseDown = nullptr;
  thumb->Events.OnClick = [this, thumb] {
    senderTag_ = thumb->Tag();
    if (list_->OnThumbClick) list_->OnThumbClick();
  };
  thumb->Events.OnDblClick = [this, thumb] {
    if (onDblClick_) onDblClick_(thumb->Tag());
  };
  for (TSlideframe* bar : {C.LeftFrame, C.RightFrame}) {
    bar->Drag = {};
    bar->Events = {};
  }
}

void TLightTable::PrepareLightTable(int First, int Last, DblClickEvent OnDblClick) {
  mode_ = Mode::LightTable;
  onDblClick_ = std::move(OnDblClick);
  if (!view_) return;
  // Only the controls there are: the others are made, configured, when their cells come near
  // the shown area.
  for (auto& [picture, c] : controls_)
    if (picture->Index >= First && picture->Index <= Last) ConfigureLightTable(c);
  columnPlaces_.clear();
  TrimPageLabels();
  for (TFrameLabel* label : labels_)
    if (label) label->Events.OnClick = nullptr;
  DragHandlers handlers;
  handlers.DragOver = [this](DragOverEvent& e) { DragOverFrame(e); };
  handlers.EndDrag = [this](QWidget* sender, QWidget* target, QPoint) { EndDrag(sender, target); };
  DragManager::Instance().SetHandlers(view_, handlers);
}

void TLightTable::PrepareThumbColumn(int First, int Last, DblClickEvent OnDblClick) {
  mode_ = Mode::ThumbColumn;
  onDblClick_ = std::move(OnDblClick);
  if (!view_) return;
  ReleaseRange();
  cells_.clear();
  // Only the controls there are: the others are made, configured, when they come near the
  // shown area.
  for (auto& [picture, c] : controls_)
    if (picture->Index >= First && picture->Index <= Last) ConfigureThumbColumn(c);
  TrimPageLabels();
  for (TFrameLabel* label : labels_)
    if (label) ConfigurePageLabel(*label);
  DragManager::Instance().ClearHandlers(view_);
  if (list_->Count() > 0) {
    ThumbState* keep = list_->GetSelectedThumb();
    list_->SelectThumb(keep ? keep : &list_->GetPicture(0)->Thumb);
    RefreshThumbs();
  }
}

// ---------------------------------------------------------------- arranging

void TLightTable::PlaceCell(TPictureObject& Picture, int X, int Y, bool StartMark, bool EndMark) {
  if (PictureControls* c = ControlsOf(Picture.Index)) PlaceCell(Picture, *c, X, Y, StartMark, EndMark);
}

void TLightTable::PlaceCell(TPictureObject& Picture, PictureControls& Controls, int X, int Y, bool StartMark,
                            bool EndMark) {
  PictureControls* c = &Controls;
  // The caption follows the picture also where the cell stays put: a replaced picture
  // keeps its place and its thumbnail's size, not its file's name.
  c->Caption->SetFontColor(Picture.CaptionColor());
  c->Caption->SetCaption(Picture.GetCaption());
  const int w = c->Thumb->width(), h = c->Thumb->height(), p = Picture.Thumb.Padding;
  if (!c->Thumb->isHidden() && c->Thumb->parentWidget() == view_->Client() &&
      c->Thumb->pos() == QPoint(X + p + kBar, Y + kBar) && c->LeftFrame->Marked() == StartMark &&
      c->RightFrame->Marked() == EndMark)
    return;
  const LightTableCellRects r = LightTableCellGeometry(X, Y, w, h, p);
  c->TopFrame->setGeometry(r.TopBar);
  c->LeftFrame->setGeometry(r.LeftBar);
  c->LeftFrame->SetMarked(StartMark);
  c->RightFrame->setGeometry(r.RightBar);
  c->RightFrame->SetMarked(EndMark);
  c->Thumb->setGeometry(r.Thumb);
  c->Caption->setGeometry(r.Caption);
  c->Caption->SetAlignment(taCenter);
  for (QWidget* widget : c->All()) widget->show();
}

void TLightTable::ArrangeLightTable(int /*Start*/, int Last) {
  if (!view_) return;
  view_->DisableAutoRange();
  TrimPageLabels();
  for (TFrameLabel* label : labels_)
    if (label) label->hide();
  const int last = std::min(Last, list_->Count() - 1);
  // The whole album is laid out as numbers; only the cells near the shown area get
  // controls, and the light table sets the range the view scrolls over itself.
  std::vector<int> widths;
  widths.reserve(size_t(std::max(last + 1, 0)));
  thumbWidths_.clear();
  thumbWidths_.reserve(size_t(std::max(last + 1, 0)));
  for (int i = 0; i <= last; ++i) {
    TPictureObject& picture = *list_->GetPicture(i);
    picture.SetIndex(i);
    thumbWidths_.push_back(LightTableThumbWidth(picture.Thumb, list_->ThumbSize));
    widths.push_back(LightTableCellWidth(thumbWidths_.back(), picture.Thumb.Padding));
  }
  cells_ = LightTableCellPositions(widths, view_->ClientWidth(), view_->ScrollBarWidth(), list_->ThumbSize);
  const QSize content = LightTableContentSize(cells_, widths, list_->ThumbSize);
  ShowArranged(content);
  view_->EnableAutoRange();
}

void TLightTable::ShowCellsNearView() {
  if (!view_ || showingCells_ || mode_ == Mode::None) return;
  const bool table = mode_ == Mode::LightTable;
  // Pictures removed since the arrangement wait for the next one.
  if (int(table ? cells_.size() : columnPlaces_.size()) > list_->Count()) return;
  const QScopedValueRollback<bool> showing(showingCells_, true);
  const int top = view_->Position(Qt::Vertical), height = std::max(view_->ClientHeight(), 1);
  // A screen above and below: a small scroll finds its pictures made.
  const auto [first, end] = table ? LightTableCellsInBand(cells_, top - height, 3 * height, list_->ThumbSize)
                                  : ThumbColumnInBand(columnPlaces_, columnSizes_, top - height, 3 * height);
  // Controls away from the band go, later: one may be the sender of the event being
  // handled. The one being dragged stays. Many at once (the album view's controls, a
  // jump far away) are only hidden: freed one by one, each would be looked for among all
  // its siblings; the light table's end frees them together.
  const QWidget* dragged = DragManager::Instance().Dragging() ? DragManager::Instance().Source() : nullptr;
  std::vector<TPictureObject*> away;
  for (auto& [picture, c] : controls_) {
    const int index = picture->Index;
    const bool near = index >= first && index < end && index < list_->Count() && list_->GetPicture(index) == picture;
    if (!near && c.Thumb != dragged && !c.Thumb->isHidden()) away.push_back(picture);
  }
  const bool free = away.size() <= size_t(kBulkShowFrom);
  for (TPictureObject* picture : away) {
    auto it = controls_.find(picture);
    for (QWidget* w : it->second.All()) {
      w->hide();
      if (free) w->deleteLater();
    }
    if (free) controls_.erase(it);
  }
  if (!table) {
    // The labels of pages that begin away from the band go the same way.
    std::vector<size_t> awayLabels;
    for (size_t p = 0; p < labels_.size(); ++p) {
      if (!labels_[p] || labels_[p]->isHidden()) continue;
      // Pages may have gone since the arrangement: their labels go at the next.
      const int start = int(p) < list_->GetPageCount() ? list_->GetPage(int(p))->FirstPicture : -1;
      if (start < first || start >= end) awayLabels.push_back(p);
    }
    const bool freeLabels = awayLabels.size() <= size_t(kBulkShowFrom);
    for (size_t p : awayLabels) {
      labels_[p]->hide();
      if (freeLabels) FreeLabel(p);
    }
  }
  int hidden = 0;
  for (int i = first; i < end && hidden < kBulkShowFrom; ++i) {
    auto it = controls_.find(list_->GetPicture(i));
    if (it == controls_.end() || it->second.Thumb->isHidden()) ++hidden;
  }
  BulkShow bulk(view_->Client(), hidden >= kBulkShowFrom);
  for (int i = first; i < end; ++i) {
    TPictureObject& picture = *list_->GetPicture(i);
    PictureControls* c = ControlsOf(i);
    if (!table) {
      PlaceInColumn(i, *c, top);
      continue;
    }
    if (c->Thumb->width() != thumbWidths_[size_t(i)]) c->Thumb->resize(thumbWidths_[size_t(i)], list_->ThumbSize);
    const PageMarks marks = PageMarksOf(*list_, i);
    PlaceCell(picture, *c, cells_[size_t(i)].x(), cells_[size_t(i)].y() - top, marks.Start, marks.End);
  }
}

void TLightTable::ShowArranged(QSize Content) {
  ownsRange_ = true;
  {
    // A shorter range may move the position: the pictures are shown once, below.
    const QScopedValueRollback<bool> showing(showingCells_, true);
    view_->SetRange(Qt::Horizontal, Content.width());
    view_->SetRange(Qt::Vertical, Content.height());
  }
  ShowCellsNearView();
}

void TLightTable::ReleaseRange() {
  if (!view_ || !ownsRange_) return;
  ownsRange_ = false;
  view_->SetAutoRange(Qt::Horizontal, true);
  view_->SetAutoRange(Qt::Vertical, true);
}

void TLightTable::ArrangeThumbColumn(int /*First*/, int Last) {
  if (!view_) return;
  view_->DisableAutoRange();
  TrimPageLabels();
  const int last = std::min(Last, list_->Count() - 1);
  // As on the light table: the whole album is laid out as numbers, and only the pictures
  // near the shown area get controls.
  std::vector<ThumbColumnItem> items;
  items.reserve(size_t(std::max(last + 1, 0)));
  columnSizes_.clear();
  columnSizes_.reserve(size_t(std::max(last + 1, 0)));
  for (int i = 0; i <= last; ++i) {
    const ThumbState& thumb = list_->GetPicture(i)->Thumb;
    columnSizes_.push_back(ThumbColumnThumbSize(thumb, list_->ThumbSize));
    items.push_back({PageMarksOf(*list_, i).Start, columnSizes_.back().height(),
                     ThumbColumnThumbLeft(thumb, list_->ThumbSize)});
  }
  columnPlaces_ = ThumbColumnLayout(items, kPageLabelHeight, list_->ThumbSize, 0);
  const QSize content = ThumbColumnContentSize(columnPlaces_, columnSizes_);
  ShowArranged(content);
  view_->EnableAutoRange();
}

void TLightTable::PlaceInColumn(int Index, PictureControls& Controls, int Top) {
  const ThumbColumnPlace& place = columnPlaces_[size_t(Index)];
  if (place.HasLabel)
    if (TFrameLabel* label = PageLabel(list_->PageOfPicture(Index))) {
      label->setGeometry(place.Label.translated(0, -Top));
      label->SetColor(list_->SlideColor);
      label->SetFrameColor(list_->SlideColor);
      label->show();
    }
  TThumbImage* thumb = Controls.Thumb;
  if (thumb->size() != columnSizes_[size_t(Index)]) thumb->resize(columnSizes_[size_t(Index)]);
  thumb->move(place.Thumb - QPoint(0, Top));
  thumb->show();
}

void TLightTable::DetachControls() {
  if (view_) view_->DisableAutoRange();
  cells_.clear();
  columnPlaces_.clear();
  ReleaseRange();
  for (auto& [picture, c] : controls_)
    for (QWidget* w : c.All()) w->hide();
  for (TFrameLabel* label : labels_)
    if (label) label->hide();
  if (view_) view_->EnableAutoRange();
}

int TLightTable::RowStep(int Index, bool Down) {
  if (!view_) return -1;
  std::vector<int> lefts, insets;
  // The arrangement says where each thumb stands; only pictures near the view have controls.
  const bool arranged = mode_ == Mode::LightTable && int(cells_.size()) == list_->Count();
  const bool column = mode_ == Mode::ThumbColumn && int(columnPlaces_.size()) == list_->Count();
  for (int i = 0; i < list_->Count(); ++i) {
    const int padding = list_->GetPicture(i)->Thumb.Padding;
    if (arranged) {
      lefts.push_back(cells_[size_t(i)].x() + padding + kBar);
    } else if (column) {
      lefts.push_back(columnPlaces_[size_t(i)].Thumb.x());
    } else {
      TThumbImage* thumb = Thumb(i);
      if (!thumb) return -1;
      lefts.push_back(thumb->x());
    }
    insets.push_back(padding);
  }
  return LightTableRowStep(lefts, insets, Index, Down);
}

QMenu* TLightTable::PopupMenuOf(const ThumbState& Thumb) const {
  return list_->GetSelectedCount() > 1 && list_->IsSelected(&Thumb) ? SelectionPopupMenu.data() : PopupMenu.data();
}

void TLightTable::RefreshThumbs() {
  for (auto& [picture, c] : controls_) c.Thumb->SyncState();
}

void TLightTable::RaiseChange() {
  if (list_->OnChange) list_->OnChange();
}

// ---------------------------------------------------------------- selection by mouse

void TLightTable::ThumbMouseDown(TThumbImage* Thumb, int Shift, QPoint GlobalPos) {
  ThumbState* state = Thumb ? Thumb->State() : nullptr;
  if (!state) return;
  if (Shift == ssLeft || Shift == ssRight) {
    if (!list_->IsSelected(state)) {
      hasAnchor_ = true;
      anchor_ = state->Tag;
      list_->SelectThumb(state);
      RefreshThumbs();
    }
    if (Shift == ssLeft) {
      mouseDown_ = GlobalPos;
      EraseDragRects();
      DrawDragRects(QPoint(0, 0));
      DragManager::Instance().BeginDrag(Thumb, GlobalPos);
    }
  } else if (Shift == (ssCtrl | ssLeft)) {
    hasAnchor_ = false;
    if (!state->Marked)
      list_->AddToSelection(state);
    else
      list_->Deselect(state);
    RefreshThumbs();
  } else if (Shift == (ssShift | ssLeft)) {
    if (!hasAnchor_) {
      hasAnchor_ = true;
      anchor_ = state->Tag;
      list_->SelectThumb(state);
    } else {
      hasAnchor_ = false;
      const int from = std::clamp(std::min(anchor_, state->Tag), 0, list_->Count() - 1);
      const int to = std::clamp(std::max(anchor_, state->Tag), 0, list_->Count() - 1);
      for (int i = from; i <= to; ++i) list_->AddToSelection(&list_->GetPicture(i)->Thumb);
    }
    RefreshThumbs();
  }
}

void TLightTable::FrameMouseDown(TSlideframe* Frame, int Shift) {
  if (!Frame || Shift != (ssCtrl | ssLeft)) return;
  const int tag = Frame->Tag();
  const auto before = PageRanges(*list_);
  list_->SplitOrMergePage(tag - 1);
  // A click that changes no page (the outer bars, a full page) leaves the album unchanged.
  if (PageRanges(*list_) == before) return;
  ArrangeLightTable(0, list_->Count() - 1);
  for (int i = std::max(0, tag - 1); i <= std::min(tag + 4, list_->Count() - 1); ++i)
    if (PictureControls* c = ControlsOf(i)) {
      UpdateIfShown(c->LeftFrame);
      UpdateIfShown(c->RightFrame);
    }
  RaiseChange();
}

// ---------------------------------------------------------------- dragging

void TLightTable::DrawDragRects(QPoint Offset) {
  EraseDragRects();
  for (int k = 0; k < list_->GetSelectedCount(); ++k) {
    PictureControls* c = ControlsOf(list_->GetSelected(k)->Tag);
    if (!c || c->Thumb->isHidden()) continue;
    dragRects_.append(QRect(c->Thumb->mapToGlobal(QPoint(0, 0)) + Offset, c->Thumb->size()));
  }
  dragOffset_ = Offset;
  if (!dragRects_.isEmpty()) DrawScreenRects(&dragRects_, kDragRectColour);
}

void TLightTable::EraseDragRects() {
  if (dragRects_.isEmpty()) return;
  DrawScreenRects(&dragRects_, kDragRectColour);
  dragRects_.clear();
}

void TLightTable::AutoScroll(QPoint GlobalPos) {
  if (!view_) return;
  const int y = view_->Client()->mapFromGlobal(GlobalPos).y();
  const int edge = list_->ThumbSize / 2, step = list_->ThumbSize / 4;
  auto scrollStep = [&](int to) {
    const uint32_t began = DefaultClock().Now();
    const int before = view_->Position(Qt::Vertical);
    view_->SetPosition(Qt::Vertical, to);
    const int moved = view_->Position(Qt::Vertical) - before;
    view_->Client()->repaint();
    const int64_t spent = ElapsedMs(began, DefaultClock().Now());
    if (spent < kAutoScrollStepMs) DefaultSleeper().Sleep(uint32_t(kAutoScrollStepMs - spent));
    mouseDown_.ry() -= moved;
  };
  int position = view_->Position(Qt::Vertical);
  if (position > 0 && y < edge) scrollStep(std::max(position - step, 0));
  position = view_->Position(Qt::Vertical);
  const int maximum = view_->MaxPosition(Qt::Vertical);
  if (position < maximum && y > view_->ClientHeight() - edge) scrollStep(std::min(position + step, maximum));
}

void TLightTable::DragOverCommon(DragOverEvent& Event) {
  EraseDragRects();
  if (Event.Sender != Event.Source) AutoScroll(Event.GlobalPos);
  DrawDragRects(Event.GlobalPos - mouseDown_);
}

void TLightTable::DragOverThumb(DragOverEvent& Event) {
  Event.Accept = qobject_cast<TThumbImage*>(Event.Source) != nullptr && list_->GetSelectedCount() == 1;
  Event.Cursor = ExchangeCursor();
  DragOverCommon(Event);
}

void TLightTable::DragOverFrame(DragOverEvent& Event) {
  int tag = 0;  // the view's
  if (auto* frame = qobject_cast<TSlideframe*>(Event.Sender)) tag = frame->Tag();
  if (qobject_cast<TBottomLabel*>(Event.Sender)) tag = TBottomLabel::Tag;
  Event.Accept = qobject_cast<TThumbImage*>(Event.Source) != nullptr && tag != -2;
  Event.Cursor = SplitCursor();
  DragOverCommon(Event);
}

void TLightTable::DropOnThumb(QWidget* Sender, QWidget* Source) {
  EraseDragRects();
  auto* target = qobject_cast<TThumbImage*>(Sender);
  auto* dragged = qobject_cast<TThumbImage*>(Source);
  if (!target || !dragged || target == dragged) return;
  list_->ExchangePictures(dragged->Tag(), target->Tag());
  ArrangeLightTable(0, list_->Count() - 1);
  RefreshThumbs();
  RaiseChange();
}

void TLightTable::DropOnFrame(QWidget* Sender, QWidget* Source) {
  auto* bar = qobject_cast<TSlideframe*>(Sender);
  if (!bar) return;
  const int gap = bar->Tag();
  if (gap < 0 || gap > list_->Count()) return;
  EraseDragRects();
  list_->ResortSelection();
  std::vector<int> selected;
  for (int k = 0; k < list_->GetSelectedCount(); ++k) selected.push_back(list_->GetSelected(k)->Tag);
  if (selected.size() == 1 && (gap == selected[0] || gap == selected[0] + 1)) return;
  const auto moves = DropMoves(list_->Count(), selected, gap);
  // Pictures that already stand at the gap give no move and no change.
  if (moves.empty()) return;
  for (const auto& [from, to] : moves) list_->InsertPicture(to, list_->RemovePicture(from));
  list_->ResortSelection();
  if (list_->GetSelectedCount() == 1) list_->GetSelected(0)->SetFocused(true);
  ArrangeLightTable(0, list_->Count() - 1);
  RefreshThumbs();
  RaiseChange();
}

void TLightTable::EndDrag(QWidget*, QWidget*) { EraseDragRects(); }

}  // namespace velmora
