#include <gtest/gtest.h>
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
