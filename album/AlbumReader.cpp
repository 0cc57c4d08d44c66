#include "album/AlbumReader.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"

namespace velmora {

namespace {
// Counts the picture keys of [Pictures]: each picture has one "File n".
int CountFileKeys(const THashIniFile& ini) { return ini.CountKeysWithPrefix("Pictures", QLatin1StringView("File")); }

float FiniteOr(double value, float fallback) {
  float f = float(value);
  return std::isfinite(f) ? f : fallback;
}

// The count capped by the File keys present. An album names its pictures "File1" to
// "File<Number>": with a gap among them there are fewer File keys than Number, and the count
// is theirs; without one there are at least Number, and Number stands. So a hostile count
// costs no more than the keys the file holds, and counting them makes no string of each.
int CappedPictureCount(const THashIniFile& Ini, int Number) {
  if (Number <= 0) return 0;
  return std::min(Number, CountFileKeys(Ini));
}
}  // namespace

int AlbumPictureCount(const THashIniFile& Ini) {
  return CappedPictureCount(Ini, Ini.ReadInteger("Pictures", "Number", 0));
}

TAlbumReader::TAlbumReader(TPicturelist& Owner, const QString& FileName, const QString& AlbumFolder, int Number)
    : TAlbumReader(Owner, std::make_unique<THashIniFile>(FileName), AlbumFolder, Number) {}

TAlbumReader::TAlbumReader(TPicturelist& Owner, std::unique_ptr<THashIniFile> Ini, const QString& AlbumFolder,
                           int Number)
    : owner_(Owner), ini_(std::move(Ini)), albumFolder_(AlbumFolder) {
  number_ = CappedPictureCount(*ini_, Number);
  firstIndex_ = Owner.Count();
}

TAlbumReader::~TAlbumReader() = default;

void TAlbumReader::ReadPages(int UpToPicture) {
  THashIniFile& ini = *ini_;
  const int total = firstIndex_ + number_;
  if (!pagesBegun_) {
    pagesBegun_ = true;
    pageCount_ = ini.ReadInteger("Pages", "PageCount", number_);
    albumTitle_ = DecodeLineBreaks(ini.ReadString("General", "Title", ""));
    titleOnEachPage_ = ini.ReadBool("General", "Title on each page", false);
    owner_.ReservePictures(number_);
    pageStart_ = owner_.GetPageCount() > 0 ? owner_.GetPage(owner_.GetPageCount() - 1)->End() : 0;
  }
  if (pagesRead_) return;
  // The loop ends when the pictures run out: a hostile PageCount cannot make it spin.
  for (; nextPage_ < pageCount_ && pageStart_ < total && pageStart_ <= UpToPicture; ++nextPage_) {
    const int p = nextPage_;
    const QString n = QString::number(p);
    int count = ini.ReadInteger("Pages", "PicCount" + n, 1);
    if (count <= 0 || count > total - pageStart_) continue;
    TPage* page = owner_.AddPage();
    page->FirstPicture = pageStart_;
    page->PictureCount = count;
    // The album title stands on the first page (or on all) unless the page has its own.
    if (ini.ValueExists("Pages", "Title" + n))
      page->Title = DecodeLineBreaks(ini.ReadString("Pages", "Title" + n, QString()));
    else
      page->Title = (p == 0 || titleOnEachPage_) ? albumTitle_ : QString();
    page->ShowTime = ini.ReadInteger("Conductor", "Timing" + n, 8000);
    page->Transitions = TTransitionSet::FromMask(uint32_t(ini.ReadInteger("Transitions", "Enabled" + n, 2047)));
    page->TransitTime = ini.ReadInteger("Transitions", "Time" + n, 3000);
    page->MusicFade = ini.ReadBool("Conductor", "MusicFade" + n, false);
    pageStart_ += count;
  }
  if (nextPage_ < pageCount_ && pageStart_ < total) return;  // more pages to read later
  while (pageStart_ < total) {
    owner_.AddPage();
    ++pageStart_;
  }
  pagesRead_ = true;
}

QString TAlbumReader::PicturePath(int n) const {
  bool wasRelative = false;
  return DecodeFilePath(ini_->ReadString("Pictures", "File" + QString::number(n), ""), albumFolder_, wasRelative);
}

uint8_t TAlbumReader::RotationOf(int n) const {
  int rotation = ini_->ReadInteger("Pictures", "Rotation" + QString::number(n), 0);
  return uint8_t(rotation < 0 || rotation > 7 ? 0 : rotation);
}

bool TAlbumReader::Pretty() const { return ini_->ReadBool("Thumbs", "Pretty", true); }

std::unique_ptr<TPictureObject> TAlbumReader::MakePicture(int n, const QString& Path) {
  THashIniFile& ini = *ini_;
  const QString k = QString::number(n);
  QString description = DecodeLineBreaks(ini.ReadString("Pictures", "Desc" + k, ""));
  bool pretty = Pretty();
  uint8_t rotation = RotationOf(n);

  owner_.EnsureStrip();
  auto picture = std::make_unique<TPictureObject>(description, false, rotation, &owner_,
                                                  owner_.Strips.back(), pretty, owner_.StripY, owner_.ThumbSize,
                                                  firstIndex_ + n - 1, Path);
  TPictureObject& pic = *picture;
  // Kept as read; the renderer caps the strength when it uses it.
  pic.Sharpen = FiniteOr(ini.ReadFloat("Pictures", "Sharpen" + k, 1.0), 1.0f);
  pic.Left = FiniteOr(ini.ReadFloat("Pictures", "Left" + k, 0), 0);
  pic.Top = FiniteOr(ini.ReadFloat("Pictures", "Top" + k, 0), 0);
  pic.Width = FiniteOr(ini.ReadFloat("Pictures", "Width" + k, 0), 0);
  pic.Height = FiniteOr(ini.ReadFloat("Pictures", "Height" + k, 0), 0);
  float newLeft = FiniteOr(ini.ReadFloat("DescriptionSizing", "NewLeft" + k, -100000), -100000);
  float newTop = FiniteOr(ini.ReadFloat("DescriptionSizing", "NewTop" + k, -100000), -100000);
  pic.DescWidth = FiniteOr(ini.ReadFloat("DescriptionSizing", "Width" + k, 0), 0);
  pic.NeedsLayout = !(pic.Width != 0 && pic.Height != 0 && pic.DescWidth != 0);
  pic.DescLeft = newLeft;
  pic.DescTop = newTop;
  if (!pic.NeedsLayout && (newLeft < -99000 || newTop < -99000)) {
    // Older albums kept the description position as a fraction of the picture box
    // plus a fixed margin.
    long double left = ini.ReadFloat("DescriptionSizing", "Left" + k, 0);
    long double top = ini.ReadFloat("DescriptionSizing", "Top" + k, 0);
    pic.DescLeft = FiniteOr(double((static_cast<long double>(pic.Width) + 9.6L) * left), 0);
    pic.DescTop = FiniteOr(double((static_cast<long double>(pic.Height) + 9.6L) * top), 0);
  }

  bool includeAll = ini.ReadBool("CopyRight", "Include", false);
  QString nameForAll = ini.ReadString("CopyRight", "Name", "");
  pic.DisplayCopyright = includeAll || ini.ReadBool("Pictures", "DisplayCopyRight" + k, false);
  pic.CopyrightName = !nameForAll.isEmpty() ? nameForAll : ini.ReadString("Pictures", "Copyrightname" + k, "");
  int alignment = ini.ReadInteger("DescriptionSizing", "Alignment" + k, 0);
  pic.DescAlignment = uint8_t(alignment >= 0 && alignment <= 2 ? alignment : 0);

  pic.Thumb.SetHighlightColor(owner_.HighlightColor);
  owner_.CountIntoStrip(pic);
  return picture;
}

}  // namespace velmora
