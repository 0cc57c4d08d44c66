#pragma once
// TOpenAlbumDialog: choosing an album file while seeing what it holds. A file picker showing
// albums and their backups on the left, the content preview of the album under the cursor
// on the right.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QSplitter;
class QWidget;

namespace velmora {

class AlbumThumbStore;
class ScreenInfo;
class TAlbumBrowser;
class TFilePicker;

class TOpenAlbumDialog : public QDialog {
  Q_OBJECT
 public:
  // TempFolder holds the preview's thumbnail cache; AlbumStore is the open album's store
  // (or nil), from which pictures already known take their thumbnails.
  TOpenAlbumDialog(QWidget* Parent, const ScreenInfo& Screen, const QString& TempFolder,
                   AlbumThumbStore* AlbumStore = nullptr);
  ~TOpenAlbumDialog() override;

  // The album file chosen: the first selected file of the picker, empty without one.
  QString SelectedFile() const;
  // Shows Folder in the picker; false when it is not a folder.
  bool BrowseTo(const QString& Folder);

  TFilePicker* FilePicker1() const { return filePicker_; }
  TAlbumBrowser* AlbumBrowser1() const { return albumBrowser_; }

  // The picker's selection changed: the preview shows the first selected album.
  void FilePicker1VelexChange();

 private:
  TFilePicker* filePicker_ = nullptr;
  TAlbumBrowser* albumBrowser_ = nullptr;
  QPushButton* openButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace velmora
