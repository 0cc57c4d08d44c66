#include "crashreport/QelTestFailure.h"

#include "crashreport/QelExcept.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace velmora::qel {

namespace {

// The kind named at installation, made once the application's event loop runs.
std::string g_kind;

volatile int* volatile g_nowhere = nullptr;
std::atomic<int> g_faultersReady{0};

__attribute__((noinline)) void TestFaultHere() {
  *g_nowhere = 1;
  asm volatile("" ::: "memory");
}

__attribute__((noinline)) int TestRecursion(int depth) {
  volatile char frame[64];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return 0;  // never: the depth only grows
  return TestRecursion(depth + 1) + frame[0];
}

__attribute__((noinline)) void TestDoubleFree() {
  void* volatile block = std::malloc(48);
  std::free(block);
  std::free(block);
  asm volatile("" ::: "memory");
}

__attribute__((noinline)) void TestWorkerThrows() {
  throw std::logic_error("A worker was made to fail on purpose.");
}

// Each of the two faults only once its twin is about to fault too.
__attribute__((noinline)) void TestWorkerFaults() {
  ++g_faultersReady;
  while (g_faultersReady.load() < 2) {
  }
  TestFaultHere();
  asm volatile("" ::: "memory");
}

__attribute__((noinline)) void TestFreeze() {
  // Longer than the freeze time-out the installation set, so that the watchdog reports.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  asm volatile("" ::: "memory");
}

void MakeScheduledFailure() {
  QTimer::singleShot(3000, QCoreApplication::instance(), [] { MakeTestFailure(g_kind); });
}

}  // namespace

int PrepareTestFailure(const char* kind) {
  if (!kind || !*kind) return 0;
  g_kind = kind;
  // The application is made later: its constructor calls this, in the application's thread.
  qAddPreRoutine(&MakeScheduledFailure);
  return g_kind == "freeze" ? 2000 : 0;
}

void MakeTestFailure(const std::string& kind) {
  if (kind == "exception") {
    RaiseTestFailure();
  } else if (kind == "segfault") {
    TestFaultHere();
  } else if (kind == "abort") {
    std::abort();
  } else if (kind == "double-free") {
    TestDoubleFree();
  } else if (kind == "stack-overflow") {
    TestRecursion(0);
  } else if (kind == "worker-exception") {
    std::thread(TestWorkerThrows).join();
  } else if (kind == "two-threads") {
    std::thread first(TestWorkerFaults), second(TestWorkerFaults);
    first.join();
    second.join();
  } else if (kind == "freeze") {
    TestFreeze();
  }
}

}  // namespace velmora::qel
