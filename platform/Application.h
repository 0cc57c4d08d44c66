#pragma once
// The application object of the programs. An exception that a handler throws would
// otherwise unwind through Qt's event loop, which Qt does not allow; notify catches it
// here and hands it to OnException, and the program goes on with the next event.
#include <QApplication>
#include <QString>
#include <QStyle>
#include <exception>
#include <functional>

namespace velmora {

// What the handler is told about a caught exception.
struct ExceptionInfo {
  QString Message;
  // A fault that leaves the program's state doubtful (an index out of range, an
  // arithmetic overflow, anything that is not a std::exception): the program should end.
  bool Fatal = false;
};

ExceptionInfo DescribeException(std::exception_ptr Exception);

// Describes Exception and hands it to Handler. Without a handler the text goes to the log;
// an exception thrown by the handler itself is logged and dropped, so it cannot unwind
// into the event loop either.
void RouteException(std::exception_ptr Exception, const std::function<void(const ExceptionInfo&)>& Handler);

// Handles the events waiting now and returns without waiting for more: painting, input,
// posted user messages and the workers' queued synchronised calls. The one place where a
// long command lets the window answer; the caller must expect any handler to run in it.
void ProcessMessages();

// A style over Base (taking it) that makes the extension buttons' icons of menu bars and
// tool bars only when one is first painted, from Base's own. Every menu bar and tool bar
// makes its extension button at once and asks for that icon, and reading it (a picture in
// Qt's resources) loads every image-format plug-in installed, about twenty libraries,
// while the button shows only when the bar is too narrow for its items.
QStyle* DeferExtensionIcons(QStyle* Base);

class Application : public QApplication {
  Q_OBJECT
 public:
  Application(int& argc, char** argv);

  bool notify(QObject* Receiver, QEvent* Event) override;

  // The handler of exceptions that reach the event loop (RouteException).
  std::function<void(const ExceptionInfo&)> OnException;

  // Routes Exception as notify does (for callers that catch themselves, and tests).
  void HandleException(std::exception_ptr Exception);

  // A crash reporter takes every exception that reaches the event loop before OnException
  // does; when it returns true the exception is dealt with and OnException is not called.
  // Nil removes it. Process-wide, as the reporter is.
  using ExceptionReporter = bool (*)(std::exception_ptr Exception);
  static ExceptionReporter SetExceptionReporter(ExceptionReporter Reporter);

  // The running Application, or nullptr when the application object is another class.
  static Application* Instance();
};

}  // namespace velmora
