#include "mainwindow/AboutU.h"

#include <QLabel>
#include <QPushButton>

#include "foundations/AboutF.h"

namespace velmora {

const char* const kTrellanVersion = "Trellan Version";

TAboutBox::TAboutBox(bool Viewer, Shell* Links, QWidget* Parent) : QDialog(Parent), viewer_(Viewer) {
  setObjectName("AboutBox");
  setWindowTitle(QStringLiteral("About"));
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  AboutFrame1 = new TAboutFrame(Panel1, Links);
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  if (Viewer) {
    setWindowFlag(Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(224, 225, 228));
    setPalette(colours);
    AboutFrame1->ProductName->setText(QStringLiteral("Velmora Trellan Album Viewer"));
  }
  setFixedSize(367, 286);
  Panel1->setGeometry(11, 11, 345, 230);
  AboutFrame1->setGeometry(0, 0, 345, 230);
  OKButton->setGeometry((367 - 90) / 2, 250, 90, 26);
}

void TAboutBox::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  FormShow();
}

void TAboutBox::FormShow() {
  if (!viewer_) return;
  AboutFrame1->Version->setText(QString::fromLatin1(kTrellanVersion));
  // Centred on the main window.
  if (QWidget* owner = parentWidget()) {
    const QRect around = owner->window()->frameGeometry();
    move(around.center() - QPoint(width() / 2, height() / 2));
  }
}

}  // namespace velmora
