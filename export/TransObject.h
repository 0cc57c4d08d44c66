#pragma once
// The page transitions of the video export, drawn frame by frame at given times: one
// renderer class per transition kind. A renderer is given the old page (Source) and the
// new one (Target) of equal size and draws the state at time t (0 <= t < Time) into Work;
// RenderToWriter drives it at the video's frame times and hands every frame to the writer.
//
// The renderers that keep state between frames (paint drop, random pixels, random blocks)
// expect increasing t from 0, as RenderToWriter gives. Random numbers come from the
// process's random source (DefaultRng), so tests can script them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundations/TransitionTypes.h"
#include "foundations/Transitions.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"

namespace velmora {

class TAviWriter_2;

class ETransError : public Exception {
 public:
  using Exception::Exception;
};

using TDistArray = std::vector<uint8_t>;

class TTransObject {
 public:
  TTransObject();
  virtual ~TTransObject();
  TTransObject(const TTransObject&) = delete;
  TTransObject& operator=(const TTransObject&) = delete;

  void SetTime(int Milliseconds);
  int Time() const { return time_; }
  double InvTime() const { return invTime_; }

  virtual void Init(TBitmap* ASource, TBitmap* ATarget);
  virtual void Done();
  virtual void Render(int t) = 0;
  // True when Render draws every pixel of Work from Source and Target alone, so a frame
  // may be drawn into any buffer of Work's size and format.
  virtual bool DrawsWholeFrame() const { return false; }
  void RenderToWriter(TAviWriter_2& Writer, TBitmap* ASource, TBitmap* ATarget, int FrameWidth, int FrameHeight);

  std::unique_ptr<TBitmap> Source, Target, Work;

 protected:
  int W() const { return Source->Width(); }
  int H() const { return Source->Height(); }
  double P(int t) const { return t * invTime_; }

 private:
  int time_ = 8000;
  double invTime_ = 1.0 / 8000;
  // Buffers of Work's size that RenderToWriter draws whole frames into while the writer
  // still holds the frames before (its compressors run behind): no frame is copied or
  // allocated anew.
  std::vector<TBitmap> spare_;
};

class TNoneObject : public TTransObject {
 public:
  void Render(int t) override;
};
class TTopBottomObject : public TTransObject {
 public:
  void Render(int t) override;
};
class TBottomTopObject : public TTransObject {
 public:
  void Render(int t) override;
};
class TRightLeftObject : public TTransObject {
 public:
  void Render(int t) override;
};
class TLeftRightObject : public TTransObject {
 public:
  void Render(int t) override;
};
class TFadeObject : public TTransObject {
 public:
  // Works on 32-bit pixels where the vector code runs (the frames compressors take); the
  // values are the table blend's in any case.
  void Init(TBitmap* ASource, TBitmap* ATarget) override;
  void Render(int t) override;
  bool DrawsWholeFrame() const override { return true; }
};
class TRandomPixObject : public TTransObject {
 public:
  void Init(TBitmap* ASource, TBitmap* ATarget) override;
  void Render(int t) override;
};
class TRandomBlocksObject : public TTransObject {
 public:
  void Init(TBitmap* ASource, TBitmap* ATarget) override;
  void Render(int t) override;
};
class TRectOutObject : public TTransObject {
 public:
  void Render(int t) override;
};
class TRectInObject : public TTransObject {
 public:
  void Render(int t) override;
};
class TPaintDropObject : public TTransObject {
 public:
  void Init(TBitmap* ASource, TBitmap* ATarget) override;
  void Render(int t) override;
  int CentreX = 0, CentreY = 0;
  long double Radius = 0;
};
class TSpotFadeObject : public TTransObject {
 public:
  void Init(TBitmap* ASource, TBitmap* ATarget) override;
  void Render(int t) override;
  int CentreX = 0, CentreY = 0;
  TDistArray RowTable, ColumnTable;
};
class TZoomFadeObject : public TTransObject {
 public:
  void Init(TBitmap* ASource, TBitmap* ATarget) override;
  void Done() override;
  void Render(int t) override;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double WinW = 0, WinH = 0, X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  std::unique_ptr<TBitmap> BigSource, BigTarget, ZoomWork;
};

namespace detail {
// The fades' blend: per byte T[Weight][a] + T[255 - Weight][b] of the blend table, the
// ends (Weight 255 and 0) the pictures themselves. The vector code multiplies each byte by
// a 16-bit fraction that truncates as the table row does, so it gives the table's bytes.
// Code: which code runs (BlendCode::Plain: the table itself).
// Per weight 1..254, the fraction M with (j x M) >> 16 = T[weight][j] for every byte j
// (0: none found, the table is used).
const std::array<uint16_t, 256>& FadeMultipliers();
// One row of Bytes bytes; Opaque: 32-bit pixels, whose fourth byte is set to 255.
void FadeRow(BlendCode Code, const uint8_t* a, const uint8_t* b, uint8_t* d, size_t Bytes, int Weight, bool Opaque);
// Dest(x, y) = the blend of A(AX + x, AY + y) and B(BX + x, BY + y), for 24- or 32-bit
// bitmaps of one format (others go through the table form).
void FadeBitmaps(BlendCode Code, TBitmap* A, TBitmap* B, TBitmap* Dest, int Weight, int AX, int BX, int AY, int BY,
                 int Width, int Height);
}  // namespace detail

// A renderer of Kind (any other value gives the none renderer).
std::unique_ptr<TTransObject> MakeTransObject(TTransitions Kind);

}  // namespace velmora
