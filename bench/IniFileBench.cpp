// Loading an album file: decoding and parsing the bytes and reading every key, against
// the cheapest thing any loader must do, finding the line ends with memchr; deleting
// every key; and the memory a loaded file holds. Albums of 1,000 to 100,000 pictures
// show whether each stays linear.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <random>
#include <memory>
#include <utility>
#include <vector>

#include "foundations/FastInifile.h"

using namespace velmora;

namespace {

const int kSizes[] = {1000, 5000, 20000, 100000};

struct Album {
  QByteArray bytes;
  std::vector<std::pair<QString, QString>> keys;  // every section and key of the text
};

// An album as the generator writes it: long Windows paths, captions, placements as
// single-precision floats, a few page settings per page.
Album MakeAlbum(int pictures) {
  Album album;
  QByteArray& t = album.bytes;
  auto key = [&](const char* section, const QByteArray& name, const QByteArray& value) {
    t += name + '=' + value + "\r\n";
    album.keys.emplace_back(QString::fromLatin1(section), QString::fromLatin1(name));
  };
  const char* captions[] = {"", "Breakfast on the terrace", "The old bridge in the morning mist, seen from the east bank",
                            "Anna and Tom", "Market day"};
  const char* floats[] = {"0.5", "0.0833333358168602", "0.449999988079071", "0", "0.12109375", "1"};
  t += "[General]\r\n";
  key("General", "Title", "Summer in Tuscany 2004");
  key("General", "Number", QByteArray::number(pictures));
  key("General", "ScalePages", "1");
  key("General", "BackgroundColor", "-2147483633");
  t += "\r\n[Pictures]\r\n";
  for (int n = 1; n <= pictures; ++n) {
    const QByteArray i = QByteArray::number(n);
    key("Pictures", "File" + i, "*rel*Pictures\\Tuscany 2004\\Day " + QByteArray::number(n / 40 + 1) + "\\IMG_" +
                                    QByteArray::number(1000 + n) + ".JPG");
    key("Pictures", "Desc" + i, captions[n % 5]);
    key("Pictures", "Rotation" + i, n % 7 == 0 ? "90" : "0");
    key("Pictures", "Sharpen" + i, n % 3 == 0 ? "1" : "0");
    key("Pictures", "Left" + i, floats[n % 6]);
    key("Pictures", "Top" + i, floats[(n + 1) % 6]);
    key("Pictures", "Width" + i, n % 2 ? "640" : "426.666656494141");
    key("Pictures", "Height" + i, n % 2 ? "480" : "320");
  }
  t += "\r\n[DescriptionSizing]\r\n";
  for (int n = 1; n <= pictures; ++n) {
    const QByteArray i = QByteArray::number(n);
    key("DescriptionSizing", "NewLeft" + i, floats[n % 6]);
    key("DescriptionSizing", "NewTop" + i, n % 2 ? "487.5" : "330");
    key("DescriptionSizing", "Width" + i, "640");
  }
  t += "\r\n[Pages]\r\n";
  for (int p = 1, first = 1; first <= pictures; ++p) {
    const QByteArray i = QByteArray::number(p);
    const int count = 1 + p % 4;
    key("Pages", "PicCount" + i, QByteArray::number(count));
    key("Pages", "FirstPic" + i, QByteArray::number(first));
    key("Pages", "Title" + i, p % 5 == 0 ? "Siena" : "");
    key("Pages", "ShowTime" + i, "5000");
    key("Pages", "TransTime" + i, "1500");
    key("Pages", "Transitions" + i, "-1");
    first += count;
  }
  t += "\r\n";
  return album;
}

const Album& AlbumOf(int pictures) {
  static std::map<int, std::unique_ptr<Album>> albums;
  auto& album = albums[pictures];
  if (!album) album = std::make_unique<Album>(MakeAlbum(pictures));
  return *album;
}

void BM_MemchrLineSplit(benchmark::State& state) {
  const Album& album = AlbumOf(int(state.range(0)));
  for (auto _ : state) {
    const char* p = album.bytes.constData();
    const char* const end = p + album.bytes.size();
    size_t lines = 0;
    while (const void* nl = std::memchr(p, '\n', size_t(end - p))) {
      ++lines;
      p = static_cast<const char*>(nl) + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
}

// Loads the album and reads the given keys (none: parsing alone).
void ParseAndRead(benchmark::State& state, const Album& album, const std::vector<std::pair<QString, QString>>& keys) {
  for (auto _ : state) {
    THashIniFile ini{QString()};
    ini.LoadFromBytes(album.bytes);
    for (const auto& [section, ident] : keys) benchmark::DoNotOptimize(ini.ReadString(section, ident, QString()));
    benchmark::DoNotOptimize(ini);
  }
}

void BM_Parse(benchmark::State& state) { ParseAndRead(state, AlbumOf(int(state.range(0))), {}); }

void BM_ParseAndReadEveryKey(benchmark::State& state) {
  const Album& album = AlbumOf(int(state.range(0)));
  ParseAndRead(state, album, album.keys);
}

// The same reads in a shuffled order: what a lookup costs when the reader does not follow
// the file. The names are copied in their new order, so that only the ini file's own
// memory is visited out of order.
void BM_ParseAndReadShuffled(benchmark::State& state) {
  const Album& album = AlbumOf(int(state.range(0)));
  std::vector<std::pair<QString, QString>> keys = album.keys;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  for (auto& [section, ident] : keys) {
    section = QString(section.constData(), section.size());
    ident = QString(ident.constData(), ident.size());
  }
  ParseAndRead(state, album, keys);
}

// In file order, the order a list that drops its pictures one by one deletes them.
void BM_DeleteEveryKey(benchmark::State& state) {
  const Album& album = AlbumOf(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto ini = std::make_unique<THashIniFile>(QString());
    ini->LoadFromBytes(album.bytes);
    state.ResumeTiming();
    for (const auto& [section, ident] : album.keys) ini->DeleteKey(section, ident);
    state.PauseTiming();
    ini.reset();
    state.ResumeTiming();
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
  // The shortest of several runs: on a shared machine the others measure the neighbours.
  b->Unit(benchmark::kMillisecond)->Repetitions(5);
}
BENCHMARK(BM_MemchrLineSplit)->Apply(Sizes);
BENCHMARK(BM_Parse)->Apply(Sizes);
BENCHMARK(BM_ParseAndReadEveryKey)->Apply(Sizes);
BENCHMARK(BM_ParseAndReadShuffled)->Apply(Sizes);
BENCHMARK(BM_DeleteEveryKey)->Apply(Sizes);

// Console output plus the shortest CPU time per iteration of each benchmark's
// repetitions, for the closing table.
class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const double t = run.GetAdjustedCPUTime() / 1e3;
      auto [it, added] = seconds.emplace(run.run_name.function_name + "/" + run.run_name.args, t);
      if (!added) it->second = std::min(it->second, t);
    }
  }
  double Of(const char* name, int pictures) const {
    auto it = seconds.find(std::string(name) + "/" + std::to_string(pictures));
    return it == seconds.end() ? 0 : it->second;
  }
  std::map<std::string, double> seconds;
};

// Bytes the heap holds for an object made from the album's file, against the file's size.
double MemoryPerFileByte(int pictures) {
  QTemporaryDir dir;
  const QString path = dir.filePath("album.alb");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(AlbumOf(pictures).bytes) != AlbumOf(pictures).bytes.size())
    return 0;
  file.close();
  malloc_trim(0);
  // Large blocks are mapped, not carved from the heap's arena.
  auto held = [] { return mallinfo2().uordblks + mallinfo2().hblkhd; };
  const size_t before = held();
  auto ini = std::make_unique<THashIniFile>(path);
  const size_t after = held();
  return double(after - before) / double(AlbumOf(pictures).bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%9s %9s %9s %12s %12s %14s %14s %12s\n", "pictures", "file MB", "keys", "parse/split",
              "+reads/split", "+shuffled/split", "delete ns/key", "memory/file");
  for (int n : kSizes) {
    const double split = reporter.Of("BM_MemchrLineSplit", n);
    const double parse = reporter.Of("BM_Parse", n);
    const double reads = reporter.Of("BM_ParseAndReadEveryKey", n);
    const double shuffled = reporter.Of("BM_ParseAndReadShuffled", n);
    const double erase = reporter.Of("BM_DeleteEveryKey", n);
    if (split <= 0) continue;
    const Album& album = AlbumOf(n);
    std::printf("%9d %9.2f %9zu %11.1fx %11.1fx %13.1fx %14.1f %11.2fx\n", n, album.bytes.size() / 1e6,
                album.keys.size(), parse / split, reads / split, shuffled / split,
                erase * 1e9 / double(album.keys.size()), MemoryPerFileByte(n));
  }
  std::printf("goals: parse <= 6x, parse + reads in file order <= 12x, both flat over the sizes; delete ns/key "
              "flat; memory <= 3x the file (shuffled reads: no goal, shown for comparison)\n");
  return 0;
}
