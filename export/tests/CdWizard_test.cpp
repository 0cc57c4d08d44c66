// The CD wizard's decisions without its window.
#include <QDir>
#include <gtest/gtest.h>

#include "export/CdWizard.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

TEST(CdWizard, TheSizeShownAndTheCdWarningFollowTheBytes) {
  struct Case {
    const char* name;
    int64_t bytes;
    const char* shown;
    bool warned;
  };
  const Case cases[] = {
      {"nothing", 0, "0.00 MB", false},
      {"programs only", 12939428, "12.34 MB", false},
      {"exactly a CD", 670040064, "639.00 MB", false},
      {"one byte more", 670040065, "639.00 MB", true},
      // A 32-bit count would have wrapped to a small or negative size here.
      {"beyond four gigabytes", int64_t(5) << 30, "5120.00 MB", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CdSizeText(c.bytes), c.shown) << c.name;
    EXPECT_EQ(ExceedsCd(c.bytes), c.warned) << c.name;
  }
}

TEST(CdWizard, AlbumsThatWouldShareACdNameAreRefused) {
  const std::vector<CdListEntry> list = {{"/a/Summer.alb", 10}, {"/b/Winter.alb", 20}};
  struct Case {
    const char* name;
    const char* path;
    bool refused;
  };
  const Case cases[] = {
      {"a new name", "/c/Spring.alb", false},
      {"the same album again", "/a/Summer.alb", true},
      {"same name from another folder", "/c/Winter.alb", true},
      {"names differing in case only", "/c/summer.alb", true},
      {"same base name, other extension", "/c/Summer.~alb", true},
  };
  for (const Case& c : cases) {
    const QString refusal = CdIncludeRefusal(list, c.path);
    EXPECT_EQ(!refusal.isEmpty(), c.refused) << c.name << ": " << refusal.toStdString();
  }
  EXPECT_TRUE(CdIncludeRefusal(list, "/c/Winter.alb").contains("Winter.alb"));
}

TEST(CdWizard, TheGridStartsFromTheListAndFollowsDraggedRows) {
  const std::vector<CdListEntry> list = {{"/a/Summer.alb", 1}, {"/b/Winter.alb", 2}, {"/c/My.Trip.alb", 3}};
  std::vector<CdGridRow> rows = CdGridFromList(list);
  EXPECT_EQ(rows, (std::vector<CdGridRow>{{0, "Summer.alb", "Summer"}, {1, "Winter.alb", "Winter"},
                                          {2, "My.Trip.alb", "My.Trip"}}));
  struct Case {
    const char* name;
    int from, to;
    std::vector<int> order;  // list indexes top to bottom
  };
  const Case cases[] = {
      {"last to first", 2, 0, {2, 0, 1}},
      {"first to last", 0, 2, {1, 2, 0}},
      {"onto itself", 1, 1, {0, 1, 2}},
      {"out of range ignored", 3, 0, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<CdGridRow> moved = CdGridFromList(list);
    moved[0].Title = "Typed";
    MoveCdGridRow(moved, c.from, c.to);
    std::vector<int> order;
    for (const CdGridRow& r : moved) order.push_back(r.ListIndex);
    EXPECT_EQ(order, c.order) << c.name;
    // A typed title travels with its row.
    for (const CdGridRow& r : moved) {
      if (r.ListIndex == 0) {
        EXPECT_EQ(r.Title, "Typed") << c.name;
      }
    }
  }
}

TEST(CdWizard, TheTypedTargetMustBeAnExistingFolder) {
  test::TempFolder temp;
  test::WriteAll(temp.File("file"), "x");
  struct Case {
    const char* name;
    QString typed;
    bool ok;
  };
  const Case cases[] = {
      {"existing folder", temp.Path(), true},
      {"empty", "", false},
      {"blanks only", "   ", false},
      {"missing folder", temp.File("not/there"), false},
      {"a file", temp.File("file"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(CdTargetProblem(c.typed).isEmpty(), c.ok) << c.name;
}

TEST(CdWizard, TheReportNamesFailedCopiesAndAMissingHelpApart) {
  struct Case {
    const char* name;
    QStringList failed;
    bool helpMissing;
    QStringList expected;  // parts the report holds
    bool empty;
  };
  const Case cases[] = {
      {"all well", {}, false, {}, true},
      {"help missing alone", {}, true, {"help pages"}, false},
      {"failed copies", {"/p/a.jpg", "/p/b.mp3"}, false, {"could not be copied", "/p/a.jpg\n/p/b.mp3"}, false},
      {"both", {"/p/a.jpg"}, true, {"/p/a.jpg", "help pages"}, false},
  };
  for (const Case& c : cases) {
    CdFolderResult r;
    r.Ok = true;
    r.FailedCopies = c.failed;
    r.HelpMissing = c.helpMissing;
    const QString report = CdBuildReport(r);
    EXPECT_EQ(report.isEmpty(), c.empty) << c.name;
    for (const QString& part : c.expected) EXPECT_TRUE(report.contains(part)) << c.name << ": " << report.toStdString();
    // The help is not listed as a failed copy.
    if (c.failed.isEmpty()) {
      EXPECT_FALSE(report.contains("could not be copied")) << c.name;
    }
  }
}

TEST(CdWizard, BackGoesOnePageBackAndNotBeforeTheFirst) {
  EXPECT_EQ(CdStepBefore(CdStep::Albums), std::nullopt);
  EXPECT_EQ(CdStepBefore(CdStep::Titles), CdStep::Albums);
  EXPECT_EQ(CdStepBefore(CdStep::Final), CdStep::Folder);
}

}  // namespace
