#pragma once
// The light table and the album view's thumbnail column of one picture list, on one scroll
// box (the view).
//
// On the light table every picture sits in a small slide mount: a top bar, a side bar on
// each side (each side bar stands for the gap between two pictures and shows a page break
// in red) and a caption below. Pictures are selected with the mouse, reordered by dragging
// them onto a side bar or swapped by dropping one on another, and pages are split or
// merged by Ctrl+click on a side bar. In the thumbnail column the thumbnails stand one
// below the other with a page-number label before each page.
//
// TLightTable owns the controls that show a list's pictures and pages; the list keeps the
// state. Controls are made in the GUI thread when a picture is first arranged, and go when
// the picture is freed. The cell geometry, the row breaking, the column layout, the page
// marks and the order of a drop are free functions.
#include <QList>
#include <QPoint>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "album/DragManager.h"
#include "foundations/PictureControls.h"
#include "platform/Notifier.h"

class QMouseEvent;

namespace velmora {

class TBackBmpScrollbox;
class TPage;
class TPictureObject;
class TPicturelist;
class TThumbImage;
struct ThumbState;

// ---- geometry and order, free of widgets -------------------------------------------------------

// Width of a thumb on the light table: round(ImageWidth / ImageHeight x ThumbSize).
int LightTableThumbWidth(const ThumbState& State, int ThumbSize);
// Size of a thumb in the thumbnail column: ThumbSize less the padding share in width, the
// image's aspect in height.
QSize ThumbColumnThumbSize(const ThumbState& State, int ThumbSize);
// A cell is the thumb with its padding and 12 pixels of bar on each side.
inline int LightTableCellWidth(int ThumbWidth, int Padding) { return ThumbWidth + 2 * Padding + 24; }
// Rows are ThumbSize + 50 apart: top bar 12, thumb, caption 38.
inline int LightTableRowHeight(int ThumbSize) { return ThumbSize + 50; }

// Where each cell goes, in content coordinates: rows from (3, 3), a cell going to the next
// row when it would end beyond ClientWidth - ScrollBarWidth - 3.
std::vector<QPoint> LightTableCellPositions(const std::vector<int>& CellWidths, int ClientWidth, int ScrollBarWidth,
                                            int ThumbSize);

// The extent of the cells at Cells (from LightTableCellPositions) of the given widths: what
// the view scrolls over, as the cells' far edges make it.
QSize LightTableContentSize(const std::vector<QPoint>& Cells, const std::vector<int>& CellWidths, int ThumbSize);
// The cells (first, one past the last) whose rows reach into the content band Top ..
// Top + Height - 1; Cells go row by row.
std::pair<int, int> LightTableCellsInBand(const std::vector<QPoint>& Cells, int Top, int Height, int ThumbSize);

struct LightTableCellRects {
  QRect TopBar, LeftBar, RightBar, Thumb, Caption;
};
LightTableCellRects LightTableCellGeometry(int X, int Y, int ThumbWidth, int ThumbHeight, int Padding);

// One picture of the thumbnail column: does a page start with it, how high is its thumb, and
// how far is it indented.
struct ThumbColumnItem {
  bool PageStart = false;
  int ThumbHeight = 0;
  int ThumbLeft = 0;
};
struct ThumbColumnPlace {
  bool HasLabel = false;
  QRect Label;
  QPoint Thumb;
};
// Places pictures 0 .. Items.size() - 1 (content coordinates less ScrollPosition).
std::vector<ThumbColumnPlace> ThumbColumnLayout(const std::vector<ThumbColumnItem>& Items, int LabelHeight,
                                                int ThumbSize, int ScrollPosition);
// Left of a thumb in the column: its padding's share of ThumbSize, plus 4.
int ThumbColumnThumbLeft(const ThumbState& State, int ThumbSize);
// The extent of a column laid out at scroll position 0 with thumbs of the given sizes: what
// the view scrolls over, as its thumbs' and labels' far edges make it.
QSize ThumbColumnContentSize(const std::vector<ThumbColumnPlace>& Places, const std::vector<QSize>& ThumbSizes);
// The pictures (first, one past the last) of such a column whose thumb or page label reaches
// into the content band Top .. Top + Height - 1.
std::pair<int, int> ThumbColumnInBand(const std::vector<ThumbColumnPlace>& Places,
                                      const std::vector<QSize>& ThumbSizes, int Top, int Height);

// How the thumbnail column looks besides its pictures: the box's colour and, where the album
// tiles its texture under the thumbnails, that texture (null: none) and where its tiling
// starts with the column unscrolled.
struct ThumbColumnLook {
  TColor Colour = 0;
  QImage Texture;
  QPoint TextureOrigin;
};
// Paints the thumbnail column of List into a Size area at the painter's origin as the album
// view shows it for page PageIndex: the page's first picture alone selected, scrolled into
// view from the column's top, the thumbs, page labels and background as their controls
// paint them (the scroll bar left out). It reads the list and its thumbnails only, never
// the column's controls, so a print of the page draws the same whatever the column shows.
void PaintThumbColumn(QPainter& Canvas, const TPicturelist& List, int PageIndex, QSize Size,
                      const ThumbColumnLook& Look);

// The red marks of picture Index: the left bar when a page starts with it, the right bar
// when a page ends with it.
struct PageMarks {
  bool Start = false;
  bool End = false;
  bool operator==(const PageMarks&) const = default;
};
PageMarks PageMarksOf(const TPicturelist& List, int Index);

// The moves (remove at first, insert at second) that bring the selected pictures (indexes,
// ascending) to the gap Gap (0 before the first picture, Count after the last): behind the
// picture before the gap in their former order, each on a page of its own. Pictures that
// already stand next to the gap stay.
std::vector<std::pair<int, int>> DropMoves(int Count, const std::vector<int>& Selected, int Gap);

// The keyboard's row steps on the light table (Down, Up) from picture From, given every
// thumb's left edge and inset (the padding that centres a narrow thumb in its cell): Down
// goes to the first row start after From and along that row to the picture below; Up goes
// back to the start of From's row and from the end of the row before back to the picture
// above. -1 when Up starts in the first row or there is no picture.
int LightTableRowStep(const std::vector<int>& Lefts, const std::vector<int>& Insets, int From, bool Down);

// The shift state of a mouse press: keys and every button held. The handlers compare it
// exactly, so Ctrl+Shift+click or a press with two buttons does nothing.
enum ShiftFlag { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
int ShiftStateOf(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers);

// ---- controls ---------------------------------------------------------------------------------

// A bar of a slide mount: 0 top bar, 1 left side bar, 2 right side bar, 3 plain bevel. A side
// bar's Tag is its gap: the left bar of picture i is gap i, the right bar gap i + 1.
class TSlideframe : public QWidget, public DragClient {
  Q_OBJECT

 public:
  TSlideframe(int Style, TPictureObject* Picture, TPicturelist* Owner, QWidget* Parent = nullptr);

  int Style() const { return style_; }
  // A page starts here (left bar) or ends here (right bar).
  bool Marked() const { return marked_; }
  void SetMarked(bool Value);
  int Tag() const;
  TPictureObject* Picture() const { return picture_; }
  TPicturelist* OwnerList() const { return owner_; }
  ControlEvents Events;

  void PaintFrame(QPainter& Canvas);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  bool event(QEvent* Event) override;

 private:
  int style_;
  bool marked_ = false;
  TPictureObject* picture_;
  TPicturelist* owner_;
};

// The caption under a slide: the lower part of the mount, with the picture's number and name.
class TBottomLabel : public PaintedLabel, public DragClient {
  Q_OBJECT

 public:
  TBottomLabel(TPicturelist* Owner, QWidget* Parent = nullptr);
  static constexpr int Tag = -2;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TPicturelist* owner_;
};

// ---- the controller -------------------------------------------------------------------------

class TLightTable : public QObject {
  Q_OBJECT

 public:
  // The controls of one picture.
  struct PictureControls {
    TThumbImage* Thumb = nullptr;
    TBottomLabel* Caption = nullptr;
    TSlideframe* TopFrame = nullptr;
    TSlideframe* LeftFrame = nullptr;
    TSlideframe* RightFrame = nullptr;
    std::array<QWidget*, 5> All() const;
  };
  using DblClickEvent = std::function<void(int Index)>;

  // List must outlive the light table.
  explicit TLightTable(TPicturelist* List, TBackBmpScrollbox* View = nullptr);
  ~TLightTable() override;
  TLightTable(const TLightTable&) = delete;
  TLightTable& operator=(const TLightTable&) = delete;

  TPicturelist* List() const { return list_; }
  TBackBmpScrollbox* View() const { return view_; }
  // Moves every control to View (nil is ignored).
  void SetScrollBox(TBackBmpScrollbox* View);

  // The controls of picture Index, made when missing; nil without a view or for a bad index.
  PictureControls* ControlsOf(int Index);
  TThumbImage* Thumb(int Index);
  // The page-number label of page PageIndex, made when missing.
  TFrameLabel* PageLabel(int PageIndex);

  // The two arrangements: handlers and sizes for thumbs First .. Last, then placing.
  void PrepareLightTable(int First, int Last, DblClickEvent OnDblClick);
  void PrepareThumbColumn(int First, int Last, DblClickEvent OnDblClick);
  void ArrangeLightTable(int Start, int Last);
  void ArrangeThumbColumn(int First, int Last);
  // Takes every bar, caption, thumb and page label off the view.
  void DetachControls();
  // The pictures that have controls now. On the light table and in the column only the
  // pictures within a screen of the shown area have them: a large album's controls are not
  // all made, laid out and freed again on each change.
  int ControlCount() const { return int(controls_.size()); }
  void PlaceCell(TPictureObject& Picture, int X, int Y, bool StartMark, bool EndMark);

  // Mouse and drag handlers of the light table.
  void ThumbMouseDown(TThumbImage* Thumb, int Shift, QPoint GlobalPos);
  void FrameMouseDown(TSlideframe* Frame, int Shift);
  void DragOverThumb(DragOverEvent& Event);
  void DragOverFrame(DragOverEvent& Event);
  void DropOnThumb(QWidget* Sender, QWidget* Source);
  void DropOnFrame(QWidget* Sender, QWidget* Source);
  void EndDrag(QWidget* Sender, QWidget* Target);

  // The menus a right click on a thumb offers on the light table: SelectionPopupMenu on a
  // thumb of a selection of several pictures, else PopupMenu. Nil (or a menu gone since)
  // offers none.
  QPointer<QMenu> PopupMenu;
  QPointer<QMenu> SelectionPopupMenu;
  QMenu* PopupMenuOf(const ThumbState& Thumb) const;

  // The picture a row below or above picture Index on the light table (LightTableRowStep).
  int RowStep(int Index, bool Down);

  // Repaints the thumbs whose frames the selection changed; call after changing the
  // selection of the list directly.
  void RefreshThumbs();
  // While the list's OnThumbClick or OnPageLabelClick runs: the Tag of the clicked control
  // (the picture index, or the page index of a label).
  int SenderTag() const { return senderTag_; }

  // Drag state (screen coordinates).
  QPoint MouseDownPoint() const { return mouseDown_; }
  QPoint DragOffset() const { return dragOffset_; }
  const QList<QRect>& DragRects() const { return dragRects_; }
  bool HasAnchor() const { return hasAnchor_; }
  int AnchorIndex() const { return anchor_; }

 private:
  enum class Mode { None, LightTable, ThumbColumn };
  PictureControls* MakeControls(TPictureObject& Picture);
  void PlaceCell(TPictureObject& Picture, PictureControls& Controls, int X, int Y, bool StartMark, bool EndMark);
  void ConfigureLightTable(PictureControls& Controls);
  void ConfigureThumbColumn(PictureControls& Controls);
  void ConfigurePageLabel(TFrameLabel& Label);
  void TrimPageLabels();
  void ForgetPicture(TPictureObject* Picture);
  static void DeleteControls(const PictureControls& Controls);
  void ForgetView();
  void DrawDragRects(QPoint Offset);
  void EraseDragRects();
  void DragOverCommon(DragOverEvent& Event);
  void AutoScroll(QPoint GlobalPos);
  void RaiseChange();
  // Gives controls to the pictures within a screen of the shown area, placed as the light
  // table or the column arranged them, and takes them from the others.
  void ShowCellsNearView();
  // Sets the range the view scrolls over to the arrangement's Content, then shows it.
  void ShowArranged(QSize Content);
  void PlaceInColumn(int Index, PictureControls& Controls, int Top);
  void FreeLabel(size_t PageIndex);
  // The view's range goes back to following its children.
  void ReleaseRange();

  TPicturelist* list_;
  TBackBmpScrollbox* view_ = nullptr;
  std::unordered_map<TPictureObject*, PictureControls> controls_;
  // The page labels by page; nil where a page's label is not made (away from the view).
  std::vector<TFrameLabel*> labels_;
  // The light table's arrangement: each picture's cell in content coordinates and its
  // thumb's width, valid while cells_ has a cell for every picture.
  std::vector<QPoint> cells_;
  std::vector<int> thumbWidths_;
  // The column's arrangement: each picture's place at scroll position 0 and its thumb's
  // size, valid while columnPlaces_ has a place for every picture.
  std::vector<ThumbColumnPlace> columnPlaces_;
  std::vector<QSize> columnSizes_;
  bool ownsRange_ = false;  // the light table or the column set the view's range
  bool showingCells_ = false;
  Mode mode_ = Mode::None;
  DblClickEvent onDblClick_;
  Subscription pictureFreed_;
  int senderTag_ = -1;
  // Drag state.
  QPoint mouseDown_;
  QPoint dragOffset_;
  QList<QRect> dragRects_;
  bool hasAnchor_ = false;
  int anchor_ = -1;
};

}  // namespace velmora
