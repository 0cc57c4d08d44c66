#pragma once
// What several fuzz targets share: an offscreen application for the targets that need
// widgets, and writing the input to a file. Dialogs nobody answers and a main window in a
// folder of its own come from the benchmarks' bench/BenchWindow.h.
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace velmora::fuzz {

// A widget application on the offscreen platform, made once.
inline void StartApplication() {
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
}

// Replaces the file at path by the bytes; aborts when it cannot, which is no finding.
inline void WriteInput(const QString& path, const char* data, size_t size) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data, qint64(size)) != qint64(size))
    std::abort();
}

}  // namespace velmora::fuzz
