// The version information component over fixed blocks, the about frame's credits line, and
// the blocks the build writes into the programs.
#include "foundations/VersInfo.h"

#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "foundations/AboutF.h"
#include "platform/Shell.h"

using namespace velmora;

namespace {

VersionInfo Block(std::uint32_t MS, std::uint32_t LS, std::uint32_t Flags,
                  std::vector<std::pair<std::string, std::string>> Strings) {
  VersionInfo v;
  v.FileVersionMS = v.ProductVersionMS = MS;
  v.FileVersionLS = v.ProductVersionLS = LS;
  v.Flags = Flags;
  v.Strings = std::move(Strings);
  return v;
}

TdfsVersionInfoResource::QueryFunction Gives(std::optional<VersionInfo> Info) {
  return [Info](const QString&) { return Info; };
}

QStringList Rows(const QTreeWidget& List) {
  QStringList rows;
  for (int i = 0; i < List.topLevelItemCount(); ++i)
    rows << List.topLevelItem(i)->text(0) + "=" + List.topLevelItem(i)->text(1);
  return rows;
}

TEST(VersInfo, TheVersionLabelShowsTheStringTableElseTheFourNumbers) {
  struct Case {
    const char* name;
    std::optional<VersionInfo> block;
    const char* label;
  };
  const Case cases[] = {
      {"a FileVersion string", Block(0x20000, 0x20000, 0, {{"FileVersion", "2.0 beta"}}), "2.0 beta"},
      {"no FileVersion string", Block(0x20000, 0x20000, 0, {{"ProductName", "Duzev"}}), "2.0.2.0"},
      {"all four parts", Block(0x10002, 0x30004, 0, {}), "1.2.3.4"},
      {"no block at all", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    QLabel label(QStringLiteral("design text"));
    TdfsVersionInfoResource info(nullptr, Gives(c.block));
    info.SetVersionLabel(&label);
    EXPECT_EQ(label.text(), QString::fromLatin1(c.label)) << c.name;
    EXPECT_EQ(info.FileVersion().Valid, c.block.has_value()) << c.name;
  }
}

TEST(VersInfo, BuildFlagsAreNamedInTheirOwnOrder) {
  EXPECT_EQ(BuildFlagsText(BuildFlagsFromFileFlags(0x21)), "Debug, Special");
  EXPECT_EQ(BuildFlagsText(BuildFlagsFromFileFlags(0x3F)), "Debug, Info Inferred, Patched, Pre-Release, Private, Special");
  EXPECT_EQ(BuildFlagsText(BuildFlagsFromFileFlags(0)), "");
  TdfsVersionInfoResource info(nullptr, Gives(Block(0x10000, 0, 0x21, {})));
  EXPECT_EQ(info.BuildFlagsText(), "Debug, Special");
}

TEST(VersInfo, TheListShowsTheChosenValuesThatAreThere) {
  const VersionInfo full = Block(0x10000, 0x20003, 0x2,
                                 {{"CompanyName", "Velmora"},
                                  {"FileDescription", "Generator"},
                                  {"ProductName", "Duzev"},
                                  {"ProductVersion", "1.0 final"},
                                  {"Comments", "none"}});
  QTreeWidget list;
  TdfsVersionInfoResource info(nullptr, Gives(full));
  info.SetVersionListView(&list);
  EXPECT_EQ(list.headerItem()->text(0), "Resource");
  EXPECT_EQ(list.headerItem()->text(1), "Value");
  EXPECT_EQ(Rows(list), QStringList({"Product Name=Duzev", "Product Version=1.0 final", "Company Name=Velmora",
                                     "File Description=Generator", "File Version=1.0.2.3", "Build Flags=Pre-Release",
                                     "Comments=none"}));

  // Binding a label takes its row out of the list.
  QLabel version, product;
  info.SetVersionLabel(&version);
  info.SetProductLabel(&product);
  EXPECT_FALSE(Rows(list).join(";").contains("File Version"));
  EXPECT_FALSE(Rows(list).join(";").contains("Product Name"));
  EXPECT_EQ(product.text(), "Duzev");

  // Only product version and build flags chosen, and no flags set: one row.
  TdfsVersionInfoResource few(nullptr, Gives(Block(0x10000, 0, 0, {{"ProductVersion", "1.0"}})));
  QTreeWidget small;
  few.SetShowResource({pdProductVersion, pdBuildFlags});
  few.SetVersionListView(&small);
  EXPECT_EQ(Rows(small), QStringList({"Product Version=1.0"}));

  // A file without a block: only the columns.
  TdfsVersionInfoResource none(nullptr, Gives(std::nullopt));
  QTreeWidget empty;
  none.SetVersionListView(&empty);
  EXPECT_EQ(empty.topLevelItemCount(), 0);
  EXPECT_EQ(empty.columnCount(), 2);
  EXPECT_EQ(none.GetVersionInfo(11), "");
  EXPECT_EQ(none.GetVersionInfo(-1), "");
}

TEST(VersInfo, AFreedLabelIsLetGo) {
  TdfsVersionInfoResource info(nullptr, Gives(Block(0x10000, 0, 0, {})));
  auto* label = new QLabel;
  info.SetVersionLabel(label);
  delete label;
  info.SetFilename("/another/file");  // reads again and updates: nothing to write into
  EXPECT_EQ(info.VersionLabel(), nullptr);
}

TEST(VersInfo, QueryFailuresLeaveEverythingEmpty) {
  TdfsVersionInfoResource info(nullptr, [](const QString&) -> std::optional<VersionInfo> {
    throw std::runtime_error("unreadable");
  });
  EXPECT_FALSE(info.FileVersion().Valid);
  EXPECT_EQ(info.ProductName(), "");
  EXPECT_TRUE(info.Translations().isEmpty());
}

// The generator and the viewer carry the project's version, read back from their files.
TEST(VersInfo, TheProgramsCarryTheProjectVersion) {
  const QString project = QStringLiteral(VELMORA_PROJECT_VERSION);
  ASSERT_EQ(project.count('.'), 3) << "the project version has four numbers";
  for (const char* program : {VELMORA_DUZEV_FILE, VELMORA_TRELLAN_FILE}) {
    ASSERT_TRUE(QFile::exists(program)) << program;
    TdfsVersionInfoResource info;
    info.SetFilename(QString::fromLocal8Bit(program));
    ASSERT_TRUE(info.FileVersion().Valid) << program;
    EXPECT_EQ(info.FileVersion().AsText(), project) << program;
    EXPECT_EQ(info.ProductVersion().AsText(), project) << program;
    const QStringList parts = project.split('.');
    for (int i = 0; i < 4; ++i) EXPECT_EQ(info.FileVersion().Part(i), parts[i].toInt()) << program << " part " << i;
    EXPECT_FALSE(info.ProductName().isEmpty()) << program;
  }
}

TEST(AboutFrame, TheCreditsLineMovesOneAndAHalfPixelsAStep) {
  struct Case {
    const char* name;
    int width, count, left;
  };
  const Case cases[] = {{"at the start", 345, 0, 345}, {"after 100 steps", 345, 100, 195}, {"odd count", 345, 3, 341}};
  for (const Case& c : cases) EXPECT_EQ(MarqueeTextLeft(c.width, c.count), c.left) << c.name;
  EXPECT_EQ(MarqueeNextCount(5, 10), 6);
  EXPECT_EQ(MarqueeNextCount(10, 10), 0);

  RecordingShell shell;
  TAboutFrame frame(nullptr, &shell);
  frame.Timer1->stop();
  for (int i = 0; i < 100; ++i) frame.Timer1Timer();
  EXPECT_EQ(MarqueeTextLeft(frame.Panel2->width(), frame.Count()), frame.Panel2->width() - 150);
  EXPECT_TRUE(frame.MarqueeText().endsWith(QString(20, ' ')));
  EXPECT_TRUE(frame.MarqueeText().startsWith(frame.Label2->text()));
  // The frame shows this program's own version in its label, and the link opens the page.
  EXPECT_FALSE(frame.Version->text().isEmpty());
  frame.CommentsClick();
  EXPECT_EQ(shell.Opened, QStringList({QString::fromLatin1(kMakerHomePage)}));
}

TEST(AboutFrame, TheCreditsStartAgainOnceThroughTheirWidth) {
  TAboutFrame frame(nullptr, nullptr);
  frame.Timer1->stop();
  const int width = frame.Label2->width();
  ASSERT_GT(width, 100);
  for (int i = 0; i < width; ++i) frame.Timer1Timer();
  EXPECT_EQ(frame.Count(), width);
  frame.Timer1Timer();
  EXPECT_EQ(frame.Count(), 0);
}

}  // namespace
