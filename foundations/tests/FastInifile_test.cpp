#include "foundations/FastInifile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <functional>
#include <iomanip>
#include <memory>
#include <optional>
#include <vector>

#include "platform/FormatSettings.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::ReadAll;
using velmora::test::TempFolder;
using velmora::test::WriteAll;

namespace {

// Byte fixtures double as the fuzzer's seed corpus when VELMORA_SEED_DIR is set; the
// big ones would only slow the fuzzer down.
QByteArray Seed(const QByteArray& bytes) {
  return bytes.size() <= 4096 ? test::KeepFuzzSeed("IniFileFuzz", bytes) : bytes;
}

std::unique_ptr<THashIniFile> Parse(const QByteArray& bytes) {
  auto ini = std::make_unique<THashIniFile>(QString());
  ini->LoadFromBytes(Seed(bytes));
  return ini;
}

QStringList Lines(const THashIniFile& ini) {
  QStringList lines;
  ini.GetStrings(lines);
  return lines;
}

}  // namespace

// Keys and values of every length up to a few scan steps: the split finds the first "="
// and the line's end wherever they fall in a step, also where the text ends without a line
// end or at a NUL. Each text is parsed whole, kept from bytes that end exactly where it
// does (a read past them is caught under AddressSanitizer), and read in pieces whose ends
// fall in lines.
TEST(FastInifile, LinesOfEveryLengthSplitWhereTheirBreaksAre) {
  struct Case {
    const char* what;
    QByteArray text;
    std::vector<std::pair<QString, QString>> keys;  // and their values
    QStringList absent;
  };
  const char* const ends[] = {"\n", "\r", "\r\n"};
  std::vector<Case> cases;
  Case lengths{"keys and values of every length, ended by LF, CR or CR LF", "[S]\n", {}, {}};
  Case keysOnly{"lines without \"=\" of every length", "[S]\n", {}, {}};
  for (int k = 1; k <= 40; ++k) {
    for (int v = 0; v <= 40; ++v) {
      const QByteArray key = "k" + QByteArray::number(k) + QByteArray(k, 'x') + "_" + QByteArray::number(v);
      lengths.text += key + "=" + QByteArray(v, 'y') + "=z" + ends[(k + v) % 3];
      lengths.keys.emplace_back(key, QString(v, 'y') + "=z");
    }
    keysOnly.text += "q" + QByteArray(k, 'x') + ends[k % 3];
    keysOnly.keys.emplace_back("q" + QString(k, 'x'), "");
  }
  cases.push_back(lengths);
  cases.push_back(keysOnly);
  for (int v = 0; v <= 40; ++v) {
    cases.push_back({"a last line without an end", "[S]\nfirst=1\nk=" + QByteArray(v, 'y'), {{"first", "1"}, {"k", QString(v, 'y')}}, {}});
    cases.push_back({"a last line without \"=\" or an end", "[S]\nq" + QByteArray(v, 'x'), {{"q" + QString(v, 'x'), ""}}, {}});
    cases.push_back({"a NUL in a line ends the text",
                     "[S]\nk=" + QByteArray(v, 'y') + QByteArray(1, '\0') + "z=\r\nafter=1\n",
                     {{"k", QString(v, 'y')}},
                     {"after", "z"}});
  }
  const TIniKeepLine all = [](QByteArrayView, QByteArrayView) { return true; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(c.text.size());
    std::vector<std::unique_ptr<THashIniFile>> loaded;
    loaded.push_back(std::make_unique<THashIniFile>(QString()));
    loaded.back()->LoadFromBytes(c.text);
    // Kept lines are split in the caller's own bytes.
    const auto exact = std::make_unique<char[]>(size_t(c.text.size()));
    std::memcpy(exact.get(), c.text.constData(), size_t(c.text.size()));
    loaded.push_back(std::make_unique<THashIniFile>(QString()));
    loaded.back()->LoadFromBytes(QByteArray::fromRawData(exact.get(), c.text.size()), all);
    for (qsizetype piece : {16, 17}) {
      QBuffer in;
      in.setData(c.text);
      ASSERT_TRUE(in.open(QIODevice::ReadOnly));
      loaded.push_back(std::make_unique<THashIniFile>(QString()));
      ASSERT_TRUE(loaded.back()->LoadKeptLines(in, all, piece));
    }
    for (size_t way = 0; way < loaded.size(); ++way) {
      SCOPED_TRACE(way);
      for (const auto& [key, value] : c.keys) ASSERT_EQ(loaded[way]->ReadString("S", key, "<none>"), value) << key.toStdString();
      for (const QString& key : c.absent) EXPECT_FALSE(loaded[way]->ValueExists("S", key)) << key.toStdString();
    }
  }
}

TEST(FastInifile, ParseRules) {
  struct Case {
    const char* what;
    QByteArray text;
    QString section, ident;
    std::optional<QString> value;  // nullopt: the key must not be there
  };
  const Case cases[] = {
      {"further = belong to the value", "[Pictures]\nFile1=C:\\a=b.jpg", "Pictures", "File1", "C:\\a=b.jpg"},
      {"blanks are kept", "[S]\n Key = Value ", "S", " Key ", " Value "},
      {"untrimmed key is not the trimmed one", "[S]\n Key = Value ", "S", "Key", std::nullopt},
      {"lines before the first header are lost", "Number=3\n[S]\nX=1", "S", "Number", std::nullopt},
      {"; starts a comment", "[S]\n;Number=3", "S", ";Number", std::nullopt},
      {"; after a blank is a key", "[S]\n ;Number=3", "S", " ;Number", "3"},
      {"unclosed header is a key", "[S]\nA=1\n[General\nB=2", "S", "[General", ""},
      {"and the section goes on", "[S]\nA=1\n[General\nB=2", "S", "B", "2"},
      {"lookups ignore case", "[Pictures]\nNumber=3", "pictures", "NUMBER", "3"},
      {"repeated key: first wins", "[S]\nRotation1=1\nRotation1=5", "S", "Rotation1", "1"},
      {"line without =", "[S]\nk", "S", "k", ""},
      {"empty key", "[S]\n=v", "S", "", "v"},
      {"CR LF, CR and LF all end lines", "[S]\r\nA=1\rB=2\nC=3", "S", "B", "2"},
      {"NUL ends the text", QByteArray("[S]\nA=1\0B=2", 11), "S", "B", std::nullopt},
      {"repeated section continues the first", "[A]\nx=1\n[a]\nx=2\ny=3", "A", "y", "3"},
      {"... whose values win", "[A]\nx=1\n[a]\nx=2\ny=3", "a", "x", "1"},
      {"section name keeps blanks", "[ S ]\nk=v", " S ", "k", "v"},
      {"empty section name", "[]\nk=v", "", "k", "v"},
      {"a ] inside a header", "[a]b]\nk=v", "a]b", "k", "v"},
      {"a byte-order mark inside the file is a character", "[S]\nk=\xEF\xBB\xBF\xEF\xBB\xBFv", "S", "k",
       QString(2, QChar(0xFEFF)) + "v"},
      {"... of keys too", "[S]\n\xEF\xBB\xBFk=v", "S", QChar(0xFEFF) + QString("k"), "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto ini = Parse(c.text);
    EXPECT_EQ(ini->ValueExists(c.section, c.ident), c.value.has_value());
    EXPECT_EQ(ini->ReadString(c.section, c.ident, "<none>"), c.value.value_or("<none>"));
  }
  auto ini = Parse("[A]\nx=1\n[a]\nx=2\ny=3\n[B]");
  EXPECT_EQ(Lines(*ini), QStringList({"[A]", "x=1", "y=3", "", "[B]", ""}));
}

TEST(FastInifile, WritesGoldenBytes) {
  struct Case {
    const char* what;
    QByteArray text;
    std::function<void(THashIniFile&)> change;
    QByteArray file;
  };
  const Case cases[] = {
      {"empty object gives an empty file", "", [](THashIniFile&) {}, ""},
      {"section without keys", "", [](THashIniFile& i) { i.WriteString("S", "k", "v"); i.DeleteKey("S", "k"); },
       "[S]\r\n\r\n"},
      {"layout", "[A]\nx=1\n\n\n[B]\ny=", [](THashIniFile&) {}, "[A]\r\nx=1\r\n\r\n[B]\r\ny=\r\n\r\n"},
      {"only the first of a repeated key is written", "[S]\nRotation1=1\nRotation1=5", [](THashIniFile&) {},
       "[S]\r\nRotation1=1\r\n\r\n"},
      {"rewrite keeps the first spelling and place", "[Pictures]\nNumber=3\nFile1=x",
       [](THashIniFile& i) { i.WriteString("pictures", "NUMBER", "4"); },
       "[Pictures]\r\nNumber=4\r\nFile1=x\r\n\r\n"},
      {"a Def write re-spells and moves to the end", "[Pictures]\nNumber=3\nFile1=x",
       [](THashIniFile& i) { i.WriteIntegerDef("PICTURES", "NUMBER", 5, 0); },
       "[Pictures]\r\nFile1=x\r\nNUMBER=5\r\n\r\n"},
      {"a Def write of the default removes the key", "[Pictures]\nNumber=3\nFile1=x",
       [](THashIniFile& i) { i.WriteIntegerDef("Pictures", "Number", 0, 0); }, "[Pictures]\r\nFile1=x\r\n\r\n"},
      {"new keys and sections go to the end", "[A]\nx=1\n[B]\ny=2",
       [](THashIniFile& i) { i.WriteString("A", "z", "3"); i.WriteString("C", "w", "4"); },
       "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nw=4\r\n\r\n"},
      {"erase and delete move later entries up", "[A]\nx=1\n[B]\ny=2\nz=3\n[C]\nw=4",
       [](THashIniFile& i) { i.EraseSection("b"); i.DeleteKey("A", "X"); i.WriteString("A", "v", "5");
                             i.WriteString("C", "w", "6"); i.EraseSection("missing"); i.DeleteKey("C", "missing"); },
       "[A]\r\nv=5\r\n\r\n[C]\r\nw=6\r\n\r\n"},
      {"text is written as UTF-8", "", [](THashIniFile& i) { i.WriteString(QString::fromUtf8("Caf\xC3\xA9"), "k", QString::fromUtf8("\xE2\x82\xAC")); },
       "[Caf\xC3\xA9]\r\nk=\xE2\x82\xAC\r\n\r\n"},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.File("album.alb");
    WriteAll(path, Seed(c.text));
    THashIniFile ini(path);
    c.change(ini);
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(path), c.file);
    EXPECT_EQ(Lines(THashIniFile(path)), Lines(ini));
  }
}

TEST(FastInifile, ListReads) {
  auto ini = Parse("[A]\nx=1\ny=2\n[B]");
  QStringList list{"keep"};
  ini->ReadSection("missing", list);
  ini->ReadSectionValues("missing", list);
  ini->ReadValues("missing", list);
  EXPECT_EQ(list, QStringList{"keep"});
  ini->ReadSection("a", list);
  EXPECT_EQ(list, QStringList({"x", "y"}));
  ini->ReadSectionValues("a", list);
  EXPECT_EQ(list, QStringList({"x=1", "y=2"}));
  ini->ReadValues("a", list);
  EXPECT_EQ(list, QStringList({"1", "2"}));
  ini->ReadSection("B", list);
  EXPECT_TRUE(list.isEmpty());
  ini->ReadSections(list);
  EXPECT_EQ(list, QStringList({"A", "B"}));
  EXPECT_TRUE(ini->SectionExists("b"));
  QStringList text{"first"};
  ini->GetStrings(text);  // appends
  EXPECT_EQ(text, QStringList({"first", "[A]", "x=1", "y=2", "", "[B]", ""}));
  ini->Clear();
  ini->ReadSections(list);
  EXPECT_TRUE(list.isEmpty());
}

TEST(FastInifile, CountsTheKeysWithAPrefixInAnyCase) {
  auto ini = Parse("[Pictures]\nFile1=a\nfile2=b\nFILE10=c\nFil=d\nDesc1=e\nFile1=again\n[Other]\nFile1=x\n");
  ini->DeleteKey("Pictures", "file2");
  ini->WriteString("Pictures", "File7", "added");
  struct Case {
    const char* what;
    const char* section;
    const char* prefix;
    int expected;
  } cases[] = {
      {"keys in any case, deleted and added ones as the section holds them", "pictures", "File", 3},
      {"a prefix in another case", "Pictures", "fILE", 3},
      {"a key shorter than the prefix", "Pictures", "Fil", 4},
      {"the empty prefix counts every key", "Pictures", "", 5},
      {"another section", "Other", "File", 1},
      {"a missing section", "Nothing", "File", 0},
  };
  for (const Case& c : cases) {
    QStringList keys;
    ini->ReadSection(c.section, keys);
    EXPECT_EQ(ini->CountKeysWithPrefix(c.section, QLatin1StringView(c.prefix)), c.expected)
        << c.what << ": " << keys.join(",").toStdString();
  }
}

TEST(FastInifile, IntegerAndBoolForms) {
  struct Case {
    const char* text;
    int value;  // 99 is the default
  };
  const Case cases[] = {
      {"12", 12}, {"-7", -7}, {"+7", 7}, {"  12", 12}, {"0x1F", 31}, {"0X1f", 31}, {"$1F", 31}, {"-$10", -16},
      {"$FFFFFFFF", -1}, {"$8000000F", -2147483633}, {"-2147483648", INT_MIN}, {"2147483647", INT_MAX},
      {"2147483648", 99}, {"$100000000", 99}, {"1.5", 99}, {"12 ", 99}, {"", 99}, {"0x", 99}, {"$", 99},
      {"-", 99}, {"x1", 99}, {"0", 0},
  };
  THashIniFile ini{QString()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ini.WriteString("S", "k", c.text);
    EXPECT_EQ(ini.ReadInteger("s", "K", 99), c.value);
  }
  EXPECT_EQ(ini.ReadInteger("S", "missing", 99), 99);

  ini.WriteInteger("S", "n", -2147483647 - 1);
  EXPECT_EQ(ini.ReadString("S", "n", ""), "-2147483648");
  ini.WriteBool("S", "t", true);
  ini.WriteBool("S", "f", false);
  EXPECT_EQ(ini.ReadString("S", "t", ""), "1");
  EXPECT_EQ(ini.ReadString("S", "f", ""), "0");
  ini.WriteString("S", "two", "2");
  ini.WriteString("S", "junk", "yes");
  EXPECT_TRUE(ini.ReadBool("S", "two", false));
  EXPECT_FALSE(ini.ReadBool("S", "f", true));
  EXPECT_TRUE(ini.ReadBool("S", "junk", true));
  EXPECT_FALSE(ini.ReadBool("S", "junk", false));
  EXPECT_TRUE(ini.ReadBool("S", "missing", true));
}

TEST(FastInifile, FloatForms) {
  struct Write {
    double value;
    QChar separator;
    const char* text;
  };
  const Write writes[] = {
      {0.5, '.', "0.5"}, {0.5, ',', "0,5"}, {-3, '.', "-3"}, {1e-5, '.', "1E-5"}, {1.5e20, ',', "1,5E20"},
      {123456789012345.0, '.', "123456789012345"}, {1234567890123456.0, '.', "1.23456789012346E15"},
      {0.1 + 0.2, '.', "0.3"}, {1e100, '.', "1E100"},
  };
  THashIniFile ini{QString()};
  for (const Write& w : writes) {
    SCOPED_TRACE(w.text);
    ini.SetDecimalSeparatorOf(w.separator);
    ini.WriteFloat("S", "f", w.value);
    EXPECT_EQ(ini.ReadString("S", "f", ""), w.text);
  }

  struct Read {
    const char* text;
    QChar separator;
    double value;  // 99 is the default
  };
  const Read reads[] = {
      {"1,5", ',', 1.5}, {"1.5", ',', 99}, {"1,5", '.', 99}, {" 2.5 ", '.', 2.5}, {"1e-05", '.', 1e-5},
      {"1E+05", '.', 1e5}, {"-1.5E-3", '.', -1.5e-3}, {"+2", '.', 2}, {"", '.', 99}, {"  ", '.', 99},
      {"abc", '.', 99}, {"1.5x", '.', 99}, {"1e400", '.', 99}, {"0x10", '.', 99}, {".5", '.', 0.5}, {"1E-5", '.', 1e-5}, {"1,5E20", ',', 1.5e20},
      // Not a finite number in any spelling: the default.
      {"inf", '.', 99}, {"INF", '.', 99}, {"-Inf", '.', 99}, {"+inf", '.', 99}, {"Infinity", ',', 99},
      {"-INFINITY", '.', 99}, {"nan", '.', 99}, {"NaN", ',', 99}, {"-nan", '.', 99}, {"+NAN", '.', 99},
      {"nan(123)", '.', 99},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(r.text);
    ini.SetDecimalSeparatorOf(r.separator);
    ini.WriteString("S", "f", r.text);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f", 99), r.value);
  }

  ini.SetDecimalSeparatorOf('.');
  ini.WriteFloat("S", "inf", -HUGE_VAL);
  EXPECT_EQ(ini.ReadString("S", "inf", ""), "-INF");
  EXPECT_EQ(ini.ReadFloat("S", "inf", 99), 99);  // written as it is, read as the default
  ini.WriteFloat("S", "nan", NAN);
  EXPECT_EQ(ini.ReadString("S", "nan", ""), "NAN");
  EXPECT_EQ(ini.ReadFloat("S", "nan", 99), 99);
  ini.WriteFloatDef("S", "single", 0.45f, 0.0f);
  EXPECT_EQ(ini.ReadString("S", "single", ""), "0.449999988079071");
  ini.WriteFloatDef("S", "single", 0.0f, 0.0f);
  EXPECT_FALSE(ini.ValueExists("S", "single"));

  // Each object takes the process's separator when it is made.
  SetDecimalSeparator(',');
  THashIniFile comma{QString()};
  SetDecimalSeparator('.');
  EXPECT_EQ(comma.DecimalSeparatorOf(), QChar(','));
  EXPECT_EQ(THashIniFile(QString()).DecimalSeparatorOf(), QChar('.'));
}

// The character form must give exactly the text of the QString form: a digit rounded the
// other way, a lost trailing zero or another exponent form would change saved albums.
TEST(FastInifile, FloatCharsAreTheFloatText) {
  const double tie = 0.1000000000000005;  // not a tie in binary; its neighbours are
  const double values[] = {
      0, -0.0, 0.5, -3, 0.45f, 0.1f, 1.0 / 3, 2.0 / 3, 0.1 + 0.2, tie, 1e-7, -1e-7, 9.99999999999999e-8,
      std::nextafter(1e-7, 0.0), 1e-5, 1.5e-5, 0.0001, 0.00012345678901234567, 1e15, std::nextafter(1e15, 0.0),
      999999999999999.4, 999999999999999.5, 99999999999999.95, 9.999999999999995, 0.9999999999999995,
      123456789012345.0, 1234567890123456.0, 1e100, 1e-300, 5e-324, 3.4028234663852886e38, 1.17549435e-38f,
      4096, 1e14, 0.30000001192092896, 16777217.0, 2.5, 0.125, 1.0000000000000002, 1e-4, 9.9999999999999e-5,
      HUGE_VAL, -HUGE_VAL, NAN};
  const QChar separators[] = {'.', ',', QChar(0x066B)};
  auto same = [](double v, QChar sep) {
    char text[kIniFloatChars];
    const char* end = IniFloatToChars(text, v, sep);
    return QByteArray(text, end - text) == IniFloatToText(v, sep).toUtf8();
  };
  for (QChar sep : separators)
    for (double v : values) EXPECT_TRUE(same(v, sep)) << v << " with " << int(sep.unicode());
  // Every kind of single an album stores (placements, pixel sizes, sharpening), and
  // doubles of any digits.
  uint64_t state = 12345;
  auto next = [&] { return state = state * 6364136223846793005ull + 1442695040888963407ull; };
  int wrong = 0;
  for (int n = 0; n < 200000 && wrong < 5; ++n) {
    const float single = std::bit_cast<float>(uint32_t(next() >> 32));
    const double any = std::bit_cast<double>(next());
    const double near = double(next() >> 11) / double(1ull << (next() % 64));
    for (double v : {double(single), any, near})
      if (!same(v, '.')) {
        ADD_FAILURE() << std::setprecision(17) << v;
        ++wrong;
      }
  }
}

// Lines joined in a save are what writing their keys one by one would have made.
TEST(FastInifile, SavedWithExtraLinesAsIfEachKeyWereWritten) {
  struct Case {
    const char* what;
    QByteArray file;
    std::vector<TIniSectionLines> extra;
  };
  const QByteArray windows = "[General]\r\nTitle=Caf\xE9\r\n\r\n";
  const Case cases[] = {
      {"lines after the keys of their section", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n", {{"A", "z=3\r\nw=\r\n"}}},
      {"a missing section follows the others", "[A]\r\nx=1\r\n", {{"New", "k=v\r\n"}, {"A", "z=3\r\n"}}},
      {"new sections in the order given", "", {{"Two", "a=1\r\n"}, {"One", "b=2\r\n"}}},
      {"empty lines make no section", "[A]\r\nx=1\r\n", {{"Empty", ""}, {"A", ""}}},
      {"a name given twice is one section", "", {{"P", "a=1\r\n"}, {"Q", "q=1\r\n"}, {"p", "b=2\r\n"}}},
      {"the ini's section matches in either case", "[Colors]\r\nx=1\r\n", {{"COLORS", "y=2\r\n"}}},
      {"a Windows file stays Windows", windows, {{"General", "Name=\xC3\xA9t\xC3\xA9\r\n"}}},
      {"one character Windows lacks makes it UTF-8", windows, {{"More", "o=\xCE\xA9\r\n"}}},
      {"a byte-order mark stays", "\xEF\xBB\xBF[A]\r\nx=1\r\n", {{"B", "k=\xC3\xA9\r\n"}}},
      {"values with = and ; and blanks", "", {{"S", "k= =;x\r\n k2 =[v]\r\n"}}},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.File("a.ini");
    WriteAll(path, c.file);
    THashIniFile joined(path), oneByOne(path);
    for (const TIniSectionLines& block : c.extra)
      for (const QByteArray& line : block.Lines.split('\n')) {
        if (line.isEmpty()) continue;
        const QString text = QString::fromUtf8(line.chopped(1));  // without its CR
        const qsizetype eq = text.indexOf(u'=');
        oneByOne.WriteString(block.Section, text.left(eq), text.mid(eq + 1));
      }
    EXPECT_EQ(joined.SaveToBytes(c.extra), oneByOne.SaveToBytes());
    joined.UpdateFile(c.extra);
    EXPECT_EQ(ReadAll(path), oneByOne.SaveToBytes());
  }
}

TEST(FastInifile, DefWrites) {
  auto ini = Parse("[S]\nName=a\nFlag=1\nOther=x");
  ini->WriteStringDef("S", "Name", "A", "a");  // strings compare case-sensitively
  ini->WriteBoolDef("S", "Flag", true, true);
  ini->WriteStringDef("S", "New", "", "");
  EXPECT_EQ(Lines(*ini), QStringList({"[S]", "Other=x", "Name=A", ""}));
}

TEST(FastInifile, TablesGrowAndKeepEverything) {
  THashIniFile ini{QString()};
  std::vector<uint32_t> keyTables{ini.KeyTableCapacity("S")};
  for (int i = 0; i < 20000; ++i) {
    ini.WriteInteger("S", "File" + QString::number(i), i);
    if (i == 126) {
      EXPECT_EQ(ini.KeyTableCapacity("S"), 127u) << "127 keys fit";
    }
    if (ini.KeyTableCapacity("S") != keyTables.back()) keyTables.push_back(ini.KeyTableCapacity("S"));
  }
  EXPECT_EQ(keyTables, std::vector<uint32_t>({0, 127, 1149, 2171, 3255, 4881, 7319, 10977, 16463, 24693}));

  for (int i = 1; i < 511; ++i) ini.WriteString("Section" + QString::number(i), "k", "v");
  EXPECT_EQ(ini.SectionTableCapacity(), 511u);  // S and 510 more
  ini.WriteString("Section511", "k", "v");
  EXPECT_EQ(ini.SectionTableCapacity(), 1533u);

  for (int i = 0; i < 20000; i += 1000) EXPECT_EQ(ini.ReadInteger("s", "FILE" + QString::number(i), -1), i);
  for (int i = 1; i < 512; i += 37) EXPECT_TRUE(ini.ValueExists("SECTION" + QString::number(i), "K"));

  // Deleting from the middle of the big section keeps the order of the rest.
  for (int i = 0; i < 20000; i += 2) ini.DeleteKey("S", "File" + QString::number(i));
  ini.WriteString("S", "File1", "again");
  ini.WriteIntegerDef("S", "File3", 4, 0);
  QStringList keys;
  ini.ReadSection("S", keys);
  ASSERT_EQ(keys.size(), 10000);
  EXPECT_EQ(keys.mid(0, 3), QStringList({"File1", "File5", "File7"}));
  EXPECT_EQ(keys.last(), "File3");
  EXPECT_EQ(ini.ReadString("S", "File1", ""), "again");
  EXPECT_EQ(ini.KeyTableCapacity("S"), 24693u);  // tables never shrink

  // Parsing grows the same way.
  QByteArray text = "[Thumbs]\n";
  for (int i = 0; i < 20000; ++i) text += "Picture" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
  auto parsed = Parse(text);
  EXPECT_EQ(parsed->KeyTableCapacity("thumbs"), 24693u);
  EXPECT_EQ(parsed->ReadInteger("Thumbs", "picture19999", -1), 19999);
}

// Past 65,533 entries the table slots make room for larger entry numbers; every key must
// still be found, whether the object started empty or from a small file, and after
// deletes that leave removed slots on the probe paths.
TEST(FastInifile, FindsEveryKeyAsTheFileGrowsPastItsFirstTableLayout) {
  struct Case {
    const char* name;
    QByteArray start;
  };
  const Case cases[] = {{"empty object", QByteArray()}, {"small file", "[A]\nFirst=1\n[B]\nFirst=2\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ini = Parse(c.start);
    constexpr int kKeys = 70000;
    for (int i = 0; i < kKeys; ++i) ini->WriteInteger(i % 3 ? "A" : "B", "Key" + QString::number(i), i);
    int missing = 0;
    for (int i = 0; i < kKeys; ++i) missing += ini->ReadInteger(i % 3 ? "a" : "b", "KEY" + QString::number(i), -1) != i;
    EXPECT_EQ(missing, 0);
    for (int i = 0; i < kKeys; i += 2) ini->DeleteKey(i % 3 ? "A" : "B", "Key" + QString::number(i));
    for (int i = 0; i < kKeys; i += 4) ini->WriteIntegerDef(i % 3 ? "A" : "B", "Key" + QString::number(i), i, -1);
    missing = 0;
    for (int i = 0; i < kKeys; ++i) {
      const int expected = i % 4 == 2 ? -1 : i;
      missing += ini->ReadInteger(i % 3 ? "A" : "B", "Key" + QString::number(i), -1) != expected;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(ini->ReadString("A", "First", "none"), c.start.isEmpty() ? "none" : "1");
    EXPECT_EQ(Lines(*Parse(ini->SaveToBytes())), Lines(*ini));
  }
}

// Deleting in file order takes the keys without looking up their table slots; they must
// be gone for every later lookup, a repeated line of the file must not come back in
// their place, and writing them again must find room.
TEST(FastInifile, KeysDeletedInFileOrderStayDeleted) {
  auto ini = Parse("[S]\nk1=1\nk2=2\nk1=repeated\nk3=3\n[T]\nx=1\n");
  for (const char* key : {"k1", "k2", "k3"}) ini->DeleteKey("S", key);
  for (const char* key : {"k1", "K2", "k3"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(ini->ValueExists("S", key));
    EXPECT_EQ(ini->ReadString("s", key, "gone"), "gone");
  }
  EXPECT_EQ(Lines(*ini), QStringList({"[S]", "", "[T]", "x=1", ""}));
  for (const char* key : {"k3", "k1", "k2"}) ini->WriteString("S", key, QString("new ") + key);
  ini->DeleteKey("S", "k1");
  EXPECT_EQ(Lines(*ini), QStringList({"[S]", "k3=new k3", "k2=new k2", "", "[T]", "x=1", ""}));
  EXPECT_EQ(ini->ReadString("S", "k2", ""), "new k2");
  EXPECT_EQ(ini->ReadString("S", "k1", "gone"), "gone");
}

// One key deleted and written again many times, the way default-aware writes treat a
// setting saved over and over, in a section where it collides with its neighbours.
TEST(FastInifile, KeyWrittenAgainAndAgainStaysOneLine) {
  auto ini = Parse("[S]\na=1\nb=2\nc=3\n");
  for (int i = 0; i < 20000; ++i) {
    ini->WriteStringDef("S", "b", QString::number(i), "x");
    if (i % 3 == 0) ini->WriteString("S", "Extra" + QString::number(i % 5), "e");
    if (i % 7 == 0) ini->DeleteKey("S", "Extra" + QString::number(i % 5));
  }
  EXPECT_EQ(ini->ReadString("S", "B", ""), "19999");
  QStringList keys;
  ini->ReadSection("S", keys);
  EXPECT_EQ(keys.count("b"), 1);
  EXPECT_EQ(keys.mid(0, 2), QStringList({"a", "c"}));
  EXPECT_EQ(Lines(*Parse(ini->SaveToBytes())), Lines(*ini));
}

TEST(FastInifile, RefusesWhatCannotBeReadBack) {
  struct Case {
    QString section, ident, value;
  };
  const Case refused[] = {
      {"a\rb", "k", "v"}, {"a\nb", "k", "v"}, {QString::fromLatin1("a\0b", 3), "k", "v"},
      {"S", "a\r\nb", "v"}, {"S", QString::fromLatin1("k\0", 2), "v"}, {"S", "k", "line1\nline2"}, {"S", "k", "x\ry"},
      {"S", "k", QString::fromLatin1("a\0b", 3)}, {"S", "a=b", "v"}, {"S", ";k", "v"}, {"S", "[k", "v]"},
      {"S", "k", QString(QChar(0xD800))},
  };
  auto ini = Parse("[S]\nk=old");
  const QByteArray before = ini->SaveToBytes();
  for (const Case& c : refused) {
    SCOPED_TRACE(qPrintable(c.section + "|" + c.ident + "|" + c.value));
    EXPECT_THROW(ini->WriteString(c.section, c.ident, c.value), EIniFormat);
    EXPECT_THROW(ini->WriteStringDef(c.section, c.ident, c.value, "x"), EIniFormat);
    EXPECT_EQ(ini->SaveToBytes(), before) << "nothing changed, the Def write deleted nothing";
  }
  EXPECT_THROW(ini->WriteIntegerDef("S", "k=", 1, 0), EIniFormat);
  EXPECT_THROW(ini->WriteFloat("S\n", "k", 1), EIniFormat);
  ini->WriteIntegerDef("S\n", "k", 0, 0);  // nothing to write, nothing to refuse

  // Odd but sound names come back as written.
  const Case accepted[] = {
      {"a]b", "k", "v"}, {"[x]", "k", "v"}, {"", "", ""}, {"S", "[k", "v"}, {"S", "k]", "v]"}, {"S", " ;k", "v"},
      {"S", "k", "=;[]"}, {"S", "Key ", " Value "}, {"S", "k", QString::fromUtf8("\xF0\x9F\x98\x80\xC2\x80")},
  };
  for (const Case& c : accepted) {
    SCOPED_TRACE(qPrintable(c.section + "|" + c.ident + "|" + c.value));
    THashIniFile fresh{QString()};
    fresh.WriteString(c.section, c.ident, c.value);
    auto back = Parse(fresh.SaveToBytes());
    EXPECT_EQ(back->ReadString(c.section, c.ident, "<none>"), c.value);
  }
}

TEST(FastInifile, ReadsFilesItCanAndRefusesOthers) {
  TempFolder dir;
  EXPECT_EQ(Lines(THashIniFile(dir.File("missing.alb"))), QStringList());
  EXPECT_EQ(Lines(THashIniFile(QString())), QStringList());

  WriteAll(dir.File("win.alb"), Seed("[Caf\xE9]\r\nDesc1=\x80 5\r\n"));
  THashIniFile win(dir.File("win.alb"));
  EXPECT_EQ(win.ReadString(QString::fromUtf8("CAF\xC3\xA9"), "desc1", ""), QString::fromUtf8("\xE2\x82\xAC 5"))
      << "only ASCII letters fold";
  EXPECT_TRUE(win.SectionExists(QString::fromUtf8("Caf\xC3\xA9")));
  EXPECT_FALSE(win.SectionExists(QString::fromUtf8("CAF\xC3\x89")));
  WriteAll(dir.File("utf8.alb"), Seed("\xEF\xBB\xBF[Caf\xC3\xA9]\r\nDesc1=\xE2\x82\xAC 5\r\n"));
  EXPECT_EQ(Lines(THashIniFile(dir.File("utf8.alb"))), Lines(win));

  ASSERT_TRUE(QDir().mkdir(dir.File("folder.alb")));
  EXPECT_THROW(THashIniFile(dir.File("folder.alb")), EFileError);
  ASSERT_EQ(mkfifo(QFile::encodeName(dir.File("pipe.alb")).constData(), 0600), 0);
  EXPECT_THROW(THashIniFile(dir.File("pipe.alb")), EFileError);  // and does not block
  if (geteuid() != 0) {
    WriteAll(dir.File("locked.alb"), "[S]\n");
    chmod(QFile::encodeName(dir.File("locked.alb")).constData(), 0);
    EXPECT_THROW(THashIniFile(dir.File("locked.alb")), EFileError);
  }
}

TEST(FastInifile, HostileBytesLoadAndRoundTrip) {
  QByteArray random(65536, '\0');
  uint32_t x = 12345;
  for (char& c : random) c = char((x = x * 1103515245u + 12345u) >> 24);
  const QByteArray cases[] = {
      "", QByteArray(100, '\0'), QByteArray(1 << 20, 'a'), "[" + QByteArray(1 << 20, '='), QByteArray(5000, '\r'),
      QByteArray("[S]\n").repeated(3000), "[S]\n" + QByteArray("k=\n").repeated(3000), "\xC3[S]\n\xC3=\xFF\xFE",
      "[S]\nk=\xE2\x82", random, "[S]\r\r\n\n\r[T]\rk=v\r",
  };
  for (const QByteArray& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    auto ini = Parse(bytes);
    const QStringList lines = Lines(*ini);
    THashIniFile copy{QString()};
    copy.SetStrings(lines);
    EXPECT_EQ(Lines(copy), lines);
    EXPECT_EQ(Lines(*Parse(ini->SaveToBytes())), lines);
  }
}

// A reader that keeps only some key lines finds each of them as in the whole text: lines,
// sections, encodings and repeated keys are taken as the whole parse takes them.
TEST(FastInifile, KeptLinesAnswerAsTheWholeText) {
  struct Case {
    const char* what;
    QByteArray text;
  } cases[] = {
      {"keys around lines before the first header and comments", "Number=3\n[S]\n;k1=0\nX=1\n ;k2=2\n"},
      {"every kind of line end", "[S]\r\nA1=1\rB2=2\nC3=3\r\r\n\n\r[T]\rk=v\r"},
      {"repeated keys and sections, any case", "[A]\nx1=1\n[a]\nX1=2\ny2=3\nx2=5\n[B]\n[A]\nx2=4\ny3"},
      {"unclosed header and = inside one", "[S]\nA=1\n[General\nB2=2\n[a=b]\nk1=v"},
      {"NUL ends the text", QByteArray("[S]\nA1=1\0B1=2", 13)},
      {"byte-order mark", "\xEF\xBB\xBF[Caf\xC3\xA9]\r\nDesc1=\xE2\x82\xAC 5\r\nDesc2=x\r\n"},
      {"Windows-1252", "[Caf\xE9]\r\nDesc1=\x80 5\r\nDesc2=\xE9\r\n"},
      {"lines without = and empty keys", "[S]\nk2\n=v\nk1\n"},
  };
  const TIniKeepLine all = [](QByteArrayView, QByteArrayView) { return true; };
  // Drops the keys ending in 2, and every key of sections whose name starts with "T".
  const TIniKeepLine some = [](QByteArrayView section, QByteArrayView key) {
    return !key.endsWith('2') && !section.startsWith('T');
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto whole = Parse(c.text);
    THashIniFile everything{QString()}, kept{QString()};
    everything.LoadFromBytes(c.text, all);
    kept.LoadFromBytes(c.text, some);
    EXPECT_EQ(Lines(everything), Lines(*whole));
    QStringList sections, keptSections;
    whole->ReadSections(sections);
    kept.ReadSections(keptSections);
    EXPECT_EQ(keptSections, sections);
    for (const QString& section : sections) {
      QStringList keys;
      whole->ReadSection(section, keys);
      for (const QString& key : keys) {
        if (key.endsWith('2') || section.startsWith('T'))
          EXPECT_FALSE(kept.ValueExists(section, key)) << key.toStdString();
        else
          EXPECT_EQ(kept.ReadString(section, key, "<none>"), whole->ReadString(section, key, "<none>"))
              << key.toStdString();
      }
    }
  }
}

// Read a piece at a time, the kept lines are those of the whole text, wherever the pieces
// end: in a CR LF, in a UTF-8 character, in a line longer than a piece. A text that only
// the whole can decode is left to the caller, before anything is loaded.
TEST(FastInifile, KeptLinesReadInPiecesAreThoseOfTheWholeText) {
  struct Case {
    const char* what;
    QByteArray text;
    bool streamed;  // false: not UTF-8 without a byte-order mark
  } cases[] = {
      {"keys around lines before the first header and comments", "Number=3\n[S]\n;k1=0\nX=1\n ;k2=2\n", true},
      {"every kind of line end", "[S]\r\nA1=1\rB2=2\nC3=3\r\r\n\n\r[T]\rk=v\r\n[U]\r\nu=1\r\n", true},
      {"repeated keys and sections, any case", "[A]\nx1=1\n[a]\nX1=2\ny2=3\nx2=5\n[B]\n[A]\nx2=4\ny3", true},
      {"sections of names of one length by turns", "[A]\nk=1\n[B]\nk=2\n[A]\nk=3\n[B]\nm=4\n[C]\nk=5\n", true},
      {"unclosed header and = inside one", "[S]\nA=1\n[General\nB2=2\n[a=b]\nk1=v", true},
      {"NUL ends the text, also before bytes that are no UTF-8", QByteArray("[S]\nA1=1\0B1=\xE9", 14), true},
      {"UTF-8 of two, three and four bytes",
       "[Caf\xC3\xA9]\r\nDesc1=\xE2\x82\xAC 5\r\nDesc3=\xF0\x9F\x93\xB7\xC3\xA9\xE2\x82\xAC\r\nk=\xC3\xA9\r\n", true},
      {"a line longer than any piece", "[S]\nlong=" + QByteArray(300, 'x') + "\nk1=after\n", true},
      {"an empty text", "", true},
      {"no line end at all", "[S]", true},
      {"byte-order mark", "\xEF\xBB\xBF[Caf\xC3\xA9]\r\nDesc1=\xE2\x82\xAC 5\r\nDesc2=x\r\n", false},
      {"Windows-1252", "[Caf\xE9]\r\nDesc1=\x80 5\r\nDesc2=\xE9\r\n", false},
      {"Windows-1252 far behind", "[S]\nk1=" + QByteArray(200, 'y') + "\nk3=\xE9\n", false},
      {"a character cut short by the end", "[S]\nk1=\xE2\x82", false},
      {"a character cut short by a line end", "[S]\nk1=\xE2\x82\nk3=v\n", false},
  };
  // Drops the keys ending in 2 and every key of sections whose name starts with "T"; notes
  // each section as the reader tells it a new one began: by the place of its name.
  struct Keeper {
    const char* last = nullptr;
    QList<QByteArray> sections;
    bool operator()(QByteArrayView section, QByteArrayView key) {
      if (section.data() != last) sections << section.toByteArray();
      last = section.data();
      return !key.endsWith('2') && !section.startsWith('T');
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Keeper wholeKeeper;
    THashIniFile whole{QString()};
    whole.LoadFromBytes(c.text, std::ref(wholeKeeper));
    for (qsizetype piece : {16, 17, 23, 64, 1 << 16}) {
      SCOPED_TRACE(piece);
      QBuffer in;
      in.setData(c.text);
      ASSERT_TRUE(in.open(QIODevice::ReadOnly));
      Keeper keeper;
      THashIniFile kept{QString()};
      kept.WriteString("Old", "k", "v");
      ASSERT_EQ(kept.LoadKeptLines(in, std::ref(keeper), piece), c.streamed);
      if (!c.streamed) {
        EXPECT_EQ(Lines(kept), QStringList());
        continue;
      }
      EXPECT_EQ(Lines(kept), Lines(whole));
      EXPECT_EQ(keeper.sections, wholeKeeper.sections);
    }
  }
}

// The text search answers every key as a case-sensitive parse of the same bytes does, or
// says it cannot.
TEST(FastInifile, KeyFoundInTheTextAnswersAsTheParse) {
  struct Case {
    const char* what;
    QByteArray text;
    const char* section;
    const char* key;
    bool answers;  // false: left to the parse
  } cases[] = {
      {"a plain key", "[/p/]\r\na.jpg=3\r\nb.jpg=4\r\n", "/p/", "b.jpg", true},
      {"an empty text", "", "/p/", "a.jpg", true},
      {"the first of a repeated key stands", "[/p/]\na.jpg=3\na.jpg=5\n", "/p/", "a.jpg", true},
      {"a repeated section continues the first", "[/p/]\nx=1\n[/q/]\na.jpg=7\n[/p/]\na.jpg=8\n", "/p/", "a.jpg", true},
      {"the key in another section only", "[/q/]\na.jpg=7\n", "/p/", "a.jpg", true},
      {"a key that is the start of another", "[/p/]\na.jpg2=7\nxa.jpg=9\n", "/p/", "a.jpg", true},
      {"a line without =", "[/p/]\na.jpg\na.jpg=5\n", "/p/", "a.jpg", true},
      {"at the very end, no line break", "[/p/]\na.jpg=12", "/p/", "a.jpg", true},
      {"lone CR line ends", "[/p/]\ra.jpg=3\r[/q/]\ra.jpg=4\r", "/q/", "a.jpg", true},
      {"before the first header", "a.jpg=1\n[/p/]\nb=2\n", "/p/", "a.jpg", true},
      {"a comment and a key line that starts with [", "[/p/]\n;a.jpg=1\n[x=a.jpg\na.jpg=2\n", "/p/", "a.jpg", true},
      {"an unclosed header is a key of the section before", "[/q/]\n[/p/\na.jpg=2\n", "/p/", "a.jpg", true},
      {"sections differ in case", "[/P/]\na.jpg=1\n[/p/]\na.jpg=2\n", "/p/", "a.jpg", true},
      {"keys differ in case", "[/p/]\nA.JPG=1\na.jpg=2\n", "/p/", "a.jpg", true},
      {"NUL ends the text", QByteArray("[/p/]\nb=1\0a.jpg=2\n", 18), "/p/", "a.jpg", true},
      {"NUL in the key", QByteArray("[/p/]\na.j\0pg=2\na.jpg=3\n", 23), "/p/", "a.jpg", true},
      {"NUL right after the key", QByteArray("[/p/]\na.jpg\0=2\n", 15), "/p/", "a.jpg", true},
      {"NUL in the value", QByteArray("[/p/]\na.jpg=1\0 2\na.jpg=3\n", 25), "/p/", "a.jpg", true},
      {"NUL in the header", QByteArray("[/p\0/]\na.jpg=1\n", 15), "/p/", "a.jpg", true},
      {"NUL after the key's line", QByteArray("[/p/]\na.jpg=1\n\0a.jpg=2", 22), "/p/", "a.jpg", true},
      {"Windows-1252 bytes around", "[/p/]\n\xE9.jpg=1\na.jpg=\xE9\nb.jpg=4\n", "/p/", "b.jpg", true},
      {"an empty value", "[/p/]\na.jpg=\n", "/p/", "a.jpg", true},
      {"a byte-order mark", "\xEF\xBB\xBF[/p/]\na.jpg=1\n", "/p/", "a.jpg", false},
      {"a name that is not ASCII", "[/p/]\n\xC3\xA9.jpg=1\n", "/p/", "\xC3\xA9.jpg", false},
      {"a key that begins [", "[/p/]\n[a=1\n", "/p/", "[a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString section = QString::fromUtf8(c.section), key = QString::fromUtf8(c.key);
    bool found = false;
    QByteArray value;
    ASSERT_EQ(FindIniValueExactly(c.text, section, key, found, value), c.answers);
    if (!c.answers) continue;
    const THashIniFile parsed(QString(), c.text, true);
    EXPECT_EQ(found, parsed.ValueExists(section, key));
    if (found) { EXPECT_EQ(QString::fromUtf8(value), parsed.ReadString(section, key, QString())); }
  }
}

TEST(FastInifile, AFileReadIsItsBytesAndRefusedAsTheIniRefusesIt) {
  TempFolder dir;
  EXPECT_FALSE(TIniFileBytes(dir.File("missing.alb")).Exists());
  WriteAll(dir.File("empty.alb"), "");
  const TIniFileBytes empty(dir.File("empty.alb"));
  EXPECT_TRUE(empty.Exists());
  EXPECT_TRUE(empty.Bytes().isEmpty());
  const QByteArray text = QByteArray("[S]\r\nk=v\r\n").repeated(50000);
  WriteAll(dir.File("large.alb"), text);
  const TIniFileBytes large(dir.File("large.alb"));
  // Another program cutting the file short in place must not take the bytes away (a
  // mapped file would end the program with SIGBUS here).
  ASSERT_TRUE(QFile::resize(dir.File("large.alb"), 0));
  EXPECT_EQ(large.Bytes(), text);
  // Read later, the bytes are those of the file opened at first, though another was
  // renamed over it meanwhile.
  WriteAll(dir.File("later.alb"), "[S]\r\nk=first\r\n");
  TIniFileBytes later(dir.File("later.alb"), TIniRead::Later);
  EXPECT_TRUE(later.Exists());
  EXPECT_TRUE(later.Bytes().isEmpty());
  ASSERT_TRUE(later.Opened());
  WriteAll(dir.File("other.alb"), "[S]\r\nk=second\r\n");
  ASSERT_EQ(std::rename(QFile::encodeName(dir.File("other.alb")).constData(),
                        QFile::encodeName(dir.File("later.alb")).constData()), 0);
  char skipped[3];
  ASSERT_EQ(later.Opened()->read(skipped, 3), 3);  // a reader of its head went ahead
  later.Read();
  EXPECT_EQ(later.Bytes(), "[S]\r\nk=first\r\n");
  EXPECT_FALSE(later.Opened());
  EXPECT_FALSE(TIniFileBytes(dir.File("missing.alb"), TIniRead::Later).Opened());
  ASSERT_TRUE(QDir().mkdir(dir.File("folder.alb")));
  EXPECT_THROW(TIniFileBytes(dir.File("folder.alb"), TIniRead::Later), EFileError);
  EXPECT_THROW(TIniFileBytes(dir.File("folder.alb")), EFileError);
  ASSERT_EQ(mkfifo(QFile::encodeName(dir.File("pipe.alb")).constData(), 0600), 0);
  EXPECT_THROW(TIniFileBytes(dir.File("pipe.alb")), EFileError);  // and does not block
}

TEST(FastInifile, UpdateFileReplacesAtomically) {
  TempFolder dir;
  // The target turned into a folder: the rename fails, the folder and what it holds stay.
  const QString folder = dir.File("taken.alb");
  THashIniFile blocked(folder);
  blocked.WriteString("S", "k", "v");
  ASSERT_TRUE(QDir().mkdir(folder));
  WriteAll(folder + "/inside", "old");
  EXPECT_THROW(blocked.UpdateFile(), EFileError);
  EXPECT_EQ(ReadAll(folder + "/inside"), "old");

  // No folder to write into.
  THashIniFile nowhere(dir.File("missing/album.alb"));
  nowhere.WriteString("S", "k", "v");
  EXPECT_THROW(nowhere.UpdateFile(), EFileError);
  EXPECT_EQ(nowhere.ReadString("S", "k", ""), "v") << "the object keeps its contents";

  if (geteuid() != 0) {
    // A folder we may not write to: the old file stays as it was.
    const QString locked = dir.File("locked");
    QDir().mkdir(locked);
    WriteAll(locked + "/album.alb", "[Old]\r\n\r\n");
    THashIniFile old(locked + "/album.alb");
    old.WriteString("New", "k", "v");
    chmod(QFile::encodeName(locked).constData(), 0555);
    EXPECT_THROW(old.UpdateFile(), EFileError);
    chmod(QFile::encodeName(locked).constData(), 0755);
    EXPECT_EQ(ReadAll(locked + "/album.alb"), "[Old]\r\n\r\n");
  }
  // Nothing but what we made is left in the folder: no temporary files.
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
            QStringList({"locked", "taken.alb"}).mid(geteuid() != 0 ? 0 : 1));
}

TEST(HashIniFileCaseSensitive, FileNamesDifferingInCaseAreTwoKeys) {
  THashIniFile index(QString(), true);
  index.WriteInteger("/pics/", "IMG1.JPG", 4);
  index.WriteInteger("/pics/", "img1.jpg", 7);
  EXPECT_EQ(index.ReadInteger("/pics/", "IMG1.JPG", -1), 4);
  EXPECT_EQ(index.ReadInteger("/pics/", "img1.jpg", -1), 7);
  EXPECT_EQ(index.ReadInteger("/PICS/", "img1.jpg", -1), -1);
  QStringList keys;
  index.ReadSection("/pics/", keys);
  EXPECT_EQ(keys, QStringList({"IMG1.JPG", "img1.jpg"}));
}

TEST(FastInifile, WritesBackInTheEncodingItWasRead) {
  // Every byte but the line ends, NUL and "=", as a Windows program stores them.
  QByteArray ansi;
  for (int c = 0x20; c < 0x100; ++c)
    if (c != '=') ansi += char(c);
  const QByteArray windowsAlbum = "[General]\r\nTitle=Caf\xE9 \x80 5\r\nAll=" + ansi +
                                  "\r\n\r\n[Pictures]\r\nFile1=*rel*Fr\xFChling\\a.jpg\r\nDesc1=\x81\x8D\x8F\x90\x9D\r\n\r\n";
  const QByteArray utf8Album = "[General]\r\nTitle=Caf\xC3\xA9\r\n\r\n";
  const QByteArray bomAlbum = "\xEF\xBB\xBF" + utf8Album;
  struct Case {
    const char* what;
    QByteArray file;
    std::function<void(THashIniFile&)> change;
    QByteArray expected;
  };
  const Case cases[] = {
      {"a Windows album saved unchanged keeps every byte", windowsAlbum, [](THashIniFile&) {}, windowsAlbum},
      {"a new value that fits stays Windows-1252", "[S]\r\nk=\xE9\r\n\r\n",
       [](THashIniFile& i) { i.WriteString("S", QString::fromUtf8("\xC3\xBC"), QString::fromUtf8("\xE2\x82\xAC")); },
       "[S]\r\nk=\xE9\r\n\xFC=\x80\r\n\r\n"},
      {"a character Windows-1252 lacks makes the whole file UTF-8", "[S]\r\nk=\xE9\r\n\r\n",
       [](THashIniFile& i) { i.WriteString("S", "o", QString::fromUtf8("\xCE\xA9")); },
       "[S]\r\nk=\xC3\xA9\r\no=\xCE\xA9\r\n\r\n"},
      {"cleared and written again, the file keeps its encoding", windowsAlbum,
       [](THashIniFile& i) { i.Clear(); i.WriteString("S", "k", QString::fromUtf8("\xC3\xA9")); }, "[S]\r\nk=\xE9\r\n\r\n"},
      {"lines set by a caller keep it too", windowsAlbum,
       [](THashIniFile& i) { i.SetStrings({"[S]", QString::fromUtf8("k=\xC3\xA9")}); }, "[S]\r\nk=\xE9\r\n\r\n"},
      {"Windows-1252 that would read back as UTF-8 is written as UTF-8", "[S]\r\nk=\xC3\xA9\r\nk=\xFF\r\n",
       [](THashIniFile&) {}, "[S]\r\nk=\xC3\x83\xC2\xA9\r\n\r\n"},
      {"and so is text that lost its last Windows-only byte", "[S]\r\nk=\xE9\r\n",
       [](THashIniFile& i) { i.WriteString("S", "k", "plain"); }, "[S]\r\nk=plain\r\n\r\n"},
      {"UTF-8 stays UTF-8", utf8Album, [](THashIniFile&) {}, utf8Album},
      {"a byte-order mark stays", bomAlbum, [](THashIniFile&) {}, bomAlbum},
      {"an ASCII file takes UTF-8 for what is new", "[S]\r\nk=v\r\n\r\n",
       [](THashIniFile& i) { i.WriteString("S", "k", QString::fromUtf8("\xC3\xA9")); }, "[S]\r\nk=\xC3\xA9\r\n\r\n"},
      {"so does a new file", "", [](THashIniFile& i) { i.WriteString("S", "k", QString::fromUtf8("\xC3\xA9")); },
       "[S]\r\nk=\xC3\xA9\r\n\r\n"},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.File("album.alb");
    QFile::remove(path);
    if (!c.file.isEmpty()) WriteAll(path, Seed(c.file));
    THashIniFile ini(path);
    c.change(ini);
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(path), c.expected);
    EXPECT_EQ(Lines(THashIniFile(path)), Lines(ini)) << "reads back the same";
  }
}

TEST(FastInifile, ReplacingAFileReadsOnlyItsEncoding) {
  TempFolder dir;
  const QString path = dir.File("album.alb");
  WriteAll(path, "[Old]\r\nGone=\xE9\r\n\r\n");
  THashIniFile ini(path, false, TIniLoad::EncodingOnly);
  EXPECT_EQ(Lines(ini), QStringList()) << "nothing of the old contents";
  ini.WriteString("New", "Title", QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
  ini.UpdateFile();
  EXPECT_EQ(ReadAll(path), "[New]\r\nTitle=\xE9t\xE9\r\n\r\n");

  ASSERT_EQ(mkfifo(QFile::encodeName(dir.File("pipe.alb")).constData(), 0600), 0);
  EXPECT_THROW(THashIniFile(dir.File("pipe.alb"), false, TIniLoad::EncodingOnly), EFileError);
  EXPECT_EQ(Lines(THashIniFile(dir.File("missing.alb"), false, TIniLoad::EncodingOnly)), QStringList());
}

// Writes, Def writes, deletes and erases in a long mixed run stay in step with a plain
// model of sections and keys in file order; the run deletes enough for the object to
// drop what it no longer holds several times on the way.
TEST(FastInifile, MatchesAModelThroughLongRunsOfChanges) {
  struct Key {
    QString name, value;
  };
  struct Section {
    QString name;
    std::vector<Key> keys;
  };
  std::vector<Section> model;
  auto same = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
  auto findSection = [&](const QString& name) {
    return std::find_if(model.begin(), model.end(), [&](const Section& s) { return same(s.name, name); });
  };
  auto modelLines = [&] {
    QStringList lines;
    for (const Section& s : model) {
      lines << "[" + s.name + "]";
      for (const Key& k : s.keys) lines << k.name + "=" + k.value;
      lines << QString();
    }
    return lines;
  };

  auto ini = Parse("[S0]\nk1=file\nK2=file\n[s1]\nk3=file\n");
  model = {{"S0", {{"k1", "file"}, {"K2", "file"}}}, {"s1", {{"k3", "file"}}}};
  uint32_t x = 7;
  auto next = [&](uint32_t n) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % n;
  };
  for (int step = 0; step < 60000; ++step) {
    const QString section = (next(2) ? "S" : "s") + QString::number(next(step < 40000 ? 6 : 60));
    const QString key = (next(2) ? "K" : "k") + QString::number(next(3000));
    const QString value = "v" + QString::number(step);
    const uint32_t op = next(100);
    auto s = findSection(section);
    auto k = s == model.end() ? std::vector<Key>::iterator()
                              : std::find_if(s->keys.begin(), s->keys.end(), [&](const Key& e) { return same(e.name, key); });
    const bool has = s != model.end() && k != s->keys.end();
    if (op < 45) {
      ini->WriteString(section, key, value);
      if (s == model.end()) model.push_back({section, {{key, value}}});
      else if (has) k->value = value;
      else s->keys.push_back({key, value});
    } else if (op < 60) {
      ini->WriteStringDef(section, key, value, "<default>");
      if (has) s->keys.erase(k);
      if (s == model.end()) model.push_back({section, {{key, value}}});
      else s->keys.push_back({key, value});
    } else if (op < 99) {
      ini->DeleteKey(section, key);
      if (has) s->keys.erase(k);
    } else {
      ini->EraseSection(section);
      if (s != model.end()) model.erase(s);
    }
    if (step % 5000 == 0 || step == 59999) {
      SCOPED_TRACE(step);
      ASSERT_EQ(Lines(*ini), modelLines());
      for (const Section& m : model)
        for (size_t i = 0; i < m.keys.size(); i += 7)
          ASSERT_EQ(ini->ReadString(m.name.toLower(), m.keys[i].name.toUpper(), "<none>"), m.keys[i].value);
      EXPECT_EQ(Lines(*Parse(ini->SaveToBytes())), modelLines());
    }
  }
}
