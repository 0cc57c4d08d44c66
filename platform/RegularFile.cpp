#include "platform/RegularFile.h"

#include <cstring>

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

bool OpenRegularFile(QFile& file, const QString& path, qint64 maxBytes, QString& why) {
  const RegularFd opened = OpenRegularFd(QFile::encodeName(path).constData(), maxBytes);
  if (opened.Fd < 0) {
    why = RefusalText(opened);
    return false;
  }
  if (file.open(opened.Fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
  why = file.errorString();
  ::close(opened.Fd);
  return false;
}

}  // namespace velmora
