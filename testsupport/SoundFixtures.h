#pragma once
// Sound files made on the spot for tests and benchmarks: PCM WAVs written and read back,
// MIDI files written byte by byte, MP3s made by the system's encoders, and the programs
// (lame, ffmpeg, ffprobe) run with their output gathered.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace velmora::test {

// ---- Running programs ----

// A finished (or failed) run: stdout in Output, stderr in Errors; Ok only when the program
// started, ended in time and exited with 0. Failure says why it is not Ok.
struct ProgramRun {
  bool Ok = false;
  int ExitCode = -1;
  QByteArray Output;
  QByteArray Errors;
  QString Failure;
};
ProgramRun RunProgram(const QString& program, const QStringList& arguments, int timeoutMs = 120000);
bool HaveProgram(const QString& program);

// Runs Program and gives back its standard output; throws with the reason (and its error
// output) when it cannot start, fails or takes longer than Ms milliseconds.
QByteArray RunTool(const QString& Program, const QStringList& Arguments, int Ms = 120000);

// Encodes Wav with the "lame" program (its options in Options) into Mp3; throws when lame
// is missing or fails.
void EncodeMp3(const QString& Wav, const QString& Mp3, const QStringList& Options = {"-b", "128"});
// Encodes Wav with ffmpeg's encoder Codec ("mp2", "libmp3lame") into Target.
void EncodeWithFfmpeg(const QString& Wav, const QString& Target, const QString& Codec);
// The samples ffmpeg decodes from File, as interleaved signed 16-bit little-endian bytes.
QByteArray FfmpegPcm(const QString& File);

// ---- WAV files ----

// A canonical 44-byte-header PCM WAV around SampleBytes; DataSizeClaim replaces the true
// data size in the header when it is not negative.
QByteArray WavFile(const QByteArray& SampleBytes, int SampleRate, int Channels, int Bits,
                   int64_t DataSizeClaim = -1);
// The same for interleaved 16-bit samples.
QByteArray WavBytes(const std::vector<int16_t>& samples, int rate = 44100, int channels = 2,
                    int64_t dataSizeClaim = -1);

// Interleaved 16-bit stereo frames at 44.1 kHz; no frame is silent in both channels, so a
// test can tell the music from the silence an output device adds around it.
std::vector<int16_t> PatternFrames(int frames, int seed = 0);

// A 16-bit PCM WAV of Seconds seconds: a chord with a slow sweep and a little noise,
// different for every seed; a signal that keeps an MP3 encoder busy.
void WriteToneWav(const QString& Path, int SampleRate, int Channels, double Seconds, int Seed = 0);

// A PCM WAV file with Samples frames of noise different for every Seed; returns the sample
// bytes written after the header.
QByteArray WriteWav(const QString& path, int SampleRate, int Channels, int Bits, int64_t Samples, int Seed = 1);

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

// ---- MIDI files ----

// A format-0 MIDI file at 480 ticks per quarter: a tempo of 120 bpm, then notes of one
// quarter each; after halfway the tempo doubles when tempoChange is set. The track count
// in the header is trackCountClaim when not negative.
QByteArray MidiBytes(int notes, bool tempoChange = false, int trackCountClaim = -1);

// A format-0 MIDI file of one track: Events (delta time, then the event's bytes, running
// status allowed) followed by the end of the track.
QByteArray OneTrackMidi(const QByteArray& events, int division = 480);

// Notes notes struck at one place, then one note off a quarter later: a decoder is busy
// sending them to the synthesizer for seconds.
QByteArray NoteFloodMidi(int notes);

}  // namespace velmora::test
