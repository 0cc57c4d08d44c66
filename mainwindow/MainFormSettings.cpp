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
  settings.EditorExtensions = EditorExtensions;
  try {
    THashIniFile ini(SettingsFileName());
    ReadDuzevSettings(ini, MakeContext(folders_, *screen_), settings);
  } catch (const Exception&) {
    // An unreadable file reads as a missing one: every setting takes its default.
    THashIniFile empty{QString()};
    ReadDuzevSettings(empty, MakeContext(folders_, *screen_), settings);
  }
  ApplySettings(settings);
  DeleteOldThumbCache(ThumbPath);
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
  AlbumVersion = S.AlbumVersion;
  OpenPath = S.OpenPath.isEmpty() || S.OpenPath.endsWith('/') ? S.OpenPath : S.OpenPath + "/";
  PicturePath = S.PicturePath;
  ThumbPath = S.ThumbPath;
  while (ThumbPath.size() > 1 && ThumbPath.endsWith('/')) ThumbPath.chop(1);
  CDFolder = S.CDFolder;
  MusicFolder = S.MusicFolder;
  AVIFolder = S.AVIFolder;
  DefaultPictureFolder = S.DefaultPictureFolder;
  DefaultAlbumFolder = S.DefaultAlbumFolder;
  LayoutFolder = S.LayoutFolder;
  StyleFolder = S.StyleFolder;
  TextureFolder = S.TextureFolder;
  MenuItem("ImageTransitions1")->setChecked(S.Transitions);
  QueryCleanup = S.QueryCleanup;
  (*actions_)["acRelativePaths"]->setChecked(S.RelativePaths);
  (*actions_)["acAbsolutePaths"]->setChecked(S.AbsolutePaths);
  ThumbsCacheSize = S.ThumbsCacheSize;
  EditorExtensions = S.EditorExtensions;
  EditorPrograms = S.EditorPrograms;
  RecentFiles = S.RecentFiles;
  CustomColors = S.CustomColors;
  WebPath = S.WebPath;
  MenuItem("Showinfomessages1")->setChecked(S.ShowMessageBoxes);
  MenuItem("ShowEditorDialog1")->setChecked(S.ShowEditorDialog);
  CDAuthor = S.CDAuthor;
  MenuItem("PlayMusic1")->setChecked(S.PlayBackground);
  DisableScreensaver = S.DisableScreensaver;
  MenuItem("DisableScr1")->setChecked(S.DisableScreensaver);
  BrowserWidth = S.BrowserWidth;
  BrowserHeight = S.BrowserHeight;
  BrowserMaximized = S.BrowserMaximized;
  BrowserThumbSize = S.BrowserThumbSize;
}

DuzevSettings TMainForm::CaptureSettings() const {
  DuzevSettings S;
  S.AlbumVersion = AlbumVersion;
  S.OpenPath = OpenPath;
  S.PicturePath = PicturePath;
  S.ThumbPath = ThumbPath;
  S.CDFolder = CDFolder;
  S.MusicFolder = MusicFolder;
  S.AVIFolder = AVIFolder;
  S.DefaultPictureFolder = DefaultPictureFolder;
  S.DefaultAlbumFolder = DefaultAlbumFolder;
  S.LayoutFolder = LayoutFolder;
  S.StyleFolder = StyleFolder;
  S.TextureFolder = TextureFolder;
  S.Transitions = MenuItem("ImageTransitions1")->isChecked();
  S.QueryCleanup = QueryCleanup;
  S.RelativePaths = (*actions_)["acRelativePaths"]->isChecked();
  S.AbsolutePaths = (*actions_)["acAbsolutePaths"]->isChecked();
  S.ThumbsCacheSize = ThumbsCacheSize;
  S.EditorExtensions = EditorExtensions;
  S.EditorPrograms = EditorPrograms;
  S.RecentFiles = RecentFiles;
  S.CustomColors = CustomColors;
  S.WebPath = WebPath;
  S.ShowMessageBoxes = MenuItem("Showinfomessages1")->isChecked();
  S.ShowEditorDialog = MenuItem("ShowEditorDialog1")->isChecked();
  S.CDAuthor = CDAuthor;
  S.PlayBackground = MenuItem("PlayMusic1")->isChecked();
  S.DisableScreensaver = DisableScreensaver;
  S.BrowserWidth = BrowserWidth;
  S.BrowserHeight = BrowserHeight;
  S.BrowserMaximized = BrowserMaximized;
  S.BrowserThumbSize = BrowserThumbSize;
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
  DisableScreensaver = MenuItem("DisableScr1")->isChecked();
  SwitchScreenSaver(!DisableScreensaver);
}

}  // namespace velmora
