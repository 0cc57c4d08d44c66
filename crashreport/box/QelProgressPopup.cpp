#include "crashreport/box/QelProgressPopup.h"

#include <QPainter>
#include <QSocketNotifier>

#include <algorithm>
#include <unistd.h>

namespace velmora::qel {

ProgressPopup::ProgressPopup(int input, QPixmap under) : input_(input), under_(std::move(under)) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  notifier_ = new QSocketNotifier(input_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadInput(); });
}

void ProgressPopup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (ended_) {
    p.drawPixmap(0, 0, under_);
    return;
  }
  const QPalette pal = palette();
  p.fillRect(rect(), pal.color(QPalette::Light));
  p.fillRect(rect().adjusted(1, 1, -1, -1), Qt::yellow);
  p.setPen(pal.color(QPalette::Shadow));
  p.drawLine(1, height() - 2, width() - 2, height() - 2);
  p.drawLine(width() - 2, 1, width() - 2, height() - 2);
  const QRect inner = rect().adjusted(4, 4, -4, -4);
  p.fillRect(inner, pal.color(QPalette::Button));
  QRect filled = inner;
  filled.setWidth(inner.width() * permille_ / 1000);
  p.fillRect(filled, pal.color(QPalette::ButtonText));
  const QString text = QStringLiteral("%1%").arg((permille_ + 5) / 10);
  p.setPen(pal.color(QPalette::ButtonText));
  p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, text);
  p.setClipRect(filled);
  p.setPen(pal.color(QPalette::HighlightedText));
  p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, text);
}

void ProgressPopup::ReadInput() {
  char buffer[256];
  const ssize_t n = read(input_, buffer, sizeof buffer);
  if (n <= 0) {
    notifier_->setEnabled(false);
    // The windows under the bar are the failed program's, which stands still and cannot
    // draw them again; the display keeps what a window last showed where no other draws.
    // So the bar shows what lay under it before it goes, or it would stay on them.
    if (!under_.isNull()) {
      ended_ = true;
      if (isVisible()) repaint();
    }
    if (OnEnd) OnEnd();
    return;
  }
  pending_.append(buffer, n);
  int value = -1;
  for (qsizetype nl = pending_.indexOf('\n'); nl >= 0; nl = pending_.indexOf('\n')) {
    value = pending_.left(nl).toInt();
    pending_.remove(0, nl + 1);
  }
  if (value >= 0 && value != permille_) {
    permille_ = std::clamp(value, 0, 1000);
    update();
  }
}

}  // namespace velmora::qel
