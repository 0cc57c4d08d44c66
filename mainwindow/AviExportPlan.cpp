#include "mainwindow/AviExportPlan.h"

#include <QFileInfo>
#include <cmath>

#include "presentation/SlideShowRules.h"

namespace velmora {

int AviMusicStartTime(const std::vector<int>& ShowTimes, int StartPage) {
  if (StartPage < 0 || StartPage >= int(ShowTimes.size())) return -1;
  int64_t sum = 0;
  for (int i = 0; i < StartPage; ++i) sum += AviPageShowTime(ShowTimes[size_t(i)]);
  return int(std::min<int64_t>(sum, INT32_MAX));
}

int AviPageShowTime(int ShowTime) { return EffectiveShowTime(ShowTime); }

AviSoundtrackChoice ChooseAviSoundtrack(const TMusicList& Music, int PageCount) {
  AviSoundtrackChoice c;
  for (const MusicEntry& e : Music) {
    const QString ext = QFileInfo(e.File).suffix().toUpper();
    if (ext == "WAV" || ext == "MP3" || ext == "MP2" || ext == "MP1")
      c.Entries.emplace_back(e.File, e.StartPage >= 0 && e.StartPage < PageCount ? e.StartPage : -1);
    else
      c.Skipped.append(e.File);
  }
  return c;
}

QSize AviFitSize(int FrameWidth, int FrameHeight, int PageWidth, int PageHeight) {
  if (FrameWidth <= 0 || FrameHeight <= 0 || PageWidth <= 0 || PageHeight <= 0) return {FrameWidth, FrameHeight};
  const double a = double(FrameWidth) / FrameHeight;
  const double h = PageWidth * 0.75 * a / PageHeight;
  // The centred copy never exceeds the frame: a rounding up by one pixel is clipped here.
  if (a > h) return {std::min(FrameWidth, int(std::nearbyint(FrameHeight * h))), FrameHeight};
  return {FrameWidth, std::min(FrameHeight, int(std::nearbyint(FrameWidth / h)))};
}

bool AviPageAreaUsable(const QSize& Area) { return Area.width() > 2 && Area.height() > 2; }

}  // namespace velmora
