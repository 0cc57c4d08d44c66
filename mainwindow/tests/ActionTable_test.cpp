#include <QAction>
#include <QSet>
#include <functional>
#include <map>
#include <gtest/gtest.h>

#include "mainwindow/ActionTable.h"
#include "platform/Exception.h"

using namespace velmora;
using C = ActionCategory;

namespace {

class Actions : public ::testing::Test {
 protected:
  QObject owner;
  ActionTable table{&owner};

  void SetUp() override {
    for (QAction* a : table.Actions()) table.Wire(a->objectName(), [] {});
    table.SetCodeShortcuts();
    table.SaveShortcuts();
  }

  // The enabled, visible action that answers Key; "" for none.
  QString Holder(const char* key) const {
    QStringList holders;
    for (QAction* a : table.Actions())
      if (a->isEnabled() && a->isVisible() && a->shortcuts().contains(QKeySequence(key))) holders << a->objectName();
    return holders.join(",");
  }

  QStringList EnabledOf(C category) const {
    QStringList names;
    for (QAction* a : table.Actions())
      if (table.Category(a) == category && a->isEnabled()) names << a->objectName();
    return names;
  }
};

}  // namespace

TEST_F(Actions, EveryActionOnceInItsCategory) {
  QSet<QString> names;
  std::map<C, int> counts;
  for (QAction* a : table.Actions()) {
    EXPECT_FALSE(names.contains(a->objectName())) << a->objectName().toStdString();
    names.insert(a->objectName());
    ++counts[table.Category(a)];
    EXPECT_EQ(a->property("category").toString(), CategoryName(table.Category(a)));
  }
  EXPECT_EQ(counts[C::Command], 52);
  EXPECT_EQ(counts[C::CommandViewer], 18);
  EXPECT_EQ(counts[C::Sequence], 29);
  EXPECT_EQ(counts[C::SequenceViewer], 8);
  EXPECT_EQ(counts[C::Lighttable], 8);
  EXPECT_EQ(counts[C::SlideShow], 7);
  EXPECT_EQ(counts[C::Edit], 5);
  // The actions a viewer keeps.
  QStringList viewer;
  for (QAction* a : table.Actions())
    if (table.Category(a) == C::CommandViewer || table.Category(a) == C::SequenceViewer) viewer << a->objectName();
  EXPECT_EQ(viewer, QStringList({"acOpenFile", "acFullScreen", "acThumbNails", "acFileInfo", "acWallpaper",
                                 "acFirstPicture", "acLastPicture", "acShowShortCuts", "acExit", "acQuickPrint",
                                 "acFullSlideShow", "acWindowSlideShow", "acHideMenu", "acHideCaptionBar",
                                 "acCloseFile", "acViewImage", "acThumbsLeft", "acHelp", "acAutoTurn", "acShowImage",
                                 "acNext", "acAltNext", "acPrevious", "acAltPrevious", "acClipBoard",
                                 "acQuitSequence"}));
  EXPECT_EQ(table["acSequence"]->text(), "Duzev");
  EXPECT_EQ(table["acImportAlbum"]->text(), "Import  Duzev");
  EXPECT_THROW(table["acNoSuchThing"], EAssertionFailed);
}

TEST_F(Actions, DesignKeysSecondKeysAndKeysSetInCode) {
  struct Case {
    const char* name;
    QList<QKeySequence> keys;
  } cases[] = {
      {"acAltNext", {QKeySequence("Right"), QKeySequence("Down")}},
      {"acAltPrevious", {QKeySequence("Left"), QKeySequence("Up")}},
      {"acNextPicture", {QKeySequence("Right")}},
      {"acMoveUp", {QKeySequence("Ctrl+Left")}},
      {"acDoneEditing", {QKeySequence("Esc")}},
      {"acFirstPicture", {QKeySequence("Home")}},
      {"acRemove", {QKeySequence(Qt::Key_Delete)}},
      {"acNext", {QKeySequence(Qt::Key_PageDown)}},
      {"acViewImage", {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}},
      {"acCrash", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_R)}},
      {"acPause", {QKeySequence("Ctrl+Space")}},
      {"acSaveAs", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(table.SavedShortcuts(table[c.name]), c.keys) << c.name;
}

TEST_F(Actions, NoKeyIsHeldTwiceInAnyState) {
  for (bool viewer : {false, true}) {
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"album view", [&] { table.EnterAlbumView(viewer); }},
        {"light table", [&] { table.EnterLightTable(viewer); }},
        {"editing", [&] { table.EnterEditing(); }},
        {"done editing in the light table", [&] { table.LeaveEditing(true, viewer); }},
        {"album view again", [&] { table.EnterAlbumView(viewer); }},
        {"editing", [&] { table.EnterEditing(); }},
        {"done editing in the album view", [&] { table.LeaveEditing(false, viewer); }},
        {"slide show", [&] { table.EnterSlideShow(); }},
        {"after the show", [&] { table.LeaveSlideShow(viewer); }},
        {"suspended", [&] { table.SuspendActions(); }},
        {"restored", [&] { table.RestoreActions(); }},
        {"viewer program", [&] { table.ViewerProgram(); }},
    };
    for (const auto& [state, step] : steps) {
      step();
      EXPECT_EQ(table.KeyConflicts(), QStringList()) << state << (viewer ? " (viewer)" : "");
    }
  }
}

TEST_F(Actions, OneKeyMeansWhatTheViewSays) {
  table.EnterLightTable(false);
  EXPECT_EQ(Holder("A"), "acSequence");
  EXPECT_EQ(Holder("Esc"), "acExitPreview");
  EXPECT_EQ(Holder("Right"), "acNextPicture");
  EXPECT_EQ(Holder("Down"), "acDown");
  table.EnterAlbumView(false);
  EXPECT_EQ(Holder("A"), "acAutoTurn");
  EXPECT_EQ(Holder("Esc"), "acQuitSequence");
  EXPECT_EQ(Holder("Right"), "acAltNext");
  EXPECT_EQ(Holder("Down"), "acAltNext");
  EXPECT_EQ(Holder("Ctrl+C"), "acClipBoard");
  table.EnterEditing();
  EXPECT_EQ(Holder("Esc"), "acDoneEditing");
  EXPECT_EQ(Holder("Ctrl+C"), "EditCopy1");
  EXPECT_EQ(Holder("Ctrl+X"), "EditCut1");
  table.LeaveEditing(false, false);
  EXPECT_EQ(Holder("Ctrl+X"), "acExit");
  table.EnterSlideShow();
  EXPECT_EQ(Holder("Esc"), "acStopSlideShow");
  EXPECT_EQ(Holder("P"), "acShowPlayer");
  table.LeaveSlideShow(false);
  EXPECT_EQ(Holder("P"), "acWindowSize");
  EXPECT_FALSE(table["acPlay"]->isVisible());
}

TEST_F(Actions, ViewerModeNeverEnablesCommandOrSequenceActions) {
  table.EnterLightTable(true);
  table.EnterAlbumView(true);
  table.EnterEditing();
  table.LeaveEditing(false, true);
  table.EnterSlideShow();
  table.LeaveSlideShow(true);
  EXPECT_EQ(EnabledOf(C::Command), QStringList());
  EXPECT_EQ(EnabledOf(C::Sequence), QStringList());
  EXPECT_EQ(EnabledOf(C::SequenceViewer).size(), 8);
}

TEST_F(Actions, SuspendAndRestoreGiveTheStateBack) {
  table.EnterAlbumView(false);
  table.Disable(table["acSharpen"]);
  table.SuspendActions();
  for (QAction* a : table.Actions()) {
    EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(a->shortcuts().isEmpty());
  }
  table.RestoreActions();
  EXPECT_TRUE(table["acSave"]->isEnabled());
  EXPECT_EQ(table["acSave"]->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_FALSE(table["acSequence"]->isEnabled());
  EXPECT_TRUE(table["acSequence"]->shortcuts().isEmpty());
  // These two always get their keys back; a disabled action does not run on them.
  EXPECT_FALSE(table["acSharpen"]->isEnabled());
  EXPECT_EQ(table["acSharpen"]->shortcut(), QKeySequence("S"));
}

TEST(ActionTable, CommandsNotYetWiredStayDisabled) {
  QObject owner;
  ActionTable table(&owner);
  int exits = 0;
  table.Wire("acExit", [&] { ++exits; });
  table.EnableCategory(C::CommandViewer);
  EXPECT_TRUE(table["acExit"]->isEnabled());
  EXPECT_FALSE(table["acOpenFile"]->isEnabled());
  EXPECT_TRUE(table["acOpenFile"]->shortcuts().isEmpty());
  EXPECT_EQ(table.SavedShortcuts(table["acOpenFile"]), QList<QKeySequence>{QKeySequence("Ctrl+O")});
  table["acExit"]->trigger();
  EXPECT_EQ(exits, 1);
  // Restoring after a modal view gives no key to a command that is not there.
  table.SuspendActions();
  table.RestoreActions();
  EXPECT_TRUE(table["acSharpen"]->shortcuts().isEmpty());
  EXPECT_EQ(table["acExit"]->shortcut(), QKeySequence("Ctrl+X"));
}
