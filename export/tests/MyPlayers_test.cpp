#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "export/MyPlayers.h"
#include "testsupport/SoundFixtures.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::PumpUntil;
using velmora::test::TempFolder;

namespace {

QStringList FilesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// A folder of sound sources: MP3s made from tones, and a file that only claims to be one.
class MyPlayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(dir.File("music"));
    QDir().mkpath(dir.File("out"));
  }
  QString Mp3(const QString& name, double seconds, QStringList options = {"-b", "128"}) {
    const QString wav = dir.File("tone.wav");
    test::WriteToneWav(wav, 44100, 2, seconds, ++seed);
    const QString path = dir.File("music/" + name);
    test::EncodeMp3(wav, path, options);
    QFile::remove(wav);
    return path;
  }
  QString NotMp3(const QString& name) {
    const QString path = dir.File("music/" + name);
    test::WriteAll(path, QByteArray("plain words, no sound\n").repeated(100));
    return path;
  }
  QString Target(int i) const { return dir.File(QString("out/~RorizIdor%1.wav").arg(i)); }
  // Queues Source for target i; the target it will be converted to.
  QString Queue(const QString& Source, int i, bool* Added = nullptr) {
    QString used;
    bool added = false;
    players->Queue(Source, Target(i), used, added);
    if (Added) *Added = added;
    return used;
  }
  void WatchEnd() {
    players->OnAllDone = [this](TMyPlayers* Sender) {
      EXPECT_EQ(Sender, players.get());
      ++allDone;
    };
  }

  TempFolder dir;
  int seed = 0;
  std::unique_ptr<TMyPlayers> players = std::make_unique<TMyPlayers>();
  std::atomic<int> allDone{0};
};

}  // namespace

// Sources are compared by their exact path (names differing in case are two files); a
// repeated source keeps its first target.
TEST_F(MyPlayersTest, QueueKeepsOneConversionPerSource) {
  struct Step {
    QString source;
    int index;
    int expectedTarget;
    bool added;
  };
  const Step steps[] = {
      {"/m/a.mp3", 0, 0, true},  {"/m/A.MP3", 1, 1, true}, {"/m/b.mp3", 2, 2, true},
      {"/m/a.mp3", 3, 0, false}, {"/M/a.mp3", 4, 4, true}, {"/m/a.mp2", 5, 5, true},
  };
  for (const Step& s : steps) {
    bool added = false;
    EXPECT_EQ(Queue(s.source, s.index, &added), Target(s.expectedTarget)) << s.index;
    EXPECT_EQ(added, s.added) << s.index;
  }
  EXPECT_EQ(players->Count(), 5);
}

TEST_F(MyPlayersTest, EmptyQueueIsDoneAtOnce) {
  WatchEnd();
  players->StartConversion(0);
  EXPECT_EQ(allDone, 1);
  EXPECT_FALSE(players->ConversionsFailed());
}

// The first conversion starts in the export's thread, the later ones in the queue's
// window's thread; each distinct source becomes one complete WAV file.
TEST_F(MyPlayersTest, ConvertsEachDistinctSourceOnce) {
  const QString a = Mp3("a.mp3", 1.0), b = Mp3("b.mp3", 0.6);
  EXPECT_EQ(Queue(a, 0), Target(0));
  EXPECT_EQ(Queue(a, 1), Target(0));
  EXPECT_EQ(Queue(b, 2), Target(2));
  WatchEnd();
  std::thread exportThread([this] { players->StartConversion(0); });
  exportThread.join();
  ASSERT_TRUE(PumpUntil([this] { return allDone > 0; }));
  EXPECT_EQ(allDone, 1);
  EXPECT_FALSE(players->ConversionsFailed());
  EXPECT_EQ(FilesIn(dir.File("out")), QStringList({"~RorizIdor0.wav", "~RorizIdor2.wav"}));
  for (const auto& [source, target] : {std::pair{a, Target(0)}, std::pair{b, Target(2)}}) {
    const test::WavFacts facts = test::ReadWav(target);
    ASSERT_TRUE(facts.Valid) << target.toStdString();
    EXPECT_EQ(facts.Data.size(), test::FfmpegPcm(source).size()) << target.toStdString();
  }
}

TEST_F(MyPlayersTest, MissingPluginEndsTheFirstConversionWithItsError) {
  players->PluginFolder = dir.Path() + "/";
  Queue(Mp3("a.mp3", 0.3), 0);
  WatchEnd();
  try {
    players->StartConversion(0);
    FAIL() << "no error raised";
  } catch (const TElSException& e) {
    EXPECT_EQ(e.Code(), 10);
    EXPECT_EQ(e.Message(), "Failed to load or initialize decoder module");
  }
  EXPECT_EQ(allDone, 0);
  EXPECT_TRUE(FilesIn(dir.File("out")).isEmpty());
}

// A later conversion that fails, to start or in the middle, ends the run at once with the
// failure flag set and the end reported, instead of leaving the export waiting.
TEST_F(MyPlayersTest, FailedLaterConversionEndsTheRun) {
  const QString good = Mp3("good.mp3", 0.4);
  // Two streams of different formats one after the other: the decoder finds out only
  // while decoding.
  test::WriteToneWav(dir.File("mono.wav"), 22050, 1, 0.5, 9);
  test::EncodeMp3(dir.File("mono.wav"), dir.File("mono.mp3"), {"-b", "32"});
  const QString mixed = dir.File("music/mixed.mp3");
  test::WriteAll(mixed, test::ReadAll(good) + test::ReadAll(dir.File("mono.mp3")));
  struct Case {
    const char* name;
    QString bad;
    QString message;
  };
  const Case cases[] = {
      {"not an MP3", NotMp3("words.mp3"), "Input stream failure"},
      {"format change mid-stream", mixed, "Input stream failure"},
      {"plug-in gone after the first", "", "Failed to load or initialize decoder module"},
  };
  for (const Case& c : cases) {
    players = std::make_unique<TMyPlayers>();
    allDone = 0;
    Queue(good, 0);
    Queue(c.bad.isEmpty() ? Mp3("c.mp3", 0.3) : c.bad, 1);
    Queue(Mp3("later.mp3", 0.3), 2);
    WatchEnd();
    if (c.bad.isEmpty()) {
      // The first conversion loads the plug-in; the next one finds none.
      players->StartConversion(0);
      players->PluginFolder = dir.Path() + "/";
    } else {
      players->StartConversion(0);
    }
    ASSERT_TRUE(PumpUntil([this] { return allDone > 0; })) << c.name;
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(allDone, 1) << c.name;
    EXPECT_TRUE(players->ConversionsFailed()) << c.name;
    EXPECT_EQ(players->FailureMessage(), c.message) << c.name;
    EXPECT_TRUE(test::ReadWav(Target(0)).Valid) << c.name;
    EXPECT_FALSE(QFile::exists(Target(1))) << c.name;
    EXPECT_FALSE(QFile::exists(Target(2))) << c.name;
    players.reset();
    for (const QString& f : FilesIn(dir.File("out"))) QFile::remove(dir.File("out/" + f));
  }
}

// Stop ends the run wherever it is: before the start, during a conversion, between two
// conversions, and freeing the queue mid-way does the same. Nothing is left half-written
// and the end is not reported.
TEST_F(MyPlayersTest, StopWorksAtEveryStage) {
  const QString shortOne = Mp3("short.mp3", 0.3);
  // Five minutes of sound, long enough to be caught mid-way on any machine: a piece without
  // an info tag, so copies of it simply follow each other.
  const QString longOne = dir.File("music/long.mp3");
  test::WriteAll(longOne, test::ReadAll(Mp3("piece.mp3", 30.0, {"-b", "32", "-q", "9", "-t"})).repeated(10));
  const QString other = Mp3("other.mp3", 0.3);
  enum Stage { BeforeStart, DuringConversion, BetweenConversions, FreedDuringConversion };
  for (Stage stage : {BeforeStart, DuringConversion, BetweenConversions, FreedDuringConversion}) {
    players = std::make_unique<TMyPlayers>();
    allDone = 0;
    Queue(stage == BetweenConversions ? shortOne : longOne, 0);
    Queue(other, 1);
    WatchEnd();
    const auto start = std::chrono::steady_clock::now();
    switch (stage) {
      case BeforeStart:
        players->Stop();
        players->StartConversion(0);
        break;
      case DuringConversion:
        players->StartConversion(0);
        players->Stop();
        break;
      case BetweenConversions:
        players->StartConversion(0);
        // The first ends and posts the next start, which waits in the queue: no events
        // are handled here.
        for (int i = 0; i < 4000 && !QFile::exists(Target(0)); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(QFile::exists(Target(0)));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        players->Stop();
        break;
      case FreedDuringConversion:
        players->StartConversion(0);
        players.reset();
        break;
    }
    PumpUntil([] { return false; }, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << stage;
    EXPECT_EQ(allDone, 0) << stage;
    EXPECT_FALSE(QFile::exists(Target(1))) << stage;
    const QStringList left = FilesIn(dir.File("out"));
    EXPECT_EQ(left, stage == BetweenConversions ? QStringList{"~RorizIdor0.wav"} : QStringList{}) << stage;
    players.reset();
    for (const QString& f : left) QFile::remove(dir.File("out/" + f));
  }
}

// A source that is no regular file is refused by the plug-in at once, first or later in
// the run, and the message says what is wrong with it. A FIFO used to hold the thread that
// started the conversion (the GUI thread for every later one) for ever.
TEST_F(MyPlayersTest, SourcesThatAreNoRegularFilesFailAtOnceWithTheReason) {
  struct Case {
    const char* name;
    QString source;
    bool fifo;
    const char* reason;
  };
  const QString fifo = dir.File("music/fifo.mp3");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString zero = dir.File("music/zero.mp3");
  ASSERT_TRUE(QFile::link("/dev/zero", zero));
  const QString folder = dir.File("music/folder.mp3");
  ASSERT_TRUE(QDir().mkpath(folder));
  const Case cases[] = {
      {"fifo", fifo, true, "not a regular file"},
      {"link to /dev/zero", zero, false, "not a regular file"},
      {"folder", folder, false, "not a regular file"},
      {"missing", dir.File("music/none.mp3"), false, "No such file or directory"},
  };
  const QString good = Mp3("good.mp3", 0.3);
  for (const Case& c : cases) {
    for (bool first : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (first ? ", first" : ", later"));
      players = std::make_unique<TMyPlayers>();
      allDone = 0;
      if (!first) Queue(good, 0);
      Queue(c.source, 1);
      WatchEnd();
      // Should the plug-in wait for the FIFO after all, a writer comes and goes after a
      // while, so the test fails instead of hanging.
      std::atomic<bool> done{false};
      std::thread unblock([&] {
        for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done && c.fifo) {
          const int fd = ::open(QFile::encodeName(c.source).constData(), O_WRONLY | O_NONBLOCK);
          if (fd >= 0) ::close(fd);
        }
      });
      const QString expected = "Input stream failure: " + c.source + ": " + c.reason;
      QString message;
      try {
        players->StartConversion(0);
        if (!first) {
          EXPECT_TRUE(PumpUntil([this] { return allDone > 0; }, 15000));
          message = players->FailureMessage();
        }
      } catch (const TElSException& e) {
        EXPECT_EQ(e.Code(), 5);
        message = e.Message();
      }
      done = true;
      unblock.join();
      EXPECT_EQ(message.toStdString(), expected.toStdString());
      EXPECT_FALSE(QFile::exists(Target(1)));
      players.reset();
      for (const QString& f : FilesIn(dir.File("out"))) QFile::remove(dir.File("out/" + f));
    }
  }
}
