#include "crashreport/QelTools.h"
#include "crashreport/QelTypes.h"

#include <gtest/gtest.h>

using namespace velmora::qel;

namespace {

struct OsCase {
  const char* name;
  KernelInfo kernel;
  const char* osRelease;
  const char* expected;
};

TEST(QelTools, DescribeOs) {
  const KernelInfo linux{"Linux", "6.1.0-18-amd64", "x86_64"};
  const OsCase cases[] = {
      {"pretty name with kernel", linux,
       "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n",
       "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 x86_64"},
      {"name and version without a pretty name", linux, "NAME=Fedora\nVERSION='39 (Workstation)'\n",
       "Fedora 39 (Workstation), Linux 6.1.0-18-amd64 x86_64"},
      {"comments, blanks and escapes", linux, "# comment\n\n PRETTY_NAME = \"A \\\"quoted\\\" one\"\r\n",
       "A \"quoted\" one, Linux 6.1.0-18-amd64 x86_64"},
      {"a key that only starts alike is not taken", linux, "PRETTY_NAME_X=\"no\"\n", "Linux 6.1.0-18-amd64 x86_64"},
      {"no os-release at all", linux, "", "Linux 6.1.0-18-amd64 x86_64"},
      {"no uname either", KernelInfo{}, "", "Unknown system"},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeOs(c.kernel, c.osRelease).description, c.expected) << c.name;
}

TEST(QelTools, OperatingSystemOfThisMachine) {
  const OsInfo& os = OperatingSystem();
  EXPECT_EQ(os.kernel.sysname, "Linux");
  EXPECT_NE(os.description.find("Linux"), std::string::npos);
}

struct MemCase {
  const char* name;
  const char* meminfo;
  bool valid;
  std::uint64_t total, available;
};

TEST(QelTools, ParseMemInfo) {
  const MemCase cases[] = {
      {"available memory line", "MemTotal:       16303400 kB\nMemFree:  100 kB\nMemAvailable:   8000000 kB\n", true,
       16303400ull * 1024, 8000000ull * 1024},
      {"older kernels: free plus buffers plus cache", "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 30 kB\n",
       true, 1000 * 1024, 150 * 1024},
      {"no total", "MemFree: 100 kB\n", false, 0, 0},
      {"no free memory line", "MemTotal: 1000 kB\n", false, 0, 0},
      {"garbage", "\x01\x02:::\n:\nMemTotal:\n", false, 0, 0},
      {"an endless number is refused, not overflowed", "MemTotal: 99999999999999999999999999 kB\nMemAvailable: 1 kB\n",
       false, 0, 0},
  };
  for (const auto& c : cases) {
    auto info = ParseMemInfo(c.meminfo);
    ASSERT_EQ(info.has_value(), c.valid) << c.name;
    if (!info) continue;
    EXPECT_EQ(info->totalBytes, c.total) << c.name;
    EXPECT_EQ(info->availableBytes, c.available) << c.name;
  }
}

TEST(QelTools, SystemMemoryOfThisMachine) {
  auto info = SystemMemory();
  ASSERT_TRUE(info.has_value());
  EXPECT_GT(info->totalBytes, 0u);
  EXPECT_LE(info->availableBytes, info->totalBytes);
}

TEST(QelTools, ExceptionCarriesItsMessage) {
  try {
    throw QelException("broken");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "broken");
  }
}

}  // namespace

namespace {

TEST(QelTools, FileVersionFromTheVersionBlock) {
  EXPECT_EQ(FileVersionText(FileVersion("/proc/self/exe")), VELMORA_VERSION_TEXT);
  EXPECT_NE(FileVersion("/proc/self/exe"), 0u);
  EXPECT_EQ(FileVersion("/proc/self/status"), 0u) << "a file without a block";
  EXPECT_EQ(FileVersion("/no/such/file"), 0u);
  EXPECT_EQ(FileVersionText(0x0002000000010005ull), "2.0.1.5");
}

}  // namespace
