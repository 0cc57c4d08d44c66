#include "album/LoaderThreads.h"

#include <QFileInfo>
#include <QImageReader>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "album/AlbumReader.h"
#include "album/AlbumThumbStore.h"
#include "album/Picturelist.h"
#include "album/ReadAhead.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/Jpeg_IO.h"
#include "foundations/PictureFormats.h"
#include "platform/Dialogs.h"
#include "platform/Messages.h"
#include "platform/Rounding.h"

namespace velmora {

namespace {
QString FolderWithSeparator(const QString& path) { return path.left(LastPathSeparator(path) + 1); }
QString NameOnly(const QString& path) { return path.mid(LastPathSeparator(path) + 1); }

std::atomic<int> gDecodeThreads{0};
std::atomic<qint64> gDecodeBudget{kDefaultDecodeBudget};

// Points the list at a thumbnail made ahead, and at the look taken at the picture's file,
// for as long as one picture is made, and no longer, also when making it throws: both live
// on the caller's stack.
class PreparedSlot {
 public:
  PreparedSlot(TPicturelist& list, PreparedThumb* prepared, const PictureProbe* probe = nullptr) : list_(list) {
    list_.Prepared = prepared;
    list_.Probe = probe;
  }
  ~PreparedSlot() {
    list_.Prepared = nullptr;
    list_.Probe = nullptr;
  }
  PreparedSlot(const PreparedSlot&) = delete;
  PreparedSlot& operator=(const PreparedSlot&) = delete;

 private:
  TPicturelist& list_;
};

// A thumbnail to make ahead and the bytes of pixels its decode holds at its peak.
struct AheadJob {
  std::function<PreparedThumb()> Make;
  qint64 Bytes = 0;
  // Not decided yet: asked again when the reader comes further.
  bool Later = false;
};

// Makes the thumbnails of the pictures ahead of the one being read on the other cores.
// The reader takes them strictly in order, so the list, the store and every notice come
// out exactly as from a plain read; only pictures that exist and have no usable
// thumbnail in the store are made ahead. What is in the making is bounded twice: by the
// workers, and by the decoded pixels they may hold together (a few very large pictures
// would otherwise take all memory); one is always allowed, so every picture gets made.
class ThumbPrefetch {
 public:
  ThumbPrefetch(int workers, qint64 budget) : workers_(workers), budget_(budget) {}
  ~ThumbPrefetch() {
    for (auto& entry : pending_)
      if (entry.second.result.valid()) entry.second.result.wait();
  }
  // Keeps thumbnails in the making for pictures from `first` on, within both bounds.
  template <class Job>
  void Refill(int first, int last, Job job) {
    if (next_ < first) {
      next_ = first;
      peeked_.reset();
    }
    // Looking further ahead than a window past `first` would, in an album whose thumbnails
    // are all stored, walk the whole album before its first picture is read.
    const int window = first + std::max(kLookAhead, 4 * workers_);
    while (int(pending_.size()) < workers_ && next_ <= last && next_ < window) {
      if (!peeked_) peeked_ = job(next_);
      if (peeked_->Later) {
        peeked_.reset();
        return;
      }
      if (peeked_->Make && !pending_.empty() && inFlight_ + peeked_->Bytes > budget_) return;
      const int n = next_++;
      AheadJob ahead = std::move(*peeked_);
      peeked_.reset();
      if (!ahead.Make) continue;
      inFlight_ += ahead.Bytes;
      pending_.emplace(n, Pending{std::async(std::launch::async, std::move(ahead.Make)), ahead.Bytes});
    }
  }
  static constexpr int kLookAhead = 64;
  bool Take(int n, PreparedThumb& out) {
    auto it = pending_.find(n);
    if (it == pending_.end()) return false;
    inFlight_ -= it->second.bytes;
    out = it->second.result.get();
    pending_.erase(it);
    return true;
  }

 private:
  struct Pending {
    std::future<PreparedThumb> result;
    qint64 bytes;
  };
  int workers_;
  qint64 budget_;
  qint64 inFlight_ = 0;
  int next_ = 1;
  std::optional<AheadJob> peeked_;
  std::map<int, Pending> pending_;
};
// What the reader needs of a picture before making it: its keys read and its file looked at.
// In an album whose thumbnails are all stored, reading some twenty keys a picture and
// opening its file to learn whether it is there and how large it is took more than half of
// the reader's time, so a thread of its own does both ahead of the reader once the whole
// album file is read (ReadAhead).
struct Look {
  TAlbumPictureValues Values;
  PictureProbe Probe;
};

// Besides, the record the thumbnail index names for the picture, once the index is read whole:
// the reader looks it up twice a picture otherwise. (The store's record headers are left to
// the reader: they are read in order, under the lock every store shares, which the reader
// takes two or three times a picture; a look that read them held the reader up for longer
// than reading them took.)
Look LookAt(const THashIniFile& Ini, int m, const QString& AlbumFolder, AlbumThumbStore& Index) {
  Look look;
  look.Values = ReadAlbumPictureValues(Ini, m, AlbumFolder);
  look.Probe = ProbePicture(look.Values.Path);
  ThumbIndexNameOf(look.Values.Path, CDAlbumMode(), look.Probe.IndexSection, look.Probe.IndexKey);
  look.Probe.Named = true;
  int writes = 0;
  if (const std::optional<int> record =
          Index.ReadIndexIntegerShared(look.Probe.IndexSection, look.Probe.IndexKey, -1, writes)) {
    look.Probe.Recorded = true;
    look.Probe.Record = *record;
    look.Probe.IndexWrites = writes;
  }
  return look;
}

// The threads that look at the pictures ahead of the reader: on a loaded machine every
// runnable thread gets about an equal share of a core, so the looks, which cost the reader's
// own work a picture again, keep ahead of it only when shared among a few.
int LookThreads() {
  const int cores = QThread::idealThreadCount();
  return std::clamp(cores - 1, 1, 3);
}
}  // namespace

qint64 ThumbDecodeBytes(const QString& FileName, int ThumbSize, bool Pretty) {
  QFile file;
  try {
    OpenPictureFile(file, FileName, std::numeric_limits<qint64>::max());
  } catch (const Exception&) {
    return 0;  // refused at once, decodes nothing
  }
  const QString ext = QFileInfo(FileName).suffix().toLower();
  const PictureFormat* format = FindFormat(ext);
  const bool jpeg = format && format->Reader == PictureReader::Jpeg;
  QImageReader reader(&file, jpeg ? QByteArray("jpeg") : ext.toLatin1());
  const QSize size = reader.size();
  // A size no header tells: the most any picture may decode to.
  if (!size.isValid() || size.isEmpty()) return std::min(kMaxPictureBytes, std::max<qint64>(file.size(), 1) * 16);
  const qint64 w = size.width(), h = size.height();
  if (jpeg) {
    // The encoded file is held in memory while it decodes at its reduced size.
    const int divisor = JpegFileDivisor(int(h), Pretty ? ThumbSize + 100 : ThumbSize);
    return file.size() + (w / divisor + 1) * (h / divisor + 1) * 3;
  }
  if (ext == "bmp" || ext == "dib") {
    const qint64 step = SubsampleStep(int(h), 2 * LoadingScreenHeight());
    return (w / step + 1) * (h / step + 1) * 3;
  }
  // Decoded with four bytes a pixel, then copied to three.
  return w * h * 7;
}

void SetLoaderDecodeThreads(int threads) { gDecodeThreads = threads; }
void SetLoaderDecodeBudget(qint64 bytes) { gDecodeBudget = bytes > 0 ? bytes : kDefaultDecodeBudget; }
qint64 LoaderDecodeBudget() { return gDecodeBudget; }

int LoaderDecodeThreads() {
  int threads = gDecodeThreads;
  if (threads < 0) return 0;
  if (threads == 0) return QThread::idealThreadCount() > 1 ? QThread::idealThreadCount() : 0;
  return threads;
}

// ---------------------------------------------------------------- common to the three

TAlbumLoaderThread::TAlbumLoaderThread(TPicturelist* Owner, const char* Name) : owner_(Owner) {
  SetPriority(tpLower);
  SetName(Name);
}

TAlbumLoaderThread::~TAlbumLoaderThread() {
  SetPriority(tpNormal);
  TerminateAndWait();
}

// ---------------------------------------------------------------- reading an album

TReadThread::TReadThread(TPicturelist* Owner, const QString& FileName, const QString& AlbumFolder, int Number)
    : TAlbumLoaderThread(Owner, "ReadThread"),
      reader_(std::make_unique<TAlbumReader>(*Owner, FileName, AlbumFolder, Number)) {}

TReadThread::TReadThread(TPicturelist* Owner, TAlbumHead Head, const QString& AlbumFolder, int Number)
    : TAlbumLoaderThread(Owner, "ReadThread"),
      reader_(std::make_unique<TAlbumReader>(*Owner, std::move(Head), AlbumFolder, Number)) {}

// Execute uses the reader: stop the thread before it goes.
TReadThread::~TReadThread() { TerminateAndWait(); }

QString TReadThread::FindReplacement(const QString& path) const {
  auto it = replacements_.find(FolderWithSeparator(path));
  if (it == replacements_.end()) return {};
  for (const QString& folder : *it) {
    QString candidate = folder + NameOnly(path);
    if (QFileInfo::exists(candidate)) return candidate;
  }
  return {};
}

void TReadThread::AskForMissingFile() {
  // The stop may have been asked while this call waited for the main thread.
  if (Terminated()) return;
  Dialogs& dialogs = owner_->GetDialogs();
  TModalResult answer = dialogs.MessageDlg(
      "The file " + currentPath_ + " cannot be found. Do you wish to locate it now?", mtInformation, mbYesNoNoToAll);
  if (answer == mrNoToAll) {
    noToAll_ = true;
    return;
  }
  if (answer != mrYes) return;
  FileRequest request;
  request.InitialDir = FolderWithSeparator(currentPath_);
  request.FileName = NameOnly(currentPath_);
  request.Filter = PictureFilter();
  QString chosen = dialogs.OpenFile(request);
  if (chosen.isEmpty()) return;
  QString oldFolder = FolderWithSeparator(currentPath_);
  QString newFolder = FolderWithSeparator(chosen);
  currentPath_ = chosen;
  // The picture now refers to another file: the album has changed.
  if (owner_->OnChange) owner_->OnChange();
  TModalResult add = dialogs.MessageDlg("Do you wish to add the folder " + newFolder + " to the the replacement list of " +
                                            oldFolder +
                                            ", so it can be searched in case a picture file in this album cannot be found?",
                                        mtConfirmation, mbYesNo);
  if (add == mrYes) replacements_[oldFolder].append(newFolder);
}

namespace {
// The pages the main thread adds at a time: a few milliseconds of its time at most.
constexpr int kPageBatch = 2048;
}  // namespace

void TReadThread::Execute() {
  if (!owner_ || !reader_) return;
  TPicturelist& list = *owner_;
  replacements_.clear();
  ThumbIndexSession index(&list);
  QObject* hidden = list.HiddenWindow();

  // The first page is what the user waits for. Before it only the pages up to the first
  // picture are read (the rest of a large album's pages take about as long to read as its
  // file took to parse) and only its pictures are made ahead, each on a core of its own,
  // with none further on competing for the cores. The rest follows once it is announced.
  // The pages are read here and only added in the main thread: a large album has tens of
  // thousands, which the main thread must not spend its time parsing.
  auto readPages = [&](int UpToPicture, const std::function<void(const std::function<void()>&)>& call) {
    do {
      std::vector<TPage> pages = reader_->ReadPageValues(UpToPicture, kPageBatch);
      const bool last = reader_->PagesRead();
      call([&] { reader_->AddPages(std::move(pages), last); });
    } while (!reader_->PagesRead() && UpToPicture == std::numeric_limits<int>::max());
  };
  readPages(reader_->FirstIndex(), [&](const std::function<void()>& call) { Synchronize(call); });
  const int number = reader_->Number();
  int firstPageEnd = 0;
  if (list.GetPageCount() > 0) {
    const int end = list.GetPage(0)->LastPicture() + 1 - reader_->FirstIndex();
    if (end >= 1) firstPageEnd = std::min(end, number);
  }
  if (firstPageEnd == 0) {
    // No first page to announce in this read: everything at once.
    list.ThumbStore().StartPreparedParse();
    reader_->ReadWholeFile();
    readPages(std::numeric_limits<int>::max(), [&](const std::function<void()>& call) { Synchronize(call); });
    firstPageEnd = number;
  }
  const int step = std::max(2, std::min(40, number / 10));
  bool firstPageSent = false;
  int count = list.Count();
  ThumbPrefetch ahead(LoaderDecodeThreads(), LoaderDecodeBudget());
  const bool pretty = reader_->Pretty();
  // The paths looked at ahead, in album order, kept for when their picture is made.
  std::deque<std::pair<int, QString>> paths;
  StripedReadAhead<Look> looks;
  int reading = 0;  // the picture being read
  auto jobFor = [&](int m) -> AheadJob {
    const Look* look = looks.Peek(m);
    // A picture further on whose look is still in the making is decided on later, with
    // its look: deciding here would repeat the look's work on this thread.
    if (!look && m > reading && looks.Started()) return {.Make = {}, .Bytes = 0, .Later = true};
    QString path = look ? look->Values.Path : reader_->PicturePath(m);
    paths.emplace_back(m, path);
    // The store is asked first: in a warm album it answers for nearly every picture, without
    // a look at the disk.
    if (list.HasUsableThumb(path, list.ThumbSize, look ? &look->Probe : nullptr) || !QFileInfo::exists(path))
      return {};
    return {[path, rotation = reader_->RotationOf(m), size = list.ThumbSize, pretty] {
              return PrepareThumbnail(path, rotation, size, pretty);
            },
            ThumbDecodeBytes(path, list.ThumbSize, pretty)};
  };
  // Pictures go to the list in small batches without waiting for the main thread: it
  // takes them when it handles the next notice (posted after them) or call from here, so
  // the list holds each picture a notice counts and this thread never idles on a round
  // trip. A call to the main thread takes them first.
  constexpr size_t kBatch = 32;
  std::vector<std::unique_ptr<TPictureObject>> made;
  made.reserve(kBatch);
  auto handOver = [&] {
    list.HandOverReadPictures(made);
    made.clear();
  };
  auto synchronize = [&](const std::function<void()>& call) {
    handOver();
    Synchronize([&] {
      list.TakeReadPictures();
      call();
    });
  };
  // Worth a thread of its own only for more than a few pictures.
  constexpr int kLooksFrom = 32;
  for (int n = 1; n <= number && !Terminated(); ++n) {
    reading = n;
    if (!looks.Started() && reader_->WholeIni() && number - n >= kLooksFrom)
      looks.Start(
          n, number,
          [&ini = *reader_->WholeIni(), folder = reader_->AlbumFolder(), &index = list.ThumbStore()](int m) {
            return std::optional<Look>(LookAt(ini, m, folder, index));
          },
          LookThreads());
    ahead.Refill(n, n > firstPageEnd ? number : firstPageEnd, jobFor);
    // The decodes ahead go on while the main thread shows the first page and then reads
    // the other pages.
    if (n > firstPageEnd && !reader_->PagesRead()) {
      reader_->ReadWholeFile();  // here, not in the main thread
      readPages(std::numeric_limits<int>::max(), synchronize);
    }
    while (!paths.empty() && paths.front().first < n) paths.pop_front();
    if (!paths.empty() && paths.front().first == n) {
      currentPath_ = std::move(paths.front().second);
      paths.pop_front();
    } else {
      currentPath_ = reader_->PicturePath(n);
    }
    std::optional<Look> look = looks.Take(n);
    PictureProbe probe =
        look && look->Values.Path == currentPath_ ? std::move(look->Probe) : ProbePicture(currentPath_);
    if (!probe.Exists) {
      QString replacement = FindReplacement(currentPath_);
      if (!replacement.isEmpty()) {
        currentPath_ = replacement;
        synchronize([this] { if (owner_->OnChange) owner_->OnChange(); });
      } else if (!noToAll_ && !Terminated()) {
        synchronize([this] { AskForMissingFile(); });
      }
    }
    PreparedThumb prepared;
    std::unique_ptr<TPictureObject> picture;
    {
      PreparedSlot slot(list, ahead.Take(n, prepared) ? &prepared : nullptr, &probe);
      picture = look ? reader_->MakePicture(n, currentPath_, std::move(look->Values))
                     : reader_->MakePicture(n, currentPath_);
    }
    made.push_back(std::move(picture));
    count = reader_->FirstIndex() + n;

    const bool firstPage =
        !firstPageSent && !Terminated() && list.GetPageCount() > 0 && list.GetPage(0)->LastPicture() == count - 1;
    const bool progress = count >= 5 && count % step == 0 && !Terminated();
    if (firstPage || progress || made.size() >= kBatch) handOver();
    if (firstPage) {
      firstPageSent = true;
      PostMessage(hidden, TPicturelist::WM_FIRSTPAGEREADY, count, 0);
      // The thumbnail index and the rest of the file are parsed while the main thread
      // shows the page.
      list.ThumbStore().StartPreparedParse();
      reader_->ReadWholeFile();
    }
    if (progress) PostMessage(hidden, TPicturelist::WM_LOADPROGRESS, count, 0);
  }
  reachedEnd_ = count == reader_->FirstIndex() + number;
  // The looks read the index: they end before it is written back.
  looks.Stop();
  synchronize([] {});
  replacements_.clear();
  // The index goes back to disk before the last notice, so whoever reacts to the end
  // of loading finds it written.
  index.Close();
  if (!Terminated()) PostMessage(hidden, TPicturelist::WM_LOADPROGRESS, list.Count(), 0);
}

// ---------------------------------------------------------------- adding files

TCreateThread::TCreateThread(TPicturelist* Owner, const QStringList& Files)
    : TAlbumLoaderThread(Owner, "CreateThread"), files_(Files), position_(Owner->GetSelectedIndex() + 1) {}

TCreateThread::~TCreateThread() { TerminateAndWait(); }

void TCreateThread::Execute() {
  TPicturelist& list = *owner_;
  ThumbIndexSession index(&list);
  QObject* hidden = list.HiddenWindow();

  for (int i = 0; i < files_.size(); ++i) {
    ++position_;
    const QString& file = files_[i];
    std::unique_ptr<TPictureObject> picture = list.MakeNewPicture(ExtractFileNameNoExt(file), file);
    Synchronize([&] { list.AddMadePicture(std::move(picture)); });
    if (Terminated()) return;
    if (i == 0) {
      int count = list.Count();
      Synchronize([&] {
        if (list.OnFirstPageReady) list.OnFirstPageReady(count);
      });
    } else if (i % 20 == 0) {
      PostMessage(hidden, TPicturelist::WM_LOADPROGRESS, position_, 0);
    }
  }
  index.Close();
  if (!Terminated()) PostMessage(hidden, TPicturelist::WM_LOADPROGRESS, position_, 0);
}

// ---------------------------------------------------------------- remaking thumbnails

TNewThumbsThread::TNewThumbsThread(TPicturelist* Owner) : TAlbumLoaderThread(Owner, "NewThumbsThread") {}

TNewThumbsThread::~TNewThumbsThread() { TerminateAndWait(); }

void TNewThumbsThread::Execute() {
  TPicturelist& list = *owner_;
  ThumbIndexSession index(&list);
  QObject* hidden = list.HiddenWindow();

  const int count = list.Count();
  const int size = list.ThumbSize;
  for (int i = 0; i < count; ++i) {
    if (Terminated()) return;
    // The pictures have controls that paint their thumb state: only the decode runs here;
    // the new thumbnail is put in place in the main thread.
    TPictureObject& picture = *list.GetPicture(i);
    PreparedThumb prepared;
    if (!list.HasUsableThumb(picture.FileName, size))
      prepared = PrepareThumbnail(picture.FileName, picture.Rotation, size, picture.Thumb.Pretty);
    Synchronize([&] {
      PreparedSlot slot(list, prepared.Valid ? &prepared : nullptr);
      list.EnsureStrip(1.6);
      picture.Thumb.Strip = list.Strips.back();
      picture.Thumb.StripTop = list.StripY;
      picture.Thumb.ImageHeight = size;
      picture.ThumbSize = size;
      picture.MakeThumb();
      list.CountIntoStrip(picture);
    });
    progress_ = i + 1;
    if (i % 20 == 0 && !Terminated()) PostMessage(hidden, TPicturelist::WM_LOADPROGRESS, i + 1, 0);
  }
  progress_ = list.Count();
  index.Close();
  if (!Terminated()) PostMessage(hidden, TPicturelist::WM_LOADPROGRESS, progress_, 0);
}

// ---------------------------------------------------------------- the list's side

QString TPicturelist::IncompleteSaveQuestion() {
  return "Not every picture of this album could be loaded. Saving it now would leave out the pictures that were "
         "not loaded. Do you want to save it anyway?";
}

Dialogs& TPicturelist::GetDialogs() const { return dialogs_ ? *dialogs_ : CurrentDialogs(); }

QObject* TPicturelist::HiddenWindow() const { return hidden_.get(); }

void TPicturelist::StartThread(TThread& thread) {
  // Set once before the start and never again: the worker reads it when it ends. Whether a
  // waiting add follows is decided in the main thread, when the handler runs.
  thread.OnTerminate = [this](TThread* t) {
    if (t == createThread_.get() && addPending_) {
      addPending_ = false;
      AddPendingDone(t);
    } else {
      ThreadDone(t);
    }
  };
  idle_ = false;
  thread.Start();
}

void TPicturelist::HandOverReadPictures(std::vector<std::unique_ptr<TPictureObject>>& Made) {
  if (Made.empty()) return;
  std::lock_guard<std::mutex> lock(readyLock_);
  for (auto& picture : Made) ready_.push_back(std::move(picture));
}

void TPicturelist::TakeReadPictures() {
  std::vector<std::unique_ptr<TPictureObject>> ready;
  {
    std::lock_guard<std::mutex> lock(readyLock_);
    ready.swap(ready_);
  }
  for (auto& picture : ready) AddReadPicture(std::move(picture));
}

qintptr TPicturelist::HandleMessage(int msg, qintptr wParam) {
  // Every notice counts the pictures made before it.
  if (msg == WM_LOADPROGRESS || msg == WM_LOADDONE || msg == WM_FIRSTPAGEREADY) TakeReadPictures();
  switch (msg) {
    case WM_LOADPROGRESS:
      if (OnProgress) OnProgress(int(wParam));
      return 1;
    case WM_LOADDONE:
      if (OnLoaded) OnLoaded(int(wParam));
      return 1;
    case WM_FIRSTPAGEREADY:
      if (OnFirstPageReady) OnFirstPageReady(int(wParam));
      return 1;
    case WM_ADDPENDING: {
      QStringList files = std::move(PendingFiles);
      PendingFiles.clear();
      if (files.isEmpty())
        idle_ = true;  // nothing starts: the list is idle again
      else
        CreatePictures(files);
      return 1;
    }
    default: return 0;
  }
}

void TPicturelist::ImportFromFile(const QString& FileName, int ThumbSize, const QString& AlbumFolder,
                                  std::function<void(TPictureObject&)> ToListUnits, TAlbumHead&& Head) {
  readThread_.reset();
  importConversion_ = std::move(ToListUnits);
  importing_ = true;
  LoadFromFile(FileName, ThumbSize, AlbumFolder, &Head);
  importing_ = false;
}

void TPicturelist::LoadFromFile(const QString& FileName, int ThumbSize, const QString& AlbumFolder) {
  LoadFromFile(FileName, ThumbSize, AlbumFolder, nullptr);
}

void TPicturelist::LoadFromFile(const QString& FileName, int ThumbSize, const QString& AlbumFolder, TAlbumHead&& Head) {
  LoadFromFile(FileName, ThumbSize, AlbumFolder, &Head);
}

void TPicturelist::LoadFromFile(const QString& FileName, int ThumbSize, const QString& AlbumFolder, TAlbumHead* Head) {
  // The previous reader may still use what changes here.
  readThread_.reset();
  if (!importing_) importConversion_ = nullptr;
  this->FileName = FileName;
  // The thumbnail index is read meanwhile, on another core, for the reader to take.
  store_->PrepareIndex(ThumbFolder);
  // Read once: the reader takes the head over, caps the count by the pictures named, and
  // parses the rest of the file in its own thread once the first page is announced.
  TAlbumHead head = Head ? std::move(*Head) : ReadAlbumHead(FileName);
  const THashIniFile& ini = *head.Ini;
  const int number = ini.ReadInteger("Pictures", "Number", 0);
  // An album read into the open one takes that album's units, thumbnail style and colour.
  if (!importing_) {
    SetPretty(ini.ReadBool("Thumbs", "Pretty", true));
    SetScaled(ini.ReadBool("Pages", "Scaled", true));
    SetHighlightColor(ini.ReadInteger("Colors", "ThumbHighLight", 0x00D000));
  }
  // Without a store (no thumbs folder, or a CD without one) thumbnails go to strips.
  GetThumbFile();
  this->ThumbSize = std::clamp(ThumbSize, 30, 180);
  PerStrip = std::max(1, Floor(180.0 / this->ThumbSize));
  CountInStrip = PerStrip;
  readThread_ = std::make_unique<TReadThread>(this, std::move(head), AlbumFolder, number);
  StartThread(*readThread_);
}

void TPicturelist::CreatePictures(const QStringList& Files) {
  if (Files.isEmpty()) return;
  GetThumbFile();
  WaitForThreads();
  createThread_.reset();
  addPending_ = false;
  createThread_ = std::make_unique<TCreateThread>(this, Files);
  StartThread(*createThread_);
}

void TPicturelist::AddPictures(const QStringList& Files) {
  if (Files.isEmpty()) return;
  if (!idle_ && createThread_ && !createThread_->Finished()) {
    addPending_ = true;
    PendingFiles = Files;
    return;
  }
  CreatePictures(Files);
}

void TPicturelist::SetThumbSize(int Size) {
  ThumbSize = std::clamp(Size, 30, 180);
  if (Count() == 0) return;
  GetThumbFile();
  WaitForThreads();
  PerStrip = std::max(1, Floor(180.0 / ThumbSize));
  CountInStrip = PerStrip;
  StripY = 0;
  Strips.clear();
  for (auto& picture : pictures_) {
    picture->Thumb.Strip.reset();
    picture->Thumb.ThumbFile = nullptr;
    picture->Thumb.RecordIndex = -1;
  }
  newThumbsThread_.reset();
  newThumbsThread_ = std::make_unique<TNewThumbsThread>(this);
  StartThread(*newThumbsThread_);
}

void TPicturelist::WaitForThreads() {
  for (TThread* thread : {static_cast<TThread*>(readThread_.get()), static_cast<TThread*>(createThread_.get()),
                          static_cast<TThread*>(newThumbsThread_.get())}) {
    if (!thread) continue;
    thread->SetPriority(tpNormal);
    thread->WaitFor();
  }
}

void TPicturelist::TerminateThreads() {
  for (TThread* thread : {static_cast<TThread*>(readThread_.get()), static_cast<TThread*>(createThread_.get()),
                          static_cast<TThread*>(newThumbsThread_.get())}) {
    if (!thread) continue;
    thread->SetPriority(tpNormal);
    thread->Terminate();
  }
}

void TPicturelist::ThreadDone(TThread* Sender) {
  TakeReadPictures();
  idle_ = true;
  const QString error = Sender ? Sender->FatalException() : QString();
  const bool reading = Sender && Sender == readThread_.get();
  // A read that did not come to its end, stopped or failed, left the list without pictures
  // the album file has: a save must not shorten the album unasked.
  if (reading && !readThread_->ReachedEnd()) LoadIncomplete = true;
  if (!error.isEmpty()) LastThreadError = error;
  if (destroying_) return;
  if (!error.isEmpty()) {
    QString text = "Loading stopped because of an error: " + error;
    if (reading)
      text += "\n\nOnly " + QString::number(Count()) +
              " pictures of the album could be read. Saving the album now would leave out the others.";
    // Shown from the event loop, not inside the thread's end: the thread is done by then.
    QTimer::singleShot(0, hidden_.get(), [this, text] { GetDialogs().MessageDlg(text, mtError, mbOK); });
  }
  if (Sender && !Sender->Terminated()) PostMessage(hidden_.get(), WM_LOADDONE, Count(), 0);
  if (!NotifyClassName.isEmpty()) {
    QByteArray name = NotifyClassName.toLatin1();
    if (QObject* window = FindWindowByClass(name.constData())) PostMessage(window, WM_RUNDEFERRED, 0, 0);
  }
}

void TPicturelist::AddPendingDone(TThread* Sender) {
  // A stopped add, or a list on its way out, does not start the waiting files.
  if (destroying_ || (Sender && Sender->Terminated())) {
    PendingFiles.clear();
    ThreadDone(Sender);
    return;
  }
  PostMessage(hidden_.get(), WM_ADDPENDING, 0, 0);
}

}  // namespace velmora
