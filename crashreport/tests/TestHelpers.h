#pragma once
// What the crash reporter's tests share: machine code written as hex text, and the output
// of the command-line tools (objdump, nm) they compare the reporter with.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::qel::test {

// "e8 00 00 00 00" -> the bytes.
inline std::vector<std::uint8_t> Bytes(const char* hex) {
  std::vector<std::uint8_t> out;
  std::istringstream in(hex);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

// The output of a command-line tool (objdump, nm) the tests compare the reporter with.
inline std::string ToolOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

}  // namespace velmora::qel::test
