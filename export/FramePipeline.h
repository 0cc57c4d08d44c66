#pragma once
// Compresses frames on every core and hands the samples back in frame order. Only for
// compressors whose frames are independent (each sample made from its own frame alone).
// A frame handed in again unchanged (a held page) is compressed once and its sample
// repeated.
#include <QByteArray>
#include <QImage>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Compressors.h"

namespace velmora {

class FramePipeline {
 public:
  // Write(sample, copies) runs in the thread that calls Add and Drain.
  using WriteFunction = std::function<void(const CompressedSample& Sample, int Copies)>;
  FramePipeline(VideoCompressor& Compressor, WriteFunction Write, int Threads = 0);
  ~FramePipeline();
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  // Queues Frame (24- or 32-bit rows as the compressor expects); writes the samples that
  // are ready, and waits for the oldest when too many are under way. A compression error
  // of an earlier frame is thrown here.
  void Add(const QImage& Frame);
  // Writes everything still under way.
  void Drain();
  // Drops what is under way without writing it.
  void Abandon();
  // True while a frame under way still shares Frame's pixels. Once false, the caller may
  // draw into Frame again: the workers let go of frames under the lock this takes.
  bool InUse(const QImage& Frame);

 private:
  struct Job {
    QImage frame;
    qint64 key = 0;
    int copies = 1;
    bool done = false;
    CompressedSample sample;
    std::exception_ptr error;
  };
  void Work();
  void WriteReady(bool waitForAll, size_t keep);

  VideoCompressor& compressor_;
  WriteFunction write_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<std::shared_ptr<Job>> todo_, pending_;
  std::vector<std::thread> workers_;
  bool stop_ = false;
  size_t window_;
  qint64 lastKey_ = 0;
  CompressedSample last_;
  bool haveLast_ = false;
};

}  // namespace velmora
