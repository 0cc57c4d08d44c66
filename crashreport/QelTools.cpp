#include "crashreport/QelTools.h"

#include "platform/VersionQuery.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>

namespace velmora::qel {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// os-release values follow shell quoting: double quotes allow \" \\ \$ \` escapes,
// single quotes take everything literally.
std::string Unquote(std::string_view v) {
  v = Trim(v);
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') return std::string(v.substr(1, v.size() - 2));
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    v = v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      out += v[i];
    }
    return out;
  }
  return std::string(v);
}

}  // namespace

std::string OsReleaseValue(std::string_view osRelease, std::string_view key) {
  while (!osRelease.empty()) {
    auto end = osRelease.find('\n');
    std::string_view line = Trim(osRelease.substr(0, end));
    osRelease = end == std::string_view::npos ? std::string_view() : osRelease.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    auto eq = line.find('=');
    if (eq == std::string_view::npos || Trim(line.substr(0, eq)) != key) continue;
    return Unquote(line.substr(eq + 1));
  }
  return {};
}

OsInfo DescribeOs(const KernelInfo& kernel, std::string_view osRelease) {
  OsInfo info;
  info.kernel = kernel;
  info.distribution = OsReleaseValue(osRelease, "PRETTY_NAME");
  if (info.distribution.empty()) {
    info.distribution = OsReleaseValue(osRelease, "NAME");
    std::string version = OsReleaseValue(osRelease, "VERSION");
    if (!info.distribution.empty() && !version.empty()) info.distribution += " " + version;
  }
  std::string kernelText = kernel.sysname.empty() ? std::string("Unknown system") : kernel.sysname;
  if (!kernel.release.empty()) kernelText += " " + kernel.release;
  if (!kernel.machine.empty()) kernelText += " " + kernel.machine;
  info.description = info.distribution.empty() ? kernelText : info.distribution + ", " + kernelText;
  return info;
}

std::string ReadSystemText(const char* path, std::size_t limit) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  while (text.size() < limit) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (text.size() > limit) text.resize(limit);
  return text;
}

const OsInfo& OperatingSystem() {
  static const OsInfo info = [] {
    KernelInfo kernel;
    struct utsname names {};
    if (::uname(&names) == 0) kernel = {names.sysname, names.release, names.machine};
    std::string osRelease = ReadSystemText("/etc/os-release");
    if (osRelease.empty()) osRelease = ReadSystemText("/usr/lib/os-release");
    return DescribeOs(kernel, osRelease);
  }();
  return info;
}

std::optional<MemoryInfo> ParseMemInfo(std::string_view meminfo) {
  std::optional<std::uint64_t> total, available, memFree, buffers, cached;
  while (!meminfo.empty()) {
    auto end = meminfo.find('\n');
    std::string_view line = meminfo.substr(0, end);
    meminfo = end == std::string_view::npos ? std::string_view() : meminfo.substr(end + 1);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = line.substr(0, colon);
    std::string_view rest = Trim(line.substr(colon + 1));
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9'; ++digits)
      value = value * 10 + static_cast<std::uint64_t>(rest[digits] - '0');
    // More digits than any memory size has is garbage, and would overflow.
    if (digits == 0 || digits > 15) continue;
    std::string_view unit = Trim(rest.substr(digits));
    if (unit == "kB") value *= 1024;
    else if (!unit.empty()) continue;
    if (key == "MemTotal") total = value;
    else if (key == "MemAvailable") available = value;
    else if (key == "MemFree") memFree = value;
    else if (key == "Buffers") buffers = value;
    else if (key == "Cached") cached = value;
  }
  if (!total) return std::nullopt;
  MemoryInfo info;
  info.totalBytes = *total;
  if (available) info.availableBytes = *available;
  else if (memFree) info.availableBytes = *memFree + buffers.value_or(0) + cached.value_or(0);
  else return std::nullopt;
  return info;
}

std::optional<MemoryInfo> SystemMemory() { return ParseMemInfo(ReadSystemText("/proc/meminfo")); }

std::uint64_t FileVersion(const std::string& fileName) {
  const auto info = VersionQuery(fileName);
  return info ? info->FileVersion() : 0;
}

std::string FileVersionText(std::uint64_t version) { return VersionText(version); }

}  // namespace velmora::qel
