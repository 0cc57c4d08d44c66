#pragma once
// The arithmetic of slide shows, kept apart from the windows so that it runs as tables:
// page intervals, the music that a page change starts or lets go on, where resumed music
// picks up, and the fade of the master volume over a page.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "album/AlbumSettings.h"

namespace velmora {

// A page whose show time is not above 0 shows this long (a page's own default), and the
// show waits this long at its end when it does not loop (the page timer's design value).
constexpr int kDefaultPageShowTime = 8000;
constexpr int kEndOfShowInterval = 10000;
// The fade's tick.
constexpr int kFadeTickMs = 100;

// The show time of a page, with the default for a time that is not above 0.
int EffectiveShowTime(int ShowTime);

// The interval after which the page after Current turns: that page's show time; at the
// last page page 1's when the show loops, else the end-of-show wait.
int NextPageInterval(const std::vector<int>& ShowTimes, int Current, bool Loop);

// A start page clamped into the album: below 0 (a start page "0" or less in a file or a
// typed cell) starts at the first page.
int ClampStartPage(int Page, int PageCount);

// What a page change does with the music.
struct MusicStepInput {
  const TMusicList* List = nullptr;
  int Page = 0;
  bool PlayMusic = false;  // "Play music if available"
  QString PlayerFile;
  bool PlayerPlaying = false;
  bool PlayerStopped = false;  // a file is loaded and stands still
  int64_t Position = 0;
  int64_t Length = 0;
};
enum class MusicAction {
  None,
  // Stop and close the player and load File; open and play it when PlayMusic.
  Switch,
  // Play the loaded, stopped file on from where it stands.
  PlayOn,
};
struct MusicStep {
  MusicAction Action = MusicAction::None;
  QString File;
  bool Play = false;
  bool operator==(const MusicStep&) const = default;
};
MusicStep MusicAtPageChange(const MusicStepInput& In);

// The entry that covers Page when a show resumes there: the one with the greatest start
// page not after it (the first in list order among equals), and the position in it: the
// show times from its start page up to the page before Page. MIDI starts from its
// beginning. None without such an entry.
struct ResumeMusic {
  QString File;
  int64_t Position = 0;
  bool operator==(const ResumeMusic&) const = default;
};
std::optional<ResumeMusic> MusicForResume(const TMusicList& List, int Page, const std::vector<int>& ShowTimes);
// A resume position inside the music: a show time sum beyond its end plays nothing more.
int64_t ClampMusicPosition(int64_t Position, int64_t Length);

// The sum of the show times of the pages before entry Index's start page; -1 for an index
// outside the list or a start page outside the album.
int64_t MusicStartTime(const TMusicList& List, int Index, const std::vector<int>& ShowTimes);

// The fade of a marked page: FadeTicks ticks over its show time; the level keeps while
// the tick is not past half of them and then falls to silence. The fall runs over
// half - 2 ticks, at least one, so that short pages fade too and the level never leaves
// 0 .. Level.
int FadeTicksFor(int ShowTimeMs);
// The level at tick Tick (0 for the first, 100 ms after the page was shown); none while
// the volume keeps.
std::optional<int> FadeLevel(int FadeTicks, int Tick, int Level);

}  // namespace velmora
