#pragma once
// Every command of the main window as a QAction, made from one data table: name
// (objectName), caption, category, design shortcuts (with second keys) and the shortcut
// the window assigns when it is created. A category decides when its actions are enabled
// and hold their shortcuts: one key can belong to actions of several categories, and each
// view enables only the categories whose keys it uses.
//
// An action is enabled only while its command exists (Wire). Commands of later work
// exist as actions with their category and shortcut, and stay disabled until wired.
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;

namespace velmora {

enum class ActionCategory { Command, CommandViewer, Sequence, SequenceViewer, Lighttable, SlideShow, Edit };

// The category text ("Command", "CommandViewer", ...).
QString CategoryName(ActionCategory Category);

struct ActionSpec {
  const char* Name;
  const char* Caption;
  ActionCategory Category;
  const char* Primary = "";    // design shortcut, portable text ("Ctrl+N"); "" for none
  const char* Secondary = "";  // design second keys, ", "-separated
  const char* Code = "";       // shortcut assigned when the window is created
  bool Checkable = false;
  bool Checked = false;
  const char* Menu = "";       // the menu it stands in; "" for none
};

// The table, in action-list order.
const std::vector<ActionSpec>& ActionSpecs();

class ActionTable : public QObject {
  Q_OBJECT
 public:
  // Makes every action as a child of Owner (not added to any widget).
  explicit ActionTable(QObject* Owner);
  ~ActionTable() override;

  const std::vector<QAction*>& Actions() const { return actions_; }
  // The action of that name; throws EAssertionFailed for a name the table lacks.
  QAction* operator[](const QString& Name) const;
  QAction* Find(const QString& Name) const;
  ActionCategory Category(const QAction* Action) const;
  const ActionSpec& Entry(const QAction* Action) const;

  // Gives the action its command: triggered runs Handler, and the action may be enabled.
  void Wire(const QString& Name, std::function<void()> Handler);
  bool Wired(const QAction* Action) const;

  // Assigns the shortcuts set in code (the primary key; second keys stay).
  void SetCodeShortcuts();
  // Takes the table of every action's shortcuts (given back by the category operations)
  // and of the Enabled flags (given back by RestoreActions).
  void SaveShortcuts();
  void SaveEnabledFlags();
  QList<QKeySequence> SavedShortcuts(const QAction* Action) const;

  // One action: enabled with its saved shortcuts (when wired; an unwired action stays
  // disabled without shortcut), or disabled without shortcut.
  void Enable(QAction* Action);
  void Disable(QAction* Action);
  void EnableCategory(ActionCategory Category);
  void DisableCategory(ActionCategory Category);
  void SetCategoryVisible(ActionCategory Category, bool Visible);

  // SuspendActions keeps every Enabled flag, then disables all actions and clears all
  // shortcuts; RestoreActions gives the flags back, and the saved shortcuts to every
  // action then enabled (and always to acSharpen and acUnsharpen).
  void SuspendActions();
  void RestoreActions();

  // The category states of the views and modes.
  void EnterLightTable(bool ViewerMode);
  void EnterAlbumView(bool ViewerMode);
  void EnterEditing();
  void LeaveEditing(bool LightTableView, bool ViewerMode);
  void EnterSlideShow();
  void LeaveSlideShow(bool ViewerMode);
  // The viewer program: every action outside the viewer categories disabled and hidden.
  void ViewerProgram();

  // Keys held by more than one enabled, visible action: "Esc: acQuitSequence, acExitPreview".
  // Qt runs neither action of such a key, so this must stay empty.
  QStringList KeyConflicts() const;

 private:
  int IndexOf(const QAction* Action) const;

  std::vector<QAction*> actions_;
  std::vector<bool> wired_;
  std::vector<QList<QKeySequence>> savedShortcuts_;
  std::vector<bool> savedEnabled_;
};

}  // namespace velmora
