#pragma once
// TCDForm ("Duzev-CD Wizard"): four steps to a folder that goes onto an album CD. Step 1
// collects album files, step 2 their titles and order, step 3 the menu texts and the
// folder the CD folder is made in, and builds it; the final step shows what was made and
// test-runs its start menu. TCDTipsForm lists hints for burning the folder.
//
// The window that opens it gives what it needs through CdWizardHost and reads the two
// settings it may change (Author(), CdFolder()) afterwards; it never reaches back.
#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <vector>

#include "export/CdFolder.h"
#include "export/CdWizard.h"

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTextEdit;
class QFileSystemModel;

namespace velmora {

class Dialogs;
class Shell;
class TFilePicker;

struct CdWizardHost {
  QString StartFolder;    // where the album picker opens
  QString Author;         // the CD author setting
  QString CdFolder;       // the folder setting the CD folder is made in
  QString ProgramFolder;  // the programs and files every CD carries
  int ThumbSize = 110;
  QString RecordFolder;   // where a build is noted while it runs (CdFolderRequest)
  // Makes the folder; called on a worker thread with copies of everything it needs.
  // Empty: BuildCdFolder.
  std::function<CdFolderResult(const CdFolderRequest&, const CdProgress&)> Build;
  // Starts the start menu of the finished folder; empty: the real "Oskel" in it.
  std::function<bool(const QString& Folder)> TestRun;
  Dialogs* dialogs = nullptr;  // nullptr: CurrentDialogs()
  Shell* shell = nullptr;      // nullptr: the desktop
};

class TCDForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCDForm(CdWizardHost Host, QWidget* Parent = nullptr);
  ~TCDForm() override;

  CdStep Step() const { return step_; }
  int64_t SizeEstimate() const { return sizeEstimate_; }
  const std::vector<CdListEntry>& Albums() const { return list_; }
  const std::vector<CdGridRow>& Rows() const { return rows_; }
  // The settings as the wizard leaves them: the author once a build started, the folder
  // once browsed to or built in.
  QString Author() const { return host_.Author; }
  QString CdFolder() const { return host_.CdFolder; }
  // The last build's result (the finished folder in Folder).
  const CdFolderResult& LastBuild() const { return lastBuild_; }
  bool Building() const { return building_; }

  // Adds these album files to the list, asking about those that name missing files and
  // refusing those whose CD name is taken.
  void IncludeFiles(const QStringList& Paths);
  // The buttons and commands.
  void BitBtn3Click();  // include the picker's selected files
  void BitBtn4Click();  // remove the selected line
  void Button2Click();  // step 1 Next
  void Button6Click();  // step 2 Next
  void Button9Click();  // Browse
  void Button14Click(); // build
  void CancelClick();   // stops a build; nothing is left behind
  void Button5Click();  // Back
  void Button3Click();  // Exit
  void Button4Click();  // Finish
  void StringGrid1RowMoved(int From, int To);
  void acSelectAllExecute();
  void acTestrunExecute();
  void acCDTipsExecute();

  QLabel* StepLabel = nullptr;
  QStackedWidget* PageControl1 = nullptr;
  // Step 1.
  TFilePicker* FilePicker1 = nullptr;
  QPushButton* BitBtn3 = nullptr;
  QPushButton* BitBtn4 = nullptr;
  QListWidget* ListBox1 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* FrameLabel1 = nullptr;
  // Step 2.
  QTableWidget* StringGrid1 = nullptr;
  // Step 3.
  QLineEdit* Edit3 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QPushButton* Button9 = nullptr;
  QLabel* FrameLabel7 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* WaitLabel = nullptr;
  QPushButton* Button14 = nullptr;
  QPushButton* CancelButton = nullptr;
  // Final step.
  QLabel* FrameLabel3 = nullptr;
  QListView* VELEx = nullptr;
  QLabel* ContentLabel = nullptr;
  QAction* acTestrun = nullptr;
  QAction* acSelectAll = nullptr;
  QAction* acCDTips = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void reject() override;

 private:
  void BuildPages();
  void ShowStep(CdStep Step);
  void ShowSize();
  void FillGrid();
  Dialogs& DialogsToUse() const;

  CdWizardHost host_;
  CdStep step_ = CdStep::Albums;
  int64_t sizeEstimate_ = 0;
  int64_t programsEstimate_ = 0;
  std::vector<CdListEntry> list_;
  std::vector<CdGridRow> rows_;
  bool fillingGrid_ = false;
  bool building_ = false;
  std::atomic<bool> cancel_{false};
  CdFolderResult lastBuild_;
  QFileSystemModel* folderModel_ = nullptr;
  std::vector<QPushButton*> stepButtons_;
};

class TCDTipsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCDTipsForm(QWidget* Parent = nullptr);
  QTextEdit* Memo1 = nullptr;
};

}  // namespace velmora
