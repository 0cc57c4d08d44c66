#include "export/WebAlbumWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "export/WebAlbumPages.h"

namespace velmora {

const char* const kWebManifestName = "Velmora-files.lst";

namespace {

// A name the writer may make or remove in the support folder: a plain file name, never
// a path out of it.
bool PlainName(const QString& Name) {
  return !Name.isEmpty() && !Name.contains('/') && !Name.contains('\\') && Name != "." && Name != ".." &&
         !Name.contains(QChar(0));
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

WebAlbumOutput::WebAlbumOutput(const QString& MainFile) : mainFile_(MainFile) {
  const QFileInfo info(MainFile);
  mainName_ = info.completeBaseName();
  support_ = info.absolutePath() + "/" + mainName_ + "SPF";
  // Beside the support folder, so that moving a file into it is a rename on one disk.
  staging_ = info.absolutePath() + "/." + mainName_ + "SPF.writing";
}

WebAlbumOutput::~WebAlbumOutput() {
  if (begun_) Abort();
}

bool WebAlbumOutput::SupportFolderExists() const { return QFileInfo(support_).isDir(); }

bool WebAlbumOutput::Begin(QString& Error) {
  // A staging folder of an earlier writing that did not end is this writer's own.
  if (QFileInfo(staging_).isDir()) QDir(staging_).removeRecursively();
  if (!QDir().mkpath(staging_)) {
    Error = "The folder " + QFileInfo(mainFile_).absolutePath() + " cannot be written.";
    return false;
  }
  begun_ = true;
  old_.clear();
  QFile list(support_ + "/" + kWebManifestName);
  // The list is small; a list larger than any album makes is not ours to trust.
  if (list.open(QIODevice::ReadOnly) && list.size() < (qint64(64) << 20)) {
    for (const QByteArray& line : list.readAll().split('\n')) {
      const QList<QByteArray> f = line.split('\t');
      if (f.size() != 3) continue;
      const QString name = QString::fromUtf8(f[0]);
      if (!PlainName(name)) continue;
      old_.insert(name, {f[1], f[2].toLongLong()});
    }
  }
  return true;
}

bool WebAlbumOutput::Unchanged(const QString& Name, const QByteArray& Key) const {
  const auto it = old_.find(Name);
  if (it == old_.end() || Key.isEmpty() || it->Key != Key) return false;
  const QFileInfo info(support_ + "/" + Name);
  return info.isFile() && info.size() == it->Size;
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

bool WebAlbumOutput::Commit(QString& Error) {
  if (!begun_) return false;
  bool ok = QDir().mkpath(support_);
  if (!ok) Error = "Could not make the folder " + support_;
  for (const QString& name : staged_) {
    if (!ok) break;
    const QString target = support_ + "/" + name;
    // A rename does not replace a file; the old one goes only once the new one is whole.
    if (QFileInfo(target).isFile() && !QFile::remove(target)) {
      Error = "Could not replace " + target;
      ok = false;
      break;
    }
    if (!QFile::rename(staging_ + "/" + name, target)) {
      Error = "Could not move " + name + " into " + support_;
      ok = false;
    }
  }
  if (ok) {
    for (auto it = old_.begin(); it != old_.end(); ++it)
      if (!written_.contains(it.key())) QFile::remove(support_ + "/" + it.key());
    QByteArray list;
    for (auto it = written_.begin(); it != written_.end(); ++it) {
      const qint64 size = QFileInfo(support_ + "/" + it.key()).size();
      list += it.key().toUtf8() + '\t' + it.value() + '\t' + QByteArray::number(size) + '\n';
    }
    QSaveFile file(support_ + "/" + kWebManifestName);
    ok = file.open(QIODevice::WriteOnly) && file.write(list) == list.size() && file.commit();
    if (!ok) Error = "Could not write the list of files in " + support_;
  }
  if (ok) {
    QSaveFile main(mainFile_);
    ok = main.open(QIODevice::WriteOnly) && main.write(mainText_) == mainText_.size() && main.commit();
    if (!ok) Error = "Could not write " + mainFile_ + ": " + main.errorString();
  }
  Abort();
  return ok;
}

void WebAlbumOutput::Abort() {
  if (QFileInfo(staging_).isDir()) QDir(staging_).removeRecursively();
  begun_ = false;
}

}  // namespace velmora
