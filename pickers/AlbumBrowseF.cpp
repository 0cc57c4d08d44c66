#include "pickers/AlbumBrowseF.h"

#include <QAbstractTableModel>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "album/AlbumThumbStore.h"
#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"
#include "foundations/ThumbFile.h"
#include "platform/Exception.h"
#include "platform/Rounding.h"
#include "platform/ScreenInfo.h"

namespace velmora {

namespace {
const char* const kFiller = "......";
// Narrowest a column is made, whatever the frame's width.
constexpr int kMinColumnWidth = 24;
}  // namespace

// ---------------------------------------------------------------- TAlbumThread

TAlbumThread::TAlbumThread(AlbumThumbStore* Store) {
  if (!Store || !Store->File()) return;
  const QString folder = Store->Folder();
  if (!QFileInfo::exists(AlbumThumbStore::StoreName(folder))) return;
  AlbumStore = Store->File();
  albumIndexName_ = AlbumThumbStore::IndexName(folder);
}

TAlbumThread::~TAlbumThread() { TerminateAndWait(); }

void TAlbumThread::MakeThumb(const QString& FileName, TBitmap* Bitmap, bool& Ok) {
  Assert(Bitmap != nullptr, "Bitmap does not exist");
  if (AlbumStore) {
    if (!indexOpened_) {
      indexOpened_ = true;
      try {
        if (QFileInfo::exists(albumIndexName_)) AlbumIndex = std::make_unique<THashIniFile>(albumIndexName_, true);
      } catch (const Exception&) {
        // An unreadable album index: every picture is decoded.
      }
    }
    if (AlbumIndex) {
      QString section, key;
      ThumbIndexNameOf(FileName, CDAlbumMode(), section, key);
      const int record = AlbumIndex->ReadInteger(section, key, -1);
      try {
        if (record >= 0 && record < AlbumStore->Count()) {
          AlbumStore->GetThumb(Bitmap, record);
          Ok = Bitmap->Height() > 0;
          if (Ok) return;
        }
      } catch (const Exception&) {
        // A damaged record, or one gone in a compaction: the picture is decoded instead.
      }
    }
  }
  TMakeThumbsThread::MakeThumb(FileName, Bitmap, Ok);
}

// ---------------------------------------------------------------- the rows

class AlbumRowsModel : public QAbstractTableModel {
 public:
  explicit AlbumRowsModel(TAlbumBrowser* Owner) : QAbstractTableModel(Owner), owner_(Owner) {}

  int rowCount(const QModelIndex& Parent) const override {
    return Parent.isValid() ? 0 : int(owner_->rows_.size());
  }
  int columnCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : 3; }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (!Index.isValid() || Role != Qt::DisplayRole) return {};
    const TAlbItemData& row = owner_->rows_.at(size_t(Index.row()));
    if (Index.column() == 0) return row.FileName;
    if (Index.column() == 2) return row.Description;
    return {};
  }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
    static const char* const names[] = {"Image File", "Thumbnail", "Description"};
    return Section >= 0 && Section < 3 ? QString(names[Section]) : QVariant();
  }
  void Reset(std::vector<TAlbItemData> Rows) {
    beginResetModel();
    owner_->rows_ = std::move(Rows);
    endResetModel();
  }

 private:
  TAlbumBrowser* owner_;
};

class AlbumRowsDelegate : public QStyledItemDelegate {
 public:
  explicit AlbumRowsDelegate(TAlbumBrowser* Owner) : QStyledItemDelegate(Owner), owner_(Owner) {}

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const TAlbItemData& row = owner_->rows_.at(size_t(Index.row()));
    const bool focused = (Option.state & QStyle::State_HasFocus) || (Option.state & QStyle::State_Selected);
    if (focused) Painter->fillRect(Option.rect, Option.palette.highlight());
    else if (Option.state & QStyle::State_MouseOver) Painter->fillRect(Option.rect, Option.palette.alternateBase());
    const int half = owner_->scrollBarWidth_ / 2;
    QRect cell = Option.rect.adjusted(half, 0, -half - 1, -1);
    if (cell.width() <= 0 || cell.height() <= 0) return;
    Painter->save();
    Painter->setClipRect(Option.rect);
    Painter->setPen(Option.palette.color(focused ? QPalette::HighlightedText : QPalette::WindowText));
    Painter->setFont(Option.font);
    if (Index.column() == 1) {
      owner_->thumbs_->DrawThumb(*Painter, Option.rect, row.Index);
    } else {
      const bool path = Index.column() == 0;
      DrawCellText(*Painter, cell, path ? row.FileName : row.Description, path);
    }
    Painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const TAlbItemData& row = owner_->rows_.at(size_t(Index.row()));
    const int margin = 2 * TAlbumBrowser::kTextMargin;
    const int height = owner_->thumbHeight_ + TAlbumBrowser::kTextMargin;
    if (Index.column() == 1) {
      const int w = owner_->thumbs_->GetThumbWidth(row.Index);
      return {w > 0 ? w + margin : 0, height};
    }
    const QString& text = Index.column() == 0 ? row.FileName : row.Description;
    int widest = 0;
    for (const QString& line : QString(text).replace("\r\n", "\n").split('\n'))
      widest = std::max(widest, Option.fontMetrics.horizontalAdvance(line));
    return {widest + margin, height};
  }

 private:
  // Word-wrapped and centred upright; a path breaks after its separators. A text too
  // long for the cell ends in an ellipsis (in its middle for a path, whose name at the
  // end matters).
  static void DrawCellText(QPainter& Painter, const QRect& Cell, const QString& Text, bool Path) {
    const QChar zeroWidthSpace(0x200B);
    QString shown = Text;
    shown.replace("\r\n", QString(QChar::LineSeparator)).replace('\r', QChar::LineSeparator);
    shown.replace('\n', QChar::LineSeparator);
    if (Path) shown.replace('/', QString('/') + zeroWidthSpace);
    QTextLayout layout(shown, Painter.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(Cell.width());
      lines << shown.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    const QFontMetrics metrics = Painter.fontMetrics();
    const int lineHeight = std::max(1, metrics.height());
    const int fit = std::max(1, Cell.height() / lineHeight);
    if (lines.size() > fit) {
      const QString rest = lines.mid(fit - 1).join(QString());
      lines = lines.mid(0, fit);
      lines.back() = rest;
    }
    const Qt::TextElideMode elide = Path ? Qt::ElideMiddle : Qt::ElideRight;
    int y = Cell.top() + (Cell.height() - int(lines.size()) * lineHeight) / 2;
    for (QString line : lines) {
      line.remove(zeroWidthSpace).replace(QChar::LineSeparator, ' ');
      Painter.drawText(QRect(Cell.left(), y, Cell.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       metrics.elidedText(line.trimmed(), elide, Cell.width()));
      y += lineHeight;
    }
  }

  TAlbumBrowser* owner_;
};

// ---------------------------------------------------------------- TAlbumBrowser

int TAlbumBrowser::ThumbHeightFor(int ScreenHeight) {
  return std::clamp(Round(double(ScreenHeight) * 19 / 240), kMinListThumbSize, kMaxListThumbSize);
}

TAlbumBrowser::TAlbumBrowser(QWidget* Parent, const ScreenInfo& Screen, const QString& TempFolder,
                             AlbumThumbStore* AlbumStore)
    : QWidget(Parent),
      thumbHeight_(ThumbHeightFor(Screen.ScreenSize().height())),
      scrollBarWidth_(std::clamp(Screen.ScrollBarWidth(), 0, 64)),
      thumbs_(std::make_unique<TThumblist>()) {
  setObjectName("AlbumBrowser");
  thumbs_->DeleteFilesOnDestroy = true;
  thumbs_->ThreadClass = [AlbumStore] { return std::make_unique<TAlbumThread>(AlbumStore); };
  thumbs_->SetThumbSize(thumbHeight_);
  thumbs_->SetThumbFolder(TempFolder);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  label_ = new QLabel("Content Preview", this);
  label_->setAlignment(Qt::AlignCenter);
  label_->setObjectName("Label1");
  layout->addWidget(label_);

  vdt_ = new QTableView(this);
  vdt_->setObjectName("VDT");
  model_ = new AlbumRowsModel(this);
  vdt_->setModel(model_);
  vdt_->setItemDelegate(new AlbumRowsDelegate(this));
  vdt_->setShowGrid(true);
  vdt_->setMouseTracking(true);
  vdt_->setSelectionBehavior(QAbstractItemView::SelectItems);
  vdt_->setSelectionMode(QAbstractItemView::SingleSelection);
  vdt_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  vdt_->setWordWrap(true);
  vdt_->verticalHeader()->hide();
  vdt_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  vdt_->verticalHeader()->setDefaultSectionSize(thumbHeight_ + kTextMargin);
  vdt_->verticalHeader()->setMinimumSectionSize(1);
  vdt_->horizontalHeader()->setStretchLastSection(false);
  vdt_->horizontalHeader()->setHighlightSections(false);
  vdt_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  vdt_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  layout->addWidget(vdt_, 1);

  thumbs_->OnThumbsReady.ConnectForLife([this](TThumblist*) {
    if (vdt_) vdt_->viewport()->update();
  });
  VDTResize();
}

TAlbumBrowser::~TAlbumBrowser() {
  // The rows go before the thumbnails they show; the list stops its threads and deletes
  // its cache files. The model goes with them: it reads this object's rows, and the
  // table, destroyed later with the base class, still asks it for its row count.
  model_->Reset({});
  delete model_;
  model_ = nullptr;
  thumbs_.reset();
  descriptions_.clear();
}

void TAlbumBrowser::SetRows(std::vector<TAlbItemData> Rows) { model_->Reset(std::move(Rows)); }

void TAlbumBrowser::SetAlbumFile(const QString& Path) {
  if (Path == albumFile_) return;
  albumFile_ = Path;
  SetRows({});
  // The pictures of the album shown before are no longer wanted.
  thumbs_->TerminateThreads();
  const QFileInfo info(Path);
  if (Path.isEmpty() || !info.isFile() || info.suffix().toUpper() != "ALB") return;

  std::unique_ptr<THashIniFile> ini;
  try {
    ini = std::make_unique<THashIniFile>(Path);
  } catch (const Exception&) {
    return;  // unreadable: nothing to show
  }
  const int number = ini->ReadInteger("Pictures", "Number", -1);
  thumbs_->Clear();
  descriptions_.clear();
  std::vector<TAlbItemData> rows;
  if (number == -1) {
    rows.assign(kMaxShown + 1, TAlbItemData{kFiller, kFiller, -1});
    SetRows(std::move(rows));
    return;
  }
  const int shown = std::clamp(number, 0, kMaxShown);
  QStringList files;
  for (int n = 1; n <= shown; ++n) {
    const QString k = QString::number(n);
    bool wasRelative = false;
    const QString file = DecodeFilePath(ini->ReadString("Pictures", "File" + k, QString()), Path, wasRelative);
    thumbs_->Add(file);
    descriptions_ << DecodeLineBreaks(ini->ReadString("Pictures", "Desc" + k, QString()));
    rows.push_back({file, descriptions_.back(), n - 1});
  }
  rows.push_back({kFiller, kFiller, -1});
  thumbs_->StartThread();
  SetRows(std::move(rows));
}

void TAlbumBrowser::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  VDTResize();
}

void TAlbumBrowser::VDTResize() {
  const int first = std::max(kMinColumnWidth, width() / 3 - scrollBarWidth_);
  const int second = std::max(kMinColumnWidth, thumbHeight_ * 4 / 3 + 10);
  const int third = std::max(kMinColumnWidth, vdt_->width() - first - second - scrollBarWidth_ - 10);
  vdt_->setColumnWidth(0, first);
  vdt_->setColumnWidth(1, second);
  vdt_->setColumnWidth(2, third);
}

}  // namespace velmora
