#include "platform/AviFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

namespace velmora {

namespace {

// The header area reserved at the front; "movi" begins right after it.
constexpr int64_t HeaderReserve = 8192;
constexpr uint32_t AVIF_HASINDEX = 0x10;
constexpr uint32_t AVIF_ISINTERLEAVED = 0x100;
constexpr uint32_t AVIIF_KEYFRAME = 0x10;

void Put16(QByteArray& b, uint16_t v) {
  char c[2] = {char(v & 0xFF), char(v >> 8)};
  b.append(c, 2);
}
void Put32(QByteArray& b, uint32_t v) {
  char c[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
  b.append(c, 4);
}
void Patch32(QByteArray& b, qsizetype at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Appends a chunk (id, size, data, pad byte).
void PutChunk(QByteArray& b, uint32_t id, const QByteArray& data) {
  Put32(b, id);
  Put32(b, uint32_t(data.size()));
  b.append(data);
  if (data.size() & 1) b.append('\0');
}

QByteArray List(uint32_t type, const QByteArray& body) {
  QByteArray b;
  Put32(b, MakeFourCC('L', 'I', 'S', 'T'));
  Put32(b, uint32_t(body.size() + 4));
  Put32(b, type);
  b.append(body);
  return b;
}

uint32_t ChunkIdFor(int number, const AviStreamInfo& info) {
  char d0 = char('0' + number / 10), d1 = char('0' + number % 10);
  if (info.fccType == streamtypeAUDIO) return MakeFourCC(d0, d1, 'w', 'b');
  bool raw = info.fccHandler == 0 || info.fccHandler == MakeFourCC('D', 'I', 'B', ' ');
  return raw ? MakeFourCC(d0, d1, 'd', 'b') : MakeFourCC(d0, d1, 'd', 'c');
}

// Writes all of Bytes. A write that the system cuts short (the disk filled, the file size
// limit reached) carries no reason of its own: the rest is written again, and that write's
// failure says why. False with the reason.
bool WriteWhole(QFileDevice& file, const char* data, int64_t bytes, QString& why) {
  while (bytes > 0) {
    errno = 0;
    const qint64 n = file.write(data, bytes);
    if (n <= 0) {
      const int error = errno;
      why = file.errorString();
      if (error != 0 && (file.error() == QFileDevice::NoError || why.isEmpty() || why == QLatin1String("Unknown error")))
        why = QString::fromLocal8Bit(std::strerror(error));
      return false;
    }
    data += n;
    bytes -= n;
  }
  return true;
}

}  // namespace

uint32_t FourCCFromString(const QString& code) {
  QByteArray bytes = code.left(4).toLatin1();
  uint32_t v = 0;
  for (int i = 0; i < bytes.size(); ++i) v |= uint32_t(uint8_t(bytes[i])) << (8 * i);
  return v;
}

QString FourCCToString(uint32_t code) {
  QString s;
  for (int i = 0; i < 4; ++i) s.append(QChar(char16_t((code >> (8 * i)) & 0xFF)));
  return s;
}

AviFile::AviFile(const QString& Path) : path_(Path) {
  file_ = std::make_unique<QSaveFile>(Path);
  // Never write the target in place: a failure must not leave a broken file under its name.
  file_->setDirectWriteFallback(false);
  if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    QString why = file_->errorString();
    file_.reset();
    throw EAviError(AVIERR_FILEOPEN, QString("Cannot create %1: %2").arg(QDir::toNativeSeparators(Path), why));
  }
  // The spool lies beside the target, on the same disk, so that a full disk shows while
  // the frames are written rather than at the end.
  const QFileInfo target(Path);
  spool_ = std::make_unique<QTemporaryFile>(target.absolutePath() + "/~" + target.fileName() + ".XXXXXX.movi");
  if (!spool_->open()) {
    QString why = spool_->errorString();
    spool_.reset();
    Discard();
    throw EAviError(AVIERR_FILEOPEN, QString("Cannot create %1: %2").arg(QDir::toNativeSeparators(Path), why));
  }
  // The header area and the "movi" list header come first in the finished file.
  pos_ = HeaderReserve + 12;
}

AviFile::~AviFile() { Discard(); }

void AviFile::Fail(uint32_t code, const QString& why) {
  failed_ = true;
  throw EAviError(code, why);
}

int AviFile::CreateStream(const AviStreamInfo& Info) {
  if (streams_.size() >= 99) throw EAviError(AVIERR_BADPARAM, "Too many AVI streams");
  Stream s;
  s.info = Info;
  s.chunkId = ChunkIdFor(int(streams_.size()), Info);
  streams_.push_back(s);
  return int(streams_.size()) - 1;
}

void AviFile::SetFormat(int StreamNo, const QByteArray& Format) {
  if (StreamNo < 0 || StreamNo >= StreamCount()) throw EAviError(AVIERR_BADPARAM, "No such AVI stream");
  streams_[size_t(StreamNo)].format = Format;
}

const AviStreamInfo& AviFile::StreamInfo(int StreamNo) const { return streams_.at(size_t(StreamNo)).info; }

int64_t AviFile::Length(int StreamNo) const { return streams_.at(size_t(StreamNo)).length; }

int64_t AviFile::ProjectedSize() const { return pos_ + 8 + int64_t(chunks_.size()) * 16; }

void AviFile::WriteRaw(const void* data, int64_t bytes) {
  if (bytes <= 0) return;
  QString why;
  if (!WriteWhole(*spool_, static_cast<const char*>(data), bytes, why))
    Fail(AVIERR_FILEWRITE, QString("Cannot write %1: %2").arg(QDir::toNativeSeparators(path_), why));
  pos_ += bytes;
}

void AviFile::WriteOut(const char* data, int64_t bytes) {
  QString why;
  if (!WriteWhole(*file_, data, bytes, why))
    Fail(AVIERR_FILEWRITE, QString("Cannot write %1: %2").arg(QDir::toNativeSeparators(path_), why));
}

std::vector<size_t> AviFile::InterleavedOrder(const std::vector<int>& Streams, const std::vector<int64_t>& Starts,
                                              const std::vector<double>& Rates, const std::vector<bool>& IsAudio) {
  std::vector<size_t> order(Streams.size());
  std::iota(order.begin(), order.end(), size_t(0));
  auto time = [&](size_t i) {
    const double rate = Rates[size_t(Streams[i])];
    return rate > 0 ? double(Starts[i]) / rate : 0.0;
  };
  // A stream's chunks start later one after another, so sorting by time keeps their order;
  // the stable sort keeps it where two start together (empty samples of a sound stream).
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const double ta = time(a), tb = time(b);
    if (ta != tb) return ta < tb;
    return IsAudio[size_t(Streams[a])] && !IsAudio[size_t(Streams[b])];
  });
  return order;
}

void AviFile::Write(int StreamNo, const void* Data, int64_t Bytes, int Samples, bool KeyFrame) {
  if (!file_) throw EAviError(AVIERR_FILEWRITE, "The AVI file is closed");
  if (failed_) throw EAviError(AVIERR_FILEWRITE, "The AVI file could not be written");
  if (StreamNo < 0 || StreamNo >= StreamCount()) throw EAviError(AVIERR_BADPARAM, "No such AVI stream");
  if (Bytes < 0 || Samples < 0 || (Bytes > 0 && !Data)) throw EAviError(AVIERR_BADPARAM, "Bad AVI sample");
  const int64_t padded = Bytes + (Bytes & 1);
  // The index entry this chunk adds counts too: the finished file must fit.
  if (ProjectedSize() + 8 + padded + 16 > limit_)
    Fail(AVIERR_FILEWRITE, QString("%1 would grow beyond %2 bytes, the largest AVI file that can be written")
                               .arg(QDir::toNativeSeparators(path_))
                               .arg(limit_));
  Stream& s = streams_[size_t(StreamNo)];
  const int64_t spooled = pos_ - (HeaderReserve + 12);
  char head[8];
  std::memcpy(head, &s.chunkId, 4);
  uint32_t size32 = uint32_t(Bytes);
  std::memcpy(head + 4, &size32, 4);
  WriteRaw(head, 8);
  WriteRaw(Data, Bytes);
  if (Bytes & 1) WriteRaw("", 1);
  chunks_.push_back({s.chunkId, KeyFrame ? AVIIF_KEYFRAME : 0u, size32, StreamNo, s.length, spooled});
  s.length += Samples;
  s.maxChunk = std::max(s.maxChunk, size32);
}

QByteArray AviFile::Headers() const {
  // The first video stream sets the frame rate and size of the main header.
  const Stream* video = nullptr;
  for (const Stream& s : streams_)
    if (s.info.fccType == streamtypeVIDEO) {
      video = &s;
      break;
    }
  uint32_t maxChunk = 0;
  for (const Stream& s : streams_) maxChunk = std::max(maxChunk, s.maxChunk);

  QByteArray avih;
  uint32_t usPerFrame = 0, width = 0, height = 0;
  if (video && video->info.dwRate)
    usPerFrame = uint32_t(uint64_t(video->info.dwScale) * 1000000u / video->info.dwRate);
  if (video) {
    width = uint32_t(video->info.rcFrame[2] - video->info.rcFrame[0]);
    height = uint32_t(video->info.rcFrame[3] - video->info.rcFrame[1]);
  }
  Put32(avih, usPerFrame);
  Put32(avih, 0);  // max bytes per second
  Put32(avih, 0);  // padding granularity
  Put32(avih, streams_.size() > 1 ? AVIF_HASINDEX | AVIF_ISINTERLEAVED : AVIF_HASINDEX);
  Put32(avih, video ? uint32_t(video->length) : 0u);
  Put32(avih, 0);  // initial frames
  Put32(avih, uint32_t(streams_.size()));
  Put32(avih, maxChunk + 8);
  Put32(avih, width);
  Put32(avih, height);
  for (int i = 0; i < 4; ++i) Put32(avih, 0);

  QByteArray hdrl;
  PutChunk(hdrl, MakeFourCC('a', 'v', 'i', 'h'), avih);
  for (const Stream& s : streams_) {
    QByteArray strh;
    Put32(strh, s.info.fccType);
    Put32(strh, s.info.fccHandler);
    Put32(strh, s.info.dwFlags);
    Put16(strh, s.info.wPriority);
    Put16(strh, s.info.wLanguage);
    Put32(strh, s.info.dwInitialFrames);
    Put32(strh, s.info.dwScale);
    Put32(strh, s.info.dwRate);
    Put32(strh, s.info.dwStart);
    Put32(strh, uint32_t(s.length));
    Put32(strh, std::max(s.info.dwSuggestedBufferSize, s.maxChunk));
    Put32(strh, s.info.dwQuality);
    Put32(strh, s.info.dwSampleSize);
    for (int16_t v : s.info.rcFrame) Put16(strh, uint16_t(v));
    QByteArray strl;
    PutChunk(strl, MakeFourCC('s', 't', 'r', 'h'), strh);
    PutChunk(strl, MakeFourCC('s', 't', 'r', 'f'), s.format);
    hdrl.append(List(MakeFourCC('s', 't', 'r', 'l'), strl));
  }
  QByteArray out;
  Put32(out, MakeFourCC('R', 'I', 'F', 'F'));
  Put32(out, 0);  // patched at Close
  Put32(out, MakeFourCC('A', 'V', 'I', ' '));
  out.append(List(MakeFourCC('h', 'd', 'r', 'l'), hdrl));
  return out;
}

void AviFile::Close() {
  if (!file_) return;
  if (failed_) {
    Discard();
    throw EAviError(AVIERR_FILEWRITE, "The AVI file could not be written");
  }
  try {
    QByteArray head = Headers();
    if (head.size() + 8 > HeaderReserve) Fail(AVIERR_BADFORMAT, "The AVI stream headers are too large");
    const int64_t moviEnd = pos_;
    const int64_t total = moviEnd + 8 + int64_t(chunks_.size()) * 16;

    // Header area: headers, then a JUNK chunk up to "movi".
    Patch32(head, 4, uint32_t(total - 8));
    Put32(head, MakeFourCC('J', 'U', 'N', 'K'));
    Put32(head, uint32_t(HeaderReserve - head.size() - 4));
    head.append(QByteArray(HeaderReserve - head.size(), '\0'));
    Put32(head, MakeFourCC('L', 'I', 'S', 'T'));
    Put32(head, uint32_t(moviEnd - HeaderReserve - 8));
    Put32(head, MakeFourCC('m', 'o', 'v', 'i'));
    WriteOut(head.constData(), head.size());

    std::vector<int> streamOf(chunks_.size());
    std::vector<int64_t> starts(chunks_.size());
    for (size_t i = 0; i < chunks_.size(); ++i) {
      streamOf[i] = chunks_[i].stream;
      starts[i] = chunks_[i].start;
    }
    std::vector<double> rates;
    std::vector<bool> audio;
    for (const Stream& s : streams_) {
      // Lengths count the stream's samples (a sound stream's blocks), dwRate / dwScale a second.
      rates.push_back(s.info.dwScale ? double(s.info.dwRate) / s.info.dwScale : 0.0);
      const bool isAudio = s.info.fccType == streamtypeAUDIO;
      audio.push_back(isAudio);
    }
    const std::vector<size_t> order = InterleavedOrder(streamOf, starts, rates, audio);

    if (!spool_->flush()) Fail(AVIERR_FILEWRITE, "Cannot write the AVI spool: " + spool_->errorString());
    QByteArray idx;
    idx.reserve(qsizetype(chunks_.size() * 16 + 8));
    Put32(idx, MakeFourCC('i', 'd', 'x', '1'));
    Put32(idx, uint32_t(chunks_.size() * 16));
    QByteArray buffer;
    int64_t offset = 4;  // from the "movi" type field
    for (size_t i : order) {
      const Chunk& c = chunks_[i];
      const int64_t bytes = 8 + c.size + (c.size & 1);
      buffer.resize(qsizetype(bytes));
      if (!spool_->seek(c.spooled) || spool_->read(buffer.data(), bytes) != bytes)
        Fail(AVIERR_FILEREAD, "Cannot read the AVI spool back: " + spool_->errorString());
      WriteOut(buffer.constData(), bytes);
      Put32(idx, c.id);
      Put32(idx, c.flags);
      Put32(idx, uint32_t(offset));
      Put32(idx, c.size);
      offset += bytes;
    }
    WriteOut(idx.constData(), idx.size());
    spool_.reset();  // removes it
    if (!file_->commit())
      Fail(AVIERR_FILEWRITE, QString("Cannot write %1: %2").arg(QDir::toNativeSeparators(path_), file_->errorString()));
  } catch (...) {
    Discard();
    throw;
  }
  file_.reset();
}

void AviFile::Discard() {
  spool_.reset();  // QTemporaryFile removes itself
  if (!file_) return;
  file_->cancelWriting();
  file_.reset();  // QSaveFile removes its temporary
}

}  // namespace velmora
