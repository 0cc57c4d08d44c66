// What the exports make today, pinned: a table of small albums made here (one to four
// pictures a page, every frame and bevel style, titles, wrapped descriptions, copyright
// lines, textures, scaled, fixed and automatic placements), each written as a web album,
// a video and printed pages by the window's own commands, and compared with the files kept
// under golden-exports/: the web pages byte for byte, every picture, video frame and
// printed sheet pixel for pixel (held as hashes of 32 x 32 tiles, so that a difference is
// said with the place it is at). VELMORA_RECORD_GOLDEN=1 writes the kept files anew.
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "album/Picturelist.h"
#include "export/PrintPreviewU.h"
#include "export/WebAlbumWriter.h"
#include "foundations/BitmapContainer.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "presentation/AVIU.h"
#include "testsupport/AviProbe.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WhenShown.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static AlbumSettings& Album(TMainForm& Form) { return Form.Album; }
  static QSize PageSize(TMainForm& Form) { return {Form.PageWidth(), Form.PageHeight()}; }
  static int ColumnWidth(TMainForm& Form) { return Form.Measures().ColumnWidth(); }
  static int ScrollBarWidth(TMainForm& Form) { return Form.Measures().ScrollBarWidth; }
  static QWidget* Client(TMainForm& Form) { return Form.Page.ClientArea; }
  static bool AviRunning(TMainForm& Form) { return Form.Exports().AviExportPending(); }
  // A size the program gives its window, which it keeps (a user's size of a window of kept
  // page aspect is corrected to the page a moment later).
  static void ProgramSize(TMainForm& Form, QSize Size) { Form.SetWindowBounds(std::nullopt, Size); }
};
}  // namespace velmora

using namespace velmora;

namespace {

// ---------------------------------------------------------------- the albums

enum class Frames { None, Plain, Shadow };
enum class Bevel { None, Lowered, Raised };
enum class Placing { Automatic, Scaled, Fixed };

struct GoldenAlbum {
  const char* Name;
  int PerPage;
  int Pages;
  Frames Frame;
  Bevel Edge;
  int Texture;  // 0 none, a built-in texture's number, 1000 a picture of the test's
  Placing Place;
  bool Copyright;
  bool KeepAspect;  // a 4:3 page, scrolled to where the window is smaller
  const char* TitleFont;
  const char* DescriptionFont;
};

const GoldenAlbum kAlbums[] = {
    {"OneAPagePlainFramesLoweredBevel", 1, 2, Frames::Plain, Bevel::Lowered, 0, Placing::Automatic, true, false,
     "DejaVu Serif", "Liberation Sans"},
    {"TwoAPageShadowFramesRaisedBevelTexture", 2, 2, Frames::Shadow, Bevel::Raised, 3, Placing::Scaled, false, false,
     "Liberation Serif", "DejaVu Sans"},
    {"ThreeAPageNoFramesNoBevelPictureBackground", 3, 1, Frames::None, Bevel::None, 1000, Placing::Fixed, true,
     false, "Liberation Sans", "Liberation Serif"},
    {"FourAPagePlainFramesNoBevelTexture", 4, 1, Frames::Plain, Bevel::None, 7, Placing::Automatic, false, false,
     "DejaVu Sans", "DejaVu Sans"},
    {"KeptAspectShadowFramesLoweredBevel", 1, 2, Frames::Shadow, Bevel::Lowered, 0, Placing::Automatic, true, true,
     "Liberation Sans", "Liberation Sans"},
};

const GoldenAlbum& KeptAspectAlbum() { return kAlbums[4]; }

// A picture of soft gradients and a few blocks of colour, different for every seed.
QImage Pattern(int Width, int Height, int Seed) {
  QImage image(Width, Height, QImage::Format_RGB32);
  for (int y = 0; y < Height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < Width; ++x)
      row[x] = qRgb((x * 255 / Width + Seed * 40) & 255, (y * 255 / Height + Seed * 70) & 255,
                    (128 + Seed * 30 + (x + y) / 4) & 255);
  }
  QPainter p(&image);
  for (int i = 0; i < 3; ++i)
    p.fillRect(QRect((Seed * 37 + i * 53) % (Width - 30), (Seed * 23 + i * 41) % (Height - 30), 30, 30),
               QColor::fromHsv((Seed * 60 + i * 110) % 360, 200, 220));
  return image;
}

QSize PictureSize(int Index) {
  static const QSize sizes[] = {QSize(240, 180), QSize(180, 240), QSize(300, 150), QSize(200, 200)};
  return sizes[Index % 4];
}

QByteArray Line(const QString& Key, const QString& Value) { return (Key + "=" + Value + "\r\n").toUtf8(); }

// The album file and its pictures in Folder, as the program itself would have written them.
QString WriteAlbum(const QString& Folder, const GoldenAlbum& A) {
  QDir().mkpath(Folder + "/Pictures");
  const int count = A.PerPage * A.Pages;
  QByteArray t;
  t += "[General]\r\n" + Line("DecimalSeparator", "46");
  t += "\r\n[Pictures]\r\n" + Line("Number", QString::number(count));
  // Where a fixed or scaled album keeps its boxes: left, top, width, height and the
  // description's left and top from the box's corner, and its width.
  struct Box {
    float L, T, W, H, DL, DT, DW;
  };
  const Box fixed[] = {{20, 50, 220, 165, 0, 170, 220}, {330, 50, 150, 200, 0, 205, 200}, {20, 300, 180, 90, 190, 10, 220}};
  const Box scaled[] = {{0.1f, 0.1f, 250, 190, 0, 195, 250}, {0.9f, 0.15f, 220, 160, 0, 165, 220}};
  for (int n = 1; n <= count; ++n) {
    const QString k = QString::number(n), name = QString("pic%1.jpg").arg(n);
    const QSize size = PictureSize(n - 1);
    Pattern(size.width(), size.height(), n).save(Folder + "/Pictures/" + name, "JPG", 90);
    t += Line("File" + k, "*rel*Pictures\\" + name);
    t += Line("Desc" + k, QString("Picture %1: a description long enough to wrap onto a second line in its box").arg(n));
    if (A.Copyright) {
      t += Line("DisplayCopyRight" + k, "1");
      t += Line("Copyrightname" + k, "Anna Example");
    }
    const int slot = (n - 1) % A.PerPage;
    if (A.Place != Placing::Automatic) {
      const Box& b = A.Place == Placing::Fixed ? fixed[slot % 3] : scaled[slot % 2];
      t += Line("Left" + k, QString::number(b.L)) + Line("Top" + k, QString::number(b.T));
      t += Line("Width" + k, QString::number(b.W)) + Line("Height" + k, QString::number(b.H));
    }
  }
  t += "\r\n[DescriptionSizing]\r\n";
  for (int n = 1; n <= count; ++n) {
    const QString k = QString::number(n);
    const int slot = (n - 1) % A.PerPage;
    if (A.Place != Placing::Automatic) {
      const Box& b = A.Place == Placing::Fixed ? fixed[slot % 3] : scaled[slot % 2];
      t += Line("NewLeft" + k, QString::number(b.DL)) + Line("NewTop" + k, QString::number(b.DT)) +
           Line("Width" + k, QString::number(b.DW));
    }
    t += Line("Alignment" + k, QString::number(n % 3));
  }
  t += "\r\n[Pages]\r\n" + Line("PageCount", QString::number(A.Pages));
  t += Line("Scaled", A.Place == Placing::Fixed ? "0" : "1");
  for (int p = 0; p < A.Pages; ++p) {
    const QString k = QString::number(p);
    t += Line("PicCount" + k, QString::number(A.PerPage));
    t += Line("Title" + k, p == 0 ? QString("Summer by the sea, page %1").arg(p + 1) : QString("Page %1").arg(p + 1));
  }
  // Short pages and a fade between them: a few frames of each in the video.
  t += "\r\n[Conductor]\r\n";
  for (int p = 0; p < A.Pages; ++p) t += Line("Timing" + QString::number(p), "500");
  t += "\r\n[Transitions]\r\n";
  for (int p = 0; p < A.Pages; ++p)
    t += Line("Enabled" + QString::number(p), QString::number(1u << trFade)) + Line("Time" + QString::number(p), "200");
  t += "\r\n[TitleFont]\r\n" + Line("Name", A.TitleFont) + Line("Size", "24") + Line("AbsSize", "24") +
       Line("IsBold", "1") + Line("Color", QString::number(0x204080)) + Line("ShadowColor", QString::number(0xA0A0A0));
  t += "\r\n[DescriptionFont]\r\n" + Line("Name", A.DescriptionFont) + Line("Size", "16") + Line("AbsSize", "16") +
       Line("IsItalic", A.Place == Placing::Scaled ? "1" : "0") + Line("Color", QString::number(0x303030)) +
       Line("ShadowColor", QString::number(0xC0C0C0));
  t += "\r\n[Scaling]\r\n" + Line("PixelsPerInch", "96");
  t += "\r\n[Colors]\r\n" + Line("BackgroundColor", QString::number(0xE8F0F4)) +
       Line("BevelColor", QString::number(0x9080C0)) + Line("ThumbBackgroundColor", QString::number(0xE0E0E0)) +
       Line("FrameColor", QString::number(0x4060A0));
  t += "\r\n[DisplayFormat]\r\n" + Line("Border", A.Frame == Frames::Plain ? "1" : "0") +
       Line("Shadow", A.Frame == Frames::Shadow ? "1" : "0") + Line("FrameWidth", "30") +
       Line("BevelLowered", A.Edge == Bevel::Lowered ? "1" : "0") +
       Line("BevelRaised", A.Edge == Bevel::Raised ? "1" : "0") + Line("ThumbSize", "100");
  if (A.Texture != 0) {
    t += "\r\n[BackGround]\r\n" + Line("Bitmap", QString::number(A.Texture));
    if (A.Texture == 1000) {
      Pattern(64, 48, 9).save(Folder + "/Pictures/paper.png", "PNG");
      t += Line("CustomBm", "*rel*Pictures\\paper.png");
    }
  }
  if (A.KeepAspect) t += "\r\n[Dimensions]\r\n" + Line("KeepAspect", "1");
  t += "\r\n";
  const QString path = Folder + "/album.alb";
  test::WriteAll(path, t);
  return path;
}

// ---------------------------------------------------------------- the kept files

constexpr int kTile = 32;

QImage Comparable(const QImage& Image) { return Image.convertToFormat(QImage::Format_ARGB32); }

QString PixelHash(const QImage& Image, const QRect& Area) {
  QCryptographicHash h(QCryptographicHash::Md5);
  for (int y = Area.top(); y <= Area.bottom(); ++y)
    h.addData(QByteArrayView(reinterpret_cast<const char*>(Image.constScanLine(y)) + 4 * Area.left(), 4 * Area.width()));
  return QString::fromLatin1(h.result().toHex());
}

// The picture's record: its size, the hash of all its pixels and one short hash a tile.
QString PictureRecord(const QImage& Raw) {
  const QImage image = Comparable(Raw);
  QStringList tiles;
  for (int y = 0; y < image.height(); y += kTile)
    for (int x = 0; x < image.width(); x += kTile)
      tiles << PixelHash(image, QRect(x, y, kTile, kTile) & image.rect()).left(8);
  return QString("%1x%2 %3 %4").arg(image.width()).arg(image.height()).arg(PixelHash(image, image.rect()), tiles.join(','));
}

QString GoldenRoot() { return QStringLiteral(VELMORA_GOLDEN_DIR); }
bool Recording() { return qEnvironmentVariable("VELMORA_RECORD_GOLDEN") == "1"; }

// One album's kept outputs: text files as they are, pictures and other files as a line each
// in "records.txt". Outside record mode every output is compared as it comes, and what
// differs is written under the failure folder, whose path the failure says.
class GoldenBook {
 public:
  explicit GoldenBook(const QString& Album)
      : folder_(GoldenRoot() + "/" + Album), failures_(QDir::tempPath() + "/velmora-golden-failures/" + Album) {
    if (Recording()) {
      QDir(folder_).removeRecursively();
      QDir().mkpath(folder_);
      return;
    }
    const QByteArray text = test::ReadAll(folder_ + "/records.txt");
    for (const QByteArray& line : text.split('\n')) {
      const int space = line.indexOf(' ');
      if (space > 0) kept_[QString::fromUtf8(line.left(space))] = QString::fromUtf8(line.mid(space + 1));
    }
    if (kept_.empty()) ADD_FAILURE() << "no golden records in " << folder_.toStdString()
                                     << "; write them with VELMORA_RECORD_GOLDEN=1";
  }
  // Compares only the outputs whose names begin with one of Prefixes: the others are not
  // made this time.
  void Only(const QStringList& Prefixes) { only_ = Prefixes; }

  ~GoldenBook() {
    if (Recording()) {
      QByteArray out;
      for (const auto& [name, record] : made_) out += (name + " " + record + "\n").toUtf8();
      test::WriteAll(folder_ + "/records.txt", out);
      return;
    }
    for (const auto& [name, record] : kept_)
      if (!made_.count(name) && Compared(name)) ADD_FAILURE() << name.toStdString() << " was not made this time";
  }

  // A text file, kept whole: a difference is said with its first differing line.
  void Text(const QString& Name, const QByteArray& Bytes) {
    made_[Name] = "text " + QString::fromLatin1(QCryptographicHash::hash(Bytes, QCryptographicHash::Md5).toHex());
    const QString file = folder_ + "/" + Name;
    if (Recording()) {
      QDir().mkpath(QFileInfo(file).path());
      test::WriteAll(file, Bytes);
      return;
    }
    const QByteArray kept = test::ReadAll(file);
    if (kept == Bytes) return;
    const QList<QByteArray> a = kept.split('\n'), b = Bytes.split('\n');
    int line = 0;
    while (line < a.size() && line < b.size() && a[line] == b[line]) ++line;
    ADD_FAILURE() << Name.toStdString() << " differs from line " << line + 1 << ":\n  kept: "
                  << (line < a.size() ? a[line].toStdString() : "(end)")
                  << "\n  made: " << (line < b.size() ? b[line].toStdString() : "(end)")
                  << "\n  written to " << Keep(Name, Bytes).toStdString();
  }

  // A file whose bytes are compared by their hash (a JPEG or GIF the web album wrote).
  void Bytes(const QString& Name, const QByteArray& Bytes) {
    const QString record = "bytes " + QString::fromLatin1(QCryptographicHash::hash(Bytes, QCryptographicHash::Md5).toHex());
    if (Check(Name, record)) return;
    ADD_FAILURE() << Name.toStdString() << ": the bytes differ, written to " << Keep(Name, Bytes).toStdString();
  }

  // A picture compared pixel for pixel: a difference is said with the tiles it lies in.
  void Picture(const QString& Name, const QImage& Image) {
    const QString record = "picture " + PictureRecord(Image);
    const bool same = Check(Name, record);
    if (same && !Recording()) return;
    // Recorded pictures are left there too, to be looked at.
    const QString png = Keep(Name + ".png", QByteArray());
    QDir().mkpath(QFileInfo(png).path());
    Image.save(png, "PNG");
    if (same) return;
    const auto it = kept_.find(Name);
    if (it == kept_.end()) {
      ADD_FAILURE() << Name.toStdString() << " has no golden record; made: " << png.toStdString();
      return;
    }
    const QStringList was = it->second.split(' '), now = record.split(' ');
    if (was.size() != 4 || was[1] != now[1]) {
      ADD_FAILURE() << Name.toStdString() << ": size " << now[1].toStdString() << ", kept "
                    << (was.size() > 1 ? was[1].toStdString() : "?") << "; made: " << png.toStdString();
      return;
    }
    const QStringList a = was[3].split(','), b = now[3].split(',');
    const int across = (Image.width() + kTile - 1) / kTile;
    QStringList places;
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
      if (a[i] != b[i]) places << QString("(%1,%2)").arg(i % across * kTile).arg(i / across * kTile);
    ADD_FAILURE() << Name.toStdString() << ": " << places.size() << " of " << a.size() << " tiles of " << kTile
                  << " px differ, at x,y " << places.mid(0, 12).join(' ').toStdString()
                  << (places.size() > 12 ? " ..." : "") << "; made: " << png.toStdString();
  }

 private:
  bool Check(const QString& Name, const QString& Record) {
    made_[Name] = Record;
    if (Recording()) return true;
    const auto it = kept_.find(Name);
    return it != kept_.end() && it->second == Record;
  }
  QString Keep(const QString& Name, const QByteArray& Bytes) {
    const QString file = failures_ + "/" + Name;
    QDir().mkpath(QFileInfo(file).path());
    if (!Bytes.isEmpty()) test::WriteAll(file, Bytes);
    return file;
  }

  bool Compared(const QString& Name) const {
    return only_.isEmpty() || std::any_of(only_.begin(), only_.end(), [&](const QString& p) { return Name.startsWith(p); });
  }

  QString folder_, failures_;
  QStringList only_;
  std::map<QString, QString> kept_, made_;
};

// ---------------------------------------------------------------- the exports

// The window's client (page area and thumbnail column) for a page of Page pixels that
// fits: the page is the page area.
constexpr QSize kGoldenPage(640, 480);

class ExportGolden : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> window;
  QImage previewSheet;

  void Open(const GoldenAlbum& A) {
    window = MakeSandboxWindow({}, [this](MainFormServices& s) {
      // The print preview's sheet is what the print path drew; the preview is cancelled,
      // nothing goes to a printer.
      s.runModal = [this](QDialog& Dialog) {
        if (auto* preview = qobject_cast<TPrintPreviewForm*>(&Dialog))
          previewSheet = preview->BitmapContainer1->Bitmap()->Image().copy();
        return int(QDialog::Rejected);
      };
      s.printerSetup = [](QPrinter&) { return true; };
    });
    window->resize(900, 700);
    window->show();
    // The sheet's shape follows the printer's paper: the same on every machine.
    window->Printer().setOutputFormat(QPrinter::PdfFormat);
    window->Printer().setOutputFileName(temp.File("never-printed.pdf"));
    window->Printer().setPageSize(QPageSize(QPageSize::A4));
    // The window has its size before the album opens: the pages are laid out on it.
    ASSERT_NO_FATAL_FAILURE(SizeForPage(kGoldenPage, 0));
    window->OpenAlbum(WriteAlbum(temp.File("album"), A));
    ASSERT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*window).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    }));
    ASSERT_NO_FATAL_FAILURE(SizeForPage(kGoldenPage, 0));
  }

  // Sizes the window so that its page is Page, with a page area Short pixels less high (a
  // page area shorter than a page of kept aspect scrolls, and its scroll bar takes its
  // width from the page area: the window is wider by it). A short window is the program's
  // own size, as a screen too small for the page gives it: a user's would be corrected.
  void SizeForPage(QSize Page, int Short) {
    Settle();
    const int column = MainFormProbe::ColumnWidth(*window);
    const int menu = window->height() - MainFormProbe::Client(*window)->height();
    const int bar = Short > 0 ? MainFormProbe::ScrollBarWidth(*window) : 0;
    const QSize size(Page.width() + column + bar, Page.height() - Short + menu);
    if (Short > 0)
      MainFormProbe::ProgramSize(*window, size);
    else
      window->resize(size);
    // The bar comes once the page is shown at the new size.
    test::PumpUntil([&] { return MainFormProbe::PageSize(*window) == Page; });
    Settle();
    ASSERT_EQ(MainFormProbe::PageSize(*window), Page);
  }

  void Settle() {
    if (MainFormProbe::Document(*window).Picturelist)
      test::PumpUntil([&] {
      auto* image = window->centralWidget()->findChild<TBitmapContainer*>("Image1");
      return image && image->HasPicture();
    });
    test::PumpUntil([] { return false; }, 150);
  }

  // Every file of the web album. Recorded anew where the window had made them wrong: a
  // picture laid out automatically on a later page was laid out while printing had widened
  // the page by the scroll bar's room (the second pages of the automatic albums), and the
  // page number stood where the window's page area ended, not at the page's edge (the
  // album of kept aspect).
  void WebAlbum(GoldenBook& Book, int Pages) {
    WebAlbumJob job;
    const QString root = temp.File("web");
    QDir().mkpath(root);
    job.MainFile = root + "/album.html";
    job.Quality = 80;
    // Items that overlap on a page are asked about once a page; the answer goes on, and the
    // questions asked are kept with the album.
    const int before = int(dialogs.MessageTexts().size());
    for (int p = 0; p < Pages; ++p) dialogs.Answer(mrYes);
    ASSERT_TRUE(window->WriteWebAlbum(MainFormProbe::Album(*window).Web, job))
        << dialogs.MessageTexts().join("|").toStdString();
    Book.Text("web-questions.txt", dialogs.MessageTexts().mid(before).join('\n').toUtf8() + "\n");
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next().mid(root.size() + 1);
    files.sort();
    ASSERT_FALSE(files.isEmpty());
    for (const QString& f : files) {
      const QByteArray bytes = test::ReadAll(root + "/" + f);
      const QString name = "web/" + f;
      const QString suffix = QFileInfo(f).suffix().toLower();
      if (suffix == "lst") {
        // The writer's own list of its files: their names and sizes are kept; the middle
        // column is its key of what each was made from, which names the sandbox's folders.
        QByteArray kept;
        for (const QByteArray& line : bytes.split('\n')) {
          const QList<QByteArray> columns = line.split('\t');
          kept += columns.first() + (columns.size() > 2 ? "\t" + columns.last() : QByteArray()) + "\n";
        }
        Book.Text(name, kept);
      } else if (suffix == "html" || suffix == "css" || suffix == "htm" || suffix == "js") {
        Book.Text(name, bytes);
      } else {
        Book.Bytes(name, bytes);
        const QImage image = QImage::fromData(bytes);
        if (!image.isNull()) Book.Picture(name + ".pixels", image);
      }
    }
  }

  // The video: 400 x 300 frames, 15 a second, uncompressed; every frame ffmpeg decodes.
  // Its frames of the kept-aspect album were recorded anew when the video came to draw
  // page scenes: the old ones were wrong because of the window. Its page area is the
  // 640 x 480 page less the vertical scroll bar's 17 pixels, and the old video filmed the
  // page area, so every frame lacked the right edge of its page, at another scale.
  void Video(GoldenBook& Book) {
    const QString out = temp.File("video/album.avi");
    QDir().mkpath(temp.File("video"));
    dialogs.AnswerSave(out);
    dialogs.Answer(mrOk);  // "Avi-Writing completed"
    bool came = false;
    const auto answer = test::WhenShown<TAviDialog>(
        [](TAviDialog& d) {
          d.ComboBox3->setCurrentIndex(10);
          d.ComboBox4->setCurrentIndex(0);
          d.ComboBox1->setCurrentIndex(0);
          d.accept();
        },
        &came);
    window->Actions()["acWriteAvi"]->trigger();
    ASSERT_TRUE(came);
    ASSERT_TRUE(test::PumpUntil([&] { return !MainFormProbe::AviRunning(*window); }, 60000));
    ASSERT_TRUE(dialogs.MessageTexts().contains("Avi-Writing completed")) << dialogs.MessageTexts().join("|").toStdString();
    std::vector<int64_t> pts;
    const std::vector<QImage> frames = test::DecodedFrames(out, &pts);
    ASSERT_FALSE(frames.empty());
    QStringList times;
    for (int64_t t : pts) times << QString::number(t);
    Book.Text("video/frame-times.txt", times.join('\n').toUtf8() + "\n");
    for (size_t i = 0; i < frames.size(); ++i)
      Book.Picture(QString("video/frame%1").arg(i, 3, 10, QChar('0')), frames[i]);
  }

  // The pages printed one, two and four to a sheet, from the first page, as the print
  // path draws them on the preview's sheet: the window's client image, the page and the
  // thumbnail column, drawn from the album, laid out as the window lays itself out for the
  // capture: the column's scroll bar hidden and its room (17 pixels) given to the page, the
  // page's own bars keeping theirs (the short window's page is the large window's).
  void Print(GoldenBook& Book, int Pages) {
    for (int count : {1, 2, 4}) {
      if (count > 1 && Pages < 2) continue;
      previewSheet = QImage();
      window->PrintPages(count);
      ASSERT_FALSE(previewSheet.isNull()) << count;
      Book.Picture(QString("print/%1-a-sheet").arg(count), previewSheet);
    }
  }

  void AllExports(const GoldenAlbum& A, GoldenBook& Book) {
    {
      SCOPED_TRACE("print");
      ASSERT_NO_FATAL_FAILURE(Print(Book, A.Pages));
    }
    {
      SCOPED_TRACE("video");
      ASSERT_NO_FATAL_FAILURE(Video(Book));
    }
    SCOPED_TRACE("web album");
    ASSERT_NO_FATAL_FAILURE(WebAlbum(Book, A.Pages));
  }

  // The album as the large window's run leaves it: its print comes first and lays out the
  // pages not yet shown, at the large window's page. Then the window is made short or
  // minimised.
  void PrintInTheLargeWindow(const GoldenAlbum& A) {
    for (int count : {1, 2, 4})
      if (count == 1 || A.Pages >= 2) window->PrintPages(count);
  }

};

void PrintTo(const GoldenAlbum& A, std::ostream* Out) { *Out << A.Name; }

class ExportGoldenAlbums : public ExportGolden, public ::testing::WithParamInterface<GoldenAlbum> {};

TEST_P(ExportGoldenAlbums, TheExportsMakeWhatTheyMadeBefore) {
  const GoldenAlbum& A = GetParam();
  GoldenBook book(A.Name);
  ASSERT_NO_FATAL_FAILURE(Open(A));
  AllExports(A, book);
}

INSTANTIATE_TEST_SUITE_P(Albums, ExportGoldenAlbums, ::testing::ValuesIn(kAlbums),
                         [](const ::testing::TestParamInfo<GoldenAlbum>& Info) { return std::string(Info.param.Name); });

// The window's size and state are nothing to the exports: a window shorter than its page
// and a minimised one make what the large window made: every export draws page scenes.
// Their old outputs were wrong here because of the window: the video filmed the page area
// and the sheets were the window's client image, so a short window's frames and sheets
// held a page cut where the window cut it, and a minimised window's whatever the window
// had painted last; the web pages put the page number where the window's page area ended,
// left of the page's edge by a scroll bar the window happened to show.
TEST_F(ExportGolden, AWindowShorterThanThePageExportsThePageWhole) {
  if (Recording()) GTEST_SKIP() << "compares with the large window's records";
  const GoldenAlbum& A = KeptAspectAlbum();
  GoldenBook book(A.Name);
  ASSERT_NO_FATAL_FAILURE(Open(A));
  ASSERT_NO_FATAL_FAILURE(PrintInTheLargeWindow(A));
  ASSERT_NO_FATAL_FAILURE(SizeForPage(kGoldenPage, 200));
  AllExports(A, book);
}

// A minimised window keeps its size here; what it shows while minimised changes nothing.
TEST_F(ExportGolden, AMinimisedWindowExportsThePageWhole) {
  if (Recording()) GTEST_SKIP() << "compares with the large window's records";
  const GoldenAlbum& A = KeptAspectAlbum();
  GoldenBook book(A.Name);
  ASSERT_NO_FATAL_FAILURE(Open(A));
  ASSERT_NO_FATAL_FAILURE(PrintInTheLargeWindow(A));
  window->showMinimized();
  test::PumpUntil([] { return false; }, 150);
  ASSERT_TRUE(window->isMinimized());
  AllExports(A, book);
}

}  // namespace
