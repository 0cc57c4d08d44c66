// The crash reporter's machine-code reading and symbol look-ups on real binaries: the
// whole .text of Duzev (when built beside this program) and of libc, measured instruction
// by instruction in MB/s beside objdump -d over the same section; the symbol table's load
// and 1,000 look-ups beside addr2line -f over the same addresses. objdump and addr2line
// run once each, timed by the clock, in the same run. The packed symbol section of Duzev
// (functions, units, lines) is loaded and asked for 1,000 addresses, beside addr2line -f -i.
// Last, a whole walk of a thread 40 calls deep, beside gdb listing a stack 14 calls deep.
#include <benchmark/benchmark.h>
#include <elf.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "crashreport/QelDisAsm.h"
#include "crashreport/QelMapFile.h"
#include "crashreport/QelModules.h"
#include "crashreport/QelStackTrace.h"

using namespace velmora::qel;

namespace {

struct Binary {
  std::string path;
  std::uint64_t textAddress = 0;
  std::vector<std::uint8_t> text;
};

Binary LoadText(const std::string& path) {
  Binary b;
  b.path = path;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < sizeof(Elf64_Ehdr)) return b;
  Elf64_Ehdr h;
  std::memcpy(&h, file.data(), sizeof h);
  if (h.e_shoff > file.size() || h.e_shnum * sizeof(Elf64_Shdr) > file.size() - h.e_shoff || h.e_shstrndx >= h.e_shnum)
    return b;
  std::vector<Elf64_Shdr> sections(h.e_shnum);
  std::memcpy(sections.data(), file.data() + h.e_shoff, h.e_shnum * sizeof(Elf64_Shdr));
  const Elf64_Shdr& names = sections[h.e_shstrndx];
  for (const auto& s : sections) {
    if (names.sh_offset + s.sh_name + 6 > file.size()) continue;
    if (std::strcmp(reinterpret_cast<const char*>(file.data() + names.sh_offset + s.sh_name), ".text") != 0) continue;
    if (s.sh_offset > file.size() || s.sh_size > file.size() - s.sh_offset) continue;
    b.textAddress = s.sh_addr;
    b.text.assign(file.begin() + static_cast<long>(s.sh_offset), file.begin() + static_cast<long>(s.sh_offset + s.sh_size));
  }
  return b;
}

std::string Beside(const char* name) {
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, static_cast<std::size_t>(n));
  path = path.substr(0, path.rfind('/') + 1) + name;
  return ::access(path.c_str(), R_OK) == 0 ? path : std::string();
}

std::string LibcPath() {
  for (const auto& m : ListModules())
    if (m.Name.rfind("libc.so", 0) == 0) return m.FileName;
  return {};
}

const std::vector<Binary>& Binaries() {
  static const std::vector<Binary> binaries = [] {
    std::vector<Binary> out;
    for (const std::string& path : {Beside("Duzev"), LibcPath()})
      if (!path.empty()) out.push_back(LoadText(path));
    return out;
  }();
  return binaries;
}

std::size_t MeasureAll(const Binary& b) {
  std::size_t count = 0, pos = 0;
  const std::size_t size = b.text.size();
  while (pos < size) {
    Instruction in = ParseInstruction(b.text.data() + pos, size - pos, b.textAddress + pos);
    pos += in.IsValid ? in.Length : 1;
    ++count;
  }
  return count;
}

void BM_MeasureText(benchmark::State& state) {
  const auto& binaries = Binaries();
  if (static_cast<std::size_t>(state.range(0)) >= binaries.size()) {
    state.SkipWithError("binary not found");
    return;
  }
  const Binary& b = binaries[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(b.path);
  std::size_t count = 0;
  for (auto _ : state) benchmark::DoNotOptimize(count = MeasureAll(b));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.text.size()));
  state.counters["instructions"] = static_cast<double>(count);
}
BENCHMARK(BM_MeasureText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadSymbols(benchmark::State& state) {
  const auto& binaries = Binaries();
  const Binary& b = binaries.front();
  state.SetLabel(b.path);
  for (auto _ : state) benchmark::DoNotOptimize(ElfSymbolTable::Load(b.path).Symbols().size());
}
BENCHMARK(BM_LoadSymbols)->Unit(benchmark::kMillisecond);

std::vector<std::uint64_t> SampleAddresses(const ElfSymbolTable& table, std::size_t count) {
  std::vector<std::uint64_t> out;
  const auto& symbols = table.Symbols();
  for (std::size_t i = 0; i < count && !symbols.empty(); ++i) {
    const auto& s = symbols[(i * 7919) % symbols.size()];
    out.push_back(s.Address + s.Size / 2);
  }
  return out;
}

void BM_Symbolise1000(benchmark::State& state) {
  const Binary& b = Binaries().front();
  ElfSymbolTable table = ElfSymbolTable::Load(b.path);
  auto addresses = SampleAddresses(table, 1000);
  for (auto _ : state)
    for (auto a : addresses) benchmark::DoNotOptimize(table.FindPublic(a));
}
BENCHMARK(BM_Symbolise1000)->Unit(benchmark::kMicrosecond);

// The module that a program file would be when loaded at its own addresses: enough for
// its tables, whose addresses count from the start of its code.
ModuleInfo FileModule(const std::string& path) {
  ModuleInfo m;
  m.FileName = path;
  m.Name = path.substr(path.rfind('/') + 1);
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr h{};
  if (!in.read(reinterpret_cast<char*>(&h), sizeof h) || h.e_phentsize != sizeof(Elf64_Phdr)) return m;
  std::vector<Elf64_Phdr> ph(h.e_phnum);
  in.seekg(static_cast<std::streamoff>(h.e_phoff));
  if (!in.read(reinterpret_cast<char*>(ph.data()), static_cast<std::streamsize>(ph.size() * sizeof(Elf64_Phdr)))) return m;
  for (const auto& p : ph)
    if (p.p_type == PT_LOAD) (p.p_flags & PF_X ? m.Code : m.Data).push_back({p.p_vaddr, p.p_vaddr + p.p_memsz});
  return m;
}

void BM_LoadPackedTables(benchmark::State& state) {
  const std::string path = Beside("Duzev");
  if (path.empty()) {
    state.SkipWithError("Duzev not found beside the benchmark");
    return;
  }
  const ModuleInfo module = FileModule(path);
  state.SetLabel(path);
  std::size_t lines = 0;
  for (auto _ : state) {
    TMapFile map = TMapFile::ForModule(module);
    if (map.Source != SymbolSource::Section) state.SkipWithError("Duzev has no packed symbol section");
    benchmark::DoNotOptimize(lines = map.Lines.size());
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_LoadPackedTables)->Unit(benchmark::kMillisecond);

void BM_SymbolisePacked1000(benchmark::State& state) {
  const std::string path = Beside("Duzev");
  if (path.empty()) {
    state.SkipWithError("Duzev not found beside the benchmark");
    return;
  }
  const TMapFile map = TMapFile::ForModule(FileModule(path));
  const auto addresses = SampleAddresses(ElfSymbolTable::Load(path), 1000);
  for (auto _ : state)
    for (auto a : addresses) {
      benchmark::DoNotOptimize(map.FindPublic(a));
      benchmark::DoNotOptimize(map.FindSegment(a));
      benchmark::DoNotOptimize(map.FindLine(a));
    }
}
BENCHMARK(BM_SymbolisePacked1000)->Unit(benchmark::kMicrosecond);

// A walk of this thread 40 calls deep, with the module tables already loaded (later walks
// reuse them, as the reporter's do).
__attribute__((noinline)) std::size_t WalkAtDepth(int depth, ModuleCache& modules) {
  if (depth > 0) {
    std::size_t r = WalkAtDepth(depth - 1, modules);
    asm volatile("" : "+r"(r));  // keeps every level a real call
    return r;
  }
  std::uint64_t sp;
  asm volatile("mov %%rsp, %0" : "=r"(sp));
  return StackTrace(ProcessReader(), reinterpret_cast<std::uint64_t>(&WalkAtDepth), sp, CurrentStackEnd(), modules).size();
}

void BM_Walk40Frames(benchmark::State& state) {
  ModuleCache modules;
  WalkAtDepth(40, modules);
  for (auto _ : state) benchmark::DoNotOptimize(WalkAtDepth(40, modules));
}
BENCHMARK(BM_Walk40Frames)->Unit(benchmark::kMillisecond);

double SecondsOf(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& b : Binaries()) {
    const double s = SecondsOf("objdump -d -w -j .text '" + b.path + "' > /dev/null");
    if (s > 0) std::printf("objdump -d over %s: %.2f MB of .text in %.0f ms, %.1f MB/s\n", b.path.c_str(),
                           b.text.size() / 1e6, s * 1e3, b.text.size() / 1e6 / s);
  }
  if (!Binaries().empty()) {
    const Binary& b = Binaries().front();
    ElfSymbolTable table = ElfSymbolTable::Load(b.path);
    std::string list = "/tmp/instructionbench-addresses.txt";
    if (FILE* f = std::fopen(list.c_str(), "w")) {
      for (auto a : SampleAddresses(table, 1000)) std::fprintf(f, "0x%llx\n", static_cast<unsigned long long>(a));
      std::fclose(f);
      const double s = SecondsOf("addr2line -f -e '" + b.path + "' < " + list + " > /dev/null");
      if (s > 0) std::printf("addr2line -f, 1000 addresses of %s (load included): %.0f ms\n", b.path.c_str(), s * 1e3);
      const double lines = SecondsOf("addr2line -f -i -e '" + b.path + "' < " + list + " > /dev/null");
      if (lines > 0)
        std::printf("addr2line -f -i (functions and lines), 1000 addresses of %s (load included): %.0f ms\n",
                    b.path.c_str(), lines * 1e3);
      std::remove(list.c_str());
    }
  }
  const std::string target = Beside("WalkTarget_nofp");
  if (!target.empty()) {
    const double s = SecondsOf("gdb -batch -nx -ex run -ex bt --args '" + target + "' deep /dev/null > /dev/null 2>&1");
    if (s > 0) std::printf("gdb -batch: start, run and list a stack 14 calls deep: %.0f ms\n", s * 1e3);
  }
  return 0;
}
