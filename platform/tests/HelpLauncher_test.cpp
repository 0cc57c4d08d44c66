#include "platform/HelpLauncher.h"

#include <gtest/gtest.h>

#include "platform/Shell.h"

using namespace velmora;

TEST(HelpLauncher, ParametersAreTheViewersAndStandForOurPages) {
  struct Case {
    const char* name;
    QString parameter;
    QString page;
  };
  const Case cases[] = {
      {"the whole help file", HelpFileParameter("/opt/v/Duzev.chm"), "/opt/v/help/Duzev.html"},
      {"the viewer's help file", HelpFileParameter("/opt/v/Trellan.chm"), "/opt/v/help/Trellan.html"},
      {"the tutorial", HelpTopicParameter("/opt/v/Duzev.chm", "Createabasicalbum.htm"),
       "/opt/v/help/Createabasicalbum.htm"},
      {"the licence", HelpTopicParameter("/opt/v/Trellan.chm", "EndUserLicenseAgreement.htm"),
       "/opt/v/help/EndUserLicenseAgreement.htm"},
      {"a topic that leaves the folder", HelpTopicParameter("/opt/v/Duzev.chm", "../../etc/passwd"), ""},
      {"a topic of a hidden file", HelpTopicParameter("/opt/v/Duzev.chm", ".secret"), ""},
      {"no quotes", "/opt/v/Duzev.chm", ""},
      {"empty", "\"\"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HelpPageFor(c.parameter), c.page) << c.name;
  EXPECT_EQ(HelpTopicParameter("/opt/v/Duzev.chm", "Createabasicalbum.htm"),
            "\"ms-its:/opt/v/Duzev.chm::/Createabasicalbum.htm\"");
  EXPECT_EQ(HelpFileParameter("/opt/v/Duzev.chm"), "\"/opt/v/Duzev.chm\"");
}

TEST(HelpLauncher, PagesGoToTheBrowserAndTheReadmeToTheTextViewer) {
  RecordingShell shell;
  HelpLauncher help(shell);
  help.ShowTopic("/opt/v w/Duzev.chm", "Createabasicalbum.htm");
  help.ShowHelp("/opt/v w/Trellan.chm");
  EXPECT_EQ(help.ViewReadme("/opt/v w/"), "/opt/v w/Readme.txt");
  EXPECT_EQ(shell.Opened, QStringList({"file:///opt/v w/help/Createabasicalbum.htm", "file:///opt/v w/help/Trellan.html",
                                       "/opt/v w/Readme.txt"}));
}
