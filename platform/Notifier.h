#pragma once
// Notifier: an event any number of observers can listen to, each through a Subscription
// that ends its listening when destroyed, so observers may come and go in any order.
//
// - Slots run in the emitting thread, in the order they were connected.
// - A slot connected while an emission runs is first called by the next one; a slot
//   disconnected while an emission runs (by itself, another slot or another thread) is
//   not called again. Disconnecting from another thread waits for a call already under
//   way, so once Disconnect returns the slot's captures may go; a slot must therefore not
//   wait for the thread that disconnects it.
// - The notifier may be destroyed while subscriptions remain (they become empty), and
//   even from inside one of its own slots (the slots after it are then not called).
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace velmora {

namespace detail {
// What a subscription needs to end itself, whatever the notifier's arguments.
struct NotifierCore {
  virtual ~NotifierCore() = default;
  virtual void Remove(const void* Slot) = 0;
};
}  // namespace detail

class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  ~Subscription() { Disconnect(); }
  Subscription(Subscription&& Other) noexcept
      : core_(std::move(Other.core_)), slot_(std::exchange(Other.slot_, nullptr)) {}
  Subscription& operator=(Subscription&& Other) noexcept {
    if (this != &Other) {
      Disconnect();
      core_ = std::move(Other.core_);
      slot_ = std::exchange(Other.slot_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  // Ends the listening; nothing when it has ended already or the notifier is gone.
  void Disconnect() {
    if (auto core = core_.lock()) core->Remove(slot_);
    core_.reset();
    slot_ = nullptr;
  }
  bool Connected() const { return slot_ != nullptr && !core_.expired(); }

 private:
  template <class...>
  friend class Notifier;
  Subscription(std::weak_ptr<detail::NotifierCore> Core, const void* Slot) : core_(std::move(Core)), slot_(Slot) {}

  std::weak_ptr<detail::NotifierCore> core_;
  const void* slot_ = nullptr;
};

template <class... Args>
class Notifier {
 public:
  using Slot = std::function<void(Args...)>;

  Notifier() : core_(std::make_shared<Core>()) {}
  // A slot whose turn has not come in an emission under way is not called any more.
  ~Notifier() { core_->RemoveAll(); }
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Calls F on every emission until the returned subscription ends.
  [[nodiscard]] Subscription Connect(Slot F) {
    auto entry = std::make_shared<Entry>(std::move(F));
    const void* key = entry.get();
    {
      std::lock_guard lock(core_->mutex);
      core_->entries.push_back(std::move(entry));
    }
    return Subscription(core_, key);
  }
  // Calls F for as long as the notifier lives: for an observer that owns the notifier's
  // owner, and so cannot outlive it.
  void ConnectForLife(Slot F) {
    std::lock_guard lock(core_->mutex);
    core_->entries.push_back(std::make_shared<Entry>(std::move(F)));
  }

  // Whether anyone listens.
  explicit operator bool() const {
    std::lock_guard lock(core_->mutex);
    return !core_->entries.empty();
  }
  int Count() const {
    std::lock_guard lock(core_->mutex);
    return int(core_->entries.size());
  }

  void operator()(Args... A) const {
    // The core stays while the entries run, in case one of them destroys the notifier.
    const std::shared_ptr<Core> core = core_;
    std::vector<std::shared_ptr<Entry>> entries;
    {
      std::lock_guard lock(core->mutex);
      entries = core->entries;
    }
    for (const auto& entry : entries) {
      std::lock_guard call(entry->calling);
      if (entry->connected) entry->f(A...);
    }
  }

 private:
  struct Entry {
    explicit Entry(Slot F) : f(std::move(F)) {}
    Slot f;
    // Held while the slot runs; recursive so the slot may end its own subscription.
    std::recursive_mutex calling;
    bool connected = true;  // guarded by calling
  };
  struct Core : detail::NotifierCore {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;  // guarded by mutex

    void Remove(const void* Key) override {
      std::shared_ptr<Entry> entry;
      {
        std::lock_guard lock(mutex);
        for (auto it = entries.begin(); it != entries.end(); ++it)
          if (it->get() == Key) {
            entry = std::move(*it);
            entries.erase(it);
            break;
          }
      }
      if (entry) End(*entry);
    }
    void RemoveAll() {
      std::vector<std::shared_ptr<Entry>> ended;
      {
        std::lock_guard lock(mutex);
        ended.swap(entries);
      }
      for (const auto& entry : ended) End(*entry);
    }
    static void End(Entry& E) {
      std::lock_guard call(E.calling);
      E.connected = false;
    }
  };

  std::shared_ptr<Core> core_;
};

}  // namespace velmora
