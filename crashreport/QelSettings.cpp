#include "crashreport/QelSettings.h"

namespace velmora::qel {

namespace {
void Cut(std::string& text, std::size_t length) {
  if (text.size() > length) text.resize(length);
}
}  // namespace

void LimitLengths(TReporterSettings& s) {
  Cut(s.MailAddress, 75);
  Cut(s.MailSubject, 50);
  Cut(s.BugReportFile, 100);
  Cut(s.BoxTitle, 100);
  Cut(s.ErrorText, 100);
  Cut(s.FrozenText, 100);
  for (std::string& caption : s.ButtonCaptions) Cut(caption, 30);
}

TReporterSettings DefaultSettings() {
  TReporterSettings s;
  // The subject names the version the build gave the program, the one its version line shows.
  s.MailSubject = std::string("bug report Velmora ") + VELMORA_VERSION_TEXT;
  LimitLengths(s);
  return s;
}

}  // namespace velmora::qel
