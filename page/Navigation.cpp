#include "page/Navigation.h"

#include <algorithm>

namespace velmora {

int NextPictureTarget(int Count, int Selected) {
  if (Selected < 0 || Selected >= Count - 1) return -1;
  return Selected + 1;
}

int PreviousPictureTarget(int Count, int Selected) {
  if (Selected <= 0 || Selected >= Count) return -1;
  return Selected - 1;
}

int FirstPictureTarget(int Count) { return Count > 0 ? 0 : -1; }

int LastPictureTarget(int Count) { return Count > 0 ? Count - 1 : -1; }

int PageTurnTarget(const std::vector<int>& PagePictureCounts, int Selected, bool Forward) {
  if (Selected < 0) return -1;
  int first = 0;
  int page = -1;
  std::vector<int> firsts;
  firsts.reserve(PagePictureCounts.size());
  for (size_t p = 0; p < PagePictureCounts.size(); ++p) {
    firsts.push_back(first);
    const int count = std::max(PagePictureCounts[p], 0);
    if (page < 0 && Selected >= first && Selected < first + count) page = int(p);
    first += count;
  }
  if (page < 0) return -1;
  if (Forward) {
    // An empty page holds no picture to show: the turn goes to the next one that has.
    for (size_t p = size_t(page) + 1; p < PagePictureCounts.size(); ++p)
      if (PagePictureCounts[p] > 0) return firsts[p];
    return -1;
  }
  for (int p = page - 1; p >= 0; --p)
    if (PagePictureCounts[size_t(p)] > 0) return firsts[size_t(p)];
  return -1;
}

int ScrollAheadTarget(int Count, int Index, int Places) {
  if (Count <= 0) return -1;
  return std::clamp(Index + Places, 0, Count - 1);
}

int ScrollBehindTarget(int Index, int Places) { return std::max(Index - Places, 0); }

std::optional<PictureMove> MovePictureStep(int Count, int Selected, bool Up) {
  if (Selected < 0 || Selected >= Count) return std::nullopt;
  if (Up) {
    if (Selected == 0) return std::nullopt;
    const int to = Selected - 1;
    return PictureMove{Selected, to, to, to >= 3 ? to - 3 : to};
  }
  if (Selected >= Count - 1) return std::nullopt;
  const int to = Selected + 1;
  return PictureMove{Selected, to, Selected, to + 3 < Count ? to + 3 : to};
}

QString CaptionText(const CaptionState& State) {
  QString caption = State.Program;
  if (State.LightTableView)
    caption += QStringLiteral(" Light Table View");
  else if (State.ViewerMode)
    caption += QStringLiteral(" Showing");
  else
    caption += QStringLiteral(" Duzev View");
  if (!State.AlbumName.isEmpty()) caption += (State.ViewerMode ? QStringLiteral(" ") : QStringLiteral(" of ")) + State.AlbumName;
  if (!State.LightTableView && !State.ViewerMode)
    caption += QStringLiteral("  Page Size: ") + QString::number(State.PageWidth) + "x" + QString::number(State.PageHeight);
  return caption;
}

}  // namespace velmora
