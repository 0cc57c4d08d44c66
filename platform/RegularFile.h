#pragma once
// OpenRegularFd for Qt's files: the file is opened only when it is a regular file of at
// most maxBytes, without ever waiting (see RegularFd.h).
#include <QFile>
#include <QString>

#include "platform/RegularFd.h"

namespace velmora {

// Opens path into file for reading (or as Mode says: ReadWrite makes a missing file). On
// refusal returns false and why says what is wrong with the file in plain words: "not a
// regular file", "the file is too large", or the system's reason ("No such file or
// directory"); refused tells which (FdRefusal::NotRegular: a FIFO, a device, a folder).
bool OpenRegularFile(QFile& file, const QString& path, qint64 maxBytes, QString& why,
                     QIODevice::OpenMode Mode = QIODevice::ReadOnly, FdRefusal* refused = nullptr);

// Asks the system to read path (its first maxBytes, all of it for 0) into the page cache in
// the background, when it is a regular file; a hint that never waits for the bytes and never
// fails.
void ReadAheadFile(const QString& path, qint64 maxBytes = 0);

// The words for a refusal of OpenRegularFd.
QString RefusalText(const RegularFd& refused);

}  // namespace velmora
