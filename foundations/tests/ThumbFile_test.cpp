#include "foundations/ThumbFile.h"

#include "foundations/Jpeg_IO.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "testsupport/ImageCompare.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QtEndian>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <atomic>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace velmora;
using velmora::test::SameBitmap;
using velmora::test::ReadAll;
using velmora::test::TempFolder;
using velmora::test::WriteAll;

namespace {

// A file dated an hour back, so that any write to it shows in its modification time.
constexpr time_t kOld = 3600;
bool MakeOld(const QString& path) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= kOld;
  times[1] = times[0];
  return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}
bool StillOld(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_mtim.tv_sec < time(nullptr) - kOld / 2;
}

TBitmap Thumb(int width, int height, int seed) { return TBitmap(velmora::test::MakePicture(width, height, seed)); }

double MeanDifference(const TBitmap& a, const TBitmap& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x) sum += std::abs(int(a.ScanLine(y)[x]) - int(b.ScanLine(y)[x]));
  return sum / (double(a.Width()) * a.Height() * 3);
}

qint32 I32(const QByteArray& bytes, qint64 offset) { return qFromLittleEndian<qint32>(bytes.constData() + offset); }
void SetI32(QByteArray& bytes, qint64 offset, qint32 value) { qToLittleEndian(value, bytes.data() + offset); }

template <typename F>
QString MessageOf(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

// Fixtures double as fuzz seeds when VELMORA_SEED_DIR names a folder.
void SaveSeed(const char* target, const QByteArray& bytes) { test::KeepFuzzSeed(target, bytes); }

struct Entry {
  int Width, Height, A, B, Tag;
};

// A closed store holding one record per entry, each with different pixels.
std::vector<TBitmap> MakeStore(const QString& path, const std::vector<Entry>& entries) {
  std::vector<TBitmap> thumbs;
  TThumbFile store(path, false);
  for (size_t i = 0; i < entries.size(); ++i) {
    thumbs.push_back(Thumb(entries[i].Width, entries[i].Height, int(i) + 1));
    EXPECT_EQ(store.AddThumbWithInfo(&thumbs.back(), entries[i].A, entries[i].B, entries[i].Tag), int(i));
  }
  return thumbs;
}

std::vector<Entry> Uniform(int n, int tag = 0) {
  std::vector<Entry> entries;
  for (int i = 0; i < n; ++i) entries.push_back({10 + i, 8 + i, 100 + i, 200 + i, tag});
  return entries;
}

void ExpectRecords(TThumbFile& store, const std::vector<TBitmap>& thumbs, const std::vector<int>& which) {
  ASSERT_EQ(store.Count(), int(which.size()));
  for (size_t j = 0; j < which.size(); ++j) {
    TBitmap got;
    store.GetThumb(&got, int(j));
    EXPECT_TRUE(SameBitmap(got, thumbs[size_t(which[j])])) << "record " << j;
  }
}

// Offsets of the records of a closed store, from their sizes.
std::vector<qint64> RecordOffsets(const QByteArray& file) {
  std::vector<qint64> offsets;
  for (qint64 pos = 24; pos + 60 <= file.size(); pos += 60 + I32(file, pos + 36)) offsets.push_back(pos);
  return offsets;
}

}  // namespace

TEST(ThumbFile, NewStoreIsBareHeader) {
  TempFolder dir;
  const QString path = dir.File("New.tfl");
  { TThumbFile store(path, false); EXPECT_EQ(store.Count(), 0); }
  const QByteArray expected = QByteArray::fromHex("FEAF5167" "18000000") + QByteArray(16, '\0');
  EXPECT_EQ(ReadAll(path), expected);
  SaveSeed("ThumbFileFuzz", expected);
}

TEST(ThumbFile, RecordIsBottomUpDibWithZeroPadding) {
  TempFolder dir;
  const QString path = dir.File("Layout.tfl");
  TBitmap bitmap(3, 2, pf24bit);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 9; ++x) bitmap.ScanLine(y)[x] = uchar(16 * y + x);
    for (int x = 9; x < 12; ++x) bitmap.ScanLine(y)[x] = 0xAA;  // row padding in memory
  }
  { TThumbFile(path, false).AddThumbWithInfo(&bitmap, 640, 480, 7); }
  const QByteArray file = ReadAll(path);
  QByteArray record(60, '\0');
  for (auto [offset, value] : std::vector<std::pair<int, int>>{{0, 640}, {4, 480}, {8, 7}, {12, -1}, {16, 40}, {20, 3},
                                                                 {24, 2}, {28, 1 | 24 << 16}, {36, 24}})
    SetI32(record, offset, value);
  const QByteArray rows = QByteArray::fromHex("101112131415161718000000" "000102030405060708000000");
  const QByteArray expected = QByteArray::fromHex("FEAF5167" "6C000000" "01000000") + QByteArray(12, '\0') + record + rows;
  EXPECT_EQ(file.toHex(), expected.toHex());
}

TEST(ThumbFile, TwoRecordsSurviveCloseAndReopen) {
  TempFolder dir;
  const QString path = dir.File("Two.tfl");
  TBitmap first = Thumb(100, 75, 1), second = Thumb(100, 75, 2);
  {
    TThumbFile store(path, false);
    EXPECT_EQ(store.AddThumbWithInfo(&first, 1600, 1200, 3), 0);
    EXPECT_EQ(store.AddThumb(&second), 1);
    store.SetTag(1, 100);
  }
  const QByteArray file = ReadAll(path);
  EXPECT_EQ(file.size(), 45144);
  EXPECT_EQ(I32(file, 4), 45144);
  EXPECT_EQ(I32(file, 8), 2);
  SaveSeed("ThumbFileFuzz", file);

  TThumbFile store(path, true);
  ASSERT_EQ(store.Count(), 2);
  EXPECT_EQ(store.GetTag(0), 3);
  EXPECT_EQ(store.GetTag(1), 100);
  TBitmap got;
  int a, b, tag;
  store.GetThumbWithInfo(&got, 0, a, b, tag);
  EXPECT_TRUE(SameBitmap(got, first));
  EXPECT_EQ(std::tuple(a, b, tag), std::tuple(1600, 1200, 3));
  store.GetThumbInfo(1, a, b);
  EXPECT_EQ(std::pair(a, b), std::pair(0, 0));
  store.GetThumb(&got, 1);
  EXPECT_TRUE(SameBitmap(got, second));
  EXPECT_EQ(store.GetThumbRect(1), QRect(0, 0, 100, 75));
  EXPECT_EQ(store.GetRecordSize(1), 60 + 300 * 75);
  EXPECT_EQ(store.GetFileSize(), 45144);
}

TEST(ThumbFile, OpeningCountsWholeValidRecordsOnly) {
  TempFolder dir;
  const QString path = dir.File("Walk.tfl");
  MakeStore(path, Uniform(3));
  const QByteArray good = ReadAll(path);
  const qint64 second = RecordOffsets(good)[1], third = RecordOffsets(good)[2];
  struct Case {
    const char* name;
    qint64 offset;  // -1: none
    qint32 value;
    qint64 cutTo;   // -1: whole file
    int count;
  } cases[] = {
      {"header count 5", 8, 5, -1, 3},
      {"header count 1", 8, 1, -1, 1},
      {"header count negative", 8, -1, -1, 0},
      {"third record cut short", -1, 0, third + 70, 2},
      {"third record header cut", -1, 0, third + 30, 2},
      {"info header size", second + 16, 41, -1, 1},
      {"32 bits", second + 28, 1 | 32 << 16, -1, 1},
      {"width 0", second + 20, 0, -1, 1},
      {"width 4097", second + 20, 4097, -1, 1},
      {"negative height", second + 24, -9, -1, 1},
      {"image size off by 4", second + 36, I32(good, second + 36) + 4, -1, 1},
      {"image size huge", second + 36, 0x7FFFFFF0, -1, 1},
  };
  for (const Case& c : cases) {
    QByteArray bytes = good;
    if (c.offset >= 0) SetI32(bytes, c.offset, c.value);
    if (c.cutTo >= 0) bytes.truncate(c.cutTo);
    WriteAll(path, bytes);
    SaveSeed("ThumbFileFuzz", bytes);
    EXPECT_EQ(TThumbFile(path, true).Count(), c.count) << c.name;
    EXPECT_EQ(ReadAll(path), bytes) << c.name;
    EXPECT_EQ(TThumbFile(path, false).Count(), c.count) << c.name;
  }
}

TEST(ThumbFile, NotAThumbFileIsLeftAsItWas) {
  TempFolder dir;
  const QString path = dir.File("Bad.tfl");
  for (const QByteArray& bytes : {QByteArray(), QByteArray("FEAF"), QByteArray(24, 'x'),
                                  QByteArray::fromHex("FEAF5167") + QByteArray(10, '\0')}) {
    WriteAll(path, bytes);
    for (bool readOnly : {true, false}) {
      EXPECT_EQ(MessageOf([&] { TThumbFile store(path, readOnly); }), path + " is not a valid thumb file");
      EXPECT_EQ(ReadAll(path), bytes);
    }
  }
}

TEST(ThumbFile, ReadOnlyStoreChangesNothing) {
  TempFolder dir;
  const QString path = dir.File("RO.tfl");
  EXPECT_EQ(MessageOf([&] { TThumbFile store(path, true); }), "File does not exist");
  EXPECT_FALSE(QFile::exists(path));

  MakeStore(path, Uniform(2));
  const QByteArray before = ReadAll(path);
  {
    TThumbFile store(path, true);
    TBitmap bitmap = Thumb(5, 5, 0);
    EXPECT_EQ(store.AddThumb(&bitmap), -1);
    store.SetTag(0, 100);
    EXPECT_EQ(store.GetTag(0), 0);
    store.Compact(0);
    EXPECT_EQ(store.Count(), 2);
  }
  EXPECT_EQ(ReadAll(path), before);
}

TEST(ThumbFile, BadArgumentsRaise) {
  TempFolder dir;
  TThumbFile store(dir.File("Args.tfl"), false);
  TBitmap bitmap = Thumb(4, 3, 0);
  store.AddThumb(&bitmap);
  QImage canvas(10, 10, QImage::Format_RGB32);
  QPainter painter(&canvas);
  int a, b, tag;
  const std::vector<std::function<void(int)>> indexed = {
      [&](int i) { store.GetThumb(&bitmap, i); },
      [&](int i) { store.GetThumbWithInfo(&bitmap, i, a, b, tag); },
      [&](int i) { store.DrawThumb(painter, i, QRect(0, 0, 5, 5)); },
      [&](int i) { store.GetThumbInfo(i, a, b); },
      [&](int i) { store.GetThumbRect(i); },
      [&](int i) { store.GetRecordSize(i); },
      [&](int i) { store.GetTag(i); },
      [&](int i) { store.SetTag(i, 1); },
  };
  for (size_t op = 0; op < indexed.size(); ++op)
    for (int index : {-1, 1})
      EXPECT_EQ(MessageOf([&] { indexed[op](index); }), "Thumb index out of bounds") << op << " " << index;

  EXPECT_EQ(MessageOf([&] { store.AddThumb(nullptr); }), "AddThumb: Bitmap must be created.");
  EXPECT_EQ(MessageOf([&] { store.GetThumb(nullptr, 0); }), "GetThumb: Bitmap must have been created.");
  // Records the next open could not walk past are refused.
  TBitmap empty, huge(4097, 1, pf24bit);
  EXPECT_NE(MessageOf([&] { store.AddThumb(&empty); }), "(nothing raised)");
  EXPECT_NE(MessageOf([&] { store.AddThumb(&huge); }), "(nothing raised)");
  EXPECT_EQ(store.Count(), 1);
  EXPECT_EQ(store.GetFileSize(), 24 + 60 + 12 * 3);
}

TEST(ThumbFile, OneWriterBesideReaders) {
  TempFolder dir;
  const QString path = dir.File("Shared.tfl");
  TBitmap bitmap = Thumb(6, 4, 3);
  {
    TThumbFile writer(path, false);
    writer.AddThumb(&bitmap);
    const QString message = MessageOf([&] { TThumbFile second(path, false); });
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_NE(message, "(nothing raised)");
    TThumbFile reader1(path, true), reader2(path, true);
    EXPECT_EQ(reader1.Count(), 0);  // the count on disk is brought up to date on close
    writer.AddThumb(&bitmap);
  }
  TThumbFile again(path, false);
  EXPECT_EQ(again.Count(), 2);
}

TEST(ThumbFile, RecordsPastTheHeaderCountAreCutOnWriteOpen) {
  TempFolder dir;
  const QString path = dir.File("Orphan.tfl"), other = dir.File("Other.tfl");
  auto thumbs = MakeStore(path, Uniform(2));
  auto orphan = MakeStore(other, {{20, 20, 1, 1, 0}});
  const QByteArray clean = ReadAll(path);
  const QByteArray crashed = clean + ReadAll(other).mid(24);  // appended, header never updated
  WriteAll(path, crashed);
  SaveSeed("ThumbFileFuzz", crashed);

  { TThumbFile reader(path, true); EXPECT_EQ(reader.Count(), 2); }
  EXPECT_EQ(ReadAll(path), crashed);
  TBitmap fresh = Thumb(9, 7, 42);
  {
    TThumbFile store(path, false);
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(store.GetFileSize(), clean.size());
    EXPECT_EQ(store.AddThumb(&fresh), 2);
  }
  TThumbFile store(path, true);
  thumbs.push_back(fresh);
  ExpectRecords(store, thumbs, {0, 1, 2});
}

// The file as a process killed at that moment leaves it: what was written, nothing that
// a close would have added.
TEST(ThumbFile, FlushedRecordsSurviveAKill) {
  TempFolder dir;
  const QString path = dir.File("Killed.tfl");
  auto thumbs = MakeStore(path, Uniform(1, 100));
  QByteArray killed;
  {
    TThumbFile store(path, false);
    thumbs.push_back(Thumb(12, 9, 7));
    store.AddThumbWithInfo(&thumbs.back(), 5, 6, 100);
    store.Flush();
    killed = ReadAll(path);
    store.SetTag(0, 0);
  }
  WriteAll(path, killed);
  TThumbFile store(path, false);
  ExpectRecords(store, thumbs, {0, 1});
  EXPECT_EQ(store.GetTag(0), 100);  // the tag changed after the flush never reached the file
  const TThumbFile::RecordInfo info = store.GetRecordInfo(1);
  EXPECT_EQ(info.Width, 12);
  EXPECT_EQ(info.Height, 9);
  EXPECT_EQ(info.A, 5);
  EXPECT_EQ(info.B, 6);
  EXPECT_EQ(info.Tag, 100);
}

TEST(ThumbFile, FlushChangesNothingOnAReadOnlyStore) {
  TempFolder dir;
  const QString path = dir.File("RO.tfl");
  MakeStore(path, Uniform(2));
  const QByteArray before = ReadAll(path);
  TThumbFile store(path, true);
  store.Flush();
  EXPECT_EQ(ReadAll(path), before);
}

// A store opened and closed (or flushed) with nothing changed is not written at all; a
// change writes what changed and nothing is lost.
TEST(ThumbFile, OnlyAChangeWritesTheFile) {
  struct Case {
    const char* name;
    std::function<void(TThumbFile&)> use;
    bool written;
    int tag0;
  } cases[] = {
      {"opened and closed", [](TThumbFile&) {}, false, 100},
      {"flushed", [](TThumbFile& s) { s.Flush(); }, false, 100},
      {"a tag set to what it was", [](TThumbFile& s) { s.SetTag(0, 100); }, false, 100},
      {"a tag changed", [](TThumbFile& s) { s.SetTag(0, 7); }, true, 7},
      {"a tag changed, flushed", [](TThumbFile& s) { s.SetTag(0, 7); s.Flush(); }, true, 7},
      {"a record added", [](TThumbFile& s) { TBitmap t = Thumb(8, 6, 3); s.AddThumb(&t); }, true, 100},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    const QString path = dir.File("Same.tfl");
    MakeStore(path, Uniform(3, 100));
    ASSERT_TRUE(MakeOld(path));
    {
      TThumbFile store(path, false);
      c.use(store);
    }
    EXPECT_EQ(!StillOld(path), c.written) << c.name;
    TThumbFile again(path, false);
    EXPECT_EQ(again.GetTag(0), c.tag0) << c.name;
    EXPECT_EQ(again.GetTag(2), 100) << c.name;
  }
}

// What a store answers about its records without reading them matches what the file
// says after every way its records are renumbered or replaced.
TEST(ThumbFile, RecordInfoMatchesTheFileAfterEveryChangeOfRecords) {
  struct Case {
    const char* name;
    std::function<void(TThumbFile&, const QString& dir)> change;
  } cases[] = {
      {"opened", [](TThumbFile&, const QString&) {}},
      {"a record added", [](TThumbFile& s, const QString&) { TBitmap t = Thumb(9, 7, 5); s.AddThumbWithInfo(&t, 1, 2, 50); }},
      {"compacted", [](TThumbFile& s, const QString&) { s.SetTag(1, 0); s.Compact(0); }},
      {"unpacked", [](TThumbFile& s, const QString& dir) {
         s.SaveCompressed(dir + "/Packed.jtf");
         s.LoadCompressed(dir + "/Packed.jtf");
       }},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    const QString path = dir.File("Info.tfl");
    MakeStore(path, Uniform(4, 100));
    std::vector<TThumbFile::RecordInfo> kept;
    {
      TThumbFile store(path, false);
      c.change(store, dir.Path());
      for (int i = 0; i < store.Count(); ++i) kept.push_back(store.GetRecordInfo(i));
    }
    TThumbFile again(path, false);
    ASSERT_EQ(again.Count(), int(kept.size())) << c.name;
    for (int i = 0; i < again.Count(); ++i) {
      const TThumbFile::RecordInfo read = again.GetRecordInfo(i);
      EXPECT_EQ(kept[size_t(i)].Width, read.Width) << c.name << " " << i;
      EXPECT_EQ(kept[size_t(i)].Height, read.Height) << c.name << " " << i;
      EXPECT_EQ(kept[size_t(i)].A, read.A) << c.name << " " << i;
      EXPECT_EQ(kept[size_t(i)].B, read.B) << c.name << " " << i;
      EXPECT_EQ(kept[size_t(i)].Tag, read.Tag) << c.name << " " << i;
    }
  }
}

// Temporary files are named after their target; what a killed compaction, packing or
// unpacking left beside a store goes when the store is next opened for writing, and
// nothing else does.
TEST(ThumbFile, LeftoverTemporaryFilesGoAtTheNextWriteOpen) {
  TempFolder dir;
  const QString path = dir.File("Album.tfl");
  MakeStore(path, Uniform(1));
  QDir().mkpath(dir.File("elsewhere"));
  WriteAll(dir.File("elsewhere/target"), "kept");
  struct Case {
    const char* name;
    bool removed;
  } cases[] = {
      {"Album.tfl.~part-a1B2c3", true},   // compaction or unpacking
      {"Album.jtf.~part-x9Y8z7", true},   // packing
      {"Other.tfl.~part-a1B2c3", false},  // another store's
      {"Album.tfl.bak", false},
      {"~CleanTemp.tfl", false},
  };
  for (const Case& c : cases) WriteAll(dir.File(c.name), "partial");
  ASSERT_TRUE(QFile::link(dir.File("elsewhere/target"), dir.File("Album.tfl.~part-link00")));

  { TThumbFile reader(path, true); }
  for (const Case& c : cases) EXPECT_TRUE(QFile::exists(dir.File(c.name))) << c.name << " (read-only open)";

  { TThumbFile store(path, false); }
  for (const Case& c : cases) EXPECT_EQ(QFile::exists(dir.File(c.name)), !c.removed) << c.name;
  EXPECT_EQ(ReadAll(dir.File("elsewhere/target")), "kept");
}

TEST(ThumbFile, TemporaryFilesCarryTheirTargetsName) {
  TempFolder dir;
  const QString path = dir.File("Named.tfl");
  MakeStore(path, {{6, 5, 0, 0, 0}, {7, 5, 1, 0, 100}});
  QStringList seen;
  {
    TThumbFile store(path, false);
    store.OnBeforeSwap = [&] { seen += QDir(dir.Path()).entryList(QDir::Files); };
    store.Compact(0);
  }
  EXPECT_EQ(seen.size(), 2);
  EXPECT_EQ(seen.filter(QRegularExpression("^Named\\.tfl\\.~part-......$")).size(), 1)
      << seen.join(", ").toStdString();
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{"Named.tfl"});
}

// Every operation leaves the process-wide lock free, also when it raises; with a
// non-recursive lock an operation that took it twice would hang here.
TEST(ThumbFile, EveryOperationLeavesTheLockFree) {
  TempFolder dir;
  const QString path = dir.File("Lock.tfl");
  MakeStore(path, {{6, 5, 1, 2, 100}, {7, 5, 3, 4, 0}});
  const QString jtf = dir.File("Lock.jtf");
  TThumbFile store(path, false);
  TBitmap bitmap = Thumb(5, 4, 1), target;
  QImage canvasImage(20, 20, QImage::Format_RGB32);
  int a, b, tag;
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"AddThumb", [&] { store.AddThumb(&bitmap); }},
      {"AddThumb of nothing", [&] { store.AddThumb(nullptr); }},
      {"GetThumbWithInfo", [&] { store.GetThumbWithInfo(&target, 1, a, b, tag); }},
      {"GetThumb out of bounds", [&] { store.GetThumb(&target, 99); }},
      {"DrawThumb", [&] { QPainter p(&canvasImage); store.DrawThumb(p, 0, QRect(0, 0, 20, 20)); }},
      {"GetThumbInfo", [&] { store.GetThumbInfo(0, a, b); }},
      {"GetThumbRect", [&] { store.GetThumbRect(0); }},
      {"GetRecordSize", [&] { store.GetRecordSize(0); }},
      {"GetRecordInfo out of bounds", [&] { store.GetRecordInfo(-1); }},
      {"SetTag", [&] { store.SetTag(0, 100); }},
      {"GetFileSize", [&] { store.GetFileSize(); }},
      {"Flush", [&] { store.Flush(); }},
      {"SaveCompressed", [&] { store.SaveCompressed(jtf); }},
      {"LoadCompressed", [&] { store.LoadCompressed(jtf); }},
      {"LoadCompressed of nothing", [&] { store.LoadCompressed(dir.File("missing.jtf")); }},
      {"Compact", [&] { store.Compact(0); }},
      {"Count", [&] { store.Count(); }},
  };
  for (const auto& [name, operation] : operations) {
    try {
      operation();
    } catch (const Exception&) {
    }
    bool free = false;
    std::thread([&] {
      free = ThumbFileLock.try_lock();
      if (free) ThumbFileLock.unlock();
    }).join();
    EXPECT_TRUE(free) << name;
  }
}

TEST(JpegFrameSize, ReadsTheFrameHeaderOnly) {
  TBitmap picture = Thumb(37, 21, 3);
  picture.SetPixelFormat(pf24bit);
  QByteArray jpeg;
  ASSERT_TRUE(SaveJpegStream(&picture, &jpeg, 80));
  // A 40 KB application segment (as camera data is) between the start and the frame.
  QByteArray app(4 + 40000, 'e');
  app[0] = char(0xFF);
  app[1] = char(0xE1);
  app[2] = char((40002 >> 8) & 0xFF);
  app[3] = char(40002 & 0xFF);
  const QByteArray withApp = jpeg.left(2) + app + jpeg.mid(2);
  const qsizetype frame = withApp.indexOf("\xFF\xC0");
  ASSERT_GT(frame, 40000);
  struct Case {
    const char* name;
    QByteArray bytes;
    bool found;
  } cases[] = {
      {"whole file", jpeg, true},
      {"behind a large segment", withApp, true},
      {"cut before the frame", withApp.left(frame), false},
      {"cut inside the frame header", withApp.left(frame + 6), false},
      {"not a JPEG", QByteArray("BM") + QByteArray(100, '\0'), false},
      {"empty", QByteArray(), false},
  };
  for (const Case& c : cases) {
    int width = 0, height = 0;
    EXPECT_EQ(JpegFrameSize(c.bytes, width, height), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(QSize(width, height), QSize(37, 21)) << c.name;
    }
  }
}

TEST(ThumbFile, DrawThumbStretchesNearestPixel) {
  TempFolder dir;
  TBitmap bitmap(2, 2, pf24bit);
  const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
  for (int i = 0; i < 4; ++i) bitmap.Image().setPixel(i % 2, i / 2, colours[i]);
  TThumbFile store(dir.File("Draw.tfl"), false);
  store.AddThumb(&bitmap);
  QImage canvas(12, 12, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  {
    QPainter painter(&canvas);
    store.DrawThumb(painter, 0, QRect(2, 2, 8, 8));
  }
  for (int i = 0; i < 4; ++i) {
    const int x0 = 2 + 4 * (i % 2), y0 = 2 + 4 * (i / 2);
    for (int dy = 0; dy < 4; ++dy)
      for (int dx = 0; dx < 4; ++dx) EXPECT_EQ(canvas.pixel(x0 + dx, y0 + dy), colours[i]) << i;
  }
  EXPECT_EQ(canvas.pixel(1, 1), qRgb(0, 0, 0));
  EXPECT_EQ(canvas.pixel(10, 10), qRgb(0, 0, 0));
}

TEST(ThumbFile, CompactKeepsOtherTagsInOrder) {
  struct Case {
    std::vector<int> tags;
    std::vector<int> indexMap;
  } cases[] = {
      {{100, 0, 0}, {0}},
      {{0, 100, 0}, {1}},
      {{0, 0, 0}, {}},
      {{5, 5, 0, 5, 0, 0, 5, 5}, {0, 1, 3, 6, 7}},
      {{7, 7}, {0, 1}},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    const QString path = dir.File("Compact.tfl");
    std::vector<Entry> entries;
    for (size_t i = 0; i < c.tags.size(); ++i) entries.push_back({5 + int(i), 4, int(i), -int(i), c.tags[i]});
    auto thumbs = MakeStore(path, entries);
    qint64 keptBytes = 24;
    {
      TThumbFile store(path, false);
      int swaps = 0;
      store.OnAfterSwap = [&] { ++swaps; };
      store.Compact(0);
      EXPECT_EQ(store.IndexMap, c.indexMap);
      EXPECT_EQ(swaps, 1);
      ExpectRecords(store, thumbs, c.indexMap);
      for (size_t j = 0; j < c.indexMap.size(); ++j) {
        EXPECT_EQ(store.GetTag(int(j)), c.tags[size_t(c.indexMap[j])]);
        int a, b;
        store.GetThumbInfo(int(j), a, b);
        EXPECT_EQ(a, c.indexMap[j]);
        keptBytes += store.GetRecordSize(int(j));
      }
      EXPECT_EQ(store.GetFileSize(), keptBytes);
    }
    const QByteArray file = ReadAll(path);
    EXPECT_EQ(file.size(), keptBytes);
    EXPECT_EQ(I32(file, 8), int(c.indexMap.size()));
    if (c.indexMap.empty()) {
      EXPECT_EQ(file, QByteArray::fromHex("FEAF5167" "18000000") + QByteArray(16, '\0'));
    }
    TThumbFile reopened(path, true);
    ExpectRecords(reopened, thumbs, c.indexMap);
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{"Compact.tfl"});
  }
}

// Long runs of kept records are copied by the kernel, short ones through a buffer; a store
// mixing both comes out whole and in order.
TEST(ThumbFile, CompactCopiesLongAndShortRunsWhole) {
  TempFolder dir;
  const QString path = dir.File("Runs.tfl");
  const std::vector<int> tags = {5, 5, 5, 0, 5, 0, 0, 5, 5, 5, 5, 0, 5};
  std::vector<Entry> entries;
  // Records of about 36 KB: two or more back to back are a long run.
  for (size_t i = 0; i < tags.size(); ++i) entries.push_back({120 + int(i), 100, int(i), -int(i), tags[i]});
  auto thumbs = MakeStore(path, entries);
  const std::vector<int> kept = {0, 1, 2, 4, 7, 8, 9, 10, 12};
  {
    TThumbFile store(path, false);
    std::vector<int> before;
    std::vector<qint64> sizes;
    store.GetTagsAndSizes(before, sizes);
    EXPECT_EQ(before, tags);
    ASSERT_EQ(sizes.size(), tags.size());
    EXPECT_GT(sizes[0] * 2, 64 * 1024);
    store.Compact(0);
    EXPECT_EQ(store.IndexMap, kept);
    ExpectRecords(store, thumbs, kept);
  }
  TThumbFile reopened(path, true);
  ExpectRecords(reopened, thumbs, kept);
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{"Runs.tfl"});
}

// Records appended while a compaction runs, from another thread, at each point where the
// lock is free, land behind the kept ones.
TEST(ThumbFile, CompactCatchesUpRecordsAppendedMeanwhile) {
  using Hook = std::function<void()> TThumbFile::*;
  for (Hook hook : {&TThumbFile::OnProgress, &TThumbFile::OnCopied, &TThumbFile::OnBeforeSwap}) {
    TempFolder dir;
    const QString path = dir.File("Busy.tfl");
    auto thumbs = MakeStore(path, {{6, 5, 0, 0, 0}, {7, 5, 1, 0, 100}, {8, 5, 2, 0, 0}, {9, 5, 3, 0, 100}});
    thumbs.push_back(Thumb(11, 6, 99));
    TThumbFile store(path, false);
    bool appended = false;
    store.*hook = [&] {
      if (appended) return;
      appended = true;
      std::thread([&] { store.AddThumbWithInfo(&thumbs.back(), 4, 0, 0); }).join();
    };
    store.Compact(0);
    EXPECT_EQ(store.IndexMap, (std::vector<int>{1, 3, 4}));
    ExpectRecords(store, thumbs, {1, 3, 4});
    EXPECT_EQ(store.GetTag(2), 0);
    store.OnProgress = store.OnCopied = store.OnBeforeSwap = nullptr;
    store.Compact(0);  // the appended record has tag 0 and goes now
    EXPECT_EQ(store.IndexMap, (std::vector<int>{0, 1}));
  }
}

TEST(ThumbFile, FailedCompactLeavesStoreOpenAndWhole) {
  TempFolder dir;
  const QString path = dir.File("Keep.tfl");
  auto thumbs = MakeStore(path, {{6, 5, 0, 0, 0}, {7, 5, 1, 0, 100}, {8, 5, 2, 0, 0}});
  const QByteArray before = ReadAll(path);
  TThumbFile store(path, false);
  store.OnBeforeSwap = [] { throw std::runtime_error("cancelled"); };
  EXPECT_THROW(store.Compact(0), std::runtime_error);
  EXPECT_TRUE(store.IndexMap.empty());
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{"Keep.tfl"});
  ExpectRecords(store, thumbs, {0, 1, 2});
  thumbs.push_back(Thumb(3, 3, 5));
  EXPECT_EQ(store.AddThumb(&thumbs.back()), 3);
  ExpectRecords(store, thumbs, {0, 1, 2, 3});
}

TEST(ThumbFile, PackAndUnpackKeepRecords) {
  TempFolder dir;
  const QString jtf = dir.File("Thumbs.jtf");
  const std::vector<Entry> entries = {{96, 72, 1600, 1200, 100}, {72, 96, 900, 1200, 0}, {128, 96, 3000, 2000, 7}};
  auto thumbs = MakeStore(dir.File("Source.tfl"), entries);
  { TThumbFile(dir.File("Source.tfl"), true).SaveCompressed(jtf); }
  const QByteArray packed = ReadAll(jtf);
  SaveSeed("JtfFuzz", packed);
  EXPECT_EQ(packed.left(24).toHex(), (QByteArray::fromHex("FEAF5167" "00000000" "03000000" "01000000") +
                                      QByteArray(8, '\0')).toHex());
  qint64 pos = 24;
  for (const Entry& s : entries) {
    EXPECT_EQ(std::tuple(I32(packed, pos), I32(packed, pos + 4), I32(packed, pos + 8)), std::tuple(s.A, s.B, s.Tag));
    EXPECT_EQ(packed.mid(pos + 16, 2), QByteArray::fromHex("FFD8"));
    pos += 16 + I32(packed, pos + 12);
  }
  EXPECT_EQ(pos, packed.size());

  const QString unpacked = dir.File("Unpacked.tfl");
  {
    TThumbFile store(unpacked, false);
    TBitmap old = Thumb(5, 5, 0);
    store.AddThumb(&old);  // replaced by the file's records
    store.LoadCompressed(jtf);
    ASSERT_EQ(store.Count(), 3);
    for (int i = 0; i < 3; ++i) {
      TBitmap got;
      int a, b, tag;
      store.GetThumbWithInfo(&got, i, a, b, tag);
      EXPECT_EQ(std::tuple(a, b, tag), std::tuple(entries[size_t(i)].A, entries[size_t(i)].B, entries[size_t(i)].Tag));
      ASSERT_EQ(store.GetThumbRect(i), QRect(0, 0, entries[size_t(i)].Width, entries[size_t(i)].Height));
      EXPECT_LT(MeanDifference(got, thumbs[size_t(i)]), 12.0) << i;
    }
    store.SaveCompressed(jtf);  // every record copied from the file it replaces
    EXPECT_EQ(ReadAll(jtf), packed);
    store.SetTag(1, 42);
    store.SaveCompressed(jtf);
    QByteArray retagged = packed;
    SetI32(retagged, 24 + 16 + I32(packed, 24 + 12) + 8, 42);
    EXPECT_EQ(ReadAll(jtf), retagged);
  }
  const QByteArray file = ReadAll(unpacked);
  EXPECT_EQ(I32(file, 12), 1);
  std::vector<qint32> jtfIndex;
  for (qint64 offset : RecordOffsets(file)) jtfIndex.push_back(I32(file, offset + 12));
  EXPECT_EQ(jtfIndex, (std::vector<qint32>{0, 1, 2}));
  SaveSeed("ThumbFileFuzz", file);
}

// Record numbers of a ".jtf" only name the same thumbnail while it is the file the store
// was unpacked from; packing into another file must not take that file's pictures.
TEST(ThumbFile, PackingIntoAnotherFileEncodesAnew) {
  TempFolder dir;
  const QString first = dir.File("First.jtf"), second = dir.File("Second.jtf");
  MakeStore(dir.File("A.tfl"), {{40, 30, 1, 2, 0}, {40, 30, 3, 4, 0}});
  MakeStore(dir.File("B.tfl"), {{20, 20, 5, 6, 0}, {40, 30, 3, 4, 0}});
  { TThumbFile(dir.File("A.tfl"), true).SaveCompressed(first); }
  { TThumbFile(dir.File("B.tfl"), true).SaveCompressed(second); }
  const QByteArray oldSecond = ReadAll(second);
  TThumbFile store(dir.File("Unpacked.tfl"), false);
  store.LoadCompressed(first);
  store.SaveCompressed(second);
  const QByteArray secondBytes = ReadAll(second);
  EXPECT_EQ(std::pair(I32(secondBytes, 24), I32(secondBytes, 28)), std::pair(1, 2));
  TBitmap decoded(1, 1, pf24bit);
  const QByteArray jpeg = secondBytes.mid(24 + 16, I32(secondBytes, 24 + 12));
  ASSERT_TRUE(LoadJpegStream(&decoded, &jpeg, 4096));
  EXPECT_EQ(decoded.Width(), 40);
  // The second record matches by A and B and is copied from the old second file.
  EXPECT_EQ(secondBytes.mid(24 + 16 + jpeg.size()), oldSecond.mid(24 + 16 + I32(oldSecond, 24 + 12)));
}

TEST(ThumbFile, DamagedJtfRaisesAndLeavesStoreAlone) {
  TempFolder dir;
  const QString jtf = dir.File("Damaged.jtf");
  MakeStore(dir.File("Source.tfl"), Uniform(3));
  { TThumbFile(dir.File("Source.tfl"), true).SaveCompressed(jtf); }
  const QByteArray good = ReadAll(jtf);
  const qint64 second = 24 + 16 + I32(good, 36), third = second + 16 + I32(good, second + 12);
  struct Case {
    const char* name;
    qint64 offset;  // -1: none
    qint32 value;
    qint64 cutTo;   // -1: whole file
  } cases[] = {
      {"magic", 0, 0x12345678, -1},
      {"short header", -1, 0, 20},
      {"negative count", 8, -3, -1},
      {"count past the records", 8, 4, -1},
      {"length past the end", third + 12, I32(good, third + 12) + 1, -1},
      {"negative length", second + 12, -1, -1},
      {"last JPEG cut", -1, 0, good.size() - 1},
      {"record header cut", -1, 0, third + 10},
  };
  auto thumbs = MakeStore(dir.File("Store.tfl"), Uniform(2));
  TThumbFile store(dir.File("Store.tfl"), false);
  const QByteArray before = ReadAll(dir.File("Store.tfl"));
  for (const Case& c : cases) {
    QByteArray bytes = good;
    if (c.offset >= 0) SetI32(bytes, c.offset, c.value);
    if (c.cutTo >= 0) bytes.truncate(c.cutTo);
    WriteAll(jtf, bytes);
    SaveSeed("JtfFuzz", bytes);
    try {
      store.LoadCompressed(jtf);
      ADD_FAILURE() << c.name << ": nothing raised";
    } catch (const EAssertionFailed&) {
      ADD_FAILURE() << c.name << ": an assertion";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), jtf + " is not a valid thumb file") << c.name;
    }
    EXPECT_EQ(ReadAll(dir.File("Store.tfl")), before) << c.name;
    ExpectRecords(store, thumbs, {0, 1});
  }
  EXPECT_EQ(QDir(dir.Path()).entryList({"*.tfl"}, QDir::Files), (QStringList{"Source.tfl", "Store.tfl"}));
}

// A FIFO, a folder or a device where a store or a packed cache should be: a reader finds
// no store, a writer cannot make one, and packing and unpacking raise; none of them waits.
TEST(ThumbFile, SpecialFilesAreNoStoresAndNoPackedCaches) {
  TempFolder dir;
  auto thumbs = MakeStore(dir.File("Store.tfl"), Uniform(2));
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
  };
  const Case cases[] = {
      {"a FIFO", [](const QString& Path) { ASSERT_EQ(::mkfifo(QFile::encodeName(Path).constData(), 0600), 0); }},
      {"a folder", [](const QString& Path) { ASSERT_TRUE(QDir().mkpath(Path)); }},
      {"a device", [](const QString& Path) { ASSERT_TRUE(QFile::link("/dev/zero", Path)); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString special = dir.File("special" + QString::number(++n));
    c.make(special);
    EXPECT_THROW(TThumbFile(special, true), Exception) << c.name;
    EXPECT_THROW(TThumbFile(special, false), Exception) << c.name;
    TThumbFile store(dir.File("Store.tfl"), false);
    EXPECT_THROW(store.LoadCompressed(special), Exception) << c.name;
    ExpectRecords(store, thumbs, {0, 1});
  }
  // Packing over a FIFO left in the packed cache's place replaces it with the cache.
  const QString jtf = dir.File("Packed.jtf");
  ASSERT_EQ(::mkfifo(QFile::encodeName(jtf).constData(), 0600), 0);
  TThumbFile(dir.File("Store.tfl"), true).SaveCompressed(jtf);
  EXPECT_TRUE(QFileInfo(jtf).isFile());
}

TEST(ThumbFile, UndecodableJpegKeepsItsPlaceAsGreyPlaceholder) {
  TempFolder dir;
  const QString jtf = dir.File("Mixed.jtf");
  auto thumbs = MakeStore(dir.File("Source.tfl"), {{64, 48, 1, 2, 100}, {64, 48, 3, 4, 100}, {64, 48, 5, 6, 100}});
  TBitmap giant(16, 16, pf24bit);
  QByteArray bomb;
  ASSERT_TRUE(SaveJpegStream(&giant, &bomb, 80));
  const qint64 frame = bomb.indexOf(QByteArray::fromHex("FFC0"));
  ASSERT_GT(frame, 0);
  qToBigEndian<quint16>(60000, bomb.data() + frame + 5);  // claims 60000 x 60000
  qToBigEndian<quint16>(60000, bomb.data() + frame + 7);

  for (const QByteArray& broken : {QByteArray("not a picture"), QByteArray(), bomb}) {
    { TThumbFile(dir.File("Source.tfl"), true).SaveCompressed(jtf); }
    QByteArray bytes = ReadAll(jtf);
    const qint64 second = 24 + 16 + I32(bytes, 36), length = I32(bytes, second + 12);
    bytes.replace(second + 16, length, broken);
    SetI32(bytes, second + 12, qint32(broken.size()));
    WriteAll(jtf, bytes);
    SaveSeed("JtfFuzz", bytes);

    TThumbFile store(dir.File("Unpacked.tfl"), false);
    store.LoadCompressed(jtf);
    ASSERT_EQ(store.Count(), 3);
    TBitmap got;
    int a, b, tag;
    store.GetThumbWithInfo(&got, 1, a, b, tag);
    EXPECT_EQ(std::tuple(a, b, tag), std::tuple(3, 4, 0));
    EXPECT_EQ(got.Image().pixel(0, 0), qRgb(128, 128, 128));
    store.GetThumbWithInfo(&got, 2, a, b, tag);
    EXPECT_EQ(std::tuple(a, b, tag), std::tuple(5, 6, 100));
    EXPECT_LT(MeanDifference(got, thumbs[2]), 12.0);
  }
}

// Opening a store of many records reads the headers of the first few only; the rest are read
// when first needed. Whatever is done first with such a store, it loses no record, writes
// nothing unless something changed, and answers as if it had read every header at once.
TEST(ThumbFile, ALargeStoreIsReadAsNeededAndLosesNothing) {
  static constexpr int kRecords = 150;  // well past what an opening reads
  std::vector<Entry> entries;
  for (int i = 0; i < kRecords; ++i) entries.push_back({2 + i % 5, 3 + i % 4, 1000 + i, 2000 + i, 100});
  struct Case {
    const char* name;
    std::function<void(TThumbFile&)> use;
    bool written;
    int records;     // after reopening
    int changedTag;  // record whose tag became 7, -1: none
  } cases[] = {
      {"opened and closed", [](TThumbFile&) {}, false, kRecords, -1},
      {"flushed", [](TThumbFile& s) { s.Flush(); }, false, kRecords, -1},
      {"a tag near the start changed", [](TThumbFile& s) { s.SetTag(2, 7); }, true, kRecords, 2},
      {"a tag near the end changed", [](TThumbFile& s) { s.SetTag(kRecords - 2, 7); }, true, kRecords, kRecords - 2},
      {"the last record read first",
       [&](TThumbFile& s) {
         const TThumbFile::RecordInfo info = s.GetRecordInfo(kRecords - 1);
         EXPECT_EQ(info.A, 1000 + kRecords - 1);
         EXPECT_EQ(info.Width, entries.back().Width);
         EXPECT_THROW(s.GetRecordInfo(kRecords), Exception);
       },
       false, kRecords, -1},
      {"counted", [](TThumbFile& s) { EXPECT_EQ(s.Count(), kRecords); }, false, kRecords, -1},
      {"a record added", [](TThumbFile& s) { TBitmap t = Thumb(4, 4, 9); EXPECT_EQ(s.AddThumb(&t), kRecords); },
       true, kRecords + 1, -1},
      {"a tag changed, then flushed", [](TThumbFile& s) { s.SetTag(5, 7); s.Flush(); }, true, kRecords, 5},
  };
  TempFolder dir;
  const QString path = dir.File("Large.tfl");
  MakeStore(path, entries);
  const QByteArray made = ReadAll(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(path, made);
    ASSERT_TRUE(MakeOld(path));
    {
      TThumbFile store(path, false);
      c.use(store);
    }
    EXPECT_EQ(!StillOld(path), c.written);
    if (!c.written) {
      EXPECT_EQ(ReadAll(path), made);
    }
    TThumbFile again(path, true);
    ASSERT_EQ(again.Count(), c.records);
    for (int i = 0; i < kRecords; ++i) {
      ASSERT_EQ(again.GetTag(i), i == c.changedTag ? 7 : 100) << i;
      ASSERT_EQ(again.GetRecordInfo(i).B, 2000 + i) << i;
    }
  }
}

// A damaged record past those an opening reads ends the store where a full reading ends it.
TEST(ThumbFile, ADamagedRecordReadLaterEndsTheStoreWhereItIs) {
  constexpr int kRecords = 120, kDamaged = 100;
  TempFolder dir;
  const QString path = dir.File("LateDamage.tfl");
  MakeStore(path, Uniform(kRecords));
  QByteArray bytes = ReadAll(path);
  SetI32(bytes, RecordOffsets(bytes)[kDamaged] + 20, 0);  // width 0
  WriteAll(path, bytes);
  for (bool readOnly : {true, false}) {
    TThumbFile store(path, readOnly);
    EXPECT_EQ(store.GetRecordInfo(kDamaged - 1).A, 100 + kDamaged - 1);
    EXPECT_THROW(store.GetRecordInfo(kDamaged), Exception);
    EXPECT_EQ(store.Count(), kDamaged);
  }
}

// Headers read on demand are read under the store's lock: threads that ask for records past
// the first ones at once, while another adds records, all get what the file holds (clean under
// ThreadSanitizer).
TEST(ThumbFile, RecordsReadOnDemandFromManyThreadsAtOnce) {
  constexpr int kRecords = 200;
  TempFolder dir;
  const QString path = dir.File("Shared.tfl");
  MakeStore(path, Uniform(kRecords));
  TThumbFile store(path, false);
  std::vector<std::thread> readers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&, t] {
      for (int k = 0; k < kRecords; ++k) {
        const int i = (k * 7 + t * 61) % kRecords;
        const TThumbFile::RecordInfo info = store.GetRecordInfo(i);
        if (info.A != 100 + i || info.Width != 10 + i) ++wrong;
      }
    });
  TBitmap extra = Thumb(5, 5, 77);
  const int added = store.AddThumb(&extra);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(added, kRecords);
  EXPECT_EQ(store.Count(), kRecords + 1);
}
