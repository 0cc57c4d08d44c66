// MP3 to WAV for the video sound track: a five-minute stereo MP3 converted file to file by
// the decoder plug-in, the way the export's queue drives it, side by side with
// "ffmpeg -i x.mp3 x.wav" on the same file in the same run, the two taking turns
// ($VELMORA_BENCH_ROUNDS rounds, 7 by default); it prints the medians of both sides and of
// the rounds' ratios.
// Goals: at least 200 times real time, and no more than 1.2 times ffmpeg's time.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <condition_variable>
#include <cstdio>
#include <vector>
#include <mutex>

#include "bench/BenchMain.h"
#include "export/ElSounds.h"
#include "platform/AppFolders.h"

using namespace velmora;

namespace {

constexpr double kSeconds = 300.0;

QString Folder() {
  static const QString folder = [] {
    QString f = QDir::tempPath() + "/velmora-bench-mp3";
    QDir().mkpath(f);
    return f;
  }();
  return folder;
}

QString Mp3() { return Folder() + "/five-minutes.mp3"; }

// A 192 kbit/s stereo MP3 of a chord with a moving tone, made once and kept for later runs.
bool MakeMp3() {
  if (QFile::exists(Mp3())) return true;
  QProcess p;
  p.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                     "aevalsrc=0.3*sin(220*2*PI*t)+0.2*sin((600+300*sin(t))*2*PI*t)|"
                     "0.3*sin(330*2*PI*t)+0.1*sin(1200*2*PI*t):s=44100:d=" + QString::number(kSeconds),
                     "-c:a", "libmp3lame", "-b:a", "192k", Mp3() + ".part.mp3"});
  if (!p.waitForFinished(600000) || p.exitCode() != 0) return false;
  return QFile::rename(Mp3() + ".part.mp3", Mp3());
}

// One conversion through the plug-in, file to file; false when it failed.
bool PluginMp3ToWav(const QString& Target) {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  TElPlayer player;
  player.SetPathToDLL(ProgramFolder() + "ELAMP.esp");
  player.LoadModule();
  player.SetInputMode(imFile);
  player.SetInputName(Mp3());
  player.SetOutputName(Target);
  player.SetOutputMode(omFile);
  player.SetOutputDevNum(-1);
  player.SetPriority(3);
  player.OnOutputInit = [](TElPlayer*, bool&) {};
  player.OnOutput = [](TElPlayer*, const void*, int, int, int, int, bool&) {};
  player.OnOutputDone = [&](TElPlayer*, bool&) {
    std::lock_guard<std::mutex> guard(lock);
    done = true;
    ended.notify_one();
  };
  player.Open();
  player.InitStream();
  player.Play();
  std::unique_lock<std::mutex> wait(lock);
  ended.wait(wait, [&] { return done; });
  return player.PlayerMode() == ES_MODE_FINISHED;
}

bool FfmpegMp3ToWav(const QString& Target) {
  QProcess p;
  p.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", Mp3(), Target});
  return p.waitForFinished(600000) && p.exitCode() == 0;
}

// Seconds of each side's conversions and their ratios, iteration by iteration.
std::vector<double> pluginSeconds, ffmpegSeconds, ratios;

// Each iteration converts the file once each way, the two sides taking turns at going
// first, so that both meet the same load and neither always finds the file warmer.
void BM_Mp3ToWavInterleaved(benchmark::State& state) {
  const QString pluginTarget = Folder() + "/plugin.wav", ffmpegTarget = Folder() + "/ffmpeg.wav";
  for (auto _ : state) {
    double plugin = 0, ffmpeg = 0;
    for (int side = 0; side < 2; ++side) {
      const bool pluginNow = (side == 0) == (pluginSeconds.size() % 2 == 0);
      QElapsedTimer timer;
      timer.start();
      if (!(pluginNow ? PluginMp3ToWav(pluginTarget) : FfmpegMp3ToWav(ffmpegTarget))) {
        state.SkipWithError(pluginNow ? "conversion failed" : "ffmpeg failed");
        return;
      }
      (pluginNow ? plugin : ffmpeg) = timer.nsecsElapsed() / 1e9;
    }
    pluginSeconds.push_back(plugin);
    ffmpegSeconds.push_back(ffmpeg);
    ratios.push_back(plugin / ffmpeg);
    state.SetIterationTime(plugin);
  }
  state.counters["plugin_ms"] = bench::Median(pluginSeconds) * 1000;
  state.counters["ffmpeg_ms"] = bench::Median(ffmpegSeconds) * 1000;
}
BENCHMARK(BM_Mp3ToWavInterleaved)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(bench::BenchRounds(7));

}  // namespace

int main(int argc, char** argv) {
  if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || !MakeMp3()) {
    std::printf("ffmpeg is needed to make the MP3 and as the reference (scripts/install-deps installs it)\n");
    return 1;
  }
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  if (ratios.empty()) return 1;
  const double plugin = bench::Median(pluginSeconds), ffmpeg = bench::Median(ffmpegSeconds);
  std::printf("\nplug-in %.0fx real time (goal >= 200), ffmpeg %.0fx real time (medians of %zu interleaved runs, "
              "load %.2f): plug-in / ffmpeg time = %s (goal <= 1.2)\n",
              kSeconds / plugin, kSeconds / ffmpeg, ratios.size(), bench::LoadAverage(),
              bench::RatioSummary(ratios).c_str());
  return 0;
}
