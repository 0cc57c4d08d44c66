#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

#include "platform/ScreenSaver.h"

using namespace velmora;

// Without a session bus (CI, a console login) switching does nothing and raises nothing.
TEST(ScreenSaver, WithoutASessionBusNothingHappens) {
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus");
  DBusScreenSaver saver;
  EXPECT_NO_THROW(saver.SetActive(false));
  EXPECT_FALSE(saver.Inhibited());
  EXPECT_NO_THROW(saver.SetActive(true));
  EXPECT_FALSE(saver.Inhibited());
}
