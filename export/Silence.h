#pragma once
// Blocks of silent samples for the gaps of the video's sound track, one per PCM format
// that has one; other formats have none (an empty block), and their gaps are not filled.
#include <QByteArray>

#include "export/WavFile.h"

namespace velmora {

QByteArray GetSilence(const WaveFormat& Format);

}  // namespace velmora
