#include "album/Picturelist.h"
#include "foundations/ExifOrientation.h"
#include "album/AlbumThumbStore.h"

#include <algorithm>
#include <array>

#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/ThumbFile.h"
#include "album/LoaderThreads.h"
#include "album/SlabPool.h"
#include "platform/Messages.h"
#include "platform/Exception.h"
#include "platform/Rounding.h"

namespace velmora {

// ---------------------------------------------------------------- rotation codes

namespace {
// Where each corner of the picture ends up, per rotation code.
constexpr std::array<const char*, 8> kCorners = {"1234", "2341", "4123", "3412", "2143", "4321", "1432", "3214"};
}  // namespace

uint8_t ComposeRotation(uint8_t current, uint8_t operation) {
  if (current > 7 || operation > 7) return 0;
  char composed[5] = {};
  for (int i = 0; i < 4; ++i) composed[i] = kCorners[current][kCorners[operation][i] - '1'];
  for (uint8_t code = 0; code < 8; ++code)
    if (std::equal(composed, composed + 4, kCorners[code])) return code;
  return 0;
}

// ---------------------------------------------------------------- thumb state

void ThumbState::SetHighlightColor(TColor color) {
  HighlightColor = color;
  HighlightLighter = LighterColor(color);
  HighlightDarker = DarkerColor(color);
}

void ThumbState::SetFocused(bool focused) {
  if (focused && Picture && Picture->Owner) Picture->Owner->UnfocusOthers(this);
  Focused = focused;
}

// ---------------------------------------------------------------- picture

TPictureObject::TPictureObject(const QString& Description, bool NoThumb, uint8_t Rotation, TPicturelist* Owner,
                               std::shared_ptr<TBitmap> Strip, bool Pretty, int StripTop, int ThumbSize, int Index,
                               const QString& FileName)
    : ThumbSize(ThumbSize), Owner(Owner), NoThumb(NoThumb), Rotation(Rotation > 7 ? 0 : Rotation) {
  Thumb.Picture = this;
  Thumb.Strip = std::move(Strip);
  Thumb.StripTop = StripTop;
  Thumb.Pretty = Pretty;
  Thumb.SetHighlightColor(DarkerColor(clLime));
  SetIndex(Index);
  SetFileName(FileName);
  this->NoThumb = false;
  SetDescription(Description);
}

namespace {
// AddressSanitizer watches each object of its own allocator only: there the pictures keep
// theirs, so that a picture used after it was freed is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooledPictures = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooledPictures = false;
#else
constexpr bool kPooledPictures = true;
#endif
#else
constexpr bool kPooledPictures = true;
#endif

SlabPool& PicturePool() {
  // Never destroyed: a picture may be freed by another static's destructor. From 64 KiB
  // (some two hundred pictures) to a megabyte a chunk.
  static SlabPool* pool = new SlabPool(sizeof(TPictureObject), std::size_t(64) << 10, std::size_t(1) << 20);
  return *pool;
}
}  // namespace

void* TPictureObject::operator new(std::size_t Size) {
  if (!kPooledPictures || Size != sizeof(TPictureObject)) return ::operator new(Size);
  return PicturePool().Take();
}

void TPictureObject::operator delete(void* Picture, std::size_t Size) {
  if (!kPooledPictures || Size != sizeof(TPictureObject)) return ::operator delete(Picture);
  PicturePool().Give(Picture);
}

TPictureObject::~TPictureObject() {
  if (Owner) Owner->OnPictureFreed(this);
  if (Owner) Owner->ForgetThumb(&Thumb);
}

void TPictureObject::SetIndex(int index) {
  Index = index;
  Thumb.Tag = index;
}

QString TPictureObject::GetCaption() const {
  // Made for every picture an album reads: one string, its room taken once.
  const QString number = QString::number(Index + 1);
  const QStringView name = QStringView(FileName).mid(LastPathSeparator(FileName) + 1);
  QString caption;
  caption.reserve(number.size() + name.size() + 4);
  caption.append(u'[').append(number).append(u"]  ").append(name);
  return caption;
}

void TPictureObject::SetFileName(const QString& name) {
  FileName = name;
  captionText_ = GetCaption();
  ThumbIndexSession index(Owner);
  if (!NoThumb) MakeThumb();
}

void TPictureObject::SetDescription(const QString& text) {
  Description = text;
  captionColor_ = (!text.isEmpty() && text != ExtractFileNameNoExt(FileName)) ? clBlue : clBlack;
}

void TPictureObject::SetSharpen(float value) {
  if (value == Sharpen) return;
  Sharpen = std::clamp(value, 1.0f, 5.0f);
}

void TPictureObject::SetRotation(uint8_t code) {
  if (code == Rotation || code > 7) return;
  Rotation = code;
  Width = 0;
  NeedsLayout = true;
  DiscardThumb();
  ThumbIndexSession index(Owner);
  MakeThumb();
}

void TPictureObject::TakeFileRotation(const QString& File) { Rotation = ExifRotationOf(File); }

int TPictureObject::GetRotatedWidth() const {
  bool quarter = Rotation == 1 || Rotation == 2 || Rotation == 6 || Rotation == 7;
  return quarter ? OriginalHeight : OriginalWidth;
}

int TPictureObject::GetRotatedHeight() const {
  bool quarter = Rotation == 1 || Rotation == 2 || Rotation == 6 || Rotation == 7;
  return quarter ? OriginalWidth : OriginalHeight;
}

bool TPictureObject::GetScaled() const { return Owner ? Owner->Scaled : true; }

int TPictureObject::GetPageIndex() const { return Owner ? Owner->PageOfPicture(Index) : -1; }

void TPictureObject::DiscardThumb() {
  TThumbFile* store = Thumb.ThumbFile;
  if (store && Thumb.RecordIndex >= 0 && Thumb.RecordIndex < store->Count()) {
    store->SetTag(Thumb.RecordIndex, 0);
    Thumb.RecordIndex = -1;
  }
}

// ---------------------------------------------------------------- list

TPicturelist::TPicturelist(int Capacity) {
  pictures_.reserve(size_t(std::max(Capacity, 0)));
  ownStore_ = std::make_unique<AlbumThumbStore>();
  store_ = ownStore_.get();
  hidden_ = std::make_unique<MessageWindow>();
  hidden_->Handler = [this](int msg, qintptr wParam, qintptr) { return HandleMessage(msg, wParam); };
  SetSlideColor(SlideColor);
  PerStrip = std::max(1, Floor(180.0 / ThumbSize));
  CountInStrip = PerStrip;
}

TPicturelist::~TPicturelist() {
  destroying_ = true;
  readThread_.reset();
  createThread_.reset();
  newThumbsThread_.reset();
  ready_.clear();
  pages_.clear();
  selection_.clear();
  pictures_.clear();
  Strips.clear();
  hidden_.reset();
}

TPictureObject* TPicturelist::GetPicture(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(QString("List index out of bounds (%1)").arg(Index));
  return pictures_[size_t(Index)].get();
}

TPage* TPicturelist::GetPage(int Index) const {
  if (Index < 0 || Index >= GetPageCount()) throw EListError(QString("List index out of bounds (%1)").arg(Index));
  return pages_[size_t(Index)].get();
}

int TPicturelist::PageOfPicture(int Index) const {
  // Pages are ordered by their first picture: binary search.
  auto it = std::upper_bound(pages_.begin(), pages_.end(), Index,
                             [](int i, const std::unique_ptr<TPage>& p) { return i < p->FirstPicture; });
  if (it == pages_.begin()) return -1;
  const TPage& page = **(it - 1);
  return (Index >= page.FirstPicture && Index <= page.LastPicture()) ? int(it - 1 - pages_.begin()) : -1;
}

std::unique_ptr<TPage> TPicturelist::NewPage() const { return std::make_unique<TPage>(); }

void TPicturelist::RenumberPages() {
  for (size_t i = 0; i < pages_.size(); ++i) pages_[i]->PageIndex = int(i);
}

void TPicturelist::RenumberPictures(int from) {
  for (int i = std::max(from, 0); i < Count(); ++i) pictures_[size_t(i)]->SetIndex(i);
}

TPage* TPicturelist::AddPage() {
  auto page = NewPage();
  page->FirstPicture = pages_.empty() ? 0 : pages_.back()->End();
  page->PageIndex = GetPageCount();
  pages_.push_back(std::move(page));
  return pages_.back().get();
}

void TPicturelist::DeleteLastPage() {
  if (!pages_.empty()) pages_.pop_back();
}

void TPicturelist::EnsureStrip(double widthFactor) {
  if (CountInStrip < PerStrip && !Strips.empty()) return;
  Strips.push_back(std::make_shared<TBitmap>(Round(widthFactor * ThumbSize), 180, pf24bit));
  CountInStrip = 0;
  StripY = 0;
}

void TPicturelist::CountIntoStrip(const TPictureObject& Picture) {
  // Only a thumbnail drawn into the list's last strip takes room there; a stored one or
  // the shared cross of a missing picture takes none.
  if (Picture.Thumb.Stored() || Strips.empty() || Picture.Thumb.Strip != Strips.back()) return;
  StripY += Picture.Thumb.ImageHeight;
  ++CountInStrip;
}

std::unique_ptr<TPictureObject> TPicturelist::MakeNewPicture(const QString& Description, const QString& FileName) {
  EnsureStrip();
  // A photo the camera stored on its side is added turned upright; from then on the
  // album's code is the only turn it gets.
  auto picture = std::make_unique<TPictureObject>(Description, false, ExifRotationOf(FileName), this, Strips.back(),
                                                  Pretty, StripY, ThumbSize, Count(), FileName);
  picture->Thumb.SetHighlightColor(HighlightColor);
  CountIntoStrip(*picture);
  return picture;
}

TPictureObject* TPicturelist::AddMadePicture(std::unique_ptr<TPictureObject> Picture) {
  AddPage();
  return AddReadPicture(std::move(Picture));
}

TPictureObject* TPicturelist::AddReadPicture(std::unique_ptr<TPictureObject> Picture) {
  TPictureObject* added = Picture.get();
  AppendPicture(std::move(Picture));
  if (selection_.empty()) AddToSelection(&added->Thumb);
  return added;
}

TPictureObject* TPicturelist::AddPicture(const QString& Description, const QString& FileName) {
  return AddMadePicture(MakeNewPicture(Description, FileName));
}

void TPicturelist::AppendPicture(std::unique_ptr<TPictureObject> Picture) {
  if (!Picture) return;
  Picture->SetIndex(Count());
  pictures_.push_back(std::move(Picture));
}

void TPicturelist::InsertPicture(int Index, std::unique_ptr<TPictureObject> Picture) {
  if (Index < 0 || Index > Count() || !Picture) return;
  Picture->Owner = this;
  if (Index == Count()) {
    AddPage();
    Picture->SetIndex(Index);
    pictures_.push_back(std::move(Picture));
    return;
  }
  int p = PageOfPicture(Index);
  Assert(p >= 0, "Assertion failure");
  TPage& page = *pages_[size_t(p)];
  if (Index != page.FirstPicture) {
    auto rest = NewPage();
    rest->FirstPicture = Index;
    rest->PictureCount = page.End() - Index;
    page.PictureCount = Index - page.FirstPicture;
    pages_.insert(pages_.begin() + p + 1, std::move(rest));
    ++p;
  }
  // pages_[p] now starts at Index: the new one-picture page goes in front of it.
  auto single = NewPage();
  single->FirstPicture = Index;
  single->PictureCount = 1;
  pages_.insert(pages_.begin() + p, std::move(single));
  for (size_t j = size_t(p) + 1; j < pages_.size(); ++j) ++pages_[j]->FirstPicture;
  RenumberPages();
  pictures_.insert(pictures_.begin() + Index, std::move(Picture));
  RenumberPictures(Index);
}

std::unique_ptr<TPictureObject> TPicturelist::RemovePicture(int Index) {
  if (Index < 0 || Index >= Count()) return nullptr;
  int p = PageOfPicture(Index);
  if (p >= 0) {
    --pages_[size_t(p)]->PictureCount;
    for (size_t j = size_t(p) + 1; j < pages_.size(); ++j) --pages_[j]->FirstPicture;
    if (pages_[size_t(p)]->PictureCount <= 0) {
      pages_.erase(pages_.begin() + p);
      RenumberPages();
    }
  }
  std::unique_ptr<TPictureObject> picture = std::move(pictures_[size_t(Index)]);
  pictures_.erase(pictures_.begin() + Index);
  RenumberPictures(Index);
  return picture;
}

void TPicturelist::ExchangePictures(int I, int J) {
  if (I < 0 || J < 0 || I >= Count() || J >= Count() || I == J) return;
  std::swap(pictures_[size_t(I)], pictures_[size_t(J)]);
  pictures_[size_t(I)]->SetIndex(I);
  pictures_[size_t(J)]->SetIndex(J);
  SortSelection();
}

void TPicturelist::ExtendPage(int P) {
  if (P < 0 || P >= GetPageCount()) return;
  TPage& page = *pages_[size_t(P)];
  if (page.End() >= Count()) return;
  ++page.PictureCount;
  if (P == GetPageCount() - 1) return;
  TPage& next = *pages_[size_t(P) + 1];
  if (next.PictureCount <= 1) {
    // The following pages each move one place forward with all their settings.
    pages_.erase(pages_.begin() + P + 1);
    RenumberPages();
  } else {
    ++next.FirstPicture;
    --next.PictureCount;
    if (next.PictureCount == 1) pictures_[size_t(next.FirstPicture)]->NeedsLayout = true;
  }
}

void TPicturelist::ShrinkPage(int P) {
  if (P < 0 || P >= GetPageCount()) return;
  TPage& page = *pages_[size_t(P)];
  if (page.PictureCount <= 1) return;
  --page.PictureCount;
  // The new one-picture page takes the settings of the page that followed, which also
  // stays as it was one place further on.
  std::unique_ptr<TPage> single = P + 1 < GetPageCount() ? std::make_unique<TPage>(*pages_[size_t(P) + 1]) : NewPage();
  single->FirstPicture = page.End();
  single->PictureCount = 1;
  int moved = single->FirstPicture;
  pages_.insert(pages_.begin() + P + 1, std::move(single));
  RenumberPages();
  if (moved < Count()) pictures_[size_t(moved)]->NeedsLayout = true;
}

void TPicturelist::SplitOrMergePage(int I) {
  if (I < 0 || I >= Count() - 1) return;
  int p = PageOfPicture(I);
  if (p < 0) return;
  TPage& page = *pages_[size_t(p)];
  if (I != page.LastPicture()) {
    // Break after I. Only the picture ranges shift towards the end; page settings stay
    // with their positions, and the new last record gets the defaults.
    page.PictureCount = I - page.FirstPicture + 1;
    pages_.push_back(NewPage());
    for (size_t j = pages_.size() - 1; j >= size_t(p) + 2; --j) {
      pages_[j]->FirstPicture = pages_[j - 1]->FirstPicture;
      pages_[j]->PictureCount = pages_[j - 1]->PictureCount;
    }
    TPage& after = *pages_[size_t(p) + 1];
    after.FirstPicture = I + 1;
    int end = size_t(p) + 2 < pages_.size() ? pages_[size_t(p) + 2]->FirstPicture : Count();
    after.PictureCount = end - after.FirstPicture;
    RenumberPages();
    return;
  }
  if (p == GetPageCount() - 1) return;
  TPage& next = *pages_[size_t(p) + 1];
  int e = std::min(next.PictureCount, 4 - page.PictureCount);
  if (e <= 0) return;
  page.PictureCount += e;
  if (next.PictureCount - e > 0) {
    next.FirstPicture = page.End();
    next.PictureCount -= e;
  } else {
    for (size_t j = size_t(p) + 1; j + 1 < pages_.size(); ++j) {
      pages_[j]->FirstPicture = pages_[j + 1]->FirstPicture;
      pages_[j]->PictureCount = pages_[j + 1]->PictureCount;
    }
    pages_.pop_back();
  }
  for (int i = page.FirstPicture; i < page.End() && i < Count(); ++i) pictures_[size_t(i)]->NeedsLayout = true;
}

// ---------------------------------------------------------------- selection

void TPicturelist::SortSelection() {
  std::stable_sort(selection_.begin(), selection_.end(), [](auto* a, auto* b) { return a->Tag < b->Tag; });
}

bool TPicturelist::IsSelected(const ThumbState* Thumb) const {
  return std::find(selection_.begin(), selection_.end(), Thumb) != selection_.end();
}

void TPicturelist::AddToSelection(ThumbState* Thumb) {
  if (!Thumb || IsSelected(Thumb)) return;
  selection_.push_back(Thumb);
  SortSelection();
  Thumb->SetMarked(true);
  if (selection_.size() == 1) {
    Thumb->SetFocused(true);
  } else {
    for (ThumbState* t : selection_) t->Focused = false;
  }
}

void TPicturelist::Deselect(ThumbState* Thumb) {
  auto it = std::find(selection_.begin(), selection_.end(), Thumb);
  if (it == selection_.end()) return;
  selection_.erase(it);
  Thumb->SetMarked(false);
  Thumb->Focused = false;
  if (selection_.size() == 1) selection_.front()->SetFocused(true);
}

void TPicturelist::DeselectAll() {
  while (!selection_.empty()) Deselect(selection_.back());
}

void TPicturelist::SelectThumb(ThumbState* Thumb) {
  if (!Thumb || (selection_.size() == 1 && selection_.front() == Thumb)) return;
  DeselectAll();
  AddToSelection(Thumb);
}

ThumbState* TPicturelist::GetSelected(int I) const {
  return (I >= 0 && I < GetSelectedCount()) ? selection_[size_t(I)] : nullptr;
}

int TPicturelist::GetSelectedIndex() const { return selection_.empty() ? -1 : selection_.front()->Tag; }

ThumbState* TPicturelist::GetSelectedThumb() const { return selection_.empty() ? nullptr : selection_.front(); }

void TPicturelist::UnfocusOthers(const ThumbState* Keep) {
  for (auto& picture : pictures_)
    if (&picture->Thumb != Keep) picture->Thumb.Focused = false;
}

void TPicturelist::ForgetThumb(const ThumbState* Thumb) {
  auto it = std::find(selection_.begin(), selection_.end(), Thumb);
  if (it != selection_.end()) selection_.erase(it);
}

// ---------------------------------------------------------------- settings

void TPicturelist::SetHighlightColor(TColor Colour) {
  if (Colour == HighlightColor) return;
  HighlightColor = Colour;
  for (auto& picture : pictures_) picture->Thumb.SetHighlightColor(Colour);
}

void TPicturelist::SetSlideColor(TColor Colour) {
  SlideColor = Colour;
  SlideColorLighter = LighterColor(Colour);
  SlideColorDarker = DarkerColor(Colour);
}

void TPicturelist::SetPretty(bool Flag) {
  if (Flag == Pretty) return;
  Pretty = Flag;
  for (auto& picture : pictures_) {
    picture->DiscardThumb();
    picture->Thumb.Pretty = Flag;
  }
}

// ---------------------------------------------------------------- invariants

QString TPicturelist::CheckInvariants() const {
  int expected = 0;
  for (int p = 0; p < GetPageCount(); ++p) {
    const TPage& page = *pages_[size_t(p)];
    if (page.PageIndex != p) return QString("page %1 has PageIndex %2").arg(p).arg(page.PageIndex);
    if (page.PictureCount < 1) return QString("page %1 is empty").arg(p);
    if (page.FirstPicture != expected)
      return QString("page %1 starts at %2, expected %3").arg(p).arg(page.FirstPicture).arg(expected);
    expected = page.End();
  }
  if (expected != Count()) return QString("pages cover %1 of %2 pictures").arg(expected).arg(Count());
  for (int i = 0; i < Count(); ++i) {
    const TPictureObject& picture = *pictures_[size_t(i)];
    if (picture.Index != i || picture.Thumb.Tag != i) return QString("picture %1 is numbered %2").arg(i).arg(picture.Index);
  }
  for (size_t k = 1; k < selection_.size(); ++k)
    if (selection_[k - 1]->Tag > selection_[k]->Tag) return "selection is not sorted";
  return {};
}

}  // namespace velmora
