#pragma once
// The output of a command-line tool (objdump, nm) the tests compare the reporter with.
#include <cstdio>
#include <string>

namespace velmora::qel::test {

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
