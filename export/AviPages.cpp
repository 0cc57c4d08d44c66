#include "export/AviPages.h"

#include <QPainter>

#include "album/Picturelist.h"
#include "page/PageComposition.h"

namespace velmora {

namespace {

// A font of its own: a copy shares its private data, loaded glyph engines included, with
// the font it was copied from, and a font used in two threads reloads and frees those
// engines under the other's feet. A size changed and set back gives the copy fresh data of
// the same properties.
QFont Unshared(const QFont& Font) {
  QFont own = Font;
  if (Font.pointSizeF() > 0) {
    own.setPointSizeF(Font.pointSizeF() + 1);
    own.setPointSizeF(Font.pointSizeF());
  } else if (Font.pixelSize() > 0) {
    own.setPixelSize(Font.pixelSize() + 1);
    own.setPixelSize(Font.pixelSize());
  }
  return own;
}

void OwnFont(SceneText& Text) { Text.Font = Unshared(Text.Font); }

}  // namespace

AviPage MakeAviPage(const TPicturelist& Album, PageScene Scene) {
  AviPage page;
  Scene.PageNumber.Shown = false;
  OwnFont(Scene.Title);
  OwnFont(Scene.TitleShadow);
  OwnFont(Scene.PageNumber);
  for (SceneSlot& s : Scene.Slots) {
    OwnFont(s.Description);
    OwnFont(s.DescriptionShadow);
    OwnFont(s.Copyright);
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
