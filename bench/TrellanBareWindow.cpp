// The reference TrellanStartBench measures the viewer against: a bare Qt window of a
// program that links Qt's widgets and the JPEG library alone, started like the viewer, that
// shows a line of text while four threads decode the first page's four pictures as the viewer
// would need them (reduced by the JPEG scale that still covers a quarter of the window).
// It prints "shown" (ShownLine.h) once the window has been painted and the four are decoded.
// Usage: TrellanBareWindow <picture>...
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/BareJpeg.h"
#include "bench/ShownLine.h"

namespace {

class Window : public QWidget {
 public:
  std::atomic<bool> painted{false};

 protected:
  // A line of text, as any window that shows a word: the fonts are loaded as the viewer's
  // menu bar loads them.
  void paintEvent(QPaintEvent*) override {
    QPainter(this).drawText(rect(), Qt::AlignCenter, QStringLiteral("Page 1"));
    painted = true;
  }
};

// The largest reduction that keeps a Width x Height picture at least Box.
unsigned Denominator(int Width, int Height, QSize Box) {
  unsigned d = 8;
  while (d > 1 && (Width / int(d) < Box.width() || Height / int(d) < Box.height())) d /= 2;
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QSize window(1024, 768), box(window.width() / 2, window.height() / 2);
  std::atomic<int> decoded{0};
  std::vector<std::thread> decoders;
  for (int i = 1; i < argc; ++i) {
    const char* path = argv[i];
    decoders.emplace_back([path, box, &decoded] {
      // Read without Qt: the first thread that touches a Qt object becomes Qt's main thread,
      // and this one starts before the application object.
      QByteArray bytes;
      if (FILE* f = std::fopen(path, "rb")) {
        char buffer[1 << 16];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, qsizetype(n));
        std::fclose(f);
      }
      // A picture it cannot read ends it without the line, as a start that failed.
      if (bytes.isEmpty()) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::_Exit(1);
      }
      // The header first, for the scale, as any reduced decode reads it.
      jpeg_decompress_struct info;
      jpeg_error_mgr err;
      info.err = jpeg_std_error(&err);
      jpeg_create_decompress(&info);
      jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
      jpeg_read_header(&info, TRUE);
      const unsigned d = Denominator(int(info.image_width), int(info.image_height), box);
      jpeg_destroy_decompress(&info);
      std::vector<unsigned char> rows;
      velmora::bench::BareDecode(bytes, rows, d);
      ++decoded;
    });
  }
  QApplication app(argc, argv);
  Window form;
  form.resize(window);
  form.show();
  QTimer poll;
  poll.setInterval(2);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!form.painted || decoded < argc - 1) return;
    poll.stop();
    velmora::bench::PrintShown();
    QCoreApplication::exit(0);
  });
  poll.start();
  const int result = app.exec();
  for (std::thread& t : decoders) t.join();
  return result;
}
