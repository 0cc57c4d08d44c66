#include "page/PageTransition.h"

#include <algorithm>
#include <vector>

namespace velmora {

PageTransitionSet PageTransitionFor(const PageTransitionInput& In) {
  if (In.ShowPlaying && In.Rehearsing) return {TTransitionSet::Range(trLeftRight, trLeftRight), In.PageTransitTime};
  if (In.ShowPlaying || In.Rehearsing) return {In.PageTransitions, In.PageTransitTime};
  return {In.AlbumTransitions, In.AlbumTransitTime};
}

TTransitions ChoosePageTransition(const PageTransitionInput& In, Rng& Random) {
  if (!In.TransitionsShown) return trNone;
  const PageTransitionSet choice = PageTransitionFor(In);
  if (choice.Time <= 0) return trNone;
  // Only the thirteen kinds count: a stored set may carry any bits.
  std::vector<TTransitions> kinds;
  for (int k = 0; k < TransitionKindCount; ++k)
    if (choice.Set.Contains(TTransitions(k))) kinds.push_back(TTransitions(k));
  if (kinds.empty()) return trNone;
  const int drawn = Random.Random(int(kinds.size()));
  return kinds[size_t(std::clamp(drawn, 0, int(kinds.size()) - 1))];
}

}  // namespace velmora
