#pragma once
// What the CD benchmarks share: camera-sized pictures made once and kept between runs, a
// way to drop a folder's files from the page cache (a CD just inserted), and the time
// from starting a child process to the line it prints when its window shows what it
// should.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchPhoto.h"
#include "foundations/Jpeg_IO.h"
#include "testsupport/CameraThumbnail.h"

namespace velmora::bench {

// The folder the CD benchmarks keep their pictures in ($VELMORA_BENCH_DIR or the temp
// folder).
inline QString CdBenchRoot() {
  const QString dir = qEnvironmentVariableIsEmpty("VELMORA_BENCH_DIR") ? QDir::tempPath() + "/velmora-cd-bench"
                                                                      : qEnvironmentVariable("VELMORA_BENCH_DIR");
  QDir().mkpath(dir);
  return dir;
}

// Count distinct files of a 12 MP camera (4000 x 3000, JPEG quality 90, about 4.5 MB
// each, with the 160 x 120 thumbnail and picture size a camera writes into its "Exif"
// segment): 16 photos, each under several names with a comment of its own after the start
// marker, so every file has its own bytes.
inline QStringList CameraPictures(const QString& Dir, int Count) {
  QDir().mkpath(Dir);
  constexpr int kBase = 16;
  QStringList files;
  std::vector<QByteArray> bases(kBase);
  for (int n = 0; n < Count; ++n) {
    const QString name = QString("%1/IMG_%2.jpg").arg(Dir).arg(n, 4, 10, QChar('0'));
    files << name;
    if (QFile::exists(name)) continue;
    QByteArray& bytes = bases[size_t(n % kBase)];
    if (bytes.isEmpty()) {
      const QString base = QString("%1/base%2.jpg").arg(Dir).arg(n % kBase);
      if (!QFile::exists(base)) {
        TBitmap photo = MakePhoto(n % kBase, 4000, 3000);
        const QString plain = base + ".plain.jpg";
        SaveJpegFile(&photo, plain, 90);
        TBitmap thumb(photo.Image().scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        thumb.SetPixelFormat(pf24bit);
        QByteArray small;
        SaveJpegStream(&thumb, &small, 75);
        QFile in(plain);
        in.open(QIODevice::ReadOnly);
        QFile out(base);
        out.open(QIODevice::WriteOnly);
        out.write(test::WithCameraThumbnail(in.readAll(), small, QSize(4000, 3000)));
        QFile::remove(plain);
      }
      QFile in(base);
      in.open(QIODevice::ReadOnly);
      bytes = in.readAll();
    }
    QFile out(name);
    out.open(QIODevice::WriteOnly);
    out.write(DistinctJpeg(bytes, "distinct copy " + QByteArray::number(n)));
  }
  return files;
}

inline QByteArray AlbumText(const QStringList& Files, int PerPage) {
  QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(Files.size()) + "\r\n";
  for (int n = 0; n < Files.size(); ++n) text += "File" + QByteArray::number(n + 1) + "=" + Files[n].toUtf8() + "\r\n";
  const int pages = (int(Files.size()) + PerPage - 1) / PerPage;
  text += "[Pages]\r\nPageCount=" + QByteArray::number(pages) + "\r\n";
  for (int p = 0; p < pages; ++p)
    text += "PicCount" + QByteArray::number(p) + "=" + QByteArray::number(std::min(PerPage, int(Files.size()) - p * PerPage)) +
            "\r\nTitle" + QByteArray::number(p) + "=Page " + QByteArray::number(p + 1) + "\r\n";
  return text;
}

// Every file below Folder out of the page cache: written back first, then dropped, as
// after a medium has just been inserted. The programs' own libraries stay where they are.
inline void DropFromPageCache(const QString& Folder) {
  ::sync();
  QDirIterator it(Folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const int fd = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

// A start of a child: milliseconds from starting it to its first line on standard output
// and the CPU milliseconds it says it had used by then (ShownLine.h); -1 when it printed
// no line within 30 s, or no CPU time.
struct ChildStart {
  double Ms = -1;
  double CpuMs = -1;
};

inline ChildStart ChildStarts(const QString& Program, const QStringList& Arguments) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer t;
  t.start();
  child.start(Program, Arguments);
  ChildStart start;
  while (child.waitForReadyRead(30000)) {
    if (child.canReadLine()) {
      start.Ms = double(t.nsecsElapsed()) / 1e6;
      const QList<QByteArray> words = child.readLine().simplified().split(' ');
      bool ok = false;
      const double cpu = words.value(1).toDouble(&ok);
      if (ok) start.CpuMs = cpu;
      break;
    }
  }
  child.kill();
  child.waitForFinished(5000);
  return start;
}
inline ChildStart ChildStarts(const QStringList& Arguments) {
  return ChildStarts(QCoreApplication::applicationFilePath(), Arguments);
}

// Milliseconds from starting a child to its first line on standard output; -1 when it
// printed none within 30 s.
inline double ChildShows(const QString& Program, const QStringList& Arguments) {
  return ChildStarts(Program, Arguments).Ms;
}
inline double ChildShows(const QStringList& Arguments) { return ChildShows(QCoreApplication::applicationFilePath(), Arguments); }

}  // namespace velmora::bench
