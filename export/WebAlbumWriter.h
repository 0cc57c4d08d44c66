#pragma once
// What one writing of a web album is asked for, and the files it leaves: everything is
// made in a staging folder beside the main file first: the new support folder, whole,
// with the unchanged picture files of the old one linked in. Then one exchange of the two
// folders and one rename of the main file put the new album in place, so a reader of the
// main file meets the old album or the new one, never a mix; a cancelled or failed writing
// (a full disk, a read-only folder) leaves the previous web album as it was. The support
// folder keeps a list of the files this writer made there, with a key of what each was
// made from; a new writing keeps the picture files whose key has not changed, and carries
// every other entry of the folder that is not on that list (the user's own) over into
// the new folder.
//
// A writing in progress is noted in a record folder (WritingRecords.h), so that what a killed writing left
// (its staging folder, or the old folder it had just exchanged out) is removed at the
// program's next start, with the user's own entries moved back where they were.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "export/WritingRecords.h"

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

// Ends what writings of dead processes left, as their records say; the records of
// writings still running are left alone. Returns how many were ended.
int RemoveDeadWebWritings(const QString& RecordFolder);

class WebAlbumOutput {
 public:
  // RecordFolder: where this writing is noted while it runs (see above); empty: nowhere,
  // and a staging folder left beside the main file is taken for a dead writing's.
  explicit WebAlbumOutput(const QString& MainFile, const QString& RecordFolder = QString());
  ~WebAlbumOutput();  // aborts a writing not committed
  WebAlbumOutput(const WebAlbumOutput&) = delete;
  WebAlbumOutput& operator=(const WebAlbumOutput&) = delete;

  QString SupportFolder() const { return support_; }
  QString StagingFolder() const { return staging_; }
  QString MainName() const { return mainName_; }  // without extension
  bool SupportFolderExists() const;

  // Makes an empty staging folder and reads the list of the support folder; false with
  // Error when the folder beside the main file cannot be written, or when another writing
  // of the same album is running.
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

  // Links the kept files into the staging folder and writes the list there, exchanges it
  // with the support folder and writes the main file (in the order that keeps what the
  // main file on disk names present at every moment), moves the user's own entries over
  // and removes the old folder. False with Error when the switch could not be made; the
  // staging folder is removed either way.
  bool Commit(QString& Error);
  void Abort();

 private:
  struct Entry {
    QByteArray Key;
    qint64 Size = -1;
  };
  bool LinkKeptFiles(QString& Error);
  bool WriteList(QString& Error);
  bool Switch(QString& Error);
  void ReleaseRecord(bool Finished);

  QString mainFile_, mainName_, support_, staging_, records_;
  QString oldAt_;      // where the old support folder went by the switch
  WritingRecord record_;  // the record of this writing, locked while it runs
  QHash<QString, Entry> old_;
  QHash<QString, QByteArray> written_;  // staged and kept, with their keys
  QStringList staged_;
  QByteArray mainText_;
  bool begun_ = false;
};

}  // namespace velmora
