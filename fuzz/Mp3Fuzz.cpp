// Any bytes given to the MPEG audio decoder plug-in as an MP3 file must end in a finished
// WAV file or a decoder error, in bounded time: never a crash, a hang or an allocation the
// file does not justify. The plug-in is the one built beside this program, loaded by name
// as the programs load it.
#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "export/ElSounds.h"
#include "fuzz/FuzzSupport.h"
#include "platform/AppFolders.h"
#include "platform/elamp/Elamp.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // libFuzzer counts the plug-in's coverage in the plug-in's own memory: the module must
  // stay mapped when the player unloads it after each input.
  static void* const keep = ::dlopen(QFile::encodeName(ProgramFolder() + "ELAMP.esp").constData(),
                                     RTLD_NOW | RTLD_NODELETE);
  if (!keep) std::abort();
  static QTemporaryDir dir;
  const QString source = dir.path() + "/fuzz.mp3", target = dir.path() + "/fuzz.wav";
  fuzz::WriteInput(source, reinterpret_cast<const char*>(data), size);
  TElPlayer player;
  player.SetPathToDLL(ProgramFolder() + "ELAMP.esp");
  player.LoadModule();
  player.SetInputMode(imFile);
  player.SetInputName(source);
  player.SetOutputName(target);
  player.SetOutputMode(omFile);
  player.SetOutputDevNum(-1);
  try {
    player.Open();
    player.InitStream();
    player.Play();
  } catch (const TElSException&) {
    return 0;
  }
  // The decoder works in a thread of its own and reports through its state. A megabyte
  // decodes in well under a second; a minute without an end is a hang.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int mode = player.PlayerMode();
  while (mode == ES_MODE_PLAYING || mode == ES_MODE_READY) {
    if (std::chrono::steady_clock::now() > until) std::abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mode = player.PlayerMode();
  }
  if (mode != ES_MODE_FINISHED && mode != ES_MODE_FAILED) std::abort();
  return 0;
}
