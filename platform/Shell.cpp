#include "platform/Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace velmora {

bool DesktopShell::OpenDocument(const QString& Path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(Path)); }

bool DesktopShell::OpenUrl(const QString& Url) { return QDesktopServices::openUrl(QUrl(Url)); }

}  // namespace velmora
