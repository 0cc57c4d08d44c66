// MP3 to WAV for the video sound track: a five-minute stereo MP3 converted file to file by
// the decoder plug-in, the way the export's queue drives it, side by side with
// "ffmpeg -i x.mp3 x.wav" on the same file in the same run.
// Goals: at least 200 times real time, and no more than 1.2 times ffmpeg's time.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <condition_variable>
#include <cstdio>
#include <map>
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

void BM_PluginMp3ToWav(benchmark::State& state) {
  const QString target = Folder() + "/plugin.wav";
  for (auto _ : state) {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    TElPlayer player;
    player.SetPathToDLL(ProgramFolder() + "ELAMP.esp");
    player.LoadModule();
    player.SetInputMode(imFile);
    player.SetInputName(Mp3());
    player.SetOutputName(target);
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
    if (player.PlayerMode() != ES_MODE_FINISHED) state.SkipWithError("conversion failed");
  }
  state.counters["x real time"] =
      benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PluginMp3ToWav)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_FfmpegMp3ToWav(benchmark::State& state) {
  const QString target = Folder() + "/ffmpeg.wav";
  for (auto _ : state) {
    QProcess p;
    p.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", Mp3(), target});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("ffmpeg failed");
  }
  state.counters["x real time"] =
      benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegMp3ToWav)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || !MakeMp3()) {
    std::printf("ffmpeg is needed to make the MP3 and as the reference (scripts/install-deps installs it)\n");
    return 1;
  }
  ::benchmark::Initialize(&argc, argv);
  // With --benchmark_repetitions each side counts by the median of its repetitions.
  bench::TimesReporter reporter;
  ::benchmark::RunSpecifiedBenchmarks(&reporter);
  const bench::TimesReporter::Entry* pluginRuns = reporter.Find("BM_PluginMp3ToWav");
  const bench::TimesReporter::Entry* ffmpegRuns = reporter.Find("BM_FfmpegMp3ToWav");
  const double plugin = pluginRuns ? pluginRuns->MedianMs() / 1000.0 : 0;
  const double ffmpeg = ffmpegRuns ? ffmpegRuns->MedianMs() / 1000.0 : 0;
  if (plugin <= 0 || ffmpeg <= 0) return 1;
  std::printf("\nplug-in %.0fx real time (goal >= 200), ffmpeg %.0fx real time: plug-in / ffmpeg time = %.3f "
              "(goal <= 1.2)\n",
              kSeconds / plugin, kSeconds / ffmpeg, plugin / ffmpeg);
  return 0;
}
