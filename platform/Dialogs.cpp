#include "platform/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <atomic>

#include "platform/AppFolders.h"
#include "platform/Exception.h"
#include "platform/Thread.h"

namespace velmora {
namespace {

struct ButtonInfo {
  TMsgDlgBtn button;
  TModalResult result;
  const char* text;
  QMessageBox::ButtonRole role;
};

// Display order of the buttons.
const ButtonInfo kButtons[] = {
    {mbYes, mrYes, "&Yes", QMessageBox::YesRole},
    {mbNo, mrNo, "&No", QMessageBox::NoRole},
    {mbOK, mrOk, "OK", QMessageBox::AcceptRole},
    {mbCancel, mrCancel, "Cancel", QMessageBox::RejectRole},
    {mbAbort, mrAbort, "&Abort", QMessageBox::RejectRole},
    {mbRetry, mrRetry, "&Retry", QMessageBox::AcceptRole},
    {mbIgnore, mrIgnore, "&Ignore", QMessageBox::AcceptRole},
    {mbAll, mrAll, "&All", QMessageBox::YesRole},
    {mbNoToAll, mrNoToAll, "N&o to All", QMessageBox::NoRole},
    {mbYesToAll, mrYesToAll, "Yes to &All", QMessageBox::YesRole},
};

const ButtonInfo& InfoOf(TMsgDlgBtn button) {
  for (const ButtonInfo& info : kButtons)
    if (info.button == button) return info;
  throw EAssertionFailed("Unknown dialog button");
}

void CheckMainThread() { Assert(TThread::IsMainThread(), "Dialogs are shown in the main thread only"); }

// A dialog belongs above every window of the program it could open under: the topmost
// modal one (a progress window, a wizard), else the active window, else the main window.
// Its parent makes the window manager keep it above that window, and the dialog opens
// centred on it.
QWidget* DialogParent() {
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->inherits("QMainWindow")) return w;
  return nullptr;
}

// Brings a box or dialog above the others and gives it the keyboard once it shows: the
// window manager may give the focus elsewhere (the window that opened it, a progress
// window).
void ActivateWhenShown(QWidget& Dialog) {
  QTimer::singleShot(0, &Dialog, [&Dialog] {
    Dialog.raise();
    Dialog.activateWindow();
  });
}

QFileDialog::Options FileOptions() {
  // The description is shown as the suite wrote it, without Qt's pattern list after it.
  return QFileDialog::HideNameFilterDetails;
}

void Prepare(QFileDialog& dialog, const FileRequest& request) {
  if (!request.Title.isEmpty()) dialog.setWindowTitle(request.Title);
  if (!request.InitialDir.isEmpty()) dialog.setDirectory(request.InitialDir);
  dialog.setOptions(FileOptions());
  const QStringList filters = QtFilterOf(request.Filter).split(";;", Qt::SkipEmptyParts);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.value(std::max(0, request.FilterIndex - 1), filters.first()));
  }
  if (!request.DefaultExt.isEmpty()) dialog.setDefaultSuffix(request.DefaultExt);
  if (request.ExecutablesOnly)
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
  if (!request.FileName.isEmpty()) dialog.selectFile(request.FileName);
}

Dialogs& DefaultDialogs() {
  static QtDialogs dialogs;
  return dialogs;
}

std::atomic<Dialogs*> g_current{nullptr};

}  // namespace

TModalResult ResultOfButton(TMsgDlgBtn button) { return InfoOf(button).result; }

QString ButtonText(TMsgDlgBtn button) { return QString::fromLatin1(InfoOf(button).text); }

QString DefaultCaption(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    case mtCustom: break;
  }
  return QCoreApplication::applicationName();
}

QString PlainToolTip(const QString& Text) {
  if (Text.isEmpty()) return Text;
  return QStringLiteral("<p style='white-space:pre'>") + Text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString QtFilterOf(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == "*.*") p = "*";  // "*.*" means every file, also those without a dot
    }
    out << parts[i] + " (" + patterns.join(' ') + ")";
  }
  return out.join(";;");
}

TModalResult QtDialogs::Message(const MessageRequest& request) {
  CheckMainThread();
  QMessageBox box(DialogParent());
  box.setWindowTitle(request.Caption.isEmpty() ? DefaultCaption(request.Type) : request.Caption);
  // Messages name the user's files and texts, which are shown as typed, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(request.Text);
  switch (request.Type) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    case mtCustom: box.setIcon(QMessageBox::NoIcon); break;
  }
  std::vector<std::pair<QAbstractButton*, TModalResult>> buttons;
  for (const ButtonInfo& info : kButtons) {
    if (!request.Buttons.testFlag(info.button)) continue;
    QPushButton* button = box.addButton(QString::fromLatin1(info.text), info.role);
    buttons.emplace_back(button, info.result);
    if (buttons.size() == 1) box.setDefaultButton(button);
    if (info.button == mbCancel || (info.button == mbNo && !request.Buttons.testFlag(mbCancel)))
      box.setEscapeButton(button);
  }
  if (buttons.empty()) {
    QPushButton* ok = box.addButton(QString::fromLatin1(InfoOf(mbOK).text), QMessageBox::AcceptRole);
    buttons.emplace_back(ok, mrOk);
  }
  // Asked over every other window of the program, which waits for the answer.
  box.setWindowModality(Qt::ApplicationModal);
  ActivateWhenShown(box);
  box.exec();
  for (const auto& [button, result] : buttons)
    if (box.clickedButton() == button) return result;
  return mrCancel;
}

QString QtDialogs::OpenFile(const FileRequest& request) {
  CheckMainThread();
  QFileDialog dialog(DialogParent());
  Prepare(dialog, request);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

QStringList QtDialogs::OpenFiles(const FileRequest& request) {
  CheckMainThread();
  QFileDialog dialog(DialogParent());
  Prepare(dialog, request);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QString QtDialogs::SaveFile(const FileRequest& request) {
  CheckMainThread();
  QFileDialog dialog(DialogParent());
  Prepare(dialog, request);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!request.OverwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

QString QtDialogs::ChooseFolder(const QString& caption, const QString& startFolder) {
  CheckMainThread();
  const QString folder = QFileDialog::getExistingDirectory(DialogParent(), caption, startFolder,
                                                           QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return {};
  return WithoutSlash(QFileInfo(folder).absoluteFilePath());
}

std::optional<TColor> QtDialogs::ChooseColor(const ColorRequest& request) {
  CheckMainThread();
  // Qt keeps one set of custom colours for the process; the caller's set is shown and
  // taken back, so each caller sees its own.
  if (request.CustomColors)
    for (int i = 0; i < int(request.CustomColors->size()); ++i)
      QColorDialog::setCustomColor(i, ToQColor((*request.CustomColors)[size_t(i)]));
  QColorDialog dialog(ToQColor(request.Color), DialogParent());
  // A desktop's own colour dialog would not show the custom colours.
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (!request.Title.isEmpty()) dialog.setWindowTitle(request.Title);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  if (request.CustomColors)
    for (int i = 0; i < int(request.CustomColors->size()); ++i)
      (*request.CustomColors)[size_t(i)] = FromQColor(QColorDialog::customColor(i));
  return FromQColor(dialog.selectedColor());
}

std::optional<FontAnswer> QtDialogs::ChooseFont(const FontRequest& request) {
  CheckMainThread();
  QFont start(request.Family);
  start.setPointSize(std::max(1, request.PointSize));
  start.setBold(request.Bold);
  start.setItalic(request.Italic);
  QFontDialog dialog(start, DialogParent());
  if (!request.Title.isEmpty()) dialog.setWindowTitle(request.Title);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QFont chosen = dialog.selectedFont();
  return FontAnswer{chosen.family(), chosen.pointSize(), chosen.bold(), chosen.italic()};
}

Dialogs& CurrentDialogs() {
  Dialogs* current = g_current.load();
  return current ? *current : DefaultDialogs();
}

Dialogs* SetCurrentDialogs(Dialogs* dialogs) {
  Dialogs* previous = g_current.exchange(dialogs == &DefaultDialogs() ? nullptr : dialogs);
  return previous ? previous : &DefaultDialogs();
}

void KeepToolkitMemoryIn(const QString& Folder) {
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folder);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Folder);
}

}  // namespace velmora
