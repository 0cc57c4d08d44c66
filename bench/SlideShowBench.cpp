// A conducted full-screen show at 1920 x 1080 in real time: pages of four 24 MP JPEGs,
// each shown for 2 s and changed with a 1 s fade. Printed: how late each page change
// starts after its page's show time ended (worst and median; goal one frame, 16.7 ms), the
// frame rate of the fades (goal 50 frames/s), and the peak memory after the first half of
// the pages and at the end (goal: the same, whatever the page count). Each late change is
// listed with what it lost its time on: a tick that came late (a busy GUI thread, a late
// wake) or a wait for the renders ahead of its page.
//
// Arguments: the page count (default the full measure, 100 pages: 100 x 2 s of show plus
// the making of the photos; fewer for a quicker look). The renders kept for pages shown
// before grow up to the render cache's bound (192 MB) within the first 30 or so pages;
// from there the peak stays, which the quarters printed show. VELMORA_SHOW_SHOTS=<folder> saves
// screen grabs of the show (run under a real X server, e.g. xvfb-run, for those).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "album/Picturelist.h"
#include "bench/BenchMain.h"
#include "bench/BenchPhoto.h"
#include "bench/BenchWindow.h"
#include "foundations/Transitions.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainFormShow.h"
#include "platform/Clock.h"

namespace velmora {
struct MainFormProbe {
  static TPicturelist* List(TMainForm& Form) { return Form.Document.Picturelist.get(); }
  static uint32_t PageShownAt(TMainForm& Form) { return Form.Shown.PageShownAt; }
  static uint32_t TransitionStartedAt(TMainForm& Form) { return Form.Shown.TransitionStartedAt; }
  static ShowTimer& Timer1(TMainForm& Form) { return Form.show_->Timer1; }
  static QAction* MenuItem(TMainForm& Form, const char* Name) { return Form.MenuItem(Name); }
  static void CollectRendersAhead(TMainForm& Form, int Page) { Form.CollectRendersAhead(Page); }
};
}  // namespace velmora

using namespace velmora;

namespace {

constexpr int kPerPage = 4;
constexpr int kShowTime = 2000;
constexpr int kFade = 1000;
constexpr int kUniquePhotos = 8;
int gPages = 100;

// The calling thread's time on a CPU and its time waiting for one (runnable, not run),
// in ms, from the scheduler's own account: a late tick of a thread that had been idle is
// the scheduler's, one whose thread ran meanwhile was held up by our own work.
struct ThreadTimes {
  double running = 0, waiting = 0;
};
ThreadTimes ThisThreadTimes() {
  ThreadTimes t;
  if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
    unsigned long long run = 0, wait = 0;
    if (std::fscanf(f, "%llu %llu", &run, &wait) == 2) t = {double(run) / 1e6, double(wait) / 1e6};
    std::fclose(f);
  }
  return t;
}

// Looks at the GUI thread from outside while a page timer tick is overdue: every 2 ms from
// its due time until the tick comes, the thread's scheduler state (R running or waiting
// for a CPU, S asleep, D in the kernel's uninterruptible wait) and the system call it is
// in (7 poll, 202 futex, ...), counted. The GUI thread arms it after each tick.
class OverdueWatch {
 public:
  explicit OverdueWatch(pid_t Gui) : gui_(Gui), thread_([this] { Run(); }) {}
  ~OverdueWatch() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // The next tick is due InMs from now.
  void Arm(int64_t InMs) {
    const std::lock_guard<std::mutex> lock(mutex_);
    due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(0, InMs));
    armed_ = true;
    seen_.clear();
    wake_.notify_all();
  }
  // The tick came: what was seen since its due time, as "S poll 12, R - 3".
  QString Ticked() {
    const std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
    QStringList parts;
    for (const auto& [what, n] : seen_) parts << QString("%1 %2").arg(what).arg(n);
    seen_.clear();
    return parts.join(", ");
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || armed_; });
      if (stop_) return;
      const auto due = due_;
      if (wake_.wait_until(lock, due, [this, due] { return stop_ || !armed_ || due_ != due; })) continue;
      while (armed_ && !stop_ && due_ == due) {
        lock.unlock();
        const QString what = Look();
        lock.lock();
        if (armed_ && due_ == due) ++seen_[what];
        wake_.wait_for(lock, std::chrono::milliseconds(2), [this, due] { return stop_ || !armed_ || due_ != due; });
      }
    }
  }
  QString Look() const {
    const QString task = QString("/proc/self/task/%1/").arg(gui_);
    QFile stat(task + "stat"), call(task + "syscall");
    QString state = "?", number = "?";
    if (stat.open(QIODevice::ReadOnly)) {
      const QByteArray line = stat.readAll();
      const int close = line.lastIndexOf(')');
      if (close >= 0 && close + 2 < line.size()) state = QString(QChar(line[close + 2]));
    }
    if (call.open(QIODevice::ReadOnly)) {
      const QByteArray line = call.readAll().trimmed();
      number = QString::fromLatin1(line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' ')));
      if (number == "running") number = "-";
    }
    static const std::map<QString, QString> names{{"7", "poll"}, {"271", "ppoll"}, {"202", "futex"},
                                                  {"0", "read"}, {"1", "write"}, {"11", "munmap"},
                                                  {"9", "mmap"}, {"232", "epoll_wait"}};
    const auto name = names.find(number);
    return state + " " + (name != names.end() ? name->second : number);
  }

  pid_t gui_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::chrono::steady_clock::time_point due_;
  bool armed_ = false, stop_ = false;
  std::map<QString, int> seen_;
  std::thread thread_;
};

long PeakKb() {
  long kb = -1;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
    std::fclose(f);
  }
  return kb;
}

void Pump(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

void Shot(const char* Name) {
  const QString folder = qEnvironmentVariable("VELMORA_SHOW_SHOTS");
  if (folder.isEmpty() || !QGuiApplication::primaryScreen()) return;
  QDir().mkpath(folder);
  QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + Name + ".png");
}

void BM_ConductedShow(benchmark::State& state) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("Pictures"));
  const int pictures = gPages * kPerPage;
  std::fprintf(stderr, "making %d photos of 6000 x 4000 (%d distinct, copied)...\n", pictures, kUniquePhotos);
  std::vector<std::thread> makers;
  for (int t = 0; t < 4; ++t)
    makers.emplace_back([&, t] {
      for (int n = t; n < kUniquePhotos; n += 4)
        if (!bench::MakePhoto(n + 1, 6000, 4000).Image().save(dir.filePath("Pictures/u" + QString::number(n) + ".jpg"), "JPG", 90))
          std::abort();
    });
  for (std::thread& t : makers) t.join();
  // Copies, not links: every file is a picture of its own to the render cache.
  for (int n = 1; n <= pictures; ++n)
    if (!QFile::copy(dir.filePath("Pictures/u" + QString::number((n - 1) % kUniquePhotos) + ".jpg"),
                     dir.filePath("Pictures/p" + QString::number(n) + ".jpg")))
      std::abort();
  QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(pictures) + "\r\n";
  for (int n = 1; n <= pictures; ++n)
    text += "File" + QByteArray::number(n) + "=*rel*Pictures\\p" + QByteArray::number(n) + ".jpg\r\n";
  text += "[Pages]\r\nPageCount=" + QByteArray::number(gPages) + "\r\n";
  for (int p = 0; p < gPages; ++p) text += "PicCount" + QByteArray::number(p) + "=4\r\n";
  bench::WriteFixture(dir.filePath("show.alb"), text);

  bench::BenchWindow services{QSize(1920, 1080)};
  std::unique_ptr<TMainForm> window = services.Make(dir.path());
  window->show();
  window->OpenAlbum(dir.filePath("show.alb"));
  while (!(MainFormProbe::List(*window) && MainFormProbe::List(*window)->GetIdle() &&
           MainFormProbe::List(*window)->GetSelectedCount() > 0))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  TPicturelist& list = *MainFormProbe::List(*window);
  for (int p = 0; p < list.GetPageCount(); ++p) {
    list.GetPage(p)->ShowTime = kShowTime;
    list.GetPage(p)->TransitTime = kFade;
    list.GetPage(p)->Transitions = TTransitionSet::Range(trFade, trFade);
  }
  window->SetInfoMessages(false);
  Pump(200);

  for (auto _ : state) {
    // Each tick of the page timer against the time it was due at (its next due time less
    // its interval, read before the tick's page change sets a new interval).
    std::vector<double> lateness;
    ShowTimer& timer = MainFormProbe::Timer1(*window);
    const std::function<void()> turn = timer.OnTimer;
    // The changes later than the goal, by page, to tell a lasting fault from a passing one.
    QStringList late;
    // Where a late change lost its time: the tick itself came late (the GUI thread was
    // busy, or the timer woke late), or it waited for renders of its page not yet done.
    std::vector<double> wakeLate, renderWait;
    int depth = 0, nested = 0;
    // The GUI thread's times when the event loop last came back to the show's loop: what
    // it ran and waited for since, up to a tick, tells a busy thread from a late wake.
    ThreadTimes idle = ThisThreadTimes();
    std::vector<double> busyBefore, waitBefore;
    OverdueWatch watch(gettid());
    timer.OnTimer = [&] {
      const QString overdue = watch.Ticked();
      const uint32_t due = timer.DueAt() - uint32_t(timer.Interval());
      wakeLate.push_back(double(ElapsedMs(due, DefaultClock().Now())));
      const ThreadTimes now = ThisThreadTimes();
      busyBefore.push_back(now.running - idle.running);
      waitBefore.push_back(now.waiting - idle.waiting);
      const bool inside = depth > 0;
      if (inside) ++nested;
      ++depth;
      const uint32_t before = DefaultClock().Now();
      MainFormProbe::CollectRendersAhead(*window, list.PageOfPicture(list.GetSelectedIndex()) + 1);
      renderWait.push_back(double(ElapsedMs(before, DefaultClock().Now())));
      turn();
      if (timer.Armed()) watch.Arm(ElapsedMs(DefaultClock().Now(), timer.DueAt()));
      --depth;
      lateness.push_back(double(ElapsedMs(due, MainFormProbe::PageShownAt(*window))));
      if (lateness.back() > 16.7)
        late << QString("page %1: %2 ms (tick %3, renders %4; before the tick the GUI thread ran %5 ms and waited "
                        "%6 ms for a CPU since the loop's last return%7; seen while overdue: %8)")
                    .arg(list.PageOfPicture(list.GetSelectedIndex()) + 1)
                    .arg(lateness.back())
                    .arg(wakeLate.back())
                    .arg(renderWait.back())
                    .arg(busyBefore.back(), 0, 'f', 1)
                    .arg(waitBefore.back(), 0, 'f', 1)
                    .arg(inside ? ", inside a page change" : "")
                    .arg(overdue.isEmpty() ? "nothing" : overdue);
    };
    window->StartConductedShow(true, 0);
    if (timer.Armed()) watch.Arm(ElapsedMs(DefaultClock().Now(), timer.DueAt()));
    // Frames of the fades: the show's step hook runs after every frame.
    std::vector<uint32_t> frames;
    TTransitionStepEvent showHook = TransitionStepHook;
    TransitionStepHook = [&](QObject* Sender, bool& Abort) {
      frames.push_back(DefaultClock().Now());
      if (showHook) showHook(Sender, Abort);
    };
    // From the start of a page change to the first frame of its fade: the new page's
    // pictures, rendered ahead while the page before showed.
    std::vector<double> composing;
    std::vector<double> fps;
    long quarterPeak[4] = {-1, -1, -1, -1};
    int last = 0;
    while (last < gPages - 1) {
      // Waits for the show's events as the program's event loop does: a loop that polls
      // keeps the GUI thread running, and a loaded machine's scheduler then wakes it later
      // for the page timer than it wakes a thread that slept.
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      idle = ThisThreadTimes();
      const int page = list.PageOfPicture(list.GetSelectedIndex());
      if (page == last) continue;
      // The page change has run whole when the event it came with returns: its fade
      // played inside it.
      const uint32_t fadeStart = MainFormProbe::TransitionStartedAt(*window);
      composing.push_back(double(ElapsedMs(MainFormProbe::PageShownAt(*window), fadeStart)));
      std::vector<uint32_t> fade;
      for (uint32_t f : frames)
        if (ElapsedMs(fadeStart, f) >= 0) fade.push_back(f);
      if (fade.size() > 1)
        fps.push_back((fade.size() - 1) * 1000.0 / std::max<int64_t>(1, ElapsedMs(fade.front(), fade.back())));
      if (page == 1) Shot("show-fullscreen");
      for (int q = 0; q < 4; ++q)
        if (quarterPeak[q] < 0 && page >= (q + 1) * (gPages - 1) / 4) quarterPeak[q] = PeakKb();
      last = page;
      frames.clear();
    }
    window->acStopSlideShowExecute();
    timer.OnTimer = turn;
    // The first change follows a page nobody rendered ahead: it is named apart.
    const double firstLate = lateness.empty() ? 0 : lateness.front();
    std::sort(lateness.begin(), lateness.end());
    std::sort(fps.begin(), fps.end());
    std::sort(composing.begin(), composing.end());
    if (!composing.empty())
      std::printf("page change to its fade: worst %.0f ms, median %.0f ms\n", composing.back(),
                  composing[composing.size() / 2]);
    const double worst = lateness.empty() ? 0 : lateness.back();
    const double median = lateness.empty() ? 0 : lateness[lateness.size() / 2];
    state.counters["late_worst_ms"] = worst;
    state.counters["late_median_ms"] = median;
    state.counters["fps_min"] = fps.empty() ? 0 : fps.front();
    state.counters["fps_median"] = fps.empty() ? 0 : fps[fps.size() / 2];
    state.counters["peak_half_MB"] = quarterPeak[1] / 1024.0;
    state.counters["peak_end_MB"] = PeakKb() / 1024.0;
    std::printf("%d pages, %zu page changes: late by worst %.1f ms, median %.1f ms, 95th %.1f ms, the first %.1f ms"
                " (goal <= 16.7 ms)\n",
                gPages, lateness.size(), worst, median,
                lateness.empty() ? 0 : lateness[std::min(lateness.size() - 1, lateness.size() * 95 / 100)], firstLate);
    if (!late.isEmpty()) std::printf("late: %s\n", qPrintable(late.join(", ")));
    std::sort(wakeLate.begin(), wakeLate.end());
    std::sort(renderWait.begin(), renderWait.end());
    if (!wakeLate.empty())
      std::printf("ticks late by worst %.0f ms, median %.0f ms; waits for renders ahead worst %.0f ms, median %.0f ms;"
                  " ticks inside a page change %d\n",
                  wakeLate.back(), wakeLate[wakeLate.size() / 2], renderWait.back(), renderWait[renderWait.size() / 2],
                  nested);
    std::printf("fade frame rate: lowest %.1f, median %.1f frames/s (goal >= 50)\n", fps.empty() ? 0 : fps.front(),
                fps.empty() ? 0 : fps[fps.size() / 2]);
    std::printf("peak memory after each quarter of the pages: %.0f, %.0f, %.0f, %.0f MB\n", quarterPeak[0] / 1024.0,
                quarterPeak[1] / 1024.0, quarterPeak[2] / 1024.0, PeakKb() / 1024.0);
  }
}
BENCHMARK(BM_ConductedShow)->Iterations(1)->Unit(benchmark::kSecond);

// The host window of a windowed show and the player bar, for the eye.
void BM_WindowedShowShots(benchmark::State& state) {
  if (qEnvironmentVariable("VELMORA_SHOW_SHOTS").isEmpty()) {
    state.SkipWithError("set VELMORA_SHOW_SHOTS to take the screen grabs");
    return;
  }
  for (auto _ : state) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Pictures"));
    QByteArray text = "[Pictures]\r\nNumber=3\r\n";
    for (int n = 1; n <= 3; ++n) {
      if (!bench::MakePhoto(n, 1600, 1200).Image().save(dir.filePath("Pictures/p" + QString::number(n) + ".jpg"), "JPG", 90))
        std::abort();
      text += "File" + QByteArray::number(n) + "=*rel*Pictures\\p" + QByteArray::number(n) + ".jpg\r\nDesc" +
              QByteArray::number(n) + "=The harbour, morning " + QByteArray::number(n) + "\r\n";
    }
    text += "[Pages]\r\nPageCount=2\r\nPicCount0=1\r\nTitle0=Harbour\r\nPicCount1=2\r\nTitle1=Boats\r\n";
    bench::WriteFixture(dir.filePath("w.alb"), text);
    bench::BenchWindow services{QSize(1920, 1080)};
    std::unique_ptr<TMainForm> window = services.Make(dir.path());
    window->setGeometry(200, 150, 1000, 700);
    window->show();
    window->OpenAlbum(dir.filePath("w.alb"));
    while (!(MainFormProbe::List(*window) && MainFormProbe::List(*window)->GetIdle()))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    window->SetInfoMessages(false);
    Pump(500);
    Shot("window-before");
    window->StartConductedShow(false, 0);
    Pump(1500);
    Shot("show-windowed");
    window->PauseSlideShow();
    Pump(300);
    window->acStopSlideShowExecute();
    Pump(500);
    Shot("window-after");
  }
}
BENCHMARK(BM_WindowedShowShots)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i)
    if (const int n = std::atoi(argv[i]); n >= 2) gPages = n;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
