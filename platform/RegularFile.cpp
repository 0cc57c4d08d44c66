#include "platform/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace velmora {

QString RefusalText(const RegularFd& refused) {
  switch (refused.Refusal) {
    case FdRefusal::NotRegular: return QStringLiteral("not a regular file");
    case FdRefusal::TooLarge: return QStringLiteral("the file is too large");
    case FdRefusal::System: return QString::fromLocal8Bit(std::strerror(refused.Error));
    case FdRefusal::None: break;
  }
  return {};
}

bool OpenRegularFile(QFile& file, const QString& path, qint64 maxBytes, QString& why, QIODevice::OpenMode Mode,
                     FdRefusal* refused) {
  const bool write = Mode & QIODevice::WriteOnly;
  int flags = write ? ((Mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY) | O_CREAT : O_RDONLY;
  if (write && (Mode & QIODevice::Truncate)) flags |= O_TRUNC;
  const RegularFd opened = OpenRegularFd(QFile::encodeName(path).constData(), maxBytes, flags);
  if (refused) *refused = opened.Refusal;
  if (opened.Fd < 0) {
    why = RefusalText(opened);
    return false;
  }
  // The name goes with the handle, for the messages that name the file.
  file.setFileName(path);
  if (file.open(opened.Fd, Mode, QFileDevice::AutoCloseHandle)) return true;
  why = file.errorString();
  ::close(opened.Fd);
  return false;
}

void ReadAheadFile(const QString& path, qint64 maxBytes) {
  const RegularFd file = OpenRegularFd(QFile::encodeName(path).constData(), std::numeric_limits<int64_t>::max());
  if (file.Fd < 0) return;
  ::posix_fadvise(file.Fd, 0, std::max<qint64>(maxBytes, 0), POSIX_FADV_WILLNEED);
  ::close(file.Fd);
}

}  // namespace velmora
