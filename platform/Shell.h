#pragma once
// Handing documents and addresses to the desktop: the user's viewer for a file, the
// browser or mail program for an address. Behind an interface, so commands that open
// something can be tested without starting programs.
#include <QString>
#include <QStringList>

namespace velmora {

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens a local file with the program the desktop associates with it; false when none
  // took it.
  virtual bool OpenDocument(const QString& Path) = 0;
  // Opens an address ("https://...", "mailto:..."); false when none took it.
  virtual bool OpenUrl(const QString& Url) = 0;
};

// QDesktopServices.
class DesktopShell final : public Shell {
 public:
  bool OpenDocument(const QString& Path) override;
  bool OpenUrl(const QString& Url) override;
};

// Records what it was asked to open and answers Result.
class RecordingShell final : public Shell {
 public:
  QStringList Opened;
  bool Result = true;
  bool OpenDocument(const QString& Path) override {
    Opened << Path;
    return Result;
  }
  bool OpenUrl(const QString& Url) override {
    Opened << Url;
    return Result;
  }
};

}  // namespace velmora
