#pragma once
// The popup shown while a long report is composed: a bar across half the screen, fed with
// the permille on an input, gone when the input ends.
#include <QByteArray>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QSocketNotifier;

namespace velmora::qel {

class ProgressPopup : public QWidget {
 public:
  // `input`: the descriptor the values come on, one a line. `under`: what the screen shows
  // where the bar goes, taken before it shows (none: nothing to give back).
  ProgressPopup(int input, QPixmap under);
  // Called once the input ended and the bar gave back what lay under it.
  std::function<void()> OnEnd;
  int Permille() const { return permille_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void ReadInput();

  int input_;
  QPixmap under_;
  QSocketNotifier* notifier_ = nullptr;
  QByteArray pending_;
  int permille_ = 0;
  bool ended_ = false;
};

}  // namespace velmora::qel
