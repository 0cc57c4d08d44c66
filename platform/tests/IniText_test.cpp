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
}

TEST(IniText, RoundTripsThroughUtf8) {
  QString text = QString::fromUtf8("Ünïcødé\r\nline");
  EXPECT_EQ(DecodeIniText(EncodeIniText(text)), text);
}
