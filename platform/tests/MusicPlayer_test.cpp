#include "platform/MusicPlayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <stdexcept>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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
  // An MP3's length is told from its header, which counts the encoder's padding the decoder
  // drops: the end may come that much before it, as much as the length table allows.
  const struct {
    QString path;
    int slackMs;
  } cases[] = {{Wav("end.wav", 400), 50}, {Midi("end.mid", MidiBytes(1)), 50}, {Mp3("end.mp3", 500), 50 + 80}};
  for (const auto& [path, slackMs] : cases) {
    SCOPED_TRACE(path.toStdString());
    auto player = Opened(path);
    QElapsedTimer clock;
    clock.start();
    player->Play();
    EXPECT_EQ(player->Mode(), mpPlaying);
    player->Stop();
    EXPECT_TRUE(PlayToEnd(*player));
    // Real time: the end cannot come before the music has been played out.
    EXPECT_GE(clock.elapsed(), player->Length() - slackMs);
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
  EXPECT_LT(paused, player->Length());  // paused on the way, not played out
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
    player->Play();
    // It plays from the new place, not from the start.
    EXPECT_GE(player->Position(), player->Length() - 200);
    player->Stop();
    EXPECT_GE(player->Position(), player->Length() - 200);
    EXPECT_TRUE(PlayToEnd(*player));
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
      {"midi of endless delta times", [&] {
         // The slowest tempo, one tick a quarter, and the largest delta times there are.
         QByteArray events("\x00\xFF\x51\x03\xFF\xFF\xFF", 7);
         for (int i = 0; i < 1000; ++i) events.append(QByteArray("\xFF\xFF\xFF\x7F\x90\x3C\x40", 7));
         return Midi("endless.mid", OneTrackMidi(events, 1));
       }, "more than a day"},
      {"sound font that is no sound font", [&] {
         WriteAll(folder_.File("words.sf2"), "words, no sounds");
         return Midi("badfont.mid", MidiBytes(2));
       }, "sound font",
       {folder_.File("words.sf2")}},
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

// Anything but a regular file named like music is refused at once with the reason, never
// waited for (a FIFO) or read without end (a device).
TEST_F(MusicPlayerTest, OnlyRegularFilesAreOpened) {
  struct Case {
    const char* name;
    std::function<QString()> make;
    bool fifo = false;
  };
  const Case cases[] = {
      {"fifo named wav", [&] { return folder_.File("fifo.wav"); }, true},
      {"fifo named mid", [&] { return folder_.File("fifo.mid"); }, true},
      {"fifo named mp3", [&] { return folder_.File("fifo.mp3"); }, true},
      {"link to /dev/zero named wav", [&] {
         const QString path = folder_.File("zero.wav");
         EXPECT_TRUE(QFile::link("/dev/zero", path));
         return path;
       }},
      {"folder named mp3", [&] {
         const QString path = folder_.File("folder.mp3");
         EXPECT_TRUE(QDir().mkpath(path));
         return path;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = c.make();
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    // Should the open wait after all, a writer comes and goes after a while, so the test
    // fails instead of hanging.
    std::atomic<bool> done{false};
    std::thread unblock([&] {
      for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done && c.fifo) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
    });
    auto player = CreateMusicPlayer();
    player->SetFileName(path);
    QString message;
    try {
      player->Open();
    } catch (const EMusicError& e) {
      message = e.Message();
    }
    done = true;
    unblock.join();
    EXPECT_EQ(message.toStdString(), ("The file " + path + " cannot be opened: not a regular file.").toStdString());
    EXPECT_EQ(player->Mode(), mpNotReady);
  }
}

// An MP3 cut short reports the length of what it holds, not what its header promised
// (the container's bit rate is worked out from that promise, so it cannot tell).
TEST_F(MusicPlayerTest, MusicCutShortHasTheLengthItHolds) {
  struct Case {
    const char* name;
    QStringList options;
  };
  const Case cases[] = {
      {"constant bit rate", {"-b", "128"}},
      {"variable bit rate", {"-V", "4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString wav = folder_.File("long.wav");
    WriteToneWav(wav, 44100, 2, 10.0, 3);
    const QString path = folder_.File("cut.mp3");
    EncodeMp3(wav, path, c.options);
    QFile file(path);
    ASSERT_TRUE(file.resize(file.size() / 2));
    const int64_t held = DecodeToEnd(path) * 1000 / 44100;
    ASSERT_GT(held, 3000);
    ASSERT_LT(held, 7000);
    auto player = Opened(path);
    EXPECT_NEAR(double(player->Length()), double(held), 700.0);
  }
}

// A WAV that declares a very low rate is resampled piece by piece: the first packet of a
// 1 Hz file must not be made 44100 times larger in one step.
TEST_F(MusicPlayerTest, VeryLowRateIsResampledPieceByPiece) {
  const QString path = folder_.File("slow.wav");
  // 20,000 samples at 1 Hz: five and a half hours, a 40 KB file.
  std::vector<int16_t> samples(20000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i % 200) * 100 - 10000);
  WriteAll(path, WavBytes(samples, 1, 1));
  const MusicDecodeStatistics before = MusicDecodes();
  auto player = Opened(path);
  EXPECT_EQ(player->Length(), 20000 * 1000);
  player->Play();
  EXPECT_TRUE(PumpUntil([&] { return player->Position() > 0; }));
  player->Close();
  const MusicDecodeStatistics after = MusicDecodes();
  EXPECT_GT(after.PiecesResampled, before.PiecesResampled);
  // A piece of one sample at 1 Hz is a second of output at 44.1 kHz (the resampler asks
  // room for some more); the packet of thousands of samples it came in, converted at once,
  // would be hours of it: far more than the 150 MB a piece of 16-bit stereo may take.
  EXPECT_LT(after.LargestPieceFrames, 150 * 1024 * 1024 / 4);
}

// Two million notes at one place: the decoder is busy sending them to the synthesizer for
// many seconds, and Close must not wait for that: it gives up on the notes not yet sent.
TEST_F(MusicPlayerTest, CloseDoesNotWaitForAFloodOfNotes) {
  constexpr int kNotes = 2'000'000;
  auto player = Opened(Midi("flood.mid", NoteFloodMidi(kNotes)));
  const MusicDecodeStatistics before = MusicDecodes();
  player->Play();
  // Well inside the flood, with most of it still to send.
  ASSERT_TRUE(PumpUntil([&] { return MusicDecodes().MidiEventsSent - before.MidiEventsSent > 50'000; }, 60000));
  player->Close();
  const MusicDecodeStatistics after = MusicDecodes();
  EXPECT_EQ(player->Mode(), mpNotReady);
  EXPECT_GT(after.GivenUp, before.GivenUp);
  EXPECT_LT(after.MidiEventsSent - before.MidiEventsSent, kNotes);
}

// The sound font is loaded once, by the decoding thread, and then serves every MIDI file.
TEST_F(MusicPlayerTest, SoundFontIsLoadedOnceAndNotInTheGuiThread) {
  const SoundFontStatistics start = SoundFontLoads();
  for (const char* name : {"one.mid", "two.mid", "three.mid"}) {
    SCOPED_TRACE(name);
    auto player = Opened(Midi(name, MidiBytes(2)));
    player->Play();
    EXPECT_TRUE(PumpUntil([&] { return player->Position() > 0; }, 10000));
    player->Close();
  }
  const SoundFontStatistics end = SoundFontLoads();
  EXPECT_LE(end.Loads - start.Loads, 1);
  EXPECT_EQ(end.LoadsInGuiThread, start.LoadsInGuiThread);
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
