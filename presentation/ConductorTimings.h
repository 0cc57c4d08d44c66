#pragma once
// The arithmetic of the slide-show conductor, free of widgets: the texts of its grid and
// reading them back, the music events of a music list, fitting show times to the lengths
// of the music, the rehearsal's clock, and the music list dialog's table.
//
// Times are milliseconds. A show time is the time a page stands; it is never 0 or below
// (a page that stood no time would be skipped by the show's timer), so every place that
// computes or reads one falls back to the default instead.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "album/AlbumSettings.h"
#include "foundations/TransitionTypes.h"

namespace velmora {

class TPicturelist;

constexpr int kDefaultShowTime = 8000;
constexpr int kDefaultTransitTime = 3000;

// Ms when it is a usable show time, else the default.
inline int SaneShowTime(int64_t Ms) { return Ms > 0 && Ms <= INT32_MAX ? int(Ms) : kDefaultShowTime; }

// ---------------------------------------------------------------- grid texts
// The enabled kinds of a set, ascending, joined by ", " ("1, 5, 12"; "" for none).
QString TransitionKindsText(TTransitionSet Set);
// The set of a comma-separated list of kind numbers; entries that are no kind (not a
// number, or outside 0..12) are dropped.
TTransitionSet ParseTransitionKinds(const QString& Text);
// The set of the given kinds, keeping only the thirteen the transitions know.
TTransitionSet TransitionSetOfKinds(const std::vector<int>& Kinds);
// A show time typed into the grid: a positive whole number, else the default.
int ParseShowTime(const QString& Text);
// A transition time typed into the grid: a whole number, else the default (0 or less
// plays no transition).
int ParseTransitTime(const QString& Text);

// The values of one page as the conductor edits them.
struct PageTiming {
  int ShowTime = kDefaultShowTime;
  int TransitTime = kDefaultTransitTime;
  TTransitionSet Transitions;
  bool operator==(const PageTiming&) const = default;
};
std::vector<PageTiming> TimingsOf(const TPicturelist& List);
std::vector<int> ShowTimesOf(const TPicturelist& List);
// Writes Timings back to the pages; nothing when the page count is not theirs (the album
// changed meanwhile).
bool ApplyTimings(TPicturelist& List, const std::vector<PageTiming>& Timings);

// One page row of the grid: its show time, enabled kinds and transition time as texts.
struct TimingRow {
  QString ShowTime, Kinds, TransitTime;
};
TimingRow RowOf(const PageTiming& Timing);
PageTiming TimingOfRow(const TimingRow& Row);

// ---------------------------------------------------------------- music
// The 0-based page where an entry starts; a start before the first page is the first page.
inline int StartPageOf(const MusicEntry& Entry) { return Entry.StartPage > 0 ? Entry.StartPage : 0; }
// The entry whose music plays on Page: the greatest start page not after it, the first in
// list order among equal ones; -1 for none.
int MusicEntryFor(const TMusicList& List, int Page);
// Where the music of an entry starting at StartPage stands when Page begins: the show
// times of the pages from its start page up to the one before Page.
int64_t MusicOffsetAt(const std::vector<int>& ShowTimes, int StartPage, int Page);
// Show times at the end of every page, summed from the first.
std::vector<int64_t> PageEnds(const std::vector<int>& ShowTimes);
// The page ends along a music that starts at StartPage: for every page from there, its
// end counted from the music's start, as long as it lies below Length.
std::vector<int64_t> MusicTicks(const std::vector<int>& ShowTimes, int StartPage, int64_t Length);

// The music column: for every page the text of its cell ("Start of 2", "Stop of 1 Start
// of 2") and whether its music is faded out (it plays on up to the next start).
// Lengths[m] is entry m's length (0 when it could not be measured).
struct MusicEvents {
  std::vector<QString> Cells;
  std::vector<bool> MusicFade;
};
MusicEvents ComputeMusicEvents(const std::vector<int>& ShowTimes, const TMusicList& List,
                               const std::vector<int64_t>& Lengths);

// Fitting show times to the music. Lengths[m] is entry m's length, none when its file
// does not exist. With AllowChange the pages are first shared out among the entries in
// list order by their lengths, moving their start pages; then (both ways) the pages from
// one start to the next get the music's length plus Pause, spread evenly.
struct MusicFit {
  std::vector<int> ShowTimes;
  TMusicList List;
  // Empty when the fit is complete and is to be committed; else the message to show (the
  // times computed up to it stay uncommitted).
  QString Message;
};
// Total ms shared among Count pages so that their times add up to it: every page gets
// Total div Count and the last Total mod Count pages one more. No length (0 or less) gives
// every page the default; a Total below Count cannot be shared (a page stands 1 ms at the
// least): none.
std::optional<std::vector<int>> SplitMusicTime(int64_t Total, int Count);
MusicFit FitToMusic(std::vector<int> ShowTimes, TMusicList List, const std::vector<std::optional<int64_t>>& Lengths,
                    bool AllowChange, int Pause);
QString MissingMusicMessage(const QString& File);

// ---------------------------------------------------------------- rehearsal
enum class RehearsalKind { PageTimings, TransitionTimings };

// The clock of a rehearsal. Page timings: the user clicks "Next Page" at each page
// change; the page left gets the time it stood. Transition timings: the pages turn by
// their show times and the user clicks "Trans. Stop" when a transition would end; the page
// shown gets the time since it began. Times are readings of the platform clock.
class RehearsalClock {
 public:
  RehearsalClock(RehearsalKind Kind, int StartPage, std::vector<PageTiming> Timings, uint32_t Now);

  RehearsalKind Kind() const { return kind_; }
  int Page() const { return page_; }
  int PageCount() const { return int(timings_.size()); }
  bool LastPage() const { return page_ + 1 >= PageCount(); }
  bool Running() const { return running_; }
  uint32_t PageStart() const { return pageStart_; }
  const std::vector<PageTiming>& Timings() const { return timings_; }
  std::vector<int> ShowTimes() const;
  // Ms the current page has stood at Now.
  int64_t Elapsed(uint32_t Now) const;

  // Page timings, "Next Page" at Now: the page left gets its time and the next page
  // begins; on the last page the rehearsal stops instead. True when a page was turned.
  bool NextPage(uint32_t Now);
  // Transition timings: the show turned to Page at Now (its transition begins).
  void PageShown(int Page, uint32_t Now);
  // Transition timings: the page turn is due at Now (the page has stood its show time);
  // false on the last page.
  bool TurnDue(uint32_t Now) const;
  // Transition timings, "Trans. Stop" at Now: the current page's transition time.
  void TransitionStop(uint32_t Now);
  // Ends the rehearsal; with page timings the current page gets the time it stood.
  void Stop(uint32_t Now);

 private:
  RehearsalKind kind_;
  int page_;
  std::vector<PageTiming> timings_;
  uint32_t pageStart_;
  bool running_ = true;
};

// ---------------------------------------------------------------- the music list table
// One data row of the music list dialog: its start page (1-based, as typed), file name
// and folder (with its trailing separator).
struct MusicRow {
  QString StartPage, FileName, Folder;
  bool operator==(const MusicRow&) const = default;
};
// The rows of a list; one empty row for an empty list (the table always has a data row).
std::vector<MusicRow> RowsOfList(const TMusicList& List);
// Adds File with the proposed start page: into the empty first row, else as a new row.
void AddMusicRow(std::vector<MusicRow>& Rows, const QString& File, int ProposedPage);
// Removes row Index (0-based data row): the rows below move up; the only row is emptied.
void RemoveMusicRow(std::vector<MusicRow>& Rows, int Index);
// The list the rows describe: every row with a start page, sorted by start page; a start
// page that is no number is page 1, one before page 1 is page 1.
TMusicList ListOfRows(const std::vector<MusicRow>& Rows);

}  // namespace velmora
