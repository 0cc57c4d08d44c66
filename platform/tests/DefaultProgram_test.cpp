#include "platform/DefaultProgram.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(DefaultProgram, ProgramOfADesktopEntry) {
  struct Case {
    const char* name;
    const char* entry;
    const char* program;
  } cases[] = {
      {"plain program with a field code", "[Desktop Entry]\nName=GIMP\nExec=gimp-2.10 %U\n", "gimp-2.10"},
      {"absolute path", "[Desktop Entry]\nExec=/usr/bin/eog %f\n", "/usr/bin/eog"},
      {"quoted path with a blank", "[Desktop Entry]\nExec=\"/opt/My Editor/edit\" %F\n", "/opt/My Editor/edit"},
      {"escaped quote inside quotes", "[Desktop Entry]\nExec=\"/opt/a\\\"b\" %f\n", "/opt/a\"b"},
      {"blanks around the equals sign", "[Desktop Entry]\nExec = krita %U\n", "krita"},
      {"Exec of an action group does not count",
       "[Desktop Action new]\nExec=other --new\n[Desktop Entry]\nExec=main %U\n", "main"},
      {"TryExec is not Exec", "[Desktop Entry]\nTryExec=probe\nExec=real\n", "real"},
      {"only a field code", "[Desktop Entry]\nExec=%f\n", ""},
      {"no Exec line", "[Desktop Entry]\nName=Nothing\n", ""},
      {"no desktop entry group", "Exec=loose\n", ""},
      {"unterminated quote keeps what it has", "[Desktop Entry]\nExec=\"/usr/bin/x", "/usr/bin/x"},
      {"binary junk", "\x01\x02[\xff\xfe", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProgramOfDesktopEntry(QByteArray(c.entry)), QString::fromUtf8(c.program)) << c.name;
}

}  // namespace
}  // namespace velmora
