// What reaches the sound card, caught with SDL's "disk" driver, which writes the raw
// output stream to a file in real time (silence while nothing plays).
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include "platform/MusicPlayer.h"
#include "testsupport/SoundFixtures.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

using Frames = std::vector<std::pair<int16_t, int16_t>>;

Frames ToFrames(const std::vector<int16_t>& samples) {
  Frames frames;
  for (size_t i = 0; i + 1 < samples.size(); i += 2) frames.emplace_back(samples[i], samples[i + 1]);
  return frames;
}

// The output with the device's silence taken out.
Frames Audible(const QString& path) {
  const QByteArray bytes = ReadAll(path);
  std::vector<int16_t> samples(size_t(bytes.size()) / 2);
  std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
  Frames frames;
  for (const auto& frame : ToFrames(samples))
    if (frame.first != 0 || frame.second != 0) frames.push_back(frame);
  return frames;
}

class MusicPlayerOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qputenv("SDL_AUDIODRIVER", "disk"); }

  // Opens wav with the output going to a fresh file; returns that file's path.
  QString OpenInto(MusicPlayer& player, const QString& wav, const QString& output) {
    const QString path = folder_.File(output);
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(path));
    player.SetFileName(wav);
    player.Open();
    return path;
  }
  bool WaitForEnd(MusicPlayer& player) {
    bool finished = false;
    QObject::connect(&player, &MusicPlayer::Finished, [&] { finished = true; });
    return PumpUntil([&] { return finished; }, 20000);
  }

  TempFolder folder_;
  std::vector<int16_t> music_ = PatternFrames(44100 * 3 / 2);
};

TEST_F(MusicPlayerOutput, AWavComesOutSampleForSampleAcrossAPause) {
  const QString wav = folder_.File("known.wav");
  WriteAll(wav, WavBytes(music_));
  auto player = CreateMusicPlayer();
  const QString out = OpenInto(*player, wav, "out1.raw");
  player->Play();
  QThread::msleep(400);
  player->Pause();
  const int64_t pausedAt = player->Position();
  QThread::msleep(300);
  player->Play();
  ASSERT_TRUE(WaitForEnd(*player));
  player->Close();
  EXPECT_GT(pausedAt, 0);  // the pause fell inside the music
  EXPECT_LT(pausedAt, 1400);
  const Frames heard = Audible(out);
  const Frames expected = ToFrames(music_);
  ASSERT_EQ(heard.size(), expected.size());
  EXPECT_TRUE(heard == expected);
}

TEST_F(MusicPlayerOutput, ASeekGoesOnAtTheFrameAskedFor) {
  const QString wav = folder_.File("seek.wav");
  WriteAll(wav, WavBytes(music_));
  auto player = CreateMusicPlayer();
  const QString out = OpenInto(*player, wav, "out2.raw");
  player->Play();
  QThread::msleep(250);
  player->SetPosition(1000);
  ASSERT_TRUE(WaitForEnd(*player));
  player->Close();
  const Frames heard = Audible(out);
  const Frames expected = ToFrames(music_);
  // The start up to the seek, then the music from frame 44100 to its end.
  size_t before = 0;
  while (before < heard.size() && before < expected.size() && heard[before] == expected[before]) ++before;
  EXPECT_GT(before, 0u);
  EXPECT_LT(before, 44100u);
  const size_t after = expected.size() - 44100;
  ASSERT_EQ(heard.size(), before + after);
  EXPECT_TRUE(std::equal(heard.begin() + long(before), heard.end(), expected.begin() + 44100));
}

}  // namespace
