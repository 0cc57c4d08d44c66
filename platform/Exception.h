#pragma once
// One exception hierarchy for the whole suite: every error carries a message text that
// can be shown to the user as it stands.
#include <QString>
#include <exception>
#include <string>

namespace velmora {

class Exception : public std::exception {
 public:
  explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
  const QString& Message() const { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  QString message_;
  std::string utf8_;
};

// A failed Assert: a programming error, never an expected condition.
class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

// File could not be opened, read or written.
class EFileError : public Exception {
 public:
  using Exception::Exception;
};

// An index outside a list of the model: the caller's view of the list no longer matches
// the list, so the program's state is doubtful and the application ends after the message.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// A use of memory through a reference to nothing: after it the program's state is doubtful,
// so the application ends after the message. The test command of the exception reporting
// raises it on purpose.
class EAccessViolation : public Exception {
 public:
  using Exception::Exception;
};

// Always on, also in release builds: the assertions guard data, not just debugging.
inline void Assert(bool condition, const QString& text) {
  if (!condition) throw EAssertionFailed(text);
}
inline void Assert(bool condition, const char* text) {
  if (!condition) throw EAssertionFailed(QString::fromUtf8(text));
}

}  // namespace velmora
