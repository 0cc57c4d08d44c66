#pragma once
// What the windows need to know about the screen: its size, the desktop work area (the
// screen less panels and docks), the width of a vertical scroll bar and the pixels per
// inch that font sizes are measured against. Windows take a ScreenInfo at construction, so
// their sizing arithmetic runs the same headless as on any monitor.
#include <QRect>
#include <QSize>

namespace velmora {

class ScreenInfo {
 public:
  virtual ~ScreenInfo() = default;
  // The primary screen, whole.
  virtual QSize ScreenSize() const = 0;
  // The part of the screen that windows may cover; the whole screen when unknown.
  virtual QRect WorkArea() const = 0;
  virtual int ScrollBarWidth() const = 0;
  virtual int PixelsPerInch() const = 0;
};

// The primary screen as Qt reports it, the scroll bar width of the application's style.
// Without a screen (no GUI application), FixedScreenInfo's defaults stand in.
class QtScreenInfo final : public ScreenInfo {
 public:
  QSize ScreenSize() const override;
  QRect WorkArea() const override;
  int ScrollBarWidth() const override;
  int PixelsPerInch() const override;
};

// A screen with given measures, for tests and for reproducing a user's monitor.
class FixedScreenInfo final : public ScreenInfo {
 public:
  FixedScreenInfo() = default;
  FixedScreenInfo(QSize size, QRect workArea, int scrollBarWidth = 17, int pixelsPerInch = 96)
      : Size(size), Work(workArea), ScrollBar(scrollBarWidth), Dpi(pixelsPerInch) {}

  QSize Size{1280, 1024};
  QRect Work{0, 0, 1280, 994};
  int ScrollBar = 17;
  int Dpi = 96;

  QSize ScreenSize() const override { return Size; }
  QRect WorkArea() const override { return Work; }
  int ScrollBarWidth() const override { return ScrollBar; }
  int PixelsPerInch() const override { return Dpi; }
};

}  // namespace velmora
