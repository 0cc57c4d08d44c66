// The Help menu: the help pages, the tutorial and the licence in the browser, the readme,
// the keyboard shortcut list, the support window, the about box and the command that
// makes the program fail on purpose; and the hint window the page editing shows sizes in.
#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QKeySequence>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "dialogs/ShortCutU.h"
#include "mainwindow/AboutU.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/HintU.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/SupportU.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/HelpLauncher.h"

namespace velmora {

namespace {

const char kTutorialTopic[] = "Createabasicalbum.htm";
const char kLicenceTopic[] = "EndUserLicenseAgreement.htm";

}  // namespace

void TMainForm::WireHelpActions() {
  // A help page that no browser takes is said; one the browser fails on later is said by
  // the desktop shell when its opener ends.
  auto help = [this](const std::function<void(HelpLauncher&)>& Show) {
    HelpLauncher launcher(*shell_);
    Show(launcher);
    if (!launcher.Problem().isEmpty()) dialogs_->MessageDlg(launcher.Problem(), mtError, mbOK);
  };
  actions_->Wire("acHelp", [this, help] { help([this](HelpLauncher& l) { l.ShowHelp(HelpFile()); }); });
  actions_->Wire("acTutorial",
                 [this, help] { help([this](HelpLauncher& l) { l.ShowTopic(HelpFile(), kTutorialTopic); }); });
  connect(MenuItem("L1"), &QAction::triggered, this,
          [this, help] { help([this](HelpLauncher& l) { l.ShowTopic(HelpFile(), kLicenceTopic); }); });
  actions_->Wire("acViewReadme", [this, help] { help([this](HelpLauncher& l) { l.ViewReadme(folders_.Program); }); });
  actions_->Wire("acShowShortCuts", [this] { acShowShortCutsExecute(); });
  actions_->Wire("acSupport", [this] {
    TSupportForm form(Run.TempFolder, shell_);
    form.exec();
  });
  connect(MenuItem("About1"), &QAction::triggered, this, [this] {
    TAboutBox box(services_.configuration == WindowConfiguration::Viewer, shell_, this);
    box.exec();
  });
  // Tries the exception reporting: the same path as any fault the program did not expect.
  actions_->Wire("acCrash", [] {
    throw EAccessViolation(QStringLiteral("Access violation: a method was called through a reference to nothing "
                                          "(Crash Duzev, the test of the exception reporting)."));
  });
}

QString TMainForm::HelpFile() const {
  // Set at the first activation; a help command before it names the configuration's file.
  if (!Run.HelpFile.isEmpty()) return Run.HelpFile;
  const bool viewer = services_.configuration == WindowConfiguration::Viewer || Run.ViewerMode;
  return folders_.Program + (viewer ? QStringLiteral("Trellan.chm") : QStringLiteral("Duzev.chm"));
}

TShortcutForm& TMainForm::ShortcutForm() {
  // One window for the whole run, made on first use and owned by the main window.
  auto* form = findChild<TShortcutForm*>(QString(), Qt::FindDirectChildrenOnly);
  if (form) return *form;
  form = new TShortcutForm(dialogs_, this);
  form->setWindowFlag(Qt::Window);
  // While it shows, the list follows the commands that are enabled: the views and modes
  // change them in bursts, which one refill after the burst covers.
  auto* refill = new QTimer(form);
  refill->setSingleShot(true);
  refill->setInterval(0);
  connect(refill, &QTimer::timeout, this, [this, form] {
    if (form->isVisible()) FillShortcutList();
  });
  for (QAction* a : actions_->Actions()) connect(a, &QAction::changed, refill, qOverload<>(&QTimer::start));
  return *form;
}

void TMainForm::FillShortcutList() {
  QList<QPair<QString, QString>> rows;
  for (QAction* a : actions_->Actions())
    if (a->isEnabled() && !a->shortcut().isEmpty()) rows.append({ShortCutToText(a->shortcut()), a->text()});
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return CompareShortcutTexts(a.first, b.first) < 0; });
  TShortcutForm& form = ShortcutForm();
  form.SetRows(rows);
  form.StringGrid1->horizontalHeader()->setStretchLastSection(false);
  form.StringGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
  form.StringGrid1->setColumnWidth(1, 260);
}

void TMainForm::acShowShortCutsExecute() {
  FillShortcutList();
  TShortcutForm& form = ShortcutForm();
  form.move(TPersistentDialog::PlaceBesideCursor(QCursor::pos(), form.width(), form.height()));
  form.show();
  form.raise();
}

THintForm& TMainForm::HintForm() {
  if (!hintForm_) {
    hintForm_ = new THintForm(this);
    hintForm_->hide();
  }
  return *hintForm_;
}

}  // namespace velmora
