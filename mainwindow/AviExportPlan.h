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

// The start of music starting at StartPage: the show times of the pages before it, each as
// the show plays it (a time not above 0 as the default); -1 for a page that is not in the
// album.
int AviMusicStartTime(const std::vector<int>& ShowTimes, int StartPage);

// The time a page is shown in the video: the time the show gives it.
int AviPageShowTime(int ShowTime);

struct AviSoundtrackChoice {
  // Path and start page; -1 for a page that is not in the album (the sound track's start).
  // The export thread times each from the frames written before its page.
  std::vector<std::pair<QString, int>> Entries;
  QStringList Skipped;  // files of other types
};
AviSoundtrackChoice ChooseAviSoundtrack(const TMusicList& Music, int PageCount);

// Whether a page area of this size (its 1-pixel border included) leaves a page to film:
// more than 2 pixels each way.
bool AviPageAreaUsable(const QSize& Area);

// The size a PageWidth x PageHeight page takes in a FrameWidth x FrameHeight frame so that
// it looks right when the frame is shown at 4:3.
QSize AviFitSize(int FrameWidth, int FrameHeight, int PageWidth, int PageHeight);

}  // namespace velmora
