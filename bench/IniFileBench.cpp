// Loading an album file: decoding and parsing the bytes and reading every key, against
// the cheapest thing any loader must do, finding the line ends with memchr.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "foundations/FastInifile.h"

using namespace velmora;

namespace {

constexpr int kPictures = 5000;

struct Album {
  QByteArray bytes;
  std::vector<std::pair<QString, QString>> keys;  // every section and key of the text
};

// An album as the generator writes it: long Windows paths, captions, placements as
// single-precision floats, a few page settings per page.
Album MakeAlbum() {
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
  key("General", "Number", QByteArray::number(kPictures));
  key("General", "ScalePages", "1");
  key("General", "BackgroundColor", "-2147483633");
  t += "\r\n[Pictures]\r\n";
  for (int n = 1; n <= kPictures; ++n) {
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
  for (int n = 1; n <= kPictures; ++n) {
    const QByteArray i = QByteArray::number(n);
    key("DescriptionSizing", "NewLeft" + i, floats[n % 6]);
    key("DescriptionSizing", "NewTop" + i, n % 2 ? "487.5" : "330");
    key("DescriptionSizing", "Width" + i, "640");
  }
  t += "\r\n[Pages]\r\n";
  for (int p = 1, first = 1; first <= kPictures; ++p) {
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

const Album& TheAlbum() {
  static const Album album = MakeAlbum();
  return album;
}

void BM_ParseAndReadEveryKey(benchmark::State& state) {
  const Album& album = TheAlbum();
  for (auto _ : state) {
    THashIniFile ini{QString()};
    ini.LoadFromBytes(album.bytes);
    for (const auto& [section, ident] : album.keys) benchmark::DoNotOptimize(ini.ReadString(section, ident, QString()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * album.bytes.size());
}
BENCHMARK(BM_ParseAndReadEveryKey)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
  const Album& album = TheAlbum();
  for (auto _ : state) {
    THashIniFile ini{QString()};
    ini.LoadFromBytes(album.bytes);
    benchmark::DoNotOptimize(ini);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * album.bytes.size());
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_MemchrLineSplit(benchmark::State& state) {
  const Album& album = TheAlbum();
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
  state.SetBytesProcessed(int64_t(state.iterations()) * album.bytes.size());
}
BENCHMARK(BM_MemchrLineSplit)->Unit(benchmark::kMicrosecond);

// Console output plus the MB/s of each benchmark, for the closing ratio.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end() && run.run_type == Run::RT_Iteration)
        rates[run.benchmark_name()] = double(it->second) / 1e6;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("album text: %.2f MB, %zu keys\n", TheAlbum().bytes.size() / 1e6, TheAlbum().keys.size());
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto rate = [&](const char* name) {
    for (const auto& [n, r] : reporter.rates)
      if (n.rfind(name, 0) == 0) return r;
    return 0.0;
  };
  const double parse = rate("BM_ParseAndReadEveryKey"), split = rate("BM_MemchrLineSplit");
  if (parse > 0 && split > 0)
    std::printf("parse + read every key: %.0f MB/s, memchr line split: %.0f MB/s, ratio %.1fx (goal: within 5x)\n",
                parse, split, split / parse);
  return 0;
}
