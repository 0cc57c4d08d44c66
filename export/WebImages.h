#pragma once
// The picture files of a web album: per picture the page image (as the page shows it), the
// thumbnail and the large image. Each picture is decoded once, at the smallest JPEG scale
// that still serves all three, and its files are made on worker threads; the jobs carry
// copies of everything they read, so the GUI thread goes on composing the next page.
#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

struct WebImageJob {
  QString Source;  // the picture file
  uint8_t Rotation = 0;
  float Sharpen = 1.0f;  // the picture's own sharpening; 1 or less: none
  int OriginalWidth = 0, OriginalHeight = 0;  // as stored, before rotation; 0: unknown
  int Quality = 64;
  bool SharpenDownsampled = false;
  bool UseOriginalJpegs = false;

  // The page image; no name: none.
  QString PageName;
  QSize Box;  // as shown
  // Drop-shadow frames: the page around the picture as the album view shows it, the picture
  // drawn into it at PictureAt; null: the picture alone.
  QImage Backdrop;
  QPoint PictureAt;

  QString ThumbName;
  QSize ThumbBox;

  QString LargeName;
  int ImageMax = 640;
};

// The file a job writes under Name, with the key that tells whether a kept copy of it is
// still what the job would write.
struct WebImageOutput {
  QString Name;
  QByteArray Key;
};
// The outputs of Job with their keys: the source's path, size and time, and every setting
// that changes the file's bytes.
std::vector<WebImageOutput> WebImageOutputs(const WebImageJob& Job);
// Job without the outputs named in Keep (they are kept as they are); false when nothing
// is left to make.
bool DropOutputs(WebImageJob& Job, const QStringList& Keep);

// How each output is made, decided from the job alone.
struct WebImagePlan {
  bool CopyPage = false;   // the file itself, unchanged
  bool CopyLarge = false;
  QSize LargeSize;         // as shown
};
WebImagePlan PlanWebImage(const WebImageJob& Job);

struct WebImageResult {
  QStringList Written;  // names in the folder
  QString Error;        // empty: every output was written
};

// Makes Job's files in Folder. A picture that is missing or unreadable gives what the album
// view shows for it. Stops between outputs when Cancel is set.
WebImageResult MakeWebImages(const WebImageJob& Job, const QString& Folder, const std::atomic<bool>& Cancel);

// Jobs run on every core. Results are collected by the thread that started the jobs.
// Lock order: the pool's one lock is taken alone.
class WebImageWorkers {
 public:
  explicit WebImageWorkers(QString Folder, int Threads = 0);
  // Drops the jobs not started and waits for the ones running (each stops at its next
  // output).
  ~WebImageWorkers();
  WebImageWorkers(const WebImageWorkers&) = delete;
  WebImageWorkers& operator=(const WebImageWorkers&) = delete;

  void Start(WebImageJob Job);
  // Stops taking jobs; the ones running stop at their next output.
  void Cancel();
  int Started() const;
  int Finished() const;
  // Waits up to Ms milliseconds for every job; true when all have finished.
  bool WaitAll(int Ms);
  // The results so far, handed over once.
  std::vector<WebImageResult> TakeResults();

 private:
  void Run();
  const QString folder_;
  mutable std::mutex lock_;
  std::condition_variable work_, done_;
  std::deque<WebImageJob> queue_;
  std::vector<WebImageResult> results_;
  int started_ = 0, finished_ = 0;
  bool stopping_ = false;
  std::atomic<bool> cancel_{false};
  std::vector<std::thread> threads_;
};

}  // namespace velmora
