// Any bytes found as an option dialog's state file must give a dialog: the values that
// read are shown (each control keeps them within its own limits), the rest stay at their
// design values, and an OK writes a state that opens again. Never a crash, a hang or an
// allocation the file does not justify.
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "dialogs/EnterCopyright.h"
#include "dialogs/NewBmSizeU.h"
#include "dialogs/WindowSizeU.h"
#include "fuzz/FuzzSupport.h"

using namespace velmora;

namespace {

// Each dialog reads the file named after its class; the input stands in for each in turn.
template <class Make>
void OpenTwice(const QString& folder, const char* stateName, const uint8_t* data, size_t size, Make make) {
  fuzz::WriteInput(folder + "/" + stateName, reinterpret_cast<const char*>(data), size);
  {
    std::unique_ptr<TPersistentDialog> dialog = make();
    dialog->accept();
  }
  std::unique_ptr<TPersistentDialog> again = make();
  if (!again->LoadState()) std::abort();  // the state its OK wrote must read back
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartApplication();
  static QTemporaryDir dir;
  const QString folder = dir.path();
  OpenTwice(folder, "TForm8.dfm", data, size, [&] { return std::make_unique<TForm8>(folder); });
  OpenTwice(folder, "TWindowSizeForm.dfm", data, size,
            [&] { return std::make_unique<TWindowSizeForm>(QSize(1920, 1080), folder); });
  OpenTwice(folder, "TNewBmSizeForm.dfm", data, size,
            [&] { return std::make_unique<TNewBmSizeForm>(folder, 1600, 1200, QSize(800, 600), suPercent); });
  return 0;
}
