#include "platform/MediaModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <limits>
#include <mutex>

#include "platform/AppFolders.h"
#include "platform/RegularFile.h"

namespace velmora {

MediaModuleLoad LoadMediaModule(const QString& Path) {
  MediaModuleLoad load;
  auto fail = [&](const QString& why) {
    load.Problem = QStringLiteral("The sound, video and picture module %1 cannot be loaded: %2.")
                       .arg(QDir::toNativeSeparators(Path), why);
    return load;
  };
  // A regular file only: dlopen of a FIFO named like the module would wait for a writer.
  QFile probe;
  QString why;
  if (!OpenRegularFile(probe, Path, std::numeric_limits<qint64>::max(), why)) return fail(why);
  probe.close();
  // RTLD_LOCAL: the module's libraries stay out of the program's symbol lookups.
  void* handle = ::dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    return fail(QString::fromLocal8Bit(error ? error : "unknown error"));
  }
  auto entry = reinterpret_cast<MediaModuleEntry>(::dlsym(handle, kMediaModuleEntry));
  MediaModule* module = entry ? entry(kMediaModuleVersion) : nullptr;
  if (module == nullptr) {
    ::dlclose(handle);
    return fail(QStringLiteral("it is not a module of this version of the programs"));
  }
  load.Module = module;
  return load;
}

const MediaModuleLoad& Media() {
  static std::once_flag once;
  static MediaModuleLoad load;
  std::call_once(once, [] { load = LoadMediaModule(ProgramFolder() + QLatin1String(kMediaModuleName)); });
  return load;
}

MediaModule& RequireMedia() {
  const MediaModuleLoad& load = Media();
  if (load.Module == nullptr) throw EMediaUnavailable(load.Problem);
  return *load.Module;
}

}  // namespace velmora
