#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <QFile>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/ViewerLink.h"
#include "testsupport/SoundFixtures.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

QString Peer() { return QCoreApplication::applicationDirPath() + "/ViewerLinkPeer"; }

// Runs the sending peer on a thread of its own while this thread serves the socket.
QString SendFromOtherProcess(const QString& Name, int TimeoutMs) {
  std::atomic<bool> done{false};
  test::ProgramRun run;
  std::thread sender([&] {
    run = test::RunProgram(Peer(), {Name, QString::number(TimeoutMs)}, 60000);
    done = true;
  });
  test::PumpUntil([&] { return done.load(); }, 60000);
  sender.join();
  return run.Failure.isEmpty() ? QString::fromUtf8(run.Output).trimmed() : run.Failure;
}

TEST(ViewerLink, FramesAreTwelveLittleEndianBytes) {
  const QByteArray bytes = EncodeViewerFrame({WM_CLOSEVIEWER, 0, 0});
  EXPECT_EQ(bytes, QByteArray::fromHex("790400000000000000000000"));
  ViewerFrame frame;
  EXPECT_TRUE(DecodeViewerFrame(bytes, frame));
  EXPECT_EQ(frame.Message, WM_CLOSEVIEWER);
  EXPECT_FALSE(DecodeViewerFrame(bytes.left(11), frame));
}

TEST(ViewerLink, TheClosingMessageIsHandledBeforeTheSenderGoesOn) {
  test::TempFolder temp;
  const QString name = temp.File("link");
  std::vector<uint32_t> seen;
  ViewerListener listener(name, [&](const ViewerFrame& f) {
    seen.push_back(f.Message);
    return 1u;
  });
  ASSERT_TRUE(listener.Listen());
  EXPECT_EQ(SendFromOtherProcess(name, 5000), "answered");
  EXPECT_EQ(seen, std::vector<uint32_t>{WM_CLOSEVIEWER});
}

TEST(ViewerLink, TheSenderGoesOnWhenNoViewerListensOrNoneAnswers) {
  test::TempFolder temp;
  EXPECT_EQ(SendFromOtherProcess(temp.File("nobody"), 5000), "noviewer");
  // A peer that takes the connection and never replies: the sender gives up after its wait.
  QLocalServer silent;
  ASSERT_TRUE(silent.listen(temp.File("silent")));
  EXPECT_EQ(SendFromOtherProcess(temp.File("silent"), 300), "noanswer");
}

TEST(ViewerLink, ASocketLeftByADeadViewerIsTakenOverAndALiveOneIsNot) {
  test::TempFolder temp;
  const QString name = temp.File("link");
  {
    // What a killed viewer leaves: the socket file, nobody behind it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    std::memcpy(address.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(name));
  }
  ViewerListener first(name, [](const ViewerFrame&) { return 1u; });
  EXPECT_TRUE(first.Listen());
  ViewerListener second(name, [](const ViewerFrame&) { return 1u; });
  EXPECT_FALSE(second.Listen());
  EXPECT_EQ(SendFromOtherProcess(name, 5000), "answered");
}

// In a shared temp folder someone else may have made the name first: only a folder of the
// user's own that nobody else may enter is taken, never a link or a looser folder.
TEST(ViewerLink, WithoutARuntimeFolderThePrivateFolderIsTheUsersAlone) {
  struct Case {
    const char* name;
    std::function<void(const QString& Path, const QString& Elsewhere)> make;
    const char* taken;  // the name used, "" for none of the first two
  };
  auto mode = [](const QString& Path, mode_t Mode) {
    QDir().mkpath(Path);
    ASSERT_EQ(::chmod(QFile::encodeName(Path).constData(), Mode), 0);
  };
  const Case cases[] = {
      {"missing: made", [](const QString&, const QString&) {}, "velmora-7"},
      {"the user's own, closed", [&](const QString& Path, const QString&) { mode(Path, 0700); }, "velmora-7"},
      {"open to others", [&](const QString& Path, const QString&) { mode(Path, 0777); }, "velmora-7-1"},
      {"readable by the group", [&](const QString& Path, const QString&) { mode(Path, 0750); }, "velmora-7-1"},
      {"a link to a closed folder",
       [&](const QString& Path, const QString& Elsewhere) {
         mode(Elsewhere, 0700);
         ASSERT_TRUE(QFile::link(Elsewhere, Path));
       },
       "velmora-7-1"},
      {"a file", [](const QString& Path, const QString&) { test::WriteAll(Path, "x"); }, "velmora-7-1"},
      {"a FIFO", [](const QString& Path, const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(Path).constData(), 0600), 0); },
       "velmora-7-1"},
  };
  for (const Case& c : cases) {
    test::TempFolder temp;
    c.make(temp.File("velmora-7"), temp.File("elsewhere"));
    const QString folder = PrivateFolder(temp.Path(), "velmora-7");
    EXPECT_EQ(folder, temp.File(c.taken)) << c.name;
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
    EXPECT_EQ(st.st_uid, ::getuid()) << c.name;
  }
  // Another user's folder, where the tests may make one.
  test::TempFolder temp;
  QDir().mkpath(temp.File("velmora-7"));
  if (::chown(QFile::encodeName(temp.File("velmora-7")).constData(), 65534, 65534) == 0) {
    ::chmod(QFile::encodeName(temp.File("velmora-7")).constData(), 0700);
    EXPECT_EQ(PrivateFolder(temp.Path(), "velmora-7"), temp.File("velmora-7-1"));
  }
}

TEST(ViewerLink, WithoutARuntimeFolderTheLinkLiesInThePrivateFolder) {
  test::TempFolder temp;
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), tmp = qgetenv("TMPDIR");
  qunsetenv("XDG_RUNTIME_DIR");
  qputenv("TMPDIR", QFile::encodeName(temp.Path()));
  const QString name = ViewerLinkName();
  qputenv("XDG_RUNTIME_DIR", runtime);
  qputenv("TMPDIR", tmp);
  if (runtime.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
  if (tmp.isEmpty()) qunsetenv("TMPDIR");
  EXPECT_EQ(name, temp.File("velmora-" + QString::number(::getuid()) + "/velmora-viewer-" + QString::number(::getuid())));
}

TEST(ViewerLink, TheNameIsTheUsersOwn) {
  const QString name = ViewerLinkName();
  EXPECT_TRUE(name.contains(QString::number(::getuid()))) << name.toStdString();
  EXPECT_TRUE(name.startsWith('/'));
}

}  // namespace
