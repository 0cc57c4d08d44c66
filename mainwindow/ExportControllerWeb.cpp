// The web album: every page of the range is composed as a page scene from the album
// alone, and what the scene says (where everything stands, fonts, colours) goes into a
// plain page model; the pages' text comes from that model (WebAlbumPages), the picture
// files from workers on every core while the next page is composed, and the whole is moved
// into the support folder only when all of it was written. The window is not turned.
#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QToolButton>
#include <QUrl>
#include <map>

#include "album/AlbumSettings.h"
#include "album/Picturelist.h"
#include "export/GifWriter.h"
#include "export/WebAlbumPages.h"
#include "export/WebAlbumWriter.h"
#include "export/WebImages.h"
#include "foundations/BitmapContainer.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/Jpeg_IO.h"
#include "foundations/PictureControls.h"
#include "foundations/Resample.h"
#include "foundations/ScrollBox.h"
#include "mainwindow/ExportController.h"
#include "mainwindow/AlbumDocument.h"
#include "page/PageComposition.h"
#include "page/PageScene.h"
#include "page/PageStyle.h"
#include "platform/Dialogs.h"
#include "platform/Rounding.h"
#include "platform/Shell.h"

namespace velmora {

namespace {

const char* const kReplaceFailed =
    "Could not replace existing folder. Make sure that it is not in use by another application. The web album "
    "could not be created.";

CssFont FontOf(const QFont& Font, TColor Colour) {
  return {Font.family(), QFontInfo(Font).pixelSize(), Font.bold(), Font.italic(), Colour};
}

// The lines of a description as its label breaks them by hand; the web page wraps the
// rest at the cell's width as the label does.
QStringList TextLines(const QString& Text) {
  QString t = LaidOutText(Text);
  t.replace("\r\n", "\n").replace('\r', '\n');
  return t.split('\n');
}

// The title drawn at twice its size and shrunk, so that its edges are smooth on the
// browser's background colour, which is then the image's transparent colour. Full is the
// title's cell on the page, Shown the part of it that lies on the page: a title wider
// than the page is cut where the album view cuts it.
QImage TitleImage(const SceneText& Title, const SceneText& Shadow, const QRect& Full, const QRect& Shown,
                  TColor Background) {
  const QSize text = Title.Bounds.size();
  const TColor bg = ColorToRGB(Background);
  QImage big(2 * Shown.width(), 2 * Shown.height(), QImage::Format_RGB32);
  big.fill(QColor(GetRValue(bg), GetGValue(bg), GetBValue(bg)));
  {
    QPainter p(&big);
    p.translate(2 * (Full.left() - Shown.left()), 2 * (Full.top() - Shown.top()));
    auto draw = [&](const SceneText& Text, QPoint At) {
      QFont f = Text.Font;
      f.setPointSizeF(f.pointSizeF() * 2);
      p.setFont(f);
      const TColor c = ColorToRGB(Text.Colour);
      p.setPen(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
      p.drawText(QRect(At, QSize(2 * text.width(), 2 * text.height())), Qt::AlignHCenter | Qt::AlignVCenter,
                 Text.Text);
    };
    if (Shadow.Shown) {
      const int d = 2 * (Round(float(Title.Font.pointSizeF()) / 24.0f) + 1);
      draw(Shadow, QPoint(d, d));
    }
    draw(Title, QPoint(0, 0));
  }
  TBitmap source(big);
  source.SetPixelFormat(pf24bit);
  TBitmap small;
  QuickSmoothResize(Shown.width(), Shown.height(), &source, &small);
  return small.Image();
}

// The page of Scene without its pictures (the web pages show those apart), for the
// backdrops of the pictures with drop shadows.
QImage PageWithoutPictures(const PageScene& Scene, const QImage& Background) {
  QImage page(Scene.Size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  PageRenders renders;
  renders.Background = Background;
  QPainter p(&page);
  PaintPageScene(Scene, renders, p);
  return page;
}

// The part Area of Page, the page's colour where it lies beyond the page.
QImage PagePart(const QImage& Page, const QRect& Area, TColor PageColour) {
  QImage area(Area.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  area.fill(ToQColor(PageColour));
  QPainter p(&area);
  p.drawImage(-Area.topLeft(), Page);
  return area;
}

// The thumbnail's size within a Size x Size box.
QSize ThumbBoxOf(int W, int H, int Size) {
  if (W <= 0 || H <= 0) return QSize(Size, Size);
  const float ratio = float(H) / float(W);
  if (ratio > 1) return QSize(std::max(1, Round(float(Size) / ratio)), Size);
  return QSize(Size, std::max(1, Round(ratio * float(Size))));
}

}  // namespace

void ExportController::PreviewWebPage() {
  TPicturelist* list = document_.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return;
  const int page = list->PageOfPicture(list->GetSelectedIndex());
  if (page < 0) return;
  WebAlbumJob job;
  job.MainFile = host_.StateFolder + "Temp.htm";
  job.Quality = album_.Web.JpegCompression;
  job.Sharpen = album_.Web.SharpenImages;
  job.UseOriginalJpegs = webChoices_.UseOriginalJpegs;
  job.PlayMusic = webChoices_.PlayMusic;
  job.FirstPage = job.LastPage = page;
  // The preview's folder is the program's own temp folder.
  job.AskBeforeReplacing = false;
  const WebRunChoices kept = webChoices_;
  const bool written = WriteWebAlbum(album_.Web, job);
  webChoices_ = kept;
  if (written)
    host_.shell->OpenUrl(QUrl::fromLocalFile(job.MainFile).toString());
  else
    host_.dialogs->ShowMessage("Web page creation failed");
}

bool ExportController::WriteWebAlbum(const TWebAlbumSettings& Web, const WebAlbumJob& Job) {
  if (Job.MainFile.isEmpty()) return false;
  webChoices_ = {Job.UseOriginalJpegs, Job.PlayMusic};
  TPicturelist* list = document_.Picturelist.get();
  const bool hasAlbum = list && list->Count() > 0 && list->GetPageCount() > 0;
  WebAlbumOutput out(Job.MainFile, host_.RecordFolder);
  if (Job.AskBeforeReplacing && out.SupportFolderExists() &&
      host_.dialogs->MessageDlg("The folder \"" + QDir::toNativeSeparators(out.SupportFolder()) +
                               "\" exists. Replace the web album in it? Only the files of the web album are "
                               "replaced; other files in the folder stay.",
                           mtWarning, mbYesNo) != mrYes)
    return false;
  // The staging folder goes when out does, after the workers (declared later) have
  // stopped writing into it.
  auto fail = [&](const QString& Reason) {
    host_.dialogs->MessageDlg(QString(kReplaceFailed) + "\n\n" + Reason, mtError, mbOK);
    return false;
  };
  QString error;
  if (!out.Begin(error)) return fail(error);

  // ---- what every page shares
  WebAlbumModel m;
  m.AlbumName = document_.AlbumName;
  m.MainName = out.MainName();
  m.HasAlbum = hasAlbum;
  m.ThumbColumn = hasAlbum && album_.ThumbNails;
  m.ThumbsRight = album_.ThumbsRight;
  m.ThumbSize = album_.ThumbSize;
  m.ColumnColor = display_.ThumbBackgroundColor;
  m.ColumnBackground = display_.BitmapForThumbs;
  m.HighlightColor = album_.ThumbHighlight;
  m.MainColor = display_.WindowColor;
  m.BrowserBg = Web.DefaultBg ? display_.WindowColor : Web.BrowserBg;
  m.WebBgColor = m.BrowserBg;
  m.WebLinkColor = ContrastColor(m.BrowserBg);
  const QImage texture = scenes_.Background();
  const bool background = !texture.isNull();
  if (background) {
    TBitmap copy(texture);
    const TColor mean = AverageColor(&copy);
    m.WebBgColor = mean;
    if (Web.BrowserTx) m.WebLinkColor = ContrastColor(mean);
  }
  m.WebTextColor = display_.DescriptionFont.Color;
  m.TitleColor = display_.TitleFont.Color;
  m.BrowserTx = Web.BrowserTx;
  m.TurnButtons = Web.Turnbuttons;
  m.PageAlignment = Web.PageAlignment;
  m.PageFramed = Web.PageFramed;
  m.BackgroundMusicTag = Web.BackgroundMusicTag;
  m.BackLink = Job.BackLink;
  // The pages whole at the page's size, whatever the window shows of them.
  const QSize pageSize = scenes_.PageSize();
  m.PageWidth = pageSize.width();
  m.PageHeight = pageSize.height();
  m.UsableWidth = pageSize.width();
  m.AlbumPageCount = hasAlbum ? list->GetPageCount() : 0;
  if (hasAlbum) {
    const PageSceneFonts fonts = ScenePageFonts(*list, display_, pageSize);
    m.DescriptionFont = FontOf(fonts.Description, display_.DescriptionFont.Color);
    m.CopyrightFont = FontOf(fonts.Plain, display_.DescriptionFont.Color);
    m.PageNoFont = FontOf(fonts.Plain, display_.DescriptionFont.Color);
  }

  const int firstPage = hasAlbum ? std::clamp(Job.FirstPage, 0, m.AlbumPageCount - 1) : 0;
  const int lastPage = !hasAlbum ? -1
                       : Job.LastPage < 0 ? m.AlbumPageCount - 1
                                          : std::clamp(Job.LastPage, firstPage, m.AlbumPageCount - 1);

  // The window may close while the events are handled: this goes with it.
  const std::shared_ptr<bool> alive = alive_;
  QProgressDialog progress("Writing the web album...", "Cancel", 0, std::max(1, 2 * (lastPage - firstPage + 1)),
                           host_.Parent);
  progress.setWindowTitle("Web album");
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);
  progress.setValue(0);
  // The window answers (and Cancel is seen) a few times a second; more often would cost
  // a repaint of the page per page written. The bar is given its value only then: a modal
  // progress window, once shown, handles the window's events at every value it is given.
  QElapsedTimer sinceEvents;
  sinceEvents.start();
  int done = 0;  // the bar's value when the window next answers
  auto cancelled = [&](bool Now = false) {
    if (Now || sinceEvents.elapsed() >= 100) {
      if (progress.value() != done) progress.setValue(done);
      QCoreApplication::processEvents();
      sinceEvents.restart();
    }
    return !*alive || progress.wasCanceled();
  };

  WebImageWorkers workers(out.StagingFolder());
  std::map<QString, std::pair<QRect, QString>> titleGifs;  // title -> its cell and GIF
  const bool plain = display_.FramesOn && display_.BorderStyle == FrameStyle::Plain;
  const bool shadow = display_.FramesOn && !plain;
  const BevelChoice bevelChoice = BevelOf(display_);
  const bool bevel = bevelChoice != BevelChoice::None;
  const int thumbSize = album_.ThumbSize;

  for (int p = firstPage; hasAlbum && p <= lastPage; ++p) {
    if (cancelled()) return false;
    const TPage& page = *list->GetPage(p);
    const PageScene scene = scenes_.LaidOut(p);
    WebPage wp;
    wp.Index = p;

    // The title as a picture: fonts the browser may lack, the shadow and the page's
    // colours come out as the album shows them.
    if (!page.Title.isEmpty() && scene.Title.Shown && !scene.Title.Text.isEmpty()) {
      const QRect t = scene.Title.Bounds;
      const QRect s = scene.TitleShadow.Bounds;
      const QRect full(t.topLeft(), QSize(t.width() + std::max(0, s.left() - t.left()),
                                          t.height() + std::max(0, s.top() - t.top()) + 1));
      const QRect shown = full & QRect(0, 0, m.PageWidth, m.PageHeight);
      auto known = titleGifs.find(page.Title);
      if (shown.isEmpty()) {
        // A title wholly off the page shows nothing there either.
      } else if (known != titleGifs.end() && known->second.first == shown) {
        wp.TitleCell = shown;
        wp.TitleGif = known->second.second;
      } else {
        const QString name = "Title" + QString::number(p) + ".gif";
        // Drawn again only when something it is drawn from changed.
        QCryptographicHash key(QCryptographicHash::Sha1);
        for (const SceneText* l : {&scene.Title, &scene.TitleShadow})
          key.addData((l->Text + '\n' + l->Font.toString() + '\n' + QString::number(l->Colour) + '\n' +
                       QString::number(l->Bounds.width()) + 'x' + QString::number(l->Bounds.height()) + '\n')
                          .toUtf8());
        key.addData(QString("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
                        .arg(full.x()).arg(full.y()).arg(full.width()).arg(full.height())
                        .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                        .arg(m.WebBgColor).arg(scene.TitleShadow.Shown)
                        .toUtf8());
        const QByteArray made = key.result().toHex();
        if (out.Unchanged(name, made)) {
          out.Keep(name);
        } else {
          const QByteArray gif = EncodeTransparentGif(TitleImage(scene.Title, scene.TitleShadow, full, shown, m.WebBgColor));
          if (gif.isEmpty() || !out.WriteStaged(name, gif, error)) return fail(error.isEmpty() ? name : error);
          out.Staged(name, made);
        }
        titleGifs[page.Title] = {shown, name};
        wp.TitleCell = shown;
        wp.TitleGif = name;
      }
    }

    // The page under the pictures, painted once for those with drop shadows.
    QImage backdrops;
    for (const SceneSlot& s : scene.Slots) {
      TPictureObject& pic = *list->GetPicture(s.PictureIndex);
      const QRect box = s.Box;
      const int w = box.width(), h = std::max(box.height(), 1);
      const int f = PictureFramePixels(w, h, display_.FramesOn, display_.FrameWidth);
      const int b = bevel ? 2 : 0;
      WebPicture cell;
      cell.FrameColor = display_.BevelColor;
      if (shadow) {
        // The drop shadow and bevel become part of the picture file.
        cell.Cell = QRect(box.left() - b, box.top() - b, w + f + b, h + f + b);
        cell.FrameStyle = 2;
      } else {
        const int frame = plain ? f : 0;
        cell.Cell = box.adjusted(-frame - b, -frame - b, frame + b, frame + b);
        cell.FrameStyle = bevelChoice == BevelChoice::Raised ? 1 : bevelChoice == BevelChoice::Lowered ? 0 : 2;
        if (!bevel) cell.FrameStyle = 2;
        cell.Inset = frame;
        cell.NoBackground = !plain;
        cell.BgColor = display_.BorderColor;
      }
      const QString imageName = WebImageName(Job, pic.Index);
      cell.Image = imageName + ".jpg";
      if (Web.LargeImages) cell.LargeImage = imageName + "_lg.jpg";
      wp.Pictures.push_back(cell);

      WebImageJob job;
      job.Source = pic.FileName;
      job.Rotation = pic.Rotation;
      job.Sharpen = pic.Sharpen;
      job.OriginalWidth = pic.OriginalWidth;
      job.OriginalHeight = pic.OriginalHeight;
      job.Quality = Job.Quality;
      job.SharpenDownsampled = Job.Sharpen;
      job.UseOriginalJpegs = Job.UseOriginalJpegs;
      job.PageName = imageName;
      job.Box = QSize(w, h);
      if (shadow) {
        if (backdrops.isNull()) backdrops = PageWithoutPictures(scene, texture);
        job.Backdrop = PagePart(backdrops, QRect(box.left() - b, box.top() - b, w + f + b, h + f + b), scene.WindowColour);
        job.PictureAt = QPoint(b, b);
      }
      if (m.ThumbColumn) {
        const QSize shown = pic.Thumb.ImageWidth > 0 && pic.Thumb.ImageHeight > 0
                                ? QSize(pic.Thumb.ImageWidth, pic.Thumb.ImageHeight)
                                : QSize(pic.GetRotatedWidth(), pic.GetRotatedHeight());
        job.ThumbName = WebThumbName(Job, pic.Index);
        job.ThumbBox = ThumbBoxOf(shown.width(), shown.height(), thumbSize);
        m.Thumbs.push_back({p, job.ThumbName + ".jpg", job.ThumbBox.width(), job.ThumbBox.height(), pic.Description});
      }
      if (Web.LargeImages) {
        job.LargeName = imageName;
        job.ImageMax = Web.ImageMax;
      }
      // Files made from the same picture and settings as last time stay as they are.
      QStringList keep;
      for (const WebImageOutput& o : WebImageOutputs(job)) {
        if (out.Unchanged(o.Name, o.Key)) {
          out.Keep(o.Name);
          keep << o.Name;
        } else {
          out.Staged(o.Name, o.Key);
        }
      }
      if (DropOutputs(job, keep)) workers.Start(std::move(job));

      if (!pic.Description.isEmpty())
        wp.Texts.push_back({s.Description.Bounds, "description", TextLines(pic.Description), pic.DescAlignment});
      if (pic.DisplayCopyright && s.Copyright.Shown)
        wp.Texts.push_back({s.Copyright.Bounds, "copyright", {s.Copyright.Text}, 1});
    }
    m.Pages.push_back(wp);
    done = int(m.Pages.size());

    bool noOverlap = true;
    ContentLines(m, m.Pages.back(), noOverlap);
    // The progress window shows by itself a moment after the writing starts; shown then
    // above the question, it took its clicks and keys. It shows first, and the question
    // opens above it.
    if (!noOverlap && !progress.isVisible()) {
      progress.show();
      QCoreApplication::processEvents();
      if (cancelled(true)) return false;
    }
    if (!noOverlap && host_.dialogs->MessageDlg("Warning: Items overlap on page " + QString::number(p + 1) +
                                               ". Do you want to continue?",
                                           mtWarning, mbYesNo) != mrYes)
      break;
  }

  // ---- the picture files, then everything else
  progress.setLabelText("Writing the pictures of the web album...");
  const int pagesDone = int(m.Pages.size());
  while (!workers.WaitAll(50)) {
    const int started = std::max(1, workers.Started());
    done = pagesDone + (progress.maximum() - pagesDone) * workers.Finished() / started;
    if (cancelled()) {
      workers.Cancel();
      return false;
    }
  }
  if (!*alive) return false;
  for (const WebImageResult& r : workers.TakeResults())
    if (!r.Error.isEmpty()) return fail(r.Error);

  const char* arrows[] = {"LeftArrow.gif", "RightArrow.gif", "UpArrow.gif"};
  for (int a = 0; a < 3; ++a) {
    const QByteArray gif = EncodeTransparentGif(ArrowImage(a));
    if (!out.WriteStaged(arrows[a], gif, error)) return fail(error);
  }
  if (background) {
    const QString custom = display_.CustomBackground;
    const QString ext = QFileInfo(custom).suffix().toUpper();
    bool written = false;
    if (scenes_.BackgroundTag() == 1000 && (ext == "JPG" || ext == "JPEG") && QFileInfo(custom).isFile()) {
      written = out.CopyStaged(custom, "Bg.jpg", error);
    } else {
      TBitmap copy(texture);
      copy.SetPixelFormat(pf24bit);
      try {
        written = SaveJpegFile(&copy, out.StagingFolder() + "/Bg.jpg", 75);
        if (written) out.Staged("Bg.jpg");
      } catch (const Exception& e) {
        error = e.Message();
      }
    }
    if (!written) return fail(error);
    m.BackgroundFile = "Bg.jpg";
  }

  // Music pages only for a writing of the whole album: a part of it has no page to link
  // the music from.
  if (hasAlbum && Job.PlayMusic && firstPage == 0 && lastPage == m.AlbumPageCount - 1 && album_.MusicList &&
      int(m.Pages.size()) == m.AlbumPageCount) {
    QStringList files;
    std::vector<int> starts;
    for (const MusicEntry& e : *album_.MusicList) {
      if (std::find(starts.begin(), starts.end(), e.StartPage) != starts.end()) continue;
      if (e.StartPage < 0 || e.StartPage >= m.AlbumPageCount) continue;
      starts.push_back(e.StartPage);
      files << e.File;
    }
    const QStringList names = MusicCopyNames(files);
    for (int i = 0; i < files.size(); ++i) {
      WebMusicStart start{starts[size_t(i)], QString()};
      // A missing music file is not copied; its page plays nothing rather than fail.
      if (QFileInfo(files[i]).isFile()) {
        if (!out.CopyStaged(files[i], names[i], error)) return fail(error);
        start.File = names[i];
      }
      m.Music.push_back(start);
    }
  }

  const QString mainName = QFileInfo(Job.MainFile).fileName();
  const std::vector<WebTextFile> texts = WebAlbumTextFiles(m, mainName);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i == 0) {
      out.SetMainText(texts[i].Bytes);
      continue;
    }
    if (!out.WriteStaged(texts[i].Name, texts[i].Bytes, error)) return fail(error);
  }
  if (cancelled(true)) return false;
  if (!out.Commit(error)) return fail(error);
  progress.setValue(progress.maximum());
  return true;
}

}  // namespace velmora
