#pragma once
// Sound fixtures for the export tests, made on the spot: PCM WAV files with a signal that
// keeps an MP3 encoder busy, MP3/MP2 files encoded from them by the system's encoders, and
// what ffmpeg decodes from a file, as the reference a decoder must match.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmora::test {

// A 16-bit PCM WAV of Seconds seconds: a chord with a slow sweep and a little noise,
// different for every seed.
void WriteToneWav(const QString& Path, int SampleRate, int Channels, double Seconds, int Seed = 0);

// Runs Program with Arguments, waits up to Ms milliseconds and gives back its standard
// output; throws with its error output when it cannot start, fails or takes longer.
QByteArray RunTool(const QString& Program, const QStringList& Arguments, int Ms = 120000);

// Encodes Wav with the "lame" program (its options in Options) into Mp3.
void EncodeMp3(const QString& Wav, const QString& Mp3, const QStringList& Options = {"-b", "128"});
// Encodes Wav with ffmpeg's encoder Codec ("mp2", "libmp3lame") into Target.
void EncodeWithFfmpeg(const QString& Wav, const QString& Target, const QString& Codec);

// The samples ffmpeg decodes from File, as interleaved signed 16-bit little-endian bytes.
QByteArray FfmpegPcm(const QString& File);

// The parts of a WAV file a reader needs; Valid is false when the file is no plain PCM WAV
// (chunks are walked, so extra chunks are fine).
struct WavFacts {
  bool Valid = false;
  int FormatTag = 0;
  int Channels = 0;
  int SampleRate = 0;
  int BitsPerSample = 0;
  int BlockAlign = 0;
  QByteArray Data;
};
WavFacts ReadWav(const QString& Path);

// The largest difference between two equally long runs of signed 16-bit samples; -1 when
// their lengths differ.
int MaxSampleDifference(const QByteArray& A, const QByteArray& B);

}  // namespace velmora::test
