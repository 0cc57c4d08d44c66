#pragma once
// Keeping the album thumbnail store below its size limit: every clean-up ages the records'
// tags, drops the least recently used ones when the store is over the limit and compacts
// the store, renumbering its index ("Thumbs20.dat") and the caller's records to match.
//
// A process killed at any point leaves a store and an index that agree: the index is set
// aside before the store's file is swapped and put back renumbered after it, so a kill in
// between leaves no index (thumbnails are made again), never one that names the wrong
// records.
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {

class AlbumThumbStore;
class THashIniFile;

// What one clean-up does to the tags, from the tags and record sizes before it.
struct ThumbCleanupPlan {
  std::vector<int> Tags;  // after ageing; 0 for the records to drop
  qint64 SizeAfter = 0;   // the store's size once the records with tag 0 are gone
  bool Compact = false;   // at least one record has tag 0
};

// Ages every tag above 1 by one; when the store (FileSize bytes) is above CleanupLimitMB,
// drops records of age 0, 1, 2 ... 98 (first to last within an age) until the store is
// 10 MB below CacheSizeMB. Tags 99 and 100 (records of the albums in use) are never dropped.
ThumbCleanupPlan PlanThumbCleanup(const std::vector<int>& Tags, const std::vector<qint64>& Sizes, qint64 FileSize,
                                  qint64 CleanupLimitMB, qint64 CacheSizeMB);

// For each old record number its new one, -1 for a dropped record, from a compaction's map
// (new number -> old number). Old numbers out of range are ignored.
std::vector<int> InvertIndexMap(const std::vector<int>& IndexMap, int OldCount);

// Renumbers every key of the index (sections other than "Header") by OldToNew; keys naming
// dropped records or holding no record number are deleted.
void RenumberThumbIndex(THashIniFile& Index, const std::vector<int>& OldToNew);

// Deletes the bitmap files "th<n>.bmp" that an older index "Thumbs.dat" of Folder names.
// Only values made of digits name a file: anything else (a path, "..") is left alone.
// Returns the number of files deleted.
int DeleteOldThumbBitmaps(const QString& Folder);

// Deletes the thumbnail cache kept in Folder, and nothing else of it: the store
// ("Album20.tfl"), its packed form ("Album20.jtf"), its index ("Thumbs20.dat"), what a
// clean-up or a write killed midway left of them, and an older version's cache
// ("Albums.tfl", "Thumbs.dat" with the bitmaps it names). A folder the user picked may hold
// other things: they stay. A link of such a name is removed, never what it leads to; a
// folder of such a name is left alone. Returns the number of files deleted.
int DeleteThumbStoreFiles(const QString& Folder);

enum class ThumbCleanupResult { Done, AlreadyRunning, ReadOnlyStore, IndexInUse, NoStore };

// Points of a clean-up that a caller may watch (the crash tests stop a child there).
enum class ThumbCleanupStage { Aged, IndexWritten, IndexSetAside, StoreSwapped, IndexPlaced };

struct ThumbCleanupHooks {
  // Before the store's file is swapped: the caller's records take their new numbers
  // (old -> new, -1 when dropped). The store is not to be read by the caller meanwhile.
  std::function<void(const std::vector<int>& OldToNew)> Renumber;
  // After the swap, when the caller may use the store again.
  std::function<void()> Reattach;
  std::function<void()> Progress;
  std::function<void(ThumbCleanupStage)> Stage;
};

// One clean-up of the store open in Store for Folder. Refuses while another runs (also one
// started from the Progress hook, or one ageing in the background), on a read-only store (an
// album CD's) and while an index is open (loaders are working). Store errors propagate; the
// running flag is cleared anyway.
ThumbCleanupResult CleanupThumbFolder(AlbumThumbStore& Store, const QString& Folder, qint64 CleanupLimitMB,
                                      qint64 CacheSizeMB, const ThumbCleanupHooks& Hooks = {});

// The clean-up after every load, with its slow half on the store's worker: reading every
// record's header and ageing the tags. The worker hands back whether records were marked
// to drop; the compaction then runs on the GUI thread, as the user's clean-up does, because
// it renumbers the pictures' records that painting reads. The running flag is held from
// Start until Finish (or until this object goes), so no other clean-up starts meanwhile.
class BackgroundThumbCleanup {
 public:
  BackgroundThumbCleanup();
  ~BackgroundThumbCleanup();
  BackgroundThumbCleanup(const BackgroundThumbCleanup&) = delete;
  BackgroundThumbCleanup& operator=(const BackgroundThumbCleanup&) = delete;

  // Starts the ageing (refusals as CleanupThumbFolder's; Done when started). Aged runs on
  // the worker when it has ended, stopped or not, and is to have Finish called on the GUI
  // thread. Store must outlive this object or see Finish first.
  ThumbCleanupResult Start(AlbumThumbStore& Store, const QString& Folder, qint64 CleanupLimitMB, qint64 CacheSizeMB,
                           std::function<void()> Aged);
  bool Running() const { return store_ != nullptr; }
  // Whether the worker has ended, so that Finish will not wait; for a caller that looks
  // now and then rather than be called from the worker.
  bool Aged() const { return aged_ && aged_->load(); }
  // GUI thread, after Aged: compacts when the ageing marked records to drop; NoStore when the
  // store was closed meanwhile. Raises what the worker raised. Nothing when none runs.
  ThumbCleanupResult Finish(const ThumbCleanupHooks& Hooks);

 private:
  struct RunningToken;
  AlbumThumbStore* store_ = nullptr;
  QString folder_;
  std::shared_ptr<bool> compact_;
  std::shared_ptr<std::atomic<bool>> aged_;
  std::unique_ptr<RunningToken> running_;
};

// Removes what a killed clean-up left beside the index; the next clean-up does it too.
void RemoveCleanupLeftovers(const QString& Folder);

}  // namespace velmora
