#pragma once
// Text of ini-format files as bytes on disk. New files are UTF-8; a file that is not valid
// UTF-8 was written by the Windows programs in their ANSI code page and is read as
// Windows-1252, so albums made there open with their accents intact, and it is written
// back that way while every character still has a Windows-1252 byte.
#include <QByteArray>
#include <QString>

namespace velmora {

// How a file's text is held on disk, so that it can be written back the same way.
enum class IniEncoding { Utf8, Utf8WithBom, Windows1252 };

bool IsValidUtf8(const char* data, qsizetype size);
QString DecodeWindows1252(const char* data, qsizetype size);
// UTF-8 with a leading byte-order mark, UTF-8, else Windows-1252.
IniEncoding DetectIniEncoding(const char* data, qsizetype size);
// UTF-8 when valid (a leading byte-order mark dropped), else Windows-1252.
QString DecodeIniText(const QByteArray& bytes);
QByteArray EncodeIniText(const QString& text);

// Byte-level conversions for text kept as UTF-8 in memory.
QByteArray Windows1252ToUtf8(const char* data, qsizetype size);
// False, and Out unspecified, when a character has no Windows-1252 byte. Data must be
// valid UTF-8.
bool Utf8ToWindows1252(const char* data, qsizetype size, QByteArray& Out);

}  // namespace velmora
