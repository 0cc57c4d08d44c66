#include "platform/MediaModule.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/AppFolders.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

// The module a program opens on first use is the one built beside it, and a file in its
// place that is no such module is refused with a reason, never a crash or a hang.
TEST(MediaModule, OpensOnlyTheModuleOfThisBuild) {
  test::TempFolder temp;
  const QString text = temp.File("text.so");
  test::WriteAll(text, "not a shared library");
  const QString fifo = temp.File("fifo.so");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  struct Case {
    const char* name;
    QString path;
    const char* problem;  // empty: it loads
  };
  const Case cases[] = {
      {"the module beside the program", ProgramFolder() + kMediaModuleName, ""},
      {"a missing file", temp.File("VelmoraMedia.so"), "No such file"},
      {"a FIFO in its place", fifo, "not a regular file"},
      {"a file that is no library", text, "cannot be loaded"},
      {"a library without the module's entry", ProgramFolder() + "Ijl15.ell", "not a module of this version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MediaModuleLoad load = LoadMediaModule(c.path);
    if (*c.problem == 0) {
      EXPECT_NE(load.Module, nullptr) << load.Problem.toStdString();
      EXPECT_TRUE(load.Problem.isEmpty());
      continue;
    }
    EXPECT_EQ(load.Module, nullptr);
    EXPECT_TRUE(load.Problem.contains(c.problem)) << load.Problem.toStdString();
    EXPECT_TRUE(load.Problem.contains(QDir::toNativeSeparators(c.path))) << load.Problem.toStdString();
  }
  // The process's own module is the one beside it, opened once.
  ASSERT_NE(Media().Module, nullptr) << Media().Problem.toStdString();
  EXPECT_EQ(&RequireMedia(), Media().Module);
}
