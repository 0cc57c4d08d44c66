#pragma once
// The names and creation data of the process's threads, as bug reports show them. Threads
// are known by their kernel id (gettid). One list for the process, guarded by one mutex; the
// reporter reads it while other threads are stopped, so reading never waits for the lock (a
// stopped thread may hold it) and falls back to the bare id.
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace velmora::qel {

// The crash reporter's own threads (and the trace thread) carry this name; reports leave
// them out unless one of them is the failing thread.
inline constexpr const char* kHiddenThreadName = "-";

pid_t CurrentThreadId();

// A non-empty name sets the thread's name and keeps its creation data; an empty one removes
// the entry with all its data.
void SetThreadName(pid_t threadId, const std::string& name);

// The entry is kept or made when a name or a creation address is given, else removed;
// values not given (empty, 0) are taken over from the old entry.
void UpdateThreadEntry(pid_t threadId, const std::string& name, const std::string& creatorText,
                       pid_t creatorThreadId, std::uint64_t creationAddress);

struct ThreadDisplay {
  std::string Name;  // empty: a hidden thread the caller leaves out
  std::uint64_t CreationAddress = 0;
  pid_t CreatorThreadId = 0;
};
// "ReadThread ($1F4)", "thread $2F0 (TReadThread)", "thread $2F0"; "-" only with showHidden.
// A thread without entry that the kernel knows by a name of its own (a library's thread)
// shows that name: "QXcbEventQueue ($2F0)".
ThreadDisplay ThreadDisplayName(pid_t threadId, bool showHidden);

// Forgets every entry (tests and the last shut-down).
void ClearThreadNames();
std::size_t ThreadNameCount();

}  // namespace velmora::qel
