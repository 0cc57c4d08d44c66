#pragma once
// Numbered user messages between threads and windows of this process.
//
// PostMessage queues a UserMessageEvent for the receiver's thread (safe from any thread,
// while the receiver is alive); the receiver dispatches on Msg() in its own event()
// handler, so equal numbers on different receivers never meet. MessageWindow is the
// hidden window: a plain QObject whose handler is a std::function. FindWindowByClass finds
// this process's top-level widgets by class name, and QObjects registered under a class
// name (RegisterWindowClass), since hidden windows are not widgets.
#include <QEvent>
#include <QObject>
#include <QString>
#include <functional>

namespace velmora {

constexpr int WM_USER = 1024;

class UserMessageEvent : public QEvent {
 public:
  UserMessageEvent(int msg, qintptr wParam, qintptr lParam);
  // A message never delivered (its receiver's thread ended its loop first) is freed by Qt
  // in the receiving thread without the hand-over; the destructor takes it over then.
  ~UserMessageEvent() override;
  int Msg() const { return int(type()); }
  qintptr WParam() const { return wParam_; }
  qintptr LParam() const { return lParam_; }
  // The handler's answer, read back by SendMessage.
  qintptr Result() const { return result_; }
  void SetResult(qintptr result) { result_ = result; }

 private:
  qintptr wParam_;
  qintptr lParam_;
  qintptr result_ = 0;
};

// The message carried by event, or nullptr when event is not a user message.
UserMessageEvent* AsUserMessage(QEvent* event);

// A message crosses threads through Qt's event queue, whose lock ThreadSanitizer cannot
// see (Qt is not instrumented), so the fields written by the poster would look raced by
// the receiver. PostMessage publishes each message; this filter, installed on the
// application object (Application does it, and so does the tests' main), takes it over in
// the receiving thread before any handler sees it. Both are free without the sanitizer.
class PostedMessageHandOver : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override;
};
// Application-wide filters run newest first, so one installed after the hand-over sees a
// posted message before it is taken over: such a filter calls this before it reads the
// event. Free without the sanitizer.
void TakeOverPostedMessage(const QEvent* event);

// msg must lie in Qt's user event range (1000 .. 65535). A null receiver is ignored.
void PostMessage(QObject* receiver, int msg, qintptr wParam, qintptr lParam);
// Delivers the message at once and returns the handler's result; the receiver must live
// in the calling thread.
qintptr SendMessage(QObject* receiver, int msg, qintptr wParam, qintptr lParam);

// A hidden window: user messages go to Handler (msg, wParam, lParam) -> result; the
// result of a message without a handler is 0.
class MessageWindow : public QObject {
  Q_OBJECT
 public:
  // With a class name the window can be found by FindWindowByClass.
  explicit MessageWindow(const char* className = nullptr, QObject* parent = nullptr);
  ~MessageWindow() override;

  std::function<qintptr(int msg, qintptr wParam, qintptr lParam)> Handler;

 protected:
  bool event(QEvent* event) override;
};

// Lets FindWindowByClass find window under className until window is destroyed or
// unregistered. Call from window's thread.
void RegisterWindowClass(QObject* window, const char* className);
void UnregisterWindowClass(QObject* window);

// The first registered object of that class name, else the first top-level widget whose
// class name (with or without its namespace) matches; nullptr when none. Main thread only.
QObject* FindWindowByClass(const char* className);

}  // namespace velmora
