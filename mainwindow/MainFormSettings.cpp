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
    WriteDuzevSettings(ini, MakeContext(folders_, *screen_), CaptureSettings());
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
  (*actions_)["acRelativePaths"]->setChecked(S.RelativePaths);
  (*actions_)["acAbsolutePaths"]->setChecked(S.AbsolutePaths);
  MenuItem("Showinfomessages1")->setChecked(S.ShowMessageBoxes);
  MenuItem("ShowEditorDialog1")->setChecked(S.ShowEditorDialog);
  SetPlayMusic(S.PlayBackground);
  MenuItem("DisableScr1")->setChecked(S.DisableScreensaver);
}

DuzevSettings TMainForm::CaptureSettings() const {
  DuzevSettings S = Settings;
  // The user changes these through the menus: their checks are what is in force (the
  // transitions and music switches are values of Settings itself).
  S.RelativePaths = (*actions_)["acRelativePaths"]->isChecked();
  S.AbsolutePaths = (*actions_)["acAbsolutePaths"]->isChecked();
  S.ShowMessageBoxes = MenuItem("Showinfomessages1")->isChecked();
  S.ShowEditorDialog = MenuItem("ShowEditorDialog1")->isChecked();
  return S;
}

bool TMainForm::InfoMessagesShown() const { return MenuItem("Showinfomessages1")->isChecked(); }

// The menu item has checked itself already when this runs.
void TMainForm::Showinfomessages1Click() {
  QAction* item = MenuItem("Showinfomessages1");
  if (item->isChecked()) return;
  const TModalResult answer = dialogs_->MessageDlg(
      "You are about to disable popup messages which give you additional guidance until you have become more "
      "familiar with the program's interface. Proceed?",
      mtInformation, mbYesNo);
  if (answer != mrYes) item->setChecked(true);
}

void TMainForm::DisableScr1Click() {
  Settings.DisableScreensaver = MenuItem("DisableScr1")->isChecked();
  SwitchScreenSaver(!Settings.DisableScreensaver);
}

}  // namespace velmora
