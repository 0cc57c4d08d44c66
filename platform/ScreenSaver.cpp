#include "platform/ScreenSaver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

namespace velmora {

namespace {
const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";
const char* const kInterface = "org.freedesktop.ScreenSaver";
// A missing service answers at once; a hung one must not hold up start-up or exit.
constexpr int kTimeoutMs = 2000;

QDBusMessage Call(const char* method, const QList<QVariant>& args) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return QDBusMessage();
  QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  msg.setArguments(args);
  return bus.call(msg, QDBus::Block, kTimeoutMs);
}
}  // namespace

DBusScreenSaver::~DBusScreenSaver() {
  if (inhibited_) SetActive(true);
}

void DBusScreenSaver::SetActive(bool Active) {
  if (Active) {
    if (!inhibited_) return;
    Call("UnInhibit", {QVariant::fromValue(uint(cookie_))});
    inhibited_ = false;
    return;
  }
  if (inhibited_) return;
  QDBusMessage reply = Call("Inhibit", {QString("Velmora"), QString("Showing an album")});
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
    cookie_ = reply.arguments().first().toUInt();
    inhibited_ = true;
  }
}

}  // namespace velmora
