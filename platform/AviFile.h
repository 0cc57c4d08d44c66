#pragma once
// A RIFF AVI writer: one file, any number of streams, samples appended in order.
//
// Layout: RIFF "AVI " { LIST "hdrl" { "avih", LIST "strl" { "strh", "strf" } ... },
// "JUNK", LIST "movi" { "00db"/"00dc"/"01wb" chunks }, "idx1" }. The header area is
// written at Close, because streams (the sound track) may be added after the first frames
// were written. Chunks are spooled in the order they are written; Close writes them into
// "movi" in the order of their time, each stream's chunks kept in their own order, so a
// player reading the file from front to back finds the sound of each second beside its
// frames (a sound chunk ahead of the frames it starts with). The index lists the chunks in
// file order; its entries, and every sample, are the ones written.
//
// The spool and the finished file are temporaries beside the target; the finished one is
// renamed over the target at Close, so a failed write (full disk, the size limit) never
// leaves a half-written file under the target's name. Files stay below 2 GiB: RIFF sizes and index offsets are 32-bit and
// players read them signed.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Exception.h"

class QSaveFile;
class QTemporaryFile;

namespace velmora {

// The library's error codes (0x80044000 + n), shown to the user as 8 hexadecimal digits.
constexpr uint32_t AVIERR_UNSUPPORTED = 0x80044065;
constexpr uint32_t AVIERR_BADFORMAT = 0x80044066;
constexpr uint32_t AVIERR_MEMORY = 0x80044067;
constexpr uint32_t AVIERR_BADPARAM = 0x8004406A;
constexpr uint32_t AVIERR_BADSIZE = 0x8004406B;
constexpr uint32_t AVIERR_FILEREAD = 0x8004406D;
constexpr uint32_t AVIERR_FILEWRITE = 0x8004406E;
constexpr uint32_t AVIERR_FILEOPEN = 0x8004406F;
constexpr uint32_t AVIERR_NOCOMPRESSOR = 0x80044071;
constexpr uint32_t AVIERR_ERROR = 0x800440C7;

class EAviError : public Exception {
 public:
  EAviError(uint32_t code, const QString& message) : Exception(message), code_(code) {}
  uint32_t Code() const { return code_; }

 private:
  uint32_t code_;
};

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
// Up to four characters, lowest byte first; missing characters are 0.
uint32_t FourCCFromString(const QString& code);
// The code's bytes from the lowest to the highest, each as one character.
QString FourCCToString(uint32_t code);

constexpr uint32_t streamtypeVIDEO = MakeFourCC('v', 'i', 'd', 's');
constexpr uint32_t streamtypeAUDIO = MakeFourCC('a', 'u', 'd', 's');

// The stream header as stored in "strh".
struct AviStreamInfo {
  uint32_t fccType = 0;
  uint32_t fccHandler = 0;
  uint32_t dwFlags = 0;
  uint16_t wPriority = 0;
  uint16_t wLanguage = 0;
  uint32_t dwInitialFrames = 0;
  uint32_t dwScale = 0;
  uint32_t dwRate = 0;
  uint32_t dwStart = 0;
  uint32_t dwLength = 0;
  uint32_t dwSuggestedBufferSize = 0;
  uint32_t dwQuality = 0;
  uint32_t dwSampleSize = 0;
  int16_t rcFrame[4] = {0, 0, 0, 0};  // left, top, right, bottom
};

class AviFile {
 public:
  // The largest file written: 2 GiB less one byte.
  static constexpr int64_t MaxFileSize = 0x7FFFFFFF;

  // Creates the temporary beside Path; EAviError(AVIERR_FILEOPEN) when that fails.
  explicit AviFile(const QString& Path);
  // Discards the temporary unless Close succeeded.
  ~AviFile();
  AviFile(const AviFile&) = delete;
  AviFile& operator=(const AviFile&) = delete;

  // Returns the stream's number (0, 1, ...). Video streams write "db" chunks when their
  // handler is 0 or "DIB ", else "dc"; audio streams write "wb".
  int CreateStream(const AviStreamInfo& Info);
  void SetFormat(int Stream, const QByteArray& Format);
  const AviStreamInfo& StreamInfo(int Stream) const;
  int StreamCount() const { return int(streams_.size()); }
  // Samples written to Stream so far.
  int64_t Length(int Stream) const;

  // Appends one chunk holding Samples samples (Bytes may be 0: an empty sample, which a
  // player shows as the previous frame again). EAviError(AVIERR_FILEWRITE) when the disk
  // refuses the data or the file would pass the size limit; the file is then lost.
  void Write(int Stream, const void* Data, int64_t Bytes, int Samples, bool KeyFrame);

  // Writes the headers and the index and renames the temporary over the target. A file
  // that failed before is discarded instead, and Close reports that once more.
  void Close();
  // Drops the temporary; nothing appears under the target's name.
  void Discard();
  bool Failed() const { return failed_; }
  bool Open() const { return file_ != nullptr; }

  // Lowers the size limit (tests reach it without writing 2 GiB).
  void SetSizeLimit(int64_t Bytes) { limit_ = Bytes; }
  // Bytes the file would have if closed now.
  int64_t ProjectedSize() const;
  // The order Close writes the chunks in: by start time (Starts[i] samples of stream
  // Streams[i], at Rates[stream] samples a second), sound before video at the same time,
  // each stream's chunks in the order given. Returns the chunks' numbers.
  static std::vector<size_t> InterleavedOrder(const std::vector<int>& Streams, const std::vector<int64_t>& Starts,
                                              const std::vector<double>& Rates, const std::vector<bool>& IsAudio);

 private:
  struct Stream {
    AviStreamInfo info;
    QByteArray format;
    uint32_t chunkId = 0;
    int64_t length = 0;
    uint32_t maxChunk = 0;
  };
  struct Chunk {
    uint32_t id, flags, size;
    int stream;
    int64_t start;   // the stream's samples before this chunk
    int64_t spooled; // where the chunk's header is in the spool
  };
  void WriteRaw(const void* data, int64_t bytes);
  void WriteOut(const char* data, int64_t bytes);
  QByteArray Headers() const;
  [[noreturn]] void Fail(uint32_t code, const QString& why);

  QString path_;
  std::unique_ptr<QSaveFile> file_;
  std::unique_ptr<QTemporaryFile> spool_;
  std::vector<Stream> streams_;
  std::vector<Chunk> chunks_;
  int64_t pos_ = 0;
  int64_t limit_ = MaxFileSize;
  bool failed_ = false;
};

}  // namespace velmora
