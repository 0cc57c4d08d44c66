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

// Saving may write FileName: it does not exist yet, or it is an album.
bool MayWriteAlbum(const QString& FileName);

}  // namespace velmora
