#pragma once
// The arithmetic of the video export command: where each music entry starts, which music
// files can go into the sound track, and the size of a page inside the frame.
#include <QSize>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "album/AlbumSettings.h"

namespace velmora {

// The start of music starting at StartPage: the show times of the pages before it; -1 for
// a page that is not in the album.
int AviMusicStartTime(const std::vector<int>& ShowTimes, int StartPage);

struct AviSoundtrackChoice {
  std::vector<std::pair<QString, int>> Entries;  // path, start in ms
  QStringList Skipped;                           // files of other types
};
AviSoundtrackChoice ChooseAviSoundtrack(const TMusicList& Music, const std::vector<int>& ShowTimes);

// Whether a page area of this size (its 1-pixel border included) leaves a page to film:
// more than 2 pixels each way.
bool AviPageAreaUsable(const QSize& Area);

// The size a PageWidth x PageHeight page takes in a FrameWidth x FrameHeight frame so that
// it looks right when the frame is shown at 4:3.
QSize AviFitSize(int FrameWidth, int FrameHeight, int PageWidth, int PageHeight);

}  // namespace velmora
