#include "platform/ViewerLink.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

QByteArray EncodeViewerFrame(const ViewerFrame& Frame) {
  QByteArray bytes(kViewerFrameSize, '\0');
  qToLittleEndian<quint32>(Frame.Message, bytes.data());
  qToLittleEndian<quint32>(Frame.WParam, bytes.data() + 4);
  qToLittleEndian<quint32>(Frame.LParam, bytes.data() + 8);
  return bytes;
}

bool DecodeViewerFrame(const QByteArray& Bytes, ViewerFrame& Frame) {
  if (Bytes.size() != kViewerFrameSize) return false;
  Frame.Message = qFromLittleEndian<quint32>(Bytes.constData());
  Frame.WParam = qFromLittleEndian<quint32>(Bytes.constData() + 4);
  Frame.LParam = qFromLittleEndian<quint32>(Bytes.constData() + 8);
  return true;
}

QString PrivateFolder(const QString& Base, const QString& Name) {
  // Anyone may make a name in a shared temp folder first: the first of a few names that
  // is, or can be made, a folder of this user's that nobody else may enter. Every
  // program of the user walks the same names, so they meet in the same folder.
  for (int n = 0; n < 8; ++n) {
    const QString path = Base + "/" + Name + (n ? "-" + QString::number(n) : QString());
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // lstat: a link of that name is somebody's way into another folder.
    if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 077) == 0)
      return path;
  }
  return {};
}

QString ViewerLinkName() {
  QString folder;
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = PrivateFolder(QDir::tempPath(), "velmora-" + QString::number(::getuid()));
  // No private folder at all: no link; the viewer then runs without one.
  if (folder.isEmpty()) return {};
  return folder + "/velmora-viewer-" + QString::number(::getuid());
}

ViewerListener::ViewerListener(QString Name, Handler OnFrame, QObject* Parent)
    : QObject(Parent), name_(std::move(Name)), onFrame_(std::move(OnFrame)) {}

ViewerListener::~ViewerListener() {
  if (server_) server_->close();
}

bool ViewerListener::Listen() {
  if (name_.isEmpty()) return false;
  // Qt's listen replaces a socket file it finds, so a live viewer is asked first; a file
  // nobody answers on is what a killed viewer leaves behind, and is taken over.
  {
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(500)) return false;
  }
  QLocalServer::removeServer(name_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name_)) return false;
  connect(server_, &QLocalServer::newConnection, this, &ViewerListener::Accept);
  return true;
}

void ViewerListener::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (socket->bytesAvailable() < kViewerFrameSize) return;
      ViewerFrame frame;
      if (!DecodeViewerFrame(socket->read(kViewerFrameSize), frame)) return;
      const uint32_t result = onFrame_ ? onFrame_(frame) : 0;
      QByteArray reply(4, '\0');
      qToLittleEndian<quint32>(result, reply.data());
      socket->write(reply);
      socket->flush();
    });
  }
}

SendResult SendViewerMessage(const QString& Name, const ViewerFrame& Frame, int TimeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(Name);
  if (!socket.waitForConnected(TimeoutMs)) return SendResult::NoViewer;
  socket.write(EncodeViewerFrame(Frame));
  if (!socket.waitForBytesWritten(TimeoutMs)) return SendResult::NoAnswer;
  while (socket.bytesAvailable() < 4)
    if (!socket.waitForReadyRead(TimeoutMs)) return SendResult::NoAnswer;
  return SendResult::Answered;
}

}  // namespace velmora
