#include "export/WebAlbumWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export/WebAlbumPages.h"
#include "export/WritingRecords.h"
#include "foundations/FileRoutines.h"

namespace velmora {

const char* const kWebManifestName = "Velmora-files.lst";

namespace {

// The phase of a writing's record (see WritingRecords.h).
constexpr char kStagingPhase = 's';    // only the staging folder holds what it made
constexpr char kSwitchingPhase = 'x';  // the folders may be exchanged: the old one may be beside
constexpr char kRemovingPhase = 'r';   // the old folder beside holds nothing of the user's any more

QByteArray Native(const QString& Path) { return QFile::encodeName(Path); }
QString SystemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// What stands at a path, the path's own last part never followed: a link is Other.
enum class Kind { None, Folder, File, Other };
Kind KindOf(const QString& Path) {
  struct stat st;
  if (::lstat(Native(Path).constData(), &st) != 0) return Kind::None;
  if (S_ISDIR(st.st_mode)) return Kind::Folder;
  if (S_ISREG(st.st_mode)) return Kind::File;
  return Kind::Other;
}

// Removes whatever stands at Path: a folder with all it holds, a link or a file as
// itself; never anything a link points to.
bool RemoveEntry(const QString& Path) {
  switch (KindOf(Path)) {
    case Kind::None: return true;
    case Kind::Folder: return DeleteDirectory(Path);
    default: return ::unlink(Native(Path).constData()) == 0;
  }
}

// Renames From to To unless To exists.
bool RenameNoReplace(const QString& From, const QString& To) {
  if (::renameat2(AT_FDCWD, Native(From).constData(), AT_FDCWD, Native(To).constData(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: the check and the rename are two steps.
  if (KindOf(To) != Kind::None) {
    errno = EEXIST;
    return false;
  }
  return ::rename(Native(From).constData(), Native(To).constData()) == 0;
}

// A name the writer may make or remove in the support folder: a plain file name, never
// a path out of it.
bool PlainName(const QString& Name) {
  return !Name.isEmpty() && !Name.contains('/') && !Name.contains('\\') && Name != "." && Name != ".." &&
         !Name.contains(QChar(0));
}

struct ListEntry {
  QByteArray Key;
  qint64 Size = -1;
};

// The list of files a writing made in Folder (a real folder, not a link).
QHash<QString, ListEntry> ReadList(const QString& Folder) {
  QHash<QString, ListEntry> entries;
  if (KindOf(Folder) != Kind::Folder || KindOf(Folder + "/" + kWebManifestName) != Kind::File) return entries;
  QFile list(Folder + "/" + kWebManifestName);
  // The list is small; a list larger than any album makes is not ours to trust.
  if (!list.open(QIODevice::ReadOnly) || list.size() >= (qint64(64) << 20)) return entries;
  for (const QByteArray& line : list.readAll().split('\n')) {
    const QList<QByteArray> f = line.split('\t');
    if (f.size() != 3) continue;
    const QString name = QString::fromUtf8(f[0]);
    if (PlainName(name)) entries.insert(name, {f[1], f[2].toLongLong()});
  }
  return entries;
}

// Where one album's folders are: the support folder, the staging folder beside it, and
// the name the old support folder is set aside under where a file system cannot exchange
// two folders; and the name the new main file is written under before it replaces the old.
struct AlbumFolders {
  QString Support, Staging, Aside, NewMain;
};
AlbumFolders FoldersOf(const QString& MainFile) {
  const QFileInfo info(MainFile);
  const QString dir = info.absolutePath(), name = info.completeBaseName();
  // Beside the support folder, so that the switch is a rename on one disk; the new main
  // file under a name of its own, which the next start can find and remove after a kill.
  return {dir + "/" + name + "SPF", dir + "/." + name + "SPF.writing", dir + "/." + name + "SPF.replaced",
          dir + "/." + info.fileName() + ".new"};
}

// Writes Bytes whole and synced to a new file at Path (whatever stood there removed, a
// link as itself), with the permissions of the file it is to replace; errno tells why not.
bool WriteNewFile(const QString& Path, const QString& Replacing, const QByteArray& Bytes) {
  if (!RemoveEntry(Path)) return false;
  const int fd = ::open(Native(Path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st;
  if (::lstat(Native(Replacing).constData(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
  const char* p = Bytes.constData();
  qsizetype left = Bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= n;
  }
  bool ok = left == 0 && ::fsync(fd) == 0;
  const int why = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(Native(Path).constData());
    errno = why;
  }
  return ok;
}

// Moves the entries of From that its own list does not name (the user's, in an old
// support folder) into To, where To has no entry of that name; one of that name in To is
// the new album's file, which replaces it. False when one could not be moved: From must
// then stay.
bool MoveOwnEntries(const QString& From, const QString& To) {
  if (KindOf(From) != Kind::Folder) return true;
  const QHash<QString, ListEntry> listed = ReadList(From);
  const bool target = KindOf(To) == Kind::Folder;
  bool ok = true;
  for (const QString& name : EntriesOfFolder(From)) {
    if (name == kWebManifestName || listed.contains(name)) continue;
    if (!target) {
      ok = false;
      continue;
    }
    if (!RenameNoReplace(From + "/" + name, To + "/" + name) && errno != EEXIST) ok = false;
  }
  return ok;
}

// Ends a writing that no longer runs. Before its switch its staging folder holds only what
// it made; from the switch on, the old support folder may stand where the staging folder
// was (or aside), and the user's entries in it go back into the support folder first,
// until the writing noted that it had moved them. An album set aside with no support
// folder in its place is put back.
bool EndDeadWriting(const QString& MainFile, char Phase) {
  const AlbumFolders f = FoldersOf(MainFile);
  if (KindOf(f.Support) == Kind::None && KindOf(f.Aside) == Kind::Folder)
    ::rename(Native(f.Aside).constData(), Native(f.Support).constData());
  bool ok = true;
  for (const QString& from : {f.Staging, f.Aside}) {
    const bool mayHoldOld = Phase == kSwitchingPhase || (from == f.Aside && Phase != kRemovingPhase);
    if (mayHoldOld && !MoveOwnEntries(from, f.Support)) {
      ok = false;
      continue;
    }
    ok = RemoveEntry(from) && ok;
  }
  // A new main file not yet put in place: the old main file stands, whole.
  return RemoveEntry(f.NewMain) && ok;
}

// The phases a web album's record names.
bool KnownPhase(char Phase) { return Phase == kStagingPhase || Phase == kSwitchingPhase || Phase == kRemovingPhase; }

const char* const kRecordKind = "web";

// Whether the main file on disk names the thumbnail frame's page; one that cannot be
// read is taken to name it.
bool MainNamesBorder(const QString& MainFile) {
  QFileInfo info(MainFile);
  if (!info.exists()) return false;
  if (!info.isFile() || info.size() > (qint64(1) << 20)) return true;
  QFile file(MainFile);
  if (!file.open(QIODevice::ReadOnly)) return true;
  return file.readAll().contains("/Border.html\"");
}

QString NameAt(const QStringList& Names, int Index) {
  return Index + 1 < Names.size() && PlainName(Names[Index + 1]) ? Names[Index + 1] : QString();
}

}  // namespace

QString WebImageName(const WebAlbumJob& Job, int Index) {
  const QString n = NameAt(Job.ImageNames, Index);
  return n.isEmpty() ? "Image" + Padded3(Index) : n;
}

QString WebThumbName(const WebAlbumJob& Job, int Index) {
  const QString n = NameAt(Job.ThumbNames, Index);
  return n.isEmpty() ? "th_Image" + Padded3(Index) : n;
}

int RemoveDeadWebWritings(const QString& RecordFolder) {
  // A record of a phase this writer does not know has nothing of it to end.
  return EndDeadWritings(RecordFolder, kRecordKind,
                         [](char Phase, const QString& MainFile) { return !KnownPhase(Phase) || EndDeadWriting(MainFile, Phase); });
}

WebAlbumOutput::WebAlbumOutput(const QString& MainFile, const QString& RecordFolder)
    : mainFile_(QFileInfo(MainFile).absoluteFilePath()), records_(RecordFolder) {
  const AlbumFolders f = FoldersOf(mainFile_);
  mainName_ = QFileInfo(mainFile_).completeBaseName();
  support_ = f.Support;
  staging_ = f.Staging;
}

WebAlbumOutput::~WebAlbumOutput() {
  if (begun_) Abort();
}

bool WebAlbumOutput::SupportFolderExists() const { return QFileInfo(support_).isDir(); }

bool WebAlbumOutput::Begin(QString& Error) {
  if (begun_) Abort();
  char phase = kStagingPhase;
  QString leftBy = mainFile_;
  if (!records_.isEmpty()) {
    // Without a record (a settings folder that cannot be written) the album is written
    // all the same; only a kill's leftovers then wait for its next writing.
    if (record_.Open(records_, kRecordKind, mainFile_) == WritingRecord::Take::Busy) {
      Error = "The web album " + mainFile_ + " is being written at this moment.";
      return false;
    }
    // A writing of this album that did not end is finished first, as its record says.
    QString recorded;
    char recordedPhase = 0;
    if (record_.Read(recordedPhase, recorded) && KnownPhase(recordedPhase)) {
      phase = recordedPhase;
      leftBy = recorded;
    }
  }
  // What a writing that did not end left (a link in the staging folder's place as well)
  // goes; the user's entries of an old support folder go back into the support folder.
  if (!EndDeadWriting(leftBy, phase)) {
    Error = "What an earlier writing left in " + QFileInfo(mainFile_).absolutePath() + " cannot be removed.";
    ReleaseRecord(false);
    return false;
  }
  if (record_.IsOpen() && !record_.Write(kStagingPhase, mainFile_)) ReleaseRecord(true);
  if (::mkdir(Native(staging_).constData(), 0777) != 0) {
    Error = "The folder " + QFileInfo(mainFile_).absolutePath() + " cannot be written: " + SystemReason();
    ReleaseRecord(true);
    return false;
  }
  begun_ = true;
  oldAt_.clear();
  old_.clear();
  written_.clear();
  staged_.clear();
  // A support folder that is a link is replaced by the new folder; nothing is read or
  // kept through the link.
  const QHash<QString, ListEntry> list = ReadList(support_);
  for (auto it = list.begin(); it != list.end(); ++it) old_.insert(it.key(), {it->Key, it->Size});
  return true;
}

bool WebAlbumOutput::Unchanged(const QString& Name, const QByteArray& Key) const {
  const auto it = old_.find(Name);
  if (it == old_.end() || Key.isEmpty() || it->Key != Key) return false;
  const QString path = support_ + "/" + Name;
  return KindOf(path) == Kind::File && QFileInfo(path).size() == it->Size;
}

void WebAlbumOutput::Keep(const QString& Name) { written_.insert(Name, old_.value(Name).Key); }

void WebAlbumOutput::Staged(const QString& Name, const QByteArray& Key) {
  if (!staged_.contains(Name)) staged_ << Name;
  written_.insert(Name, Key);
}

bool WebAlbumOutput::WriteStaged(const QString& Name, const QByteArray& Bytes, QString& Error) {
  QFile file(staging_ + "/" + Name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Bytes) != Bytes.size() || !file.flush()) {
    Error = "Could not write " + Name + ": " + file.errorString();
    return false;
  }
  file.close();
  if (file.error() != QFile::NoError) {
    Error = "Could not write " + Name + ": " + file.errorString();
    return false;
  }
  Staged(Name);
  return true;
}

bool WebAlbumOutput::CopyStaged(const QString& Source, const QString& Name, QString& Error) {
  QFile::remove(staging_ + "/" + Name);
  QFile source(Source);
  if (!source.copy(staging_ + "/" + Name)) {
    Error = "Could not copy " + Source + ": " + source.errorString();
    return false;
  }
  Staged(Name);
  return true;
}

bool WebAlbumOutput::LinkKeptFiles(QString& Error) {
  const Kind support = KindOf(support_);
  if (support == Kind::File) {
    Error = support_ + " is a file, not a folder.";
    return false;
  }
  if (support != Kind::Folder) return true;
  for (auto it = written_.begin(); it != written_.end(); ++it) {
    if (staged_.contains(it.key())) continue;
    const QString from = support_ + "/" + it.key(), to = staging_ + "/" + it.key();
    // A second name for the same file costs nothing; where the file system has none, a copy.
    if (::link(Native(from).constData(), Native(to).constData()) == 0) continue;
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
      Error = "Could not copy " + from + " into the new web album.";
      return false;
    }
  }
  // The user's own entries move over after the switch; one in the way of a file of the
  // album would be lost with the old folder, unless it is a file the album replaces.
  for (const QString& name : EntriesOfFolder(support_)) {
    if (name == kWebManifestName || old_.contains(name) || !written_.contains(name)) continue;
    if (KindOf(support_ + "/" + name) != Kind::File) {
      Error = "The folder " + support_ + " holds \"" + name + "\", which is not a file, where the web album writes one.";
      return false;
    }
  }
  return true;
}

bool WebAlbumOutput::WriteList(QString& Error) {
  // The staging folder holds what the list says and nothing else, so that a dead
  // writing's folder is told from an old support folder by its list alone.
  for (const QString& name : EntriesOfFolder(staging_))
    if (!written_.contains(name)) RemoveEntry(staging_ + "/" + name);
  // By name, so that the same album always gives the same list.
  QStringList names = written_.keys();
  names.sort();
  QByteArray list;
  for (const QString& name : names) {
    if (KindOf(staging_ + "/" + name) != Kind::File) {
      Error = "Could not write " + name + " into " + staging_;
      return false;
    }
    const qint64 size = QFileInfo(staging_ + "/" + name).size();
    list += name.toUtf8() + '\t' + written_.value(name) + '\t' + QByteArray::number(size) + '\n';
  }
  QFile file(staging_ + "/" + kWebManifestName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(list) != list.size() || !file.flush()) {
    Error = "Could not write the list of files in " + staging_ + ": " + file.errorString();
    return false;
  }
  return true;
}

bool WebAlbumOutput::Switch(QString& Error) {
  const QByteArray from = Native(staging_), to = Native(support_);
  if (KindOf(support_) == Kind::None) {
    if (RenameNoReplace(staging_, support_)) return true;
    Error = "Could not make the folder " + support_ + ": " + SystemReason();
    return false;
  }
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
    oldAt_ = staging_;
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    Error = "Could not replace " + support_ + ": " + SystemReason();
    return false;
  }
  // A file system that cannot exchange two folders: the old one is set aside first, and
  // put back when the new one cannot follow.
  const QString aside = FoldersOf(mainFile_).Aside;
  if (!RemoveEntry(aside) || ::rename(to.constData(), Native(aside).constData()) != 0) {
    Error = "Could not replace " + support_ + ": " + SystemReason();
    return false;
  }
  if (::rename(from.constData(), to.constData()) != 0) {
    Error = "Could not replace " + support_ + ": " + SystemReason();
    ::rename(Native(aside).constData(), to.constData());
    return false;
  }
  oldAt_ = aside;
  return true;
}

bool WebAlbumOutput::Commit(QString& Error) {
  if (!begun_) return false;
  bool ok = LinkKeptFiles(Error) && WriteList(Error);
  const QString newMain = FoldersOf(mainFile_).NewMain;
  if (ok) {
    ok = WriteNewFile(newMain, mainFile_, mainText_);
    if (!ok) Error = "Could not write " + mainFile_ + ": " + SystemReason();
  }
  auto putMain = [&] {
    if (::rename(Native(newMain).constData(), Native(mainFile_).constData()) == 0) return true;
    Error = "Could not write " + mainFile_ + ": " + SystemReason();
    return false;
  };
  if (ok && record_.IsOpen() && !record_.WritePhase(kSwitchingPhase)) {
    // A record that cannot say the folders are switching would have the next start take
    // an old folder for a staging one.
    Error = "Cannot write in the folder " + records_ + ": " + SystemReason();
    ok = false;
  }
  if (!ok) {
    RemoveEntry(newMain);
    Abort();
    return false;
  }
  // Between the two steps the main file on disk is the old one with the new folder, or
  // the new one with the old folder: the folder comes first unless the old main file
  // names the thumbnail frame and the new album has none, so that every page the main
  // file on disk names is there at every moment.
  const bool folderFirst = mainText_.contains("/Border.html\"") || !MainNamesBorder(mainFile_);
  bool switched = false;
  if (folderFirst) {
    switched = Switch(Error);
    ok = switched && putMain();
  } else {
    ok = putMain();
    switched = ok && Switch(Error);
    ok = switched;
  }
  if (!ok) RemoveEntry(newMain);
  bool ended = true;
  if (switched && !oldAt_.isEmpty()) {
    // The old folder goes once the user's entries in it are in the new one; if one
    // could not be moved, the old folder stays and the record with it, for the next start.
    // Once they are, the old folder's list may go before its other files do.
    ended = MoveOwnEntries(oldAt_, support_) && (!record_.IsOpen() || record_.WritePhase(kRemovingPhase)) &&
            RemoveEntry(oldAt_);
  } else if (!switched) {
    RemoveEntry(staging_);
  }
  begun_ = false;
  ReleaseRecord(ended);
  return ok;
}

void WebAlbumOutput::Abort() {
  RemoveEntry(staging_);
  begun_ = false;
  ReleaseRecord(true);
}

void WebAlbumOutput::ReleaseRecord(bool Finished) { record_.Release(Finished); }

}  // namespace velmora
