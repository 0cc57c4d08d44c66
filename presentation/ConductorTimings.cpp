#include "presentation/ConductorTimings.h"

#include <algorithm>

#include "album/Picturelist.h"
#include "platform/Clock.h"
#include "platform/Rounding.h"

namespace velmora {

namespace {

std::optional<int> WholeNumber(const QString& Text) {
  bool ok = false;
  const int value = Text.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace

// ---------------------------------------------------------------- grid texts

QString TransitionKindsText(TTransitionSet Set) {
  QStringList kinds;
  for (int k = 0; k < TransitionKindCount; ++k)
    if (Set.Contains(TTransitions(k))) kinds << QString::number(k);
  return kinds.join(QStringLiteral(", "));
}

TTransitionSet TransitionSetOfKinds(const std::vector<int>& Kinds) {
  TTransitionSet set;
  for (int k : Kinds)
    if (k >= 0 && k < TransitionKindCount) set.Include(TTransitions(k));
  return set;
}

TTransitionSet ParseTransitionKinds(const QString& Text) {
  std::vector<int> kinds;
  for (const QString& entry : Text.split(','))
    if (const std::optional<int> k = WholeNumber(entry)) kinds.push_back(*k);
  return TransitionSetOfKinds(kinds);
}

int ParseShowTime(const QString& Text) {
  const std::optional<int> ms = WholeNumber(Text);
  return ms ? SaneShowTime(*ms) : kDefaultShowTime;
}

int ParseTransitTime(const QString& Text) { return WholeNumber(Text).value_or(kDefaultTransitTime); }

std::vector<PageTiming> TimingsOf(const TPicturelist& List) {
  std::vector<PageTiming> timings;
  timings.reserve(size_t(List.GetPageCount()));
  for (int i = 0; i < List.GetPageCount(); ++i) {
    const TPage& page = *List.GetPage(i);
    timings.push_back({page.ShowTime, page.TransitTime, page.Transitions});
  }
  return timings;
}

std::vector<int> ShowTimesOf(const TPicturelist& List) {
  std::vector<int> times;
  for (int i = 0; i < List.GetPageCount(); ++i) times.push_back(List.GetPage(i)->ShowTime);
  return times;
}

bool ApplyTimings(TPicturelist& List, const std::vector<PageTiming>& Timings) {
  if (int(Timings.size()) != List.GetPageCount()) return false;
  for (int i = 0; i < List.GetPageCount(); ++i) {
    TPage& page = *List.GetPage(i);
    page.ShowTime = Timings[size_t(i)].ShowTime;
    page.TransitTime = Timings[size_t(i)].TransitTime;
    page.Transitions = Timings[size_t(i)].Transitions;
  }
  return true;
}

TimingRow RowOf(const PageTiming& Timing) {
  return {QString::number(Timing.ShowTime), TransitionKindsText(Timing.Transitions),
          QString::number(Timing.TransitTime)};
}

PageTiming TimingOfRow(const TimingRow& Row) {
  return {ParseShowTime(Row.ShowTime), ParseTransitTime(Row.TransitTime), ParseTransitionKinds(Row.Kinds)};
}

// ---------------------------------------------------------------- music

int MusicEntryFor(const TMusicList& List, int Page) {
  int found = -1;
  for (int m = 0; m < int(List.size()); ++m) {
    const int start = StartPageOf(List[size_t(m)]);
    if (start > Page) continue;
    if (found < 0 || start > StartPageOf(List[size_t(found)])) found = m;
  }
  return found;
}

int64_t MusicOffsetAt(const std::vector<int>& ShowTimes, int StartPage, int Page) {
  int64_t sum = 0;
  for (int p = std::max(StartPage, 0); p < Page && p < int(ShowTimes.size()); ++p) sum += ShowTimes[size_t(p)];
  return sum;
}

std::vector<int64_t> PageEnds(const std::vector<int>& ShowTimes) {
  std::vector<int64_t> ends;
  ends.reserve(ShowTimes.size());
  int64_t sum = 0;
  for (int t : ShowTimes) ends.push_back(sum += t);
  return ends;
}

std::vector<int64_t> MusicTicks(const std::vector<int>& ShowTimes, int StartPage, int64_t Length) {
  const std::vector<int64_t> ends = PageEnds(ShowTimes);
  const int start = std::max(StartPage, 0);
  const int64_t origin = start > 0 && start <= int(ends.size()) ? ends[size_t(start - 1)] : 0;
  std::vector<int64_t> ticks;
  for (int j = start; j < int(ends.size()); ++j)
    if (ends[size_t(j)] - origin < Length) ticks.push_back(ends[size_t(j)] - origin);
  return ticks;
}

MusicEvents ComputeMusicEvents(const std::vector<int>& ShowTimes, const TMusicList& List,
                               const std::vector<int64_t>& Lengths) {
  const int pages = int(ShowTimes.size());
  MusicEvents events;
  events.Cells.assign(size_t(pages), QString());
  events.MusicFade.assign(size_t(pages), false);
  const int last = pages - 1;
  for (int m = 0; m < int(List.size()); ++m) {
    const int s = StartPageOf(List[size_t(m)]);
    if (s < pages) events.Cells[size_t(s)] = QStringLiteral("Start of ") + QString::number(m + 1);
  }
  for (int m = 0; m < int(List.size()); ++m) {
    const int s = StartPageOf(List[size_t(m)]);
    if (s >= pages) continue;
    const int64_t length = m < int(Lengths.size()) ? Lengths[size_t(m)] : 0;
    int i = s;
    int64_t f = ShowTimes[size_t(s)];
    while (f < length) {
      if (i == last || !events.Cells[size_t(i + 1)].isEmpty()) break;
      ++i;
      f += ShowTimes[size_t(i)];
    }
    if (f >= length) {
      QString& cell = events.Cells[size_t(i)];
      cell = QStringLiteral("Stop of ") + QString::number(m + 1) + ' ' + cell;
    } else if (i != last && !events.Cells[size_t(i + 1)].isEmpty()) {
      // The music would run into the next one: it is faded out on its last page.
      events.MusicFade[size_t(i)] = true;
    }
  }
  return events;
}

QString MissingMusicMessage(const QString& File) {
  return QStringLiteral("File ") + File + QStringLiteral(" does not exist. Update your musiclist.");
}

std::optional<std::vector<int>> SplitMusicTime(int64_t Total, int Count) {
  if (Count <= 0) return std::vector<int>();
  // Music of no length (one that could not be measured) gives nothing to fit to.
  if (Total <= 0) return std::vector<int>(size_t(Count), kDefaultShowTime);
  if (Total < Count) return std::nullopt;
  const int64_t each = Total / Count, rest = Total % Count;
  std::vector<int> times(size_t(Count), SaneShowTime(each));
  // The milliseconds left over go to the last pages, one each.
  for (int p = Count - int(rest); p < Count; ++p) times[size_t(p)] = SaneShowTime(each + 1);
  return times;
}

MusicFit FitToMusic(std::vector<int> ShowTimes, TMusicList List, const std::vector<std::optional<int64_t>>& Lengths,
                    bool AllowChange, int Pause) {
  const MusicFit unchanged{ShowTimes, List, QString()};
  // A fit that stops half way leaves the grid as it was, so that no half-fitted times
  // are committed by a later click.
  auto fail = [&unchanged](const QString& Message) {
    MusicFit result = unchanged;
    result.Message = Message;
    return result;
  };
  const QString noMusic = QStringLiteral("No Music Items found");
  const int pages = int(ShowTimes.size());
  if (pages == 0) return fail(noMusic);
  const int last = pages - 1;
  auto lengthOf = [&Lengths](int m) { return m < int(Lengths.size()) ? Lengths[size_t(m)] : std::nullopt; };

  if (AllowChange) {
    if (List.empty()) return fail(noMusic);
    std::vector<int64_t> len;
    int64_t total = 0;
    for (int m = 0; m < int(List.size()); ++m) {
      const std::optional<int64_t> l = lengthOf(m);
      if (!l) return fail(MissingMusicMessage(List[size_t(m)].File));
      len.push_back(*l + Pause);
      total += len.back();
    }
    const int average = Round(double(total) / pages);
    int b = 0;
    for (int m = 0; m < int(List.size()); ++m) {
      List[size_t(m)].StartPage = b;
      int d = 0;
      while (len[size_t(m)] >= int64_t(d) * average && b + d < last) {
        ShowTimes[size_t(b + d)] = SaneShowTime(average);
        ++d;
      }
      b = std::min(b + d, last);
    }
  }

  auto startsAt = [&List](int page) {
    for (int m = 0; m < int(List.size()); ++m)
      if (StartPageOf(List[size_t(m)]) == page) return m;
    return -1;
  };
  int a = 0;
  while (a <= last && startsAt(a) < 0) ++a;
  // A music starting on the last page is found too: a one-page album fits its music.
  if (a > last) return fail(noMusic);
  while (a <= last) {
    const int m = startsAt(a);
    int end = a + 1;
    while (end <= last && startsAt(end) < 0) ++end;
    const std::optional<int64_t> l = lengthOf(m);
    if (!l) return fail(MissingMusicMessage(List[size_t(m)].File));
    const int64_t total = *l + Pause;
    const int count = end - a;
    const std::optional<std::vector<int>> times = SplitMusicTime(total, count);
    if (!times)
      return fail(QStringLiteral("The music %1 lasts %2 ms with the pause: too short for its %3 pages, which stand "
                                 "1 ms each at the least.")
                      .arg(List[size_t(m)].File)
                      .arg(total)
                      .arg(count));
    std::copy(times->begin(), times->end(), ShowTimes.begin() + a);
    a = end;
  }
  return {std::move(ShowTimes), std::move(List), QString()};
}

// ---------------------------------------------------------------- rehearsal

RehearsalClock::RehearsalClock(RehearsalKind Kind, int StartPage, std::vector<PageTiming> Timings, uint32_t Now)
    : kind_(Kind),
      page_(std::clamp(StartPage, 0, std::max(int(Timings.size()) - 1, 0))),
      timings_(std::move(Timings)),
      pageStart_(Now),
      running_(!timings_.empty()) {}

std::vector<int> RehearsalClock::ShowTimes() const {
  std::vector<int> times;
  for (const PageTiming& t : timings_) times.push_back(t.ShowTime);
  return times;
}

int64_t RehearsalClock::Elapsed(uint32_t Now) const { return ElapsedMs(pageStart_, Now); }

bool RehearsalClock::NextPage(uint32_t Now) {
  if (!running_ || kind_ != RehearsalKind::PageTimings) return false;
  if (LastPage()) {
    Stop(Now);
    return false;
  }
  timings_[size_t(page_)].ShowTime = SaneShowTime(Elapsed(Now));
  ++page_;
  pageStart_ = Now;
  return true;
}

void RehearsalClock::PageShown(int Page, uint32_t Now) {
  if (!running_ || Page < 0 || Page >= PageCount()) return;
  page_ = Page;
  pageStart_ = Now;
}

bool RehearsalClock::TurnDue(uint32_t Now) const {
  return running_ && kind_ == RehearsalKind::TransitionTimings && !LastPage() &&
         Elapsed(Now) >= timings_[size_t(page_)].ShowTime;
}

void RehearsalClock::TransitionStop(uint32_t Now) {
  if (!running_ || kind_ != RehearsalKind::TransitionTimings) return;
  timings_[size_t(page_)].TransitTime = int(std::clamp<int64_t>(Elapsed(Now), 0, INT32_MAX));
}

void RehearsalClock::Stop(uint32_t Now) {
  if (!running_) return;
  if (kind_ == RehearsalKind::PageTimings) timings_[size_t(page_)].ShowTime = SaneShowTime(Elapsed(Now));
  running_ = false;
}

// ---------------------------------------------------------------- the music list table

namespace {

MusicRow RowOfFile(const QString& File, const QString& StartPage) {
  const int slash = File.lastIndexOf('/');
  return {StartPage, File.mid(slash + 1), File.left(slash + 1)};
}

}  // namespace

std::vector<MusicRow> RowsOfList(const TMusicList& List) {
  std::vector<MusicRow> rows;
  for (const MusicEntry& e : List) rows.push_back(RowOfFile(e.File, QString::number(StartPageOf(e) + 1)));
  if (rows.empty()) rows.emplace_back();
  return rows;
}

void AddMusicRow(std::vector<MusicRow>& Rows, const QString& File, int ProposedPage) {
  if (Rows.empty()) Rows.emplace_back();
  if (!Rows.front().StartPage.isEmpty()) Rows.emplace_back();
  Rows.back() = RowOfFile(File, QString::number(ProposedPage));
}

void RemoveMusicRow(std::vector<MusicRow>& Rows, int Index) {
  if (Index < 0 || Index >= int(Rows.size())) return;
  if (Rows.size() > 1)
    Rows.erase(Rows.begin() + Index);
  else
    Rows.front() = MusicRow{};
}

TMusicList ListOfRows(const std::vector<MusicRow>& Rows) {
  TMusicList list;
  for (const MusicRow& row : Rows) {
    if (row.StartPage.isEmpty()) continue;
    const int page = WholeNumber(row.StartPage).value_or(1);
    list.push_back({row.Folder + row.FileName, std::max(page - 1, 0)});
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const MusicEntry& a, const MusicEntry& b) { return a.StartPage < b.StartPage; });
  return list;
}

}  // namespace velmora
