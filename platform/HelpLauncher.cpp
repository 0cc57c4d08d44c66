#include "platform/HelpLauncher.h"

#include <QFileInfo>
#include <QUrl>

#include "platform/Shell.h"

namespace velmora {

namespace {

const QString kTopicPrefix = QStringLiteral("ms-its:");
const QString kTopicSeparator = QStringLiteral("::/");

// The "help" folder beside a help file.
QString HelpFolderOf(const QString& HelpFile) { return QFileInfo(HelpFile).path() + QStringLiteral("/help/"); }

}  // namespace

QString HelpFileParameter(const QString& HelpFile) { return '"' + HelpFile + '"'; }

QString HelpTopicParameter(const QString& HelpFile, const QString& Topic) {
  return '"' + kTopicPrefix + HelpFile + kTopicSeparator + Topic + '"';
}

QString HelpPageFor(const QString& Parameter) {
  if (Parameter.size() < 3 || !Parameter.startsWith('"') || !Parameter.endsWith('"')) return QString();
  const QString inner = Parameter.mid(1, Parameter.size() - 2);
  if (inner.startsWith(kTopicPrefix)) {
    const QString rest = inner.mid(kTopicPrefix.size());
    const qsizetype split = rest.lastIndexOf(kTopicSeparator);
    if (split <= 0) return QString();
    const QString topic = rest.mid(split + kTopicSeparator.size());
    // A topic names a page of the folder, never a way out of it.
    if (topic.isEmpty() || topic.contains('/') || topic.contains('\\') || topic.startsWith('.')) return QString();
    return HelpFolderOf(rest.left(split)) + topic;
  }
  if (inner.isEmpty()) return QString();
  return HelpFolderOf(inner) + QFileInfo(inner).completeBaseName() + QStringLiteral(".html");
}

void HelpLauncher::Open(const QString& Parameter) {
  const QString page = HelpPageFor(Parameter);
  if (!page.isEmpty()) Hand(desktop_.OpenUrl(QUrl::fromLocalFile(page).toString()), page);
}

void HelpLauncher::Hand(bool Taken, const QString& Shown) {
  problem_ = Taken ? QString()
                   : QStringLiteral("No program could open \"%1\": no browser or viewer could be started.").arg(Shown);
}

QString HelpLauncher::ShowHelp(const QString& HelpFile) {
  const QString parameter = HelpFileParameter(HelpFile);
  Open(parameter);
  return parameter;
}

QString HelpLauncher::ShowTopic(const QString& HelpFile, const QString& Topic) {
  const QString parameter = HelpTopicParameter(HelpFile, Topic);
  Open(parameter);
  return parameter;
}

QString HelpLauncher::ViewReadme(const QString& ProgramFolder) {
  const QString file = ProgramFolder + QStringLiteral("Readme.txt");
  Hand(desktop_.OpenDocument(file), file);
  return file;
}

}  // namespace velmora
