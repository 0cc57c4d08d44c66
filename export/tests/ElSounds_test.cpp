#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "export/ElSounds.h"
#include "platform/AppFolders.h"
#include "testsupport/SoundFixtures.h"
#include "testsupport/TestSupport.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::TempFolder;

namespace {

QString PluginPath() { return ProgramFolder() + "ELAMP.esp"; }

// Waits for the decoder's thread to end, without any event loop: the plug-in reports
// through its own state.
int WaitForEnd(const TElPlayer& player, int ms = 60000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int mode = player.PlayerMode();
  while ((mode == ES_MODE_PLAYING || mode == ES_MODE_READY) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    mode = player.PlayerMode();
  }
  return mode;
}

// A player set up the way the export's queue sets one up, converting Source to Target.
struct Conversion {
  TElPlayer player;
  std::atomic<int> inits{0}, blocks{0}, dones{0};

  Conversion(const QString& Source, const QString& Target, bool callbacks = true) {
    player.SetPathToDLL(PluginPath());
    player.LoadModule();
    player.SetInputMode(imFile);
    player.SetInputName(Source);
    player.SetOutputName(Target);
    player.SetOutputMode(omFile);
    player.SetOutputDevNum(-1);
    player.SetPriority(3);
    player.OnOutputDone = [this](TElPlayer*, bool&) { ++dones; };
    if (callbacks) {
      player.OnOutputInit = [this](TElPlayer*, bool&) { ++inits; };
      player.OnOutput = [this](TElPlayer*, const void*, int, int, int, int, bool&) { ++blocks; };
    }
  }
  // Open, InitStream, Play and the wait for the end; the mode it ends in. The decoder
  // reports the end after it has settled its state, so with callbacks on that report is
  // awaited too.
  int Run() {
    player.Open();
    player.InitStream();
    player.Play();
    const int mode = WaitForEnd(player);
    if (player.OnOutputInit && player.OnOutput && player.OnOutputDone)
      for (int i = 0; i < 5000 && dones == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return mode;
  }
};

int CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const TElSException& e) {
    EXPECT_EQ(e.Message(), ElSErrorText(e.Code()));
    return e.Code();
  }
  return -1;
}

QStringList FilesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

}  // namespace

TEST(ElSException, CarriesEachCodesText) {
  const char* texts[] = {"No error",
                         "Requested operation is not implemented in the decoder",
                         "Incorrect decoder mode",
                         "Internal decoder error",
                         "Invalid object handle passed to decoder",
                         "Input stream failure",
                         "Output device failure",
                         "Not enough memory to perform an operation",
                         "Decoder failed to allocate resources",
                         "One of callback functions needed to perform an operation not defined",
                         "Failed to load or initialize decoder module",
                         "Module not initialized"};
  for (int code = 0; code <= 11; ++code) {
    TElSException e(code);
    EXPECT_EQ(e.Code(), code);
    EXPECT_EQ(e.Message(), QString(texts[code]));
  }
  // A code the table does not know must still read as a failure.
  for (int code : {-1, 12, 1000}) EXPECT_EQ(TElSException(code).Message(), "Internal decoder error") << code;
}

TEST(ElPlayer, WithoutModuleKeepsSettingsAndRefusesToRun) {
  TElPlayer player;
  EXPECT_FALSE(player.Initialized());
  EXPECT_EQ(player.About(), "(Module not initialized)");
  EXPECT_EQ(player.ModuleName(), "(Module not initialized)");
  EXPECT_EQ(player.Extensions(), "");
  EXPECT_EQ(player.Version(), -1);
  EXPECT_EQ(player.OutputMode(), omMMSystem);
  EXPECT_EQ(player.BuffersCount(), 8);
  EXPECT_EQ(player.BufferSize(), 16384);

  // Without a module the setters only store, whatever the value.
  player.SetInputMode(imCallback);
  player.SetStartPos(1234);
  player.SetBuffersCount(0);
  EXPECT_EQ(player.InputMode(), imCallback);
  EXPECT_EQ(player.StartPos(), 1234);
  EXPECT_EQ(player.BuffersCount(), 0);

  EXPECT_EQ(CodeOf([&] { player.Open(); }), 11);
  EXPECT_EQ(CodeOf([&] { player.InitStream(); }), 11);
  EXPECT_EQ(CodeOf([&] { player.Play(); }), 11);
  player.Stop();  // nothing to stop, nothing raised
}

TEST(ElPlayer, LoadedModuleDescribesItself) {
  TElPlayer player;
  player.SetPathToDLL(PluginPath());
  player.SetInitialized(true);
  ASSERT_TRUE(player.Initialized());
  EXPECT_NE(player.ModuleHandle, 0);
  EXPECT_FALSE(player.ModuleName().isEmpty());
  EXPECT_NE(player.ModuleName(), "Unknown module");
  EXPECT_TRUE(player.About().contains("MP3"));
  EXPECT_TRUE(player.Extensions().contains("mp3"));
  EXPECT_GT(player.Version(), 0);
  player.SetInitialized(false);
  EXPECT_FALSE(player.Initialized());
  EXPECT_EQ(player.Version(), -1);
}

// Modules that cannot serve as a decoder, and what loading one raises.
TEST(ElPlayer, LoadingRefusesWhatIsNoDecoder) {
  TempFolder dir;
  test::WriteAll(dir.File("text.esp"), "this is no library\n");
  struct Case {
    const char* name;
    QString path;
    int code;
  };
  const Case cases[] = {
      {"missing file", dir.File("ELAMP.esp"), 10},
      {"empty path", "", 10},
      {"a text file", dir.File("text.esp"), 10},
      {"a library lacking one entry", ProgramFolder() + "StubWithoutEntry.esp", 10},
      {"a module refusing an instance", ProgramFolder() + "StubRefusing.esp", 11},
  };
  for (const Case& c : cases) {
    TElPlayer player;
    player.SetPathToDLL(c.path);
    EXPECT_EQ(CodeOf([&] { player.LoadModule(); }), c.code) << c.name;
    EXPECT_FALSE(player.Initialized()) << c.name;
    EXPECT_EQ(player.ModuleHandle, 0) << c.name;
  }
  ASSERT_EQ(TElSException(10).Message(), "Failed to load or initialize decoder module");
}

// A module whose calls fail without giving a reason must not pass for one that works.
TEST(ElPlayer, FailureWithoutCodeStillRaises) {
  TElPlayer player;
  player.SetPathToDLL(ProgramFolder() + "StubSilent.esp");
  player.LoadModule();
  EXPECT_EQ(CodeOf([&] { player.Open(); }), 3);
  EXPECT_EQ(CodeOf([&] { player.SetInputName("x.mp3"); }), 3);
  EXPECT_EQ(player.InputName(), "");
  EXPECT_EQ(player.About(), "Unknown module ... ");
  EXPECT_EQ(player.ModuleName(), "Unknown module");
  EXPECT_EQ(player.Extensions(), "");
}

// With a module loaded a refused setting raises the decoder's code and keeps the old value.
TEST(ElPlayer, RefusedSettingKeepsOldValue) {
  struct Case {
    const char* name;
    std::function<void(TElPlayer&)> set;
    std::function<bool(const TElPlayer&)> unchanged;
    int code;
  };
  const Case cases[] = {
      {"callback input", [](TElPlayer& p) { p.SetInputMode(imCallback); },
       [](const TElPlayer& p) { return p.InputMode() == imFile; }, 1},
      {"sound card output", [](TElPlayer& p) { p.SetOutputMode(omDirectSound); },
       [](const TElPlayer& p) { return p.OutputMode() == omFile; }, 1},
      {"a start position", [](TElPlayer& p) { p.SetStartPos(500); },
       [](const TElPlayer& p) { return p.StartPos() == 0; }, 1},
      {"no buffers", [](TElPlayer& p) { p.SetBuffersCount(0); },
       [](const TElPlayer& p) { return p.BuffersCount() == 8; }, 8},
      {"a tiny buffer", [](TElPlayer& p) { p.SetBufferSize(16); },
       [](const TElPlayer& p) { return p.BufferSize() == 16384; }, 8},
  };
  for (const Case& c : cases) {
    TElPlayer player;
    player.SetPathToDLL(PluginPath());
    player.LoadModule();
    player.SetOutputMode(omFile);
    EXPECT_EQ(CodeOf([&] { c.set(player); }), c.code) << c.name;
    EXPECT_EQ(player.LastError, c.code) << c.name;
    EXPECT_TRUE(c.unchanged(player)) << c.name;
  }
}

// The decoder's WAV must hold what ffmpeg decodes from the same file: the same format,
// the same number of samples, each within one step.
TEST(ElPlayer, ConvertsLikeFfmpeg) {
  struct Case {
    const char* name;
    int rate, channels;
    double seconds;
    QString extension;
    std::function<void(const QString& wav, const QString& out)> encode;
  };
  const Case cases[] = {
      {"stereo 44.1 kHz, 128 kbit/s", 44100, 2, 3.3, "mp3", [](const QString& w, const QString& o) { test::EncodeMp3(w, o); }},
      {"stereo variable bit rate", 44100, 2, 2.0, "mp3",
       [](const QString& w, const QString& o) { test::EncodeMp3(w, o, {"-V", "4"}); }},
      {"mono 22.05 kHz", 22050, 1, 1.7, "mp3",
       [](const QString& w, const QString& o) { test::EncodeMp3(w, o, {"-b", "64"}); }},
      {"stereo 48 kHz from ffmpeg's encoder", 48000, 2, 1.5, "mp3",
       [](const QString& w, const QString& o) { test::EncodeWithFfmpeg(w, o, "libmp3lame"); }},
      {"MPEG layer 2", 48000, 2, 2.2, "mp2",
       [](const QString& w, const QString& o) { test::EncodeWithFfmpeg(w, o, "mp2"); }},
      {"shorter than one frame", 44100, 2, 0.01, "mp3", [](const QString& w, const QString& o) { test::EncodeMp3(w, o); }},
  };
  TempFolder dir;
  int n = 0;
  for (const Case& c : cases) {
    const QString wav = dir.File(QString("in%1.wav").arg(n));
    const QString source = dir.File(QString("in%1.%2").arg(n).arg(c.extension));
    const QString target = dir.File(QString("out%1.wav").arg(n));
    ++n;
    test::WriteToneWav(wav, c.rate, c.channels, c.seconds, n);
    c.encode(wav, source);
    test::KeepFuzzSeed("Mp3Fuzz", test::ReadAll(source));

    Conversion conversion(source, target);
    EXPECT_EQ(conversion.Run(), ES_MODE_FINISHED) << c.name;
    EXPECT_EQ(conversion.inits, 1) << c.name;
    EXPECT_EQ(conversion.dones, 1) << c.name;

    const test::WavFacts facts = test::ReadWav(target);
    ASSERT_TRUE(facts.Valid) << c.name;
    EXPECT_EQ(facts.SampleRate, c.rate) << c.name;
    EXPECT_EQ(facts.Channels, c.channels) << c.name;
    EXPECT_EQ(facts.BitsPerSample, 16) << c.name;
    EXPECT_EQ(facts.BlockAlign, 2 * c.channels) << c.name;
    // The file is exactly header and samples: readers that trust the sizes get it right.
    EXPECT_EQ(QFileInfo(target).size(), 44 + facts.Data.size()) << c.name;
    const QByteArray reference = test::FfmpegPcm(source);
    EXPECT_GT(reference.size(), 0) << c.name;
    EXPECT_EQ(facts.Data.size(), reference.size()) << c.name;
    EXPECT_LE(test::MaxSampleDifference(facts.Data, reference), 1) << c.name;
    if (c.seconds > 1) {
      EXPECT_GT(conversion.blocks, 0) << c.name;
    }
  }
}

// Inputs and outputs that cannot work: a clear decoder error, no crash, no hang, and
// nothing left under the output's name.
TEST(ElPlayer, BadInputAndOutputRaiseClearErrors) {
  TempFolder dir;
  test::WriteToneWav(dir.File("tone.wav"), 44100, 2, 0.5);
  test::EncodeMp3(dir.File("tone.wav"), dir.File("good.mp3"));
  test::WriteAll(dir.File("text.mp3"), QByteArray("Not an MP3 file at all, just some words.\n").repeated(40));
  test::WriteAll(dir.File("empty.mp3"), "");
  QDir().mkpath(dir.File("locked"));
  QFile::setPermissions(dir.File("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  // Run as root, a read-only folder is writable all the same; that case is then skipped.
  QFile probe(dir.File("locked/probe"));
  const bool canWriteLocked = probe.open(QIODevice::WriteOnly);
  if (canWriteLocked) probe.remove();

  struct Case {
    const char* name;
    QString source, target;
    int code;
    bool skip;
  };
  const Case cases[] = {
      {"not an MP3", dir.File("text.mp3"), dir.File("a.wav"), 5, false},
      {"an empty file", dir.File("empty.mp3"), dir.File("b.wav"), 5, false},
      {"a missing file", dir.File("none.mp3"), dir.File("c.wav"), 5, false},
      {"output into a read-only folder", dir.File("good.mp3"), dir.File("locked/d.wav"), 6, canWriteLocked},
      // The kernel's own folder takes no new file, not even from root.
      {"output into a system folder", dir.File("good.mp3"), "/proc/velmora-test.wav", 6, false},
      {"output into a missing folder", dir.File("good.mp3"), dir.File("nowhere/e.wav"), 6, false},
      {"no output name", dir.File("good.mp3"), "", 6, false},
  };
  for (const Case& c : cases) {
    if (c.skip) continue;
    Conversion conversion(c.source, c.target);
    EXPECT_EQ(CodeOf([&] { conversion.Run(); }), c.code) << c.name;
    EXPECT_EQ(conversion.player.LastError, c.code) << c.name;
    EXPECT_FALSE(c.target.isEmpty() ? false : QFile::exists(c.target)) << c.name;
    EXPECT_EQ(conversion.dones, 0) << c.name;
  }
  QFile::setPermissions(dir.File("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(FilesIn(dir.File("locked")), QStringList());
}

// A cut-off file decodes as far as it goes, into a complete WAV of that length.
TEST(ElPlayer, TruncatedMp3GivesTheSamplesThatAreThere) {
  TempFolder dir;
  test::WriteToneWav(dir.File("tone.wav"), 44100, 2, 4.0);
  test::EncodeMp3(dir.File("tone.wav"), dir.File("full.mp3"));
  const QByteArray full = test::ReadAll(dir.File("full.mp3"));
  for (double part : {0.5, 0.1}) {
    test::WriteAll(dir.File("cut.mp3"), full.left(qsizetype(full.size() * part) + 7));
    Conversion conversion(dir.File("cut.mp3"), dir.File("cut.wav"));
    EXPECT_EQ(conversion.Run(), ES_MODE_FINISHED) << part;
    const test::WavFacts facts = test::ReadWav(dir.File("cut.wav"));
    ASSERT_TRUE(facts.Valid) << part;
    const double seconds = double(facts.Data.size()) / (4 * 44100);
    EXPECT_GT(seconds, 4.0 * part - 0.2) << part;
    EXPECT_LT(seconds, 4.0 * part + 0.2) << part;
  }
}

// Without all three output events the plug-in runs without callbacks: no end is
// reported, but the file is made all the same.
TEST(ElPlayer, WithoutOutputEventsNoCallbacksAreMade) {
  TempFolder dir;
  test::WriteToneWav(dir.File("tone.wav"), 44100, 1, 0.5);
  test::EncodeMp3(dir.File("tone.wav"), dir.File("tone.mp3"));
  Conversion conversion(dir.File("tone.mp3"), dir.File("tone-out.wav"), false);
  EXPECT_EQ(conversion.Run(), ES_MODE_FINISHED);
  EXPECT_EQ(conversion.dones, 0);
  EXPECT_TRUE(test::ReadWav(dir.File("tone-out.wav")).Valid);
}

// Stopping, or freeing the player, in the middle of a conversion ends it at once and
// leaves no file behind, neither under the target's name nor a temporary one.
TEST(ElPlayer, StopMidConversionLeavesNothing) {
  TempFolder dir;
  test::WriteToneWav(dir.File("long.wav"), 44100, 2, 60.0);
  test::EncodeMp3(dir.File("long.wav"), dir.File("long.mp3"), {"-b", "32", "-q", "9"});
  QFile::remove(dir.File("long.wav"));
  const QStringList before = FilesIn(dir.Path());

  for (int round = 0; round < 2; ++round) {
    auto conversion = std::make_unique<Conversion>(dir.File("long.mp3"), dir.File("out.wav"));
    // A slow consumer keeps the decode running long enough to be caught mid-way.
    conversion->player.OnOutput = [](TElPlayer*, const void*, int, int, int, int, bool&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    conversion->player.Open();
    conversion->player.InitStream();
    conversion->player.Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto start = std::chrono::steady_clock::now();
    if (round == 0) {
      conversion->player.Stop();
      EXPECT_EQ(conversion->player.PlayerMode(), ES_MODE_STOPPED);
      EXPECT_EQ(conversion->dones, 0);
    }
    conversion.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << round;
    EXPECT_EQ(FilesIn(dir.Path()), before) << round;
  }
}

// Stopping before the decode starts discards the prepared output.
TEST(ElPlayer, StopBeforePlayDiscardsPreparedOutput) {
  TempFolder dir;
  test::WriteToneWav(dir.File("tone.wav"), 44100, 2, 0.3);
  test::EncodeMp3(dir.File("tone.wav"), dir.File("tone.mp3"));
  const QStringList before = FilesIn(dir.Path());
  Conversion conversion(dir.File("tone.mp3"), dir.File("out.wav"));
  conversion.player.Open();
  conversion.player.InitStream();
  conversion.player.Stop();
  EXPECT_EQ(FilesIn(dir.Path()), before);
  EXPECT_EQ(CodeOf([&] { conversion.player.Play(); }), 2);
}

// A finished conversion replaces an older file of the same name, and a failed one leaves
// the older file as it was.
TEST(ElPlayer, OutputReplacesTargetOnlyWhenComplete) {
  TempFolder dir;
  test::WriteToneWav(dir.File("tone.wav"), 44100, 2, 0.3);
  test::EncodeMp3(dir.File("tone.wav"), dir.File("tone.mp3"));
  test::WriteAll(dir.File("out.wav"), "older");
  {
    Conversion conversion(dir.File("text.mp3"), dir.File("out.wav"));
    EXPECT_EQ(CodeOf([&] { conversion.Run(); }), 5);
  }
  EXPECT_EQ(test::ReadAll(dir.File("out.wav")), "older");
  Conversion conversion(dir.File("tone.mp3"), dir.File("out.wav"));
  EXPECT_EQ(conversion.Run(), ES_MODE_FINISHED);
  EXPECT_TRUE(test::ReadWav(dir.File("out.wav")).Valid);
}

// An output refused by the host's events fails the conversion: the end is still reported,
// the decoder says why, and no file is left.
TEST(ElPlayer, RefusedOutputFailsTheConversion) {
  TempFolder dir;
  test::WriteToneWav(dir.File("tone.wav"), 44100, 2, 1.0);
  test::EncodeMp3(dir.File("tone.wav"), dir.File("tone.mp3"));
  const QStringList before = FilesIn(dir.Path());
  for (bool refuseInit : {true, false}) {
    Conversion conversion(dir.File("tone.mp3"), dir.File("out.wav"));
    if (refuseInit)
      conversion.player.OnOutputInit = [](TElPlayer*, bool& Success) { Success = false; };
    else
      conversion.player.OnOutput = [](TElPlayer*, const void*, int, int, int, int, bool& Success) { Success = false; };
    EXPECT_EQ(conversion.Run(), ES_MODE_FAILED) << refuseInit;
    EXPECT_EQ(conversion.player.DecoderError(), 6) << refuseInit;
    EXPECT_EQ(conversion.dones, 1) << refuseInit;
    EXPECT_EQ(FilesIn(dir.Path()), before) << refuseInit;
  }
}
