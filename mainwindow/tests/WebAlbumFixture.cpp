// Writes the web album of a small generated album into a folder, for the check in a real
// browser (web_album_browser.py), with what the album view showed beside it: per page the
// picture boxes in page pixels and the page size ("expected.json").
//   WebAlbumFixture <folder>
// For kill checks by hand, with the settings in "config" beside the folder:
//   WebAlbumFixture <folder> loop    writes the album over itself until killed, with and
//                                    without the thumbnail column and at two qualities in turn
//   WebAlbumFixture <folder> start   only starts (and so ends what a killed writing left)
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStyleFactory>
#include <cstdio>

#include "album/Picturelist.h"
#include "export/WebAlbumWriter.h"
#include "foundations/BitmapContainer.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "testsupport/TestSupport.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static AlbumSettings& Album(TMainForm& Form) { return Form.Album; }
  static QJsonObject Shown(TMainForm& Form, int Page) {
    TPicturelist& list = *Form.Document.Picturelist;
    Form.ShowPageOf(list.GetPage(Page)->FirstPicture);
    QJsonArray boxes;
    for (int u = 0; u < std::min(4, list.GetPage(Page)->PictureCount); ++u) {
      // Where the window shows the box, on the page: without the scroll and the page's left edge.
      const QRect r = Form.Page.SlotControls[size_t(u)].Image->geometry().translated(
          Form.Arrangement.ScrollPosition.x() - Form.PageLeft(), Form.Arrangement.ScrollPosition.y());
      boxes.append(QJsonObject{{"image", QString("Image%1.jpg").arg(list.GetPage(Page)->FirstPicture + u, 3, 10,
                                                                    QChar('0'))},
                               {"left", r.left()},
                               {"top", r.top()},
                               {"width", r.width()},
                               {"height", r.height()}});
    }
    return QJsonObject{{"page", Page}, {"boxes", boxes}};
  }
  static QJsonObject PageSize(TMainForm& Form) { return {{"width", Form.PageWidth()}, {"height", Form.PageHeight()}}; }
};
}  // namespace velmora

using namespace velmora;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: WebAlbumFixture <folder> [loop|start]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString mode = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
  if (mode.isEmpty()) QDir(out).removeRecursively();
  QDir().mkpath(out);
  test::SandboxFakes fakes;
  const QString settings = QFileInfo(out).absolutePath() + "/config";
  auto window = fakes.MakeSandboxWindow({}, [&](MainFormServices& s) {
    if (!mode.isEmpty()) s.folders->Settings = settings;
  });
  if (mode == "start") return 0;
  window->resize(1000, 760);
  window->OpenAlbum(test::MakeAlbum(fakes.temp.Path(), {"album.alb", 5, 480, 360, 2}));
  const bool loaded = test::PumpUntil([&] {
    auto& list = MainFormProbe::Document(*window).Picturelist;
    return list && list->GetIdle() && list->GetSelectedCount() > 0;
  });
  if (!loaded) {
    std::fprintf(stderr, "the album did not load\n");
    return 1;
  }
  WebAlbumJob job;
  job.MainFile = out + "/album.html";
  job.Quality = 85;
  TWebAlbumSettings web = MainFormProbe::Album(*window).Web;
  web.LargeImages = true;
  job.AskBeforeReplacing = mode.isEmpty();
  for (int round = 0; mode == "loop"; ++round) {
    job.Quality = round % 2 ? 60 : 85;
    MainFormProbe::Album(*window).ThumbNails = round % 2 == 0;
    if (!window->WriteWebAlbum(web, job)) {
      std::fprintf(stderr, "round %d: %s\n", round, qPrintable(fakes.dialogs.MessageTexts().join("|")));
      return 1;
    }
  }
  if (!window->WriteWebAlbum(web, job)) {
    std::fprintf(stderr, "the web album was not written: %s\n", qPrintable(fakes.dialogs.MessageTexts().join("|")));
    return 1;
  }
  QJsonArray pages;
  const int count = MainFormProbe::Document(*window).Picturelist->GetPageCount();
  for (int p = 0; p < count; ++p) pages.append(MainFormProbe::Shown(*window, p));
  QJsonObject expected{{"pages", pages}, {"pageSize", MainFormProbe::PageSize(*window)}};
  test::WriteAll(out + "/expected.json", QJsonDocument(expected).toJson());
  return 0;
}
