// A program with known call chains for the stack walker's comparison with gdb. Run as
//   WalkTarget <chain> <trace file>
// it builds the chain, walks its own stack at the innermost level, writes the function
// of each line the walk shows (innermost first) to the trace file and then traps, so that
// gdb, running it, stops right there and lists the same stack. Built twice: with and
// without frame pointers.
#include "crashreport/QelStackTrace.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

using namespace velmora::qel;

namespace {
const char* g_traceFile = nullptr;
}

extern "C" {

__attribute__((noinline)) void WalkInnermost() {
  std::uint64_t sp;
  asm volatile("mov %%rsp, %0" : "=r"(sp));
  ModuleCache modules;
  std::ofstream out(g_traceFile, std::ios::trunc);
  const auto items =
      WalkStack(ProcessReader(), reinterpret_cast<std::uint64_t>(&WalkInnermost), sp, CurrentStackEnd(), modules);
  for (const TraceLine* line : ShownLines(items))
    out << line->ModuleName << '\t' << line->FunctionName << '\n';
  out.close();
  __builtin_trap();
}

// Deep: twelve distinct levels.
#define WALK_LEVEL(n, next)                            \
  __attribute__((noinline)) void WalkDeep##n(int v) { \
    next(v + 1);                                       \
    asm volatile("" ::: "memory");                     \
  }
__attribute__((noinline)) void WalkDeepLast(int) {
  WalkInnermost();
  asm volatile("" ::: "memory");
}
WALK_LEVEL(12, WalkDeepLast)
WALK_LEVEL(11, WalkDeep12)
WALK_LEVEL(10, WalkDeep11)
WALK_LEVEL(9, WalkDeep10)
WALK_LEVEL(8, WalkDeep9)
WALK_LEVEL(7, WalkDeep8)
WALK_LEVEL(6, WalkDeep7)
WALK_LEVEL(5, WalkDeep6)
WALK_LEVEL(4, WalkDeep5)
WALK_LEVEL(3, WalkDeep4)
WALK_LEVEL(2, WalkDeep3)
WALK_LEVEL(1, WalkDeep2)

// Recursive: three functions calling each other round, ten times.
__attribute__((noinline)) void WalkRoundB(int n);
__attribute__((noinline)) void WalkRoundC(int n);
__attribute__((noinline)) void WalkRoundA(int n) {
  if (n == 0) WalkInnermost();
  else WalkRoundB(n);
  asm volatile("" ::: "memory");
}
__attribute__((noinline)) void WalkRoundB(int n) {
  WalkRoundC(n);
  asm volatile("" ::: "memory");
}
__attribute__((noinline)) void WalkRoundC(int n) {
  WalkRoundA(n - 1);
  asm volatile("" ::: "memory");
}

// Through a signal frame.
__attribute__((noinline)) void WalkOnSignal(int) {
  WalkInnermost();
  asm volatile("" ::: "memory");
}
__attribute__((noinline)) void WalkRaise() {
  std::signal(SIGUSR1, WalkOnSignal);
  std::raise(SIGUSR1);
  asm volatile("" ::: "memory");
}

// Through libstdc++: a std::thread, and a comparison std::sort calls through std::function.
__attribute__((noinline)) bool WalkCompare(int a, int b) {
  static bool walked = false;
  if (!walked) {
    walked = true;
    WalkInnermost();
  }
  return a < b;
}
__attribute__((noinline)) void WalkInThread() {
  std::vector<int> values = {5, 3, 9, 1};
  std::function<bool(int, int)> compare = WalkCompare;
  std::sort(values.begin(), values.end(), compare);
  asm volatile("" ::: "memory");
}

// Through Qt: a timer's call from the event loop.
__attribute__((noinline)) void WalkFromTimer() {
  WalkInnermost();
  asm volatile("" ::: "memory");
}

}  // extern "C"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s deep|recursive|signal|thread|qt <trace file>\n", argv[0]);
    return 2;
  }
  g_traceFile = argv[2];
  const std::string chain = argv[1];
  if (chain == "deep") WalkDeep1(0);
  else if (chain == "recursive") WalkRoundA(10);
  else if (chain == "signal") WalkRaise();
  else if (chain == "thread") std::thread(WalkInThread).join();
  else if (chain == "qt") {
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, [] { WalkFromTimer(); });
    return app.exec();
  }
  return 1;  // the chain traps before it gets here
}
