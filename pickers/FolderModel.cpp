#include "pickers/FolderModel.h"

#include <QCollator>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <dirent.h>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Dialogs.h"
#include "platform/Messages.h"

namespace velmora {

namespace {

// The length of the valid UTF-8 sequence at p (at most n bytes), 0 when there is none:
// overlong forms, surrogates and code points past U+10FFFF do not count.
int Utf8SequenceAt(const unsigned char* p, qsizetype n) {
  const unsigned char b = p[0];
  if (b < 0x80) return 1;
  int len;
  char32_t c, min;
  if ((b & 0xE0) == 0xC0) len = 2, c = b & 0x1F, min = 0x80;
  else if ((b & 0xF0) == 0xE0) len = 3, c = b & 0x0F, min = 0x800;
  else if ((b & 0xF8) == 0xF0) len = 4, c = b & 0x07, min = 0x10000;
  else return 0;
  if (n < len) return 0;
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

bool IsEscapedByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

}  // namespace

QString DecodeFileName(const QByteArray& Native) {
  const auto* p = reinterpret_cast<const unsigned char*>(Native.constData());
  const qsizetype n = Native.size();
  QString out;
  out.reserve(n);
  qsizetype start = 0, i = 0;
  while (i < n) {
    const int len = Utf8SequenceAt(p + i, n - i);
    if (len > 0) {
      i += len;
      continue;
    }
    out += QString::fromUtf8(Native.constData() + start, i - start);
    out += QChar(char16_t(0xDC00 + p[i]));
    start = ++i;
  }
  out += QString::fromUtf8(Native.constData() + start, n - start);
  return out;
}

QByteArray NativeFileName(const QString& Name) {
  QByteArray out;
  out.reserve(Name.size());
  const qsizetype n = Name.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = Name[i].unicode();
    // A low surrogate after a high one is half of a character, not an escaped byte.
    if (!IsEscapedByte(c) || (i > 0 && QChar::isHighSurrogate(Name[i - 1].unicode()))) continue;
    out += QStringView(Name).mid(start, i - start).toUtf8();
    out += char(c - 0xDC00);
    start = i + 1;
  }
  out += QStringView(Name).mid(start).toUtf8();
  return out;
}

// ---- masks ----------------------------------------------------------------------------------

MaskFilter::MaskFilter(const QStringList& Masks) {
  for (const QString& m : Masks) {
    if (m == u"*.*") all_ = true;
    masks_.insert(m.toLower());
  }
}

QString MaskFilter::KeyOf(const QString& Name) {
  const qsizetype dot = Name.lastIndexOf(u'.');
  return (u'*' + (dot >= 0 ? Name.mid(dot) : QString())).toLower();
}

// ---- listing --------------------------------------------------------------------------------

bool FolderEntryLess(const FolderEntry& A, const FolderEntry& B) {
  if (A.Collated && B.Collated) {
    const int c = A.Collated->compare(*B.Collated);
    if (c != 0) return c < 0;
  } else if (A.Key != B.Key) {
    return A.Key < B.Key;
  }
  return A.Native < B.Native;
}

namespace {

struct Dir {
  DIR* d = nullptr;
  ~Dir() {
    if (d) ::closedir(d);
  }
};

qint64 NanosecondsOf(const struct timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

bool ListFolder(const QString& Folder, FolderOrder Order, size_t BatchSize, const std::function<bool()>& Cancelled,
                const std::function<void(std::vector<FolderEntry>&& Batch, size_t Total)>& Batch) {
  auto cancelled = [&] { return Cancelled && Cancelled(); };
  // Opened as a descriptor first: close-on-exec, so that no child process keeps it.
  const int folderFd = ::open(NativeFileName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  Dir dir;
  dir.d = ::fdopendir(folderFd);
  if (!dir.d) {
    ::close(folderFd);
    return false;
  }
  const int fd = ::dirfd(dir.d);

  // The names first: the directory alone is quick to read, and once the names are
  // sorted every batch handed over goes after the one before it.
  struct Name {
    QByteArray native;
    bool unknown;
  };
  std::vector<Name> names;
  while (dirent* e = ::readdir(dir.d)) {
    if ((names.size() & 1023) == 0 && cancelled()) return false;
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    if (e->d_type == DT_DIR) continue;  // never listed
    names.push_back({QByteArray(n), e->d_type != DT_REG});
  }

  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::vector<FolderEntry> entries;
  entries.reserve(names.size());
  for (Name& n : names) {
    if ((entries.size() & 1023) == 0 && cancelled()) return false;
    FolderEntry e;
    e.Native = std::move(n.native);
    e.Name = DecodeFileName(e.Native);
    e.MaskKey = MaskFilter::KeyOf(e.Name);
    if (Order == FolderOrder::ByName) {
      e.Collated = collator.sortKey(e.Name);
    } else {
      const qsizetype dot = e.Name.lastIndexOf(u'.');
      e.Key = (dot >= 0 ? e.Name.mid(dot + 1) : QString()).toCaseFolded().toUtf8() + '\0' +
              e.Name.toCaseFolded().toUtf8();
    }
    // Set aside for the stat below: only links and unknown kinds may turn out folders.
    e.Regular = !n.unknown;
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(), FolderEntryLess);

  std::vector<FolderEntry> batch;
  for (size_t i = 0; i < entries.size(); ++i) {
    if ((i & 255) == 0 && cancelled()) return false;
    FolderEntry& e = entries[i];
    struct stat st {};
    // A link counts as what it leads to; a broken one stays a file of its own.
    if (::fstatat(fd, e.Native.constData(), &st, 0) != 0 &&
        ::fstatat(fd, e.Native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;  // gone since the folder was read
    if (S_ISDIR(st.st_mode)) continue;
    e.Regular = S_ISREG(st.st_mode);
    e.Size = st.st_size;
    e.Modified = NanosecondsOf(st.st_mtim);
    batch.push_back(std::move(e));
    if (BatchSize > 0 && batch.size() >= BatchSize) {
      Batch(std::move(batch), entries.size());
      batch = {};
    }
  }
  if (!batch.empty() || BatchSize == 0) Batch(std::move(batch), entries.size());
  return true;
}

// ---- the lister thread ----------------------------------------------------------------------

FolderLister::FolderLister(QObject* Receiver, int Msg, FolderOrder Order)
    : receiver_(Receiver), msg_(Msg), order_(Order) {
  SetPriority(tpLower);
  SetName(QStringLiteral("FolderLister"));
}

FolderLister::~FolderLister() {
  Terminate();
  {
    std::lock_guard lock(lock_);
    ++wanted_;  // whatever is being listed is dropped
  }
  wake_.notify_all();
  TerminateAndWait();
}

void FolderLister::Ask(quint64 Generation, const QString& Folder, bool Whole) {
  {
    std::lock_guard lock(lock_);
    request_ = Request{Generation, Folder, Whole};
    wanted_ = Generation;
    // Deliveries of older generations are no longer wanted.
    std::erase_if(deliveries_, [&](const Delivery& d) { return d.Generation != Generation; });
  }
  wake_.notify_all();
}

void FolderLister::Dispose(std::vector<FolderEntry>&& Entries) {
  if (Entries.empty()) return;
  {
    std::lock_guard lock(lock_);
    disposed_.push_back(std::move(Entries));
  }
  wake_.notify_all();
}

std::vector<FolderLister::Delivery> FolderLister::Take(size_t Most) {
  std::vector<Delivery> out;
  bool left;
  {
    std::lock_guard lock(lock_);
    if (deliveries_.size() <= Most) {
      out.swap(deliveries_);
    } else {
      const auto end = deliveries_.begin() + std::ptrdiff_t(Most);
      out.assign(std::make_move_iterator(deliveries_.begin()), std::make_move_iterator(end));
      deliveries_.erase(deliveries_.begin(), end);
    }
    left = !deliveries_.empty();
  }
  // Deliver posts only to an empty queue: the message for what is left comes from here.
  if (left) PostMessage(receiver_, msg_, 0, 0);
  return out;
}

void FolderLister::Deliver(Delivery&& D) {
  bool first;
  {
    std::lock_guard lock(lock_);
    if (D.Generation != wanted_) return;
    first = deliveries_.empty();
    deliveries_.push_back(std::move(D));
  }
  if (first) PostMessage(receiver_, msg_, 0, 0);
}

void FolderLister::Execute() {
  while (!Terminated()) {
    Request r;
    std::vector<std::vector<FolderEntry>> disposed;
    {
      std::unique_lock lock(lock_);
      wake_.wait_for(lock, std::chrono::milliseconds(500),
                     [&] { return request_.has_value() || !disposed_.empty() || Terminated(); });
      disposed.swap(disposed_);
    }
    disposed.clear();  // freed outside the lock
    {
      std::unique_lock lock(lock_);
      if (!request_) continue;
      r = std::move(*request_);
      request_.reset();
    }
    auto cancelled = [&] {
      if (Terminated()) return true;
      std::lock_guard lock(lock_);
      return wanted_ != r.Generation;
    };
    const bool ok =
        ListFolder(r.Folder, order_, r.Whole ? 0 : BatchSize, cancelled, [&](std::vector<FolderEntry>&& b, size_t total) {
          Deliver({r.Generation, r.Whole, false, false, std::move(b), total});
        });
    if (cancelled()) continue;
    Deliver({r.Generation, r.Whole, true, !ok, {}, 0});
  }
}

// ---- the model ------------------------------------------------------------------------------

FolderModel::FolderModel(QObject* Parent) : QAbstractTableModel(Parent) {}

std::vector<int> FolderModel::Filtered(const std::vector<FolderEntry>& Entries, size_t First) const {
  std::vector<int> out;
  out.reserve(Entries.size() - First);
  for (size_t i = First; i < Entries.size(); ++i)
    if (filter_.Accepts(Entries[i].MaskKey)) out.push_back(int(i));
  return out;
}

void FolderModel::SetMasks(const QStringList& Masks) {
  beginResetModel();
  filter_ = MaskFilter(Masks);
  shown_ = Filtered(all_);
  if (!Natural()) std::sort(shown_.begin(), shown_.end(), RowLess());
  rowsValid_ = false;
  endResetModel();
}

std::vector<FolderEntry> FolderModel::Clear() {
  beginResetModel();
  std::vector<FolderEntry> old = std::move(all_);
  all_.clear();
  shown_.clear();
  rowsValid_ = false;
  endResetModel();
  return old;
}

void FolderModel::Append(std::vector<FolderEntry>&& Batch, size_t Total) {
  const size_t first = all_.size();
  if (Total > all_.capacity()) {
    all_.reserve(Total);
    shown_.reserve(Total);
  }
  all_.insert(all_.end(), std::make_move_iterator(Batch.begin()), std::make_move_iterator(Batch.end()));
  const std::vector<int> shown = Filtered(all_, first);
  if (shown.empty()) return;
  if (!Natural()) return InsertRows(shown);
  const int row = int(shown_.size());
  beginInsertRows({}, row, row + int(shown.size()) - 1);
  shown_.insert(shown_.end(), shown.begin(), shown.end());
  rowsValid_ = false;
  endInsertRows();
}

std::vector<FolderEntry> FolderModel::Replace(std::vector<FolderEntry>&& Entries) {
  if (!Natural()) {
    // Rare (a folder that changed while sorted by another column): all anew, in order.
    beginResetModel();
    std::vector<FolderEntry> old = std::exchange(all_, std::move(Entries));
    shown_ = Filtered(all_);
    std::stable_sort(shown_.begin(), shown_.end(), RowLess());
    rowsValid_ = false;
    endResetModel();
    return old;
  }
  const std::vector<int> next = Filtered(Entries);

  // Walk both orders side by side: what only the old one holds went, what only the new
  // one holds came. Runs keep the announcements few.
  struct Run {
    int at, count;
  };
  std::vector<Run> removed, inserted;  // removed: old rows; inserted: new rows
  std::vector<int> kept;               // the new places of the rows that stay, in order
  std::vector<int> changed;            // new rows
  auto add = [](std::vector<Run>& runs, int row) {
    if (!runs.empty() && runs.back().at + runs.back().count == row) ++runs.back().count;
    else runs.push_back({row, 1});
  };
  size_t i = 0, j = 0;
  while (i < shown_.size() || j < next.size()) {
    const FolderEntry* old = i < shown_.size() ? &Entry(int(i)) : nullptr;
    const FolderEntry* now = j < next.size() ? &Entries[size_t(next[j])] : nullptr;
    if (old && now && old->Native == now->Native) {
      if (!old->SameStamp(*now)) changed.push_back(int(j));
      kept.push_back(next[j]);
      ++i, ++j;
    } else if (old && (!now || FolderEntryLess(*old, *now))) {
      add(removed, int(i++));
    } else {
      add(inserted, int(j++));
    }
  }
  // Many scattered changes cost the views more one by one than all at once.
  std::vector<FolderEntry> old = std::move(all_);
  if (removed.size() + inserted.size() > 64) {
    beginResetModel();
    all_ = std::move(Entries);
    shown_ = next;
    rowsValid_ = false;
    endResetModel();
    return old;
  }
  all_ = std::move(old);  // what the views may still ask about the rows going
  for (auto r = removed.rbegin(); r != removed.rend(); ++r) {
    beginRemoveRows({}, r->at, r->at + r->count - 1);
    shown_.erase(shown_.begin() + r->at, shown_.begin() + r->at + r->count);
    rowsValid_ = false;
    endRemoveRows();
  }
  // The rows left are the kept ones, the same files: they now point into the new listing.
  old = std::exchange(all_, std::move(Entries));
  shown_ = std::move(kept);
  // The new rows go in at their final places, in order.
  for (const Run& r : inserted) {
    beginInsertRows({}, r.at, r.at + r.count - 1);
    shown_.insert(shown_.begin() + r.at, next.begin() + r.at, next.begin() + r.at + r.count);
    rowsValid_ = false;
    endInsertRows();
  }
  for (int row : changed) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  return old;
}

std::function<bool(int, int)> FolderModel::RowLess() const {
  const bool up = sortOrder_ == Qt::AscendingOrder;
  const auto natural = [this](int a, int b) { return FolderEntryLess(all_[size_t(a)], all_[size_t(b)]); };
  switch (sortColumn_) {
    case 1:
      return [this, up, natural](int a, int b) {
        const qint64 x = all_[size_t(a)].Size, y = all_[size_t(b)].Size;
        return x != y ? (up ? x < y : y < x) : natural(a, b);
      };
    case 3:
      return [this, up, natural](int a, int b) {
        const qint64 x = all_[size_t(a)].Modified, y = all_[size_t(b)].Modified;
        return x != y ? (up ? x < y : y < x) : natural(a, b);
      };
    case 2: {
      // The type names, once per extension: asking for each comparison costs too much.
      auto types = std::make_shared<QHash<QString, QString>>();
      return [this, up, natural, types](int a, int b) {
        auto type = [&](const FolderEntry& e) -> const QString& {
          auto found = types->constFind(e.MaskKey);
          if (found == types->constEnd()) found = types->insert(e.MaskKey, TypeName ? TypeName(e) : QString());
          return *found;
        };
        const int c = QString::localeAwareCompare(type(all_[size_t(a)]), type(all_[size_t(b)]));
        return c != 0 ? (up ? c < 0 : c > 0) : natural(a, b);
      };
    }
    default:
      return [up, natural](int a, int b) { return up ? natural(a, b) : natural(b, a); };
  }
}

void FolderModel::sort(int Column, Qt::SortOrder Order) {
  if (Column < 0 || Column >= columnCount()) return;
  sortColumn_ = Column;
  sortOrder_ = Order;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> rowOf(all_.size(), -1);  // the old row of each place in all_
  for (size_t r = 0; r < shown_.size(); ++r) rowOf[size_t(shown_[r])] = int(r);
  if (Natural()) std::sort(shown_.begin(), shown_.end());  // all_ is in the lister's order
  else std::sort(shown_.begin(), shown_.end(), RowLess());
  std::vector<int> newRow(shown_.size());
  for (size_t r = 0; r < shown_.size(); ++r) newRow[size_t(rowOf[size_t(shown_[r])])] = int(r);
  QModelIndexList from = persistentIndexList(), to;
  for (const QModelIndex& i : from)
    to << (i.row() >= 0 && size_t(i.row()) < newRow.size() ? index(newRow[size_t(i.row())], i.column()) : QModelIndex());
  changePersistentIndexList(from, to);
  rowsValid_ = false;
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FolderModel::InsertRows(std::vector<int> Added) {
  const auto less = RowLess();
  std::sort(Added.begin(), Added.end(), less);
  std::vector<int> merged(shown_.size() + Added.size());
  std::merge(shown_.begin(), shown_.end(), Added.begin(), Added.end(), merged.begin(), less);
  // The runs of new rows in the merged order.
  struct Run {
    int at, count;
  };
  std::vector<Run> runs;
  for (size_t r = 0, k = 0; r < merged.size(); ++r) {
    if (k < shown_.size() && merged[r] == shown_[k]) {
      ++k;
      continue;
    }
    if (!runs.empty() && runs.back().at + runs.back().count == int(r)) ++runs.back().count;
    else runs.push_back({int(r), 1});
  }
  if (runs.size() > 64) {
    beginResetModel();
    shown_ = std::move(merged);
    rowsValid_ = false;
    endResetModel();
    return;
  }
  for (const Run& r : runs) {
    beginInsertRows({}, r.at, r.at + r.count - 1);
    shown_.insert(shown_.begin() + r.at, merged.begin() + r.at, merged.begin() + r.at + r.count);
    rowsValid_ = false;
    endInsertRows();
  }
}

void FolderModel::Reindex() const {
  rows_.clear();
  rows_.reserve(qsizetype(shown_.size()));
  for (size_t r = 0; r < shown_.size(); ++r) rows_.insert(Entry(int(r)).Name, int(r));
  rowsValid_ = true;
}

int FolderModel::RowOf(const QString& Name) const {
  if (!rowsValid_) Reindex();
  return rows_.value(Name, -1);
}

void FolderModel::PictureChanged(int Row) {
  if (Row >= 0 && Row < Count()) emit dataChanged(index(Row, 0), index(Row, 0), {Qt::DecorationRole});
}

void FolderModel::AllPicturesChanged() {
  if (Count() > 0) emit dataChanged(index(0, 0), index(Count() - 1, 0), {Qt::DecorationRole});
}

int FolderModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : Count(); }

int FolderModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : 4; }

QVariant FolderModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= Count()) return {};
  const FolderEntry& e = Entry(Index.row());
  switch (Role) {
    case Qt::DisplayRole:
      switch (Index.column()) {
        // Undecodable bytes are shown as the usual replacement mark.
        case 0: return QString::fromUtf8(e.Native);
        case 1: return QLocale().formattedDataSize(e.Size);
        case 2: return TypeName ? TypeName(e) : QString();
        case 3: return QDateTime::fromMSecsSinceEpoch(e.Modified / 1000000).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        default: return {};
      }
    case Qt::DecorationRole:
      if (Index.column() == 0 && Decoration) return Decoration(e);
      return {};
    case Qt::TextAlignmentRole:
      if (Index.column() == 1) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::ToolTipRole:
      return Index.column() == 0 ? QVariant(PlainToolTip(QString::fromUtf8(e.Native))) : QVariant();
    default: return {};
  }
}

QVariant FolderModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
  static const char* const names[] = {"Name", "Size", "Type", "Date Modified"};
  return Section >= 0 && Section < 4 ? QString::fromLatin1(names[Section]) : QVariant();
}

}  // namespace velmora
