#include "presentation/rrMMErrs.h"

#include <array>

namespace velmora {

namespace {

const std::array<const char*, 20> kSystemTexts = {
    "Unspecified error", "Device ID out of range", "Driver failed enable", "Device already allocated",
    "Device handle is invalid", "No device driver present", "Memory allocation error",
    "Function isn't supported", "Error value out of range", "Invalid flag passed", "Invalid parameter passed",
    "Handle being used simultaneously on another thread (eg callback)", "Specified alias not found",
    "Bad registry database", "Registry key not found", "Registry read error", "Registry write error",
    "Registry delete error", "Registry value not found", "Driver does not call DriverCallback"};
const std::array<const char*, 4> kWaveTexts = {"unsupported wave format", "There are still buffers in the queue",
                                               "wave buffer not prepared", "device is synchronous"};
const std::array<const char*, 8> kMidiTexts = {
    "MIDI buffer not prepared", "There are still buffers in the queue", "No current map", "Device still busy",
    "No device found", "Invalid setup",
    "The application sent a message without a status byte to a stream handle", "thru device 'eating' a message"};
const std::array<const char*, 3> kMixerTexts = {"Invalid mixer line", "Invalid mixer control", "Invalid value"};

template <size_t N>
const char* In(const std::array<const char*, N>& texts, int first, int code) {
  return code >= first && code < first + int(N) ? texts[size_t(code - first)] : nullptr;
}

}  // namespace

QString MMErrorText(int code) {
  for (const char* text : {In(kSystemTexts, 1, code), In(kWaveTexts, 32, code), In(kMidiTexts, 64, code),
                           In(kMixerTexts, 1024, code)})
    if (text != nullptr) return QString::fromLatin1(text);
  return {};
}

std::exception_ptr MMError(int code) {
  Assert(code != 0, "MMError called without an error");
  const QString text = MMErrorText(code);
  if (In(kSystemTexts, 1, code)) return std::make_exception_ptr(EMMSysError("Multimedia System Error:\r" + text, code));
  if (In(kWaveTexts, 32, code)) return std::make_exception_ptr(EWaveError("Wave I/O Error:\r" + text, code));
  if (In(kMidiTexts, 64, code)) return std::make_exception_ptr(EMIDIError("MIDI Error:\r" + text, code));
  if (In(kMixerTexts, 1024, code)) return std::make_exception_ptr(EMixerError("Mixer Error:\r" + text, code));
  return std::make_exception_ptr(EMMSysError(QString("Multimedia System Error #%1").arg(code), code));
}

void MMCheck(int code) {
  if (code != 0) std::rethrow_exception(MMError(code));
}

}  // namespace velmora
