#include "album/AlbumScan.h"

#include <QByteArray>
#include <QIODevice>
#include <QSet>
#include <algorithm>
#include <cstring>

#include "foundations/FastInifile.h"
#include "platform/IniText.h"

namespace velmora {

bool SameAsciiName(QByteArrayView Text, const char* Name) {
  const qsizetype n = qsizetype(std::strlen(Name));
  return Text.size() == n && qstrnicmp(Text.data(), n, Name, n) == 0;
}

bool IsNumberedSection(QByteArrayView Section) {
  for (const char* name : {"Pictures", "DescriptionSizing", "Pages", "Conductor", "Transitions"})
    if (SameAsciiName(Section, name)) return true;
  return false;
}

bool BeyondAlbumHeadIn(bool NumberedSection, QByteArrayView Key) {
  if (!NumberedSection) return false;
  qsizetype digitsAt = Key.size();
  while (digitsAt > 0 && Key[digitsAt - 1] >= '0' && Key[digitsAt - 1] <= '9') --digitsAt;
  const qsizetype digits = Key.size() - digitsAt;
  if (digits == 0) return false;
  if (digits > 9) return true;
  qint64 n = 0;
  for (qsizetype i = digitsAt; i < Key.size(); ++i) n = n * 10 + (Key[i] - '0');
  return n > kAlbumHeadNumbers;
}

bool BeyondAlbumHead(QByteArrayView Section, QByteArrayView Key) {
  return BeyondAlbumHeadIn(IsNumberedSection(Section), Key);
}

std::unique_ptr<THashIniFile> ScanAlbumKeys(QIODevice& In, const std::function<ScanStep(QByteArrayView, QByteArrayView, QByteArrayView)>& Step,
                                            const std::function<bool()>& Enough, const std::function<bool()>& Cancelled) {
  QByteArray section;      // the current section's name
  bool sectionKept = true;  // its header is in kept already (none before the first)
  QByteArray kept;
  QSet<QByteArray> keys;  // the keys kept, as "section\nkey" in lower case
  bool stop = false, cancelled = false;
  qint64 lines = 0;
  auto line = [&](const char* p, qsizetype length) {
    if ((++lines & 4095) == 0 && Cancelled && Cancelled()) {
      stop = cancelled = true;
      return;
    }
    if (length == 0 || *p == ';') return;
    const QByteArrayView text(p, length);
    if (*p == '[' && p[length - 1] == ']' && length >= 2) {
      section = text.sliced(1, length - 2).toByteArray();
      sectionKept = false;
      return;
    }
    const qsizetype eq = text.indexOf('=');
    const QByteArrayView key = eq < 0 ? text : text.first(eq);
    switch (Step(section, key, text)) {
      case ScanStep::Skip: return;
      case ScanStep::Stop: stop = true; return;
      case ScanStep::Keep: break;
    }
    const QByteArray id = (section + '\n' + key.toByteArray()).toLower();
    if (keys.contains(id)) return;
    keys.insert(id);
    if (!sectionKept) {
      kept.append('[').append(section).append("]\n");
      sectionKept = true;
    }
    kept.append(text).append('\n');
    if (Enough && Enough()) stop = true;
  };
  // Small pieces first, since an album's head is a few kilobytes and a CD reads slowly;
  // larger ones as the scan goes on.
  qint64 piece = 4 << 10;
  QByteArray pending;
  bool ended = false;
  while (!ended && !stop) {
    const QByteArray bytes = In.read(piece);
    piece = std::min<qint64>(piece * 2, 1 << 20);
    if (bytes.isEmpty())
      ended = true;
    else
      pending += bytes;
    // A NUL ends the text, as it does for the ini reader.
    if (const qsizetype nul = pending.indexOf('\0'); nul >= 0) {
      pending.truncate(nul);
      ended = true;
    }
    // CR, LF and CR LF end a line; the empty line inside CR LF is skipped like any other.
    const char* p = pending.constData();
    const char* const end = p + pending.size();
    const char* start = p;
    for (const char* q = p; q < end && !stop; ++q) {
      if (*q != '\n' && *q != '\r') continue;
      line(start, q - start);
      start = q + 1;
    }
    if (stop) break;
    if (ended)
      line(start, end - start);
    else
      pending.remove(0, start - p);
  }
  if (cancelled) return nullptr;
  auto ini = std::make_unique<THashIniFile>(QString());
  ini->SetStrings(DecodeIniText(kept).split('\n'));
  return ini;
}

}  // namespace velmora
