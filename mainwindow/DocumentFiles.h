#pragma once
// File steps of the album document that need no window: the album name of a file, copies
// that replace their target safely, the recent-files list's removals and the decimal
// separator an album file was written with.
#include <QChar>
#include <QString>

#include "mainwindow/SettingsFile.h"

namespace velmora {

class THashIniFile;

// "Holiday.alb" gives "Holiday": the file name cut before the first occurrence of its
// extension; a name without extension (or one that is only an extension) is whole.
QString AlbumNameOf(const QString& FileName);

// Both names reach the same existing file (also through links or another spelling).
bool IsSameFile(const QString& A, const QString& B);

// Both names are one name in the file system's tree (links not followed).
bool IsSameName(const QString& A, const QString& B);

// Copies Source over Target: the new content is written beside Target and renamed over
// it, so a failed copy leaves Target as it was. Refuses to copy a file onto itself, and
// anything but a regular file (a folder, a pipe, a device). False with Error set when
// nothing was copied.
bool CopyFileOver(const QString& Source, const QString& Target, QString& Error);

// Keeps the file Source as it is now under the name Backup, replacing an older backup.
// Source (or, when it is a link, the file it leads to) is about to be replaced by a rename
// (never rewritten in place), so the backup is a second name of that file where the file
// system allows it, else a copy; never a link. Refuses when both are one name; false with
// Error set when no backup was made.
bool KeepBackup(const QString& Source, const QString& Backup, QString& Error);

// Where the open-album dialog starts: the folder of the last album (OpenPath, without its
// trailing separator) while it is there, else the user's default album folder, else the
// Pictures folder.
QString OpenDialogFolder(const QString& OpenPath, const QString& DefaultAlbumFolder);

// Drops slot Slot (1..8); the later entries move up and slot 8 becomes empty.
void RemoveRecentFile(RecentFileList& Files, int Slot);

// The separator the album's floats were written with: [General] DecimalSeparator when
// it is '.' or ',', else Startup.
QChar AlbumDecimalSeparator(const THashIniFile& Ini, QChar Startup);

}  // namespace velmora
