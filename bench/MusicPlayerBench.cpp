// Music player: how soon an MP3 is heard after Open(), how fast MP3 decodes against real
// time, how much of a core playing takes, and what opening a MIDI file costs. Runs with SDL's dummy output unless
// SDL_AUDIODRIVER says otherwise.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <sys/resource.h>
#include <vector>

#include "platform/MusicPlayer.h"
#include "testsupport/SoundFixtures.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

// A 20-second 128 kbit/s MP3, made once.
const QString& Mp3() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString wav = dir.filePath("music.wav");
    const QString mp3 = dir.filePath("music.mp3");
    test::WriteAll(wav, test::WavBytes(test::PatternFrames(44100 * 20)));
    try {
      test::EncodeMp3(wav, mp3);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
    return mp3;
  }();
  return path;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_OpenToFirstSound(benchmark::State& state) {
  auto player = CreateMusicPlayer();
  player->SetFileName(Mp3());
  double worst = 0, worstOpen = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    player->Open();
    worstOpen = std::max(worstOpen, double(clock.nsecsElapsed()) / 1e6);
    player->Play();
    // The first samples have gone to the device once the position moves.
    while (player->Position() == 0 && clock.elapsed() < 2000) QThread::usleep(200);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    worst = std::max(worst, ms);
    state.SetIterationTime(ms / 1000);
    player->Close();
  }
  state.counters["worst_ms"] = worst;
  state.counters["worst_open_ms"] = worstOpen;
  std::printf("open to first sound: worst %.1f ms (goal < 50 ms), of which Open() at most %.1f ms\n", worst,
              worstOpen);
}
BENCHMARK(BM_OpenToFirstSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DecodeMp3(benchmark::State& state) {
  int64_t frames = 0;
  for (auto _ : state) frames = DecodeToEnd(Mp3());
  const double seconds = double(frames) / 44100;
  state.counters["x_real_time"] = benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMp3)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_CpuWhilePlaying(benchmark::State& state) {
  auto player = CreateMusicPlayer();
  player->SetFileName(Mp3());
  for (auto _ : state) {
    player->Open();
    player->Play();
    QThread::msleep(300);  // past the start-up fill
    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(4);
    const double share = (CpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
    state.counters["cpu_percent_of_core"] = share * 100;
    std::printf("CPU while playing: %.2f %% of one core (goal < 2 %%)\n", share * 100);
    player->Close();
  }
}
BENCHMARK(BM_CpuWhilePlaying)->Iterations(1)->Unit(benchmark::kSecond);

// A MIDI file of a few notes, made once.
const QString& Midi() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString midi = dir.filePath("music.mid");
    test::WriteAll(midi, test::MidiBytes(8));
    return midi;
  }();
  return path;
}

// What a MIDI Open() costs the GUI thread, and how soon the music is heard. The sound font
// is loaded once, in the decoding thread: the first open's wait for the first sound holds
// the load, the later ones none; Open() itself never does.
void BM_MidiOpen(benchmark::State& state) {
  const SoundFontStatistics start = SoundFontLoads();
  auto player = CreateMusicPlayer();
  player->SetFileName(Midi());
  double worstOpen = 0, firstSound = 0, laterSound = 0;
  int opens = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    player->Open();
    const double openMs = double(clock.nsecsElapsed()) / 1e6;
    worstOpen = std::max(worstOpen, openMs);
    player->Play();
    while (player->Position() == 0 && clock.elapsed() < 5000) QThread::usleep(200);
    const double soundMs = double(clock.nsecsElapsed()) / 1e6;
    if (opens++ == 0) firstSound = soundMs;
    else laterSound = std::max(laterSound, soundMs);
    state.SetIterationTime(openMs / 1000);
    player->Close();
  }
  const SoundFontStatistics end = SoundFontLoads();
  state.counters["worst_open_ms"] = worstOpen;
  state.counters["first_sound_ms"] = firstSound;
  state.counters["later_sound_ms"] = laterSound;
  state.counters["font_loads"] = end.Loads - start.Loads;
  std::printf("MIDI open: Open() at most %.1f ms (goal: no font load, < 50 ms); first sound %.1f ms after the first "
              "open (font load included), at most %.1f ms after later ones; %d font load(s), %d in the GUI thread\n",
              worstOpen, firstSound, laterSound, end.Loads - start.Loads, end.LoadsInGuiThread - start.LoadsInGuiThread);
}
BENCHMARK(BM_MidiOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Closing a player whose decoder is inside a flood of two million notes at one place
// (sending them all takes seconds): the close gives up on the rest (goal < 3 s).
void BM_CloseDuringAFloodOfNotes(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("flood.mid");
  test::WriteAll(path, test::NoteFloodMidi(2'000'000));
  double worst = 0;
  for (auto _ : state) {
    auto player = CreateMusicPlayer();
    player->SetFileName(path);
    player->Open();
    const int64_t sent = MusicDecodes().MidiEventsSent;
    player->Play();
    while (MusicDecodes().MidiEventsSent - sent < 50'000) QThread::usleep(500);
    QElapsedTimer clock;
    clock.start();
    player->Close();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    worst = std::max(worst, ms);
    state.SetIterationTime(ms / 1000);
  }
  std::printf("close inside a flood of 2,000,000 notes: at most %.1f ms (goal < 3000 ms)\n", worst);
}
BENCHMARK(BM_CloseDuringAFloodOfNotes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

double PeakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// Playing a file at 1 Hz (20,000 samples, five and a half hours): what the process's peak
// memory grows by (goal < 150 MB; a packet resampled at once takes hundreds).
void BM_VeryLowRateMemory(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("slow.wav");
  std::vector<int16_t> samples(20000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i % 200) * 100 - 10000);
  test::WriteAll(path, test::WavBytes(samples, 1, 1));
  double grown = 0;
  for (auto _ : state) {
    const double before = PeakRssMB();
    auto player = CreateMusicPlayer();
    player->SetFileName(path);
    player->Open();
    player->Play();
    QElapsedTimer clock;
    clock.start();
    while (player->Position() == 0 && clock.elapsed() < 10000) QThread::usleep(500);
    player->Close();
    grown = std::max(grown, PeakRssMB() - before);
  }
  state.counters["peak_grown_MB"] = grown;
  std::printf("a 1 Hz file played: peak memory grew %.1f MB (goal < 150 MB)\n", grown);
}
BENCHMARK(BM_VeryLowRateMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Mp3();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
