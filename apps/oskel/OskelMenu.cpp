#include "apps/oskel/OskelMenu.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "album/AlbumScan.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"
#include "foundations/Resample.h"
#include "platform/Exception.h"
#include "platform/RegularFile.h"

namespace velmora {

namespace {

// The path as written inside Root, "." and ".." steps taken; empty when it leaves Root.
QString LexicalInside(const QString& Root, const QString& Name) {
  // No file has a longer path (PATH_MAX), and cleaning megabytes of a hostile name costs.
  if (Name.size() > 4096) return {};
  QString name = Name.trimmed();
  name.replace(u'\\', u'/');
  if (name.isEmpty() || name.startsWith(u'/') || (name.size() > 1 && name[1] == u':')) return {};
  const QString path = QDir::cleanPath(Root + u'/' + name);
  if (!path.startsWith(Root + u'/')) return {};
  return path;
}

}  // namespace

QString ResolveInsideFolder(const QString& Folder, const QString& Name) {
  const QString root = QDir::cleanPath(Folder);
  const QString path = LexicalInside(root, Name);
  if (path.isEmpty()) return {};
  // The check is repeated on the real path: a link inside the folder may point anywhere.
  // A folder that does not exist holds nothing to read, and names in it stay lexical.
  const QString realRoot = QFileInfo(root).canonicalFilePath();
  if (realRoot.isEmpty()) return path;
  // The longest part of the path that exists (a link counts even when it leads nowhere),
  // resolved; the rest does not exist, so it holds no links.
  QString probe = path;
  QString rest;
  while (probe.size() > root.size() && !QFileInfo::exists(probe) && !QFileInfo(probe).isSymLink()) {
    const qsizetype slash = probe.lastIndexOf(u'/');
    rest.prepend(probe.mid(slash));
    probe.truncate(slash);
  }
  const QString real = QFileInfo(probe).canonicalFilePath();
  // A dangling link: what it names could appear later, outside the folder.
  if (real.isEmpty()) return {};
  if (!(real + rest).startsWith(realRoot + u'/')) return {};
  return path;
}

QString CutMenuText(const QString& Text) {
  qsizetype end = std::min<qsizetype>(Text.size(), kMaxMenuTextChars);
  int breaks = 0;
  for (qsizetype i = 0; i < end; ++i) {
    if (Text[i] == u'\n' && ++breaks == kMaxMenuTextLines) {
      end = i;
      break;
    }
  }
  if (end == Text.size()) return Text;
  // Never half a surrogate pair.
  if (end > 0 && Text[end - 1].isHighSurrogate()) --end;
  QString cut = Text.left(end);
  while (cut.endsWith(u'\r') || cut.endsWith(u'\n')) cut.chop(1);
  return cut + QChar(0x2026);
}

namespace {

// What the menu takes from an album file.
struct AlbumFacts {
  QString Title;
  QString FirstPicture;  // the file name of its first picture
};

// The ini file's limit: a larger album is no album the suite wrote.
constexpr qint64 kMaxAlbumBytes = qint64(256) << 20;

// Reads Path's head for [Pictures] File1 and, when WantTitle, [Pages] Title0 and [General]
// Title: only as far as these keys are found, and never past the album's head (its
// settings, its first pictures and pages), so an album of a hundred thousand pictures is
// read for a few kilobytes whatever it holds. A title after the head is not looked for: a
// menu shows the album's own title from its settings in its place. A missing file gives
// nothing; a special file or one over 256 MB raises EFileError, as the ini file does.
AlbumFacts ReadAlbumFacts(const QString& Path, const QString& CdFolder, bool WantTitle) {
  AlbumFacts facts;
  const QFileInfo info(Path);
  if (!info.exists() && !info.isSymLink()) return facts;
  QFile file;
  QString why;
  if (!OpenRegularFile(file, Path, kMaxAlbumBytes, why))
    throw EFileError(QStringLiteral("Cannot read the file %1: %2").arg(Path, why));
  bool haveFile = false, havePageTitle = false;
  auto step = [&](QByteArrayView Section, QByteArrayView Key, QByteArrayView) {
    if (BeyondAlbumHead(Section, Key)) return ScanStep::Stop;
    if (SameAsciiName(Section, "Pictures") && SameAsciiName(Key, "File1")) {
      haveFile = true;
      return ScanStep::Keep;
    }
    if (WantTitle && SameAsciiName(Section, "Pages") && SameAsciiName(Key, "Title0")) {
      havePageTitle = true;
      return ScanStep::Keep;
    }
    if (WantTitle && SameAsciiName(Section, "General") && SameAsciiName(Key, "Title")) return ScanStep::Keep;
    return ScanStep::Skip;
  };
  const std::unique_ptr<THashIniFile> album =
      ScanAlbumKeys(file, step, [&] { return haveFile && (!WantTitle || havePageTitle); });
  facts.Title = DecodeLineBreaks(album->ReadString("Pages", "Title0", QString()));
  if (facts.Title.isEmpty()) facts.Title = DecodeLineBreaks(album->ReadString("General", "Title", QString()));
  facts.Title = CutMenuText(facts.Title);
  bool relative = false;
  QString first = DecodeFilePath(album->ReadString("Pictures", "File1", QString()), CdFolder + u'/', relative);
  first.replace(u'\\', u'/');
  facts.FirstPicture = first.mid(first.lastIndexOf(u'/') + 1);
  return facts;
}

QString OutsideProblem(const QString& Name) {
  return QStringLiteral("\"%1\" names no file inside the CD folder and is not read").arg(Name);
}

}  // namespace

OskelMenuReader::OskelMenuReader(const QString& CdFolder) : cdFolder_(CdFolder) {
  // An ini file of the CD, or none (with the reason in Problems) when it cannot be read.
  auto openIni = [&](const QString& Name, bool CaseSensitive) -> std::unique_ptr<THashIniFile> {
    const QString path = ResolveInsideFolder(CdFolder, Name);
    if (path.isEmpty()) {
      menu_.Problems << OutsideProblem(Name);
      return nullptr;
    }
    try {
      return std::make_unique<THashIniFile>(path, CaseSensitive);
    } catch (const Exception& e) {
      menu_.Problems << e.Message();
      return nullptr;
    }
  };
  const std::unique_ptr<THashIniFile> ini = openIni(QStringLiteral("Oskel.ini"), false);
  if (!ini) return;
  menu_.Author = CutMenuText(ini->ReadString("Author", "Name", QString()));
  menu_.DiskTitle = CutMenuText(ini->ReadString("Disk", "Title", QString()));
  const int count = std::clamp(ini->ReadInteger("Albums", "Number", 0), 0, kMaxMenuAlbums);
  if (count == 0) return;
  // The index names the CD copies, whose names are Linux file names: case counts.
  index_ = openIni(QStringLiteral("Thumbs/Thumbs20.dat"), true);
  // Per album name as the entries spell it: its path inside the CD and its key. Each name
  // is resolved once, since each resolution walks the path's links through the system and
  // hundreds of entries may name the same album.
  struct Resolved {
    QString path, key;
  };
  QHash<QString, Resolved> resolved;
  for (int i = 1; i <= count; ++i) {
    MenuEntry entry;
    entry.Number = i;
    entry.AlbumFile = ini->ReadString("Albums", "Duzev" + QString::number(i), QString());
    QString slashed = entry.AlbumFile;
    slashed.replace(u'\\', u'/');
    entry.FileName = CutMenuText(slashed.mid(slashed.lastIndexOf(u'/') + 1));
    entry.Title = CutMenuText(ini->ReadString("Titles", "Title" + QString::number(i), QString()));
    auto known = resolved.constFind(entry.AlbumFile);
    if (known == resolved.cend()) {
      Resolved r;
      r.path = ResolveInsideFolder(CdFolder, entry.AlbumFile);
      if (!r.path.isEmpty()) {
        r.key = QFileInfo(r.path).canonicalFilePath();
        if (r.key.isEmpty()) r.key = r.path;
      }
      known = resolved.insert(entry.AlbumFile, r);
    }
    entry.AlbumPath = known->path;
    const QString key = known->key;
    if (entry.AlbumPath.isEmpty()) {
      if (!entry.AlbumFile.trimmed().isEmpty()) menu_.Problems << OutsideProblem(CutMenuText(entry.AlbumFile));
    } else {
      // Each album file once, however many entries name it (by any spelling or link); its
      // title only when an entry has none of its own.
      albums_[key].WantTitle |= entry.Title.isEmpty();
    }
    albumOf_.push_back(key);
    menu_.Entries.push_back(std::move(entry));
  }
}

OskelMenuReader::~OskelMenuReader() = default;

void OskelMenuReader::ReadAheadAlbums(size_t Count) {
  Count = std::min(Count, menu_.Entries.size());
  for (readAhead_ = std::max(readAhead_, read_); readAhead_ < Count; ++readAhead_) {
    const QString& key = albumOf_[readAhead_];
    if (key.isEmpty()) continue;
    Album& album = albums_[key];
    if (album.Read || album.ReadAhead) continue;
    album.ReadAhead = true;
    ReadAheadFile(key, kAlbumReadAheadBytes);
  }
}

void OskelMenuReader::ReadAlbums(size_t Count) {
  Count = std::min(Count, menu_.Entries.size());
  ReadAheadAlbums(Count);
  for (; read_ < Count; ++read_) {
    const QString& key = albumOf_[read_];
    if (key.isEmpty()) continue;
    Album& album = albums_[key];
    if (!album.Read) {
      album.Read = true;
      try {
        const AlbumFacts facts = ReadAlbumFacts(key, cdFolder_, album.WantTitle);
        album.Title = facts.Title;
        album.FirstPicture = facts.FirstPicture;
      } catch (const Exception& e) {
        menu_.Problems << e.Message();
      }
    }
    MenuEntry& entry = menu_.Entries[read_];
    if (entry.Title.isEmpty()) entry.Title = album.Title;
    if (index_ && !album.FirstPicture.isEmpty()) entry.ThumbIndex = index_->ReadInteger("Images\\", album.FirstPicture, -1);
  }
  // The index is needed no more once every entry has its record.
  if (read_ == menu_.Entries.size()) index_.reset();
}

OskelMenu ReadOskelMenu(const QString& CdFolder) {
  OskelMenuReader reader(CdFolder);
  reader.ReadAlbums(reader.Menu().Entries.size());
  return reader.Menu();
}

void ReadAheadMenuFiles(const QString& CdFolder) {
  for (const QString& name : {QStringLiteral("Oskel.ini"), QStringLiteral("Thumbs/Thumbs20.dat"),
                              QStringLiteral("Thumbs/Album20.tfl")}) {
    const QString path = ResolveInsideFolder(CdFolder, name);
    if (!path.isEmpty()) ReadAheadFile(path, kReadAheadBytes);
  }
}

QString ThumbStorePath(const QString& CdFolder) { return CdFolder + QStringLiteral("/Thumbs/Album20.tfl"); }

QString ThumbStoreProblem(const QString& CdFolder) {
  const QString name = QStringLiteral("Thumbs/Album20.tfl");
  const QString path = ResolveInsideFolder(CdFolder, name);
  if (path.isEmpty()) return OutsideProblem(name);
  const QFileInfo info(path);
  if (!info.exists()) return QStringLiteral("The thumbnail store %1 does not exist").arg(path);
  // Opening a FIFO would wait for a writer for ever; a device would never end.
  if (!info.isFile()) return QStringLiteral("Cannot read the file %1: it is not a regular file").arg(path);
  return {};
}

QString ProblemsMessage(const QStringList& Problems) {
  if (Problems.isEmpty()) return {};
  QString text = QStringLiteral("Some files of this CD cannot be read, so the menu shows the albums without them:");
  for (qsizetype i = 0; i < std::min<qsizetype>(Problems.size(), kMaxMenuProblems); ++i) text += u'\n' + Problems[i];
  if (Problems.size() > kMaxMenuProblems)
    text += QStringLiteral("\n... and %1 more").arg(Problems.size() - kMaxMenuProblems);
  return text;
}

ThumbPlan MenuThumbPlan(int W, int H) {
  // Columns a cut stretch is made with at most: the 120 kept lie far enough from its edges
  // that the filter sees the same pixels as in the whole stretch.
  constexpr int kMaxStretch = 960;
  ThumbPlan plan;
  plan.Source = QRect(0, 0, W, H);
  const double ratio = double(std::max(W, 1)) / std::max(H, 1);
  const int w = std::max(1, int(std::lrint(90 * ratio)));
  plan.Stretched = QSize(w, 90);
  plan.Cut = ratio > 4.0 / 3.0;
  if (plan.Cut && w > kMaxStretch) {
    const int columns = std::min(W, int(std::ceil(double(W) * kMaxStretch / w)));
    plan.Source = QRect((W - columns) / 2, 0, columns, H);
    plan.Stretched = QSize(std::max(120, int(std::lrint(double(columns) * w / W))), 90);
  }
  return plan;
}

TBitmap MenuThumbnail(const TBitmap& Record, int Fill) {
  if (Record.Empty()) return {};
  const ThumbPlan plan = MenuThumbPlan(Record.Width(), Record.Height());
  // One stretch from the record's own pixels, copied only where a panorama is narrowed.
  TBitmap source = plan.Source == QRect(0, 0, Record.Width(), Record.Height()) ? Record
                                                                                : TBitmap(Record.Image().copy(plan.Source));
  TBitmap stretched;
  ResampleBitmap(plan.Stretched.width(), plan.Stretched.height(), rfLanczos3, 0, &source, &stretched);
  if (plan.Cut && stretched.Width() == 120) return stretched;
  if (plan.Cut) return TBitmap(stretched.Image().copy((stretched.Width() - 120) / 2, 0, 120, 90));
  TBitmap thumb(120, 90);
  thumb.Fill(Fill);
  QPainter p(&thumb.Image());
  p.drawImage((120 - stretched.Width()) / 2, 0, stretched.Image());
  return thumb;
}

QStringList ViewerArguments(const MenuEntry& Entry) { return {Entry.AlbumPath, QStringLiteral("/c")}; }

// ---- geometry ----------------------------------------------------------------------------

MenuLayout LayoutMenu(int Albums, int ScrollBarWidth) {
  MenuLayout layout;
  const int width = 2 * kEntryWidth + ScrollBarWidth + 30;
  const int height = Albums > 2 ? 2 * kEntryHeight + 80 : kEntryHeight + 40;
  int left = 32;
  if (Albums >= 5) {
    layout.LightTile = true;
    layout.Border = true;
    left -= ScrollBarWidth / 2;
  }
  layout.ScrollBox = QRect(left, 64, width, height);
  // One row of entries needs half the list's designed height (414 pixels) less.
  if (Albums < 3) layout.ClientHeight = kMenuHeight - 207;
  layout.VertRange = (std::max(Albums, 0) + 1) / 2 * (kEntryHeight + 10) + 20;
  return layout;
}

QPoint EntryPosition(int Number, int Scroll) {
  return QPoint(Number % 2 == 1 ? 10 : kEntryWidth + 20, (Number - 1) / 2 * (kEntryHeight + 10) + 10 - Scroll);
}

QPoint MenuTileOffset(QSize Tile) { return QPoint(-(Tile.width() / 2), -Tile.height()); }

QString InstalledFamily(const QStringList& Families) {
  // Qt looks a family that is not installed up again for every size and weight of it,
  // each time asking fontconfig for substitutes: the menu's eight faces took three times
  // the font loading of one. The installed families are listed once.
  const QStringList installed = QFontDatabase::families();
  for (const QString& family : Families)
    if (installed.contains(family, Qt::CaseInsensitive)) return family;
  return Families.isEmpty() ? QString() : Families.last();
}

QFont MenuFont(int Pixels, bool Bold) {
  static const QString family =
      InstalledFamily({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  QFont font;
  font.setFamily(family);
  font.setPixelSize(Pixels);
  font.setBold(Bold);
  return font;
}

// ---- textures ----------------------------------------------------------------------------

QColor MenuFormColor() { return QColor(62, 91, 82); }

QImage MakeMenuTexture(MenuTexture Kind) {
  constexpr int kSide = 64;
  uint32_t seed = Kind == MenuTexture::Dark ? 0x2545F491u : 0x6C8E9CF5u;
  auto random = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float((seed >> 8) & 0xFFFF) / 65535.0f - 0.5f;
  };
  // White noise blurred with wrap-around: clouds that continue across every edge. Each
  // sum adds its seven neighbours in the same order whatever the row or column, so the
  // tile's pixels never change; the neighbours' wrapped positions are looked up rather than
  // divided out for every sample (a modulo per sample took most of the tile's time).
  std::vector<float> field(kSide * kSide), blurred(field.size());
  for (float& v : field) v = random();
  auto at = [](int x, int y) { return size_t(((y + kSide) % kSide) * kSide + (x + kSide) % kSide); };
  std::array<int, kSide + 6> wrap{};  // wrap[p + d]: position p + d - 3 wrapped into the tile
  for (int i = 0; i < kSide + 6; ++i) wrap[size_t(i)] = (i - 3 + kSide) % kSide;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < kSide; ++y) {
      const float* row = field.data() + size_t(y) * kSide;
      float* out = blurred.data() + size_t(y) * kSide;
      for (int x = 0; x < kSide; ++x) {
        float sum = 0;
        for (int d = 0; d < 7; ++d) sum += row[wrap[size_t(x + d)]];
        out[x] = sum / 7;
      }
    }
    for (int y = 0; y < kSide; ++y) {
      float* out = field.data() + size_t(y) * kSide;
      for (int x = 0; x < kSide; ++x) {
        float sum = 0;
        for (int d = 0; d < 7; ++d) sum += blurred[size_t(wrap[size_t(y + d)]) * kSide + size_t(x)];
        out[x] = sum / 7;
      }
    }
  }
  float peak = 1e-6f;
  for (float v : field) peak = std::max(peak, std::abs(v));
  const QColor base = Kind == MenuTexture::Dark ? MenuFormColor() : QColor(128, 153, 143);
  const float amplitude = Kind == MenuTexture::Dark ? 13.0f : 11.0f;
  QImage tile(kSide, kSide, QImage::Format_BGR888);
  for (int y = 0; y < kSide; ++y) {
    uchar* p = tile.scanLine(y);
    for (int x = 0; x < kSide; ++x, p += 3) {
      // Clouds and a fine grain, as in felt.
      const float v = (field[at(x, y)] / peak + random() * 0.35f) * amplitude;
      auto channel = [v](int c) { return uchar(std::clamp(int(std::lrint(c + v)), 0, 255)); };
      p[0] = channel(base.blue());
      p[1] = channel(base.green());
      p[2] = channel(base.red());
    }
  }
  return tile;
}

}  // namespace velmora
