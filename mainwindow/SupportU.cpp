#include "mainwindow/SupportU.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundations/AboutF.h"
#include "foundations/VersInfo.h"
#include "mainwindow/MainForm.h"
#include "platform/Shell.h"

namespace velmora {

QString SupportVersionText(const TdfsVersionInfoResource& Info) {
  QStringList lines;
  if (Info.FileVersion().Valid) lines << QStringLiteral("File version: ") + Info.FileVersion().AsText();
  if (Info.ProductVersion().Valid) lines << QStringLiteral("Product version: ") + Info.ProductVersion().AsText();
  const QString flags = Info.BuildFlagsText();
  if (!flags.isEmpty()) lines << QStringLiteral("Build flags: ") + flags;
  return lines.join('\n');
}

TSupportForm::TSupportForm(const QString& StateFolder, Shell* Links, const QString& VersionFile, QWidget* Parent)
    : TPersistentDialog(StateFolder, Parent) {
  if (!Links) ownShell_ = std::make_unique<DesktopShell>();
  shell_ = Links ? Links : ownShell_.get();
  setObjectName("SupportForm");
  setWindowTitle(QStringLiteral("Support"));
  auto* layout = new QVBoxLayout(Body());
  auto text = [&](const QString& t) {
    auto* l = new QLabel(t, Body());
    l->setWordWrap(true);
    layout->addWidget(l);
    return l;
  };
  auto link = [&](const char* name, const QString& t) {
    auto* l = new ClickLabel(t, Body());
    l->setObjectName(name);
    StyleAsLink(l);
    layout->addWidget(l);
    return l;
  };
  text(QStringLiteral("Questions, suggestions or a problem with the program? Write to us; please tell us the "
                      "version below and what you did when the problem came."))
      ->setObjectName("FrameLabel1");
  FrameLabel2 = link("FrameLabel2", QString::fromLatin1(kSupportAddress));
  FrameLabel2->OnClick = [this] { FrameLabel2Click(); };
  text(QStringLiteral("News, updates and answers to frequent questions are on our home page:"))
      ->setObjectName("FrameLabel3");
  FrameLabel4 = link("FrameLabel4", QString::fromLatin1(kMakerHomePage));
  FrameLabel4->OnClick = [this] { FrameLabel4Click(); };
  FrameLabel7 = text(QString());
  FrameLabel7->setObjectName("FrameLabel7");
  QFont bold = FrameLabel7->font();
  bold.setBold(true);
  FrameLabel7->setFont(bold);
  layout->addStretch();

  dfsVersionInfoResource1 = new TdfsVersionInfoResource(this);
  dfsVersionInfoResource1->setObjectName("dfsVersionInfoResource1");
  if (!VersionFile.isEmpty()) dfsVersionInfoResource1->SetFilename(VersionFile);
  FrameLabel7->setText(SupportVersionText(*dfsVersionInfoResource1));
  // A window to read: only the OK button closes it.
  CancelButton()->hide();
  resize(420, 300);
  Finish();
}

void TSupportForm::FrameLabel2Click() { shell_->OpenUrl(QStringLiteral("mailto:") + QString::fromLatin1(kSupportAddress)); }

void TSupportForm::FrameLabel4Click() { shell_->OpenUrl(QString::fromLatin1(kMakerHomePage)); }

}  // namespace velmora
