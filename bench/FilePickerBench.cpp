// The file picker frame and the image file picker over folders of 10,000 and 50,000 files
// (half of them match the masks) under the offscreen platform: the longest gap between the
// ticks of a 1 ms timer while the list fills, while Select All takes every file and while a
// filter change lists them all, and the time until every matching file is listed, against
// a plain synchronous listing of the same folder (what a picker must not do on the GUI
// thread). Goal: no gap over 16 ms at 10,000 files, over 50 ms at 50,000, and the list
// filled in batches of under 8 ms each. The reference is the longest gap of the same GUI
// thread with the same window idle, measured right after each fill for as long as it
// took (at least 300 ms): what the machine's load alone costs a timer. Beside the gaps it
// times each batch the fill hands the GUI thread (the handling of each listing message the
// picker gets, from the application's notify) and prints the longest and the 95th
// percentile of those, and the longest other event the GUI thread handled meanwhile
// (layouts, paints).
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <sys/resource.h>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "pickers/FilepickerF.h"
#include "pickers/Folderlist.h"
#include "BenchMain.h"

using namespace velmora;

namespace {

// The GUI thread's page faults so far (the first touch of a page costs tens of
// microseconds on some machines).
long ThreadFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt + u.ru_majflt;
}

// The GUI thread's CPU time in ms.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Times the GUI thread's events: the handling of each Batch message sent to Watched
// (a batch of the fill; its wall time and the thread's CPU time, which the machine's load
// does not stretch), and the longest of all other outermost events that held the thread
// (one that ran an event loop of its own, in which the timer ticked, held nothing), while
// Watched is set. Nested events count within the one that sent them.
class TimingApplication : public QApplication {
 public:
  using QApplication::QApplication;
  const QObject* Watched = nullptr;
  int Batch = 0;
  std::vector<double> batchMs, batchCpuMs;
  std::vector<long> batchFaults;
  double longestOtherMs = 0;
  QString longestOther;  // its event type and receiver
  quint64 ticks = 0;  // of the gap timer, which counts them here
  void Watch(const QObject* Receiver, int Message) {
    Watched = Receiver;
    Batch = Message;
    batchMs.clear();
    batchCpuMs.clear();
    batchFaults.clear();
    longestOtherMs = 0;
    longestOther.clear();
  }
  bool notify(QObject* Receiver, QEvent* Event) override {
    if (!Watched || depth_ > 0) {
      ++depth_;
      const bool handled = QApplication::notify(Receiver, Event);
      --depth_;
      return handled;
    }
    const bool batch = Receiver == Watched && Event->type() == Batch;
    const quint64 ticksBefore = ticks;
    const double cpu = ThreadCpuMs();
    const long faults = batch ? ThreadFaults() : 0;
    QElapsedTimer clock;
    clock.start();
    ++depth_;
    const bool handled = QApplication::notify(Receiver, Event);
    --depth_;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (batch) {
      batchMs.push_back(ms);
      batchCpuMs.push_back(ThreadCpuMs() - cpu);
      batchFaults.push_back(ThreadFaults() - faults);
    } else if (ticks == ticksBefore && ms > longestOtherMs) {
      longestOtherMs = ms;
      longestOther = QStringLiteral("event %1 to a %2 \"%3\", CPU %4 ms")
                         .arg(int(Event->type()))
                         .arg(Receiver->metaObject()->className(), Receiver->objectName())
                         .arg(ThreadCpuMs() - cpu, 0, 'f', 2);
    }
    return handled;
  }

 private:
  int depth_ = 0;
};

TimingApplication* App() { return static_cast<TimingApplication*>(QCoreApplication::instance()); }

const QString& Folder(int files) {
  static std::map<int, std::unique_ptr<QTemporaryDir>> dirs;
  auto& dir = dirs[files];
  if (!dir) {
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/filepickerbench-XXXXXX");
    for (int i = 0; i < files; ++i) {
      QFile file(dir->path() + QStringLiteral("/f%1.%2").arg(i, 5, 10, QChar('0')).arg(i % 2 ? "alb" : "jpg"));
      if (!file.open(QIODevice::WriteOnly)) return *new QString;
    }
  }
  static std::map<int, QString> paths;
  return paths[files] = dir->path();
}

// The longest gap of the GUI thread while Start runs and the events are pumped until
// Done (or a minute has passed), in ms; Elapsed receives the time until Done.
double LongestGap(const std::function<void()>& Start, const std::function<bool()>& Done, double* Elapsed = nullptr) {
  QElapsedTimer clock;
  qint64 lastTick = 0, longest = 0;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    ++App()->ticks;
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - lastTick);
    lastTick = now;
  });
  clock.start();
  ticker.start();
  Start();
  const qint64 started = clock.nsecsElapsed();
  longest = std::max(longest, started);
  lastTick = started;
  while (!Done() && clock.elapsed() < 60000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  // What the change left for the views to do after the last row came.
  const qint64 done = clock.nsecsElapsed();
  while (clock.nsecsElapsed() - done < 200'000'000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  const qint64 now = clock.nsecsElapsed();
  longest = std::max(longest, now - lastTick);
  if (Elapsed) *Elapsed = double(done) / 1e6;
  return double(longest) / 1e6;
}

struct Figures {
  double fillGap = 0, fillMs = 0, selectGap = 0, filterGap = 0, idleGap = 0;
  double batchMax = 0;  // this fill's longest batch
};

// Every fill's batches on the GUI thread (ms) and the longest other event while a fill ran,
// by (picker, files): all iterations count, not only the kept one.
struct Batches {
  std::vector<double> ms, cpuMs;
  QString costliest;  // where in its fill the batch of the most CPU came
  double otherMax = 0;
  QString other;
};
std::map<std::pair<int, int>, Batches> batches;

// Takes what the application timed since Watch into Key's batches and F.
void TakeBatches(std::pair<int, int> Key, Figures& F) {
  TimingApplication& app = *App();
  Batches& b = batches[Key];
  const double before = b.cpuMs.empty() ? 0 : *std::max_element(b.cpuMs.begin(), b.cpuMs.end());
  const auto most = std::max_element(app.batchCpuMs.begin(), app.batchCpuMs.end());
  if (most != app.batchCpuMs.end() && *most > before)
    b.costliest = QStringLiteral("batch %1 of %2, %3 page faults")
                      .arg(most - app.batchCpuMs.begin() + 1)
                      .arg(app.batchCpuMs.size())
                      .arg(app.batchFaults[size_t(most - app.batchCpuMs.begin())]);
  b.ms.insert(b.ms.end(), app.batchMs.begin(), app.batchMs.end());
  b.cpuMs.insert(b.cpuMs.end(), app.batchCpuMs.begin(), app.batchCpuMs.end());
  if (app.longestOtherMs > b.otherMax) {
    b.otherMax = app.longestOtherMs;
    b.other = app.longestOther;
  }
  F.batchMax = app.batchMs.empty() ? 0 : *std::max_element(app.batchMs.begin(), app.batchMs.end());
  app.Watch(nullptr, 0);
}

// The longest gap while the window stands idle as long as a fill took.
double IdleGap(double Ms) {
  QElapsedTimer idle;
  idle.start();
  return LongestGap([] {}, [&] { return double(idle.elapsed()) >= std::max(300.0, Ms); });
}
// The best iteration of each: on a shared machine the other processes make the worst.
std::map<std::pair<int, int>, Figures> figures;  // (picker, files)
void Keep(std::pair<int, int> key, const Figures& f) {
  auto [at, fresh] = figures.emplace(key, f);
  if (!fresh && std::max({f.fillGap, f.selectGap, f.filterGap}) <
                    std::max({at->second.fillGap, at->second.selectGap, at->second.filterGap}))
    at->second = f;
}
std::map<int, double> scanMs;

void BM_FilePickerFrame(benchmark::State& state) {
  const int files = int(state.range(0));
  const QString folder = Folder(files);
  for (auto _ : state) {
    TFilePicker picker;
    picker.SetFilter("*.alb");
    picker.resize(700, 450);
    picker.show();
    QApplication::processEvents();
    Figures f;
    App()->Watch(&picker, TFilePicker::WM_LISTED);
    f.fillGap = LongestGap([&] { picker.BrowseTo(folder); }, [&] { return picker.ListedCount() >= files / 2; }, &f.fillMs);
    TakeBatches({0, files}, f);
    f.idleGap = IdleGap(f.fillMs);
    Keep({0, files}, f);
    state.SetIterationTime(f.fillMs / 1e3);
    state.counters["longest_gap_ms"] = f.fillGap;
    state.counters["batch_max_ms"] = f.batchMax;
  }
}
BENCHMARK(BM_FilePickerFrame)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ImageFilePicker(benchmark::State& state) {
  const int files = int(state.range(0));
  const QString folder = Folder(files);
  for (auto _ : state) {
    TForm2 picker;
    picker.resize(752, 515);
    picker.show();
    QApplication::processEvents();
    QAbstractItemModel* model = picker.ListModel();
    Figures f;
    App()->Watch(&picker, TForm2::WM_PICKERLISTED);
    f.fillGap = LongestGap([&] { picker.BrowseTo(folder); }, [&] { return model->rowCount() >= files / 2; }, &f.fillMs);
    TakeBatches({1, files}, f);
    f.idleGap = IdleGap(f.fillMs);
    f.selectGap = LongestGap([&] { picker.SelectAllAction()->trigger(); }, [] { return true; });
    QComboBox* box = picker.FilterBox();
    f.filterGap = LongestGap([&] { box->setCurrentIndex(box->count() - 1); }, [&] { return model->rowCount() >= files; });
    box->setCurrentIndex(0);
    picker.AddedCount = 1;  // closes without asking
    picker.done(QDialog::Accepted);
    Keep({1, files}, f);
    state.SetIterationTime(f.fillMs / 1e3);
    state.counters["fill_gap_ms"] = f.fillGap;
    state.counters["batch_max_ms"] = f.batchMax;
    state.counters["select_all_gap_ms"] = f.selectGap;
    state.counters["filter_gap_ms"] = f.filterGap;
  }
}
BENCHMARK(BM_ImageFilePicker)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ScanSynchronously(benchmark::State& state) {
  const int files = int(state.range(0));
  const QString folder = Folder(files);
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QStringList{"*.alb"}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    benchmark::DoNotOptimize(entries.size());
    scanMs[files] = double(clock.nsecsElapsed()) / 1e6;
  }
}
BENCHMARK(BM_ScanSynchronously)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimingApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nload average %.2f\n", bench::LoadAverage());
  for (const auto& [key, f] : figures) {
    const auto [picker, files] = key;
    const double goal = files > 10000 ? 50.0 : 16.0;
    const double worst = std::max({f.fillGap, f.selectGap, f.filterGap});
    std::printf("%s, %d files: longest GUI gap %.1f ms listing", picker ? "image file picker" : "file picker frame", files,
                f.fillGap);
    if (picker) std::printf(", %.1f ms Select All, %.1f ms filter change", f.selectGap, f.filterGap);
    std::printf(" (worst %.2f of the %.0f ms goal); idle in the same window %.1f ms (listing %.2fx idle); all listed "
                "after %.0f ms",
                worst / goal, goal, f.idleGap, f.idleGap > 0 ? f.fillGap / f.idleGap : 0, f.fillMs);
    if (scanMs[files] > 0) std::printf(", %.1fx a synchronous scan of %.1f ms", f.fillMs / scanMs[files], scanMs[files]);
    const Batches& b = batches[key];
    const auto longest = [](const std::vector<double>& V) { return V.empty() ? 0 : *std::max_element(V.begin(), V.end()); };
    std::printf("\n  %zu batches handed the GUI thread in all fills: longest %.2f ms, 95th percentile %.2f ms, median "
                "%.2f ms (goal: each under 8 ms); the thread's CPU in them: longest %.2f ms (%s), 95th percentile %.2f ms; "
                "longest other event meanwhile %.2f ms (%s)\n",
                b.ms.size(), longest(b.ms), bench::Quantile(b.ms, 0.95), bench::Median(b.ms), longest(b.cpuMs),
                qPrintable(b.costliest), bench::Quantile(b.cpuMs, 0.95), b.otherMax, qPrintable(b.other));
  }
  return 0;
}
