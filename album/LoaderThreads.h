#pragma once
// The album's three loader threads: reading an album file, adding picture files, and
// remaking every thumbnail after a thumbnail-size change. They decode and make
// thumbnails; every change to the list itself happens in the main thread through
// Synchronize, and progress goes to the list's hidden window as posted messages.
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

#include "album/AlbumReader.h"
#include "platform/Thread.h"

namespace velmora {

class TAlbumReader;
class THashIniFile;
class TPicturelist;

// Threads the album reader decodes ahead with: 0 is one per core (the default), 1 or
// more that many; -1 none, the reader decodes each picture itself.
void SetLoaderDecodeThreads(int threads);
int LoaderDecodeThreads();
// The decoded pixels the reader's decode-ahead may hold at once; 0 or less restores the
// default.
constexpr qint64 kDefaultDecodeBudget = qint64(512) << 20;
void SetLoaderDecodeBudget(qint64 bytes);
qint64 LoaderDecodeBudget();
// About how many bytes making the file's thumbnail holds at its peak, from the picture's
// header: the reduced decode for JPEG, the subsampled rows for BMP, the whole picture and
// its 24-bit copy for the rest.
qint64 ThumbDecodeBytes(const QString& FileName, int ThumbSize, bool Pretty);

// What the three share: a lower priority and a name while they run, and the list's
// thumbnail index held open for the run and written back at its end.
class TAlbumLoaderThread : public TThread {
 public:
  TAlbumLoaderThread(TPicturelist* Owner, const char* Name);
  ~TAlbumLoaderThread() override;

 protected:
  TPicturelist* owner_;
};

class TReadThread : public TAlbumLoaderThread {
 public:
  // Opens its own ini object on the album file (in the calling, main thread).
  TReadThread(TPicturelist* Owner, const QString& FileName, const QString& AlbumFolder, int Number);
  // Reads from an ini object the caller has read the album into and hands over.
  TReadThread(TPicturelist* Owner, TAlbumHead Head, const QString& AlbumFolder, int Number);
  ~TReadThread() override;
  // The read came to the album's last picture; a stop or an error before it leaves the
  // list short of pictures the file has.
  bool ReachedEnd() const { return reachedEnd_; }

 protected:
  void Execute() override;

 private:
  std::atomic<bool> reachedEnd_{false};
  // Main thread: asks where a missing file went; may change CurrentPath.
  void AskForMissingFile();
  QString FindReplacement(const QString& path) const;

  std::unique_ptr<TAlbumReader> reader_;
  bool noToAll_ = false;
  QString currentPath_;
  // Folder (with its separator) -> folders to try instead, for this read only.
  QHash<QString, QStringList> replacements_;
};

class TCreateThread : public TAlbumLoaderThread {
 public:
  TCreateThread(TPicturelist* Owner, const QStringList& Files);
  ~TCreateThread() override;

 protected:
  void Execute() override;

 private:
  QStringList files_;
  int position_ = 0;
};

class TNewThumbsThread : public TAlbumLoaderThread {
 public:
  explicit TNewThumbsThread(TPicturelist* Owner);
  ~TNewThumbsThread() override;

 protected:
  void Execute() override;

 private:
  int progress_ = 0;
};

}  // namespace velmora
