#pragma once
// The program the desktop opens a file type with, found the way the desktop does it:
// the file's MIME type, the handler xdg-mime names for it (a ".desktop" entry) and that
// entry's Exec program. Behind an interface, so the editor dialog can be tested without a
// desktop.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmora {

class DefaultProgram {
 public:
  virtual ~DefaultProgram() = default;
  // The full path of the program that opens FileName by default; empty when none.
  virtual QString ProgramFor(const QString& FileName) = 0;
};

// The program of a desktop entry's Exec line (the first word, unquoted, without field
// codes), as written; empty when the entry has none. Only the [Desktop Entry] group counts.
QString ProgramOfDesktopEntry(const QByteArray& Entry);

// The MIME type from the name and content (Qt's database), the handler from
// "xdg-mime query default", the entry from the XDG applications folders.
class DesktopDefaultProgram final : public DefaultProgram {
 public:
  QString ProgramFor(const QString& FileName) override;
};

// Records the files it was asked about and answers Program.
class FixedDefaultProgram final : public DefaultProgram {
 public:
  QStringList Asked;
  QString Program;
  QString ProgramFor(const QString& FileName) override {
    Asked << FileName;
    return Program;
  }
};

}  // namespace velmora
