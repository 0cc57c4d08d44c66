#include "platform/ProgramWait.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>

namespace velmora {

bool WaitForProgram(QProcess& Process, int Ms) {
  if (Process.state() == QProcess::NotRunning) return true;
  QEventLoop loop;
  QObject::connect(&Process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&Process, &QProcess::errorOccurred, &loop, [&loop, &Process](QProcess::ProcessError) {
    if (Process.state() == QProcess::NotRunning) loop.quit();
  });
  QTimer patience;
  patience.setSingleShot(true);
  QObject::connect(&patience, &QTimer::timeout, &loop, &QEventLoop::quit);
  patience.start(std::max(Ms, 0));
  // Only a program with windows has a cursor to show.
  const bool cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (cursor) QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  // The state is looked at again: the program may have ended before the loop was ready.
  if (Process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (cursor) QGuiApplication::restoreOverrideCursor();
  return Process.state() == QProcess::NotRunning;
}

}  // namespace velmora
