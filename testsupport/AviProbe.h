#pragma once
// Looking into AVI files from tests: our own RIFF walker (chunk layout and index checked
// against each other) and the real clients, ffprobe and ffmpeg, run as programs.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "testsupport/SoundFixtures.h"

namespace velmora::test {

struct RiffStream {
  QByteArray strh;  // 56 bytes
  QByteArray strf;
  uint32_t Type() const;
  uint32_t Handler() const;
  uint32_t Scale() const;
  uint32_t Rate() const;
  uint32_t Length() const;
  uint32_t SampleSize() const;
};

struct RiffChunk {
  uint32_t Id;
  int64_t Offset;  // of the chunk header, from the "movi" type field
  uint32_t Size;
};

struct RiffIndexEntry {
  uint32_t Id, Flags, Offset, Size;
};

struct RiffAvi {
  QString Problem;  // empty when the layout is sound
  uint32_t TotalFrames = 0;
  uint32_t StreamsInHeader = 0;
  std::vector<RiffStream> Streams;
  std::vector<RiffChunk> Chunks;  // "movi" in file order
  std::vector<RiffIndexEntry> Index;
  // Chunks of a stream ("00dc", "01wb", ...).
  std::vector<RiffChunk> ChunksOf(const char* id) const;
};

// Walks the file: RIFF and LIST sizes must add up to the file's size, every "movi" chunk
// must have an index entry with its id, offset and size, in the same order, and each
// stream's length must match its chunks.
RiffAvi WalkAvi(const QString& path);


// ffprobe's view of the file's streams: one entry per stream with the keys ffprobe names
// (codec_name, codec_tag_string, nb_read_packets, avg_frame_rate, duration, sample_rate,
// channels, sample_fmt, bits_per_sample, ...), values as strings.
struct ProbedStream {
  QString Get(const QString& key) const;
  QStringList Keys, Values;
};
std::vector<ProbedStream> Probe(const QString& path);
// True when ffmpeg decodes every stream of the file without an error (-xerror).
bool DecodesCleanly(const QString& path, QString* errors = nullptr);
// True when mpv plays the file, sound and video, to its end without a complaint, with no
// window and no sound device (at 16 times the speed, so a test waits only a moment).
// Printed receives what it printed: its warnings and errors and its own player lines.
bool PlaysToTheEnd(const QString& path, QString* printed = nullptr);
// The md5 of each decoded video frame as packed BGR rows, in decoding order, without
// duplicating held frames; Pts receives each frame's time in stream ticks.
QStringList FrameMd5s(const QString& path, std::vector<int64_t>* Pts = nullptr);
// Each decoded video frame as a picture, in decoding order, without duplicating held
// frames (as FrameMd5s); empty when ffmpeg cannot decode the file.
std::vector<QImage> DecodedFrames(const QString& path, std::vector<int64_t>* Pts = nullptr);
// The md5 ffmpeg's framemd5 gives a BGR24 picture (packed rows, top-down).
QString Md5OfPicture(const QImage& picture);
// The first audio stream decoded to raw little-endian samples of the given sample format
// ("s16le", "u8").
QByteArray DecodedAudio(const QString& path, const QString& format);

// A folder no file can be created in: Parent/locked made read-only, or /proc for a user
// who may write everywhere. Restore(Parent) makes the locked folder writable again.
QString UnwritableFolder(const QString& Parent);
void RestoreWritable(const QString& Parent);

}  // namespace velmora::test
