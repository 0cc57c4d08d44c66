#include "crashreport/QelThreadNames.h"

#include "crashreport/QelStrings.h"
#include "crashreport/QelTools.h"

#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace velmora::qel {

namespace {

struct Entry {
  pid_t ThreadId = 0;
  std::string Name;
  std::string CreatorText;
  std::uint64_t CreationAddress = 0;
  pid_t CreatorThreadId = 0;
};

// The list lock: taken alone, never while another lock of the reporter is held.
// Both live until the process ends: threads that end after main() still remove their entries.
std::mutex& ListMutex() {
  static auto* m = new std::mutex;
  return *m;
}
// Newest entries first, as they are looked up most.
std::vector<Entry>& List() {
  static auto* list = new std::vector<Entry>;
  return *list;
}

std::vector<Entry>::iterator Find(pid_t threadId) {
  auto& list = List();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->ThreadId == threadId) return it;
  return list.end();
}

// The name the kernel keeps for a thread (libraries name theirs through it); empty when it
// only repeats the program's own, which every thread inherits until it is named. Read with
// plain system calls: a report asks while the other threads are stopped, and one of them may
// hold the lock stdio takes to open a file.
std::string KernelThreadName(pid_t threadId) {
  auto read = [](const std::string& path) {
    std::string text = ReadSystemText(path.c_str(), 64);
    if (const auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  const std::string name = read("/proc/self/task/" + std::to_string(threadId) + "/comm");
  return name == read("/proc/self/comm") ? std::string() : name;
}

}  // namespace

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void UpdateThreadEntry(pid_t threadId, const std::string& name, const std::string& creatorText,
                       pid_t creatorThreadId, std::uint64_t creationAddress) {
  std::lock_guard lock(ListMutex());
  const bool keep = !name.empty() || creationAddress != 0;
  Entry next{threadId, name, creatorText, creationAddress, creatorThreadId};
  auto it = Find(threadId);
  if (it != List().end()) {
    if (keep) {
      if (next.Name.empty()) next.Name = it->Name;
      if (next.CreatorText.empty()) next.CreatorText = it->CreatorText;
      if (next.CreationAddress == 0) next.CreationAddress = it->CreationAddress;
      if (next.CreatorThreadId == 0) next.CreatorThreadId = it->CreatorThreadId;
    }
    List().erase(it);
  }
  if (keep) List().insert(List().begin(), std::move(next));
}

void SetThreadName(pid_t threadId, const std::string& name) {
  if (name.empty()) {
    std::lock_guard lock(ListMutex());
    auto it = Find(threadId);
    if (it != List().end()) List().erase(it);
    return;
  }
  UpdateThreadEntry(threadId, name, {}, 0, 0);
}

ThreadDisplay ThreadDisplayName(pid_t threadId, bool showHidden) {
  const std::string id = "$" + Hex(static_cast<std::uint32_t>(threadId));
  ThreadDisplay out;
  std::string creator;
  {
    std::unique_lock lock(ListMutex(), std::try_to_lock);
    if (!lock.owns_lock()) {
      out.Name = "thread " + id;
      return out;
    }
    auto it = Find(threadId);
    if (it != List().end()) {
      out.Name = it->Name;
      creator = it->CreatorText;
      out.CreationAddress = it->CreationAddress;
      out.CreatorThreadId = it->CreatorThreadId;
    }
  }
  if (!showHidden && out.Name == kHiddenThreadName) {
    out.Name.clear();
  } else if (!out.Name.empty() && out.Name != kHiddenThreadName) {
    out.Name += " (" + id + ")";
  } else if (const std::string kernel = creator.empty() ? KernelThreadName(threadId) : std::string();
             !kernel.empty()) {
    out.Name = kernel + " (" + id + ")";
  } else {
    out.Name = "thread " + id;
    if (!creator.empty()) out.Name += " (" + creator + ")";
  }
  return out;
}

void ClearThreadNames() {
  std::lock_guard lock(ListMutex());
  List().clear();
}

std::size_t ThreadNameCount() {
  std::lock_guard lock(ListMutex());
  return List().size();
}

}  // namespace velmora::qel
