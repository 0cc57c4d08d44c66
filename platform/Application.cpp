#include "platform/Application.h"

#include <atomic>

#include <QIconEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QtGlobal>
#include <functional>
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

namespace {

// An icon that asks for the real one when it is first drawn or measured. It does not answer
// isNull() from the real icon: a tool button asks that while it is laid out.
class FirstUseIconEngine : public QIconEngine {
 public:
  explicit FirstUseIconEngine(std::function<QIcon()> Make) : make_(std::move(Make)) {}
  void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode Mode, QIcon::State State) override {
    Real().paint(Painter, Rect, Qt::AlignCenter, Mode, State);
  }
  QSize actualSize(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override {
    return Real().actualSize(Size, Mode, State);
  }
  QPixmap pixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override {
    return Real().pixmap(Size, Mode, State);
  }
  QPixmap scaledPixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State, qreal Scale) override {
    return Real().pixmap(Size / Scale, Scale, Mode, State);
  }
  QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override {
    return Real().availableSizes(Mode, State);
  }
  QIconEngine* clone() const override { return new FirstUseIconEngine(make_); }

 private:
  QIcon& Real() {
    if (!made_) {
      real_ = make_();
      made_ = true;
    }
    return real_;
  }
  std::function<QIcon()> make_;
  QIcon real_;
  bool made_ = false;
};

class DeferredExtensionIconStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  QIcon standardIcon(StandardPixmap Which, const QStyleOption* Option, const QWidget* Widget) const override {
    if (Which != SP_ToolBarHorizontalExtensionButton && Which != SP_ToolBarVerticalExtensionButton)
      return QProxyStyle::standardIcon(Which, Option, Widget);
    // The base style lives as long as this proxy, which owns it; an icon kept past the
    // style (the application's end) is never drawn.
    QStyle* base = baseStyle();
    return QIcon(new FirstUseIconEngine([base, Which] { return base->standardIcon(Which); }));
  }
};

}  // namespace

QStyle* DeferExtensionIcons(QStyle* Base) { return new DeferredExtensionIconStyle(Base); }

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  installEventFilter(new PostedMessageHandOver(this));
  // No widget exists yet, so the change of style repolishes nothing. The style chosen (the
  // desktop's, or -style) stays the one that draws.
  if (QStyle* chosen = QStyleFactory::create(style()->name())) setStyle(DeferExtensionIcons(chosen));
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
