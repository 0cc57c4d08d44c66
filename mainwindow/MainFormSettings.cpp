// "Duzev.Ini" into the window's fields and menu checks at start, and back at exit.
#include <QAction>
#include <QDir>

#include "foundations/FastInifile.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "platform/Dialogs.h"
#include "platform/ScreenInfo.h"

namespace velmora {

namespace {

SettingsContext MakeContext(const AppFolders& folders, const ScreenInfo& screen) {
  SettingsContext c;
  c.ProgramFolder = folders.Program;
  c.Documents = folders.Documents;
  c.MyMusic = folders.Music;
  c.MyPictures = folders.Pictures;
  c.DefaultThumbFolder = folders.Cache;
  c.WorkAreaHeight = screen.WorkArea().height();
  return c;
}

}  // namespace

QString TMainForm::SettingsFileName() const { return folders_.Settings + "/" + kSettingsFileName; }

void TMainForm::ReadSettingsFile() {
  DuzevSettings settings;
  settings.EditorExtensions = Settings.EditorExtensions;
  SettingsContext context = MakeContext(folders_, *screen_);
  context.ViewerProgram = services_.configuration == WindowConfiguration::Viewer;
  try {
    THashIniFile ini(SettingsFileName());
    ReadDuzevSettings(ini, context, settings);
  } catch (const Exception&) {
    // An unreadable file reads as a missing one: every setting takes its default.
    THashIniFile empty{QString()};
    ReadDuzevSettings(empty, context, settings);
  }
  ApplySettings(settings);
  DeleteOldThumbCache(Settings.ThumbPath);
  UpdateRecentMenu();
}

bool TMainForm::WriteSettingsFile() {
  const QString name = SettingsFileName();
  try {
    QDir().mkpath(folders_.Settings);
    THashIniFile ini(name);
    SettingsContext context = MakeContext(folders_, *screen_);
    context.DefaultWindowBounds = Run.DefaultWindowBounds;
    WriteDuzevSettings(ini, context, CaptureSettings());
    ini.UpdateFile();
    return true;
  } catch (const Exception& e) {
    dialogs_->MessageDlg("Your settings could not be saved. " + e.Message(), mtWarning, mbOK);
    return false;
  }
}

void TMainForm::ApplySettings(const DuzevSettings& S) {
  Settings = S;
  Settings.OpenPath = WithSlash(Settings.OpenPath);
  Settings.ThumbPath = WithoutSlash(Settings.ThumbPath);
  SetImageTransitions(S.Transitions);
  SetPlayMusic(S.PlayBackground);
  ShowSettingChecks();
}

DuzevSettings TMainForm::CaptureSettings() const { return Settings; }

void TMainForm::RestoreWindowPlacement() {
  const QRect& b = Settings.WindowBounds;
  // Bounds from another screen, or edited by hand, are brought onto this one.
  if (b.isValid() && b.width() >= kMinAlbumWindow.width() && b.height() >= kMinAlbumWindow.height()) {
    const QRect kept = KeepInWorkArea(b, frame_, screen_->WorkArea());
    // Kept bounds are the window's own, without its frame.
    boundsAwaitingFrame_ = QRect();
    SetWindowBounds(kept.topLeft(), kept.size());
  }
  if (Settings.WindowMaximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainForm::ShowSettingChecks() {
  (*actions_)["acRelativePaths"]->setChecked(Settings.RelativePaths);
  (*actions_)["acAbsolutePaths"]->setChecked(Settings.AbsolutePaths);
  MenuItem("Showinfomessages1")->setChecked(Settings.ShowMessageBoxes);
  MenuItem("ShowEditorDialog1")->setChecked(Settings.ShowEditorDialog);
  MenuItem("DisableScr1")->setChecked(Settings.DisableScreensaver);
}

bool TMainForm::InfoMessagesShown() const { return Settings.ShowMessageBoxes; }

void TMainForm::SetInfoMessages(bool On) {
  Settings.ShowMessageBoxes = On;
  ShowSettingChecks();
}

// The menu items check and uncheck themselves when clicked; what is in force is the
// setting, and the check is set from it afterwards.
void TMainForm::Showinfomessages1Click() {
  if (!Settings.ShowMessageBoxes) return SetInfoMessages(true);
  const TModalResult answer = dialogs_->MessageDlg(
      "You are about to disable popup messages which give you additional guidance until you have become more "
      "familiar with the program's interface. Proceed?",
      mtInformation, mbYesNo);
  SetInfoMessages(answer != mrYes);
}

void TMainForm::ShowEditorDialog1Click() {
  Settings.ShowEditorDialog = !Settings.ShowEditorDialog;
  ShowSettingChecks();
}

void TMainForm::DisableScr1Click() {
  Settings.DisableScreensaver = !Settings.DisableScreensaver;
  ShowSettingChecks();
  SwitchScreenSaver(!Settings.DisableScreensaver);
}

}  // namespace velmora
