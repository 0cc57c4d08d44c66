#pragma once
// The message line between the CD start menu and a running viewer. The viewer listens on
// a local socket named for the user in the user's runtime folder; a sender connects,
// writes one frame of three little-endian 32-bit words (message, two parameters) and
// waits for the 4-byte reply the viewer writes once it has handled the message. Every
// wait has a time-out, so a viewer that hangs never hangs its sender.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QLocalServer;

namespace velmora {

// Closes the viewer (both parameters 0).
constexpr uint32_t WM_CLOSEVIEWER = 1145;

struct ViewerFrame {
  uint32_t Message = 0;
  uint32_t WParam = 0;
  uint32_t LParam = 0;
};
constexpr int kViewerFrameSize = 12;
QByteArray EncodeViewerFrame(const ViewerFrame& Frame);
// Exactly kViewerFrameSize bytes, or nothing.
bool DecodeViewerFrame(const QByteArray& Bytes, ViewerFrame& Frame);

// The socket's path: the user's runtime folder (without one a private folder in the temp
// folder, PrivateFolder) and a name carrying the user's id, so that two users' viewers
// never meet. Empty when there is no folder only this user can enter.
QString ViewerLinkName();

// Base + "/" + Name, made with mode 0700 when missing; an existing one is taken only when
// it is a folder (not a link) of this user's that no one else may enter, else the next of
// a few numbered names ("Name-1", ...). Empty when none is.
QString PrivateFolder(const QString& Base, const QString& Name);

class ViewerListener : public QObject {
  Q_OBJECT
 public:
  // Handler runs on the GUI thread for every frame; its result is the reply.
  using Handler = std::function<uint32_t(const ViewerFrame&)>;
  ViewerListener(QString Name, Handler OnFrame, QObject* Parent = nullptr);
  ~ViewerListener() override;
  // False when the name is held by a viewer that answers, or the socket cannot be made.
  // A socket left behind by a viewer that died is taken over.
  bool Listen();

 private:
  void Accept();
  QString name_;
  Handler onFrame_;
  QLocalServer* server_ = nullptr;
};

enum class SendResult { Answered, NoViewer, NoAnswer };
// Sends Frame to the viewer on Name and waits at most TimeoutMs for each of connecting,
// writing and the reply. No viewer listening is the normal case.
SendResult SendViewerMessage(const QString& Name, const ViewerFrame& Frame, int TimeoutMs = 5000);

}  // namespace velmora
