#pragma once
// The picture transition kinds and sets of them. Sets are stored in album files as a bit
// mask (bit n = kind n), so the numbering must never change.
#include <cstdint>

namespace velmora {

enum TTransitions : uint8_t {
  trNone = 0,
  trTopBottom = 1,
  trBottomTop = 2,
  trRightLeft = 3,
  trLeftRight = 4,
  trFade = 5,
  trRandomPix = 6,
  trRandomBlocks = 7,
  trRectOut = 8,
  trRectIn = 9,
  trPaintDrop = 10,
  trSpotFade = 11,
  trZoomFade = 12,
};

constexpr int TransitionKindCount = 13;

class TTransitionSet {
 public:
  constexpr TTransitionSet() = default;
  static constexpr TTransitionSet FromMask(uint32_t mask) {
    TTransitionSet s;
    s.bits_ = uint16_t(mask & AllKindsMask);
    return s;
  }
  // The kinds first..last, both included.
  static constexpr TTransitionSet Range(int first, int last) {
    TTransitionSet s;
    for (int k = first; k <= last; ++k) s.Include(TTransitions(k));
    return s;
  }
  constexpr uint16_t Mask() const { return bits_; }
  constexpr bool Contains(TTransitions kind) const { return kind < TransitionKindCount && (bits_ >> kind) & 1u; }
  constexpr void Include(TTransitions kind) { if (kind < TransitionKindCount) bits_ |= uint16_t(1u << kind); }
  constexpr void Exclude(TTransitions kind) { if (kind < TransitionKindCount) bits_ &= uint16_t(~(1u << kind)); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const TTransitionSet&) const = default;

  static constexpr uint32_t AllKindsMask = (1u << TransitionKindCount) - 1;

 private:
  uint16_t bits_ = 0;
};

}  // namespace velmora
