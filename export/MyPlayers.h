#pragma once
// TMyPlayers: the video export's queue of MP3/MP2/MP1 to WAV conversions. Each distinct
// source (by its exact path) is converted once, one file at a time, each by a fresh TElPlayer over the decoder
// plug-in in the program's folder. The first conversion starts wherever StartConversion(0)
// is called; each later one starts in the thread of the queue's window (the thread that
// created the queue), posted there by the end of the previous one.
//
// OnAllDone runs once the run is over: after the last conversion, and also as soon as one
// fails (ConversionsFailed then tells so, FailureMessage why), so nobody waits for an end
// that will not come. Stop ends the run at any point; OnAllDone is not called after it.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "export/ElSounds.h"
#include "platform/Messages.h"

namespace velmora {

constexpr int WM_NEXTCONVERSION = WM_USER + 117;

class TMyPlayers {
 public:
  TMyPlayers();
  ~TMyPlayers();  // stops a running conversion and frees the last player
  TMyPlayers(const TMyPlayers&) = delete;
  TMyPlayers& operator=(const TMyPlayers&) = delete;

  // Queues Source -> Target unless Source (the exact path) is queued
  // already; UsedTarget is the target Source will be converted to.
  void Queue(const QString& Source, const QString& Target, QString& UsedTarget, bool& Added);
  // Starts conversion Index, or, when Index equals Count(), reports the end. Raises what
  // loading or starting the plug-in raises (TElSException); a source that is no regular
  // file is named, with the reason, after the plug-in's text.
  void StartConversion(int Index);
  // Ends the run: a running conversion is stopped (its output discarded) and no further
  // one starts. Any thread.
  void Stop();

  int Count() const;
  bool ConversionsFailed() const { return failed_; }
  QString FailureMessage() const;
  // The folder the plug-in "ELAMP.esp" is loaded from, with a trailing "/"; the program's
  // folder unless set otherwise.
  QString PluginFolder;

  std::function<void(TMyPlayers* Sender)> OnAllDone;

  QObject* Window() const { return window_.get(); }

 private:
  void PlayerDone(int Index, TElPlayer* Sender, bool& Success);
  qintptr WndProc(int Msg, qintptr WParam, qintptr LParam);
  void Fail(const QString& Message);

  QStringList sources_;
  QStringList targets_;
  // The lists, the player and the failure text; never held across a call into the plug-in.
  mutable std::mutex lock_;
  // Shared so that Stop can stop it outside the lock while StartConversion replaces it.
  std::shared_ptr<TElPlayer> player_;
  std::unique_ptr<MessageWindow> window_;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> failed_{false};
  QString failure_;
};

}  // namespace velmora
