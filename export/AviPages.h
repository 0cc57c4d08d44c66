#pragma once
// The pages of a video, drawn without the window: each page's scene, composed from the
// album in the GUI thread when the export starts, together with the renders its pictures
// need, so that the export thread paints every page itself at the page's size. Nothing
// here reads the album again after the page is made: the user goes on editing while the
// video is written.
#include <QImage>
#include <QSize>
#include <vector>

#include "page/PageScene.h"
#include "page/RenderCache.h"
#include "platform/Bitmap.h"

namespace velmora {

class TPicturelist;

struct AviPage {
  PageScene Scene;
  // One per slot of the scene: the picture to render at its box (a box no page can show
  // has an empty key box and gets no picture).
  std::vector<RenderJob> Pictures;
};

// The page of Scene, its pictures' renders taken from Album as it stands now, its fonts
// its own (the export thread shares none with the window's). Video pages show no page
// number.
AviPage MakeAviPage(const TPicturelist& Album, PageScene Scene);

// The size of the frame picture of a page of PageSize: the page less its 1-pixel margin
// all round, which the videos have always left out.
QSize AviPageFrameSize(QSize PageSize);

// Paints Page with Renders (Renders.Pictures[i] for slot i) and cuts its margin off: a
// 24-bit picture of AviPageFrameSize(Page.Scene.Size).
TBitmap DrawAviPage(const AviPage& Page, const PageRenders& Renders);

}  // namespace velmora
