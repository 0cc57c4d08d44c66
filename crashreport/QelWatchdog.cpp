#include "crashreport/QelWatchdog.h"

#include "crashreport/QelThreadNames.h"
#include "platform/Messages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::qel {

namespace {

struct Handler {
  int Msg = 0;
  MessageHandlerFn Fn = nullptr;
  void* Data = nullptr;
};

struct ThreadWindow {
  MessageWindow* Window = nullptr;
  std::vector<Handler> Handlers;
};

// The window table's lock: handlers are called outside it, on a copy of the list.
std::mutex g_tableMutex;
std::map<pid_t, ThreadWindow> g_table;

qintptr Dispatch(pid_t threadId, int msg, qintptr wParam, qintptr lParam) {
  std::vector<Handler> handlers;
  {
    std::lock_guard lock(g_tableMutex);
    auto it = g_table.find(threadId);
    if (it == g_table.end()) return 0;
    handlers = it->second.Handlers;
  }
  qintptr result = 0;
  for (const Handler& h : handlers)
    if (h.Msg == msg) result = h.Fn(h.Data, msg, wParam, lParam);
  return result;
}

}  // namespace

MessageWindow* ThreadMessageWindow(pid_t threadId) {
  const pid_t self = CurrentThreadId();
  if (threadId == 0) threadId = self;
  std::lock_guard lock(g_tableMutex);
  auto it = g_table.find(threadId);
  if (it != g_table.end()) return it->second.Window;
  if (threadId != self) return nullptr;
  auto* window = new MessageWindow();
  window->Handler = [threadId](int msg, qintptr w, qintptr l) { return Dispatch(threadId, msg, w, l); };
  g_table[threadId].Window = window;
  return window;
}

int RegisterMessageHandler(MessageHandlerFn handler, void* data, int msg, pid_t threadId) {
  if (threadId == 0) threadId = CurrentThreadId();
  if (!ThreadMessageWindow(threadId)) return 0;
  std::lock_guard lock(g_tableMutex);
  auto& handlers = g_table[threadId].Handlers;
  if (msg != 0) {
    for (const Handler& h : handlers)
      if (h.Msg == msg && h.Fn == handler && h.Data == data) return 0;
  } else {
    msg = WM_USER;
    while (std::any_of(handlers.begin(), handlers.end(), [&](const Handler& h) { return h.Msg == msg; })) ++msg;
  }
  handlers.push_back({msg, handler, data});
  return msg;
}

void UnregisterMessageHandler(MessageHandlerFn handler, void* data, int msg, pid_t threadId) {
  if (threadId == 0) threadId = CurrentThreadId();
  MessageWindow* gone = nullptr;
  {
    std::lock_guard lock(g_tableMutex);
    auto it = g_table.find(threadId);
    if (it == g_table.end()) return;
    auto& handlers = it->second.Handlers;
    handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                  [&](const Handler& h) {
                                    return h.Fn == handler && h.Data == data && (msg == 0 || h.Msg == msg);
                                  }),
                   handlers.end());
    if (handlers.empty()) {
      gone = it->second.Window;
      g_table.erase(it);
    }
  }
  if (gone) gone->deleteLater();
}

namespace {

struct Watchdog {
  std::mutex Mutex;  // alone; guards Stop
  std::condition_variable Wake;
  bool Stop = false;
  std::thread Thread;
  std::atomic<pid_t> ThreadId{0};
  std::atomic<int> Unanswered{0};
  std::atomic<bool> Answered{false};
  std::atomic<bool> AnsweredSinceProbe{false};
  MessageWindow* Window = nullptr;
  int ProbeMsg = 0;
  pid_t MainThread = 0;
};
Watchdog g_watchdog;

qintptr AnswerWatchdog(void*, int, qintptr, qintptr) {
  g_watchdog.Answered.store(true);
  g_watchdog.AnsweredSinceProbe.store(true);
  return 777;
}

void PostProbe() {
  if (g_watchdog.Window) PostMessage(g_watchdog.Window, g_watchdog.ProbeMsg, 0, 0);
}

}  // namespace

bool StartWatchdog(int timeoutMs, std::function<void()> reportFrozen) {
  if (timeoutMs <= 0 || g_watchdog.Thread.joinable()) return false;
  g_watchdog.MainThread = CurrentThreadId();
  g_watchdog.ProbeMsg = RegisterMessageHandler(&AnswerWatchdog, nullptr);
  g_watchdog.Window = ThreadMessageWindow();
  if (!g_watchdog.Window || g_watchdog.ProbeMsg == 0) return false;
  g_watchdog.Stop = false;
  g_watchdog.Unanswered = 0;
  g_watchdog.Thread = std::thread([timeoutMs, reportFrozen = std::move(reportFrozen)] {
    g_watchdog.ThreadId = CurrentThreadId();
    SetThreadName(g_watchdog.ThreadId, kHiddenThreadName);
    auto interval = std::chrono::milliseconds(std::max(1, timeoutMs / 10));
    std::unique_lock lock(g_watchdog.Mutex);
    while (!g_watchdog.Stop) {
      g_watchdog.Answered.store(false);
      PostProbe();
      if (g_watchdog.Wake.wait_for(lock, interval, [] { return g_watchdog.Stop; })) break;
      if (g_watchdog.Answered.load()) {
        g_watchdog.Unanswered = 0;
        continue;
      }
      if (++g_watchdog.Unanswered < 10) continue;
      lock.unlock();
      reportFrozen();
      lock.lock();
      interval *= 2;
      g_watchdog.Unanswered = 0;
    }
    SetThreadName(CurrentThreadId(), {});
  });
  return true;
}

void StopWatchdog() {
  if (!g_watchdog.Thread.joinable()) return;
  {
    std::lock_guard lock(g_watchdog.Mutex);
    g_watchdog.Stop = true;
  }
  g_watchdog.Wake.notify_all();
  g_watchdog.Thread.join();
  g_watchdog.ThreadId = 0;
  UnregisterMessageHandler(&AnswerWatchdog, nullptr, g_watchdog.ProbeMsg, g_watchdog.MainThread);
  g_watchdog.Window = nullptr;
}

pid_t WatchdogThreadId() { return g_watchdog.ThreadId.load(); }
void ResetWatchdogCount() { g_watchdog.Unanswered = 0; }

void ProbeMainThread() {
  g_watchdog.AnsweredSinceProbe.store(false);
  PostProbe();
}

bool MainThreadAnswered() { return g_watchdog.AnsweredSinceProbe.load(); }

}  // namespace velmora::qel
