#include "AviProbe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>

namespace velmora::test {

namespace {
uint32_t Le32(const QByteArray& b, qsizetype at) {
  if (at < 0 || at + 4 > b.size()) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + at);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t Fcc(const char* s) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}
QString FccText(uint32_t v) {
  QString s;
  for (int i = 0; i < 4; ++i) s.append(QChar(char16_t((v >> (8 * i)) & 0xFF)));
  return s;
}
}  // namespace

uint32_t RiffStream::Type() const { return Le32(strh, 0); }
uint32_t RiffStream::Handler() const { return Le32(strh, 4); }
uint32_t RiffStream::Scale() const { return Le32(strh, 20); }
uint32_t RiffStream::Rate() const { return Le32(strh, 24); }
uint32_t RiffStream::Length() const { return Le32(strh, 32); }
uint32_t RiffStream::SampleSize() const { return Le32(strh, 44); }

std::vector<RiffChunk> RiffAvi::ChunksOf(const char* id) const {
  std::vector<RiffChunk> out;
  for (const RiffChunk& c : Chunks)
    if (c.Id == Fcc(id)) out.push_back(c);
  return out;
}

RiffAvi WalkAvi(const QString& path) {
  RiffAvi avi;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    avi.Problem = "cannot open";
    return avi;
  }
  const QByteArray b = f.readAll();
  auto fail = [&](const QString& why) {
    avi.Problem = why;
    return avi;
  };
  if (b.size() < 12 || Le32(b, 0) != Fcc("RIFF") || Le32(b, 8) != Fcc("AVI ")) return fail("not a RIFF AVI");
  if (Le32(b, 4) != uint32_t(b.size() - 8)) return fail("RIFF size does not match the file");
  qsizetype pos = 12;
  qsizetype moviType = -1, moviEnd = -1;
  bool haveIndex = false;
  while (pos + 8 <= b.size()) {
    const uint32_t id = Le32(b, pos), size = Le32(b, pos + 4);
    const qsizetype body = pos + 8, end = body + size;
    if (end > b.size()) return fail("chunk " + FccText(id) + " runs past the end");
    if (id == Fcc("LIST") && Le32(b, body) == Fcc("hdrl")) {
      qsizetype p = body + 4;
      while (p + 8 <= end) {
        const uint32_t cid = Le32(b, p), csize = Le32(b, p + 4);
        if (p + 8 + csize > end) return fail("hdrl chunk runs past its list");
        if (cid == Fcc("avih")) {
          avi.TotalFrames = Le32(b, p + 8 + 16);
          avi.StreamsInHeader = Le32(b, p + 8 + 24);
        } else if (cid == Fcc("LIST") && Le32(b, p + 8) == Fcc("strl")) {
          RiffStream s;
          qsizetype q = p + 12;
          while (q + 8 <= p + 8 + csize) {
            const uint32_t sid = Le32(b, q), ssize = Le32(b, q + 4);
            if (sid == Fcc("strh")) s.strh = b.mid(q + 8, ssize);
            if (sid == Fcc("strf")) s.strf = b.mid(q + 8, ssize);
            q += 8 + ssize + (ssize & 1);
          }
          if (s.strh.size() != 56) return fail("strh is not 56 bytes");
          avi.Streams.push_back(s);
        }
        p += 8 + csize + (csize & 1);
      }
    } else if (id == Fcc("LIST") && Le32(b, body) == Fcc("movi")) {
      moviType = body;
      moviEnd = end;
      qsizetype p = body + 4;
      while (p + 8 <= end) {
        const uint32_t cid = Le32(b, p), csize = Le32(b, p + 4);
        if (p + 8 + csize > end) return fail("movi chunk runs past its list");
        avi.Chunks.push_back({cid, p - moviType, csize});
        p += 8 + csize + (csize & 1);
      }
      if (p != end) return fail("movi list size does not match its chunks");
    } else if (id == Fcc("idx1")) {
      haveIndex = true;
      if (size % 16) return fail("idx1 size not a multiple of 16");
      for (qsizetype p = body; p < end; p += 16)
        avi.Index.push_back({Le32(b, p), Le32(b, p + 4), Le32(b, p + 8), Le32(b, p + 12)});
    }
    pos = end + (size & 1);
  }
  if (pos != b.size()) return fail("trailing bytes after the last chunk");
  if (moviType < 0 || moviEnd < 0) return fail("no movi list");
  if (!haveIndex) return fail("no idx1");
  if (avi.StreamsInHeader != avi.Streams.size()) return fail("avih stream count differs from strl lists");
  if (avi.Index.size() != avi.Chunks.size()) return fail("index and movi differ in count");
  for (size_t i = 0; i < avi.Chunks.size(); ++i) {
    const RiffChunk& c = avi.Chunks[i];
    const RiffIndexEntry& e = avi.Index[i];
    if (e.Id != c.Id || e.Offset != c.Offset || e.Size != c.Size)
      return fail(QString("index entry %1 does not match its chunk").arg(i));
  }
  for (size_t s = 0; s < avi.Streams.size(); ++s) {
    const RiffStream& st = avi.Streams[s];
    const QByteArray prefix = QString::asprintf("%02d", int(s)).toLatin1();
    int64_t samples = 0;
    for (const RiffChunk& c : avi.Chunks)
      if ((c.Id & 0xFFFF) == Le32(prefix + QByteArray(2, '\0'), 0))
        samples += st.SampleSize() ? c.Size / st.SampleSize() : 1;
    if (samples != st.Length()) return fail(QString("stream %1 length %2, chunks hold %3").arg(s).arg(st.Length()).arg(samples));
  }
  return avi;
}

QString ProbedStream::Get(const QString& key) const {
  const qsizetype i = Keys.indexOf(key);
  return i < 0 ? QString() : Values[i];
}

std::vector<ProbedStream> Probe(const QString& path) {
  std::vector<ProbedStream> out;
  ProgramRun run = RunProgram("ffprobe", {"-v", "error", "-count_packets", "-show_streams", "-of", "json", path});
  if (!run.Ok) return out;
  const QJsonArray streams = QJsonDocument::fromJson(run.Output).object().value("streams").toArray();
  for (const QJsonValue& v : streams) {
    ProbedStream s;
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
      s.Keys.append(it.key());
      s.Values.append(it.value().isDouble() ? QString::number(it.value().toDouble()) : it.value().toString());
    }
    out.push_back(s);
  }
  return out;
}

bool DecodesCleanly(const QString& path, QString* errors) {
  ProgramRun run = RunProgram("ffmpeg", {"-nostdin", "-v", "error", "-xerror", "-i", path, "-f", "null", "-"});
  if (errors) *errors = QString::fromUtf8(run.Errors);
  return run.Ok && run.Errors.trimmed().isEmpty();
}

bool PlaysToTheEnd(const QString& path, QString* printed) {
  ProgramRun run = RunProgram("mpv", {"--no-config", "--quiet", "--msg-level=all=warn,cplayer=info", "--vo=null",
                                      "--ao=null", "--speed=16", path});
  const QString text = QString::fromUtf8(run.Output + run.Errors);
  if (printed) *printed = text;
  if (!run.Ok || !text.contains("Exiting... (End of file)")) return false;
  // A line of one of its modules ("[ffmpeg/demuxer] avi: Packet corrupt ...") is a
  // complaint about the file, but for the note ffmpeg's decoder gives on a JPEG of one
  // colour, its own encoder's too.
  for (const QString& line : text.split('\n'))
    if (line.startsWith('[') && !line.trimmed().endsWith("mjpeg: EOI missing, emulating")) return false;
  return true;
}

QStringList FrameMd5s(const QString& path, std::vector<int64_t>* Pts) {
  QStringList md5s;
  ProgramRun run = RunProgram("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:v", "-fps_mode", "passthrough",
                                         "-pix_fmt", "bgr24", "-f", "framemd5", "-"});
  if (!run.Ok) return md5s;
  for (const QByteArray& line : run.Output.split('\n')) {
    if (line.startsWith('#') || line.trimmed().isEmpty()) continue;
    const QList<QByteArray> parts = line.split(',');
    if (parts.size() < 6) continue;
    md5s.append(QString::fromLatin1(parts[5].trimmed()));
    if (Pts) Pts->push_back(parts[2].trimmed().toLongLong());
  }
  return md5s;
}

std::vector<QImage> DecodedFrames(const QString& path, std::vector<int64_t>* Pts) {
  std::vector<QImage> frames;
  int width = 0, height = 0;
  for (const ProbedStream& s : Probe(path))
    if (s.Get("codec_type") == "video") {
      width = s.Get("width").toInt();
      height = s.Get("height").toInt();
      break;
    }
  if (width <= 0 || height <= 0) return frames;
  ProgramRun run = RunProgram("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:v", "-fps_mode", "passthrough",
                                         "-pix_fmt", "rgb24", "-f", "rawvideo", "-"});
  if (!run.Ok) return frames;
  const qsizetype frameBytes = qsizetype(width) * height * 3;
  for (qsizetype at = 0; at + frameBytes <= run.Output.size(); at += frameBytes) {
    QImage frame(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
      std::memcpy(frame.scanLine(y), run.Output.constData() + at + qsizetype(y) * width * 3, size_t(width) * 3);
    frames.push_back(frame);
  }
  if (Pts) FrameMd5s(path, Pts);
  return frames;
}

QString Md5OfPicture(const QImage& picture) {
  const QImage bgr = picture.convertToFormat(QImage::Format_BGR888);
  QCryptographicHash hash(QCryptographicHash::Md5);
  for (int y = 0; y < bgr.height(); ++y)
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(bgr.constScanLine(y)), bgr.width() * 3));
  return QString::fromLatin1(hash.result().toHex());
}

QByteArray DecodedAudio(const QString& path, const QString& format) {
  ProgramRun run = RunProgram("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-f", format, "-"});
  return run.Ok ? run.Output : QByteArray();
}

QString UnwritableFolder(const QString& Parent) {
  QDir(Parent).mkdir("locked");
  const QString locked = Parent + "/locked";
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
  return QFileInfo(locked).isWritable() ? QString("/proc") : locked;
}

void RestoreWritable(const QString& Parent) {
  QFile::setPermissions(Parent + "/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace velmora::test
