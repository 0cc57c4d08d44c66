// Writes web albums over one another for the kill test of WebAlbumWriter_test: generation
// after generation until it is killed, or one generation with "once".
//   WebAlbumWriterChild <folder> <first generation> [once]
// Generation g: "albumSPF" holds Frame0.html and g's pages (odd generations 60 pages and
// the thumbnail frame Border.html, even ones 45 pages and none), each page holding
// "gen <g> <name>", and Image000.jpg, kept unchanged from the first generation on; the
// main file "album.html" names Frame0.html and, when written, Border.html.
#include <QCoreApplication>
#include <cstdio>

#include "export/WebAlbumWriter.h"

using namespace velmora;

namespace {

bool WriteGeneration(const QString& Folder, int Gen) {
  WebAlbumOutput out(Folder + "/album.html", Folder + "/records");
  QString error;
  bool ok = out.Begin(error);
  const bool border = Gen % 2 == 1;
  for (int i = 0; ok && i < (border ? 60 : 45); ++i) {
    const QString name = QString("Page%1.html").arg(i, 3, 10, QChar('0'));
    ok = out.WriteStaged(name, "gen " + QByteArray::number(Gen) + " " + name.toUtf8(), error);
  }
  QStringList frames{"Frame0.html"};
  if (border) frames << "Border.html";
  for (const QString& name : frames)
    if (ok) ok = out.WriteStaged(name, "gen " + QByteArray::number(Gen) + " " + name.toUtf8(), error);
  if (ok && out.Unchanged("Image000.jpg", "k")) {
    out.Keep("Image000.jpg");
  } else if (ok) {
    ok = out.WriteStaged("Image000.jpg", "pixels", error);
    out.Staged("Image000.jpg", "k");
  }
  QByteArray main = "gen " + QByteArray::number(Gen) + "\n";
  for (const QString& name : frames) main += "<FRAME SRC=\"albumSPF/" + name.toUtf8() + "\" >\n";
  out.SetMainText(main);
  ok = ok && out.Commit(error);
  if (!ok) std::fprintf(stderr, "generation %d: %s\n", Gen, qPrintable(error));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: WebAlbumWriterChild <folder> <generation> [once]\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  int gen = QByteArray(argv[2]).toInt();
  const bool once = argc > 3 && QByteArray(argv[3]) == "once";
  // The killer's clock starts here, not at the program's start.
  std::fputs("writing\n", stdout);
  std::fflush(stdout);
  do {
    if (!WriteGeneration(folder, gen)) return 1;
    ++gen;
  } while (!once);
  return 0;
}
