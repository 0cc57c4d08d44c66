#include "export/AviThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <limits>

#include "export/AviWriter_2.h"
#include "export/MyPlayers.h"
#include "export/TransObject.h"
#include "export/WavFile.h"
#include "foundations/GraphicsRoutines.h"
#include "page/PageComposition.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/RegularFile.h"

namespace velmora {

namespace {

// Waits for the conversions this long at most once the frames are written.
constexpr auto kConversionWait = std::chrono::minutes(10);

bool IsMpeg(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toUpper();
  return ext == "MP3" || ext == "MP2" || ext == "MP1";
}

// Page i drawn, its pictures' renders (started by StartPageRenders) taken from Renders.
TBitmap DrawPage(const TAviJob& Job, int Index, ParallelRenders& Renders) {
  const AviPage& page = Job.Pages[size_t(Index)];
  PageRenders pictures;
  pictures.Background = Job.Background;
  for (const RenderJob& r : page.Pictures) {
    RenderResult done;
    if (Renders.Pending(r.Key)) done = Renders.Take(r.Key);
    pictures.Pictures.push_back(done.Rendered ? done.Bitmap.Image() : QImage());
  }
  TBitmap drawn = DrawAviPage(page, pictures);
  if (drawn.Width() != Job.PageWidth || drawn.Height() != Job.PageHeight)
    throw Exception("Source and Target must have same dimensions.");
  return drawn;
}

void StartPageRenders(const TAviJob& Job, int Index, ParallelRenders& Renders) {
  if (Index < 0 || Index >= int(Job.Pages.size())) return;
  for (const RenderJob& r : Job.Pages[size_t(Index)].Pictures)
    if (BoxRenderable(r.Key.Box)) Renders.Start(r);
}

TBitmap Fitted(TBitmap& page, int width, int height) {
  TBitmap out;
  if (page.Width() == width && page.Height() == height) return page;
  ResizeBitmap(width, height, &page, &out);
  out.SetPixelFormat(pf24bit);
  return out;
}

}  // namespace

PagePlan PlanPage(int ShowTime, int TransitTime, TTransitionSet Enabled) {
  PagePlan plan;
  // A page without an enabled kind, or without time for one, simply appears.
  plan.TransitionMs = (Enabled.Empty() || TransitTime <= 0) ? 0 : TransitTime;
  plan.HoldMs = ShowTime - plan.TransitionMs;
  return plan;
}

TTransitions DrawTransition(TTransitionSet Enabled) {
  if (Enabled.Empty()) return trNone;
  for (;;) {
    const int k = DefaultRng().Random(TransitionKindCount);
    if (Enabled.Contains(TTransitions(k))) return TTransitions(k);
  }
}

int MusicStartOfPage(const std::vector<int>& PageStarts, int StartPage, int FrameTime) {
  if (StartPage < 0 || StartPage >= int(PageStarts.size())) return -1;
  return int(std::min<int64_t>(int64_t(PageStarts[size_t(StartPage)]) * FrameTime, std::numeric_limits<int>::max()));
}

std::vector<std::pair<QString, int>> UsableMusic(const std::vector<std::pair<QString, int>>& Soundtrack,
                                                 QStringList& Notes) {
  std::vector<std::pair<QString, int>> kept;
  for (const auto& entry : Soundtrack) {
    QString why;
    if (IsMpeg(entry.first)) {
      QFile file;
      if (!OpenRegularFile(file, entry.first, std::numeric_limits<qint64>::max(), why))
        why = QDir::toNativeSeparators(entry.first) + ": " + why;
    } else {
      try {
        WavReader check(entry.first);
      } catch (const EAviError& e) {
        why = e.Message();
      }
    }
    if (why.isEmpty())
      kept.push_back(entry);
    else
      Notes.append("A music file cannot be used, so the video has no sound where it would play: " + why);
  }
  return kept;
}

QString PartialFileName(const QString& OutputFileName) {
  const QFileInfo info(OutputFileName);
  return info.absolutePath() + "/~" + info.fileName() + ".part";
}

TAviThread::TAviThread(TAviJob Job) : job_(std::move(Job)) {
  for (int k = 0; k < TransitionKindCount; ++k) renderers_[size_t(k)] = MakeTransObject(TTransitions(k));
  // Made here, in the main thread, so the later conversions start there.
  players_ = std::make_unique<TMyPlayers>();
  players_->OnAllDone = [this](TMyPlayers* p) { ConversionsDone(p); };
  SetName("AviThread");
}

TAviThread::~TAviThread() {
  Cancel();
  TerminateAndWait();
  players_.reset();
  RemoveWrittenFiles();
}

void TAviThread::RemoveWrittenFiles() {
  for (const QString& f : converted_) QFile::remove(f);
  // rmdir leaves a folder that holds anything the export did not write.
  if (job_.PagesFolderMade) QDir().rmdir(job_.PagesFolder);
}

void TAviThread::Cancel() {
  cancel_ = true;
  if (players_) players_->Stop();
  {
    std::lock_guard<std::mutex> guard(conversionsLock_);
  }
  conversionsChanged_.notify_all();
}

bool TAviThread::AskCancel(Dialogs& UI) {
  if (cancel_) return true;
  if (UI.Message({"Cancel AVI-Writing?", mtWarning, mbYesNo, {}}) != mrYes) return false;
  SetPriority(tpNormal);
  Cancel();
  return true;
}

void TAviThread::ConversionsDone(TMyPlayers*) {
  {
    std::lock_guard<std::mutex> guard(conversionsLock_);
    conversionsFinished_ = true;
  }
  conversionsChanged_.notify_all();
}

bool TAviThread::WaitForConversions() {
  std::unique_lock<std::mutex> guard(conversionsLock_);
  conversionsChanged_.wait_for(guard, kConversionWait, [this] { return conversionsFinished_ || cancel_.load(); });
  return conversionsFinished_;
}

void TAviThread::Post(int Stage, int Frames) {
  if (ProgressWindow) PostMessage(ProgressWindow, WM_AVIPROGRESS, Stage, Frames);
}

void TAviThread::Execute() {
  SetPriority(tpLower);
  const TAviJob& j = job_;
  const QString partial = PartialFileName(j.OutputFileName);
  auto finish = [&] {
    // Whatever ended the run, only a complete file carries the user's name.
    if (!result_.Completed) QFile::remove(partial);
  };
  try {
    if (int(j.PageShowTimes.size()) < j.PageCount || int(j.TransitionTimes.size()) < j.PageCount ||
        int(j.PageTransitions.size()) < j.PageCount || int(j.Pages.size()) < j.PageCount)
      throw Exception("The export job lacks pages or page times");
    if (j.FrameTime <= 0) throw Exception(QString("The frame time %1 ms must be positive").arg(j.FrameTime));

    // A music file that is missing or cannot be read costs its own sound, never the video:
    // every file is looked at before the first frame.
    std::vector<std::pair<QString, int>> sound = UsableMusic(j.Soundtrack, result_.Notes);
    // Conversions: one per distinct source; every entry naming it uses the same WAV.
    bool queued = false;
    QString conversionError;
    for (size_t i = 0; i < sound.size(); ++i) {
      if (!IsMpeg(sound[i].first)) continue;
      const QString target = j.PagesFolder + "/~RorizIdor" + QString::number(i) + ".wav";
      QString used;
      bool added = false;
      players_->Queue(sound[i].first, target, used, added);
      if (added) converted_.append(target);
      sound[i].first = used;
      queued = true;
    }
    if (queued) {
      {
        std::lock_guard<std::mutex> guard(conversionsLock_);
        conversionsFinished_ = false;
      }
      if (!PluginFolder.isEmpty()) players_->PluginFolder = PluginFolder;
      try {
        players_->StartConversion(0);
      } catch (const Exception& e) {
        // The video is still worth having: it is made without sound, and the user is told why.
        conversionError = e.Message();
        std::lock_guard<std::mutex> guard(conversionsLock_);
        conversionsFinished_ = true;
      }
    }

    TAviWriter_2 writer;
    writer.Width = j.FrameWidth;
    writer.Height = j.FrameHeight;
    writer.FrameTime = j.FrameTime;
    writer.filename = partial;
    // No temporary of the writer's own: nothing may be removed that this export did not make.
    writer.TempFileName.clear();
    writer.Stretch = false;
    writer.SetPixelFormat(pf24bit);
    writer.Quality = j.Quality;
    writer.OnProgress = [this](void*, int frames, bool& abort) {
      abort = cancel_.load();
      Post(0, frames);
    };
    try {
      writer.SetCompression(j.CodecFourCC);
    } catch (const Exception&) {
      result_.Notes.append("The selected video compression is not supported");
    }

    TBitmap black(std::max(1, j.FitWidth), std::max(1, j.FitHeight));
    black.Fill(0);
    writer.InitVideo();
    writer.AddFrame(&black);

    // Pages are fitted into the frame once; the transitions are drawn at that size, so no
    // frame is resampled on its own. The pictures of the next page are rendered while the
    // frames of one are written.
    ParallelRenders renders;
    StartPageRenders(j, 0, renders);
    TBitmap previous = black;
    // The frame each page begins at: its music starts there.
    std::vector<int> pageStarts;
    for (int i = 0; i < j.PageCount && !cancel_ && !Terminated() && !writer.Aborted; ++i) {
      pageStarts.push_back(writer.FrameCount);
      TBitmap page = DrawPage(j, i, renders);
      StartPageRenders(j, i + 1, renders);
      TBitmap fitted = Fitted(page, j.FitWidth, j.FitHeight);
      page = TBitmap();
      const PagePlan plan = PlanPage(j.PageShowTimes[size_t(i)], j.TransitionTimes[size_t(i)], j.PageTransitions[size_t(i)]);
      if (plan.TransitionMs > 0) {
        TTransObject& r = *renderers_[size_t(DrawTransition(j.PageTransitions[size_t(i)]))];
        r.SetTime(plan.TransitionMs);
        r.RenderToWriter(writer, &previous, &fitted, j.FitWidth, j.FitHeight);
      }
      previous = fitted;
      if (cancel_ || Terminated() || writer.Aborted) break;
      writer.AddStillImage(&fitted, plan.HoldMs);
    }
    result_.Frames = writer.FrameCount;
    if (cancel_ || Terminated() || writer.Aborted) {
      result_.Cancelled = true;
      writer.Cleanup();
      finish();
      return;
    }
    writer.FinalizeVideo();

    bool withSound = true;
    if (queued) {
      withSound = WaitForConversions();
      if (cancel_) {
        result_.Cancelled = true;
        writer.Cleanup();
        finish();
        return;
      }
      if (!conversionError.isEmpty() || players_->ConversionsFailed()) {
        result_.Notes.append("The music could not be converted, so the video has no sound: " +
                             (conversionError.isEmpty() ? players_->FailureMessage() : conversionError));
        withSound = false;
      } else if (!withSound) {
        result_.Notes.append("The music conversion did not finish in time, so the video has no sound.");
      }
    }
    if (withSound)
      for (const auto& [file, page] : sound) writer.AddWavFile(file, MusicStartOfPage(pageStarts, page, j.FrameTime));
    Post(1, writer.FrameCount);
    writer.WriteAvi();
    result_.Notes.append(writer.SoundNotes());
    // rename(2) replaces the target in one step: the user's old file stays until the new
    // one is whole.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(j.OutputFileName).constData()) != 0)
      throw Exception("Cannot rename " + QDir::toNativeSeparators(partial) + " to " +
                      QDir::toNativeSeparators(j.OutputFileName) + ": " + QString::fromLocal8Bit(strerror(errno)));
    result_.Completed = true;
  } catch (const Exception& e) {
    result_.Error = e.Message();
    finish();
    throw;
  } catch (...) {
    finish();
    throw;
  }
}

}  // namespace velmora
