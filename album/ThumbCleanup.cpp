#include "album/ThumbCleanup.h"

#include "album/AlbumThumbStore.h"
#include "foundations/FastInifile.h"
#include "foundations/ThumbFile.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <future>

namespace velmora {

namespace {

constexpr qint64 kMB = 1048576;
constexpr int kOldestKeptAge = 98;  // tags 99 and 100 belong to albums in use

// One clean-up at a time in the process: compaction's progress hook runs the event loop,
// which could start another. Set and cleared on the GUI thread only.
bool g_running = false;

struct RunningFlag {
  RunningFlag() { g_running = true; }
  ~RunningFlag() { g_running = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;
};

// Ages the tags and marks the records to drop, in one step under the store's lock after
// the headers were read without holding it throughout. False when stopped on the way.
bool AgeThumbStore(TThumbFile& File, qint64 CleanupLimitMB, qint64 CacheSizeMB, const std::atomic<bool>* Stop,
                   bool& Compact) {
  Compact = false;
  if (!File.WalkToEnd(Stop)) return false;
  File.ChangeTags([&](std::vector<int>& tags, const std::vector<qint64>& sizes, qint64 fileSize) {
    ThumbCleanupPlan plan = PlanThumbCleanup(tags, sizes, fileSize, CleanupLimitMB, CacheSizeMB);
    tags = std::move(plan.Tags);
    Compact = plan.Compact;
  });
  return true;
}

QString NewIndexName(const QString& Folder) { return AlbumThumbStore::IndexName(Folder) + ".~new"; }
QString AsideIndexName(const QString& Folder) { return AlbumThumbStore::IndexName(Folder) + ".~old"; }

// A rename is durable only once its folder is synced.
void SyncFolder(const QString& Folder) {
  const int fd = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void WriteDurably(const QString& Name, const QByteArray& Bytes) {
  QFile file(Name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Bytes) != Bytes.size() || !file.flush() ||
      ::fsync(file.handle()) != 0)
    throw EFileError(QStringLiteral("Cannot write the file %1: %2").arg(Name, file.errorString()));
}

void Rename(const QString& From, const QString& To) {
  if (::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) != 0)
    throw EFileError(QStringLiteral("Cannot rename %1 to %2").arg(From, To));
}

bool AllDigits(const QString& Text) {
  return !Text.isEmpty() && std::all_of(Text.begin(), Text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

ThumbCleanupPlan PlanThumbCleanup(const std::vector<int>& Tags, const std::vector<qint64>& Sizes, qint64 FileSize,
                                  qint64 CleanupLimitMB, qint64 CacheSizeMB) {
  ThumbCleanupPlan plan;
  plan.Tags = Tags;
  for (int& tag : plan.Tags)
    if (tag > 1) --tag;
  qint64 size = FileSize;
  if (CleanupLimitMB * kMB < size) {
    const qint64 target = std::max<qint64>(CacheSizeMB * kMB - 10 * kMB, 0);
    for (int age = 0; age <= kOldestKeptAge && size > target; ++age)
      for (size_t i = 0; i < plan.Tags.size() && size > target; ++i)
        if (plan.Tags[i] == age) {
          plan.Tags[i] = 0;
          size -= i < Sizes.size() ? Sizes[i] : 0;
        }
  }
  plan.SizeAfter = FileSize;
  for (size_t i = 0; i < plan.Tags.size(); ++i)
    if (plan.Tags[i] == 0) {
      plan.Compact = true;
      plan.SizeAfter -= i < Sizes.size() ? Sizes[i] : 0;
    }
  return plan;
}

std::vector<int> InvertIndexMap(const std::vector<int>& IndexMap, int OldCount) {
  std::vector<int> oldToNew(size_t(std::max(OldCount, 0)), -1);
  for (size_t k = 0; k < IndexMap.size(); ++k) {
    const int old = IndexMap[k];
    // First match wins, as a map with a repeated old number would have it looked up.
    if (old >= 0 && old < OldCount && oldToNew[size_t(old)] < 0) oldToNew[size_t(old)] = int(k);
  }
  return oldToNew;
}

void RenumberThumbIndex(THashIniFile& Index, const std::vector<int>& OldToNew) {
  QStringList sections;
  Index.ReadSections(sections);
  for (const QString& section : sections) {
    if (section == QLatin1String("Header")) continue;
    // Keys are deleted and rewritten below: the walk goes over a copy of their names.
    QStringList keys;
    Index.ReadSection(section, keys);
    for (const QString& key : keys) {
      bool isNumber = false;
      const qint64 old = Index.ReadString(section, key, QString()).trimmed().toLongLong(&isNumber);
      if (!isNumber || old < 0 || old >= qint64(OldToNew.size()) || OldToNew[size_t(old)] < 0)
        Index.DeleteKey(section, key);
      else
        Index.WriteInteger(section, key, OldToNew[size_t(old)]);
    }
  }
}

int DeleteOldThumbBitmaps(const QString& Folder) {
  const QString name = Folder + "/Thumbs.dat";
  if (!QFile::exists(name)) return 0;
  int deleted = 0;
  try {
    THashIniFile old(name, true);
    QStringList sections;
    old.ReadSections(sections);
    for (const QString& section : sections) {
      if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) continue;
      QStringList keys;
      old.ReadSection(section, keys);
      for (const QString& key : keys) {
        const QString value = old.ReadString(section, key, QString()).trimmed();
        // The value becomes part of a file name: only a number may, never a path.
        if (!AllDigits(value)) continue;
        if (QFile::remove(Folder + "/th" + value + ".bmp")) ++deleted;
      }
    }
  } catch (const Exception&) {
    // An unreadable old index only leaves its bitmaps where they are.
  }
  return deleted;
}

int DeleteThumbStoreFiles(const QString& Folder) {
  const QDir folder(Folder);
  if (!folder.exists()) return 0;
  // The old index names its bitmaps: they go before it does.
  int deleted = DeleteOldThumbBitmaps(Folder);
  const QString store = QFileInfo(AlbumThumbStore::StoreName(Folder)).fileName();
  const QString index = QFileInfo(AlbumThumbStore::IndexName(Folder)).fileName();
  const QString packed = QFileInfo(store).completeBaseName() + ".jtf";
  const QStringList names = {store, packed, index, "Albums.tfl", "Thumbs.dat",
                             QFileInfo(NewIndexName(Folder)).fileName(), QFileInfo(AsideIndexName(Folder)).fileName(),
                             store + TThumbFile::TempMarker + "*", packed + TThumbFile::TempMarker + "*"};
  // Files and links (also broken ones), never folders; unlink removes a link itself, never
  // what it leads to.
  const QDir::Filters filter = QDir::Files | QDir::System | QDir::Hidden | QDir::CaseSensitive;
  for (const QFileInfo& file : folder.entryInfoList(names, filter))
    if (::unlink(QFile::encodeName(file.absoluteFilePath()).constData()) == 0) ++deleted;
  return deleted;
}

void RemoveCleanupLeftovers(const QString& Folder) {
  QFile::remove(NewIndexName(Folder));
  QFile::remove(AsideIndexName(Folder));
}

namespace {

// The checks and the removals every clean-up starts with; Done when it may go on.
ThumbCleanupResult Prepare(AlbumThumbStore& Store, const QString& Folder) {
  TThumbFile* file = Store.File();
  // An album CD's store cannot be written; nothing of it is touched.
  if (file && file->ReadOnly()) return ThumbCleanupResult::ReadOnlyStore;
  if (Store.IndexOpen()) return ThumbCleanupResult::IndexInUse;
  RemoveCleanupLeftovers(Folder);
  DeleteOldThumbBitmaps(Folder);
  if (!file || Store.Folder() != Folder || !QFile::exists(AlbumThumbStore::StoreName(Folder)))
    return ThumbCleanupResult::NoStore;
  return ThumbCleanupResult::Done;
}

// Removes the records marked to drop, renumbering the index and the caller's records.
ThumbCleanupResult CompactThumbFolder(AlbumThumbStore& Store, const QString& Folder, const ThumbCleanupHooks& Hooks) {
  auto stage = [&](ThumbCleanupStage s) { if (Hooks.Stage) Hooks.Stage(s); };
  TThumbFile* file = Store.File();
  const int count = file->Count();
  const QString indexName = AlbumThumbStore::IndexName(Folder);
  const bool hasIndex = QFile::exists(indexName);
  bool setAside = false;
  size_t renumberedCount = 0;  // records the caller's numbers may name after Renumber
  // The renumbered index is written beside the copy, on a helper: the old numbers of the
  // kept records are known once the store is scanned.
  std::future<void> newIndex;
  file->OnProgress = Hooks.Progress;
  file->OnCopied = nullptr;
  file->OnScanned = [&] {
    if (!hasIndex) return;
    newIndex = std::async(std::launch::async, [&, oldToNew = InvertIndexMap(file->IndexMap, count)] {
      THashIniFile index(indexName, true);
      RenumberThumbIndex(index, oldToNew);
      WriteDurably(NewIndexName(Folder), index.SaveToBytes());
    });
  };
  file->OnBeforeSwap = [&] {
    // The map is whole here: records appended meanwhile come after every old one.
    const std::vector<int> oldToNew = InvertIndexMap(file->IndexMap, count);
    if (hasIndex) {
      newIndex.get();
      stage(ThumbCleanupStage::IndexWritten);
      // From here until the renumbered index is in place there is no index: a kill in
      // between costs the thumbnails, never gives a picture another's.
      Rename(indexName, AsideIndexName(Folder));
      SyncFolder(Folder);
      setAside = true;
      stage(ThumbCleanupStage::IndexSetAside);
    }
    if (Hooks.Renumber) {
      Hooks.Renumber(oldToNew);
      renumberedCount = std::max<size_t>(file->IndexMap.size(), 1);
    }
  };
  file->OnAfterSwap = nullptr;
  struct ClearEvents {
    TThumbFile* f;
    ~ClearEvents() { f->OnProgress = f->OnCopied = f->OnScanned = f->OnBeforeSwap = f->OnAfterSwap = nullptr; }
  } clearEvents{file};
  try {
    file->Compact(0);
  } catch (...) {
    // The helper is done with the new index before it is removed.
    if (newIndex.valid()) newIndex.wait();
    // The old store is still whole: its own index goes back.
    if (setAside) Rename(AsideIndexName(Folder), indexName);
    QFile::remove(NewIndexName(Folder));
    // The caller's records were renumbered for a store that did not come: they forget
    // their records and are made again.
    if (renumberedCount) Hooks.Renumber(std::vector<int>(renumberedCount, -1));
    if (Hooks.Reattach) Hooks.Reattach();
    throw;
  }
  SyncFolder(Folder);
  stage(ThumbCleanupStage::StoreSwapped);
  if (hasIndex) {
    // Not synced: a rename lost here leaves no index (the leftovers go with the next
    // clean-up), and thumbnails made again, never wrong ones.
    Rename(NewIndexName(Folder), indexName);
    QFile::remove(AsideIndexName(Folder));
    stage(ThumbCleanupStage::IndexPlaced);
  }
  if (Hooks.Reattach) Hooks.Reattach();
  return ThumbCleanupResult::Done;
}

}  // namespace

ThumbCleanupResult CleanupThumbFolder(AlbumThumbStore& Store, const QString& Folder, qint64 CleanupLimitMB,
                                      qint64 CacheSizeMB, const ThumbCleanupHooks& Hooks) {
  if (g_running) return ThumbCleanupResult::AlreadyRunning;
  RunningFlag running;
  const ThumbCleanupResult prepared = Prepare(Store, Folder);
  if (prepared != ThumbCleanupResult::Done) return prepared;
  bool compact = false;
  AgeThumbStore(*Store.File(), CleanupLimitMB, CacheSizeMB, nullptr, compact);
  if (Hooks.Stage) Hooks.Stage(ThumbCleanupStage::Aged);
  if (!compact) return ThumbCleanupResult::Done;
  return CompactThumbFolder(Store, Folder, Hooks);
}

struct BackgroundThumbCleanup::RunningToken : RunningFlag {};

BackgroundThumbCleanup::BackgroundThumbCleanup() = default;
BackgroundThumbCleanup::~BackgroundThumbCleanup() = default;

ThumbCleanupResult BackgroundThumbCleanup::Start(AlbumThumbStore& Store, const QString& Folder,
                                                 qint64 CleanupLimitMB, qint64 CacheSizeMB,
                                                 std::function<void()> Aged) {
  if (g_running) return ThumbCleanupResult::AlreadyRunning;
  auto running = std::make_unique<RunningToken>();
  const ThumbCleanupResult prepared = Prepare(Store, Folder);
  if (prepared != ThumbCleanupResult::Done) return prepared;
  // The worker's answer, read on the GUI thread only after TakeWorker waited for it.
  auto compact = std::make_shared<bool>(false);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  const bool started = Store.StartWorker([compact, ended, CleanupLimitMB, CacheSizeMB, aged = std::move(Aged)](
                                             TThumbFile& file, const std::atomic<bool>& stop) {
        struct Tell {
          const std::function<void()>& aged;
          std::atomic<bool>& ended;
          ~Tell() {
            ended.store(true);
            if (aged) aged();
          }
        } tell{aged, *ended};
        AgeThumbStore(file, CleanupLimitMB, CacheSizeMB, &stop, *compact);
      });
  if (!started) return ThumbCleanupResult::AlreadyRunning;
  store_ = &Store;
  folder_ = Folder;
  compact_ = std::move(compact);
  aged_ = std::move(ended);
  running_ = std::move(running);
  return ThumbCleanupResult::Done;
}

ThumbCleanupResult BackgroundThumbCleanup::Finish(const ThumbCleanupHooks& Hooks) {
  if (!store_) return ThumbCleanupResult::Done;
  AlbumThumbStore& store = *store_;
  store_ = nullptr;
  const std::unique_ptr<RunningToken> running = std::move(running_);
  const std::shared_ptr<bool> compact = std::move(compact_);
  aged_.reset();
  if (!store.TakeWorker()) return ThumbCleanupResult::NoStore;
  if (Hooks.Stage) Hooks.Stage(ThumbCleanupStage::Aged);
  if (!*compact) return ThumbCleanupResult::Done;
  // Loaders of another album may have started since: their index open means wait for the
  // next clean-up, which finds the records still marked.
  const ThumbCleanupResult ready = Prepare(store, folder_);
  if (ready != ThumbCleanupResult::Done) return ready;
  return CompactThumbFolder(store, folder_, Hooks);
}

}  // namespace velmora
