#include "export/AviPages.h"

#include <QPainter>

#include "album/Picturelist.h"
#include "page/PageComposition.h"

namespace velmora {

AviPage MakeAviPage(const TPicturelist& Album, PageScene Scene) {
  AviPage page;
  Scene.PageNumber.Shown = false;
  OwnSceneFonts(Scene);
  for (SceneSlot& s : Scene.Slots) {
    RenderJob job;
    const TPictureObject* picture = s.PictureIndex >= 0 && s.PictureIndex < Album.Count() ? Album.GetPicture(s.PictureIndex) : nullptr;
    if (picture && s.Renderable) {
      job.Key = MakeRenderKey(*picture, s.Box.size(), s.RenderMode);
      job.OriginalWidth = picture->OriginalWidth;
      job.OriginalHeight = picture->OriginalHeight;
    }
    page.Pictures.push_back(job);
  }
  page.Scene = std::move(Scene);
  return page;
}

QSize AviPageFrameSize(QSize PageSize) { return {PageSize.width() - 2, PageSize.height() - 2}; }

TBitmap DrawAviPage(const AviPage& Page, const PageRenders& Renders) {
  const QSize size = Page.Scene.Size;
  QImage painted(size, QImage::Format_RGB32);
  painted.fill(Qt::black);
  {
    QPainter painter(&painted);
    PaintPageScene(Page.Scene, Renders, painter);
  }
  const QSize frame = AviPageFrameSize(size);
  return TBitmap(painted.copy(QRect(QPoint(1, 1), frame)).convertToFormat(QImage::Format_BGR888));
}

}  // namespace velmora
