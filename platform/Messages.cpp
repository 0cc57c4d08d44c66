#include "platform/Messages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <mutex>
#include <vector>

#include "platform/Exception.h"

namespace velmora {
namespace {

struct Registration {
  QPointer<QObject> window;
  QByteArray className;
};

std::mutex g_registryMutex;
std::vector<Registration> g_registry;

bool ClassNameMatches(const char* actual, const QByteArray& wanted) {
  const QByteArray name(actual);
  if (name == wanted) return true;
  // Qt reports classes with their namespace ("velmora::TMainForm").
  const qsizetype colons = name.lastIndexOf("::");
  return colons >= 0 && name.mid(colons + 2) == wanted;
}

void CheckMessageNumber(int msg) {
  Assert(msg >= QEvent::User && msg <= QEvent::MaxUser, "User message number out of range");
}

// The sanitizer's own annotations: a release on the message before it is queued and an
// acquire when it is delivered.
#ifdef VELMORA_THREAD_SANITIZER
extern "C" void AnnotateHappensBefore(const char* file, int line, const volatile void* address);
extern "C" void AnnotateHappensAfter(const char* file, int line, const volatile void* address);
void Publish(const void* event) { AnnotateHappensBefore(__FILE__, __LINE__, event); }
void TakeOver(const void* event) { AnnotateHappensAfter(__FILE__, __LINE__, event); }
#else
void Publish(const void*) {}
void TakeOver(const void*) {}
#endif

}  // namespace

void TakeOverPostedMessage(const QEvent* event) { TakeOver(event); }

bool PostedMessageHandOver::eventFilter(QObject*, QEvent* event) {
  TakeOver(event);
  return false;
}

UserMessageEvent::UserMessageEvent(int msg, qintptr wParam, qintptr lParam)
    : QEvent(QEvent::Type(msg)), wParam_(wParam), lParam_(lParam) {}

UserMessageEvent::~UserMessageEvent() { TakeOver(this); }

UserMessageEvent* AsUserMessage(QEvent* event) { return dynamic_cast<UserMessageEvent*>(event); }

void PostMessage(QObject* receiver, int msg, qintptr wParam, qintptr lParam) {
  CheckMessageNumber(msg);
  if (!receiver) return;
  auto* event = new UserMessageEvent(msg, wParam, lParam);
  Publish(event);
  QCoreApplication::postEvent(receiver, event);
}

qintptr SendMessage(QObject* receiver, int msg, qintptr wParam, qintptr lParam) {
  CheckMessageNumber(msg);
  if (!receiver) return 0;
  UserMessageEvent event(msg, wParam, lParam);
  QCoreApplication::sendEvent(receiver, &event);
  return event.Result();
}

MessageWindow::MessageWindow(const char* className, QObject* parent) : QObject(parent) {
  if (className) RegisterWindowClass(this, className);
}

MessageWindow::~MessageWindow() { UnregisterWindowClass(this); }

bool MessageWindow::event(QEvent* event) {
  if (UserMessageEvent* message = AsUserMessage(event)) {
    message->SetResult(Handler ? Handler(message->Msg(), message->WParam(), message->LParam()) : 0);
    return true;
  }
  return QObject::event(event);
}

void RegisterWindowClass(QObject* window, const char* className) {
  if (!window || !className) return;
  {
    std::lock_guard lock(g_registryMutex);
    g_registry.push_back({window, QByteArray(className)});
  }
  QObject::connect(window, &QObject::destroyed, [window] { UnregisterWindowClass(window); });
}

void UnregisterWindowClass(QObject* window) {
  std::lock_guard lock(g_registryMutex);
  // QPointer is already null inside destroyed(); compare the raw address as well.
  std::erase_if(g_registry, [window](const Registration& r) { return r.window.isNull() || r.window == window; });
}

QObject* FindWindowByClass(const char* className) {
  if (!className) return nullptr;
  const QByteArray wanted(className);
  {
    std::lock_guard lock(g_registryMutex);
    for (const Registration& r : g_registry)
      if (!r.window.isNull() && r.className == wanted) return r.window.data();
  }
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (ClassNameMatches(widget->metaObject()->className(), wanted)) return widget;
  return nullptr;
}

}  // namespace velmora
