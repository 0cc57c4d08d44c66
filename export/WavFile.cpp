#include "export/WavFile.h"

#include <QDir>
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/RegularFile.h"

namespace velmora {

namespace {
uint16_t Get16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
uint32_t Get32(const char* p) { return uint32_t(Get16(p)) | uint32_t(Get16(p + 2)) << 16; }
void Put16(QByteArray& b, uint16_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
void Put32(QByteArray& b, uint32_t v) {
  Put16(b, uint16_t(v & 0xFFFF));
  Put16(b, uint16_t(v >> 16));
}
constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
}  // namespace

QByteArray WaveFormat::Bytes() const {
  QByteArray b;
  Put16(b, wFormatTag);
  Put16(b, nChannels);
  Put32(b, nSamplesPerSec);
  Put32(b, nAvgBytesPerSec);
  Put16(b, nBlockAlign);
  Put16(b, wBitsPerSample);
  Put16(b, 0);
  return b;
}

WavReader::WavReader(const QString& Path) : file_(Path) {
  const QString name = QDir::toNativeSeparators(Path);
  auto bad = [&](const QString& why) { return EAviError(AVIERR_BADFORMAT, QString("%1: %2").arg(name, why)); };
  // Regular files only: a FIFO or a device in the sound list must not hold up the export.
  QString why;
  if (!OpenRegularFile(file_, Path, std::numeric_limits<qint64>::max(), why))
    throw EAviError(AVIERR_FILEOPEN, QString("%1: %2").arg(name, why));
  const int64_t size = file_.size();
  char head[12];
  if (file_.read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    throw bad("not a WAV file");
  bool haveFormat = false;
  int64_t pos = 12;
  while (pos + 8 <= size) {
    char ck[8];
    if (!file_.seek(pos) || file_.read(ck, 8) != 8) throw EAviError(AVIERR_FILEREAD, name + ": cannot be read");
    const int64_t ckSize = Get32(ck + 4);
    const int64_t body = pos + 8;
    if (std::memcmp(ck, "fmt ", 4) == 0) {
      if (ckSize < 16 || ckSize > 4096 || body + ckSize > size) throw bad("the format header is damaged");
      QByteArray f = file_.read(ckSize);
      if (f.size() != ckSize) throw EAviError(AVIERR_FILEREAD, name + ": cannot be read");
      const char* p = f.constData();
      format_.wFormatTag = Get16(p);
      format_.nChannels = Get16(p + 2);
      format_.nSamplesPerSec = Get32(p + 4);
      format_.nAvgBytesPerSec = Get32(p + 8);
      format_.nBlockAlign = Get16(p + 12);
      format_.wBitsPerSample = Get16(p + 14);
      // An extensible header carrying plain PCM is PCM.
      if (format_.wFormatTag == WAVE_FORMAT_EXTENSIBLE && ckSize >= 40 && Get16(p + 24) == WAVE_FORMAT_PCM)
        format_.wFormatTag = WAVE_FORMAT_PCM;
      haveFormat = true;
    } else if (std::memcmp(ck, "data", 4) == 0) {
      if (!haveFormat) throw bad("the sound data comes before its format");
      if (format_.wFormatTag != WAVE_FORMAT_PCM) throw bad("the sound is compressed; only PCM can go into the video");
      if (format_.nBlockAlign == 0) throw bad("the block size is 0");
      if (format_.nChannels == 0 || format_.nSamplesPerSec == 0 ||
          !(format_.wBitsPerSample == 8 || format_.wBitsPerSample == 16 || format_.wBitsPerSample == 24 ||
            format_.wBitsPerSample == 32) ||
          format_.nBlockAlign != format_.nChannels * format_.wBitsPerSample / 8 ||
          format_.nAvgBytesPerSec != uint64_t(format_.nSamplesPerSec) * format_.nBlockAlign)
        throw bad("the format header contradicts itself");
      dataOffset_ = body;
      claimedLength_ = ckSize / format_.nBlockAlign;
      // A file cut short (a copy or a download that stopped, a recorder that never wrote
      // the final size) still holds good sound up to where it ends; other players take
      // it, and so do we.
      length_ = std::min(ckSize, size - body) / format_.nBlockAlign;
      return;
    }
    pos = body + ckSize + (ckSize & 1);
  }
  throw bad(haveFormat ? "there is no sound data" : "there is no format header");
}

AviStreamInfo WavReader::StreamInfo() const {
  AviStreamInfo info;
  info.fccType = streamtypeAUDIO;
  info.dwScale = format_.nBlockAlign;
  info.dwRate = format_.nAvgBytesPerSec;
  info.dwSampleSize = format_.nBlockAlign;
  info.dwLength = uint32_t(length_);
  return info;
}

void WavReader::Read(int64_t First, int64_t Count, QByteArray& Buffer) {
  if (First < 0 || Count < 0 || First + Count > length_)
    throw EAviError(AVIERR_BADPARAM, file_.fileName() + ": read beyond the sound data");
  const int64_t bytes = Count * format_.nBlockAlign;
  Buffer.resize(qsizetype(bytes));
  if (!file_.seek(dataOffset_ + First * format_.nBlockAlign) || file_.read(Buffer.data(), bytes) != bytes)
    throw EAviError(AVIERR_FILEREAD, QDir::toNativeSeparators(file_.fileName()) + ": cannot be read");
}

}  // namespace velmora
