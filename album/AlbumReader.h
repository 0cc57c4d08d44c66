#pragma once
// Reading the picture and page sections of an album file into a TPicturelist, as steps
// the album loader runs one after the other: the pages first, then each picture.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "album/AlbumScan.h"

class QIODevice;

namespace velmora {

class THashIniFile;
class TIniFileBytes;
class TPicturelist;
class TPictureObject;
class TPage;

// The number of pictures an album file holds: its "Number", but never more than the
// pictures it names, so a hostile count is neither shown nor read.
int AlbumPictureCount(const THashIniFile& Ini);
// The number of music files likewise: "Music" "NumFiles", never more than the files named.
int AlbumMusicCount(const THashIniFile& Ini);

// The rotation code the album stores for picture n ("Pictures" "Rotation<n>"); 0 when it
// names none or one the suite does not know.
uint8_t StoredPictureRotation(const THashIniFile& Ini, int n);

// What a preview shows of an album file: its "Number" (-1 when absent or unreadable) and
// the paths (resolved against the album's folder) and descriptions (line breaks back) of
// the first min(Number, MaxShown) pictures.
struct AlbumPreview {
  int Number = -1;
  QStringList Files;
  QStringList Descriptions;
};

// Reads an album's preview from In (the album file at AlbumPath) as far as it has to: an
// album written by the suite names its count and first pictures near the top of its
// [Pictures] section, so a file of a hundred thousand pictures is read for a few lines.
// The keys mean what they mean to the album reader (the first of a repeated key stands,
// names ignore ASCII case); their text is taken as UTF-8 where it is valid, else as
// Windows-1252. False when Cancelled (asked every few thousand lines) said stop.
bool ReadAlbumPreview(QIODevice& In, const QString& AlbumPath, int MaxShown, AlbumPreview& Out,
                      const std::function<bool()>& Cancelled = {});

// An album file read for its first page. A large album's file takes as long to parse as
// the rest of the opening before the first page; the head keeps every key but the
// numbered keys of pictures and pages past the first kHeadNumbers, which a page can be
// shown without, and answers for every key it keeps exactly as the whole file does.
struct TAlbumHead {
  static constexpr int kHeadNumbers = kAlbumHeadNumbers;
  std::unique_ptr<THashIniFile> Ini;
  // The whole file, for the parse that the later pictures and pages wait for.
  std::unique_ptr<TIniFileBytes> File;
  // The [Pictures] keys beginning with "File" in the whole file, counted as the whole
  // file's ini would count them.
  int FileKeys = 0;
  // AlbumPictureCount of the whole file.
  int PictureCount() const;

  TAlbumHead();
  TAlbumHead(TAlbumHead&&) noexcept;
  TAlbumHead& operator=(TAlbumHead&&) noexcept;
  ~TAlbumHead();
};

// Reads FileName as THashIniFile does (raising as it does); a missing file gives an empty
// head.
TAlbumHead ReadAlbumHead(const QString& FileName);
// Starts the threads a large album's head is read on, ahead of the first album opened, so
// that its first page does not wait for them to start (a large one's read starts them
// otherwise).
void PrepareAlbumHeadReading();
// The same, read in Stretches stretches at once, each on a thread of its own (1: on this
// thread alone); the first form splits a large file as its size says.
TAlbumHead ReadAlbumHead(const QString& FileName, int Stretches);

// What an album file says of its picture n: its path (resolved against AlbumFolder), and
// the keys its picture is made with, as read (the placement not yet held to a page).
struct TAlbumPictureValues {
  QString Path, Description, CopyrightName;
  uint8_t Rotation = 0, DescAlignment = 0;
  float Sharpen = 1, Left = 0, Top = 0, Width = 0, Height = 0;
  float DescLeft = 0, DescTop = 0, DescWidth = 0;
  bool NeedsLayout = true, DisplayCopyright = false;
};
// Only reads Ini: threads may read the values of different pictures from one ini at once.
TAlbumPictureValues ReadAlbumPictureValues(const THashIniFile& Ini, int n, const QString& AlbumFolder);

class TAlbumReader {
 public:
  // Opens its own ini object on FileName (the loader thread must not share one).
  // Number is the picture count already read by the list; it is capped by the "File"
  // keys present, so a hostile count cannot make the loader run away.
  TAlbumReader(TPicturelist& Owner, const QString& FileName, const QString& AlbumFolder, int Number);
  // Takes over a head the caller has already read (and no longer uses), so the file is
  // not read a second time. The rest of the file is parsed when a key past the head is
  // first wanted, or when ReadWholeFile says so.
  TAlbumReader(TPicturelist& Owner, TAlbumHead Head, const QString& AlbumFolder, int Number);
  ~TAlbumReader();

  int Number() const { return number_; }
  // Parses the whole file now, if that has not been done.
  void ReadWholeFile();
  bool WholeFileRead() const { return wholeFileRead_; }

  // Page count and album title, then the pages, going on where the last call stopped,
  // until the pages hold the picture at list index UpToPicture (by default all of them);
  // once every page is read, pictures past the last get a page of their own. ReadPages
  // adds them to the list at once; ReadPageValues only reads them (at most MaxPages), so
  // the loader's worker reads a large album's pages and the main thread adds them with
  // AddPages, in the order read.
  void ReadPages(int UpToPicture = std::numeric_limits<int>::max());
  std::vector<TPage> ReadPageValues(int UpToPicture = std::numeric_limits<int>::max(),
                                    int MaxPages = std::numeric_limits<int>::max());
  // Main thread. Last: these are the last pages the file gives, so the list now takes
  // room for the pictures.
  void AddPages(std::vector<TPage> Pages, bool Last);
  bool PagesRead() const { return pagesRead_; }

  // The decoded path of picture n (1-based), its rotation code, and the list's Pretty.
  QString PicturePath(int n);
  uint8_t RotationOf(int n);
  bool Pretty() const;
  // Makes picture n from its keys for the given path (its thumbnail too); the list
  // takes it with AddReadPicture, in the main thread.
  std::unique_ptr<TPictureObject> MakePicture(int n, const QString& Path);
  // The same from its values read beforehand (ReadAlbumPictureValues of WholeIni).
  std::unique_ptr<TPictureObject> MakePicture(int n, const QString& Path, TAlbumPictureValues Values);
  TAlbumPictureValues PictureValues(int n);
  // The whole file's ini once it is read, nil before: it changes no more, and other threads
  // may read it (ReadAlbumPictureValues) for as long as the reader lives.
  const THashIniFile* WholeIni() const;
  const QString& AlbumFolder() const { return albumFolder_; }
  // Number of pictures the list held before this read.
  int FirstIndex() const { return firstIndex_; }


 private:
  // The ini that holds the keys numbered n: the head while it does.
  const THashIniFile& IniFor(int n);

  TPicturelist& owner_;
  std::unique_ptr<THashIniFile> ini_;
  std::unique_ptr<TIniFileBytes> wholeFile_;  // until it is parsed
  bool wholeFileRead_ = true;
  QString albumFolder_;
  // The unit system the file's placements are in (an imported file may use the other one).
  bool fileScaled_ = true;
  int number_ = 0;
  int firstIndex_ = 0;  // pictures already in the list when the read began
  QString albumTitle_;
  bool titleOnEachPage_ = false;
  // Where ReadPages stopped.
  bool pagesBegun_ = false, pagesRead_ = false, roomTaken_ = false;
  int pageCount_ = 0, nextPage_ = 0, pageStart_ = 0;
};

}  // namespace velmora
