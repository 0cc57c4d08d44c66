#pragma once
// The track bar of the volume controls: a slider that can do without a selection range
// and reports presses and releases of the mouse.
#include <QSlider>
#include <functional>

namespace velmora {

class TrrTrackBar : public QSlider {
  Q_OBJECT
 public:
  explicit TrrTrackBar(Qt::Orientation orientation, QWidget* parent = nullptr);

  // A slider never draws a selection range; the switch is kept for the callers that set it.
  bool EnableSelRange() const { return enableSelRange_; }
  void SetEnableSelRange(bool on) { enableSelRange_ = on; }

  int Position() const { return value(); }
  void SetPosition(int position) { setValue(position); }

  std::function<void(QMouseEvent*)> OnMouseDown;
  std::function<void(QMouseEvent*)> OnMouseUp;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool enableSelRange_ = true;
};

}  // namespace velmora
