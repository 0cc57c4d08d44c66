#pragma once
// Pictures read small for thumbnails. A thumbnail worker needs a few hundred rows of a
// picture, and a 12000 x 12000 PNG decoded whole takes most of a gigabyte and several
// seconds that nobody can interrupt. ReadPictureReduced takes what each reader offers:
// JPEG decodes at 1/2, 1/4 or 1/8; PNG and strip TIFF are read row by row and averaged
// down as they come, so they need a few rows of memory and stop within a row when the
// caller no longer wants them. The rest are decoded whole, but only within a memory
// budget shared by every thumbnail worker of the process, so that several of them never
// hold several giant pictures at once.
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "foundations/PictureFormats.h"
#include "platform/Bitmap.h"

namespace velmora {

// Thrown when the caller's Cancelled said stop before the picture was read.
class EDecodeCancelled : public EPictureError {
 public:
  using EPictureError::EPictureError;
};

// The bytes a set of decodes may hold at once. A decode that costs more than the whole
// budget is let in only when nothing else is in flight, so it runs alone; lock order: the
// budget's lock is taken alone.
class DecodeBudget {
 public:
  explicit DecodeBudget(qint64 Bytes) : bytes_(Bytes) {}

  // Whether a decode of Cost fits beside InFlight under a budget of Bytes.
  static bool Admits(qint64 Bytes, qint64 InFlight, qint64 Cost);

  // Waits until Cost fits; false (nothing taken) when Cancelled says stop first. On a
  // thread that holds a DecodeAdmission of this budget it is let in at once: an admitted
  // worker never waits while holding its admission.
  bool Acquire(qint64 Cost, const std::function<bool()>& Cancelled);
  void Release(qint64 Cost);
  qint64 InFlight() const;
  // Decodes waiting in Acquire just now.
  int Waiting() const;
  qint64 Bytes() const { return bytes_; }

  // The budget of every thumbnail worker of the process.
  static DecodeBudget& Shared();

 private:
  const qint64 bytes_;
  mutable std::mutex lock_;
  std::condition_variable freed_;
  qint64 inFlight_ = 0;
  int waiting_ = 0;
};

// Holds Cost of Budget for as long as it lives: a worker that decodes a picture takes
// the decode's whole cost through it first, so that however many workers run, the
// pictures they hold at once stay within the budget; the readers it calls then take their
// own shares without waiting. Taken() is false (nothing held) when Cancelled said stop
// before the cost fitted. Made and ended on one thread.
class DecodeAdmission {
 public:
  explicit DecodeAdmission(qint64 Cost, const std::function<bool()>& Cancelled = {},
                           DecodeBudget& Budget = DecodeBudget::Shared());
  ~DecodeAdmission();
  DecodeAdmission(const DecodeAdmission&) = delete;
  DecodeAdmission& operator=(const DecodeAdmission&) = delete;
  bool Taken() const { return taken_; }

 private:
  DecodeBudget& budget_;
  const qint64 cost_;
  const bool taken_;
};

// The integer step by which a picture Height rows high is reduced so that it keeps at
// least WantedHeight rows (1 when it has no more than that).
int ReductionStep(int Height, int WantedHeight);

// Reads the picture at path reduced towards WantedHeight rows into out (24 bits): JPEG at
// the largest of 1/2, 1/4, 1/8 that keeps WantedHeight rows; every other format averaged
// down by ReductionStep to (width / step) x (height / step) (at least 1 x 1). width and
// height are the picture's own size, fileSize the file's. Cancelled (may be empty) is
// asked between rows and while waiting for the budget. Throws EDecodeCancelled when it
// said stop, EPictureError as ReadPicture does for everything else.
void ReadPictureReduced(const QString& path, int WantedHeight, TBitmap& out, int& width, int& height,
                        qint64& fileSize, const std::function<bool()>& Cancelled = {},
                        DecodeBudget& Budget = DecodeBudget::Shared());

}  // namespace velmora
