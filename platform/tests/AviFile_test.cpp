#include "platform/AviFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <csignal>

#include "testsupport/AviProbe.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

AviStreamInfo Video(uint32_t handler = 0) {
  AviStreamInfo v;
  v.fccType = streamtypeVIDEO;
  v.fccHandler = handler;
  v.dwScale = 40;
  v.dwRate = 1000;
  v.rcFrame[2] = 4;
  v.rcFrame[3] = 2;
  return v;
}

AviStreamInfo Audio() {
  AviStreamInfo a;
  a.fccType = streamtypeAUDIO;
  a.dwScale = 4;
  a.dwRate = 4 * 8000;
  a.dwSampleSize = 4;
  return a;
}

// A 4 x 2 uncompressed 24-bit format.
QByteArray DibFormat() {
  QByteArray f(40, '\0');
  f[0] = 40;
  f[4] = 4;
  f[8] = 2;
  f[12] = 1;
  f[14] = 24;
  return f;
}

// Writes Frames video chunks of 24 bytes (every third one empty) and one audio chunk.
void WriteSmallFile(AviFile& f, int frames) {
  const int v = f.CreateStream(Video());
  f.SetFormat(v, DibFormat());
  QByteArray frame(24, 'x');
  for (int i = 0; i < frames; ++i) f.Write(v, frame.constData(), i % 3 == 2 ? 0 : frame.size(), 1, i % 3 != 2);
  const int a = f.CreateStream(Audio());
  f.SetFormat(a, QByteArray(18, '\0'));
  QByteArray samples(4 * 7, '\1');
  f.Write(a, samples.constData(), samples.size(), 7, true);
}

}  // namespace

TEST(AviFileTest, ChunksIndexAndHeadersAgree) {
  test::TempFolder dir;
  const QString path = dir.File("a.avi");
  {
    AviFile f(path);
    WriteSmallFile(f, 10);
    EXPECT_FALSE(QFile::exists(path)) << "the target appears only when the file is complete";
    f.Close();
  }
  const test::RiffAvi avi = test::WalkAvi(path);
  ASSERT_TRUE(avi.Problem.isEmpty()) << avi.Problem.toStdString();
  ASSERT_EQ(avi.Streams.size(), 2u);
  EXPECT_EQ(avi.TotalFrames, 10u);
  EXPECT_EQ(avi.Streams[0].Length(), 10u);
  EXPECT_EQ(avi.Streams[1].Length(), 7u);
  EXPECT_EQ(avi.ChunksOf("00db").size(), 10u);
  EXPECT_EQ(avi.ChunksOf("01wb").size(), 1u);
  // Empty samples are stored as empty chunks, not as key frames. The sound, which starts
  // with the first frame, comes first.
  ASSERT_EQ(avi.Chunks[0].Id, MakeFourCC('0', '1', 'w', 'b'));
  EXPECT_EQ(avi.Chunks[3].Size, 0u);
  EXPECT_EQ(avi.Index[3].Flags, 0u);
  EXPECT_EQ(avi.Index[1].Flags, 0x10u);
}

namespace {
// The chunk ids of "movi" in file order, one letter per chunk: v video, a sound.
std::string ChunkLetters(const test::RiffAvi& avi) {
  std::string s;
  for (const test::RiffChunk& c : avi.Chunks) s += (c.Id >> 16) == ('w' | 'b' << 8) ? 'a' : 'v';
  return s;
}
}  // namespace

// Two seconds of frames (25 a second) written before two seconds of sound in one-second
// chunks, and sound written first with video after: either way the file holds each second's
// sound just ahead of its frames, and every chunk's bytes and index entry are the ones given.
TEST(AviFileTest, SoundIsInterleavedWithTheFramesOfItsSecond) {
  struct Case {
    const char* name;
    bool soundFirst;
  };
  for (const Case c : {Case{"frames first", false}, Case{"sound first", true}}) {
    test::TempFolder dir;
    const QString path = dir.File("i.avi");
    {
      AviFile f(path);
      const int v = f.CreateStream(Video());
      f.SetFormat(v, DibFormat());
      const int a = f.CreateStream(Audio());
      f.SetFormat(a, QByteArray(18, '\0'));
      auto frames = [&] {
        for (int i = 0; i < 50; ++i) {
          const QByteArray frame(24, char('A' + i % 26));
          f.Write(v, frame.constData(), i % 5 == 4 ? 0 : frame.size(), 1, i % 5 != 4);
        }
      };
      auto sound = [&] {
        for (int s = 0; s < 2; ++s) {
          const QByteArray samples(4 * 8000, char('0' + s));
          f.Write(a, samples.constData(), samples.size(), 8000, true);
        }
      };
      if (c.soundFirst) {
        sound();
        frames();
      } else {
        frames();
        sound();
      }
      f.Close();
    }
    const test::RiffAvi avi = test::WalkAvi(path);
    ASSERT_TRUE(avi.Problem.isEmpty()) << c.name << ": " << avi.Problem.toStdString();
    EXPECT_EQ(ChunkLetters(avi), "a" + std::string(25, 'v') + "a" + std::string(25, 'v')) << c.name;
    const QByteArray bytes = test::ReadAll(path);
    const qsizetype movi = bytes.indexOf("movi");
    ASSERT_GT(movi, 0);
    const auto video = avi.ChunksOf("00db");
    ASSERT_EQ(video.size(), 50u) << c.name;
    for (size_t i = 0; i < video.size(); ++i) {
      ASSERT_EQ(video[i].Size, i % 5 == 4 ? 0u : 24u) << c.name << " frame " << i;
      if (video[i].Size) {
        EXPECT_EQ(bytes.mid(movi + video[i].Offset + 8, 24), QByteArray(24, char('A' + i % 26)));
      }
    }
    const auto sound = avi.ChunksOf("01wb");
    ASSERT_EQ(sound.size(), 2u);
    EXPECT_EQ(bytes.mid(movi + sound[1].Offset + 8, 4 * 8000), QByteArray(4 * 8000, '1')) << c.name;
    // Empty samples stay out of the key frames.
    for (size_t i = 0; i < avi.Chunks.size(); ++i)
      EXPECT_EQ(avi.Index[i].Flags, avi.Chunks[i].Size == 0 ? 0u : 0x10u) << c.name << " chunk " << i;
  }
}

TEST(AviFileTest, InterleavedOrderKeepsEachStreamsOrder) {
  struct Case {
    const char* name;
    std::vector<int> streams;
    std::vector<int64_t> starts;
    std::vector<size_t> order;
  };
  // Stream 0: video at 25 a second; stream 1: sound at 8000 a second.
  const std::vector<double> rates{25.0, 8000.0};
  const std::vector<bool> audio{false, true};
  const Case cases[] = {
      {"sound after the frames moves ahead of its second", {0, 0, 0, 1, 1}, {0, 1, 25, 0, 8000}, {3, 0, 1, 4, 2}},
      {"empty sound chunks at the same start keep their order", {1, 1, 0}, {0, 0, 0}, {0, 1, 2}},
      {"video alone stays as written", {0, 0, 0}, {0, 1, 2}, {0, 1, 2}},
      {"sound that starts late follows the frames before it", {0, 0, 1}, {0, 1, 400}, {0, 1, 2}},
      {"sound between two frames goes between them", {0, 0, 1}, {0, 1, 200}, {0, 2, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AviFile::InterleavedOrder(c.streams, c.starts, rates, audio), c.order) << c.name;
}

TEST(AviFileTest, OddSizedChunksArePaddedAndCompressedStreamsUseDc) {
  test::TempFolder dir;
  const QString path = dir.File("odd.avi");
  AviFile f(path);
  const int v = f.CreateStream(Video(MakeFourCC('M', 'J', 'P', 'G')));
  f.SetFormat(v, DibFormat());
  for (int size : {3, 5, 1, 8}) {
    QByteArray data(size, 'q');
    f.Write(v, data.constData(), size, 1, true);
  }
  f.Close();
  const test::RiffAvi avi = test::WalkAvi(path);
  ASSERT_TRUE(avi.Problem.isEmpty()) << avi.Problem.toStdString();
  EXPECT_EQ(avi.ChunksOf("00dc").size(), 4u);
  EXPECT_EQ(avi.Chunks[1].Size, 5u);
}

TEST(AviFileTest, FourCharacterCodesKeepTheirByteOrder) {
  EXPECT_EQ(FourCCFromString("MJPG"), MakeFourCC('M', 'J', 'P', 'G'));
  EXPECT_EQ(FourCCToString(MakeFourCC('d', 'i', 'v', 'x')), "divx");
  EXPECT_EQ(FourCCFromString(""), 0u);
  EXPECT_EQ(FourCCFromString("XVIDEO"), FourCCFromString("XVID"));
}

// The ways a write can fail; each must leave whatever was under the target's name alone.
struct WriteFault {
  const char* name;
  int64_t limit;  // the writer's size limit
  rlim_t fsize;   // the process's file size limit (RLIM_INFINITY: none)
  const char* said;  // in the message the user reads
};

class AviFileFaultTest : public ::testing::TestWithParam<WriteFault> {};

TEST_P(AviFileFaultTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  const WriteFault fault = GetParam();
  test::TempFolder dir;
  const QString path = dir.File("movie.avi");
  test::WriteAll(path, "previous video");
  struct rlimit before {};
  getrlimit(RLIMIT_FSIZE, &before);
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  uint32_t code = 0;
  QString message;
  {
    AviFile f(path);
    f.SetSizeLimit(fault.limit);
    const int v = f.CreateStream(Video());
    f.SetFormat(v, DibFormat());
    struct rlimit small = before;
    small.rlim_cur = fault.fsize;
    setrlimit(RLIMIT_FSIZE, &small);
    QByteArray frame(10000, 'z');
    try {
      for (int i = 0; i < 1000; ++i) f.Write(v, frame.constData(), frame.size(), 1, true);
    } catch (const EAviError& e) {
      code = e.Code();
      message = e.Message();
    }
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_TRUE(f.Failed());
    EXPECT_THROW(f.Close(), EAviError);
  }
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(code, AVIERR_FILEWRITE);
  // The system's reason, not a write cut short without one.
  EXPECT_TRUE(message.contains(fault.said)) << message.toStdString();
  EXPECT_FALSE(message.contains("Unknown error")) << message.toStdString();
  EXPECT_EQ(test::ReadAll(path), QByteArray("previous video"));
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{"movie.avi"});
}

INSTANTIATE_TEST_SUITE_P(Faults, AviFileFaultTest,
                         ::testing::Values(WriteFault{"SizeLimitReached", 200000, RLIM_INFINITY, "would grow beyond"},
                                           // The file size limit stands in for a full disk: the
                                           // system cuts a write short in the same way.
                                           WriteFault{"DiskFull", AviFile::MaxFileSize, 155000, "File too large"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AviFileTest, SizeLimitCountsTheIndexStillToBeWritten) {
  test::TempFolder dir;
  const QString path = dir.File("limit.avi");
  AviFile f(path);
  const int v = f.CreateStream(Video());
  f.SetFormat(v, DibFormat());
  QByteArray frame(100, 'a');
  f.Write(v, frame.constData(), frame.size(), 1, true);
  // Exactly room for one more chunk and its index entry.
  f.SetSizeLimit(f.ProjectedSize() + 8 + 100 + 16);
  f.Write(v, frame.constData(), frame.size(), 1, true);
  EXPECT_THROW(f.Write(v, frame.constData(), 2, 1, true), EAviError);
}

TEST(AviFileTest, ReadOnlyFolderIsRefusedAtCreation) {
  test::TempFolder dir;
  const QString folder = test::UnwritableFolder(dir.Path());
  try {
    AviFile f(folder + "/x.avi");
    FAIL() << "created a file in a read-only folder";
  } catch (const EAviError& e) {
    EXPECT_EQ(e.Code(), AVIERR_FILEOPEN);
  }
  test::RestoreWritable(dir.Path());
  EXPECT_TRUE(QDir(dir.File("locked")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
