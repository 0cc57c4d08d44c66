#include "export/AviWriter_2.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <QDir>
#include <QHash>
#include <QFile>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "export/Silence.h"
#include "export/TransObject.h"
#include "foundations/GraphicsRoutines.h"
#include "platform/Exception.h"
#include "platform/ScreenInfo.h"
#include "testsupport/AviProbe.h"
#include "testsupport/FakeClock.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/SoundFixtures.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

const FixedScreenInfo Screen;

// A writer for a small video in Folder.
struct Video {
  test::TempFolder dir;
  QString path = dir.File("movie.avi");
  TAviWriter_2 writer{Screen};

  explicit Video(int width = 64, int height = 48, int frameTime = 40, const QString& code = {}) {
    writer.Width = width;
    writer.Height = height;
    writer.FrameTime = frameTime;
    writer.filename = path;
    writer.TempFileName = dir.File("~AWTemp.avi");
    writer.SetCompression(code);
  }
  void Finish() {
    writer.FinalizeVideo();
    writer.WriteAvi();
  }
};

bool HaveFfmpeg() { return test::HaveProgram("ffmpeg") && test::HaveProgram("ffprobe"); }

#define REQUIRE_FFMPEG() \
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed"

// The first sample of a sound starting at Ms, as the writer computes it.
qsizetype StartSample(int ms, int rate) { return qsizetype(ms * 0.001 * rate); }

int SamplesOf(const test::RiffAvi& avi, const char* id) { return int(avi.ChunksOf(id).size()); }

}  // namespace

// ---- frames and holds -------------------------------------------------------------------

struct Hold {
  const char* name;
  const char* code;
  int ms;
  int samples;      // video samples written by the hold
  int emptySamples;  // of which empty
};

class StillImageTest : public ::testing::TestWithParam<Hold> {};

TEST_P(StillImageTest, HoldWritesTheExpectedSamples) {
  const Hold h = GetParam();
  Video v(32, 24, 40, h.code);
  TBitmap page = test::PictureBitmap(32, 24, 1);
  v.writer.InitVideo();
  v.writer.AddStillImage(&page, h.ms);
  v.Finish();
  const test::RiffAvi avi = test::WalkAvi(v.path);
  ASSERT_TRUE(avi.Problem.isEmpty()) << avi.Problem.toStdString();
  int total = 0, empty = 0;
  for (const test::RiffChunk& c : avi.Chunks) {
    ++total;
    if (c.Size == 0) ++empty;
  }
  EXPECT_EQ(total, h.samples);
  EXPECT_EQ(empty, h.emptySamples);
  EXPECT_EQ(v.writer.FrameCount, h.samples);
}

INSTANTIATE_TEST_SUITE_P(Holds, StillImageTest,
                         ::testing::Values(Hold{"FiveSecondsUncompressed", "", 5000, 126, 124},
                                           Hold{"FiveSecondsCompressed", "MJPG", 5000, 126, 125},
                                           Hold{"ZeroUncompressedGivesThePictureTwice", "", 0, 2, 0},
                                           Hold{"ZeroCompressedGivesOneFrame", "MJPG", 0, 1, 0},
                                           Hold{"NegativeCompressedGivesNothing", "MJPG", -100, 0, 0},
                                           Hold{"NegativeUncompressedGivesThePictureTwice", "", -100, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A held page is compressed once and stored once: the frames after it are empty samples,
// which ffmpeg decodes without complaint as the page shown on.
TEST(AviWriterTest, CompressedHoldsAreEmptySamplesThatDecode) {
  REQUIRE_FFMPEG();
  Video v(32, 24, 40, "MJPG");
  TBitmap a = test::PictureBitmap(32, 24, 1), b = test::PictureBitmap(32, 24, 2);
  v.writer.InitVideo();
  v.writer.AddStillImage(&a, 1000);
  v.writer.AddStillImage(&b, 1000);
  v.Finish();
  const test::RiffAvi avi = test::WalkAvi(v.path);
  ASSERT_TRUE(avi.Problem.isEmpty()) << avi.Problem.toStdString();
  ASSERT_EQ(avi.Chunks.size(), 52u);
  for (size_t i = 0; i < avi.Chunks.size(); ++i) {
    const bool first = i == 0 || i == 26;
    EXPECT_EQ(avi.Chunks[i].Size > 0, first) << "chunk " << i;
    EXPECT_EQ(avi.Index[i].Flags, first ? 0x10u : 0u) << "chunk " << i;
  }
  QString errors;
  EXPECT_TRUE(test::DecodesCleanly(v.path, &errors)) << errors.toStdString();
  std::vector<int64_t> pts;
  EXPECT_EQ(test::FrameMd5s(v.path, &pts).size(), 2);
  EXPECT_EQ(pts, (std::vector<int64_t>{0, 26}));
  const auto probed = test::Probe(v.path);
  ASSERT_EQ(probed.size(), 1u);
  EXPECT_EQ(probed[0].Get("avg_frame_rate"), "25/1");
}

TEST(AviWriterTest, UncompressedFramesAndHoldsDecodeToTheRenderedPictures) {
  REQUIRE_FFMPEG();
  Video v(64, 48, 40);
  TBitmap a = test::PictureBitmap(64, 48, 1), b = test::PictureBitmap(64, 48, 2);
  std::vector<QString> expected;
  TFadeObject fade;
  fade.SetTime(200);
  fade.Init(&a, &b);
  v.writer.InitVideo();
  for (int t = 0; t < 200; t += 40) {
    fade.Render(t);
    TBitmap frame;
    ResizeBitmap(64, 48, fade.Work.get(), &frame);
    expected.push_back(test::Md5OfPicture(frame.Image()));
    v.writer.AddFrame(&frame);
  }
  fade.Done();
  v.writer.AddStillImage(&b, 400);
  v.Finish();
  std::vector<int64_t> pts;
  const QStringList md5s = test::FrameMd5s(v.path, &pts);
  ASSERT_EQ(md5s.size(), 7);  // five fade frames, the held page, the page again at the end
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(md5s[qsizetype(i)], expected[i]) << "frame " << i;
  EXPECT_EQ(md5s[5], test::Md5OfPicture(b.Image()));
  EXPECT_EQ(md5s[6], md5s[5]);
  EXPECT_EQ(pts[5], 5);
  EXPECT_EQ(pts[6], 15);  // 400 ms: the page, nine empty samples, the page again
  const auto probed = test::Probe(v.path);
  ASSERT_EQ(probed.size(), 1u);
  EXPECT_EQ(probed[0].Get("codec_type"), "video");
  EXPECT_EQ(probed[0].Get("avg_frame_rate"), "25/1");
  EXPECT_NEAR(probed[0].Get("duration").toDouble(), 0.64, 1e-6);
  QString errors;
  EXPECT_TRUE(test::DecodesCleanly(v.path, &errors)) << errors.toStdString();
}

TEST(AviWriterTest, PictureWithoutStretchIsCentredAtItsOwnSize) {
  REQUIRE_FFMPEG();
  Video v(352, 288, 40);
  v.writer.Stretch = false;
  TBitmap big = test::PictureBitmap(640, 480, 4);
  v.writer.InitVideo();
  v.writer.AddFrame(&big);
  v.Finish();
  const QStringList md5s = test::FrameMd5s(v.path);
  ASSERT_EQ(md5s.size(), 1);
  EXPECT_EQ(md5s[0], test::Md5OfPicture(big.Image().copy(144, 96, 352, 288)));
}

// Each frame is its own picture alone, centred on black: whatever size and kind of picture
// stood in the frame before, and a picture larger than the frame shows its middle.
TEST(AviWriterTest, EachFrameIsItsPictureAloneCentredOnBlack) {
  REQUIRE_FFMPEG();
  struct Shown {
    const char* name;
    int width, height;
    QImage::Format format;
  };
  const Shown pictures[] = {
      {"Rgb32Smaller", 40, 30, QImage::Format_RGB32},   {"Bgr888SmallerStill", 20, 10, QImage::Format_BGR888},
      {"LargerThanTheFrame", 80, 60, QImage::Format_RGB32}, {"Rgb32AfterTheLarger", 40, 30, QImage::Format_RGB32},
      {"Rgb32Tiny", 6, 4, QImage::Format_RGB32},         {"Bgr888Wide", 64, 8, QImage::Format_BGR888},
  };
  Video v(64, 48, 40);
  v.writer.Stretch = false;
  v.writer.InitVideo();
  std::vector<QString> expected;
  int seed = 10;
  for (const Shown& p : pictures) {
    TBitmap picture(test::PictureBitmap(p.width, p.height, ++seed).Image().convertToFormat(p.format));
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(Qt::black);
    QPainter(&frame).drawImage((64 - p.width) / 2, (48 - p.height) / 2, picture.Image());
    expected.push_back(test::Md5OfPicture(frame));
    v.writer.AddFrame(&picture);
  }
  v.Finish();
  const QStringList md5s = test::FrameMd5s(v.path);
  ASSERT_EQ(md5s.size(), qsizetype(std::size(pictures)));
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(md5s[qsizetype(i)], expected[i]) << pictures[i].name;
}

// MJPG frames are compressed on several threads while the next ones are drawn: every frame
// still shows its own picture, with black where the larger picture before it stood. The
// pictures are flat colours whose edges lie on the compressor's 16-pixel blocks, so the
// decoded colours are close to the drawn ones.
TEST(AviWriterTest, CompressedFramesKeepTheirOwnPictures) {
  REQUIRE_FFMPEG();
  constexpr int W = 96, H = 64, Frames = 48;
  Video v(W, H, 40, "MJPG");
  v.writer.Stretch = false;
  v.writer.Quality = 9000;
  const QRgb colours[] = {qRgb(220, 40, 40), qRgb(40, 200, 60), qRgb(50, 60, 210), qRgb(230, 230, 230), qRgb(120, 90, 30)};
  auto picture = [&](int i) {
    // Alternately 64 x 32 at (16, 16) and 32 x 32 at (32, 16).
    TBitmap b(i % 2 ? 32 : 64, 32, pf32bit);
    b.Image().fill(colours[i % 5]);
    return b;
  };
  v.writer.InitVideo();
  for (int i = 0; i < Frames; ++i) {
    TBitmap p = picture(i);
    v.writer.AddFrame(&p);
  }
  v.Finish();
  const test::ProgramRun run = test::RunProgram(
      "ffmpeg", {"-nostdin", "-v", "error", "-i", v.path, "-fps_mode", "passthrough", "-pix_fmt", "bgr24", "-f", "rawvideo", "-"});
  ASSERT_TRUE(run.Ok) << run.Errors.toStdString();
  ASSERT_EQ(run.Output.size(), qsizetype(W) * H * 3 * Frames);
  auto near = [](const uchar* p, QRgb c) {
    return std::abs(p[2] - qRed(c)) < 20 && std::abs(p[1] - qGreen(c)) < 20 && std::abs(p[0] - qBlue(c)) < 20;
  };
  for (int i = 0; i < Frames; ++i) {
    const auto* f = reinterpret_cast<const uchar*>(run.Output.constData()) + qsizetype(W) * H * 3 * i;
    auto at = [&](int x, int y) { return f + (qsizetype(y) * W + x) * 3; };
    EXPECT_TRUE(near(at(48, 32), colours[i % 5])) << "frame " << i << ": the picture";
    EXPECT_TRUE(near(at(24, 24), i % 2 ? qRgb(0, 0, 0) : colours[i % 5])) << "frame " << i << ": beside the smaller picture";
    EXPECT_TRUE(near(at(4, 4), qRgb(0, 0, 0))) << "frame " << i << ": the black around";
  }
}

// Every compressor the machine has writes a file that the real clients accept.
TEST(AviWriterTest, EveryCompressorWritesAFileFfmpegDecodes) {
  REQUIRE_FFMPEG();
  TBitmap a = test::PictureBitmap(64, 48, 5), b = test::PictureBitmap(64, 48, 6);
  for (const CompressorInfo& c : Compressors::Installed()) {
    SCOPED_TRACE(c.FourCC.toStdString());
    Video v(64, 48, 40, c.FourCC);
    v.writer.Quality = 8000;
    test::ManualClock clock;  // no real pauses between frames
    test::ScopedFakeTime fake(clock);
    TFadeObject fade;
    fade.SetTime(400);
    v.writer.InitVideo();
    v.writer.AddFrame(&a);
    fade.RenderToWriter(v.writer, &a, &b, 64, 48);
    v.writer.AddStillImage(&b, 200);
    v.Finish();
    const test::RiffAvi avi = test::WalkAvi(v.path);
    ASSERT_TRUE(avi.Problem.isEmpty()) << avi.Problem.toStdString();
    EXPECT_EQ(SamplesOf(avi, "00dc"), 1 + 10 + 6);
    EXPECT_EQ(avi.Streams[0].Length(), 17u);
    // Compressors of independent frames store the held page once; ffprobe reads only the
    // samples that hold data.
    const bool emptyHolds = c.FourCC == "MJPG";
    const auto probed = test::Probe(v.path);
    ASSERT_EQ(probed.size(), 1u);
    EXPECT_EQ(probed[0].Get("codec_tag_string"), c.FourCC);
    EXPECT_EQ(probed[0].Get("nb_read_packets"), emptyHolds ? "12" : "17");
    EXPECT_EQ(probed[0].Get("avg_frame_rate"), "25/1");
    EXPECT_EQ(probed[0].Get("width"), "64");
    QString errors;
    EXPECT_TRUE(test::DecodesCleanly(v.path, &errors)) << errors.toStdString();
  }
}

TEST(AviWriterTest, LosslessCompressorGivesTheRenderedFramesBack) {
  REQUIRE_FFMPEG();
  if (!Compressors::CanCompress("HFYU", 64, 48, 24)) GTEST_SKIP() << "no huffyuv encoder";
  Video v(64, 48, 40, "HFYU");
  TBitmap a = test::PictureBitmap(64, 48, 7), b = test::PictureBitmap(64, 48, 8);
  test::ScriptedRng rng(3);
  test::ManualClock clock;
  test::ScopedFakeTime fake(clock, &rng);
  TRandomBlocksObject blocks;
  blocks.SetTime(240);
  std::vector<QString> expected;
  blocks.Init(&a, &b);
  for (int t = 0; t < 240; t += 40) {
    blocks.Render(t);
    TBitmap frame;
    ResizeBitmap(64, 48, blocks.Work.get(), &frame);
    expected.push_back(test::Md5OfPicture(frame.Image()));
  }
  blocks.Done();
  rng.Seed(3);
  v.writer.InitVideo();
  blocks.RenderToWriter(v.writer, &a, &b, 64, 48);
  v.Finish();
  const QStringList md5s = test::FrameMd5s(v.path);
  ASSERT_EQ(md5s.size(), qsizetype(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(md5s[qsizetype(i)], expected[i]) << "frame " << i;
}

TEST(AviWriterTest, ProgressEveryTwentyFramesAndTenEmptySamplesAndAbortKeepsTheFramesSoFar) {
  Video v(16, 16, 40);
  std::vector<int> reports;
  v.writer.OnProgress = [&](void*, int count, bool& abort) {
    reports.push_back(count);
    abort = count >= 40;
  };
  TBitmap page = test::PictureBitmap(16, 16, 1);
  v.writer.InitVideo();
  for (int i = 0; i < 20; ++i) v.writer.AddFrame(&page);
  v.writer.AddStillImage(&page, 4000);
  v.writer.AddFrame(&page);
  EXPECT_EQ(reports, (std::vector<int>{20, 30, 40}));
  EXPECT_FALSE(v.writer.Initialised());
  EXPECT_THROW(v.writer.WriteAvi(), Exception);
  const test::RiffAvi avi = test::WalkAvi(v.path);
  ASSERT_TRUE(avi.Problem.isEmpty()) << avi.Problem.toStdString();
  EXPECT_EQ(int(avi.Chunks.size()), 40);
}

// ---- the sound track ----------------------------------------------------------------------

namespace {
struct Sound {
  QString name;
  int start;
  int rate, channels, bits;
  int64_t samples;
};

// Writes the WAVs, a video of a picture held for about three seconds (longer than any of
// the sounds below) with them, and returns the decoded track.
QByteArray TrackOf(Video& v, const std::vector<Sound>& sounds, std::vector<QByteArray>* data) {
  TBitmap page = test::PictureBitmap(16, 16, 1);
  v.writer.InitVideo();
  v.writer.AddFrame(&page);
  v.writer.AddStillImage(&page, 3000);
  v.writer.FinalizeVideo();
  int seed = 1;
  for (const Sound& s : sounds) {
    data->push_back(test::WriteWav(v.dir.File(s.name), s.rate, s.channels, s.bits, s.samples, seed++));
    v.writer.AddWavFile(v.dir.File(s.name), s.start);
  }
  v.writer.WriteAvi();
  const test::RiffAvi avi = test::WalkAvi(v.path);
  EXPECT_TRUE(avi.Problem.isEmpty()) << avi.Problem.toStdString();
  return test::DecodedAudio(v.path, "s16le");
}

// Expected followed by the silence (16-bit, Block bytes a sample) that lasts to the end of
// the video's last frame.
QByteArray ToVideoEnd(const Video& v, QByteArray expected, int rate, int block) {
  const qsizetype end = qsizetype(double(v.writer.FrameCount) * v.writer.FrameTime * 0.001 * rate + 0.5) * block;
  if (expected.size() < end) expected.append(QByteArray(end - expected.size(), '\0'));
  return expected;
}
}  // namespace

TEST(AviWriterTest, SilenceFillsTheTimeBeforeTheFirstSound) {
  REQUIRE_FFMPEG();
  Video v(16, 16);
  std::vector<QByteArray> data;
  const QByteArray track = TrackOf(v, {{"a.wav", 2500, 11025, 2, 16, 3000}}, &data);
  const qsizetype gap = StartSample(2500, 11025) * 4;
  EXPECT_EQ(track, ToVideoEnd(v, QByteArray(gap, '\0') + data[0], 11025, 4));
  // About a second of sound per chunk: 2.5 s of silence, 0.27 s of sound and the silence to
  // the video's end at 3.08 s in five.
  const auto chunks = test::WalkAvi(v.path).ChunksOf("01wb");
  EXPECT_EQ(chunks.size(), 5u);
  for (const test::RiffChunk& c : chunks) EXPECT_LE(c.Size, 11025u * 4);
  const auto probed = test::Probe(v.path);
  ASSERT_EQ(probed.size(), 2u);
  EXPECT_EQ(probed[1].Get("codec_name"), "pcm_s16le");
  EXPECT_EQ(probed[1].Get("sample_rate"), "11025");
  EXPECT_EQ(probed[1].Get("channels"), "2");
}

TEST(AviWriterTest, SoundsAreSortedCutWhereTheNextBeginsAndGapsAreSilent) {
  REQUIRE_FFMPEG();
  Video v(16, 16);
  std::vector<QByteArray> data;
  // Added out of order: b at 400 ms cuts a (which starts at 0), c follows 100 ms after b ends.
  const QByteArray track = TrackOf(v,
                                   {{"b.wav", 400, 11025, 1, 16, 2205},
                                    {"a.wav", 0, 11025, 1, 16, 11025},
                                    {"c.wav", 700, 11025, 1, 16, 500}},
                                   &data);
  const qsizetype b = StartSample(400, 11025) * 2, c = StartSample(700, 11025) * 2;
  const QByteArray expected =
      ToVideoEnd(v, data[1].left(b) + data[0] + QByteArray(c - b - data[0].size(), '\0') + data[2], 11025, 2);
  EXPECT_EQ(track.size(), expected.size());
  EXPECT_TRUE(track == expected);
}

TEST(AviWriterTest, SoundOfAnotherFormatIsLeftOut) {
  REQUIRE_FFMPEG();
  Video v(16, 16);
  std::vector<QByteArray> data;
  const QByteArray track =
      TrackOf(v, {{"a.wav", 0, 11025, 1, 16, 1000}, {"b.wav", 200, 22050, 1, 16, 1000}, {"c.wav", 300, 11025, 2, 16, 10}},
              &data);
  // The left-out sound still ends the one before it.
  EXPECT_EQ(track, ToVideoEnd(v, data[0].left(StartSample(200, 11025) * 2), 11025, 2));
}

TEST(AviWriterTest, RatesOutsideTheOldSilenceTableStillGetTheirGap) {
  REQUIRE_FFMPEG();
  Video v(16, 16);
  std::vector<QByteArray> data;
  const QByteArray track = TrackOf(v, {{"a.wav", 0, 8000, 1, 16, 800}, {"b.wav", 500, 8000, 1, 16, 800}}, &data);
  // b starts at 500 ms, sample 4000: 3200 silent samples after a's 800.
  EXPECT_EQ(track, ToVideoEnd(v, data[0] + QByteArray(3200 * 2, '\0') + data[1], 8000, 2));
}

TEST(AviWriterTest, WavFileNameServesWhenNoSoundWasAdded) {
  REQUIRE_FFMPEG();
  Video v(16, 16, 250);  // one frame, longer than the sound
  const QByteArray data = test::WriteWav(v.dir.File("only.wav"), 22050, 1, 16, 5000);
  v.writer.SetWavFileName(v.dir.File("only.wav"));
  TBitmap page = test::PictureBitmap(16, 16, 1);
  v.writer.InitVideo();
  v.writer.AddFrame(&page);
  v.Finish();
  EXPECT_EQ(test::DecodedAudio(v.path, "s16le"), ToVideoEnd(v, data, 22050, 2));
}

TEST(SilenceTest, BlocksByFormat) {
  struct Case {
    int channels, bits, rate, size;
  };
  for (const Case c : {Case{2, 16, 44100, 64}, Case{2, 16, 32075, 64}, Case{2, 8, 11025, 32}, Case{1, 16, 48000, 32},
                       Case{1, 16, 32075, 32}, Case{1, 8, 44100, 32}, Case{1, 8, 22050, 16}, Case{2, 16, 8000, 64},
                       Case{2, 24, 44100, 96}, Case{1, 16, 24000, 32}, Case{1, 8, 8000, 16}}) {
    WaveFormat f;
    f.nChannels = uint16_t(c.channels);
    f.wBitsPerSample = uint16_t(c.bits);
    f.nSamplesPerSec = uint32_t(c.rate);
    const QByteArray block = GetSilence(f);
    EXPECT_EQ(block.size(), c.size) << c.channels << " " << c.bits << " " << c.rate;
    for (char byte : block) EXPECT_EQ(uint8_t(byte), c.bits == 8 ? 128 : 0);
  }
}

// ---- misuse and bad input -----------------------------------------------------------------

TEST(AviWriterTest, SettingsAreChecked) {
  TAviWriter_2 w(Screen);
  EXPECT_EQ(w.Width, 128);
  EXPECT_EQ(w.Height, 102);
  try {
    w.SetPixelFormat(pf16bit);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Pixelformat not supported");
  }
  EXPECT_THROW(w.SetWavFileName("music.mp3"), Exception);
  EXPECT_NO_THROW(w.SetWavFileName("Music.WAV"));
  EXPECT_THROW(w.AddWavFile("music.mid", 0), Exception);
  try {
    w.SetCompression("ZZZZ9");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "No compressor for ZZZZ available");
  }
  EXPECT_TRUE(w.CompressorCode.isEmpty());
  TBitmap page(8, 8);
  try {
    w.AddFrame(&page);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Video must be initialized.");
  }
  try {
    w.WriteAvi();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Video must be finalized");
  }
}

TEST(AviWriterTest, CodecListDependsOnTheFrameFormat) {
  TAviWriter_2 w(Screen);
  w.Width = 64;
  w.Height = 48;
  QStringList list{"stale"};
  w.GetCodecList(list);
  ASSERT_GE(list.size(), 2);
  EXPECT_EQ(list[0], "No Compression");
  EXPECT_EQ(list[1], "MJPG Motion JPEG");
  w.SetPixelFormat(pf8bit);
  w.GetCodecList(list);
  EXPECT_EQ(list, QStringList{"No Compression"});
}

TEST(AviWriterTest, FrameSizeMustBePositive) {
  for (QSize size : {QSize(0, 48), QSize(64, -1), QSize(40000, 10)}) {
    Video v(size.width(), size.height());
    EXPECT_THROW(v.writer.InitVideo(), Exception);
    EXPECT_FALSE(QFile::exists(v.path));
  }
}

TEST(AviWriterTest, FrameOfAnotherSizeThanTheStreamIsRefused) {
  Video v(32, 24);
  TBitmap page = test::PictureBitmap(32, 24, 1);
  v.writer.InitVideo();
  v.writer.AddFrame(&page);
  v.writer.Width = 40;
  try {
    v.writer.AddFrame(&page);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains("40 x 24")) << e.what();
  }
  TBitmap empty;
  v.writer.Width = 32;
  EXPECT_THROW(v.writer.AddFrame(&empty), Exception);
}

TEST(AviWriterTest, ReadOnlyFolderGivesTheCreateError) {
  test::TempFolder dir;
  TAviWriter_2 w(Screen);
  w.filename = test::UnwritableFolder(dir.Path()) + "/x.avi";
  try {
    w.InitVideo();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith("Failed to create AVI video file. Err: $8004406F")) << e.what();
  }
  test::RestoreWritable(dir.Path());
}

TEST(AviWriterTest, SizeLimitStopsWithTheWriteErrorAndLeavesNoFile) {
  Video v(64, 48);
  v.writer.SetFileSizeLimit(100000);
  TBitmap page = test::PictureBitmap(64, 48, 1);
  v.writer.InitVideo();
  QString message;
  try {
    for (int i = 0; i < 100; ++i) v.writer.AddFrame(&page);
  } catch (const Exception& e) {
    message = e.Message();
  }
  EXPECT_TRUE(message.startsWith("Failed to add Frame. Err: 8004406E")) << message.toStdString();
  v.writer.Cleanup();
  EXPECT_FALSE(QFile::exists(v.path));
  EXPECT_TRUE(QDir(v.dir.Path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// WAV fixtures double as the fuzzer's seed corpus when VELMORA_SEED_DIR is set.
QByteArray SeedCorpus(const QByteArray& bytes) { return test::KeepFuzzSeed("WavFuzz", bytes); }

// WAV files that must be refused before their samples are used.
struct BadWav {
  const char* name;
  std::function<void(QByteArray&)> spoil;
};

class BadWavTest : public ::testing::TestWithParam<BadWav> {};

TEST_P(BadWavTest, RefusedWithTheOpenErrorAndTheFramesAreKept) {
  Video v(16, 16);
  test::WriteWav(v.dir.File("good.wav"), 11025, 1, 16, 1000);
  test::WriteWav(v.dir.File("bad.wav"), 11025, 1, 16, 1000);
  QByteArray bytes = test::ReadAll(v.dir.File("bad.wav"));
  SeedCorpus(bytes);
  GetParam().spoil(bytes);
  test::WriteAll(v.dir.File("bad.wav"), SeedCorpus(bytes));
  TBitmap page = test::PictureBitmap(16, 16, 1);
  v.writer.InitVideo();
  for (int i = 0; i < 3; ++i) v.writer.AddFrame(&page);
  v.writer.FinalizeVideo();
  v.writer.AddWavFile(v.dir.File("good.wav"), 0);
  v.writer.AddWavFile(v.dir.File("bad.wav"), 500);
  try {
    v.writer.WriteAvi();
    FAIL() << "accepted";
  } catch (const EAssertionFailed& e) {
    EXPECT_TRUE(e.Message().startsWith("FileOpen failed. Err: $8004406")) << e.what();
  }
  // The sound track failed, not the video: every frame is there, and the sound of the
  // good file before it.
  const test::RiffAvi avi = test::WalkAvi(v.path);
  ASSERT_TRUE(avi.Problem.isEmpty()) << avi.Problem.toStdString();
  EXPECT_EQ(SamplesOf(avi, "00db"), 3);
  EXPECT_EQ(SamplesOf(avi, "01wb"), 1);
  EXPECT_FALSE(v.writer.Finalised());
  EXPECT_FALSE(QFile::exists(v.writer.TempFileName));
}

namespace {
void Set16(QByteArray& b, int at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
void Set32(QByteArray& b, int at, uint32_t v) {
  Set16(b, at, uint16_t(v & 0xFFFF));
  Set16(b, at + 2, uint16_t(v >> 16));
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Faults, BadWavTest,
    ::testing::Values(BadWav{"BlockAlignZero", [](QByteArray& b) { Set16(b, 32, 0); }},
                      BadWav{"NotPcm", [](QByteArray& b) { Set16(b, 20, 0x55); }},
                      BadWav{"Truncated", [](QByteArray& b) { b.truncate(30); }},
                      BadWav{"NotRiff", [](QByteArray& b) { b.replace(0, 4, "JUNK"); }},
                      BadWav{"ByteRateContradictsTheRate", [](QByteArray& b) { Set32(b, 28, 12345); }},
                      BadWav{"HugeFormatChunk", [](QByteArray& b) { Set32(b, 16, 0xFFFFFFF0); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A WAV whose sound data stops before its header says (a copy cut short, a recorder that
// never wrote the final size) goes in with the sound it holds, and the writer says so.
TEST(AviWriterTest, SoundCutShortGoesInWithWhatItHolds) {
  REQUIRE_FFMPEG();
  struct Case {
    const char* name;
    int64_t keptBytes;     // of the 4000 bytes of sound (2000 mono 16-bit samples)
    uint32_t claim;        // the data size the header gives
    qsizetype usedBytes;   // what the track holds
  };
  const Case cases[] = {
      {"cut in the middle", 2000, 4000, 2000},
      {"cut inside a sample", 2001, 4000, 2000},
      {"size never written", 4000, 0xFFFFFFFF, 4000},
      {"size beyond any file", 4000, 0x7FFFFFF0, 4000},
      {"nothing after the header", 0, 4000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One frame of 200 ms: longer than the whole sound.
    Video v(16, 16, 200);
    const QByteArray data = test::WriteWav(v.dir.File("cut.wav"), 11025, 1, 16, 2000);
    QByteArray bytes = test::ReadAll(v.dir.File("cut.wav"));
    bytes.truncate(bytes.size() - data.size() + c.keptBytes);
    Set32(bytes, 40, c.claim);
    test::WriteAll(v.dir.File("cut.wav"), SeedCorpus(bytes));
    TBitmap page = test::PictureBitmap(16, 16, 1);
    v.writer.InitVideo();
    v.writer.AddFrame(&page);
    v.writer.FinalizeVideo();
    v.writer.AddWavFile(v.dir.File("cut.wav"), 0);
    ASSERT_NO_THROW(v.writer.WriteAvi());
    const test::RiffAvi avi = test::WalkAvi(v.path);
    ASSERT_TRUE(avi.Problem.isEmpty()) << avi.Problem.toStdString();
    EXPECT_EQ(SamplesOf(avi, "00db"), 1);
    if (c.usedBytes > 0) {
      EXPECT_EQ(test::DecodedAudio(v.path, "s16le"), ToVideoEnd(v, data.left(c.usedBytes), 11025, 2));
    }
    ASSERT_EQ(v.writer.SoundNotes().size(), 1);
    EXPECT_TRUE(v.writer.SoundNotes()[0].contains("cut.wav")) << v.writer.SoundNotes()[0].toStdString();
    EXPECT_TRUE(v.writer.SoundNotes()[0].contains("ends early")) << v.writer.SoundNotes()[0].toStdString();
  }
}

// A FIFO or a device in the sound list is refused at once, without waiting for a writer
// or reading without end; the frames stay.
TEST(AviWriterTest, SoundThatIsNoRegularFileIsRefusedAtOnce) {
  struct Case {
    const char* name;
    std::function<QString(test::TempFolder&)> make;
  };
  const Case cases[] = {
      {"fifo", [](test::TempFolder& d) {
         const QString path = d.File("fifo.wav");
         EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         return path;
       }},
      {"link to /dev/zero", [](test::TempFolder& d) {
         const QString path = d.File("zero.wav");
         EXPECT_TRUE(QFile::link("/dev/zero", path));
         return path;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Video v(16, 16);
    const QString path = c.make(v.dir);
    // Should the open wait after all, a writer comes along and ends the wait, so the test
    // fails instead of hanging.
    std::atomic<bool> done{false};
    std::thread unblock([&] {
      for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done && c.name == std::string("fifo")) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
    });
    TBitmap page = test::PictureBitmap(16, 16, 1);
    v.writer.InitVideo();
    v.writer.AddFrame(&page);
    v.writer.FinalizeVideo();
    v.writer.AddWavFile(path, 0);
    QString message;
    try {
      v.writer.WriteAvi();
    } catch (const Exception& e) {
      message = e.Message();
    }
    done = true;
    unblock.join();
    EXPECT_TRUE(message.startsWith("FileOpen failed. Err: $8004406F")) << message.toStdString();
    EXPECT_TRUE(message.contains("not a regular file")) << message.toStdString();
    EXPECT_EQ(SamplesOf(test::WalkAvi(v.path), "00db"), 1);
  }
}

TEST(AviWriterTest, CompressorSettingsAreNotOfferedButExplained) {
  test::FakeDialogs ui;
  TAviWriter_2 w(Screen);
  w.Width = 64;
  w.Height = 48;
  w.ShowCompressorDialog(ui);
  EXPECT_TRUE(ui.History().empty()) << "nothing to say without a compressor";
  w.SetCompression("MJPG");
  ui.Answer(mrOk);
  w.ShowCompressorDialog(ui);
  ASSERT_EQ(ui.History().size(), 1u);
  EXPECT_EQ(ui.History()[0].message.Text, "The compressor MJPG has no settings of its own.");
}

// Uncompressed frames of every depth the writer takes decode, at the frame size.
TEST(AviWriterTest, EveryPixelFormatDecodes) {
  REQUIRE_FFMPEG();
  for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(int(format));
    Video v(36, 20, 40);
    v.writer.SetPixelFormat(format);
    TBitmap page = test::PictureBitmap(36, 20, 3);
    v.writer.InitVideo();
    v.writer.AddStillImage(&page, 120);
    v.Finish();
    const test::RiffAvi avi = test::WalkAvi(v.path);
    ASSERT_TRUE(avi.Problem.isEmpty()) << avi.Problem.toStdString();
    const auto probed = test::Probe(v.path);
    ASSERT_EQ(probed.size(), 1u);
    EXPECT_EQ(probed[0].Get("width"), "36");
    EXPECT_EQ(probed[0].Get("height"), "20");
    QString errors;
    EXPECT_TRUE(test::DecodesCleanly(v.path, &errors)) << errors.toStdString();
    EXPECT_EQ(test::FrameMd5s(v.path).size(), 2);
  }
}

// Frames of 8 and 4 bits keep their colours: each quadrant of a coloured page decodes to
// a colour near its own (the palette's nearest), not to a grey.
TEST(AviWriterTest, PaletteFramesKeepTheirColours) {
  REQUIRE_FFMPEG();
  struct Quadrant {
    const char* name;
    QColor colour;
  };
  const Quadrant quadrants[] = {
      {"red", QColor(230, 20, 10)}, {"green", QColor(10, 150, 30)}, {"blue", QColor(20, 40, 220)},
      {"orange", QColor(250, 160, 0)}};
  struct Case {
    const char* name;
    TPixelFormat format;
    int tolerance;  // per channel
  };
  for (const Case c : {Case{"8 bits", pf8bit, 30}, Case{"4 bits", pf4bit, 100}}) {
    Video v(32, 32, 40);
    v.writer.SetPixelFormat(c.format);
    QImage picture(32, 32, QImage::Format_RGB32);
    for (int q = 0; q < 4; ++q) {
      QPainter p(&picture);
      p.fillRect(QRect((q % 2) * 16, (q / 2) * 16, 16, 16), quadrants[q].colour);
    }
    TBitmap page(picture);
    v.writer.InitVideo();
    v.writer.AddFrame(&page);
    v.Finish();
    const test::ProgramRun run = test::RunProgram(
        "ffmpeg", {"-nostdin", "-v", "error", "-i", v.path, "-frames:v", "1", "-pix_fmt", "rgb24", "-f", "rawvideo", "-"});
    ASSERT_TRUE(run.Ok) << c.name;
    ASSERT_EQ(run.Output.size(), 32 * 32 * 3) << c.name;
    for (int q = 0; q < 4; ++q) {
      const int x = (q % 2) * 16 + 8, y = (q / 2) * 16 + 8;
      const auto* px = reinterpret_cast<const uchar*>(run.Output.constData()) + (y * 32 + x) * 3;
      const QColor want = quadrants[q].colour;
      EXPECT_LE(std::abs(px[0] - want.red()), c.tolerance) << c.name << " " << quadrants[q].name;
      EXPECT_LE(std::abs(px[1] - want.green()), c.tolerance) << c.name << " " << quadrants[q].name;
      EXPECT_LE(std::abs(px[2] - want.blue()), c.tolerance) << c.name << " " << quadrants[q].name;
      EXPECT_GT(std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]}), 100)
          << c.name << " " << quadrants[q].name << " came out grey";
    }
  }
}

TEST(AviWriterTest, EightBitSoundGapsHoldTheMidpoint) {
  REQUIRE_FFMPEG();
  Video v(16, 16, 200);  // one frame of 200 ms: silence before the sound and after it
  TBitmap page = test::PictureBitmap(16, 16, 1);
  v.writer.InitVideo();
  v.writer.AddFrame(&page);
  v.writer.FinalizeVideo();
  const QByteArray data = test::WriteWav(v.dir.File("a.wav"), 22050, 1, 8, 1000);
  v.writer.AddWavFile(v.dir.File("a.wav"), 100);
  v.writer.WriteAvi();
  const qsizetype before = StartSample(100, 22050), all = StartSample(200, 22050);
  EXPECT_EQ(test::DecodedAudio(v.path, "u8"),
            QByteArray(before, char(128)) + data + QByteArray(all - before - data.size(), char(128)));
}

// The sound track lasts as long as the video: a longer sound is cut where the last frame
// ends, a shorter one is followed by silence, and a sound starting after the end is left out.
TEST(AviWriterTest, SoundTrackEndsWithTheVideo) {
  REQUIRE_FFMPEG();
  struct Case {
    const char* name;
    int frames;      // of 40 ms
    int start;       // of the sound, ms
    int samples;     // of the sound, 8000 a second
    int trackBytes;  // 16-bit mono
  };
  const Case cases[] = {
      {"longer sound is cut", 10, 0, 8000, 400 * 2 * 8},
      {"shorter sound is followed by silence", 25, 0, 800, 1000 * 2 * 8},
      {"sound after the end is left out", 5, 300, 800, 200 * 2 * 8},
  };
  for (const Case& c : cases) {
    Video v(16, 16);
    TBitmap page = test::PictureBitmap(16, 16, 1);
    v.writer.InitVideo();
    for (int i = 0; i < c.frames; ++i) v.writer.AddFrame(&page);
    v.writer.FinalizeVideo();
    const QByteArray data = test::WriteWav(v.dir.File("a.wav"), 8000, 1, 16, c.samples);
    v.writer.AddWavFile(v.dir.File("a.wav"), c.start);
    v.writer.WriteAvi();
    const QByteArray track = test::DecodedAudio(v.path, "s16le");
    EXPECT_EQ(track.size(), c.trackBytes) << c.name;
    const qsizetype at = qsizetype(c.start) * 16;
    QByteArray expected = QByteArray(at, '\0') + data;
    expected.resize(c.trackBytes, '\0');
    EXPECT_TRUE(track == expected) << c.name;
    const test::RiffAvi avi = test::WalkAvi(v.path);
    ASSERT_EQ(avi.Streams.size(), 2u) << c.name;
    EXPECT_EQ(avi.Streams[1].Length(), uint32_t(c.trackBytes / 2)) << c.name << ": the header's length";
  }
}
