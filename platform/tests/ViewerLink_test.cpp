#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <QFile>
#include <cstring>
#include <sys/socket.h>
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

TEST(ViewerLink, TheNameIsTheUsersOwn) {
  const QString name = ViewerLinkName();
  EXPECT_TRUE(name.contains(QString::number(::getuid()))) << name.toStdString();
  EXPECT_TRUE(name.startsWith('/'));
}

}  // namespace
