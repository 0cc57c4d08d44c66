#pragma once
// Records of writings in progress (a web album, a CD folder), kept in a folder under the
// settings folder: one small file per writing, locked while the writing runs, naming the
// path it works on and the phase it has reached. A writing that ends removes its record;
// the record of one that was killed stays unlocked, and the program's next start ends
// what that writing left, as its record says.
//
// A record holds one phase byte, a line break, the path and an end mark; the phase is
// rewritten in place, so a kill leaves the old phase or the new, and a record cut short
// by a kill names nothing.
#include <QString>
#include <QStringList>
#include <functional>

namespace velmora {

// The names in Folder, sorted; none when a link or anything but a folder stands there.
QStringList EntriesOfFolder(const QString& Folder);

// The folder of the records, under the settings folder.
QString WritingRecordFolder(const QString& SettingsFolder);

// One writing's record, locked while this object holds it.
class WritingRecord {
 public:
  WritingRecord() = default;
  ~WritingRecord() { Release(false); }
  WritingRecord(const WritingRecord&) = delete;
  WritingRecord& operator=(const WritingRecord&) = delete;

  enum class Take { Taken, Busy, Failed };
  // Opens (or makes) the record of Kind for Path in Folder, and locks it. Busy: a running
  // writing (this process's included) holds it. The folder is made when missing.
  Take Open(const QString& Folder, const QString& Kind, const QString& Path);
  bool IsOpen() const { return fd_ >= 0; }

  // What the record says; false when it names nothing (new, or cut short).
  bool Read(char& Phase, QString& Path) const;
  bool Write(char Phase, const QString& Path);
  bool WritePhase(char Phase);
  // Lets go of the record; Finished removes it.
  void Release(bool Finished);

 private:
  friend int EndDeadWritings(const QString&, const QString&, const std::function<bool(char, const QString&)>&);
  Take Lock(const QString& File);

  int fd_ = -1;
  QString file_;
};

// Ends the writings of Kind in Folder whose process has gone: End gets each dead record's
// phase and path and says whether what that writing left is gone; its record is then
// removed. Records of running writings are left alone. The number ended.
int EndDeadWritings(const QString& Folder, const QString& Kind, const std::function<bool(char Phase, const QString& Path)>& End);

}  // namespace velmora
