#pragma once
// Result codes of the mixer and sound services turned into exceptions with readable texts.
#include <QString>
#include <exception>

#include "platform/Exception.h"

namespace velmora {

class EMMSysError : public Exception {
 public:
  EMMSysError(QString message, int code) : Exception(std::move(message)), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};
class EWaveError : public EMMSysError {
 public:
  using EMMSysError::EMMSysError;
};
class EMIDIError : public EMMSysError {
 public:
  using EMMSysError::EMMSysError;
};
class EMixerError : public EMMSysError {
 public:
  using EMMSysError::EMMSysError;
};

// The text of a known code; empty for any other.
QString MMErrorText(int code);
// The exception for a code other than 0 (0 is a programming error: the assertion fails).
std::exception_ptr MMError(int code);
// Raises MMError(code) unless code is 0.
void MMCheck(int code);

}  // namespace velmora
