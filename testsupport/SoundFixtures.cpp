#include "SoundFixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include "TestSupport.h"
#include "testsupport/Bytes.h"

namespace velmora::test {


// ---- Running programs ----

bool HaveProgram(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

// Started with posix_spawn rather than QProcess: Qt starts its children with a vfork-like
// clone, in which the child runs Qt's code in the parent's memory up to exec. The thread
// sanitizer's hooks that code passes through begin an "ignore" in the main thread's state
// and the exec never ends it, so the sanitizer no longer saw the main thread's locks and
// reported races that were not there. posix_spawn's child runs only the C library's own
// code.
ProgramRun RunProgram(const QString& program, const QStringList& arguments, int timeoutMs) {
  ProgramRun run;
  const QByteArray name = QFile::encodeName(program);
  std::vector<QByteArray> args{name};
  for (const QString& a : arguments) args.push_back(QFile::encodeName(a));
  std::vector<char*> argv;
  for (QByteArray& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2] = {-1, -1}, err[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    for (int fd : {out[0], out[1], err[0], err[1]})
      if (fd >= 0) ::close(fd);
    run.Failure = "cannot start " + program + ": no pipes";
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, name.constData(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    run.Failure = "cannot start " + program + " (scripts/install-deps installs it)";
    return run;
  }
  // Both outputs are read as they come, so a child that fills one pipe never waits for us.
  QElapsedTimer clock;
  clock.start();
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  QByteArray* sinks[2] = {&run.Output, &run.Errors};
  int open = 2;
  bool late = false;
  char buffer[65536];
  while (open > 0) {
    const qint64 left = timeoutMs - clock.elapsed();
    if (left <= 0) {
      late = true;
      break;
    }
    const int n = ::poll(fds, 2, int(std::min<qint64>(left, 1000)));
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, got);
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  if (late) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (late) {
    run.Failure = program + " took too long";
    return run;
  }
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!run.Ok) run.Failure = program + " failed: " + QString::fromLocal8Bit(run.Errors);
  return run;
}

QByteArray RunTool(const QString& Program, const QStringList& Arguments, int Ms) {
  ProgramRun run = RunProgram(Program, Arguments, Ms);
  if (!run.Ok) throw std::runtime_error(run.Failure.toStdString());
  return run.Output;
}

void EncodeMp3(const QString& Wav, const QString& Mp3, const QStringList& Options) {
  RunTool("lame", QStringList{"--quiet"} + Options + QStringList{Wav, Mp3});
}

void EncodeWithFfmpeg(const QString& Wav, const QString& Target, const QString& Codec) {
  RunTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", Wav, "-c:a", Codec, Target});
}

QByteArray FfmpegPcm(const QString& File) {
  return RunTool("ffmpeg", {"-nostdin", "-v", "error", "-i", File, "-f", "s16le", "-acodec", "pcm_s16le", "-"});
}

// ---- WAV files ----

QByteArray WavFile(const QByteArray& SampleBytes, int SampleRate, int Channels, int Bits, int64_t DataSizeClaim) {
  const uint32_t block = uint32_t(Channels * Bits / 8);
  const uint32_t claimed = DataSizeClaim >= 0 ? uint32_t(DataSizeClaim) : uint32_t(SampleBytes.size());
  QByteArray out("RIFF");
  PutLE(out, 36 + claimed, 4);
  out.append("WAVEfmt ");
  PutLE(out, 16, 4);
  PutLE(out, 1, 2);
  PutLE(out, uint32_t(Channels), 2);
  PutLE(out, uint32_t(SampleRate), 4);
  PutLE(out, uint32_t(SampleRate) * block, 4);
  PutLE(out, block, 2);
  PutLE(out, uint32_t(Bits), 2);
  out.append("data");
  PutLE(out, claimed, 4);
  out.append(SampleBytes);
  return out;
}

QByteArray WavBytes(const std::vector<int16_t>& samples, int rate, int channels, int64_t dataSizeClaim) {
  const QByteArray bytes(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * 2));
  return WavFile(bytes, rate, channels, 16, dataSizeClaim);
}

std::vector<int16_t> PatternFrames(int frames, int seed) {
  std::vector<int16_t> samples(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const double t = double(i + seed * 7919) / 44100.0;
    const auto left = int16_t(std::lround(9000 * std::sin(2 * M_PI * 440 * t) + 2000 * std::sin(2 * M_PI * 97 * t)));
    const auto right = int16_t(std::lround(7000 * std::sin(2 * M_PI * 660 * t)));
    samples[size_t(i) * 2] = left == 0 ? 1 : left;
    samples[size_t(i) * 2 + 1] = right;
  }
  return samples;
}

void WriteToneWav(const QString& Path, int SampleRate, int Channels, double Seconds, int Seed) {
  const int64_t frames = int64_t(std::llround(Seconds * SampleRate));
  QByteArray data;
  data.reserve(int(frames * Channels * 2));
  uint32_t noise = 0x12345u + uint32_t(Seed) * 7919u;
  const double base = 220.0 * (1.0 + 0.25 * (Seed % 4));
  for (int64_t i = 0; i < frames; ++i) {
    const double t = double(i) / SampleRate;
    for (int c = 0; c < Channels; ++c) {
      noise = noise * 1664525u + 1013904223u;
      const double sweep = 600.0 + 400.0 * std::sin(0.5 * t + c);
      double v = 0.30 * std::sin(2 * M_PI * base * t) + 0.20 * std::sin(2 * M_PI * base * 1.5 * t + c) +
                 0.15 * std::sin(2 * M_PI * sweep * t) + 0.02 * (double(noise >> 16) / 32768.0 - 1.0);
      PutLE(data, uint32_t(uint16_t(int16_t(std::lrint(v * 32767.0)))), 2);
    }
  }
  WriteAll(Path, WavFile(data, SampleRate, Channels, 16));
}

QByteArray WriteWav(const QString& path, int SampleRate, int Channels, int Bits, int64_t Samples, int Seed) {
  const int block = Channels * Bits / 8;
  QByteArray data(qsizetype(Samples * block), '\0');
  uint32_t state = uint32_t(Seed) * 2654435761u + 1;
  for (qsizetype i = 0; i < data.size(); ++i) {
    state = state * 1103515245u + 12345u;
    data[i] = char((state >> 16) & 0xFF);
  }
  WriteAll(path, WavFile(data, SampleRate, Channels, Bits));
  return data;
}

WavFacts ReadWav(const QString& Path) {
  WavFacts facts;
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly)) return facts;
  const QByteArray bytes = f.readAll();
  if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return facts;
  const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
  const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
  if (u32(4) != quint32(bytes.size() - 8)) return facts;
  bool haveFormat = false, haveData = false;
  qsizetype at = 12;
  while (at + 8 <= bytes.size()) {
    const QByteArray id = bytes.mid(at, 4);
    const quint32 size = u32(at + 4);
    if (quint64(size) > quint64(bytes.size() - at - 8)) return facts;
    if (id == "fmt " && size >= 16) {
      facts.FormatTag = u16(at + 8);
      facts.Channels = u16(at + 10);
      facts.SampleRate = int(u32(at + 12));
      facts.BlockAlign = u16(at + 20);
      facts.BitsPerSample = u16(at + 22);
      haveFormat = true;
    } else if (id == "data") {
      facts.Data = bytes.mid(at + 8, size);
      haveData = true;
    }
    at += 8 + size + (size & 1);
  }
  facts.Valid = haveFormat && haveData && facts.FormatTag == 1 && facts.BlockAlign > 0 &&
                facts.Data.size() % facts.BlockAlign == 0;
  return facts;
}

int MaxSampleDifference(const QByteArray& A, const QByteArray& B) {
  if (A.size() != B.size() || A.size() % 2 != 0) return -1;
  int worst = 0;
  for (qsizetype i = 0; i < A.size(); i += 2) {
    const int a = qFromLittleEndian<qint16>(A.constData() + i);
    const int b = qFromLittleEndian<qint16>(B.constData() + i);
    worst = std::max(worst, std::abs(a - b));
  }
  return worst;
}

// ---- MIDI files ----

QByteArray MidiBytes(int notes, bool tempoChange, int trackCountClaim) {
  QByteArray track;
  auto event = [&](uint8_t delta, std::initializer_list<int> bytes) {
    track.append(char(delta));
    for (int b : bytes) track.append(char(b));
  };
  event(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 500000 us per quarter
  event(0, {0xC0, 0x00});                          // piano
  for (int n = 0; n < notes; ++n) {
    if (tempoChange && n == notes / 2) event(0, {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90});  // 250000
    event(0, {0x90, 60 + n % 12, 100});
    // 480 ticks = 0x83 0x60 as a variable-length number
    track.append(char(0x83));
    event(0x60, {0x80, 60 + n % 12, 0});
  }
  event(0, {0xFF, 0x2F, 0x00});
  QByteArray out("MThd");
  PutBE(out, 6, 4);
  PutBE(out, 0, 2);
  PutBE(out, uint32_t(trackCountClaim >= 0 ? trackCountClaim : 1), 2);
  PutBE(out, 480, 2);
  out.append("MTrk");
  PutBE(out, uint32_t(track.size()), 4);
  out.append(track);
  return out;
}

QByteArray OneTrackMidi(const QByteArray& events, int division) {
  QByteArray track = events + QByteArray("\x00\xFF\x2F\x00", 4);
  QByteArray bytes("MThd\x00\x00\x00\x06\x00\x00\x00\x01", 12);
  bytes.append(char(division >> 8)).append(char(division & 0xFF));
  bytes.append("MTrk");
  for (int shift : {24, 16, 8, 0}) bytes.append(char((track.size() >> shift) & 0xFF));
  return bytes + track;
}

QByteArray NoteFloodMidi(int notes) {
  QByteArray events("\x00\x90\x3C\x40", 4);
  events.reserve(qsizetype(notes) * 3 + 16);
  for (int i = 1; i < notes; ++i) events.append('\0').append(char(i % 128)).append(char(1 + i % 127));
  events.append(QByteArray("\x83\x60\x80\x3C\x00", 5));  // a quarter later, one note off
  return OneTrackMidi(events);
}

}  // namespace velmora::test
