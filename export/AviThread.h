#pragma once
// TAviThread: writes the AVI video of a slide show in the background, drawing every page
// itself from the page's scene (the pictures rendered on a few workers of its own, the
// next page's while the frames of one are written). It is handed a copied job (TAviJob)
// and hands back a finished result (TAviResult) that the main thread reads once the
// thread has ended.
//
// MP3 music is converted to WAV while the frames are written; the conversions run one after
// another, the first started by this thread, the later ones from the main thread (TMyPlayers).
// The video is written under a temporary name beside the output file and renamed over it
// only when it is complete, so a cancelled or failed export leaves nothing half-written
// under the user's name.
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "export/AviPages.h"
#include "foundations/TransitionTypes.h"
#include "platform/Messages.h"
#include "platform/Thread.h"

namespace velmora {

class Dialogs;
class TMyPlayers;
class TTransObject;
class TAviWriter_2;

constexpr int WM_AVIPROGRESS = WM_USER + 70;

struct TAviJob {
  int FrameWidth = 352, FrameHeight = 240;
  int FrameTime = 42;   // ms per frame
  int Quality = 8000;
  QString CodecFourCC;  // empty: no compression
  int PageCount = 0;
  // The pages to draw (PageCount of them), the album's background texture (null: none)
  // and the size of a drawn page (AviPageFrameSize of the scenes' size).
  std::vector<AviPage> Pages;
  QImage Background;
  int PageWidth = 0, PageHeight = 0;
  int FitWidth = 0, FitHeight = 0;    // a page's size inside the frame
  std::vector<int> PageShowTimes, TransitionTimes;
  std::vector<TTransitionSet> PageTransitions;
  QString OutputFileName;
  // Where converted music is written; without trailing "/".
  QString PagesFolder;
  // Sound files (full paths) with the page each starts on (-1: at the start of the video).
  // The start time is taken from the frames written before that page, so the music starts
  // with its page however the pages' frames were rounded.
  std::vector<std::pair<QString, int>> Soundtrack;
  // Whether the export made PagesFolder: freeing the thread removes it then, and only with
  // nothing in it but the sound files the thread converted itself.
  bool PagesFolderMade = false;
};

struct TAviResult {
  bool Cancelled = false;
  bool Completed = false;
  QString Error;        // the failure that ended the export
  QStringList Notes;    // things the user should hear about a completed export
  int Frames = 0;
};

// The frames of one page: how long its transition runs and how long it is then held.
struct PagePlan {
  int TransitionMs = 0;  // 0: no transition frames
  int HoldMs = 0;
};
PagePlan PlanPage(int ShowTime, int TransitTime, TTransitionSet Enabled);
// The start in ms of music starting on StartPage, given the frame at which each page's
// frames begin (PageStarts, one per page written): -1 (the start of the sound track) for a
// page that is not among them.
int MusicStartOfPage(const std::vector<int>& PageStarts, int StartPage, int FrameTime);
// The music files that can go into the sound track, checked before any frame is written:
// a WAV file must be a regular file with a PCM header the sound track can take, any other
// (to be converted) a regular file that can be read. Returns the entries kept; a note per
// file left out (the video is made without its sound) goes to Notes.
std::vector<std::pair<QString, int>> UsableMusic(const std::vector<std::pair<QString, int>>& Soundtrack,
                                                 QStringList& Notes);
// A kind drawn uniformly from Enabled (which must not be empty).
TTransitions DrawTransition(TTransitionSet Enabled);
// The name of the file the video is written under until it is complete.
QString PartialFileName(const QString& OutputFileName);

class TAviThread : public TThread {
 public:
  explicit TAviThread(TAviJob Job);
  ~TAviThread() override;

  // Where WM_AVIPROGRESS goes (wParam 0 while frames are added, 1 while the file is
  // finished; lParam the frame count). Set before Start; must outlive the thread's run.
  QObject* ProgressWindow = nullptr;
  // The folder the decoder plug-in is loaded from; empty: the program's folder.
  QString PluginFolder;

  const TAviJob& Job() const { return job_; }
  // Main thread, after the thread ended.
  const TAviResult& Result() const { return result_; }

  // Main thread: asks the user, and on Yes makes the export stop at its next step, whatever
  // stage it is in (conversions included). Returns whether the cancel flag is now set.
  bool AskCancel(Dialogs& UI);
  // Stops without asking (closing the program).
  void Cancel();
  bool CancelRequested() const { return cancel_.load(); }

 protected:
  void Execute() override;

 private:
  void Post(int Stage, int Frames);
  void ConversionsDone(TMyPlayers* Players);
  bool WaitForConversions();
  void RemoveWrittenFiles();

  TAviJob job_;
  TAviResult result_;
  std::array<std::unique_ptr<TTransObject>, TransitionKindCount> renderers_;
  std::unique_ptr<TMyPlayers> players_;
  QStringList converted_;  // the WAV files the conversions wrote
  std::atomic<bool> cancel_{false};
  // Guards conversionsFinished_ and the wait on it; taken alone.
  std::mutex conversionsLock_;
  std::condition_variable conversionsChanged_;
  bool conversionsFinished_ = true;
};

}  // namespace velmora
