#pragma once
// The crash reporter's own exception: it carries one message and depends on nothing else
// of the program, since the reporter runs when the rest may already be broken.
#include <exception>
#include <string>
#include <utility>

namespace velmora::qel {

class QelException : public std::exception {
 public:
  explicit QelException(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace velmora::qel
