#pragma once
// TdfsBrowseDirectoryDlg: the suite's folder-browse dialog, kept as a small component that
// remembers its selection between openings: a start selection, a status line that fits
// its text, centring, an OK-button switch, and events on creation, on every change of the
// selection and when a name typed into the edit box names no folder.
#include <QFlags>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QDialog;

namespace velmora {

class ScreenInfo;

// The folder the dialog's tree starts from. Only the ones with a place on a Linux desktop
// lead anywhere (RootFolder); the others give a not-chosen result.
enum TRootID {
  idDesktop = 0,
  idInternet = 1,
  idPrograms = 2,
  idControlPanel = 3,
  idPrinters = 4,
  idPersonal = 5,
  idFavorites = 6,
  idStartup = 7,
  idRecent = 8,
  idSendTo = 9,
  idRecycleBin = 10,
  idStartMenu = 11,
  idDesktopDirectory = 16,
  idDrives = 17,
  idNetwork = 18,
  idNetHood = 19,
  idFonts = 20,
  idTemplates = 21,
  idCommonStartMenu = 22,
  idCommonPrograms = 23,
  idCommonStartup = 24,
  idCommonDesktopDirectory = 25,
  idAppData = 26,
  idPrintHood = 27,
  idDesktopExpanded = 0xFEFE,
};

enum TBrowseFlag : unsigned {
  bfDirectoriesOnly = 1u << 0,
  bfDomainOnly = 1u << 1,
  bfAncestors = 1u << 2,
  bfComputers = 1u << 3,
  bfPrinters = 1u << 4,
  bfIncludeFiles = 1u << 5,
  bfEditBox = 1u << 6,
  bfIncludeURLs = 1u << 7,
  bfNewDialogStyle = 1u << 8,
  bfShareable = 1u << 9,
  bfUseNewUI = 1u << 10,
};
Q_DECLARE_FLAGS(TBrowseFlags, TBrowseFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TBrowseFlags)

// The browse-info bits the options stand for (BIF_ numbers, as albums and settings written
// elsewhere know them), with the status-text bit (4) when status is set.
unsigned BrowseInfoFlags(TBrowseFlags options, bool status);
// options with the flags they imply: bfIncludeURLs brings bfIncludeFiles and bfUseNewUI,
// bfShareable brings bfUseNewUI, bfUseNewUI brings bfEditBox and bfNewDialogStyle.
TBrowseFlags WithImpliedFlags(TBrowseFlags options);
// The folder a root stands for here; empty when it has none.
QString RootFolder(TRootID root);

// The status text as it fits: fits(text) tells whether a text fits the status line. A
// folder path loses its leading folders one per step ("/a/b/file", "/.../b/file",
// "/.../file", ".../file", "file"); any other text loses characters from its end, with
// "..." appended.
QString FitStatusLine(const QString& text, bool isFolder, const std::function<bool(const QString&)>& fits);
// A selection as kept: an existing folder gets a trailing "/".
QString NormalizeSelection(const QString& path);
// Whether path lies inside folder (at any depth).
bool IsAbove(const QString& folder, const QString& path);
// A kept selection as the tree is moved to it: without the trailing "/", except "/" itself.
QString SelectionForDialog(const QString& selection);

class TdfsBrowseDirectoryDlg : public QObject {
  Q_OBJECT
 public:
  // The dialog's parent window is owner when it is a widget, else the active window.
  explicit TdfsBrowseDirectoryDlg(QObject* owner = nullptr, ScreenInfo* screen = nullptr);
  ~TdfsBrowseDirectoryDlg() override;

  QString Version() const { return QStringLiteral("TdfsBrowseDirectoryDlg v2.63"); }

  QString Selection() const { return selection_; }
  void SetSelection(const QString& value);
  QString Title() const { return title_; }
  void SetTitle(const QString& value) { title_ = value; }
  TRootID Root() const { return root_; }
  void SetRoot(TRootID value) { root_ = value; }
  TBrowseFlags Options() const { return options_; }
  void SetOptions(TBrowseFlags value) { options_ = WithImpliedFlags(value); }
  bool Center() const { return center_; }
  void SetCenter(bool value) { center_ = value; }
  QString StatusText() const { return statusText_; }
  void SetStatusText(const QString& value);
  bool FitStatusText() const { return fitStatusText_; }
  void SetFitStatusText(bool value);
  bool EnableOKButton() const { return enableOKButton_; }
  void SetEnableOKButton(bool value);
  // No system image list exists here: stays -1.
  int ImageIndex() const { return imageIndex_; }
  QString Caption() const { return caption_; }
  void SetCaption(const QString& value);
  bool ShowSelectionInStatus() const { return showSelectionInStatus_; }
  void SetShowSelectionInStatus(bool value) { showSelectionInStatus_ = value; }
  // The name of the folder last chosen.
  QString DisplayName() const { return displayName_; }
  // The dialog while it is shown, else null.
  QDialog* DialogWindow() const;

  // Shows the dialog modally; true when the user chose a folder, which is then Selection.
  virtual bool Execute();

  std::function<void(TdfsBrowseDirectoryDlg& sender, const QString& newSel)> OnSelChanged;
  std::function<void(TdfsBrowseDirectoryDlg& sender)> OnCreate;
  std::function<void(TdfsBrowseDirectoryDlg& sender, const QString& path, bool& cancel)> OnValidateFailed;

 protected:
  virtual void DoInitialized(QDialog* window);
  virtual void DoSelChanged(QDialog* window, const QString& path);
  // A name typed into the edit box names no folder; true keeps the dialog open.
  virtual bool DoValidateFailed(const QString& text, QDialog* window);

 private:
  class Window;
  void ShowStatus();
  void MoveDialogSelection();

  QObject* owner_;
  ScreenInfo* screen_;
  QString selection_;
  QString title_;
  TRootID root_ = idDesktop;
  TBrowseFlags options_;
  bool center_ = true;
  QString statusText_;
  bool fitStatusText_ = true;
  bool enableOKButton_ = true;
  int imageIndex_ = -1;
  QString caption_;
  bool showSelectionInStatus_ = false;
  QString displayName_;
  QPointer<Window> dialog_;
};

}  // namespace velmora
