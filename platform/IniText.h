#pragma once
// Text of ini-format files as bytes on disk. We write UTF-8; a file that is not valid
// UTF-8 was written by the Windows programs in their ANSI code page and is read as
// Windows-1252, so albums made there open with their accents intact.
#include <QByteArray>
#include <QString>

namespace velmora {

bool IsValidUtf8(const char* data, qsizetype size);
QString DecodeWindows1252(const char* data, qsizetype size);
// UTF-8 when valid (a leading byte-order mark dropped), else Windows-1252.
QString DecodeIniText(const QByteArray& bytes);
QByteArray EncodeIniText(const QString& text);

}  // namespace velmora
