#pragma once
// The album in memory: the ordered pictures, the pages that group them, the selection and
// the strips that hold thumbnails kept outside the store.
//
// The model never touches widgets. The thumbnail controls, captions, slide frames and page
// labels are made and touched in the GUI thread only; they show the state kept here
// (ThumbState, the picture's caption text and colour, the page label's caption), so the
// model can be filled by the loader threads and tested without a window. Which menu a
// thumbnail offers is the showing view's choice, not the model's. Views and windows learn
// of changes through the list's notifiers, any number of them at once, each listening
// through a Subscription that ends with it.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "foundations/TransitionTypes.h"
#include "platform/Bitmap.h"
#include "platform/Colors.h"
#include "platform/Notifier.h"

class QObject;

namespace velmora {

class AlbumThumbStore;
class Dialogs;
class MessageWindow;
class TCreateThread;
class TNewThumbsThread;
class TReadThread;
class TThread;
class THashIniFile;
struct TIniSectionLines;
struct TAlbumHead;
class TThumbFile;
class TPicturelist;
class TPictureObject;

// What a thumbnail control shows. Its Tag is the picture index.
struct ThumbState {
  TPictureObject* Picture = nullptr;
  int Tag = 0;
  std::shared_ptr<TBitmap> Strip;  // nil when the thumbnail lives in the store
  int StripTop = 0;
  int ImageWidth = 0;   // the thumbnail without padding
  int ImageHeight = 0;
  int Padding = 0;      // blank columns on each side of a portrait thumbnail
  bool Pretty = false;
  TThumbFile* ThumbFile = nullptr;
  int RecordIndex = -1;  // -1 when not stored
  TColor HighlightColor = 0;
  TColor HighlightLighter = 0;
  TColor HighlightDarker = 0;
  bool Focused = false;
  bool Marked = false;

  // Drawn from the store when it has a record there, else from its strip.
  bool Stored() const { return ThumbFile != nullptr && RecordIndex >= 0; }
  void SetHighlightColor(TColor color);
  // Focusing one thumb unfocuses every other thumb of the same list.
  void SetFocused(bool focused);
  void SetMarked(bool marked) { Marked = marked; }
};

// Albums on a CD: the store is opened read-only, the index never written, tags never
// changed, and every picture is looked up under the section "Images\".
bool CDAlbumMode();
void SetCDAlbumMode(bool on);
// Where a thumbnail index keeps FileName: its folder with the trailing separator and its
// name, escaped where the ini text could misread them; CDSection puts every picture under
// the CD's one section.
void ThumbIndexNameOf(const QString& FileName, bool CDSection, QString& Section, QString& Key);
// The 80 x 60 cross that stands for a missing or unreadable picture.
const TBitmap& MissingPictureBitmap();
// The thumbnail of a missing picture as all of them share it, one bitmap per size and
// drawing: Thumbnail the first time it is asked for at that size.
std::shared_ptr<TBitmap> SharedPlaceholder(const TBitmap& Thumbnail, bool Pretty);
// The screen height pictures are loaded for; set by the main window at start (worker
// threads must not ask the screen themselves).
int LoadingScreenHeight();
void SetLoadingScreenHeight(int height);

// Reads a window background, which is tiled at its own size: as it is, unless it is a
// picture far larger than the ShownHeight rows it can ever show (a 15000 x 11000 PNG),
// which is reduced as it is decoded to no fewer than ShownHeight rows, waiting for its
// share of the process's decode budget. Throws EPictureError as ReadPicture does.
void ReadBackgroundPicture(const QString& FileName, int ShownHeight, TBitmap& Out);

// Writes Source turned by the rotation code into Target (24 bits).
void ApplyRotation(TBitmap* Source, TBitmap* Target, int Code);
// Whether the rotation code turns the picture by a quarter (width and height swap).
bool IsQuarterTurn(int code);

// A thumbnail made from its file, before it goes to the store or a strip: the part of
// making a thumbnail that needs no list state, so the loader can run it ahead.
struct PreparedThumb {
  bool Valid = false;
  QString FileName;
  uint8_t Rotation = 0;
  int ThumbSize = 0;
  bool Pretty = false;
  TBitmap Thumbnail;
  int ImageWidth = 0, ImageHeight = 0, Padding = 0;
  int OriginalWidth = 0, OriginalHeight = 0;
  qint64 FileSize = 0;
  bool NotStorable = false;
  // The file is gone: the thumbnail is the cross every missing picture shares.
  bool Placeholder = false;
};
PreparedThumb PrepareThumbnail(TPictureObject& Picture);

// One look at a picture file: whether it is there and, for a JPEG, its size from the frame
// header. The loader asks both of every picture (is it missing, does its stored thumbnail
// still fit); one look answers both, with one open of the file.
struct PictureProbe {
  QString FileName;
  bool Exists = false;
  bool Sized = false;  // a JPEG frame header gave Width and Height
  int Width = 0, Height = 0;
  // Where the thumbnail index keeps the file (ThumbIndexNameOf), when Named: the loader
  // looks it up twice a picture, and the name was most of a lookup's cost.
  bool Named = false;
  QString IndexSection, IndexKey;
  // The record the index named for the file when Recorded: looked up ahead, before the
  // index had taken IndexWrites writes (AlbumThumbStore::IndexWrites); after a later write
  // it is looked up again.
  bool Recorded = false;
  int Record = -1;
  int IndexWrites = 0;
};
PictureProbe ProbePicture(const QString& FileName);
// The widest thumbnail made at ThumbSize: wider pictures are letterboxed within it, so a
// panorama or a 32767 x 1 strip stays a thumbnail the store and the light table can hold.
constexpr int kMaxThumbAspect = 8;
int MaxThumbWidth(int ThumbSize);
// With CameraThumb, a JPEG's own camera thumbnail stands in for decoding the picture where
// it can (ExifThumbnailUsable): far cheaper than any decode of a camera picture.
PreparedThumb PrepareThumbnail(const QString& FileName, uint8_t Rotation, int ThumbSize, bool Pretty,
                               bool CameraThumb = false);

// Rotation codes: 0 as taken, 1 quarter turn right, 2 quarter turn left, 3 half turn,
// 4 mirrored left to right, 5 flipped top to bottom, 6 right then flipped, 7 left then flipped.
uint8_t ComposeRotation(uint8_t current, uint8_t operation);

class TPictureObject {
 public:
  TPictureObject(const QString& Description, bool NoThumb, uint8_t Rotation, TPicturelist* Owner,
                 std::shared_ptr<TBitmap> Strip, bool Pretty, int StripTop, int ThumbSize, int Index,
                 const QString& FileName);
  ~TPictureObject();
  TPictureObject(const TPictureObject&) = delete;
  TPictureObject& operator=(const TPictureObject&) = delete;
  // From a pool of their own (SlabPool): an album's reader makes them by the thousand.
  static void* operator new(std::size_t Size);
  static void operator delete(void* Picture, std::size_t Size);

  int Index = 0;
  ThumbState Thumb;
  QString FileName;
  QString Description;
  QString CopyrightName;
  bool DisplayCopyright = false;
  int ThumbSize = 100;
  int OriginalWidth = 0;
  int OriginalHeight = 0;
  qint64 FileSize = 0;
  TPicturelist* Owner = nullptr;
  bool NoThumb = false;
  uint8_t Rotation = 0;
  float Sharpen = 1.0f;
  float Left = 0, Top = 0, Width = 0, Height = 0;
  float DescLeft = 0, DescTop = 0, DescWidth = 0;
  uint8_t DescAlignment = 0;  // 0 left, 1 right, 2 centred
  bool NeedsLayout = true;
  // A thumbnail made for it may come from a JPEG's camera thumbnail (PrepareThumbnail).
  bool CameraThumb = false;

  // Keeps the thumb's Tag (and so the frames' Tags) in step with the position.
  void SetIndex(int index);
  void SetFileName(const QString& name);
  void SetDescription(const QString& text);
  void SetSharpen(float value);
  void SetRotation(uint8_t code);
  void Rotate(uint8_t operation) { SetRotation(ComposeRotation(Rotation, operation)); }
  void ClearRotation() { Rotation = 0; }
  // The turn the camera's tag in File asks for, as a picture added from File takes it;
  // nothing is remade. For a picture whose file was replaced or changed by an editor.
  void TakeFileRotation(const QString& File);

  int GetRotatedWidth() const;
  int GetRotatedHeight() const;
  bool GetScaled() const;
  int GetPageIndex() const;

  // "[n]  name.jpg": the text of the caption under the thumbnail (two blanks).
  QString GetCaption() const;
  const QString& CaptionText() const { return captionText_; }
  // Blue when the description says more than the file name, else black.
  TColor CaptionColor() const { return captionColor_; }

  // Forgets the stored thumbnail: its record becomes removable and is made again.
  void DiscardThumb();

  // --- thumbnails and loading
  // Takes the thumbnail from the store when a usable record is indexed for the file.
  bool FindCachedThumb();
  // Finds or makes the thumbnail; a made one goes to the store, else into the strip.
  void MakeThumb();
  // The picture decoded small enough for a thumbnail, rotated; false and NotStorable
  // set when it could not be read (Bitmap then holds the missing-picture cross).
  void MakeThumbBitmap(TBitmap* Bitmap, bool& NotStorable);
  // The whole picture (no cache) as 24 bits; reduced decoding for WantedHeight. With a
  // WantedWidth too, a JPEG is reduced only as far as both still cover (drawing).
  bool LoadPicture(TBitmap* Bitmap, bool Reduced, int WantedHeight, int WantedWidth = 0);
  // The picture as shown (rotated, sharpened) at Width x Height. Mode 0 plain stretch,
  // 1 smooth stretch, 2 box or triangle filter, 3 Lanczos3. False for an empty size.
  bool RenderBitmap(TBitmap* Bitmap, int Width, int Height, int Mode);
  int GetOriginalWidth();
  int GetOriginalHeight();
  qint64 GetFileSize();
  void ClearFileInfo();
  // The index section and key of this picture's file.
  QString IndexSection() const;
  QString IndexKey() const;

 private:
  // Appends the thumbnail to the store and the index; false (nothing kept) when either
  // refuses it.
  bool StoreThumbnail(TThumbFile& store, TBitmap& thumbnail);
  QString captionText_;
  TColor captionColor_ = clBlack;
};

class TPage {
 public:
  int FirstPicture = 0;
  int PictureCount = 1;
  int PageIndex = 0;
  bool MusicFade = false;
  TTransitionSet Transitions = TTransitionSet::Range(trTopBottom, trSpotFade);
  int TransitTime = 3000;
  int ShowTime = 8000;
  QString Title;

  int LastPicture() const { return FirstPicture + PictureCount - 1; }
  int End() const { return FirstPicture + PictureCount; }
  // The page-number label shows PageIndex + 1 and carries PageIndex as its Tag.
  QString LabelCaption() const { return QString::number(PageIndex + 1); }
};

using TCountEvent = Notifier<int>;
using TNotifyEvent = Notifier<>;

// Keeps a list's thumbnail index open while thumbnails are made and writes it back at the
// end, also when making one throws, so that no index stays open (and unwritten) after a
// failed change. Only the session that opened the index closes it: a picture made inside
// a loader's session leaves the loader's index open. A nil list makes an empty session.
class ThumbIndexSession {
 public:
  explicit ThumbIndexSession(TPicturelist* List);
  ~ThumbIndexSession() { Close(); }
  ThumbIndexSession(const ThumbIndexSession&) = delete;
  ThumbIndexSession& operator=(const ThumbIndexSession&) = delete;
  // Writes the index back now, before the session ends (idempotent).
  void Close();

 private:
  TPicturelist* list_;
  bool opened_;
};

class TPicturelist {
 public:
  explicit TPicturelist(int Capacity = 30);
  ~TPicturelist();
  TPicturelist(const TPicturelist&) = delete;
  TPicturelist& operator=(const TPicturelist&) = delete;

  // --- pictures and pages
  int Count() const { return int(pictures_.size()); }
  TPictureObject* GetPicture(int Index) const;  // throws on a bad index
  TPage* GetPage(int Index) const;               // throws on a bad index
  int GetPageCount() const { return int(pages_.size()); }
  // The page holding picture Index, -1 when none.
  int PageOfPicture(int Index) const;

  TPictureObject* AddPicture(const QString& Description, const QString& FileName);
  // AddPicture in two steps: the picture with its thumbnail (the loaders make it in their
  // thread), then its page and place in the list (always in the main thread).
  std::unique_ptr<TPictureObject> MakeNewPicture(const QString& Description, const QString& FileName);
  TPictureObject* AddMadePicture(std::unique_ptr<TPictureObject> Picture);
  // The reader's last step for a picture whose page already exists.
  TPictureObject* AddReadPicture(std::unique_ptr<TPictureObject> Picture);
  void InsertPicture(int Index, std::unique_ptr<TPictureObject> Picture);
  std::unique_ptr<TPictureObject> RemovePicture(int Index);
  void ExchangePictures(int I, int J);
  TPage* AddPage();
  void DeleteLastPage();
  void ExtendPage(int P);
  void ShrinkPage(int P);
  void SplitOrMergePage(int I);

  // Room for Count more pictures (a count already checked against the file).
  void ReservePictures(int Count) { pictures_.reserve(pictures_.size() + size_t(std::max(Count, 0))); }
  // Appends an already made picture at the end of the list (the reader's last step).
  void AppendPicture(std::unique_ptr<TPictureObject> Picture);

  // --- selection (kept sorted by Tag)
  void AddToSelection(ThumbState* Thumb);
  void Deselect(ThumbState* Thumb);
  void SelectThumb(ThumbState* Thumb);
  void DeselectAll();
  int GetSelectedCount() const { return int(selection_.size()); }
  ThumbState* GetSelected(int I) const;
  int GetSelectedIndex() const;
  ThumbState* GetSelectedThumb() const;
  bool IsSelected(const ThumbState* Thumb) const;

  // --- settings
  int ThumbSize = 100;
  TColor HighlightColor = 0x00D000;
  TColor SlideColor = 0xEEF2F1;
  TColor SlideColorLighter = 0;
  TColor SlideColorDarker = 0;
  bool Scaled = true;
  bool Pretty = false;
  QString ThumbFolder;
  QString FileName;  // the album file last read

  void SetHighlightColor(TColor Colour);
  void SetSlideColor(TColor Colour);
  void SetScaled(bool Flag) { Scaled = Flag; }
  void SetPretty(bool Flag);

  // --- thumbnail store and index
  // The store service this list uses: the one it was handed (the main window's, shared
  // with later lists) or, until then, one of its own. Handed before loading starts; the
  // handed store outlives the list.
  AlbumThumbStore& ThumbStore() const { return *store_; }
  void SetThumbStore(AlbumThumbStore* Store);
  // The index "Thumbs20.dat" while a loader or a single file change uses it; nil otherwise.
  THashIniFile* ThumbIndex() const;
  void SetThumbFolder(const QString& Folder);
  // The album store, opened on first need; nil without a thumbs folder (or when the
  // folder holds no usable store in CD album mode): thumbnails then go to strips.
  TThumbFile* GetThumbFile();
  void CloseThumbFile();
  void OpenThumbFile();
  QString ThumbFileName() const;
  QString ThumbIndexName() const;
  // Whether the store holds a thumbnail for the file that MakeThumb would take (no tag is
  // changed); loader thread or main thread, with the index open.
  bool HasUsableThumb(const QString& FileName, int ThumbSize, const PictureProbe* Probe = nullptr);
  // A thumbnail made ahead by the loader for the picture being made now (loader only).
  PreparedThumb* Prepared = nullptr;
  // The loader's look at the file of the picture being made now (loader only).
  const PictureProbe* Probe = nullptr;

  // --- strips of thumbnails not kept in the store
  std::vector<std::shared_ptr<TBitmap>> Strips;
  int PerStrip = 1;
  int CountInStrip = 1;
  int StripY = 0;
  // Starts a new strip when the last one is full; Width is round(1.5 x ThumbSize) when
  // adding and reading, round(1.6 x ThumbSize) when remaking.
  void EnsureStrip(double widthFactor = 1.5);
  // Counts a picture's thumbnail into the strip when it was not stored.
  void CountIntoStrip(const TPictureObject& Picture);

  // --- album file
  void SaveToIni(THashIniFile& Ini, bool RelativePaths, const QString& AlbumFolder) const;
  // What SaveToIni would add to Ini, as key lines for THashIniFile::UpdateFile, with the
  // floats in Ini's decimal separator: thousands of pictures are then written without a
  // key table growing for each. Raises the EIniFormat SaveToIni would raise.
  std::vector<TIniSectionLines> AlbumSectionLines(const THashIniFile& Ini, bool RelativePaths,
                                                  const QString& AlbumFolder) const;
  // Reads the list-wide keys and then the pictures and pages of FileName.
  void LoadFromFile(const QString& FileName, int ThumbSize, const QString& AlbumFolder);
  // The same with Head, the head of FileName read by a caller that took the album's
  // settings from it: a large album's head is then not read twice before its first page.
  void LoadFromFile(const QString& FileName, int ThumbSize, const QString& AlbumFolder, TAlbumHead&& Head);
  // Appends the pictures and pages of another album file. The list keeps its own
  // settings (units, thumbnail style, highlight colour); ToListUnits, when set, puts each
  // placement read into the list's units (in the reader's thread). Head is FileName's head,
  // read by the caller for the album's count, units and notation: the pictures read are
  // those of the file it counted, and a large album is not read twice.
  void ImportFromFile(const QString& FileName, int ThumbSize, const QString& AlbumFolder,
                      std::function<void(TPictureObject&)> ToListUnits, TAlbumHead&& Head);
  // What the running read does to each placement it reads; empty outside an import.
  const std::function<void(TPictureObject&)>& ImportConversion() const { return importConversion_; }

  // --- loader threads and their notices
  // User messages: to the main window, and to the list's hidden window.
  static constexpr int WM_RUNDEFERRED = 1088;
  static constexpr int WM_LOADPROGRESS = 1089;
  static constexpr int WM_LOADDONE = 1090;
  static constexpr int WM_FIRSTPAGEREADY = 1091;
  static constexpr int WM_ADDPENDING = 1096;

  bool GetIdle() const { return idle_; }
  bool Destroying() const { return destroying_; }
  // Class name of the window that gets WM_RUNDEFERRED when a loader ends.
  QString NotifyClassName;
  // The files waiting for the running add.
  QStringList PendingFiles;
  // Asks about missing picture files; the process default unless set.
  void SetDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
  Dialogs& GetDialogs() const;
  QObject* HiddenWindow() const;

  // Appends a picture for every file, in a thread. While an add runs, the files wait
  // for it (only the last waiting list is kept).
  void AddPictures(const QStringList& Files);
  void CreatePictures(const QStringList& Files);
  void SetThumbSize(int Size);
  void WaitForThreads();
  void TerminateThreads();
  // End handlers of the loader threads (main thread).
  void ThreadDone(TThread* Sender);
  void AddPendingDone(TThread* Sender);
  // A thread's exception text (also shown to the user); empty when none.
  QString LastThreadError;
  // Set when reading the album ended before its last picture (stopped, or on an error):
  // the list lacks pictures the file has, so a save asks IncompleteSaveQuestion first.
  bool LoadIncomplete = false;
  static QString IncompleteSaveQuestion();

  // --- events (raised in the main thread only); listen with Connect, which gives the
  // Subscription that ends the listening
  TNotifyEvent OnChange;
  TNotifyEvent OnThumbClick;
  TNotifyEvent OnPageLabelClick;
  TCountEvent OnFirstPageReady;
  TCountEvent OnProgress;
  TCountEvent OnLoaded;

  // Focus moves between the thumbs of one list.
  void UnfocusOthers(const ThumbState* Keep);
  // A picture being freed leaves the selection.
  void ForgetThumb(const ThumbState* Thumb);

  // Checks the structural invariants (pages cover the pictures in order, numbering); for
  // tests and for guarding loaded albums. Returns an empty string when all hold.
  QString CheckInvariants() const;

 private:
  // Head, when given, is taken over; else the file's head is read.
  void LoadFromFile(const QString& FileName, int ThumbSize, const QString& AlbumFolder, TAlbumHead* Head);
  void RenumberPages();
  void RenumberPictures(int from = 0);
  std::unique_ptr<TPage> NewPage() const;
  void SortSelection();

  std::vector<std::unique_ptr<TPictureObject>> pictures_;
  std::vector<std::unique_ptr<TPage>> pages_;
  std::vector<ThumbState*> selection_;
  bool idle_ = true;
  bool destroying_ = false;
  bool addPending_ = false;  // the running add's end starts PendingFiles
  Dialogs* dialogs_ = nullptr;
  std::unique_ptr<MessageWindow> hidden_;
  std::unique_ptr<AlbumThumbStore> ownStore_;
  AlbumThumbStore* store_ = nullptr;
  std::unique_ptr<TReadThread> readThread_;
  bool importing_ = false;
  std::function<void(TPictureObject&)> importConversion_;  // set only while no reader runs
  std::unique_ptr<TCreateThread> createThread_;
  std::unique_ptr<TNewThumbsThread> newThumbsThread_;
  void StartThread(TThread& thread);
  qintptr HandleMessage(int msg, qintptr wParam);
  // The reader's pictures on their way to the list: handed over in the reader thread,
  // taken in the main thread.
  std::mutex readyLock_;
  std::vector<std::unique_ptr<TPictureObject>> ready_;
  void HandOverReadPictures(std::vector<std::unique_ptr<TPictureObject>>& Made);
  void TakeReadPictures();
  // Opens the index when none is open; true when this call opened it.
  bool OpenThumbIndex();
  // Writes the index back (never in CD album mode) and closes it.
  void CloseThumbIndex();

  friend class ThumbIndexSession;
  friend class TReadThread;
  friend class TCreateThread;
  friend class TNewThumbsThread;

  // ---- for the light table's controls (album/LightTable)
 public:
  // Raised just before a picture that belongs to this list is freed, in the thread that
  // frees it, so that the controls showing it can go with it.
  Notifier<TPictureObject*> OnPictureFreed;
  // Sorts the selection by picture index again after pictures were moved.
  void ResortSelection() { SortSelection(); }
};

}  // namespace velmora
