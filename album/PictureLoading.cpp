// Thumbnails of album pictures (found in the store or made from the file), and loading
// and rendering whole pictures for pages, slide shows and exports.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <new>

#include "album/Picturelist.h"
#include "album/AlbumThumbStore.h"
#include "album/LoaderThreads.h"
#include "foundations/ExifOrientation.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/Jpeg_IO.h"
#include "foundations/PictureFormats.h"
#include "foundations/ReducedDecode.h"
#include "foundations/Resample.h"
#include "foundations/ThumbFile.h"
#include "platform/Exception.h"
#include "platform/Rounding.h"

namespace velmora {

namespace {

std::atomic<bool> gCDAlbumMode{false};
std::atomic<int> gScreenHeight{1200};

const char* const kCDSection = "Images\\";

QString Upper(const QString& path) { return QFileInfo(path).suffix().toUpper(); }

// Whether a picture read for WantedHeight rows is better read reduced as it is decoded
// than whole and then shrunk: one of more than kReduceFromPixels whose rows are at least
// twice those wanted. Read whole, such a picture holds four bytes a pixel at once (a
// 15000 x 11000 PNG 660 MB) for a few hundred rows kept; smaller ones gain little.
constexpr qint64 kReduceFromPixels = qint64(16) << 20;
bool ReadReducedFirst(const QString& path, int WantedHeight) {
  QFile file;
  try {
    OpenPictureFile(file, path, std::numeric_limits<qint64>::max());
  } catch (const Exception&) {
    return false;
  }
  const QSize size = QImageReader(&file, QFileInfo(path).suffix().toLower().toLatin1()).size();
  return size.isValid() && qint64(size.width()) * size.height() > kReduceFromPixels &&
         size.height() >= 2 * qint64(WantedHeight);
}


// Largest step whose decimated height still exceeds ThumbSize + 300 rows.
int DecimationStep(int height, int thumbSize) {
  int step = 1;
  while (thumbSize + 300 < (height - 1) / step + 1) ++step;
  return step > 1 ? step - 1 : step;
}

void Decimate(TBitmap* bitmap, int thumbSize) {
  int step = DecimationStep(bitmap->Height(), thumbSize);
  if (step <= 1) return;
  TBitmap decimated;
  DecimateBitmap(bitmap, &decimated, step);
  *bitmap = decimated;
}

// The camera segment and the frame header come first in a JPEG: a camera segment is at
// most 64 KiB, so the first read nearly always holds both; other segments (colour
// profiles) may stand before the frame, so a second read goes further.
constexpr qint64 kJpegHeadBytes = 72 * 1024;
constexpr qint64 kJpegLongHeadBytes = 256 * 1024;

// A JPEG's camera thumbnail into Picture (24 bits) when ExifThumbnailUsable says it can
// stand for the picture at ThumbSize rows; Width, Height: the picture's frame; Size: the
// file's. Only the file's first bytes are read; the picture itself is not decoded.
bool LoadCameraThumb(const QString& FileName, bool QuarterTurned, int ThumbSize, TBitmap& Picture, int& Width,
                     int& Height, qint64& Size) {
  QFile file;
  try {
    OpenPictureFile(file, FileName, kMaxPictureBytes);
  } catch (const Exception&) {
    return false;
  }
  QByteArray head = file.read(kJpegHeadBytes);
  ExifThumbnail camera;
  int frameWidth = 0, frameHeight = 0;
  if (!FindExifThumbnail(head, camera) || !JpegFrameSize(head, frameWidth, frameHeight)) {
    if (head.size() < kJpegHeadBytes) return false;
    head += file.read(kJpegLongHeadBytes - head.size());
    if (!FindExifThumbnail(head, camera) || !JpegFrameSize(head, frameWidth, frameHeight)) return false;
  }
  const QByteArray jpeg = camera.Jpeg.toByteArray();
  TBitmap thumb(0, 0, pf24bit);
  int thumbWidth = 0, thumbHeight = 0;
  qint64 thumbBytes = 0;
  // Whole: the thumbnail is small, and any reduction would leave it short of rows.
  if (!LoadJpegStream(&thumb, &jpeg, false, std::numeric_limits<int>::max(), thumbWidth, thumbHeight, thumbBytes))
    return false;
  if (!ExifThumbnailUsable(QSize(thumb.Width(), thumb.Height()), QSize(camera.PictureWidth, camera.PictureHeight),
                           QSize(frameWidth, frameHeight), QuarterTurned, ThumbSize))
    return false;
  Picture = thumb;
  Width = frameWidth;
  Height = frameHeight;
  Size = file.size();
  return true;
}

// BMP files are read row by row, never whole; the format's own size field ends at 4 GiB.
constexpr qint64 kMaxBmpFileBytes = qint64(1) << 32;

// A plain (nearest-pixel) stretch of the whole Source into Target of the given size.
void PlainStretch(TBitmap* source, TBitmap* target, int width, int height) {
  NearestResize(source, target, width, height);
}

}  // namespace

void ReadBackgroundPicture(const QString& FileName, int ShownHeight, TBitmap& Out) {
  int w = 0, h = 0;
  qint64 size = 0;
  TBitmap picture;
  if (ReadReducedFirst(FileName, ShownHeight)) {
    const DecodeAdmission admitted(ThumbDecodeBytes(FileName, ShownHeight, false));
    ReadPictureReduced(FileName, ShownHeight, picture, w, h, size);
  } else {
    ReadPicture(FileName, picture, w, h, size);
  }
  Out = picture;
}

bool IsQuarterTurn(int code) { return code == 1 || code == 2 || code == 6 || code == 7; }

bool CDAlbumMode() { return gCDAlbumMode; }
void SetCDAlbumMode(bool on) { gCDAlbumMode = on; }
int LoadingScreenHeight() { return gScreenHeight; }
void SetLoadingScreenHeight(int height) { gScreenHeight = std::max(height, 1); }

std::shared_ptr<TBitmap> SharedPlaceholder(const TBitmap& Thumbnail, bool Pretty) {
  // Lock order: taken alone; a strip's own lock is never held while this is taken.
  static std::mutex lock;
  static std::map<std::tuple<int, int, bool>, std::shared_ptr<TBitmap>> made;
  std::lock_guard<std::mutex> guard(lock);
  std::shared_ptr<TBitmap>& kept = made[{Thumbnail.Width(), Thumbnail.Height(), Pretty}];
  if (!kept) {
    kept = std::make_shared<TBitmap>(Thumbnail);
    kept->SetPixelFormat(pf24bit);
  }
  return kept;
}

const TBitmap& MissingPictureBitmap() {
  static const TBitmap cross = [] {
    QImage big(1600, 1200, QImage::Format_RGB32);
    big.fill(Qt::white);
    {
      QPainter p(&big);
      p.setPen(QPen(QColor(255, 0, 0), 4));
      p.drawLine(0, 0, 1599, 1199);
      p.drawLine(1599, 0, 0, 1199);
    }
    TBitmap source(big);
    source.SetPixelFormat(pf24bit);
    TBitmap small;
    BoxDownsample(&source, &small, 80, 60);
    return small;
  }();
  return cross;
}

void ApplyRotation(TBitmap* Source, TBitmap* Target, int Code) {
  Source->SetPixelFormat(pf24bit);
  TBitmap step;
  switch (Code) {
    case 1: RotateBitmapRight(Source, Target); break;
    case 2: RotateBitmapLeft(Source, Target); break;
    case 3: MirrorBitmap(Source, &step); FlipBitmap(&step, Target); break;
    case 4: MirrorBitmap(Source, Target); break;
    case 5: FlipBitmap(Source, Target); break;
    case 6: RotateBitmapRight(Source, &step); FlipBitmap(&step, Target); break;
    case 7: RotateBitmapLeft(Source, &step); FlipBitmap(&step, Target); break;
    default: *Target = *Source; Target->SetPixelFormat(pf24bit);
  }
}

// ---------------------------------------------------------------- store and index

QString TPicturelist::ThumbFileName() const { return AlbumThumbStore::StoreName(ThumbFolder); }
QString TPicturelist::ThumbIndexName() const { return AlbumThumbStore::IndexName(ThumbFolder); }

THashIniFile* TPicturelist::ThumbIndex() const { return store_->Index(); }

void TPicturelist::SetThumbStore(AlbumThumbStore* Store) { store_ = Store ? Store : ownStore_.get(); }

void TPicturelist::SetThumbFolder(const QString& Folder) {
  TThumbFile* open = store_->File();
  if (Folder == ThumbFolder && open) return;
  const bool sameFolder = Folder == ThumbFolder;
  ThumbFolder = Folder;
  if (open && QFileInfo::exists(ThumbFileName()) && open->FileName() == ThumbFileName()) return;
  CloseThumbFile();
  // Record numbers belong to the store of one folder; in another folder they name other
  // pictures' thumbnails.
  if (sameFolder) return;
  for (auto& picture : pictures_) picture->Thumb.RecordIndex = -1;
}

namespace {

// Points every picture at Store, the one its record numbers belong to.
void LinkPictures(std::vector<std::unique_ptr<TPictureObject>>& Pictures, TThumbFile& Store, std::mutex& Lock) {
  const int count = Store.Count();
  std::lock_guard<std::mutex> lock(Lock);
  for (auto& picture : Pictures) {
    picture->Thumb.ThumbFile = &Store;
    // The store came back shorter than these pictures knew it (replaced meanwhile).
    if (picture->Thumb.RecordIndex >= count) picture->Thumb.RecordIndex = -1;
  }
}

}  // namespace

TThumbFile* TPicturelist::GetThumbFile() {
  if (TThumbFile* open = store_->File()) return open;
  TThumbFile* store = store_->Open(ThumbFolder, CDAlbumMode());
  if (!store) return nullptr;
  // A list that is about to load has no pictures: the count, which reads every record
  // header of the store, is not asked before its first page.
  if (pictures_.empty()) return store;
  LinkPictures(pictures_, *store, store_->Lock());
  return store;
}

// The pictures keep their record numbers: the same store opened again holds the same
// records, and only a change of folder (SetThumbFolder) makes them meaningless.
void TPicturelist::CloseThumbFile() {
  {
    std::lock_guard<std::mutex> lock(store_->Lock());
    for (auto& picture : pictures_) picture->Thumb.ThumbFile = nullptr;
  }
  store_->Close();
}

// The shared store may have been opened without this list while the list had it closed
// (the window's thumbnail clean-up at a load's end, during a show): its pictures are
// pointed at it all the same, or their thumbnails would stay blank.
void TPicturelist::OpenThumbFile() {
  const bool openedHere = store_->File() == nullptr;
  TThumbFile* store = GetThumbFile();
  if (store && !openedHere && !pictures_.empty()) LinkPictures(pictures_, *store, store_->Lock());
}

bool TPicturelist::OpenThumbIndex() { return store_->OpenIndex(ThumbFolder); }

void TPicturelist::CloseThumbIndex() {
  store_->CloseIndex(!CDAlbumMode() && QFileInfo(ThumbFolder).isDir());
}

ThumbIndexSession::ThumbIndexSession(TPicturelist* List) : list_(List), opened_(List && List->OpenThumbIndex()) {}

void ThumbIndexSession::Close() {
  if (!opened_) return;
  opened_ = false;
  list_->CloseThumbIndex();
}

// ---------------------------------------------------------------- thumbnails

namespace {

// Where the index keeps a picture. A folder or file name that the ini text cannot hold as
// written (a "=" or a leading ";" in a key, line breaks, unpaired surrogates) goes, with its
// key, into a section of its own: "%" and the folder escaped, the key escaped. Escaping
// writes "%" and four hex digits for every character that could be misread, "%" included,
// so that no two names meet; plain sections are folders and never begin with "%".
struct IndexName {
  QString Section, Key;
};

bool Misreadable(QChar c) {
  return c == u'%' || c == u'=' || c == u';' || c == u'[' || c == u']' || c == u'\r' || c == u'\n' ||
         c == u'\0' || c.isSurrogate();
}

bool HasLineBreakNulOrSurrogate(const QString& text) {
  for (QChar c : text)
    if (c == u'\r' || c == u'\n' || c == u'\0' || c.isSurrogate()) return true;
  return false;
}

QString Escaped(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (Misreadable(c)) out += QStringLiteral("%%1").arg(c.unicode(), 4, 16, QChar('0')).toUpper();
    else out += c;
  }
  return out;
}

IndexName IndexNameOf(const QString& FileName, bool OneSection = CDAlbumMode()) {
  const qsizetype cut = LastPathSeparator(FileName);
  IndexName name{OneSection ? QString(kCDSection) : FileName.left(cut + 1), FileName.mid(cut + 1)};
  const bool plain = !name.Section.startsWith(u'%') && !HasLineBreakNulOrSurrogate(name.Section) &&
                     !name.Key.contains(u'=') && !name.Key.startsWith(u';') && !name.Key.startsWith(u'[') &&
                     !HasLineBreakNulOrSurrogate(name.Key);
  if (plain) return name;
  return {u'%' + Escaped(name.Section), Escaped(name.Key)};
}

}  // namespace

void ThumbIndexNameOf(const QString& FileName, bool CDSection, QString& Section, QString& Key) {
  IndexName name = IndexNameOf(FileName, CDSection);
  Section = std::move(name.Section);
  Key = std::move(name.Key);
}

QString TPictureObject::IndexSection() const { return IndexNameOf(FileName).Section; }

QString TPictureObject::IndexKey() const { return IndexNameOf(FileName).Key; }

namespace {
// The record the index names for FileName, with its tag and size; Record is -1 when the
// index names none that the store holds, or one made from a picture of another size (an
// index left behind by a killed run, or renumbered records). Pictures whose size cannot be
// read from their header cheaply are taken on the index's word.
struct IndexedRecord {
  int Record = -1;
  int Tag = 0;
  QRect Size;
  int A = 0, B = 0;
};

// The frame header of a JPEG read through fd; with Regular, whether fd is a regular file
// (asked only when the header gives no size).
bool JpegHeaderSize(int fd, int& width, int& height, bool* Regular) {
  // A positioned read never waits: a pipe refuses it at once.
  char head[8192];
  const ssize_t n = ::pread(fd, head, sizeof head, 0);
  bool found = n > 0 && JpegFrameSize(QByteArray::fromRawData(head, n), width, height);
  if (found || !Regular) {
    if (Regular) *Regular = true;
    return found;
  }
  // Only regular files go on to the slower readers: a FIFO or a device would wait or never
  // end.
  struct stat st {};
  *Regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (*Regular && n == ssize_t(sizeof head) && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8) {
    // A large application segment (camera data) before the frame.
    QByteArray more(qsizetype(std::min<qint64>(st.st_size, qint64(256) << 10)), Qt::Uninitialized);
    const ssize_t m = ::pread(fd, more.data(), size_t(more.size()), 0);
    if (m > 0) found = JpegFrameSize(more.left(m), width, height);
  }
  return found;
}

int OpenToLook(const QString& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
  return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

bool HeaderSize(const QString& path, int& width, int& height, const PictureProbe* probe) {
  // JPEGs, the bulk of an album, by their frame header: a general reader costs several
  // times more than the rest of a cache hit.
  if (probe && probe->FileName == path && probe->Sized) {
    width = probe->Width;
    height = probe->Height;
    return width > 0 && height > 0;
  }
  const int fd = OpenToLook(path);
  if (fd < 0) return false;
  bool regular = false;
  const bool found = JpegHeaderSize(fd, width, height, &regular);
  ::close(fd);
  if (!regular) return false;
  if (found) return width > 0 && height > 0;
  QImageReader reader(path);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return false;
  width = size.width();
  height = size.height();
  return true;
}

// CheckSize false: only a guess (whether to decode ahead); the lookup that takes the
// record checks it.
IndexedRecord LookUpRecord(AlbumThumbStore& index, TThumbFile& store, const QString& FileName, bool CheckSize,
                           const PictureProbe* probe = nullptr) {
  const bool named = probe && probe->Named && probe->FileName == FileName;
  const IndexName name = named ? IndexName{probe->IndexSection, probe->IndexKey} : IndexNameOf(FileName);
  IndexedRecord found;
  const bool recorded = named && probe->Recorded && probe->IndexWrites == index.IndexWrites();
  const int record = recorded ? probe->Record : index.ReadIndexInteger(name.Section, name.Key, -1);
  if (record < 0) return found;
  TThumbFile::RecordInfo info;
  try {
    // A record past the store's end raises: asking the count would read every record header.
    info = store.GetRecordInfo(record);
  } catch (const Exception&) {
    return found;  // out of bounds meanwhile, or a damaged record: made again
  }
  int width = 0, height = 0;
  if (CheckSize && info.Tag > 0 && HeaderSize(FileName, width, height, probe) &&
      (width != info.A || height != info.B))
    return found;
  found.Record = record;
  found.Tag = info.Tag;
  if (found.Tag > 0) found.Size = QRect(0, 0, info.Width, info.Height);
  found.A = info.A;
  found.B = info.B;
  return found;
}
}  // namespace

PictureProbe ProbePicture(const QString& FileName) {
  PictureProbe probe;
  probe.FileName = FileName;
  const int fd = OpenToLook(FileName);
  if (fd < 0) {
    // Not readable is not missing.
    probe.Exists = QFileInfo::exists(FileName);
    return probe;
  }
  probe.Exists = true;
  probe.Sized = JpegHeaderSize(fd, probe.Width, probe.Height, nullptr);
  ::close(fd);
  return probe;
}

bool TPictureObject::FindCachedThumb() {
  if (!Owner || !Owner->ThumbStore().IndexOpen()) return false;
  TThumbFile* store = Owner->GetThumbFile();
  if (!store) return false;
  IndexedRecord found = LookUpRecord(Owner->ThumbStore(), *store, FileName, true, Owner->Probe);
  if (found.Record < 0 || found.Tag <= 0) return false;
  const QRect size = found.Size;
  if (size.height() < ThumbSize) {
    if (!CDAlbumMode()) store->SetTag(found.Record, 0);
    return false;
  }
  const int a = found.A, b = found.B;
  // The store keeps one thumbnail per file, made with the rotation of the album that made
  // it: one turned a quarter the other way (a photo added upright from its camera's
  // orientation, another album's turn) is made again for this picture.
  const bool turned = IsQuarterTurn(Rotation);
  if (a != b && size.width() != size.height() && (size.width() > size.height()) != (turned ? b > a : a > b))
    return false;
  if (!CDAlbumMode()) store->SetTag(found.Record, 100);
  Thumb.ThumbFile = store;
  Thumb.RecordIndex = found.Record;
  Thumb.ImageWidth = size.width();
  Thumb.ImageHeight = size.height();
  Thumb.StripTop = 0;
  Thumb.Padding = size.width() < size.height()
                      ? Round((ThumbSize - float(size.width()) / float(size.height()) * ThumbSize) * 0.5)
                      : 0;
  OriginalWidth = a;
  OriginalHeight = b;
  return true;
}

int MaxThumbWidth(int ThumbSize) {
  return std::min(kMaxThumbAspect * std::max(ThumbSize, 1), TThumbFile::MaxThumbSide);
}

PreparedThumb PrepareThumbnail(TPictureObject& picture) {
  PreparedThumb p;
  p.FileName = picture.FileName;
  p.Rotation = picture.Rotation;
  p.ThumbSize = picture.ThumbSize;
  p.Pretty = picture.Thumb.Pretty;
  TBitmap decoded;
  if (!QFileInfo::exists(picture.FileName)) {
    decoded = MissingPictureBitmap();
    p.NotStorable = true;
    p.Placeholder = true;
  } else {
    picture.MakeThumbBitmap(&decoded, p.NotStorable);
  }
  p.OriginalWidth = picture.OriginalWidth;
  p.OriginalHeight = picture.OriginalHeight;
  p.FileSize = picture.FileSize;

  const int size = picture.ThumbSize;
  float aspect = decoded.Height() == 0 ? float(decoded.Width()) : float(decoded.Width()) / float(decoded.Height());
  // The product is taken in double: an aspect of 32767 times a size would not fit an int.
  const double wide = double(aspect) * size;
  const int cap = MaxThumbWidth(size);
  if (aspect >= 1) {
    p.ImageHeight = size;
    p.ImageWidth = wide > cap ? cap : Round(wide);
    p.Padding = 0;
  } else {
    p.Padding = (size - Round(wide)) / 2;
    p.ImageWidth = size - 2 * p.Padding;
    p.ImageHeight = size;
  }
  p.ImageWidth = std::max(p.ImageWidth, 1);
  // A picture wider than the cap is shown whole within it, with bands above and below.
  const int pictureHeight = wide > cap ? std::clamp(Round(cap / double(aspect)), 1, size) : p.ImageHeight;
  TBitmap shrunk;
  TBitmap& target = pictureHeight == p.ImageHeight ? p.Thumbnail : shrunk;
  if (picture.Thumb.Pretty && decoded.Width() > 8 && decoded.Height() > 8)
    BoxDownsample(&decoded, &target, p.ImageWidth, pictureHeight);
  else
    PlainStretch(&decoded, &target, p.ImageWidth, pictureHeight);
  if (&target == &shrunk) {
    p.Thumbnail = TBitmap(p.ImageWidth, p.ImageHeight, pf24bit);
    const int top = (p.ImageHeight - pictureHeight) / 2;
    for (int y = 0; y < pictureHeight; ++y)
      std::memcpy(p.Thumbnail.ScanLine(top + y), shrunk.ScanLine(y), size_t(p.ImageWidth) * 3);
  }
  p.Valid = true;
  return p;
}

PreparedThumb PrepareThumbnail(const QString& FileName, uint8_t Rotation, int ThumbSize, bool Pretty,
                               bool CameraThumb) {
  TPictureObject loose("", true, Rotation, nullptr, nullptr, Pretty, 0, ThumbSize, 0, FileName);
  loose.CameraThumb = CameraThumb;
  return PrepareThumbnail(loose);
}

void TPictureObject::MakeThumb() {
  if (FindCachedThumb()) return;
  Thumb.RecordIndex = -1;

  // The loader may have made this thumbnail ahead, in its pool.
  PreparedThumb made;
  PreparedThumb* ahead = Owner ? Owner->Prepared : nullptr;
  if (ahead && ahead->Valid && ahead->FileName == FileName && ahead->Rotation == Rotation &&
      ahead->ThumbSize == ThumbSize && ahead->Pretty == Thumb.Pretty) {
    made = std::move(*ahead);
    ahead->Valid = false;
  } else {
    made = PrepareThumbnail(*this);
  }
  OriginalWidth = made.OriginalWidth;
  OriginalHeight = made.OriginalHeight;
  FileSize = made.FileSize;
  Thumb.Padding = made.Padding;
  Thumb.ImageWidth = made.ImageWidth;
  Thumb.ImageHeight = made.ImageHeight;
  const int width = made.ImageWidth, height = made.ImageHeight;
  TBitmap& thumbnail = made.Thumbnail;

  TThumbFile* store = Owner ? Owner->GetThumbFile() : nullptr;
  if (!made.NotStorable && store && Owner->ThumbIndex() && StoreThumbnail(*store, thumbnail)) return;

  Assert(Thumb.Strip != nullptr, "Thumb has no bitmap to draw on");
  if (made.Placeholder) {
    // An album may name thousands of files that are gone: they all show one cross, and
    // none takes room in a strip of its own.
    Thumb.Strip = SharedPlaceholder(thumbnail, Thumb.Pretty);
    Thumb.StripTop = 0;
    return;
  }
  TBitmap& strip = *Thumb.Strip;
  // The main thread may be painting other thumbnails of this strip meanwhile.
  std::lock_guard<TBitmap> guard(strip);
  strip.SetPixelFormat(pf24bit);
  if (strip.Width() < width || strip.Height() < Thumb.StripTop + height)
    strip.SetSize(std::max(strip.Width(), width), std::max(strip.Height(), Thumb.StripTop + height));
  for (int y = 0; y < height; ++y)
    std::memcpy(strip.ScanLine(Thumb.StripTop + y), thumbnail.ScanLine(y), size_t(width) * 3);
}

bool TPictureObject::StoreThumbnail(TThumbFile& store, TBitmap& thumbnail) {
  // A store that refuses the thumbnail (full disk, a write error) or an index that refuses
  // the name costs only the cache: the thumbnail goes to the strip and the load goes on.
  int record = -1;
  try {
    record = store.AddThumbWithInfo(&thumbnail, OriginalWidth, OriginalHeight, 100);
  } catch (const Exception&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (record == -1) return false;
  try {
    Owner->ThumbStore().WriteIndexInteger(IndexSection(), IndexKey(), record);
  } catch (const Exception&) {
    // Unindexed, the record would be nobody's: marked free for the next clean-up.
    try {
      store.SetTag(record, 0);
    } catch (const Exception&) {
    }
    return false;
  }
  Thumb.ThumbFile = &store;
  Thumb.RecordIndex = record;
  Thumb.StripTop = 0;
  return true;
}

bool TPicturelist::HasUsableThumb(const QString& FileName, int ThumbSize, const PictureProbe* Probe) {
  if (!store_->IndexOpen()) return false;
  TThumbFile* store = GetThumbFile();
  if (!store) return false;
  IndexedRecord found = LookUpRecord(*store_, *store, FileName, false, Probe);
  return found.Record >= 0 && found.Tag > 0 && found.Size.height() >= ThumbSize;
}

void TPictureObject::MakeThumbBitmap(TBitmap* Bitmap, bool& NotStorable) {
  Assert(QFileInfo::exists(FileName), "Picture file to make thumb from does not exist");
  Assert(Bitmap != nullptr, "Bitmap to make thumb is nil");
  const QString ext = Upper(FileName);
  TBitmap picture(0, 0, pf24bit);
  auto missing = [&] {
    *Bitmap = MissingPictureBitmap();
    NotStorable = true;
  };
  try {
    if (ext == "JPG" || ext == "JPEG") {
      bool pretty = Owner ? Owner->Pretty : Thumb.Pretty;
      int w = 0, h = 0;
      qint64 size = 0;
      bool ok = (CameraThumb && LoadCameraThumb(FileName, IsQuarterTurn(Rotation), ThumbSize, picture, w, h, size)) ||
                LoadJpegFile(&picture, FileName, false, pretty ? ThumbSize + 100 : ThumbSize, w, h, size);
      OriginalWidth = w;
      OriginalHeight = h;
      FileSize = size;
      if (!ok) return missing();
    } else if (ext == "BMP" || ext == "DIB") {
      QFile file;
      OpenPictureFile(file, FileName, kMaxBmpFileBytes);
      qint64 size = 0;
      int w = 0, h = 0;
      if (!LoadBitmapSubsampled(&picture, &file, 2 * LoadingScreenHeight(), size, h, w)) return missing();
      OriginalWidth = w;
      OriginalHeight = h;
      FileSize = size;
      Decimate(&picture, ThumbSize);
    } else {
      int w = 0, h = 0;
      qint64 size = 0;
      ReadPicture(FileName, picture, w, h, size);
      OriginalWidth = w;
      OriginalHeight = h;
      FileSize = size;
      Decimate(&picture, ThumbSize);
    }
  } catch (const Exception&) {
    return missing();
  } catch (const std::bad_alloc&) {
    // A picture too large for the memory left is unreadable here, not fatal to the load.
    return missing();
  }
  if (picture.Empty()) return missing();
  ApplyRotation(&picture, Bitmap, Rotation);
}

// ---------------------------------------------------------------- whole pictures

bool TPictureObject::LoadPicture(TBitmap* Bitmap, bool Reduced, int WantedHeight, int WantedWidth) {
  const QString ext = Upper(FileName);
  WantedHeight = std::max(WantedHeight, 1);
  auto missing = [&] {
    *Bitmap = MissingPictureBitmap();
    return false;
  };
  if (!QFileInfo::exists(FileName)) return missing();
  try {
    if (ext == "JPG" || ext == "JPEG") {
      QByteArray bytes = ReadPictureFile(FileName, kMaxPictureBytes);
      Bitmap->SetPixelFormat(pf24bit);
      int w = 0, h = 0;
      qint64 size = 0;
      const bool loaded = Reduced && WantedWidth > 0
                              ? LoadJpegStreamForDrawing(Bitmap, &bytes, QSize(WantedWidth, WantedHeight), w, h)
                              : LoadJpegStream(Bitmap, &bytes, false, Reduced ? WantedHeight : 16000, w, h, size);
      if (loaded) {
        OriginalWidth = w;
        OriginalHeight = h;
        return true;
      }
      // Files our decoder refuses (unusual markers, odd sampling) may still be readable
      // by the general reader, at full size.
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::ReadOnly);
      QImageReader reader(&buffer, "jpeg");
      // The album's rotation code is the only turn a picture gets.
      reader.setAutoTransform(false);
      const QSize announced = reader.size();
      if (!announced.isValid() || !WithinPictureLimits(announced.width(), announced.height())) return missing();
      QImage image = reader.read();
      if (image.isNull()) return missing();
      *Bitmap = TBitmap(image);
      Bitmap->SetPixelFormat(pf24bit);
      OriginalWidth = image.width();
      OriginalHeight = image.height();
      return true;
    }
    if (ext == "BMP" && Reduced) {
      QFile file;
      OpenPictureFile(file, FileName, kMaxBmpFileBytes);
      qint64 size = 0;
      int w = 0, h = 0;
      if (!LoadBitmapSubsampled(Bitmap, &file, WantedHeight, size, h, w)) return missing();
      OriginalWidth = w;
      OriginalHeight = h;
      return true;
    }
    TBitmap picture;
    int w = 0, h = 0;
    qint64 size = 0;
    if (Reduced && ReadReducedFirst(FileName, WantedHeight)) {
      // A picture far larger than it is shown (a 15000 x 11000 PNG on a page) is reduced
      // as it is read, PNG and TIFF row by row; what can only be read whole waits for its
      // share of the process's decode budget.
      ReadPictureReduced(FileName, WantedHeight, picture, w, h, size);
      OriginalWidth = w;
      OriginalHeight = h;
      *Bitmap = picture;
      Bitmap->SetPixelFormat(pf24bit);
      return true;
    }
    ReadPicture(FileName, picture, w, h, size);
    OriginalWidth = w;
    OriginalHeight = h;
    int factor = 1;
    if (Reduced) {
      int r = picture.Height() / WantedHeight;
      factor = r >= 8 ? 8 : r >= 4 ? 4 : r >= 2 ? 2 : 1;
    }
    if (factor == 1) {
      *Bitmap = picture;
      Bitmap->SetPixelFormat(pf24bit);
    } else {
      PlainStretch(&picture, Bitmap, std::max(1, picture.Width() / factor), std::max(1, picture.Height() / factor));
    }
    return true;
  } catch (const Exception&) {
    return missing();
  } catch (const std::bad_alloc&) {
    return missing();
  }
}

bool TPictureObject::RenderBitmap(TBitmap* Bitmap, int Width, int Height, int Mode) {
  if (Width <= 0 || Height <= 0 || !Bitmap) return false;
  int targetW = Width, targetH = Height;
  if (IsQuarterTurn(Rotation)) std::swap(targetW, targetH);

  TBitmap loaded;
  bool whole = targetW == OriginalWidth && targetH == OriginalHeight;
  // Decoded no larger than the box needs: a JPEG at the smallest reduction that still
  // covers the box both ways, a BMP by the wanted height; the resampler does the rest.
  LoadPicture(&loaded, !whole, targetH, targetW);
  loaded.SetPixelFormat(pf24bit);

  TBitmap sized;
  if (loaded.Width() == targetW && loaded.Height() == targetH) {
    sized = loaded;
  } else {
    switch (Mode) {
      case 1: {
        sized = TBitmap(targetW, targetH, pf24bit);
        QPainter painter(&sized.Image());
        StretchDrawBitmap(painter, QRect(0, 0, targetW, targetH), &loaded, QRect(0, 0, loaded.Width(), loaded.Height()),
                          true);
        break;
      }
      case 2: ResizeBitmap(targetW, targetH, &loaded, &sized); break;
      case 3: ResampleBitmap(targetW, targetH, TResampleFilter(5), 0, &loaded, &sized); break;
      default: PlainStretch(&loaded, &sized, targetW, targetH);
    }
  }
  // Sharpening needs a neighbour on every side.
  if (Sharpen > 1 && sized.Width() >= 3 && sized.Height() >= 3) {
    TBitmap sharp;
    velmora::Sharpen(&sized, &sharp, std::min(5.0f, Sharpen));
    sized = sharp;
  }
  ApplyRotation(&sized, Bitmap, Rotation);
  return true;
}

// ---------------------------------------------------------------- file facts

namespace {
// Width and height from the file's header; false when nothing reads it.
bool ReadPictureSize(const QString& path, int& width, int& height) {
  QFile file;
  try {
    OpenPictureFile(file, path, kMaxBmpFileBytes);
  } catch (const Exception&) {
    return false;
  }
  QImageReader reader(&file, QFileInfo(path).suffix().toLower().toLatin1());
  QSize size = reader.size();
  if (size.isValid() && size.width() > 0 && size.height() > 0) {
    width = size.width();
    height = size.height();
    return true;
  }
  try {
    TBitmap picture;
    qint64 bytes = 0;
    ReadPicture(path, picture, width, height, bytes);
    return width > 0 && height > 0;
  } catch (const Exception&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
}  // namespace

// Reads the size from the file's header the first time; a missing or unreadable file
// counts as the 80 x 60 cross that stands for it.
static void EnsureOriginalSize(TPictureObject& picture) {
  if (picture.OriginalWidth != 0 && picture.OriginalHeight != 0) return;
  int w = 0, h = 0;
  if (QFileInfo::exists(picture.FileName) && ReadPictureSize(picture.FileName, w, h)) {
    picture.OriginalWidth = w;
    picture.OriginalHeight = h;
  } else {
    if (picture.OriginalWidth == 0) picture.OriginalWidth = 80;
    if (picture.OriginalHeight == 0) picture.OriginalHeight = 60;
  }
}

int TPictureObject::GetOriginalWidth() {
  EnsureOriginalSize(*this);
  return OriginalWidth;
}

int TPictureObject::GetOriginalHeight() {
  EnsureOriginalSize(*this);
  return OriginalHeight;
}

qint64 TPictureObject::GetFileSize() {
  if (FileSize != 0) return FileSize;
  QFileInfo info(FileName);
  if (info.isFile()) FileSize = info.size();
  return FileSize;
}

void TPictureObject::ClearFileInfo() {
  OriginalWidth = 0;
  OriginalHeight = 0;
  FileSize = 0;
}

}  // namespace velmora
