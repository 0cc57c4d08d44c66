#pragma once
// Blocks of silent samples for the gaps of the video's sound track, one for every PCM
// format; formats other than PCM have none (an empty block).
#include <QByteArray>

#include "export/WavFile.h"

namespace velmora {

QByteArray GetSilence(const WaveFormat& Format);

}  // namespace velmora
