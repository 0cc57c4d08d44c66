#pragma once
// TWebForm ("Web Duzev Wizard"): six steps to a web album. Step 1 names the main HTML
// file, step 2 the image and thumbnail files, step 3 sets how the pictures are made and
// shown, step 4 picks the page the exit arrow leads back to, step 5 builds the album and
// step 6 shows where it went.
//
// The wizard works on a copy of the album's web settings (Settings()), taken in as each
// step is passed, also when it is left later with Exit; SettingsModified() says whether a
// stored setting changed so that the album is to be saved. The window that opens it gives
// what it needs through WebWizardHost: it never reaches back into that window.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "album/AlbumSettings.h"
#include "export/WebWizard.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace velmora {

class Dialogs;
class Shell;
class TColorDialog;
class TColorPickGroupButton;
class TFilePicker;

struct WebWizardPicture {
  int PageIndex = 0;  // 0-based
  QString FileName;
};

struct WebWizardHost {
  TWebAlbumSettings Settings;
  // The album's page colour: the browser background of "Duzev background color".
  TColor WindowColour = 0xF8F8F8;
  std::vector<WebWizardPicture> Pictures;
  // Where the main-file picker opens.
  QString StartFolder;
  // Where the music tag dialog keeps its state.
  QString StateFolder;
  // Whether the build writes thumbnails (the album view shows its thumbnail column).
  bool Thumbnails = true;
  // Shows the page of a picture (0-based) in the album view.
  std::function<void(int Picture)> ShowPicture;
  // Builds the web album with these settings; true when it was written.
  std::function<bool(const TWebAlbumSettings& Settings)> Build;
  Dialogs* dialogs = nullptr;  // nullptr: CurrentDialogs()
  Shell* shell = nullptr;      // nullptr: the desktop
};

class TWebForm : public QDialog {
  Q_OBJECT
 public:
  explicit TWebForm(WebWizardHost Host, QWidget* Parent = nullptr);
  ~TWebForm() override;

  // Shows the wizard modally until it is closed; hiding it for the build does not end it.
  // QDialog::Accepted after "Exit Wizard and Preview", else Rejected.
  int ShowModal();

  WebStep Step() const { return step_; }
  const TWebAlbumSettings& Settings() const { return host_.Settings; }
  bool SettingsModified() const { return modified_; }
  // The folder of the main file once step 1 is passed, with its trailing "/".
  QString WebFolder() const { return webFolder_; }
  QString MainFile() const { return mainFile_; }
  // The names the table shows now, one per picture.
  WebNames TableNames() const;
  const WebImageOptions& Options() const { return options_; }

  // The buttons.
  void NextClick();
  void BackClick();
  void ExitClick();
  void PreviewClick();      // "Exit Wizard and Preview"
  void WebFolderClick();    // "Show me the web folder"
  void AdvancedClick();     // the music tag

  QStackedWidget* PageControl1 = nullptr;
  QLabel* StepLabel = nullptr;
  QPushButton* BackButton = nullptr;
  QPushButton* NextButton = nullptr;
  QPushButton* ExitButton = nullptr;
  // Step 1.
  TFilePicker* FilePicker1 = nullptr;
  // Step 2.
  QLabel* Explanation2 = nullptr;
  QComboBox* ComboBox1 = nullptr;  // image name template
  QComboBox* ComboBox2 = nullptr;  // thumbnail prefix, editable
  QTableWidget* StringGrid1 = nullptr;
  QCheckBox* ShowPageCheck = nullptr;  // "Show selected album page"
  // Step 3.
  QLabel* Explanation3 = nullptr;
  QSpinBox* QualityEdit = nullptr;
  QCheckBox* SharpenCheck = nullptr;
  QCheckBox* OriginalCheck = nullptr;
  QCheckBox* MusicCheck = nullptr;
  QPushButton* AdvancedButton = nullptr;
  QButtonGroup* TurnButtonGroup = nullptr;
  QCheckBox* DefaultBgCheck = nullptr;
  TColorPickGroupButton* ColourButton = nullptr;
  QButtonGroup* BackgroundGroup = nullptr;  // 0 "Color", 1 "Duzev texture"
  QCheckBox* LargeImagesCheck = nullptr;
  QSpinBox* ImageMaxEdit = nullptr;
  QCheckBox* FramedCheck = nullptr;
  QButtonGroup* AlignmentGroup = nullptr;
  // Step 4.
  QLabel* Explanation4 = nullptr;
  TFilePicker* FilePicker2 = nullptr;
  // Step 6.
  TFilePicker* FilePicker3 = nullptr;
  QPushButton* PreviewButton = nullptr;
  QPushButton* WebFolderButton = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildPages();
  void ShowStep(WebStep Step);
  void NextFromMainFile();
  void NextFromFileNames();
  void NextFromOptions();
  void NextFromBackLink();
  void NextFromBuild();
  void FillNames();
  void TableRowChanged(int Row, int Column);
  void ShowOptions();
  void ChangeOptions(const std::function<void(WebImageOptions&)>& Change);
  void PrepareBackLink();
  // The picker's file named in its edit box, when the box names one in its folder.
  static QString PickedFile(const TFilePicker& Picker);
  Dialogs& DialogsToUse() const;
  Shell& ShellToUse() const;

  WebWizardHost host_;
  std::unique_ptr<Shell> ownShell_;
  TColorDialog* colourDialog_ = nullptr;
  WebStep step_ = WebStep::MainFile;
  bool modified_ = false;
  QString mainFile_;
  QString webFolder_;
  WebImageOptions options_;
  bool showingOptions_ = false;
  bool fillingNames_ = false;
  bool building_ = false;
};

}  // namespace velmora
