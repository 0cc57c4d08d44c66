#pragma once
// Reading PCM WAV files for the video's sound track: the header is checked before anything
// is read or allocated (a block size of 0 or a compressed format are refused), and the
// samples are read in pieces, never whole. Sound data that runs past the end of the file
// is read as far as the file goes.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

#include "platform/AviFile.h"

namespace velmora {

// The WAVEFORMATEX fields of a PCM file.
struct WaveFormat {
  uint16_t wFormatTag = 1;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;

  // The 18-byte WAVEFORMATEX an AVI "strf" chunk holds.
  QByteArray Bytes() const;
};

class WavReader {
 public:
  // Throws EAviError (AVIERR_FILEOPEN, AVIERR_FILEREAD or AVIERR_BADFORMAT) with the reason;
  // anything but a regular file is refused with AVIERR_FILEOPEN.
  explicit WavReader(const QString& Path);

  const WaveFormat& Format() const { return format_; }
  // The audio stream's header as a stream of the file: scale = block size, rate = bytes
  // per second, so rate / scale samples per second.
  AviStreamInfo StreamInfo() const;
  // Sample frames in the file.
  int64_t Length() const { return length_; }
  // Sample frames the header promises; more than Length() when the file was cut short.
  int64_t ClaimedLength() const { return claimedLength_; }
  bool Truncated() const { return claimedLength_ > length_; }
  // Reads Count sample frames from sample First into Buffer (resized to fit);
  // EAviError(AVIERR_FILEREAD) when the file ends early.
  void Read(int64_t First, int64_t Count, QByteArray& Buffer);

 private:
  QFile file_;
  WaveFormat format_;
  int64_t dataOffset_ = 0;
  int64_t length_ = 0;
  int64_t claimedLength_ = 0;
};

}  // namespace velmora
