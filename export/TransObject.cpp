#include "export/TransObject.h"

#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "export/AviWriter_2.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/Resample.h"
#include "foundations/Transitions.h"
#include "platform/Clock.h"
#include "platform/Rounding.h"

namespace velmora {

namespace {

// Copies the part of rectangle (x, y, w, h) that lies inside both 24-bit bitmaps.
void CopyRect(const TBitmap& from, TBitmap& to, int x, int y, int w, int h) {
  const int l = std::max(x, 0), t = std::max(y, 0);
  const int r = std::min({x + w, from.Width(), to.Width()}), b = std::min({y + h, from.Height(), to.Height()});
  if (r <= l || b <= t) return;
  for (int row = t; row < b; ++row)
    std::memcpy(to.ScanLine(row) + size_t(l) * 3, from.ScanLine(row) + size_t(l) * 3, size_t(r - l) * 3);
}

void CopyAll(const TBitmap& from, TBitmap& to) { CopyRect(from, to, 0, 0, from.Width(), from.Height()); }

TBitmap* Copy24(const TBitmap& b) {
  auto* c = new TBitmap(b);
  c->SetPixelFormat(pf24bit);
  return c;
}

}  // namespace

TTransObject::TTransObject() = default;
TTransObject::~TTransObject() = default;

void TTransObject::SetTime(int Milliseconds) {
  if (Milliseconds <= 0) throw ETransError("Transition time must be positive");
  time_ = Milliseconds;
  invTime_ = 1.0 / Milliseconds;
}

void TTransObject::Init(TBitmap* ASource, TBitmap* ATarget) {
  if (ASource->Width() != ATarget->Width() || ASource->Height() != ATarget->Height())
    throw ETransError("Source and Target must have same dimensions.");
  {
    std::lock_guard<TBitmap> lock(*ASource);
    Source.reset(Copy24(*ASource));
  }
  {
    std::lock_guard<TBitmap> lock(*ATarget);
    Target.reset(Copy24(*ATarget));
  }
  Work = std::make_unique<TBitmap>(ASource->Width(), ASource->Height(), pf24bit);
}

void TTransObject::Done() {
  Source.reset();
  Target.reset();
  Work.reset();
}

void TTransObject::RenderToWriter(TAviWriter_2& Writer, TBitmap* ASource, TBitmap* ATarget, int FrameWidth,
                                  int FrameHeight) {
  Init(ASource, ATarget);
  try {
    for (int t = 0; t < time_ && !Writer.Aborted; t += Writer.FrameTime) {
      // Gives the GUI thread its turn between frames. A fixed pause here would cost a
      // second of export time for every hundred transition frames; the export thread
      // runs at a lower priority, so a zero-length sleep (a yield) is enough.
      DefaultSleeper().Sleep(0);
      if (DrawsWholeFrame() && !Work->Image().isDetached()) {
        // The writer still holds the last frame: draw into a buffer nobody holds instead of
        // having the pixels copied away from under it.
        auto free = std::find_if(spare_.begin(), spare_.end(), [](TBitmap& b) { return b.Image().isDetached(); });
        if (free == spare_.end()) {
          spare_.emplace_back(Work->Width(), Work->Height(), Work->PixelFormat());
          free = spare_.end() - 1;
        }
        std::swap(*Work, *free);
      }
      Render(t);
      TBitmap frame;
      // Resampling to the picture's own size gives the same pixels; skip the work.
      if (Work->Width() == FrameWidth && Work->Height() == FrameHeight) {
        // Shared, not copied: the writer takes 24- and 32-bit frames.
        frame = *Work;
      } else {
        ResizeBitmap(FrameWidth, FrameHeight, Work.get(), &frame);
      }
      Writer.AddFrame(&frame);
    }
  } catch (...) {
    spare_.clear();
    Done();
    throw;
  }
  spare_.clear();
  Done();
}

void TNoneObject::Render(int) { CopyAll(*Target, *Work); }

void TTopBottomObject::Render(int t) {
  CopyAll(*Source, *Work);
  CopyRect(*Target, *Work, 0, 0, W(), Round(H() * P(t)));
}

void TBottomTopObject::Render(int t) {
  CopyAll(*Source, *Work);
  const int y = Round(H() * (1 - P(t)));
  CopyRect(*Target, *Work, 0, y, W(), H() - y);
}

void TRightLeftObject::Render(int t) {
  CopyAll(*Source, *Work);
  const int x = Round(W() * (1 - P(t)));
  CopyRect(*Target, *Work, x, 0, W() - x, H());
}

void TLeftRightObject::Render(int t) {
  CopyAll(*Source, *Work);
  CopyRect(*Target, *Work, 0, 0, Round(W() * P(t)), H());
}

void TFadeObject::Init(TBitmap* ASource, TBitmap* ATarget) {
  TTransObject::Init(ASource, ATarget);
  if (UseMMX) {
    Source->SetPixelFormat(pf32bit);
    Target->SetPixelFormat(pf32bit);
    Work->SetPixelFormat(pf32bit);
  }
}

void TFadeObject::Render(int t) {
  const int w = Round(255 * InvTime() * std::max(Time() - t, 0));
  // The ends are the pictures themselves (the shift form's weight 255 is not quite Source).
  const TBitmap& from = w >= 255 ? *Source : *Target;
  if (w >= 255 || w <= 0) {
    std::memcpy(Work->ScanLine(0), from.ScanLine(0), size_t(Work->ImageSize()));
  } else {
    BlendProc(Source.get(), Target.get(), Work.get(), w, 0, 0, 0, 0, W(), H());
  }
}

// One frame of the random pieces: the whole Target in the last 100 ms, else pieces that
// draw above the threshold; Work keeps what earlier frames copied.
static void RandomPiecesFrame(TTransObject& o, int t, bool blocks, double threshold) {
  if (t > o.Time() - 100) CopyAll(*o.Target, *o.Work);
  else detail::CopyRandomPieces(DefaultRng(), *o.Work, *o.Target, blocks, threshold);
}

void TRandomPixObject::Init(TBitmap* ASource, TBitmap* ATarget) {
  TTransObject::Init(ASource, ATarget);
  CopyAll(*Source, *Work);
}

void TRandomPixObject::Render(int t) {
  const double p = P(t);
  RandomPiecesFrame(*this, t, false, 0.99 - 0.5 * p * p);
}

void TRandomBlocksObject::Init(TBitmap* ASource, TBitmap* ATarget) {
  TTransObject::Init(ASource, ATarget);
  CopyAll(*Source, *Work);
}

void TRandomBlocksObject::Render(int t) {
  const double p = P(t);
  RandomPiecesFrame(*this, t, true, 0.998 - 0.4444444444444444 * p * p);
}

void TRectOutObject::Render(int t) {
  CopyAll(*Source, *Work);
  const int w = Round(W() * P(t) * 0.5), h = Round(H() * P(t) * 0.5);
  CopyRect(*Target, *Work, W() / 2 - w, H() / 2 - h, 2 * w, 2 * h);
}

void TRectInObject::Render(int t) {
  CopyAll(*Target, *Work);
  const int w = Round(W() * (1 - P(t)) * 0.5), h = Round(H() * (1 - P(t)) * 0.5);
  CopyRect(*Source, *Work, W() / 2 - w, H() / 2 - h, 2 * w, 2 * h);
}

void TPaintDropObject::Init(TBitmap* ASource, TBitmap* ATarget) {
  TTransObject::Init(ASource, ATarget);
  Rng& rng = DefaultRng();
  CentreX = rng.Random(W());
  CentreY = rng.Random(H());
  Radius = std::sqrt(detail::LargestSquaredCornerDistance(CentreX, CentreY, W(), H()));
  CopyAll(*Source, *Work);
}

void TPaintDropObject::Render(int t) {
  const int r = Round(double(t * Radius * InvTime()));
  if (r <= 0) return;
  const QRegion drop = QRegion(CentreX - r, CentreY - r, 2 * r, 2 * r, QRegion::Ellipse) & QRect(0, 0, W(), H());
  for (const QRect& part : drop) CopyRect(*Target, *Work, part.x(), part.y(), part.width(), part.height());
}

void TSpotFadeObject::Init(TBitmap* ASource, TBitmap* ATarget) {
  TTransObject::Init(ASource, ATarget);
  Rng& rng = DefaultRng();
  CentreX = W() / 4 + rng.Random(2 * (W() / 4) + 1);
  CentreY = H() / 4 + rng.Random(2 * (H() / 4) + 1);
  const double f = 1 / std::sqrt(std::sqrt(detail::LargestSquaredCornerDistance(CentreX, CentreY, W(), H())));
  auto entry = [f](int d) { return uint8_t(std::clamp(Round(std::sqrt(double(std::abs(d))) * f * 120), 0, 120)); };
  RowTable.resize(size_t(H()));
  ColumnTable.resize(size_t(W()));
  for (int y = 0; y < H(); ++y) RowTable[size_t(y)] = entry(y - CentreY);
  for (int x = 0; x < W(); ++x) ColumnTable[size_t(x)] = entry(x - CentreX);
}

void TSpotFadeObject::Render(int t) {
  const int level = std::clamp(Round(287 * InvTime() * t), 0, SpotMaskLevels - 1);
  MaskBlendProc(Source.get(), Target.get(), Work.get(), level, ColumnTable, RowTable);
}

void TZoomFadeObject::Init(TBitmap* ASource, TBitmap* ATarget) {
  TTransObject::Init(ASource, ATarget);
  const int w = W(), h = H();
  Rng& rng = DefaultRng();
  const int ax = (w * 5) / 16 + 2, ay = (h * 5) / 16 + 2;
  x1 = rng.Random(w - 2 * ax + 1) + ax;
  y1 = rng.Random(h - 2 * ay + 1) + ay;
  x2 = ax + rng.Random(w - 2 * ax + 1);
  y2 = ay + rng.Random(h - 2 * ay + 1);
  const float s = float((1.2 * w + 400) / w);
  const int BW = Round(w * double(s)), BH = Round(double(s) * h);
  BigSource = std::make_unique<TBitmap>();
  BigTarget = std::make_unique<TBitmap>();
  ResizeBitmap(BW, BH, Source.get(), BigSource.get());
  ResizeBitmap(BW, BH, Target.get(), BigTarget.get());
  ZoomWork = std::make_unique<TBitmap>(BW, BH, pf24bit);
  WinW = BW * 0.625;
  WinH = BH * 0.625;
  X1 = double(s) * x1 - BW * 0.3125;
  Y1 = double(s) * y1 - BH * 0.3125;
  X2 = double(s) * x2 - BW * 0.3125;
  Y2 = double(s) * y2 - BH * 0.3125;
}

void TZoomFadeObject::Done() {
  BigSource.reset();
  BigTarget.reset();
  ZoomWork.reset();
  TTransObject::Done();
}

void TZoomFadeObject::Render(int t) {
  const int BW = BigSource->Width(), BH = BigSource->Height();
  const int c = (Time() * 6) / 9, time3 = (Time() * 3) / 9;
  QPainter painter(&Work->Image());
  const QRect whole(0, 0, W(), H());
  if (t <= c) {
    const double e = c < 1 ? 1 : 1.0 / c;
    const double r = (c - t) * e;
    const int weight = Trunc(std::sqrt((3 - r * r) * (r * 0.5)) * 255);
    const double u = r * r * 2 * (1.5 - r);
    const int width = Round(BW * u + WinW * (1 - u)), height = Round(BH * u + WinH * (1 - u));
    const double v = (r - 1) * (r - 1);
    BlendProc(BigSource.get(), BigTarget.get(), ZoomWork.get(), std::clamp(weight, 0, 255), Round(X1 * v),
              Round(X2 * v), Round(Y1 * v), Round(Y2 * v), width, height);
    DrawScaled(painter, whole, ZoomWork.get(), QRect(0, 0, width, height), true);
  } else {
    const double d = time3 < 1 ? 1 : 1.0 / time3;
    double g = 1 - (Time() - t) * d;
    g = g * g * 2 * (1.5 - g);
    const QRect rect(Round((1 - g) * X2), Round((1 - g) * Y2), Round(BW * g + (1 - g) * WinW),
                     Round(BH * g + (1 - g) * WinH));
    DrawScaled(painter, whole, BigTarget.get(), rect, true);
  }
}

std::unique_ptr<TTransObject> MakeTransObject(TTransitions Kind) {
  switch (Kind) {
    case trTopBottom: return std::make_unique<TTopBottomObject>();
    case trBottomTop: return std::make_unique<TBottomTopObject>();
    case trRightLeft: return std::make_unique<TRightLeftObject>();
    case trLeftRight: return std::make_unique<TLeftRightObject>();
    case trFade: return std::make_unique<TFadeObject>();
    case trRandomPix: return std::make_unique<TRandomPixObject>();
    case trRandomBlocks: return std::make_unique<TRandomBlocksObject>();
    case trRectOut: return std::make_unique<TRectOutObject>();
    case trRectIn: return std::make_unique<TRectInObject>();
    case trPaintDrop: return std::make_unique<TPaintDropObject>();
    case trSpotFade: return std::make_unique<TSpotFadeObject>();
    case trZoomFade: return std::make_unique<TZoomFadeObject>();
    default: return std::make_unique<TNoneObject>();
  }
}

}  // namespace velmora
