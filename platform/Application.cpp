#include "platform/Application.h"

#include <atomic>

#include <QtGlobal>
#include <stdexcept>

#include "platform/Exception.h"
#include "platform/Messages.h"

namespace velmora {

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

ExceptionInfo DescribeException(std::exception_ptr Exception) {
  ExceptionInfo info;
  try {
    std::rethrow_exception(Exception);
  } catch (const EListError& e) {
    info.Message = e.Message();
    info.Fatal = true;
  } catch (const EAccessViolation& e) {
    info.Message = e.Message();
    info.Fatal = true;
  } catch (const velmora::Exception& e) {
    info.Message = e.Message();
  } catch (const std::out_of_range& e) {
    // Index checks of containers: the list the index came from no longer matches.
    info.Message = QString::fromUtf8(e.what());
    info.Fatal = true;
  } catch (const std::length_error& e) {
    info.Message = QString::fromUtf8(e.what());
    info.Fatal = true;
  } catch (const std::range_error& e) {
    info.Message = QString::fromUtf8(e.what());
    info.Fatal = true;
  } catch (const std::overflow_error& e) {
    info.Message = QString::fromUtf8(e.what());
    info.Fatal = true;
  } catch (const std::underflow_error& e) {
    info.Message = QString::fromUtf8(e.what());
    info.Fatal = true;
  } catch (const std::exception& e) {
    info.Message = QString::fromUtf8(e.what());
  } catch (...) {
    info.Message = QStringLiteral("Unknown exception");
    info.Fatal = true;
  }
  return info;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  installEventFilter(new PostedMessageHandOver(this));
}

Application* Application::Instance() { return qobject_cast<Application*>(QCoreApplication::instance()); }

bool Application::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    HandleException(std::current_exception());
    return false;
  }
}

namespace {
std::atomic<Application::ExceptionReporter> g_reporter{nullptr};
}

Application::ExceptionReporter Application::SetExceptionReporter(ExceptionReporter Reporter) {
  return g_reporter.exchange(Reporter);
}

void Application::HandleException(std::exception_ptr Exception) {
  if (ExceptionReporter reporter = g_reporter.load()) {
    try {
      if (reporter(Exception)) return;
    } catch (...) {
      // A reporter that fails leaves the exception to the program's own handler.
    }
  }
  RouteException(Exception, OnException);
}

void RouteException(std::exception_ptr Exception, const std::function<void(const ExceptionInfo&)>& Handler) {
  const ExceptionInfo info = DescribeException(Exception);
  if (!Handler) {
    qWarning("Unhandled exception: %s", qUtf8Printable(info.Message));
    return;
  }
  try {
    Handler(info);
  } catch (...) {
    qWarning("Exception in the exception handler: %s",
             qUtf8Printable(DescribeException(std::current_exception()).Message));
  }
}

}  // namespace velmora
