// The CD wizard: its steps driven as a user would, the refusals it makes, a build that is
// cancelled, and the main window's command that opens it and keeps its settings.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QListView>
#include <QListWidget>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

#include "album/Picturelist.h"
#include "export/CDU.h"
#include "foundations/FastInifile.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "pickers/FilepickerF.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

namespace velmora {
struct MainFormProbe {
  static DuzevSettings& Settings(TMainForm& Form) { return Form.Settings; }
  static std::function<void(TCDForm&)>& CdHook(TMainForm& Form) { return Form.cdWizardHook_; }
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
};
}  // namespace velmora

using namespace velmora;

namespace {

void Write(const QString& Path, const QByteArray& Text) {
  QDir().mkpath(QFileInfo(Path).path());
  test::WriteAll(Path, Text);
}

// Pictures of each step when VELMORA_CD_SHOTS names a folder (looked at by hand).
void Shot(QWidget& Form, const char* Name) {
  const QString folder = qEnvironmentVariable("VELMORA_CD_SHOTS");
  if (folder.isEmpty()) return;
  Form.show();
  QCoreApplication::processEvents();
  Form.grab().save(folder + "/" + Name + ".png");
}

class CdWizard : public ::testing::Test {
 public:
  test::TempFolder temp;
  test::FakeDialogs dialogs;
  QString programs, summer, winter, cd;

  void SetUp() override {
    programs = temp.File("bin");
    for (const char* f : {"Trellan", "Oskel", "Ijl15.ell", "VelmoraMedia.so"}) Write(programs + "/" + f, "program");
    Write(programs + "/help/index.html", "<html>help</html>");
    summer = test::MakeAlbum(temp.File("one"), {"Summer.alb", 3, 160, 120});
    winter = test::MakeAlbum(temp.File("two"), {"Winter.alb", 2, 120, 160});
    cd = temp.File("cd");
    QDir().mkpath(cd);
  }

  CdWizardHost Host() {
    CdWizardHost host;
    host.StartFolder = temp.File("one");
    host.Author = "Favorite User";
    host.CdFolder = temp.File("remembered");
    host.ProgramFolder = programs;
    host.ThumbSize = 40;
    host.dialogs = &dialogs;
    return host;
  }
};

TEST_F(CdWizard, EveryStepToAFinishedFolderWithTypedTitlesOrderAndFolder) {
  QStringList started;
  CdWizardHost host = Host();
  host.TestRun = [&](const QString& Folder) {
    started << Folder;
    return true;
  };
  TCDForm form(std::move(host));
  form.FilePicker1->BrowseTo(temp.File("one"));
  Shot(form, "1-albums-empty");
  const int64_t programsOnly = form.SizeEstimate();
  form.IncludeFiles({summer, winter});
  EXPECT_EQ(form.ListBox1->count(), 2);
  EXPECT_GT(form.SizeEstimate(), programsOnly);
  EXPECT_EQ(form.Label9->text(), CdSizeText(form.SizeEstimate()));
  Shot(form, "1-albums");
  form.Button2Click();
  ASSERT_EQ(form.Step(), CdStep::Titles);
  EXPECT_EQ(form.StringGrid1->item(0, 2)->text(), "Summer");
  form.StringGrid1->item(1, 2)->setText("Snow and ice");
  // Winter dragged above Summer: the CD lists it first, with its typed title.
  form.StringGrid1->verticalHeader()->moveSection(1, 0);
  ASSERT_TRUE(test::PumpUntil([&] { return form.StringGrid1->item(0, 1)->text() == "Winter.alb"; }));
  EXPECT_EQ(form.StringGrid1->item(0, 0)->text(), "1");
  Shot(form, "2-titles");
  form.Button6Click();
  ASSERT_EQ(form.Step(), CdStep::Folder);
  EXPECT_EQ(form.Edit2->text(), temp.File("remembered"));
  EXPECT_EQ(form.Edit1->text(), "Favorite User");
  form.Edit1->setText("Ann");
  form.Edit3->setText("Our trips");
  // The typed folder is the one used, not the remembered setting.
  form.Edit2->setText(cd);
  Shot(form, "3-folder");
  form.Button14Click();
  ASSERT_EQ(form.Step(), CdStep::Final) << dialogs.MessageTexts().join("|").toStdString();
  EXPECT_EQ(dialogs.MessageTexts(), QStringList());
  const QString made = cd + "/Current_Album_CD_Files";
  EXPECT_EQ(form.LastBuild().Folder, made);
  EXPECT_EQ(form.CdFolder(), cd);
  EXPECT_EQ(form.Author(), "Ann");
  EXPECT_TRUE(QFileInfo(made + "/help/index.html").isFile());
  const THashIniFile oskel(made + "/Oskel.ini");
  EXPECT_EQ(oskel.ReadString("Albums", "Duzev1", ""), "Winter.alb");
  EXPECT_EQ(oskel.ReadString("Titles", "Title1", ""), "Snow and ice");
  EXPECT_EQ(oskel.ReadString("Titles", "Title2", ""), "Summer");
  EXPECT_EQ(oskel.ReadString("Author", "Name", ""), "Ann");
  EXPECT_EQ(oskel.ReadString("Disk", "Title", ""), "Our trips");
  EXPECT_EQ(form.ContentLabel->text(), "Content of " + made);
  // Everything in the folder ends selected, ready to be dragged at once.
  ASSERT_TRUE(test::PumpUntil([&] {
    const int shown = form.VELEx->model()->rowCount(form.VELEx->rootIndex());
    return shown >= 10 && form.VELEx->selectionModel()->selectedRows().size() == shown;
  })) << form.VELEx->model()->rowCount(form.VELEx->rootIndex()) << " "
      << form.VELEx->selectionModel()->selectedRows().size();
  Shot(form, "4-final");
  form.acTestrun->trigger();
  EXPECT_EQ(started, QStringList{made});
  form.acCDTips->trigger();
  auto* tips = form.findChild<TCDTipsForm*>();
  ASSERT_NE(tips, nullptr);
  EXPECT_TRUE(tips->Memo1->toPlainText().contains("Joliet"));
  Shot(*tips, "5-tips");
}

TEST_F(CdWizard, RefusalsAndQuestionsKeepTheUserWhereHeIs) {
  Write(temp.File("three/Summer.alb"), "[General]\r\n");
  Write(temp.File("four/Gaps.alb"), "[Pictures]\r\nNumber=1\r\nFile1=*rel*gone.jpg\r\n");
  struct Case {
    const char* name;
    std::function<void(CdWizard&, TCDForm&)> act;
    QStringList messages;  // starts of the texts shown
    CdStep step;
    int albums;
  };
  const Case cases[] = {
      {"nothing chosen", [](CdWizard& t, TCDForm& f) {
         t.dialogs.Answer(mrOk);
         f.Button2Click();
       }, {"You have not selected any album files"},
       CdStep::Albums, 0},
      {"a second album of the same CD name",
       [](CdWizard& t, TCDForm& f) {
         t.dialogs.Answer(mrOk);
         f.IncludeFiles({t.summer, t.temp.File("three/Summer.alb")});
       },
       {"The album " + temp.File("three/Summer.alb") + " would be called Summer.alb"}, CdStep::Albums, 1},
      {"missing picture declined",
       [](CdWizard& t, TCDForm& f) {
         t.dialogs.Answer(mrNo);
         f.IncludeFiles({t.temp.File("four/Gaps.alb")});
       },
       {"The album Gaps.alb references a nonexisting file"}, CdStep::Albums, 0},
      {"missing picture accepted",
       [](CdWizard& t, TCDForm& f) {
         t.dialogs.Answer(mrYes);
         f.IncludeFiles({t.temp.File("four/Gaps.alb")});
       },
       {"The album Gaps.alb references a nonexisting file"}, CdStep::Albums, 1},
      {"typed folder does not exist",
       [](CdWizard& t, TCDForm& f) {
         f.IncludeFiles({t.summer});
         f.Button2Click();
         f.Button6Click();
         f.Edit2->setText(t.temp.File("no/such/folder"));
         t.dialogs.Answer(mrOk);
         f.Button14Click();
       },
       {"The folder " + temp.File("no/such/folder") + " does not exist"}, CdStep::Folder, 1},
      {"no help beside the programs: said once, apart",
       [](CdWizard& t, TCDForm& f) {
         QDir(t.programs + "/help").removeRecursively();
         f.IncludeFiles({t.summer});
         f.Button2Click();
         f.Button6Click();
         f.Edit2->setText(t.cd);
         t.dialogs.Answer(mrOk);
         f.Button14Click();
       },
       {"The viewer's help pages were not found"}, CdStep::Final, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    dialogs = test::FakeDialogs();
    TCDForm form(Host());
    c.act(*this, form);
    const QStringList shown = dialogs.MessageTexts();
    ASSERT_EQ(shown.size(), c.messages.size()) << c.name << ": " << shown.join("|").toStdString();
    for (int i = 0; i < shown.size(); ++i) EXPECT_TRUE(shown[i].startsWith(c.messages[i])) << c.name << ": " << shown[i].toStdString();
    EXPECT_EQ(form.Step(), c.step) << c.name;
    EXPECT_EQ(int(form.Albums().size()), c.albums) << c.name;
    EXPECT_EQ(form.ListBox1->count(), c.albums) << c.name;
  }
}

TEST_F(CdWizard, CancelStopsTheBuildWithoutAMessageAndTheWizardStaysUsable) {
  CdWizardHost host = Host();
  // A build that goes on until it is told to stop, as a long one would.
  host.Build = [](const CdFolderRequest&, const CdProgress& Progress) {
    CdFolderResult r;
    for (int i = 0; Progress(i % 100); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    r.Error = "Cancelled.";
    return r;
  };
  TCDForm form(std::move(host));
  form.IncludeFiles({summer});
  form.Button2Click();
  form.Button6Click();
  form.Edit2->setText(cd);
  QTimer::singleShot(50, &form, [&] {
    EXPECT_TRUE(form.Building());
    EXPECT_TRUE(form.CancelButton->isVisibleTo(&form));
    EXPECT_FALSE(form.Button14->isEnabled());
    Shot(form, "3-building");
    form.CancelClick();
  });
  form.Button14Click();
  EXPECT_FALSE(form.Building());
  EXPECT_EQ(form.Step(), CdStep::Folder);
  EXPECT_EQ(dialogs.MessageTexts(), QStringList());
  EXPECT_TRUE(form.Button14->isEnabled());
  EXPECT_FALSE(form.CancelButton->isVisibleTo(&form));
  EXPECT_EQ(QDir(cd).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

class CdWizardCommand : public ::testing::Test, protected test::SandboxFakes {};

TEST_F(CdWizardCommand, TheMainWindowOpensTheWizardAndKeepsItsAuthorAndFolder) {
  auto window = MakeSandboxWindow();
  window->show();
  const QString folder = temp.File("Docs");
  bool ran = false;
  MainFormProbe::CdHook(*window) = [&](TCDForm& form) {
    ran = true;
    EXPECT_FALSE(window->isVisible());
    // Every command of the window waits meanwhile.
    EXPECT_FALSE(window->Actions()["acMakeCD"]->isEnabled());
    EXPECT_EQ(form.Step(), CdStep::Albums);
    form.Edit1->setText("Bea");
    form.Edit2->setText(folder);
    test::MakeAlbum(temp.File("alb"), {"Trip.alb", 1, 64, 48});
    form.IncludeFiles({temp.File("alb/Trip.alb")});
    form.Button2Click();
    form.Button6Click();
    form.Edit1->setText("Bea");
    form.Edit2->setText(folder);
    form.Button14Click();
    EXPECT_EQ(form.Step(), CdStep::Final);
  };
  // The sandbox's program folder is empty: the report says what the CD lacks.
  dialogs.Answer(mrOk);
  window->Actions()["acMakeCD"]->trigger();
  EXPECT_TRUE(ran);
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].contains(QDir::cleanPath(temp.File("bin/Oskel"))));
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->Actions()["acMakeCD"]->isEnabled());
  EXPECT_EQ(MainFormProbe::Settings(*window).CDAuthor, "Bea");
  EXPECT_EQ(MainFormProbe::Settings(*window).CDFolder, folder);
  EXPECT_TRUE(QFileInfo(folder + "/Current_Album_CD_Files/Trip.alb").isFile());
}

// The CD is made from the album files as saved: with open changes the wizard asks first,
// so that the CD does not show the album as it was before them. Its folder is one that
// exists, also where the desktop has no documents folder.
TEST_F(CdWizardCommand, OpenChangesAreSavedFirstAndTheFolderExists) {
  auto window = MakeSandboxWindow();
  window->show();
  const QString album = test::MakeAlbum(temp.File("alb"), {"Open.alb", 2, 64, 48});
  window->OpenAlbum(album);
  ASSERT_TRUE(test::PumpUntil([&] {
    auto& list = MainFormProbe::Document(*window).Picturelist;
    return list && list->GetIdle();
  }));
  MainFormProbe::Settings(*window).CDFolder = temp.File("no such folder");
  int opened = 0;
  QString folder;
  MainFormProbe::CdHook(*window) = [&](TCDForm& form) {
    ++opened;
    folder = form.CdFolder();
  };
  struct Case {
    const char* name;
    TModalResult answer;
    int opened;     // times the wizard has opened after the answer
    bool modified;  // the album afterwards
  } cases[] = {
      {"Cancel: no wizard", mrCancel, 0, true},
      {"No: the wizard, the changes kept unsaved", mrNo, 1, true},
      {"Yes: saved, then the wizard", mrYes, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainFormProbe::Document(*window).Modified = true;
    dialogs.Answer(c.answer);
    if (c.answer != mrNo) dialogs.Answer(mrOk);  // "Action Cancelled", "Open saved."
    window->Actions()["acMakeCD"]->trigger();
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(MainFormProbe::Document(*window).Modified, c.modified);
    EXPECT_EQ(dialogs.MessageTexts().value(0), "Do you want to save changes to your current album first?");
    dialogs = test::FakeDialogs();
  }
  EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
  // Nothing open to save: no question.
  window->Actions()["acMakeCD"]->trigger();
  EXPECT_EQ(opened, 3);
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

}  // namespace
