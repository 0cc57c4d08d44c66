#pragma once
// Answering a modal dialog from a test: the dialog's exec() runs its own event loop, in
// which a polling timer finds it and acts on it.
#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

namespace velmora::test {

// Runs Act on the next modal dialog of type T once it is shown, for as long as the timer
// returned lives; *Came tells whether one came.
template <typename T>
std::unique_ptr<QTimer> WhenShown(std::function<void(T&)> Act, bool* Came) {
  *Came = false;
  auto poll = std::make_unique<QTimer>();
  poll->setInterval(5);
  QTimer* timer = poll.get();
  QObject::connect(timer, &QTimer::timeout, [timer, Act, Came] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!dialog) return;
    timer->stop();
    *Came = true;
    Act(*dialog);
  });
  timer->start();
  return poll;
}

}  // namespace velmora::test
