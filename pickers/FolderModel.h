#pragma once
// A folder's files, listed off the GUI thread and kept in order by a model of its own.
//
// A folder of tens of thousands of files must never hold the window: the names, kinds,
// sizes and times are read by a FolderLister thread, sorted there, and handed over in
// ordered batches that the model appends; a later look at the same folder comes as one
// whole listing that the model compares with what it shows, so that only the rows that
// came, went or changed are announced. Filtering by masks is one pass over the files.
#include <QAbstractTableModel>
#include <QByteArray>
#include <QCollatorSortKey>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Thread.h"

class QObject;

namespace velmora {

// A file name as the rest of the program sees it. Names that are not valid UTF-8 keep
// their undecodable bytes as U+DC80..U+DCFF, so that NativeFileName() gives back exactly
// the bytes on disk.
QString DecodeFileName(const QByteArray& Native);
QByteArray NativeFileName(const QString& Name);

// The masks a list shows: "*.*" takes every file, else a file's "*.ext" (ignoring case)
// must be among them.
class MaskFilter {
 public:
  MaskFilter() = default;
  explicit MaskFilter(const QStringList& Masks);
  // The key a file name is matched by: "*" and its extension, in lower case.
  static QString KeyOf(const QString& Name);
  bool Accepts(const QString& Key) const { return all_ || masks_.contains(Key); }

 private:
  bool all_ = false;
  QSet<QString> masks_;
};

// One file of a listed folder.
struct FolderEntry {
  QByteArray Native;  // the name's bytes on disk
  QString Name;       // DecodeFileName(Native)
  QString MaskKey;    // MaskFilter::KeyOf(Name)
  qint64 Size = 0;
  qint64 Modified = 0;  // ns since the epoch
  bool Regular = false;
  // The order: the collated name when the list sorts as people read names, else Key.
  std::optional<QCollatorSortKey> Collated;
  QByteArray Key;

  FolderEntry() = default;
  FolderEntry(const FolderEntry&) = default;
  FolderEntry& operator=(const FolderEntry&) = default;
  // Moved, never copied, when a list of tens of thousands grows.
  FolderEntry(FolderEntry&&) noexcept = default;
  FolderEntry& operator=(FolderEntry&&) noexcept = default;

  // Size and time together: a picture written anew shows a new stamp.
  bool SameStamp(const FolderEntry& Other) const { return Size == Other.Size && Modified == Other.Modified; }
};

enum class FolderOrder {
  ByName,              // collated names, as people sort
  ByExtensionThenName  // extension, then name, both ignoring case
};

bool FolderEntryLess(const FolderEntry& A, const FolderEntry& B);

// Lists Folder's entries that are not folders (links followed; a broken link is a file),
// sorted. Batch receives them in order, BatchSize at a time (all at once for 0), with the
// number of entries the folder holds (an upper bound of all batches together). False
// when the folder cannot be read or Cancelled says so; the entries handed over stand.
bool ListFolder(const QString& Folder, FolderOrder Order, size_t BatchSize,
                const std::function<bool()>& Cancelled,
                const std::function<void(std::vector<FolderEntry>&& Batch, size_t Total)>& Batch);

// The thread that lists folders for one list. The GUI thread asks; the thread lists and
// delivers, posting Msg to Receiver when deliveries wait and none waited before.
class FolderLister : public TThread {
 public:
  struct Delivery {
    quint64 Generation = 0;
    bool Whole = false;   // one whole listing to compare with, not a batch to append
    bool Last = false;    // the listing is complete
    bool Failed = false;  // the folder could not be read
    std::vector<FolderEntry> Entries;
    size_t Total = 0;  // at most this many entries in all
  };

  FolderLister(QObject* Receiver, int Msg, FolderOrder Order);
  ~FolderLister() override;

  // Lists Folder for Generation, dropping any listing of an older generation. Whole asks
  // for one delivery of the complete listing; else batches follow as they are read.
  void Ask(quint64 Generation, const QString& Folder, bool Whole);
  // The waiting deliveries in order, at most Most of them. When some are left, Msg is
  // posted again: the receiver comes back for them after the events that waited meanwhile
  // (paints, input), so that a folder of tens of thousands of files fills the list a
  // batch at a time instead of holding the window for several.
  std::vector<Delivery> Take(size_t Most = size_t(-1));
  // The entries of one batch of a listing in parts: 250 rows take the file picker frame's
  // list up to 3 ms of the GUI thread at 50,000 files; 500 took up to 7, which a busy
  // machine stretched past half a frame.
  static constexpr size_t BatchSize = 250;
  // Frees Entries on the thread: tens of thousands of names cost the window a frame.
  void Dispose(std::vector<FolderEntry>&& Entries);

 protected:
  void Execute() override;

 private:
  struct Request {
    quint64 Generation = 0;
    QString Folder;
    bool Whole = false;
  };
  void Deliver(Delivery&& D);

  QObject* receiver_;
  int msg_;
  FolderOrder order_;
  // One lock for the request and the deliveries; nothing else is locked while it is held.
  std::mutex lock_;
  std::condition_variable wake_;
  std::optional<Request> request_;
  quint64 wanted_ = 0;  // the newest generation asked for
  std::vector<Delivery> deliveries_;
  std::vector<std::vector<FolderEntry>> disposed_;
};

// The files of one folder as a list shows them: name, size, type and date columns, in
// the lister's order, filtered by masks.
class FolderModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit FolderModel(QObject* Parent = nullptr);

  // The row's picture, asked for when a view shows it.
  std::function<QVariant(const FolderEntry& Entry)> Decoration;
  // The type column's text for a file.
  std::function<QString(const FolderEntry& Entry)> TypeName;

  void SetMasks(const QStringList& Masks);
  // No files: a new folder is being listed. The files held are given back, for the caller
  // to free where it costs the window nothing.
  [[nodiscard]] std::vector<FolderEntry> Clear();
  // Appends a batch that sorts after every file held; room is made for Total files at
  // once, so that a growing list is never moved.
  void Append(std::vector<FolderEntry>&& Batch, size_t Total = 0);
  // The whole folder anew: rows that went are removed, rows that came inserted, rows
  // whose stamp changed announced; the others stay as they are (and stay selected). The
  // old listing is given back as by Clear().
  [[nodiscard]] std::vector<FolderEntry> Replace(std::vector<FolderEntry>&& Entries);

  const FolderEntry& Entry(int Row) const { return all_[size_t(shown_[size_t(Row)])]; }
  int Count() const { return int(shown_.size()); }
  // The row showing Name, -1 when none does.
  int RowOf(const QString& Name) const;
  // Announces a new picture for the row.
  void PictureChanged(int Row);
  void AllPicturesChanged();

  // Rows by a column; column 0 ascending is the lister's own order. Files listed later go
  // in at their places.
  void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

 private:
  // The places in Entries, from First on, of the files the masks accept.
  std::vector<int> Filtered(const std::vector<FolderEntry>& Entries, size_t First = 0) const;
  void Reindex() const;
  bool Natural() const { return sortColumn_ == 0 && sortOrder_ == Qt::AscendingOrder; }
  // The order of the rows (a total one): the sort column, then the lister's order.
  std::function<bool(int, int)> RowLess() const;
  // Puts the rows Added (places in all_, not shown yet) in at their places in the order.
  void InsertRows(std::vector<int> Added);

  int sortColumn_ = 0;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  MaskFilter filter_;
  std::vector<FolderEntry> all_;  // every file, in order
  std::vector<int> shown_;        // the places in all_ of those the masks accept, in order
  mutable QHash<QString, int> rows_;
  mutable bool rowsValid_ = false;
};

}  // namespace velmora
