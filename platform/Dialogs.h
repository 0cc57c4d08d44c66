#pragma once
// Dialogs: the message boxes and file dialogs of the suite behind one interface, so the
// windows and threads that ask the user something can be tested with a scripted fake
// (testsupport/FakeDialogs.h). The process default is the Qt implementation; code takes a
// Dialogs& at construction and falls back to CurrentDialogs().
//
// Filters are written as "Description|*.a;*.b|Description|*.c", the form the suite keeps
// them in; the Qt implementation translates them. Every call belongs to the main thread;
// a worker reaches a dialog through TThread::Synchronize.
#include <QFlags>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "platform/Colors.h"

namespace velmora {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons appear in this order whatever order they are given in.
enum TMsgDlgBtn {
  mbYes = 0x001,
  mbNo = 0x002,
  mbOK = 0x004,
  mbCancel = 0x008,
  mbAbort = 0x010,
  mbRetry = 0x020,
  mbIgnore = 0x040,
  mbAll = 0x080,
  mbNoToAll = 0x100,
  mbYesToAll = 0x200,
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

constexpr TMsgDlgButtons mbOKCancel = TMsgDlgButtons(mbOK | mbCancel);
constexpr TMsgDlgButtons mbYesNo = TMsgDlgButtons(mbYes | mbNo);
constexpr TMsgDlgButtons mbYesNoCancel = TMsgDlgButtons(mbYes | mbNo | mbCancel);
constexpr TMsgDlgButtons mbYesNoNoToAll = TMsgDlgButtons(mbYes | mbNo | mbNoToAll);
constexpr TMsgDlgButtons mbAbortRetry = TMsgDlgButtons(mbAbort | mbRetry);
constexpr TMsgDlgButtons mbAbortRetryIgnore = TMsgDlgButtons(mbAbort | mbRetry | mbIgnore);

// The pressed button; mrCancel also when the box was closed without a button.
enum TModalResult { mrNone, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo, mrAll, mrNoToAll, mrYesToAll };

// The result a button gives, and the button text shown ("&" marks the access key).
TModalResult ResultOfButton(TMsgDlgBtn button);
QString ButtonText(TMsgDlgBtn button);
// The box title for a style: "Warning", "Error", "Information", "Confirm"; mtCustom: the
// application's name.
QString DefaultCaption(TMsgDlgType type);

struct MessageRequest {
  QString Text;
  TMsgDlgType Type = mtInformation;
  TMsgDlgButtons Buttons = mbOK;
  QString Caption;  // empty: DefaultCaption(Type)
};

struct FileRequest {
  QString Title;       // empty: the dialog's own title
  QString InitialDir;  // empty: the current choice of the platform
  QString FileName;    // proposed name, without folder
  QString Filter;      // "Description|*.ext;*.ext2|..."; empty: all files
  int FilterIndex = 1; // 1-based
  QString DefaultExt;  // without dot; added to a typed name that has no extension
  bool OverwritePrompt = false;  // save dialogs: ask before replacing a file
  bool ExecutablesOnly = false;  // list only files the user may run (and folders)
};

struct ColorRequest {
  TColor Color = clBlack;  // the colour the dialog starts at
  QString Title;           // empty: the dialog's own title
  // The user's custom colours, shown beside the basic ones and updated in place when the
  // dialog is accepted; nullptr: the dialog's own.
  std::array<TColor, 16>* CustomColors = nullptr;
};

struct FontRequest {
  QString Family;
  int PointSize = 10;
  bool Bold = false;
  bool Italic = false;
  QString Title;  // empty: the dialog's own title
};

// The font chosen: face, size in points, boldness and slant.
struct FontAnswer {
  QString Family;
  int PointSize = 10;
  bool Bold = false;
  bool Italic = false;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual TModalResult Message(const MessageRequest& request) = 0;
  // The chosen file's full path, empty when cancelled.
  virtual QString OpenFile(const FileRequest& request) = 0;
  virtual QStringList OpenFiles(const FileRequest& request) = 0;
  virtual QString SaveFile(const FileRequest& request) = 0;
  // The chosen folder without trailing separator, empty when cancelled.
  virtual QString ChooseFolder(const QString& caption, const QString& startFolder) = 0;
  // The chosen colour (RGB), none when cancelled.
  virtual std::optional<TColor> ChooseColor(const ColorRequest& request) = 0;
  // The chosen font, none when cancelled. One that shows no font dialog answers cancelled.
  virtual std::optional<FontAnswer> ChooseFont(const FontRequest& request) {
    (void)request;
    return std::nullopt;
  }

  // Shorthands.
  TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    return Message({text, type, buttons, {}});
  }
  void ShowMessage(const QString& text) { Message({text, mtCustom, mbOK, {}}); }
};

// Message boxes with QMessageBox, files and folders with QFileDialog, colours with
// QColorDialog, fonts with QFontDialog.
class QtDialogs : public Dialogs {
 public:
  TModalResult Message(const MessageRequest& request) override;
  QString OpenFile(const FileRequest& request) override;
  QStringList OpenFiles(const FileRequest& request) override;
  QString SaveFile(const FileRequest& request) override;
  QString ChooseFolder(const QString& caption, const QString& startFolder) override;
  std::optional<TColor> ChooseColor(const ColorRequest& request) override;
  std::optional<FontAnswer> ChooseFont(const FontRequest& request) override;
};

// Qt's file dialogs keep a memory (folders visited, the side bar, the column widths) in
// the user's configuration folder, "QtProject.conf", written whenever one closes. A
// program that writes nothing under the user's configuration sends that memory, and
// anything else kept through QSettings, to Folder for the rest of the process.
void KeepToolkitMemoryIn(const QString& Folder);

// A tooltip that shows Text as typed, on one line per line of Text. Qt reads a tooltip
// that looks like markup as markup, so a folder named "<b>x" would show a bold "x": every
// tooltip made of a path or a user's words goes through this. Empty stays empty (no tip).
QString PlainToolTip(const QString& Text);

// "A|*.x;*.y|B|*.z" -> "A (*.x *.y);;B (*.z)": Qt's form of a filter list.
QString QtFilterOf(const QString& filter);

// The process default: QtDialogs until replaced. SetCurrentDialogs(nullptr) restores it;
// it returns the previous one. The caller keeps ownership.
Dialogs& CurrentDialogs();
Dialogs* SetCurrentDialogs(Dialogs* dialogs);

// Replaces the process default for one scope (tests).
class ScopedDialogs {
 public:
  explicit ScopedDialogs(Dialogs& dialogs) : previous_(SetCurrentDialogs(&dialogs)) {}
  ~ScopedDialogs() { SetCurrentDialogs(previous_); }
  ScopedDialogs(const ScopedDialogs&) = delete;
  ScopedDialogs& operator=(const ScopedDialogs&) = delete;

 private:
  Dialogs* previous_;
};

}  // namespace velmora
