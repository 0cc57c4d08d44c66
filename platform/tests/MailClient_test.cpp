#include "platform/MailClient.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(MailClient, EveryValueIsItsOwnArgument) {
  struct Case {
    const char* name;
    MailMessage message;
    QStringList expected;
  } cases[] = {
      {"recipient, subject and two files",
       {"anna@example.org", "Holiday", {"/home/a/one.jpg", "/home/a/two words.jpg"}},
       {"--utf8", "--subject", "Holiday", "--attach", "/home/a/one.jpg", "--attach", "/home/a/two words.jpg",
        "anna@example.org"}},
      {"no recipient: the mail program asks", {"", "Pictures", {"/p.jpg"}},
       {"--utf8", "--subject", "Pictures", "--attach", "/p.jpg"}},
      {"no subject", {"b@example.org", "", {}}, {"--utf8", "b@example.org"}},
      {"shell characters stay text", {"c@example.org", "$(rm -rf ~); `x` 'y'", {"/a;b|c.jpg"}},
       {"--utf8", "--subject", "$(rm -rf ~); `x` 'y'", "--attach", "/a;b|c.jpg", "c@example.org"}},
      {"a subject that looks like an option stays the subject's value", {"", "--attach", {}},
       {"--utf8", "--subject", "--attach"}},
      {"blanks around the recipient are dropped", {"  d@example.org ", "", {}}, {"--utf8", "d@example.org"}},
      {"a recipient that reads as an option is refused", {"--help", "x", {"/p.jpg"}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(XdgEmailArguments(c.message), c.expected) << c.name;
}

}  // namespace
}  // namespace velmora
