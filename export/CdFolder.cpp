#include "export/CdFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "album/AlbumReader.h"
#include "album/AlbumSettings.h"
#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "album/LoaderThreads.h"
#include "export/WritingRecords.h"
#include "foundations/FileRoutines.h"
#include "foundations/ReducedDecode.h"
#include "foundations/ThumbFile.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/RegularFd.h"

namespace velmora {

namespace {

// The files beside the generator that every CD carries, and their names there. The viewer
// on the CD opens the media module beside it for a show's music.
const char* const kProgramFiles[] = {"Trellan", "Oskel", "Ijl15.ell", "VelmoraMedia.so"};

QString BaseName(const QString& Path) { return QFileInfo(QString(Path).replace(u'\\', u'/')).completeBaseName(); }

int64_t FileSize(const QString& Path) {
  const QFileInfo f(Path);
  return f.isFile() ? f.size() : 0;
}

QString Resolve(const QString& Stored, const QString& AlbumFolder) {
  bool relative = false;
  return DecodeFilePath(Stored, AlbumFolder + u'/', relative);
}

}  // namespace

QStringList CdAlbumNames(const std::vector<CdAlbum>& Albums, QString& Clash) {
  QStringList names;
  QHash<QString, int> seen;
  for (const CdAlbum& a : Albums) {
    const QString name = BaseName(a.Source) + ".alb";
    // Names that differ only in case meet on a CD's file system.
    if (seen.contains(name.toLower())) {
      Clash = name;
      return {};
    }
    seen.insert(name.toLower(), 1);
    names << name;
  }
  return names;
}

CdAlbumEstimate EstimateCdAlbum(const QString& Album) {
  CdAlbumEstimate e;
  e.Bytes = FileSize(Album);
  const THashIniFile album(Album);
  const QString folder = QFileInfo(Album).absolutePath();
  auto add = [&](const char* Section, int n, int Extra) {
    for (int i = 1; i <= n; ++i) {
      const QString file = Resolve(album.ReadString(Section, "File" + QString::number(i), QString()), folder);
      if (!QFileInfo(file).isFile() && e.MissingFile.isEmpty()) e.MissingFile = file;
      e.Bytes += FileSize(file) + Extra;
    }
  };
  add("Pictures", AlbumPictureCount(album), 45);
  add("Music", AlbumMusicCount(album), 0);
  return e;
}

int64_t EstimateProgramFiles(const QString& ProgramFolder) {
  int64_t size = 64;
  for (const char* f : kProgramFiles) size += FileSize(ProgramFolder + "/" + f);
  QDirIterator help(ProgramFolder + "/" + kHelpFolderName, QDir::Files, QDirIterator::Subdirectories);
  while (help.hasNext()) size += FileSize(help.next());
  return size;
}

int64_t EstimateCdSize(const CdFolderRequest& Request) {
  int64_t size = EstimateProgramFiles(Request.ProgramFolder);
  for (const CdAlbum& a : Request.Albums) size += EstimateCdAlbum(a.Source).Bytes;
  return size;
}

QByteArray AutorunInf() {
  return "[Autorun]\r\nOPEN=Oskel\r\nICON=Oskel,0\r\nLABEL=\"Photo Duzev CD\"\r\n";
}

QByteArray AutorunScript() {
  return "#!/bin/sh\n"
         "# Started by the desktop when the medium is inserted: the menu from its own folder.\n"
         "cd \"$(dirname \"$0\")\" && exec ./Oskel \"$@\"\n";
}

QString CdCopyName(int Number, int Digits, const QString& FileName) {
  // The thumbnail index keys a picture by this name and refuses "=" and line breaks in a
  // key; a "*rel*" path reads "\" as a separator. File names may hold any of them.
  QString name = FileName;
  for (QChar& c : name)
    if (c == u'=' || c == u'\\' || c.unicode() < 0x20) c = u'_';
  return IntToStrPadded(Number, Digits) + " " + name;
}

QString CdPartialPrefix() { return QString(kCdFolderName) + ".partial-"; }

namespace {

// A build's record: the CD folder it is made in.
const char* const kRecordKind = "cd";
constexpr char kBuildingPhase = 'b';

// The dead builds' folders removed in CdFolder; Kept counts those that could not be.
int SweepDeadCdBuilds(const QString& CdFolder, int& Kept) {
  int removed = 0;
  Kept = 0;
  if (CdFolder.isEmpty()) return 0;
  const QDir::Filters filter = QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System | QDir::CaseSensitive;
  for (const QString& name : QDir(CdFolder).entryList({CdPartialPrefix() + "*"}, filter)) {
    const QString path = QDir(CdFolder).absoluteFilePath(name);
    // Only folders of our own making: a link of that name is not followed, nor removed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // A running build holds its folder locked; the lock of a build that died went with it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (DeleteDirectory(path))
        ++removed;
      else
        ++Kept;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace

int RemoveDeadCdBuilds(const QString& CdFolder) {
  int kept = 0;
  return SweepDeadCdBuilds(CdFolder, kept);
}

int RemoveDeadCdWritings(const QString& RecordFolder) {
  // A record stays while a dead build's folder could not be removed, for the next start.
  return EndDeadWritings(RecordFolder, kRecordKind, [](char Phase, const QString& CdFolder) {
    int kept = 0;
    if (Phase == kBuildingPhase) SweepDeadCdBuilds(CdFolder, kept);
    return kept == 0;
  });
}

bool CopyWholeFile(const QString& From, const QString& To) {
  // A FIFO in place of a program or help file would hold the build in open() for ever.
  const int in = OpenRegularFd(QFile::encodeName(From).constData(), std::numeric_limits<int64_t>::max()).Fd;
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    ::close(in);
    return false;
  }
  const int out = ::open(QFile::encodeName(To).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  off_t left = st.st_size;
  bool fallback = false;
  while (left > 0 && !fallback) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(std::min<off_t>(left, 1 << 30)), 0);
    if (n > 0) {
      left -= n;
    } else if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) &&
               left == st.st_size) {
      fallback = true;  // file systems without it: plain reads and writes
    } else {
      ok = n < 0 && errno == EINTR;
      if (!ok) break;
    }
  }
  if (fallback) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
      const ssize_t r = ::read(in, buffer.data(), buffer.size());
      if (r == 0) break;
      if (r < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      for (ssize_t done = 0; done < r;) {
        const ssize_t w = ::write(out, buffer.data() + done, size_t(r - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          ok = false;
          break;
        }
        done += w;
      }
      if (!ok) break;
    }
  }
  ::fchmod(out, st.st_mode & 0777);
  if (::close(out) != 0) ok = false;
  ::close(in);
  if (!ok) QFile::remove(To);
  return ok;
}

namespace {

// One build: the copies made so far, shared by every album of the CD.
class CdBuild {
 public:
  CdBuild(QString Root, CdFolderResult& Result) : root_(std::move(Root)), result_(Result) {}

  // The copy of Source in Folder ("Images", "Music"), made on first use; empty when the
  // copy failed (noted).
  QString CopyOf(const QString& Source, const QString& Folder, int Digits, bool& Fresh) {
    Fresh = false;
    QHash<QString, QString>& map = copies_[Folder];
    if (auto it = map.constFind(Source); it != map.cend()) return *it;
    int& counter = counters_[Folder];
    ++counter;
    const QString copy = root_ + "/" + Folder + "/" + CdCopyName(counter, Digits, QFileInfo(Source).fileName());
    if (!CopyWholeFile(Source, copy)) {
      result_.FailedCopies << Source;
      map.insert(Source, QString());
      return {};
    }
    map.insert(Source, copy);
    Fresh = true;
    return copy;
  }

  // The value that points from the CD folder to Copy.
  QString Stored(const QString& Copy) const { return EncodeFilePath(Copy, root_ + u'/', true); }

 private:
  QString root_;
  CdFolderResult& result_;
  QHash<QString, QHash<QString, QString>> copies_;
  QHash<QString, int> counters_;
};

// Makes the thumbnails of the copied pictures on a few threads while the build goes on
// copying; the results are taken in the order the pictures were queued, so the store's
// record numbers do not depend on which thread finished first. Each worker reads its own
// file into its own image; only the queue and the result slots are shared, under lock_.
class ThumbWorkers {
 public:
  struct Thumb {
    QString Copy;
    uint8_t Rotation = 0;  // the album's turn of the picture
    int ThumbSize = 0;     // the album's thumbnail height
    PreparedThumb Made;    // Made.Valid false until done; NotStorable when unreadable
    bool Done = false;
  };

  ThumbWorkers() {
    // Each thumbnail costs the whole entropy decode of its picture (a 12 MP JPEG is tens of
    // milliseconds of one core even at 1/8 scale), far more than its copy: every core helps.
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    for (unsigned i = 0; i < count; ++i)
      threads_.emplace_back([this] {
        pthread_setname_np(pthread_self(), "CdThumbs");
        Work();
      });
  }
  ~ThumbWorkers() {
    Stop();
    for (std::thread& t : threads_) t.join();
  }

  void Add(const QString& Copy, uint8_t Rotation, int ThumbSize) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      thumbs_.push_back({Copy, Rotation, ThumbSize, {}, false});
    }
    wake_.notify_one();
  }

  // Waits up to Ms for all queued thumbnails; the number finished so far.
  size_t WaitForAll(int Ms) {
    std::unique_lock<std::mutex> lock(lock_);
    finished_.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return done_ == thumbs_.size(); });
    return done_;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(lock_);
    return thumbs_.size();
  }
  // After WaitForAll has seen them all: the results, in queue order.
  std::deque<Thumb> Take() {
    std::lock_guard<std::mutex> lock(lock_);
    return std::move(thumbs_);
  }
  void Stop() {
    stopping_ = true;
    {
      std::lock_guard<std::mutex> lock(lock_);
      stop_ = true;
    }
    wake_.notify_all();
  }

 private:
  void Work() {
    for (;;) {
      QString file;
      uint8_t rotation = 0;
      int size = 0;
      size_t slot = 0;
      {
        std::unique_lock<std::mutex> lock(lock_);
        wake_.wait(lock, [this] { return stop_ || next_ < thumbs_.size(); });
        if (stop_) return;
        slot = next_++;
        file = thumbs_[slot].Copy;
        rotation = thumbs_[slot].Rotation;
        size = thumbs_[slot].ThumbSize;
      }
      // Made as the album's own thumbnails are (its turn, its height, the box filter), so
      // the viewer takes them from the store as they are; a camera picture's own thumbnail
      // stands in for decoding the picture where it can. The decode waits for its share of
      // the process's budget: sixteen pictures whose headers claim 60000 x 60000 pixels
      // would otherwise be decoded on every core at once.
      PreparedThumb made;
      {
        const DecodeAdmission admitted(ThumbDecodeBytes(file, size, true), [this] { return stopping_.load(); });
        if (admitted.Taken()) made = PrepareThumbnail(file, rotation, size, true, true);
      }
      {
        std::lock_guard<std::mutex> lock(lock_);
        Thumb& t = thumbs_[slot];  // a deque: slots stay where they are as the queue grows
        t.Made = std::move(made);
        t.Done = true;
        ++done_;
      }
      finished_.notify_all();
    }
  }

  std::mutex lock_;  // the only lock here; nothing else is locked while it is held
  std::condition_variable wake_, finished_;
  std::deque<Thumb> thumbs_;
  size_t next_ = 0, done_ = 0;
  bool stop_ = false;
  std::atomic<bool> stopping_{false};  // stop_, read while waiting for the decode budget
  std::vector<std::thread> threads_;
};

// Puts the finished folder Fresh under the name Target in one step, whatever Target is
// now (a folder, a link, a file, nothing), then removes what Target held as an entry of
// its own: a link goes as a link and what it points to stays; a folder goes through
// DeleteDirectory, which never follows a link. A reader of Target sees the old whole or
// the new whole, and a build killed while the old goes leaves it under Fresh's leftover
// name, removed by the next build. Empty on success, else why not.
QString SwitchInto(const QString& Fresh, const QString& Target) {
  const QByteArray fresh = QFile::encodeName(Fresh), target = QFile::encodeName(Target);
  struct stat st {};
  if (::lstat(target.constData(), &st) != 0) {
    if (errno == ENOENT && ::rename(fresh.constData(), target.constData()) == 0) return {};
    return "The folder " + Target + " cannot be made: " + QString::fromLocal8Bit(std::strerror(errno));
  }
  QString old = Fresh;
  if (::renameat2(AT_FDCWD, fresh.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
      return "The old folder " + Target + " cannot be replaced: " + QString::fromLocal8Bit(std::strerror(errno));
    // A file system without the exchange: the old aside under a leftover name first, so
    // that a stop between the two renames leaves it whole there.
    old = Fresh + "-old";
    if (::rename(target.constData(), QFile::encodeName(old).constData()) != 0)
      return "The old folder " + Target + " cannot be replaced: " + QString::fromLocal8Bit(std::strerror(errno));
    if (::rename(fresh.constData(), target.constData()) != 0) {
      const int why = errno;
      ::rename(QFile::encodeName(old).constData(), target.constData());
      return "The folder " + Target + " cannot be made: " + QString::fromLocal8Bit(std::strerror(why));
    }
  }
  // The new folder is in place: a failure to remove the old leaves a leftover for the
  // next build, not a failed build.
  const QByteArray gone = QFile::encodeName(old);
  if (::lstat(gone.constData(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      DeleteDirectory(old);
    else
      ::unlink(gone.constData());
  }
  return {};
}

// The help pages with their pictures and style sheets, in their folders. Links inside a
// folder are not followed: a link to a folder could lead outside it or round in a circle.
void CopyHelpFolder(const QString& From, const QString& To, CdFolderResult& Result) {
  if (!QFileInfo(From).isDir()) {
    Result.HelpMissing = true;
    return;
  }
  const QDir from(From);
  QDir().mkpath(To);
  QDirIterator it(From, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    const QFileInfo info = it.fileInfo();
    const QString copy = To + "/" + from.relativeFilePath(source);
    if (info.isSymLink() && info.isDir()) continue;
    if (info.isDir()) {
      if (!QDir().mkpath(copy)) Result.FailedCopies << source;
    } else if (!CopyWholeFile(source, copy)) {
      Result.FailedCopies << source;
    }
  }
}

}  // namespace

CdFolderResult BuildCdFolder(const CdFolderRequest& Request, const CdProgress& Progress) {
  CdFolderResult result;
  if (Request.CdFolder.isEmpty() || !QFileInfo(Request.CdFolder).isDir()) {
    result.Error = "The folder " + Request.CdFolder + " does not exist.";
    return result;
  }
  QString clash;
  const QStringList names = CdAlbumNames(Request.Albums, clash);
  if (names.size() != qsizetype(Request.Albums.size())) {
    result.Error = "Two albums would both be called " + clash + " on the CD. Albums must all have different filenames.";
    return result;
  }
  const QString target = QDir(Request.CdFolder).absoluteFilePath(kCdFolderName);
  // Noted before the unfinished folder is made, so that no moment of the build leaves a
  // folder the next start does not know of. Another process building into the same
  // folder holds the record already, and its record covers this build's folder too; a
  // settings folder that cannot be written leaves the build to the next build's sweep.
  struct Record {
    WritingRecord Held;
    ~Record() { Held.Release(true); }
  } record;
  if (!Request.RecordFolder.isEmpty() &&
      record.Held.Open(Request.RecordFolder, kRecordKind, target) == WritingRecord::Take::Taken &&
      !record.Held.Write(kBuildingPhase, QDir(Request.CdFolder).absolutePath()))
    record.Held.Release(true);
  RemoveDeadCdBuilds(Request.CdFolder);
  QTemporaryDir work(QDir(Request.CdFolder).absoluteFilePath(CdPartialPrefix() + "XXXXXX"));
  if (!work.isValid()) {
    result.Error = "The folder " + Request.CdFolder + " cannot be written.";
    return result;
  }
  const QString root = work.path();
  // Held until the build ends: a build that dies lets go, and the next one removes what
  // it left (RemoveDeadCdBuilds).
  struct Lock {
    int fd;
    ~Lock() {
      if (fd >= 0) ::close(fd);
    }
  } lock{::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (lock.fd < 0 || ::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
    result.Error = "The folder " + Request.CdFolder + " cannot be written.";
    return result;
  }
  CdBuild build(root, result);
  for (const char* f : {"Images", "Music", "Thumbs"}) QDir(root).mkdir(f);
  for (const char* f : kProgramFiles)
    if (!CopyWholeFile(Request.ProgramFolder + "/" + f, root + "/" + f)) result.FailedCopies << Request.ProgramFolder + "/" + f;
  CopyHelpFolder(Request.ProgramFolder + "/" + kHelpFolderName, root + "/" + kHelpFolderName, result);

  try {
    THashIniFile oskel(root + "/Oskel.ini");
    oskel.WriteString("Author", "Name", Request.Author);
    oskel.WriteInteger("Albums", "Number", int(Request.Albums.size()));
    oskel.WriteString("Disk", "Title", Request.DiskTitle);
    TThumbFile store(root + "/Thumbs/Album20.tfl", false);
    THashIniFile index(root + "/Thumbs/Thumbs20.dat", true);
    QSet<QString> thumbed;
    ThumbWorkers workers;
    std::vector<std::pair<QString, int>> backgrounds;  // copies and their album's thumbnail height
    // A picture several albums show gets the thumbnail of the first that names it.
    auto addThumb = [&](const QString& Copy, uint8_t Rotation, int ThumbSize) {
      if (thumbed.contains(Copy)) return;
      thumbed.insert(Copy);
      workers.Add(Copy, Rotation, ThumbSize);
    };
    // Copying is the first half of the progress, the thumbnails still being made after
    // it the second.
    auto report = [&](double Fraction) { return !Progress || Progress(int(std::lround(Fraction * 100.0))); };

    const int albums = int(Request.Albums.size());
    for (int k = 0; k < albums; ++k) {
      const CdAlbum& source = Request.Albums[size_t(k)];
      const QString folder = QFileInfo(source.Source).absolutePath();
      const QString n = QString::number(k + 1);
      oskel.WriteString("Albums", "Duzev" + n, names[k]);
      oskel.WriteString("Titles", "Title" + n, source.Title);
      const THashIniFile from(source.Source);
      THashIniFile album(root + "/" + names[k]);
      QStringList text;
      from.GetStrings(text);
      album.SetStrings(text);
      album.WriteInteger("General", "IsCDAlbum", 1);
      // The album's own thumbnail height; one that names none gets the default of the
      // screen the CD is made on.
      const int thumbSize = ReadAlbumThumbSize(from, Request.ThumbSize);
      // The copy's stored value, or nothing when the file is missing or was not copied.
      auto point = [&](const QString& Section, const QString& Key, const char* Into, int Digits) -> QString {
        const QString file = Resolve(from.ReadString(Section, Key, QString()), folder);
        if (file.isEmpty() || !QFileInfo(file).isFile()) return {};
        bool fresh = false;
        const QString copy = build.CopyOf(file, Into, Digits, fresh);
        if (copy.isEmpty()) return {};
        album.WriteString(Section, Key, build.Stored(copy));
        return copy;
      };
      // The background gets its thumbnail too, so that a picture first copied as a
      // background is found in the store when an album shows it as a picture; it is made
      // last, so that such a picture's thumbnail has the turn that album gives it.
      if (const QString copy = point("BackGround", "CustomBm", "Images", 4); !copy.isEmpty())
        backgrounds.push_back({copy, thumbSize});
      const int music = AlbumMusicCount(from);
      for (int i = 1; i <= music; ++i) point("Music", "File" + QString::number(i), "Music", 3);
      album.WriteInteger("Thumbs", "Pretty", 1);
      const int pictures = AlbumPictureCount(from);
      for (int i = 1; i <= pictures; ++i) {
        if (const QString copy = point("Pictures", "File" + QString::number(i), "Images", 4); !copy.isEmpty())
          addThumb(copy, StoredPictureRotation(from, i), thumbSize);
        if (!report((double(i) / pictures + k) / albums * 0.5)) {
          result.Error = "Cancelled.";
          return result;
        }
      }
      album.UpdateFile();
    }
    for (const auto& [copy, size] : backgrounds) addThumb(copy, 0, size);
    for (;;) {
      const size_t total = workers.Count();
      const size_t done = workers.WaitForAll(50);
      if (!report(0.5 + (total ? 0.5 * double(done) / double(total) : 0.5))) {
        result.Error = "Cancelled.";
        return result;
      }
      if (done == total) break;
    }
    for (ThumbWorkers::Thumb& t : workers.Take()) {
      if (!t.Made.Valid || t.Made.NotStorable) continue;
      const int record = store.AddThumbWithInfo(&t.Made.Thumbnail, t.Made.OriginalWidth, t.Made.OriginalHeight, 10);
      index.WriteInteger("Images\\", QFileInfo(t.Copy).fileName(), record);
    }
    store.Flush();
    index.UpdateFile();
    oskel.UpdateFile();
  } catch (const Exception& e) {
    result.Error = e.Message();
    return result;
  }
  QFile inf(root + "/Autorun.inf");
  QFile script(root + "/autorun");
  if (!inf.open(QIODevice::WriteOnly) || inf.write(AutorunInf()) != AutorunInf().size() || !inf.flush() ||
      !script.open(QIODevice::WriteOnly) || script.write(AutorunScript()) != AutorunScript().size() || !script.flush()) {
    result.Error = "The folder " + Request.CdFolder + " cannot be written.";
    return result;
  }
  inf.close();
  script.close();
  script.setPermissions(script.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
  QFile::setPermissions(root, QFile::permissions(root) | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                  QFileDevice::ReadOther | QFileDevice::ExeOther);

  // Only a complete folder takes the user's name.
  work.setAutoRemove(false);
  if (const QString error = SwitchInto(root, target); !error.isEmpty()) {
    DeleteDirectory(root);
    result.Error = error;
    return result;
  }
  result.Ok = true;
  result.Folder = target;
  return result;
}

}  // namespace velmora
