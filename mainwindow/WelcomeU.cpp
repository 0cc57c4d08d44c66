#include "mainwindow/WelcomeU.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

TWelcomeForm::TWelcomeForm(const QString& StateFolder, QWidget* Parent) : TPersistentDialog(StateFolder, Parent) {
  setObjectName("WelcomeForm");
  setWindowTitle(QStringLiteral("Welcome to Velmora Duzev"));
  auto* layout = new QVBoxLayout(Body());
  const char* const texts[] = {
      "Welcome! Duzev turns folders of pictures into photo albums that you can show, print, put on the web or "
      "burn onto a CD.",
      "To begin, choose File > Create New Duzev (Ctrl+N), pick the pictures of your album and press "
      "\"Create New Duzev\".",
      "Help > Tutorial walks you through your first album in a few minutes; Help > Help Topics (F1) opens the "
      "help pages, and Help > Show Keyboard Shortcuts (Ctrl+K) lists the keys of the view you are in.",
  };
  int n = 1;
  for (const char* t : texts) {
    auto* label = new QLabel(QString::fromUtf8(t), Body());
    label->setObjectName("Label" + QString::number(n++));
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  layout->addStretch();
  OKButton()->setText(QStringLiteral("Let's start"));
  CancelButton()->setText(QStringLiteral("Close"));
  resize(460, 260);
  Finish();
  // The welcome is no option dialog opened beside the pointer from a menu: the program
  // opens it by itself, so it stands where the windows it opens stand, centred on the
  // main window.
  setAttribute(Qt::WA_Moved, false);
}

}  // namespace velmora
