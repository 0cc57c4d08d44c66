#include "album/AlbumThumbStore.h"

#include <QFile>
#include <QFileInfo>

#include "foundations/FastInifile.h"
#include "foundations/ThumbFile.h"
#include "platform/Exception.h"

namespace velmora {

AlbumThumbStore::AlbumThumbStore() = default;

AlbumThumbStore::~AlbumThumbStore() {
  index_.reset();
  Close();
}

QString AlbumThumbStore::StoreName(const QString& Folder) { return Folder + "/Album20.tfl"; }
QString AlbumThumbStore::IndexName(const QString& Folder) { return Folder + "/Thumbs20.dat"; }

TThumbFile* AlbumThumbStore::Open(const QString& Folder, bool ReadOnly) {
  if (file_) return file_.get();
  if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) return nullptr;
  try {
    file_ = std::make_unique<TThumbFile>(StoreName(Folder), ReadOnly);
  } catch (const Exception&) {
    // A CD without a store, or a damaged or busy store: thumbnails go to strips, the
    // album still opens.
    return nullptr;
  }
  folder_ = Folder;
  return file_.get();
}

void AlbumThumbStore::Close() {
  file_.reset();
  folder_.clear();
}

bool AlbumThumbStore::OpenIndex(const QString& Folder) {
  if (index_ || Folder.isEmpty()) return false;
  try {
    index_ = std::make_unique<THashIniFile>(IndexName(Folder), true);
  } catch (const Exception&) {
    index_ = std::make_unique<THashIniFile>(QString(), true);
  }
  return true;
}

void AlbumThumbStore::CloseIndex(bool WriteBack) {
  if (!index_) return;
  std::unique_ptr<THashIniFile> index = std::move(index_);
  // An index that could not be read was replaced by an empty one without a file name:
  // it is not written over the file it stands in for.
  if (!WriteBack || index->FileName().isEmpty()) return;
  try {
    if (file_) file_->Flush();
    // An album opened again without a new thumbnail leaves the index as it was: it is not
    // rewritten (and waited for) on every opening.
    QFile current(index->FileName());
    if (current.open(QIODevice::ReadOnly) && current.readAll() == index->SaveToBytes()) return;
    current.close();
    index->UpdateFile();
  } catch (const Exception&) {
    // The index is a cache; failing to write it costs only thumbnails made again.
  }
}

std::mutex& AlbumThumbStore::Lock() { return ThumbFileLock; }

}  // namespace velmora
