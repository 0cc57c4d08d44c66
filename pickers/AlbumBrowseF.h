#pragma once
// TAlbumBrowser: the album content preview of the open-album dialog. It lists the first 30
// pictures of the album file under the cursor with file name, thumbnail and description,
// then a "......" row that stands for the rest. Its thumbnails come from a TThumblist whose
// workers (TAlbumThread) take a picture's thumbnail from the open album's store when that
// store holds it, and decode the picture otherwise.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include "album/AlbumReader.h"
#include "pickers/Thumblist.h"

class QLabel;
class QTableView;

namespace velmora {

class AlbumThumbStore;
class ScreenInfo;
class THashIniFile;
class TThumbFile;

// One row of the preview; Index is the picture's place in the thumb list, -1 for the
// filler row.
struct TAlbItemData {
  QString FileName;
  QString Description;
  int Index = -1;
};

class TAlbumThread : public TMakeThumbsThread {
 public:
  // Store: the open album's thumbnail store, read only; nil or closed makes this a plain
  // thumbnail thread. The store must outlive the thread.
  explicit TAlbumThread(AlbumThumbStore* Store);
  ~TAlbumThread() override;

  // The album's store when it is open and its file exists; nil otherwise.
  TThumbFile* AlbumStore = nullptr;

 protected:
  void MakeThumb(const QString& FileName, TBitmap* Bitmap, bool& Ok) override;

 private:
  // Read from its file by the worker on first use (it can be large), used by it alone.
  QString albumIndexName_;
  std::unique_ptr<THashIniFile> AlbumIndex;
  bool indexOpened_ = false;
};

class AlbumRowsModel;
class TAlbumPreviewThread;
struct AlbumPreviewHandOff;

// The part of Text that a cell of Lines lines can show when a line holds at most Chars
// characters: the first Lines lines (broken at line feeds, CR LF or CR), up to the first
// that runs past Chars, which is cut there; with an ellipsis where anything was cut. This is what the preview lays out, so that a
// description of megabytes costs no more than the lines it shows.
QString PreviewCellText(const QString& Text, int Lines, int Chars);

class TAlbumBrowser : public QWidget {
  Q_OBJECT
 public:
  // TempFolder holds the preview's thumbnail cache (it must exist); the cache files are
  // deleted with the preview. AlbumStore: the open album's store, or nil.
  TAlbumBrowser(QWidget* Parent, const ScreenInfo& Screen, const QString& TempFolder,
                AlbumThumbStore* AlbumStore = nullptr);
  ~TAlbumBrowser() override;

  // Shows the album at Path; a missing file, or one that is not an ".alb" album, shows
  // nothing. The album is read by a worker, as far as the preview needs; its rows come
  // when it is done.
  void SetAlbumFile(const QString& Path);
  const QString& AlbumFile() const { return albumFile_; }
  // True while the album chosen last is being read.
  bool Reading() const { return reading_; }

  // Pictures shown at most; the rest stand behind one filler row.
  static constexpr int kMaxShown = 30;
  static constexpr int kTextMargin = 4;
  // The thumbnail height for a screen this high (19/240 of it, to the nearest pixel).
  static int ThumbHeightFor(int ScreenHeight);
  int ThumbHeight() const { return thumbHeight_; }

  TThumblist& Thumbs() { return *thumbs_; }
  const QStringList& Descriptions() const { return descriptions_; }
  const std::vector<TAlbItemData>& Rows() const { return rows_; }
  QTableView* VDT() const { return vdt_; }

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  friend class AlbumRowsModel;
  friend class AlbumRowsDelegate;
  void SetRows(std::vector<TAlbItemData> Rows);
  void VDTResize();
  void ShowPreview(quint64 Generation, bool Readable, const AlbumPreview& Preview);
  void DropReader();

  QString albumFile_;
  int thumbHeight_ = 80;
  int scrollBarWidth_ = 17;
  std::unique_ptr<TThumblist> thumbs_;
  // The read of the album chosen last; replaced reads are handed over, never waited for.
  std::unique_ptr<TAlbumPreviewThread> reader_;
  std::shared_ptr<AlbumPreviewHandOff> handOff_;
  quint64 generation_ = 0;
  bool reading_ = false;
  QStringList descriptions_;
  std::vector<TAlbItemData> rows_;
  QLabel* label_ = nullptr;
  QTableView* vdt_ = nullptr;
  AlbumRowsModel* model_ = nullptr;
};

}  // namespace velmora
