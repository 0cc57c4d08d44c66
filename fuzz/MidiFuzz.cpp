// Any bytes read as a MIDI file either give a length or a clear error; never a crash, a
// hang or an allocation the file's size does not justify.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "platform/MusicPlayer.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const int64_t length = MidiLength(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (length < 0) std::abort();
  } catch (const EMusicError&) {
  }
  return 0;
}
