#pragma once
// Opening a file that is about to be read: only a regular file, and never waiting for it.
// A FIFO, a device or a socket given where a picture or a piece of music is expected would
// otherwise block the open (a FIFO waits for a writer) or never end (/dev/zero), so the
// file is opened non-blocking, looked at, and made blocking again only once it is known
// to be a regular file of an acceptable size.
//
// Plain POSIX and header-only: the decoder plug-in, which carries no Qt, opens its input
// through it too.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace velmora {

enum class FdRefusal { None, System, NotRegular, TooLarge };

struct RegularFd {
  int Fd = -1;  // open as asked, blocking, close-on-exec; -1 when refused
  FdRefusal Refusal = FdRefusal::None;
  int Error = 0;  // errno, for FdRefusal::System
  int64_t Size = 0;
};

// Flags are open()'s (O_RDONLY, or O_RDWR | O_CREAT for a store that is made when
// missing); a file made here gets mode 0666 less the umask.
inline RegularFd OpenRegularFd(const char* path, int64_t maxBytes, int Flags = O_RDONLY) {
  RegularFd result;
  const int fd = ::open(path, Flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    result.Refusal = FdRefusal::System;
    result.Error = errno;
    return result;
  }
  struct stat info;
  int flags = 0;
  if (::fstat(fd, &info) != 0) {
    result.Refusal = FdRefusal::System;
    result.Error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    result.Refusal = FdRefusal::NotRegular;
  } else if (info.st_size > maxBytes) {
    result.Refusal = FdRefusal::TooLarge;
  } else if ((flags = ::fcntl(fd, F_GETFL)) < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    result.Refusal = FdRefusal::System;
    result.Error = errno;
  } else {
    result.Fd = fd;
    result.Size = int64_t(info.st_size);
    return result;
  }
  ::close(fd);
  return result;
}

}  // namespace velmora
