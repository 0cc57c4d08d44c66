// Music on a computer without sound: SDL's output cannot be opened (a driver that fails,
// as on a machine without a sound card or sound server). Its own program: once it has
// gone silent, a process stays silent.
#include <QFile>
#include <gtest/gtest.h>

#include "platform/MusicPlayer.h"
#include "testsupport/SoundFixtures.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

bool PlaysToItsEnd(MusicPlayer& player) {
  bool finished = false;
  QObject::connect(&player, &MusicPlayer::Finished, [&] { finished = true; });
  player.Play();
  return PumpUntil([&] { return finished; }, 20000);
}

TEST(MusicWithoutSound, TheMusicRunsSilentlyAndItsLengthComesFromTheFile) {
  TempFolder folder;
  const QString wav = folder.File("short.wav");
  WriteAll(wav, WavBytes(PatternFrames(44100 / 4)));  // a quarter of a second

  struct Case {
    const char* name;
    const char* driver;
    bool silent;
  } cases[] = {
      // Asked for by the user (as the tests do): no notice is due.
      {"the dummy driver asked for", "dummy", false},
      {"a driver that fails", "no-such-driver", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qputenv("SDL_AUDIODRIVER", c.driver);
    auto player = CreateMusicPlayer();
    EXPECT_EQ(player->FileLength(wav), 250);
    player->SetFileName(wav);
    ASSERT_NO_THROW(player->Open());
    EXPECT_EQ(player->Length(), 250);
    EXPECT_EQ(player->Silent(), c.silent);
    if (c.silent) { EXPECT_TRUE(player->NoSoundReason().startsWith("There is no sound output")) << player->NoSoundReason().toStdString(); }
    EXPECT_TRUE(PlaysToItsEnd(*player)) << "the music runs in real time, so shows keep their timing";
    EXPECT_EQ(player->Position(), 250);
    player->Close();
    EXPECT_FALSE(player->Silent()) << "closed";
  }
  // No music is no music, sound or not.
  WriteAll(folder.File("noise.wav"), "not a sound");
  auto player = CreateMusicPlayer();
  EXPECT_THROW(player->FileLength(folder.File("noise.wav")), EMusicError);
}

}  // namespace
