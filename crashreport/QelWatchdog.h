#pragma once
// Hidden message windows with handlers registered by message number, over the posted-
// message layer, and the freeze watchdog that uses one to see whether the main thread
// still handles its messages.
#include <QtGlobal>
#include <functional>
#include <sys/types.h>

namespace velmora {
class MessageWindow;
}

namespace velmora::qel {

using MessageHandlerFn = qintptr (*)(void* data, int msg, qintptr wParam, qintptr lParam);

// The hidden window of a thread (0 = the calling one); made on first use, but only for the
// calling thread. nullptr for another thread that has none.
MessageWindow* ThreadMessageWindow(pid_t threadId = 0);
// Registers the handler for msg on the thread's window; msg 0 takes the lowest number from
// 1024 up that the window does not use. Returns the number, 0 for an identical registration
// or no window.
int RegisterMessageHandler(MessageHandlerFn handler, void* data, int msg = 0, pid_t threadId = 0);
// Removes the handler's registrations (for msg, or all with msg 0); the window goes with its
// last handler.
void UnregisterMessageHandler(MessageHandlerFn handler, void* data, int msg = 0, pid_t threadId = 0);

// Starts the watchdog (the calling thread is the one watched, normally the main thread):
// every timeout/10 ms it posts a probe to the calling thread's window; ten unanswered
// probes in a row call reportFrozen (in the watchdog thread), after which the interval
// doubles. False when timeoutMs is not positive.
bool StartWatchdog(int timeoutMs, std::function<void()> reportFrozen);
void StopWatchdog();
pid_t WatchdogThreadId();
// Unanswered probes counted so far (the report flow resets it after each report).
void ResetWatchdogCount();
// Posts a probe now and tells whether the main thread has answered one since.
void ProbeMainThread();
bool MainThreadAnswered();

}  // namespace velmora::qel
