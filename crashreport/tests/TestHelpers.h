#pragma once
// What the crash reporter's tests share: machine code written as hex text, and the output
// of the command-line tools (objdump, nm) they compare the reporter with.
#include <algorithm>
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

// A function's name reduced to what gdb and the demangler write alike: no template
// arguments, no parameters, no return type, no anonymous namespace, no suffix of a part
// the compiler split off or specialised.
inline std::string NameKey(std::string name) {
  for (std::size_t at; (at = name.find("(anonymous namespace)::")) != std::string::npos;) name.erase(at, 23);
  std::string out;
  int depth = 0;
  for (char c : name) {
    if (c == '<') ++depth;
    else if (c == '>') depth = std::max(0, depth - 1);
    else if (depth == 0 && c == '(') break;
    else if (depth == 0) out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  const auto space = out.find_last_of(' ');
  out = space == std::string::npos ? out : out.substr(space + 1);
  // A part the compiler split off or specialised is the function's own level.
  for (const char* suffix : {".cold", ".part.", ".isra.", ".constprop."})
    if (const auto at = out.find(suffix); at != std::string::npos) out.erase(at);
  return out;
}

}  // namespace velmora::qel::test
