#include "foundations/HashList.h"

#include <gtest/gtest.h>

#include <map>

using namespace velmora;

namespace {

QString Upper(const QString& s) {
  QString out = s;
  for (QChar& c : out)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
  return out;
}

}  // namespace

TEST(HashList, Errors) {
  EXPECT_THROW(THashList(nullptr), EAssertionFailed);
  TMemHashlist list;
  int data = 0;
  list.Add("Key", &data);
  try {
    list.Add("KEY", &data);
    FAIL();
  } catch (const EHashList& e) {
    EXPECT_EQ(e.Message(), "Duplicate hash list entry: KEY");
  }
  try {
    list.Remove(u"other");
    FAIL();
  } catch (const EHashList& e) {
    EXPECT_EQ(e.Message(), "Tried to remove invalid node: other");
  }
  try {
    list.SetSize(0);
    FAIL();
  } catch (const EHashList& e) {
    EXPECT_EQ(e.Message(), "HashList: must be empty to set size to zero");
  }
  EXPECT_EQ(list.Extract(u"other"), nullptr);
  EXPECT_EQ(list.Extract(u"kEY"), &data);
  list.SetSize(0);
  EXPECT_EQ(list.Size(), 0u);
  EXPECT_FALSE(list.Exists(u"Key"));
}

TEST(HashList, FoldsOnlyAsciiLetters) {
  TCaseInsensitiveTraits traits;
  EXPECT_EQ(traits.Compare(u"File1", u"fILE1"), 0);
  EXPECT_EQ(traits.Hash(u"File1"), traits.Hash(u"FILE1"));
  EXPECT_NE(traits.Compare(QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("\xC3\x89")), 0);
  EXPECT_LT(traits.Compare(u"a", u"B"), 0);
  EXPECT_LT(traits.Compare(u"ab", u"ABC"), 0);
  const QString longKey(300, u'x');
  EXPECT_EQ(traits.Hash(longKey), traits.Hash(Upper(longKey)));
}

// Adds, removes and re-sizes in a mixed order stay in step with a plain map.
TEST(HashList, MatchesAMapThroughAddsRemovesAndResizes) {
  TMemHashlist list(7);
  std::map<QString, int> expected;  // keys upper-cased
  int values[5000];
  uint32_t x = 1;
  for (int step = 0; step < 20000; ++step) {
    x = x * 1664525u + 1013904223u;
    const int n = int((x >> 8) % 5000);
    const QString key = (x & 1 ? "key" : "KEY") + QString::number(n);
    if (expected.count(Upper(key))) {
      EXPECT_EQ(list.Remove(key), &values[n]);
      expected.erase(Upper(key));
    } else {
      if (list.Count() >= int(list.Capacity())) list.Grow();
      list.Add(key, &values[n]);
      expected[Upper(key)] = n;
    }
  }
  EXPECT_EQ(list.Count(), int(expected.size()));
  for (int n = 0; n < 5000; ++n) {
    const QString key = "Key" + QString::number(n);
    auto it = expected.find(Upper(key));
    EXPECT_EQ(list.Find(key), it == expected.end() ? nullptr : &values[n]) << n;
  }
  EXPECT_EQ(list.Capacity() % 2, 1u);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.Exists(u"Key1"));
}
