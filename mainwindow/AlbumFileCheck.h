#pragma once
// Whether a file is an album: opening takes only albums, and saving never replaces a file
// that is something else (a photo named on the command line, a text file).
#include <QString>

namespace velmora {

// An album is a file named ".alb" or ".~alb" (the backup; either in any case), or ini
// text of at most kMaxUnnamedAlbumBytes that holds the picture list's sections
// ("Pictures" or "Pages"). A missing file, a folder or a special file is none.
bool IsAlbumFile(const QString& FileName);
constexpr qint64 kMaxUnnamedAlbumBytes = 64 * 1024 * 1024;

// What keeps FileName from being read as an album, as the message the user is shown, which
// ends "and was not " + Done; empty when it may be read. A file that is not there gives
// "File not found". Only the start of the file is looked at: an album is text with a
// section near its top, so binary data or text without sections are told from albums there.
QString AlbumFileProblem(const QString& FileName, const QString& Done);
constexpr qint64 kAlbumHeadBytes = 64 * 1024;

// Saving may write FileName: it does not exist yet, or it is an album.
bool MayWriteAlbum(const QString& FileName);

}  // namespace velmora
