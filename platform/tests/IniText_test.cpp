#include "platform/IniText.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(IniText, Utf8IsReadAsUtf8) {
  QByteArray bytes("Desc1=Caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(DecodeIniText(bytes), QString::fromUtf8("Desc1=Café €"));
  EXPECT_EQ(DecodeIniText("\xEF\xBB\xBF[A]"), "[A]");
}

TEST(IniText, AnythingElseIsWindows1252) {
  // "Café €" as a Windows program wrote it.
  QByteArray bytes("Caf\xE9 \x80");
  EXPECT_EQ(DecodeIniText(bytes), QString::fromUtf8("Café €"));
  // Truncated, overlong and surrogate sequences are not UTF-8.
  EXPECT_FALSE(IsValidUtf8("\xC3", 1));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF", 2));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80", 3));
  EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80", 4));
  // A character, or a byte that is none, anywhere in a long ASCII run, also where the
  // run's steps meet; a run that ends where a step does is read no further.
  for (const int length : {128, 200}) {
    for (int at = 0; at + 2 <= length; ++at) {
      SCOPED_TRACE(at);
      QByteArray text(length, 'a');
      text[at] = '\xC3';
      text[at + 1] = '\xA9';
      EXPECT_TRUE(IsValidUtf8(text.constData(), text.size()));
      text[at + 1] = 'a';
      EXPECT_FALSE(IsValidUtf8(text.constData(), text.size()));
      text[at] = '\xFF';
      EXPECT_FALSE(IsValidUtf8(text.constData(), text.size()));
    }
    const QByteArray followed = QByteArray(length, 'a') + '\xFF';
    EXPECT_TRUE(IsValidUtf8(followed.constData(), length));
  }
}

TEST(IniText, RoundTripsThroughUtf8) {
  QString text = QString::fromUtf8("Ünïcødé\r\nline");
  EXPECT_EQ(DecodeIniText(EncodeIniText(text)), text);
}
