#include "pickers/AlbumBrowseF.h"

#include <QAbstractTableModel>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "album/AlbumThumbStore.h"
#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"
#include "foundations/PictureFormats.h"
#include "foundations/ThumbFile.h"
#include "platform/Exception.h"
#include "platform/Rounding.h"
#include "platform/ScreenInfo.h"

namespace velmora {

namespace {
const char* const kFiller = "......";
// Narrowest a column is made, whatever the frame's width.
constexpr int kMinColumnWidth = 24;
// A line measured for a column's width is taken no longer than this: wider than any
// screen already.
constexpr int kMeasuredChars = 1024;
}  // namespace

QString PreviewCellText(const QString& Text, int Lines, int Chars) {
  Lines = std::max(1, Lines);
  Chars = std::max(1, Chars);
  QString shown;
  bool cut = false;
  qsizetype start = 0;
  for (int line = 0;; ++line) {
    if (line == Lines) {
      cut = start < Text.size();
      break;
    }
    // A line is looked at no further than it can show: one that runs on fills the cell.
    const qsizetype limit = std::min(Text.size(), start + Chars + 1);
    qsizetype end = start;
    while (end < limit && Text[end] != u'\n' && Text[end] != u'\r') ++end;
    if (end - start > Chars) {
      shown += QStringView(Text).mid(start, Chars);
      cut = true;
      break;
    }
    shown += QStringView(Text).mid(start, end - start);
    if (end == Text.size()) break;
    const qsizetype breakLength = Text[end] == u'\r' && end + 1 < Text.size() && Text[end + 1] == u'\n' ? 2 : 1;
    if (line + 1 < Lines) shown += QStringView(Text).mid(end, breakLength);
    start = end + breakLength;
  }
  if (cut) shown += QChar(0x2026);
  return shown;
}

// Hands a finished read to the preview, while there is one; GUI thread only.
struct AlbumPreviewHandOff {
  TAlbumBrowser* Browser = nullptr;
};

// Reads what the preview shows of one album, off the GUI thread.
class TAlbumPreviewThread : public TThread {
 public:
  TAlbumPreviewThread(const QString& Path, quint64 Generation) : path_(Path), generation_(Generation) {
    SetName(QStringLiteral("AlbumPreview"));
  }
  ~TAlbumPreviewThread() override { TerminateAndWait(); }

  // Read in the GUI thread once Execute is done (from OnTerminate).
  quint64 Generation() const { return generation_; }
  bool Readable() const { return readable_; }
  const AlbumPreview& Preview() const { return preview_; }

 protected:
  void Execute() override {
    try {
      // Regular files only, opened without blocking: a FIFO named ".alb" holds no album.
      QFile file;
      OpenPictureFile(file, path_, std::numeric_limits<qint64>::max());
      readable_ = ReadAlbumPreview(file, path_, TAlbumBrowser::kMaxShown, preview_, [this] { return Terminated(); });
    } catch (const Exception&) {
      readable_ = false;  // unreadable: nothing to show
    }
  }

 private:
  const QString path_;
  const quint64 generation_;
  bool readable_ = false;
  AlbumPreview preview_;
};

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
    // Only the lines a row can show are measured.
    const int lines = std::max(1, height / std::max(1, Option.fontMetrics.height()));
    QString shown = PreviewCellText(text, lines, kMeasuredChars);
    shown.replace("\r\n", "\n").replace('\r', '\n');
    int widest = 0;
    for (const QString& line : shown.split('\n')) widest = std::max(widest, Option.fontMetrics.horizontalAdvance(line));
    return {widest + margin, height};
  }

 private:
  // Word-wrapped and centred upright; a path breaks after its separators. A text too
  // long for the cell ends in an ellipsis (in its middle for a path, whose name at the
  // end matters).
  static void DrawCellText(QPainter& Painter, const QRect& Cell, const QString& Text, bool Path) {
    const QChar zeroWidthSpace(0x200B);
    // Laid out no further than the cell shows: as many lines as fit, each of them at most
    // as many characters as wrapping can spread over those lines.
    const QFontMetrics metrics = Painter.fontMetrics();
    const int lineHeight = std::max(1, metrics.height());
    const int fit = std::max(1, Cell.height() / lineHeight);
    QString shown = PreviewCellText(Text, fit, fit * std::max(1, Cell.width()));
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
      thumbs_(std::make_unique<TThumblist>()),
      handOff_(std::make_shared<AlbumPreviewHandOff>()) {
  setObjectName("AlbumBrowser");
  handOff_->Browser = this;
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
  handOff_->Browser = nullptr;
  DropReader();
  // The rows go before the thumbnails they show; the list hands its threads over and
  // deletes its cache files. The model goes with them: it reads this object's rows, and the
  // table, destroyed later with the base class, still asks it for its row count.
  model_->Reset({});
  delete model_;
  model_ = nullptr;
  thumbs_.reset();
  descriptions_.clear();
}

void TAlbumBrowser::SetRows(std::vector<TAlbItemData> Rows) { model_->Reset(std::move(Rows)); }

void TAlbumBrowser::DropReader() {
  if (reader_) DetachThread(std::move(reader_));
  reading_ = false;
}

void TAlbumBrowser::SetAlbumFile(const QString& Path) {
  if (Path == albumFile_) return;
  albumFile_ = Path;
  SetRows({});
  // The pictures of the album shown before, and its read, are no longer wanted.
  thumbs_->TerminateThreads();
  DropReader();
  ++generation_;
  const QFileInfo info(Path);
  if (Path.isEmpty() || !info.isFile() || info.suffix().toUpper() != "ALB") return;

  auto reader = std::make_unique<TAlbumPreviewThread>(Path, generation_);
  reader->OnTerminate = [handOff = handOff_](TThread* Thread) {
    const auto* done = static_cast<const TAlbumPreviewThread*>(Thread);
    if (handOff->Browser && !done->Terminated())
      handOff->Browser->ShowPreview(done->Generation(), done->Readable(), done->Preview());
  };
  reading_ = true;
  reader->Start();
  reader_ = std::move(reader);
}

void TAlbumBrowser::ShowPreview(quint64 Generation, bool Readable, const AlbumPreview& Preview) {
  if (Generation != generation_) return;
  reading_ = false;
  if (!Readable) return;
  thumbs_->Clear();
  descriptions_.clear();
  std::vector<TAlbItemData> rows;
  if (Preview.Number == -1) {
    rows.assign(kMaxShown + 1, TAlbItemData{kFiller, kFiller, -1});
    SetRows(std::move(rows));
    return;
  }
  for (int n = 0; n < Preview.Files.size(); ++n) {
    thumbs_->Add(Preview.Files[n]);
    descriptions_ << Preview.Descriptions[n];
    rows.push_back({Preview.Files[n], Preview.Descriptions[n], n});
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
