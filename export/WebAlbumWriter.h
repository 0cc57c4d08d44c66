#pragma once
// What one writing of a web album is asked for, and the files it leaves: everything is
// made in a staging folder beside the main file first and moved into the support folder
// only when all of it was written, so a cancelled or failed writing (a full disk, a
// read-only folder) leaves the previous web album as it was. The support folder keeps a
// list of the files this writer made there, with a key of what each was made from; a new
// writing keeps the picture files whose key has not changed, and removes only files of
// that list that it no longer writes, never anything else in the folder.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace velmora {

// One writing of a web album, as the wizard or a command chooses it.
struct WebAlbumJob {
  QString MainFile;  // full path of the ".htm" or ".html" main file
  // The exit button's link: relative to the support folder or an "http://" address;
  // empty: a "Back.html" the user can edit is written.
  QString BackLink;
  // Entry p + 1 names picture p's page image and thumbnail (without extension); a
  // missing or empty entry gives "Image" and "th_Image" with the number padded to 3.
  QStringList ImageNames, ThumbNames;
  int Quality = 64;
  bool Sharpen = false;
  bool UseOriginalJpegs = true;
  bool PlayMusic = false;
  int FirstPage = 0;
  int LastPage = -1;  // -1: the album's last page
  // Ask before writing into a support folder that exists already (not for the preview,
  // whose folder is the program's own).
  bool AskBeforeReplacing = true;
};

// The name of picture Index's page image and thumbnail under Job's lists.
QString WebImageName(const WebAlbumJob& Job, int Index);
QString WebThumbName(const WebAlbumJob& Job, int Index);

// The list of files kept in the support folder.
extern const char* const kWebManifestName;

class WebAlbumOutput {
 public:
  explicit WebAlbumOutput(const QString& MainFile);
  ~WebAlbumOutput();  // aborts a writing not committed
  WebAlbumOutput(const WebAlbumOutput&) = delete;
  WebAlbumOutput& operator=(const WebAlbumOutput&) = delete;

  QString SupportFolder() const { return support_; }
  QString StagingFolder() const { return staging_; }
  QString MainName() const { return mainName_; }  // without extension
  bool SupportFolderExists() const;

  // Makes an empty staging folder and reads the list of the support folder; false with
  // Error when the folder beside the main file cannot be written.
  bool Begin(QString& Error);
  // True when the support folder holds Name as the list says, made from Key: it is kept.
  bool Unchanged(const QString& Name, const QByteArray& Key) const;
  // Name stays as it is in the support folder, with its key.
  void Keep(const QString& Name);
  // Name was written into the staging folder (made from Key).
  void Staged(const QString& Name, const QByteArray& Key = QByteArray());
  // Writes Bytes as Name into the staging folder; false with Error on failure.
  bool WriteStaged(const QString& Name, const QByteArray& Bytes, QString& Error);
  // Copies a file into the staging folder as Name; false with Error on failure.
  bool CopyStaged(const QString& Source, const QString& Name, QString& Error);
  // Writes the main file's text (kept in memory until Commit).
  void SetMainText(const QByteArray& Bytes) { mainText_ = Bytes; }

  // Moves the staged files into the support folder, removes the files of the old list
  // that were not written again, writes the list, then the main file. False with Error
  // when something could not be moved; the staging folder is removed either way.
  bool Commit(QString& Error);
  void Abort();

 private:
  struct Entry {
    QByteArray Key;
    qint64 Size = -1;
  };
  QString mainFile_, mainName_, support_, staging_;
  QHash<QString, Entry> old_;
  QHash<QString, QByteArray> written_;  // staged and kept, with their keys
  QStringList staged_;
  QByteArray mainText_;
  bool begun_ = false;
};

}  // namespace velmora
