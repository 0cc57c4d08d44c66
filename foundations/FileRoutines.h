#pragma once
// Free functions on file names, folders and stored text shared by the album model, the
// main window, the exporters and the CD wizard.
//
// Paths in memory are native Linux paths with "/" separators; a folder given "with its
// trailing separator" ends in "/". Two routines define stored formats:
//  - "*rel*" marks a path stored relative to a base folder. Its rest keeps "\" between
//    components, so albums made here open on Windows and albums made there open here.
//  - "(*|*)" stands for a line break inside one ini value.
#include <QString>

namespace velmora {

// The marker at the start of a stored relative path.
inline constexpr const char* RelativePathPrefix = "*rel*";
// The token that stands for a line break inside one ini value.
inline constexpr const char* LineBreakToken = "(*|*)";

// Relative false: Path unchanged. Relative true: "*rel*" followed by Path relative to the
// folder part of BaseDir (the text after BaseDir's last "/" is ignored like a file name),
// components joined by "\" ("*rel*..\Photos\a.jpg"). Components compare case-sensitively;
// "." and ".." inside both folder parts are resolved textually first.
// When Path or the folder part of BaseDir is not absolute (this covers an empty one and a
// Windows path such as "C:\x\a.jpg" kept from an old album), there is no common root to
// walk from: the result is "*rel*" followed by Path unchanged, which decodes back to Path
// when Path is absolute or a Windows drive path.
// A Linux file name that itself holds "\" does not survive the round trip, since "\" is
// the stored separator.
QString EncodeFilePath(const QString& Path, const QString& BaseDir, bool Relative);

// A Stored value that begins with "*rel*" (case-sensitive, first character): WasRelative
// true and the rest, with "\" and "/" both taken as separators, resolved textually against
// the folder part of BaseDir ("." and ".." folded). An absolute rest ("/x/a.jpg") stays
// absolute; an empty rest gives "". A rest that is a Windows drive or network path
// ("C:\x\a.jpg", "\\srv\x\a.jpg") is returned unchanged: no Linux file has that name when
// read as a path, so it simply reads as a missing file. With an empty or relative BaseDir
// the result stays relative to it. Any other Stored value is returned unchanged,
// WasRelative false. Never changes the process's current folder, and BaseDir need not
// exist.
QString DecodeFilePath(const QString& Stored, const QString& BaseDir, bool& WasRelative);

// Every CR LF pair, and every lone CR or lone LF, becomes "(*|*)".
QString EncodeLineBreaks(const QString& Text);
// Every "(*|*)" becomes CR LF; a text that held the token itself comes back as a break.
QString DecodeLineBreaks(const QString& Text);

// Decimal text of Value with "0" put in front until it is at least Digits characters
// long; a minus sign counts as a character and the zeros go before it ((-5, 3) gives
// "0-5"), so use it for values that are never negative.
QString IntToStrPadded(int Value, int Digits);

// False for an empty Name, for one holding a character below 32, or one holding any of
// < > : " / \ | ; * ?  -- true otherwise.
bool IsValidFileName(const QString& Name);

// The file name part of Path (after the last "/" or "\", or after the colon of a
// drive-letter prefix "C:") without its extension (the text from the name's last ".");
// a name without "." is returned whole.
QString ExtractFileNameNoExt(const QString& Path);

// The folder part of Path (up to and including the last "/" or "\", or a drive-letter
// prefix's colon) without its trailing separator: "C:\Pics\a.jpg" gives "C:\Pics",
// "C:\a.jpg" gives "C:", "a.jpg" gives "". A file directly in the Linux root folder
// ("/a.jpg") gives "/", since an empty text would read as "no folder".
QString ExtractFolder(const QString& Path);

// Index of the last "/" or "\" in Path (albums from Windows use either); -1 when there is
// none.
qsizetype LastPathSeparator(const QString& Path);

// Size in bytes; 0 when the file does not exist (or is a folder). A file that exists but
// cannot be opened for reading throws EFileError.
qint64 FileSizeByName(const QString& FileName);

// Deletes the folder Dir with all its contents, silently and for good (no trash).
// Refuses (returns false, deletes nothing) an empty or relative path, "/", the user's home
// folder or any folder that holds it, whatever spelling cleans or resolves to those, and
// a Dir that is itself a symbolic link. Symbolic links inside the tree are removed as
// links; their targets are never touched. True only when Dir existed as a folder and is
// gone afterwards.
bool DeleteDirectory(const QString& Dir);

// DeleteDirectory, and when that succeeded the folder is made again, empty (one level).
// A folder that did not exist is not created.
void RecreateDirectory(const QString& Dir);

// Full path of the program that the desktop associates with the document's type: the
// type comes from the shared MIME database (by name, and by content when the file
// exists); the default application from the mimeapps.list files of the XDG config and
// data folders, else the first one the mimeinfo.cache files name; the program is the
// first word of the application's Exec line, searched on PATH when it is not absolute.
// Parent types are tried when the type itself has no application. Empty when none is
// found. Runs no process.
QString FindExecutableFor(const QString& Document);

// The folder that holds the installed programs, "/usr/bin" (the Linux counterpart of the
// Windows program-files folder); never fails.
QString GetProgramFilesDir();

}  // namespace velmora
