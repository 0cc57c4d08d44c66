// Any bytes must load without crash or hang, and what was loaded must come back the
// same through every way out: the line list, the file bytes, and writing it key by key;
// rewriting and deleting keys afterwards keeps the order of the rest.
#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "foundations/FastInifile.h"

using namespace velmora;

namespace {

QStringList Lines(const THashIniFile& ini) {
  QStringList lines;
  ini.GetStrings(lines);
  return lines;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  THashIniFile ini{QString()};
  ini.LoadFromBytes(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
  const QStringList lines = Lines(ini);

  THashIniFile fromLines{QString()};
  fromLines.SetStrings(lines);
  Check(Lines(fromLines) == lines);

  THashIniFile fromBytes{QString()};
  fromBytes.LoadFromBytes(ini.SaveToBytes());
  Check(Lines(fromBytes) == lines);

  // Everything the parser accepts is writable, reads back through the lookups, and
  // the number readers cope with every value.
  THashIniFile written{QString()};
  QStringList sections, keys, values;
  ini.ReadSections(sections);
  for (const QString& section : sections) {
    ini.ReadSection(section, keys);
    ini.ReadValues(section, values);
    Check(keys.size() == values.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
      Check(ini.ReadString(section, keys[i], QString()) == values[i]);
      ini.ReadInteger(section, keys[i], 0);
      ini.ReadFloat(section, keys[i], 0);
      written.WriteString(section, keys[i], values[i]);
    }
    if (keys.isEmpty()) {
      written.WriteString(section, QStringLiteral("k"), QString());
      written.DeleteKey(section, QStringLiteral("k"));
    }
  }
  Check(Lines(written) == lines);

  // Saving is stable: what was saved loads and saves to the same bytes.
  Check(fromBytes.SaveToBytes() == ini.SaveToBytes());

  // Rewriting every second key through a Def write moves it to the end of its section;
  // deleting the key before that leaves the rest in order.
  QStringList expected;
  for (const QString& section : sections) {
    ini.ReadSection(section, keys);
    ini.ReadValues(section, values);
    expected << u'[' + section + u']';
    for (qsizetype i = 1; i < keys.size(); i += 2) expected << keys[i] + u'=' + values[i];
    for (qsizetype i = 0; i < keys.size(); i += 2) {
      ini.WriteStringDef(section, keys[i], values[i], values[i] + u'!');
      expected << keys[i] + u'=' + values[i];
    }
    expected << QString();
  }
  Check(Lines(ini) == expected);
  for (const QString& section : sections) {
    ini.ReadSection(section, keys);
    for (const QString& key : keys) ini.DeleteKey(section, key);
    ini.EraseSection(section);
  }
  Check(Lines(ini).isEmpty());
  return 0;
}
