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

// The desktop's opener, xdg-open (Debian's xdg-utils), run without a shell. False when it
// cannot be started. It decides on the program only after it started and ends with an
// error when that program cannot be started: that is said to the user when it comes
// (through CurrentDialogs()), however long after the call, also when this object is gone.
class DesktopShell final : public Shell {
 public:
  // The program run; another one in tests.
  QString Program = QStringLiteral("xdg-open");
  bool OpenDocument(const QString& Path) override;
  bool OpenUrl(const QString& Url) override;

 private:
  bool Launch(const QString& Target, const QString& Shown);
};

// What the user is told when xdg-open ended with ExitCode (-1: it did not end normally)
// after it was asked to open Shown (a file or an address).
QString OpenFailureText(const QString& Shown, int ExitCode);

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
