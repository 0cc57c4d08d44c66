#include "platform/VersionQuery.h"

#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace velmora;

namespace {

std::string OwnFile() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

TEST(VersionQuery, TheProgramCarriesItsBlock) {
  std::string error;
  const auto info = VersionQuery(OwnFile(), &error);
  ASSERT_TRUE(info.has_value()) << error;
  EXPECT_EQ(info->String("ProductName"), "Velmora \"Test\" Suite");
  EXPECT_EQ(info->String("FileDescription"), "Version block test");
  EXPECT_EQ(info->String("Comments"), "C:\\path 1");
  EXPECT_EQ(info->String("InternalName"), "VersionQuery_tests");
  EXPECT_EQ(info->String("FileVersion"), VersionText(info->FileVersion()));
  EXPECT_EQ(info->ProductVersionMS, info->FileVersionMS);
  EXPECT_EQ(info->ProductVersionLS, info->FileVersionLS);
  EXPECT_FALSE(info->String("CompanyName").empty());
  EXPECT_EQ(info->String("NoSuchKey"), "");
}

std::vector<std::uint8_t> Block(std::uint32_t size, const std::string& strings, const char* magic = "VELVERS1") {
  std::vector<std::uint8_t> out(magic, magic + 8);
  auto put = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put(size);
  put(0x00020000);
  put(0x00010005);
  put(0x00020000);
  put(0x00010005);
  put(kVersionDebug | kVersionPreRelease);
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}

TEST(VersionQuery, BlocksAreCheckedBeforeUse) {
  const std::string strings("ProductName\0Duzev\0Comments\0\0\0", 30);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    bool valid;
    std::size_t pairs;
  };
  const Case cases[] = {
      {"a whole block", Block(32 + 30, strings), true, 2},
      {"no strings at all", Block(33, std::string(1, '\0')), true, 0},
      {"wrong magic", Block(32 + 30, strings, "VELVERS2"), false, 0},
      {"size beyond the data", Block(32 + 31, strings), false, 0},
      {"size below the header", Block(16, strings), false, 0},
      {"strings without their end", Block(32 + 17, std::string("ProductName\0Duzev", 17)), false, 0},
      {"a key without its value", Block(32 + 12, std::string("ProductName\0", 12)), false, 0},
      {"header only", Block(32, ""), false, 0},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto info = ParseVersionBlock(c.data.data(), c.data.size(), &error);
    ASSERT_EQ(info.has_value(), c.valid) << c.name << ": " << error;
    if (!info) continue;
    EXPECT_EQ(info->Strings.size(), c.pairs) << c.name;
  }
  const auto data = Block(32 + 30, strings);
  const auto info = ParseVersionBlock(data.data(), data.size());
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->String("ProductName"), "Duzev");
  EXPECT_EQ(info->String("Comments"), "");
  EXPECT_EQ(VersionText(info->FileVersion()), "2.0.1.5");
  EXPECT_EQ(info->Flags, unsigned(kVersionDebug | kVersionPreRelease));
}

TEST(VersionQuery, VersionText) {
  struct Case {
    std::uint64_t version;
    const char* text;
  };
  const Case cases[] = {
      {0x0002000000010005ull, "2.0.1.5"},
      {0, "0.0.0.0"},
      {0xFFFFFFFFFFFFFFFFull, "65535.65535.65535.65535"},
  };
  for (const auto& c : cases) EXPECT_EQ(VersionText(c.version), c.text);
}

TEST(VersionQuery, FilesWithoutABlock) {
  velmora::test::TempFolder folder;
  const std::string stripped = folder.File("stripped").toStdString();
  const std::string command = "objcopy --remove-section=.velmora_version '" + OwnFile() + "' '" + stripped + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The whole program, then the same bytes cut short: the section table lies at the end.
  std::ifstream in(OwnFile(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string cut = folder.File("cut").toStdString();
  std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
  const std::string text = folder.File("text").toStdString();
  std::ofstream(text) << "not a program";
  for (const std::string& file : {stripped, cut, text, folder.File("missing").toStdString(), folder.Path().toStdString()}) {
    std::string error;
    EXPECT_FALSE(VersionQuery(file, &error).has_value()) << file;
    EXPECT_FALSE(error.empty()) << file;
  }
  EXPECT_TRUE(ReadElfSection(cut, ".text", 1u << 30).empty());
  EXPECT_FALSE(ReadElfSection(OwnFile(), ".text", 1u << 30).empty());
  EXPECT_TRUE(ReadElfSection(OwnFile(), ".text", 16).empty()) << "a section over the limit";
}

}  // namespace
