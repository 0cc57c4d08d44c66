#include "platform/MusicPlayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <stdexcept>

#include "platform/Thread.h"
#include "testsupport/SoundFixtures.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Plays until the end is announced; the announcement must come in the GUI thread.
bool PlayToEnd(MusicPlayer& player, int timeoutMs = 20000) {
  bool finished = false;
  bool inGuiThread = false;
  auto connection = QObject::connect(&player, &MusicPlayer::Finished, [&] {
    finished = true;
    inGuiThread = TThread::IsMainThread();
  });
  player.Play();
  const bool ended = PumpUntil([&] { return finished; }, timeoutMs);
  QObject::disconnect(connection);
  return ended && inGuiThread;
}

class MusicPlayerTest : public ::testing::Test {
 protected:
  QString Wav(const QString& name, int ms, int64_t claim = -1) {
    const QString path = folder_.File(name);
    WriteAll(path, WavBytes(PatternFrames(ms * 44100 / 1000), 44100, 2, claim));
    return path;
  }
  QString Mp3(const QString& name, int ms) {
    const QString path = folder_.File(name);
    try {
      EncodeMp3(Wav(name + ".wav", ms), path);
    } catch (const std::exception&) {
      return {};  // no lame here
    }
    return path;
  }
  QString Midi(const QString& name, const QByteArray& bytes) {
    const QString path = folder_.File(name);
    WriteAll(path, bytes);
    return path;
  }
  std::unique_ptr<MusicPlayer> Opened(const QString& path, QStringList fonts = DefaultSoundFonts()) {
    auto player = CreateMusicPlayer(std::move(fonts));
    player->SetFileName(path);
    player->Open();
    return player;
  }

  TempFolder folder_;
};

TEST_F(MusicPlayerTest, LengthIsKnownWhenOpenReturns) {
  struct Case {
    const char* name;
    std::function<QString()> make;
    int64_t length;
    int64_t tolerance;
  };
  const Case cases[] = {
      {"wav of 1.5 s", [&] { return Wav("a.wav", 1500); }, 1500, 1},
      {"wav at 22050 Hz mono", [&] {
         const QString path = folder_.File("m.wav");
         WriteAll(path, WavBytes(std::vector<int16_t>(22050, 1000), 22050, 1));
         return path;
       }, 1000, 1},
      {"mp3 of 2 s", [&] { return Mp3("b.mp3", 2000); }, 2000, 80},
      {"midi: four quarters at 120 bpm", [&] { return Midi("c.mid", MidiBytes(4)); }, 2000, 1},
      {"midi: tempo doubles halfway", [&] { return Midi("d.mid", MidiBytes(4, true)); }, 1500, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = c.make();
    if (path.isEmpty()) {
      ADD_FAILURE() << "fixture could not be made (is lame installed?)";
      continue;
    }
    auto player = Opened(path);
    EXPECT_EQ(player->Mode(), mpStopped);
    EXPECT_NEAR(double(player->Length()), double(c.length), double(c.tolerance));
    EXPECT_EQ(player->Position(), 0);
  }
}

TEST_F(MusicPlayerTest, PlaysToTheEndAndSaysSoInTheGuiThread) {
  for (const QString& path : {Wav("end.wav", 400), Midi("end.mid", MidiBytes(1)), Mp3("end.mp3", 500)}) {
    SCOPED_TRACE(path.toStdString());
    auto player = Opened(path);
    QElapsedTimer clock;
    clock.start();
    player->Play();
    EXPECT_EQ(player->Mode(), mpPlaying);
    player->Stop();
    EXPECT_TRUE(PlayToEnd(*player));
    // Real time: the end cannot come before the music has been played out.
    EXPECT_GE(clock.elapsed(), player->Length() - 50);
    EXPECT_EQ(player->Mode(), mpStopped);
    EXPECT_EQ(player->Position(), player->Length());
    // Playing at the end ends again at once.
    EXPECT_TRUE(PlayToEnd(*player, 2000));
  }
}

TEST_F(MusicPlayerTest, PauseHoldsThePositionAndStopKeepsIt) {
  auto player = Opened(Wav("p.wav", 3000));
  player->Play();
  QThread::msleep(300);
  player->Pause();
  EXPECT_EQ(player->Mode(), mpPaused);
  const int64_t paused = player->Position();
  EXPECT_GT(paused, 100);
  EXPECT_LT(paused, 1500);
  QThread::msleep(200);
  EXPECT_EQ(player->Position(), paused);
  player->Play();
  QThread::msleep(200);
  player->Stop();
  EXPECT_EQ(player->Mode(), mpStopped);
  const int64_t stopped = player->Position();
  EXPECT_GT(stopped, paused);
  QThread::msleep(100);
  EXPECT_EQ(player->Position(), stopped);
}

TEST_F(MusicPlayerTest, SetPositionMovesAndClamps) {
  for (const QString& path : {Wav("s.wav", 3000), Midi("s.mid", MidiBytes(6))}) {
    SCOPED_TRACE(path.toStdString());
    auto player = Opened(path);
    player->SetPosition(2000);
    EXPECT_EQ(player->Position(), 2000);
    player->SetPosition(-5);
    EXPECT_EQ(player->Position(), 0);
    player->SetPosition(player->Length() - 200);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(PlayToEnd(*player));
    EXPECT_LT(clock.elapsed(), 1500);  // it played from the new place, not from the start
  }
}

TEST_F(MusicPlayerTest, CloseWhilePlayingAndOpenAgain) {
  const QString path = Wav("c.wav", 2000);
  auto player = Opened(path);
  player->Play();
  QThread::msleep(100);
  player->Close();
  EXPECT_EQ(player->Mode(), mpNotReady);
  EXPECT_FALSE(player->DeviceOpen());
  EXPECT_EQ(player->Length(), 0);
  EXPECT_THROW(player->Play(), EMusicError);
  player->Open();
  EXPECT_EQ(player->Length(), 2000);
  player->Play();
  QThread::msleep(50);
  player.reset();  // destroyed while playing
}

// Each bad file either fails to open with a message that names the trouble, or opens and
// comes to an end; nothing crashes and the GUI thread never waits for the decoder.
TEST_F(MusicPlayerTest, BadFilesFailClearlyOrEnd) {
  struct Case {
    const char* name;
    std::function<QString()> make;
    const char* error;  // nullptr: opens and plays to an end
    QStringList fonts = DefaultSoundFonts();
  };
  const Case cases[] = {
      {"missing file", [&] { return folder_.File("none.wav"); }, "cannot be opened"},
      {"text named wav", [&] { return Midi("text.wav", QByteArray("just some words, no sound\n").repeated(40)); },
       "cannot be played"},
      {"empty wav", [&] { return Midi("empty.wav", {}); }, "is empty"},
      {"wav header claims 100 MB", [&] { return Wav("liar.wav", 300, 100'000'000); }, nullptr},
      {"wav header claims nothing", [&] { return Wav("zero.wav", 300, 0); }, nullptr},
      {"mp3 cut in half", [&] {
         const QString path = Mp3("cut.mp3", 1000);
         QFile file(path);
         file.resize(file.size() / 2);
         return path;
       }, nullptr},
      {"mp3 cut to its first bytes", [&] {
         const QString path = Mp3("stub.mp3", 1000);
         QFile file(path);
         file.resize(300);
         return path;
       }, nullptr},
      {"midi claims 65535 tracks", [&] { return Midi("tracks.mid", MidiBytes(2, false, 65535)); }, "65535 tracks"},
      {"midi claims no tracks", [&] { return Midi("none.mid", MidiBytes(2, false, 0)); }, "0 tracks"},
      {"midi track runs past the end", [&] {
         QByteArray bytes = MidiBytes(2);
         bytes.chop(5);
         return Midi("short.mid", bytes);
       }, "past the end"},
      {"midi named file with no header", [&] { return Midi("junk.mid", QByteArray(100, 'x')); }, "MIDI header"},
      {"midi without a sound font", [&] { return Midi("nofont.mid", MidiBytes(2)); }, "sound font",
       {"/nonexistent/GM.sf2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = c.make();
    auto player = CreateMusicPlayer(c.fonts);
    player->SetFileName(path);
    if (c.error != nullptr) {
      try {
        player->Open();
        ADD_FAILURE() << "opened";
      } catch (const EMusicError& e) {
        EXPECT_TRUE(e.Message().contains(c.error)) << e.what();
      }
      EXPECT_EQ(player->Mode(), mpNotReady);
      continue;
    }
    try {
      player->Open();
    } catch (const EMusicError& e) {
      // Refusing a badly damaged file is fine too, as long as it is said clearly.
      EXPECT_TRUE(e.Message().contains("cannot be played")) << e.what();
      continue;
    }
    EXPECT_GT(player->Length(), 0);
    EXPECT_LT(player->Length(), 5000);
    EXPECT_TRUE(PlayToEnd(*player, 10000));
  }
}

TEST_F(MusicPlayerTest, AFileDeletedWhilePlayingPlaysOutOrStops) {
  for (const QString& path : {Wav("gone.wav", 600), Mp3("gone.mp3", 600)}) {
    auto player = Opened(path);
    player->Play();
    QThread::msleep(50);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(PlayToEnd(*player, 10000));
  }
}

// MIDI fixtures double as the fuzzer's seed corpus when VELMORA_SEED_DIR is set.
QByteArray Seed(const QByteArray& bytes) { return KeepFuzzSeed("MidiFuzz", bytes); }

TEST(MidiLength, FollowsTheTempoMap) {
  EXPECT_EQ(MidiLength(Seed(MidiBytes(4))), 2000);
  EXPECT_EQ(MidiLength(Seed(MidiBytes(4, true))), 1500);
  EXPECT_THROW(MidiLength(Seed(MidiBytes(4, false, 3))), EMusicError);
  EXPECT_THROW(MidiLength(Seed(QByteArray("MThd"))), EMusicError);
}

TEST(FakeMusicPlayer, PlaysInVirtualTime) {
  FakeMusicPlayer player;
  player.SetFileName("x.mp3");
  EXPECT_THROW(player.Open(), EMusicError);
  player.AddFile("x.mp3", 1000);
  player.Open();
  EXPECT_EQ(player.Mode(), mpStopped);
  EXPECT_EQ(player.Length(), 1000);
  int finished = 0;
  QObject::connect(&player, &MusicPlayer::Finished, [&] { ++finished; });
  player.Advance(500);
  EXPECT_EQ(player.Position(), 0);  // not playing
  player.Play();
  player.Advance(400);
  player.Pause();
  player.Advance(400);
  EXPECT_EQ(player.Position(), 400);
  player.SetPosition(5000);
  EXPECT_EQ(player.Position(), 1000);
  player.SetPosition(900);
  player.Play();
  player.Advance(200);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(player.Mode(), mpStopped);
  EXPECT_EQ(player.Position(), 1000);
  player.Close();
  EXPECT_EQ(player.Mode(), mpNotReady);
}

}  // namespace

namespace {

TEST(DecodeToEnd, GivesTheMusicsLengthInFrames) {
  TempFolder folder;
  const QString wav = folder.File("a.wav");
  const auto music = PatternFrames(30000);
  WriteAll(wav, WavBytes(music));
  std::vector<int16_t> samples;
  EXPECT_EQ(DecodeToEnd(wav, DefaultSoundFonts(), &samples), 30000);
  EXPECT_EQ(samples, music);
  const QString midi = folder.File("a.mid");
  WriteAll(midi, MidiBytes(6));
  samples.clear();
  EXPECT_EQ(DecodeToEnd(midi, DefaultSoundFonts(), &samples), 3 * 44100);
  // The sound font was found and played: the notes are heard.
  EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 200);
}

}  // namespace
