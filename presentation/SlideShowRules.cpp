#include "presentation/SlideShowRules.h"

#include <algorithm>

#include "platform/Rounding.h"

namespace velmora {

int EffectiveShowTime(int ShowTime) { return ShowTime > 0 ? ShowTime : kDefaultPageShowTime; }

int NextPageInterval(const std::vector<int>& ShowTimes, int Current, bool Loop) {
  const int count = int(ShowTimes.size());
  if (Current + 1 < count && Current + 1 >= 0) return EffectiveShowTime(ShowTimes[size_t(Current + 1)]);
  if (Loop && count > 0) return EffectiveShowTime(ShowTimes[0]);
  return kEndOfShowInterval;
}

int ClampStartPage(int Page, int PageCount) {
  if (PageCount <= 0) return 0;
  return std::clamp(Page, 0, PageCount - 1);
}

MusicStep MusicAtPageChange(const MusicStepInput& In) {
  if (In.List) {
    for (const MusicEntry& e : *In.List) {
      if (std::max(e.StartPage, 0) != In.Page) continue;
      if (e.File == In.PlayerFile && In.PlayerPlaying) return {};
      return {MusicAction::Switch, e.File, In.PlayMusic};
    }
  }
  if (In.PlayMusic && In.PlayerStopped && In.Position != In.Length) return {MusicAction::PlayOn, In.PlayerFile, true};
  return {};
}

std::optional<ResumeMusic> MusicForResume(const TMusicList& List, int Page, const std::vector<int>& ShowTimes) {
  const MusicEntry* best = nullptr;
  for (const MusicEntry& e : List) {
    const int start = std::max(e.StartPage, 0);
    if (start > Page) continue;
    if (!best || start > std::max(best->StartPage, 0)) best = &e;
  }
  if (!best) return std::nullopt;
  ResumeMusic r{best->File, 0};
  const QString upper = best->File.toUpper();
  if (upper.endsWith(".MID") || upper.endsWith(".MIDI")) return r;
  for (int p = std::max(best->StartPage, 0); p < Page && p < int(ShowTimes.size()); ++p)
    r.Position += EffectiveShowTime(ShowTimes[size_t(p)]);
  return r;
}

int64_t ClampMusicPosition(int64_t Position, int64_t Length) {
  return std::clamp<int64_t>(Position, 0, std::max<int64_t>(Length, 0));
}

int64_t MusicStartTime(const TMusicList& List, int Index, const std::vector<int>& ShowTimes) {
  if (Index < 0 || Index >= int(List.size()) || ShowTimes.empty()) return -1;
  const int start = std::max(List[size_t(Index)].StartPage, 0);
  if (start >= int(ShowTimes.size())) return -1;
  int64_t sum = 0;
  for (int p = 0; p < start; ++p) sum += EffectiveShowTime(ShowTimes[size_t(p)]);
  return sum;
}

int FadeTicksFor(int ShowTimeMs) { return std::max(3, ShowTimeMs / kFadeTickMs); }

std::optional<int> FadeLevel(int FadeTicks, int Tick, int Level) {
  const int half = FadeTicks / 2;
  if (Tick <= half) return std::nullopt;
  const int fall = std::max(half - 2, 1);
  const int level = Round((1.0 - double(Tick - half) / fall) * Level);
  return std::clamp(level, 0, std::max(Level, 0));
}

}  // namespace velmora
