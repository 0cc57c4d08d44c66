#pragma once
// The line a program started by a start benchmark prints once its window shows what it
// should: "shown" and the milliseconds of CPU the whole process had used by then, every
// thread's (ended ones too) and the dynamic loader's. On a loaded machine the wall time of
// a start swings with what else runs; the CPU it took swings far less.
#include <cstdio>
#include <ctime>

namespace velmora::bench {

inline void PrintShown() {
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  std::printf("shown %.3f\n", double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6);
  std::fflush(stdout);
}

}  // namespace velmora::bench
