#pragma once
// TBitmap: the bitmap every routine of the suite hands around. It is a QImage in one of
// three layouts (DESIGN.md): 24 bits = Format_BGR888 (blue, green, red bytes, rows padded
// to 4 bytes, top-down), 32 bits = Format_RGB32 (B, G, R, X bytes in memory), 8 bits =
// Format_Indexed8 with a palette (grey unless set). Usable from worker threads; never a
// QPixmap. Lock/Unlock guard a bitmap shared between a worker and the painting thread.
#include <QImage>
#include <functional>
#include <mutex>

namespace velmora {

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height, TPixelFormat format = pf24bit);
  // Adopts an image; formats other than the three above are converted to 24 bits.
  explicit TBitmap(const QImage& image);
  TBitmap(const TBitmap& other) : image_(other.image_) {}
  TBitmap& operator=(const TBitmap& other);

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  bool Empty() const { return image_.isNull() || image_.width() == 0 || image_.height() == 0; }
  TPixelFormat PixelFormat() const;

  // Converts the pixels like the framework did: to 24 or 32 bits exactly, to 8 bits as grey.
  void SetPixelFormat(TPixelFormat format);
  // Resizing keeps the overlapping top-left pixels; new pixels are white.
  void SetSize(int width, int height);
  void SetWidth(int width) { SetSize(width, Height()); }
  void SetHeight(int height) { SetSize(Width(), height); }

  uchar* ScanLine(int y);
  const uchar* ScanLine(int y) const;
  int BytesPerLine() const { return int(image_.bytesPerLine()); }
  // Bytes of all rows with their padding, as a device-independent bitmap holds them.
  qsizetype ImageSize() const { return image_.sizeInBytes(); }

  QImage& Image() { return image_; }
  const QImage& Image() const { return image_; }
  void Assign(const TBitmap& other) { *this = other; }
  void Clear() { image_ = QImage(); }
  // Fills the whole bitmap with one colour (0x00BBGGRR).
  void Fill(int bgrColor);

  // Change notification, fired by routines that write pixels ("marked changed").
  std::function<void()> OnChange;
  void Changed() { if (OnChange) OnChange(); }

  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  bool TryLock() { return lock_.try_lock(); }
  // So std::lock_guard<TBitmap> can hold the lock.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  static QImage::Format QtFormat(TPixelFormat format);

 private:
  QImage image_;
  std::recursive_mutex lock_;
};

// The grey palette of 8-bit bitmaps (index i = grey i).
const QList<QRgb>& GreyPalette();

}  // namespace velmora
