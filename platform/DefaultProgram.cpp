#include "platform/DefaultProgram.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace velmora {

namespace {

// Desktop entries are a few kilobytes; a larger file is not one.
constexpr qint64 kMaxEntry = 1 << 20;

// The first word of an Exec value: quoted words keep their blanks, backslash escapes the
// next character inside quotes.
QString FirstWord(const QString& value) {
  QString word;
  int i = 0;
  while (i < value.size() && value[i].isSpace()) ++i;
  if (i < value.size() && value[i] == '"') {
    for (++i; i < value.size() && value[i] != '"'; ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      word += value[i];
    }
    return word;
  }
  for (; i < value.size() && !value[i].isSpace(); ++i) word += value[i];
  // A field code on its own ("%f") is no program.
  return word.startsWith('%') ? QString() : word;
}

}  // namespace

QString ProgramOfDesktopEntry(const QByteArray& Entry) {
  bool inMain = false;
  for (const QByteArray& raw : Entry.split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith('[')) {
      inMain = line == "[Desktop Entry]";
      continue;
    }
    if (!inMain || !line.startsWith("Exec")) continue;
    const int eq = line.indexOf('=');
    if (eq < 0 || line.left(eq).trimmed() != "Exec") continue;
    return FirstWord(line.mid(eq + 1));
  }
  return {};
}

QString DesktopDefaultProgram::ProgramFor(const QString& FileName) {
  const QString mime = QMimeDatabase().mimeTypeForFile(FileName).name();
  if (mime.isEmpty()) return {};
  QProcess query;
  query.start("xdg-mime", {"query", "default", mime});
  if (!query.waitForStarted(5000) || !query.waitForFinished(5000)) {
    query.kill();
    query.waitForFinished(1000);
    return {};
  }
  const QString desktop = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
  // A handler name is a plain file name; anything with a path in it is not looked up.
  if (desktop.isEmpty() || desktop.contains('/')) return {};
  const QString entryFile = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktop);
  if (entryFile.isEmpty()) return {};
  QFile in(entryFile);
  if (in.size() > kMaxEntry || !in.open(QIODevice::ReadOnly)) return {};
  const QString program = ProgramOfDesktopEntry(in.readAll());
  if (program.isEmpty()) return {};
  if (QFileInfo(program).isAbsolute()) return program;
  return QStandardPaths::findExecutable(program);
}

}  // namespace velmora
