#include <gtest/gtest.h>
#include <link.h>

#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QToolBar>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/Application.h"
#include "platform/Exception.h"

using namespace velmora;

namespace {
template <class E>
std::exception_ptr Make(E e) {
  return std::make_exception_ptr(std::move(e));
}
}  // namespace

TEST(Application, ExceptionsAreDescribedAndClassified) {
  struct Case {
    std::exception_ptr exception;
    QString message;
    bool fatal;
  } cases[] = {
      {Make(Exception("Cannot read the file x")), "Cannot read the file x", false},
      {Make(EAssertionFailed("Bitmap is empty")), "Bitmap is empty", false},
      {Make(EListError("List index out of bounds (7)")), "List index out of bounds (7)", true},
      {Make(EAccessViolation("Access violation")), "Access violation", true},
      {Make(std::runtime_error("disk full")), "disk full", false},
      {Make(std::bad_alloc()), "std::bad_alloc", false},
      {Make(std::out_of_range("vector index")), "vector index", true},
      {Make(std::length_error("too long")), "too long", true},
      {Make(std::overflow_error("overflow")), "overflow", true},
      {Make(std::range_error("range")), "range", true},
      {Make(42), "Unknown exception", true},
  };
  for (const Case& c : cases) {
    const ExceptionInfo info = DescribeException(c.exception);
    EXPECT_EQ(info.Message, c.message);
    EXPECT_EQ(info.Fatal, c.fatal) << info.Message.toStdString();
  }
}

TEST(Application, RoutingReachesTheHandlerAndSurvivesItsFailure) {
  QStringList seen;
  RouteException(Make(Exception("first")), [&](const ExceptionInfo& i) { seen << i.Message; });
  EXPECT_EQ(seen, QStringList{"first"});
  // Neither a missing handler nor a throwing one lets anything escape.
  EXPECT_NO_THROW(RouteException(Make(Exception("second")), nullptr));
  EXPECT_NO_THROW(RouteException(Make(Exception("third")), [](const ExceptionInfo&) { throw 1; }));
}

namespace {

// How many of Qt's image-format plug-ins this process has loaded.
int ImagePluginsLoaded() {
  int count = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* Info, size_t, void* Count) {
        if (Info->dlpi_name && std::strstr(Info->dlpi_name, "/imageformats/")) ++*static_cast<int*>(Count);
        return 0;
      },
      &count);
  return count;
}

}  // namespace

// In a process of its own, where no earlier test has read a picture yet.
TEST(ApplicationDeathTest, AWindowWithAMenuBarLoadsNoImagePlugin) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QApplication::setStyle(DeferExtensionIcons(QStyleFactory::create("Fusion")));
        {
          QMainWindow window;
          window.menuBar()->addMenu("&File")->addAction("&Open");
          window.addToolBar("Tools")->addAction("Next");
          window.show();
          QCoreApplication::processEvents();
        }
        std::fprintf(stderr, "image plug-ins loaded: [%d]\n", ImagePluginsLoaded());
        std::fflush(stderr);
        std::_Exit(ImagePluginsLoaded() == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "image plug-ins loaded: \\[0\\]");
}

TEST(Application, TheExtensionButtonsShowTheStylesOwnIcons) {
  std::unique_ptr<QStyle> own(QStyleFactory::create("Fusion"));
  std::unique_ptr<QStyle> deferred(DeferExtensionIcons(QStyleFactory::create("Fusion")));
  for (QStyle::StandardPixmap which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton})
    for (int size : {8, 16, 32})
      for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        const QImage expected = own->standardIcon(which).pixmap(QSize(size, size), mode).toImage();
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(deferred->standardIcon(which).pixmap(QSize(size, size), mode).toImage(), expected)
            << "icon " << int(which) << " at " << size << " in mode " << int(mode);
        QImage drawn(size, size, QImage::Format_ARGB32_Premultiplied), drawnOwn = drawn;
        drawn.fill(Qt::transparent);
        drawnOwn.fill(Qt::transparent);
        QPainter(&drawn).drawPixmap(0, 0, deferred->standardIcon(which).pixmap(QSize(size, size), mode));
        {
          QPainter p(&drawn);
          deferred->standardIcon(which).paint(&p, QRect(0, 0, size, size), Qt::AlignCenter, mode);
        }
        {
          QPainter p(&drawnOwn);
          p.drawPixmap(0, 0, own->standardIcon(which).pixmap(QSize(size, size), mode));
          own->standardIcon(which).paint(&p, QRect(0, 0, size, size), Qt::AlignCenter, mode);
        }
        EXPECT_EQ(drawn, drawnOwn) << "painted icon " << int(which) << " at " << size;
      }
}
