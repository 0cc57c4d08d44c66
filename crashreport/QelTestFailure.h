#pragma once
// Failures made on purpose, so that the reporter can be tried on a real program that has no
// fault of its own: the environment variable QEL_TEST_FAILURE names one (nothing a user
// meets), and it comes from an event handler of the application's thread a few seconds
// after the application was made.

#include <string>

namespace velmora::qel {

// Arranges the failure `kind` (from the environment; null or empty: none) for the
// application made later. Returns the freeze time-out, in milliseconds, the failure needs
// (0: none). Called by the installation of the reporter, before the application exists.
int PrepareTestFailure(const char* kind);

// Fails in the calling thread, or in workers it starts and waits for, as `kind` says:
// "exception" (thrown from here), "segfault", "abort", "double-free", "stack-overflow",
// "worker-exception", "two-threads" (two workers fault at once) or "freeze" (a while
// without answering). Another name does nothing.
void MakeTestFailure(const std::string& kind);

}  // namespace velmora::qel
