// The thumbnail store: appending and reading 10,000 thumbnails of 133 x 100, each against
// writing or reading the same record bytes with plain file calls, and compacting 10,000
// records of which every other one goes, against a plain copy of the bytes it keeps.
// Files go to $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>

#include "foundations/ThumbFile.h"
#include "platform/Bitmap.h"

using namespace velmora;

namespace {

constexpr int kThumbs = 10000;
constexpr int kWidth = 133, kHeight = 100;
constexpr qint64 kRecordSize = 60 + ((kWidth * 3 + 3) & ~3) * kHeight;

QTemporaryDir& Folder() {
  static QTemporaryDir dir(QDir::tempPath() + "/thumbfilebench-XXXXXX");
  return dir;
}
QString PathOf(const char* name) { return Folder().path() + "/" + name; }

TBitmap MakeThumb(int seed) {
  TBitmap bitmap(kWidth, kHeight, pf24bit);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth * 3; ++x) bitmap.ScanLine(y)[x] = uchar(x * 7 + y * 3 + seed);
  return bitmap;
}

// A closed store of kThumbs records, tags alternating 0 and 100 from the first.
const QString& FilledStore() {
  static const QString path = [] {
    const QString p = PathOf("Filled.tfl");
    TThumbFile store(p, false);
    TBitmap thumbs[4] = {MakeThumb(0), MakeThumb(1), MakeThumb(2), MakeThumb(3)};
    for (int i = 0; i < kThumbs; ++i) store.AddThumbWithInfo(&thumbs[i % 4], 1600, 1200, i % 2 ? 100 : 0);
    return p;
  }();
  return path;
}

void CopyFile(const QString& from, const QString& to) {
  QFile::remove(to);
  if (!QFile::copy(from, to)) std::abort();
}

void BM_AppendThumbs(benchmark::State& state) {
  TBitmap thumb = MakeThumb(0);
  const QString path = PathOf("Append.tfl");
  for (auto _ : state) {
    QFile::remove(path);
    TThumbFile store(path, false);
    for (int i = 0; i < kThumbs; ++i) store.AddThumb(&thumb);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kThumbs * kRecordSize);
}
BENCHMARK(BM_AppendThumbs)->Unit(benchmark::kMillisecond);

void BM_WriteSameBytes(benchmark::State& state) {
  const QByteArray record(kRecordSize, '\x5A');
  const QString path = PathOf("Write.bin");
  for (auto _ : state) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) std::abort();
    for (int i = 0; i < kThumbs; ++i) file.write(record);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kThumbs * kRecordSize);
}
BENCHMARK(BM_WriteSameBytes)->Unit(benchmark::kMillisecond);

void BM_ReadThumbs(benchmark::State& state) {
  TThumbFile store(FilledStore(), true);
  TBitmap thumb;
  for (auto _ : state)
    for (int i = 0; i < kThumbs; ++i) store.GetThumb(&thumb, i);
  state.SetBytesProcessed(int64_t(state.iterations()) * kThumbs * kRecordSize);
}
BENCHMARK(BM_ReadThumbs)->Unit(benchmark::kMillisecond);

void BM_ReadSameBytes(benchmark::State& state) {
  QFile file(FilledStore());
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) std::abort();
  QByteArray record(kRecordSize, '\0');
  for (auto _ : state)
    for (int i = 0; i < kThumbs; ++i) {
      file.seek(24 + i * kRecordSize);
      file.read(record.data(), kRecordSize);
    }
  state.SetBytesProcessed(int64_t(state.iterations()) * kThumbs * kRecordSize);
}
BENCHMARK(BM_ReadSameBytes)->Unit(benchmark::kMillisecond);

void BM_CompactHalf(benchmark::State& state) {
  const QString path = PathOf("Compact.tfl");
  for (auto _ : state) {
    state.PauseTiming();
    CopyFile(FilledStore(), path);
    auto store = std::make_unique<TThumbFile>(path, false);
    state.ResumeTiming();
    store->Compact(0);
    state.PauseTiming();
    if (store->Count() != kThumbs / 2) std::abort();
    store.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kThumbs / 2 * kRecordSize);
}
BENCHMARK(BM_CompactHalf)->Unit(benchmark::kMillisecond);

// What any compaction must at least do: copy the kept bytes into a new file, make them
// durable and put the file in place.
void BM_CopyKeptBytes(benchmark::State& state) {
  const QString kept = PathOf("Kept.bin"), copy = PathOf("Copy.bin"), target = PathOf("Target.bin");
  {
    QFile file(kept);
    if (!file.open(QIODevice::WriteOnly)) std::abort();
    const QByteArray block(kRecordSize, '\x5A');
    for (int i = 0; i < kThumbs / 2; ++i) file.write(block);
  }
  QByteArray buffer(4 << 20, '\0');
  for (auto _ : state) {
    QFile in(kept), out(copy);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ||
        !out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
      std::abort();
    for (qint64 n; (n = in.read(buffer.data(), buffer.size())) > 0;) out.write(buffer.constData(), n);
    ::fdatasync(out.handle());
    out.close();
    std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(target).constData());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kThumbs / 2 * kRecordSize);
}
BENCHMARK(BM_CopyKeptBytes)->Unit(benchmark::kMillisecond);

// Console output plus the time of each benchmark, for the closing ratios.
class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  double Time(const std::string& prefix) const {
    for (const auto& [name, t] : times)
      if (name.rfind(prefix, 0) == 0) return t;
    return 0;
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("%d thumbnails of %d x %d, %.1f MB, in %s\n", kThumbs, kWidth, kHeight, kThumbs * kRecordSize / 1e6,
              qPrintable(Folder().path()));
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto ratio = [&](const char* what, const char* ours, const char* reference, const char* goal) {
    const double a = reporter.Time(ours), b = reporter.Time(reference);
    if (a > 0 && b > 0) std::printf("%s: %.1f ms against %.1f ms, ratio %.2fx%s\n", what, a, b, a / b, goal);
  };
  ratio("append", "BM_AppendThumbs", "BM_WriteSameBytes", "");
  ratio("read", "BM_ReadThumbs", "BM_ReadSameBytes", "");
  ratio("compact half", "BM_CompactHalf", "BM_CopyKeptBytes", " (goal: within 1.5x)");
  return 0;
}
