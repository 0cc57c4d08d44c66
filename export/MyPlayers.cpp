#include "export/MyPlayers.h"

#include <chrono>
#include <thread>

#include <QDir>
#include <QFile>
#include <cstdint>
#include <unistd.h>

#include "platform/AppFolders.h"
#include "platform/RegularFile.h"

namespace velmora {

namespace {
void Pause10ms() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
}  // namespace

TMyPlayers::TMyPlayers() : PluginFolder(ProgramFolder()), window_(std::make_unique<MessageWindow>()) {
  window_->Handler = [this](int msg, qintptr wParam, qintptr lParam) { return WndProc(msg, wParam, lParam); };
}

TMyPlayers::~TMyPlayers() {
  stopped_ = true;
  std::shared_ptr<TElPlayer> player;
  {
    std::lock_guard<std::mutex> guard(lock_);
    player = std::move(player_);
  }
  // Unloading waits for the plug-in's thread, which may be posting its end to the window:
  // the window goes only after it.
  player.reset();
  window_.reset();
}

void TMyPlayers::Queue(const QString& Source, const QString& Target, QString& UsedTarget, bool& Added) {
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 0; i < sources_.size(); ++i) {
    // Paths are compared as the file system does: Dup.mp3 and DUP.mp3 are two files.
    if (sources_[i] == Source) {
      UsedTarget = targets_[i];
      Added = false;
      return;
    }
  }
  sources_.append(Source);
  targets_.append(Target);
  UsedTarget = Target;
  Added = true;
}

int TMyPlayers::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return int(sources_.size());
}

QString TMyPlayers::FailureMessage() const {
  std::lock_guard<std::mutex> guard(lock_);
  return failure_;
}

void TMyPlayers::StartConversion(int Index) {
  Pause10ms();
  QString source, target;
  std::shared_ptr<TElPlayer> finished;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopped_ || failed_) return;
    Assert(Index >= 0 && Index <= sources_.size(), "Conversion index out of range");
    if (Index < sources_.size()) {
      source = sources_[Index];
      target = targets_[Index];
      // The finished player goes first: one plug-in instance at a time.
      finished = std::move(player_);
    }
  }
  if (source.isEmpty()) {
    if (OnAllDone) OnAllDone(this);
    return;
  }
  // No lock is held across a call into the plug-in: Stop, Count or the failure text must
  // never wait for a decoder that is slow to open its file.
  finished.reset();
  auto player = std::make_shared<TElPlayer>();
  player->SetPathToDLL(PluginFolder + "ELAMP.esp");
  player->LoadModule();
  player->SetInputMode(imFile);
  player->SetInputName(source);
  player->SetOutputName(target);
  player->SetOutputMode(omFile);
  player->SetOutputDevNum(-1);
  player->SetPriority(3);
  player->OnOutputDone = [this, Index](TElPlayer* Sender, bool& Success) { PlayerDone(Index, Sender, Success); };
  // Assigned so that the plug-in calls the output callbacks at all.
  player->OnOutput = [](TElPlayer*, const void*, int, int, int, int, bool&) {};
  player->OnOutputInit = [](TElPlayer*, bool&) {};
  try {
    player->Open();
  } catch (const TElSException& e) {
    // The plug-in can only say that its input failed; where the file itself is the reason
    // (a FIFO, a device, a folder, a missing file), the user is told that.
    const RegularFd probe = OpenRegularFd(QFile::encodeName(source).constData(), INT64_MAX);
    if (probe.Fd >= 0) {
      ::close(probe.Fd);
      throw;
    }
    throw TElSException(e.Code(), QDir::toNativeSeparators(source) + ": " + RefusalText(probe));
  }
  player->InitStream();
  {
    // In place before it plays: its end may start the next conversion at once, which
    // must find it to free it.
    std::lock_guard<std::mutex> guard(lock_);
    if (stopped_) return;
    player_ = player;
  }
  try {
    player->Play();
  } catch (const TElSException&) {
    // A Stop between the lines above and here leaves the player unable to play.
    if (stopped_) return;
    throw;
  }
}

void TMyPlayers::Stop() {
  stopped_ = true;
  std::shared_ptr<TElPlayer> player;
  {
    std::lock_guard<std::mutex> guard(lock_);
    player = player_;
  }
  if (player) player->Stop();
}

// Runs in the plug-in's thread: it only looks at the decoder's state and posts.
void TMyPlayers::PlayerDone(int Index, TElPlayer* Sender, bool& Success) {
  Pause10ms();
  Success = true;
  qintptr error = 0;
  if (Sender->PlayerMode() == ES_MODE_FAILED) {
    error = Sender->DecoderError();
    if (error <= 0) error = ES_ERR_INTERNAL;
  }
  PostMessage(window_.get(), WM_NEXTCONVERSION, Index + 1, error);
}

qintptr TMyPlayers::WndProc(int Msg, qintptr WParam, qintptr LParam) {
  if (Msg != WM_NEXTCONVERSION) return 0;
  if (stopped_) return 1;
  if (LParam != 0) {
    Fail(TElSException(int(LParam)).Message());
    return 1;
  }
  try {
    StartConversion(int(WParam));
  } catch (const Exception& e) {
    Fail(e.Message());
  }
  return 1;
}

void TMyPlayers::Fail(const QString& Message) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (failed_) return;
    failure_ = Message;
    failed_ = true;
  }
  if (OnAllDone) OnAllDone(this);
}

}  // namespace velmora
