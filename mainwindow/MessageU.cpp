#include "mainwindow/MessageU.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Application.h"

namespace velmora {

TMessageForm::TMessageForm(const QString& Text) : QDialog(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName("MessageForm");
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 16, 24, 16);
  MessageLabel = new QLabel(Text, this);
  MessageLabel->setObjectName("MessageLabel");
  MessageLabel->setAlignment(Qt::AlignCenter);
  QFont f = MessageLabel->font();
  f.setPointSize(f.pointSize() + 3);
  MessageLabel->setFont(f);
  layout->addWidget(MessageLabel);
}

QPointer<TMessageForm> TMessageForm::Create(const QString& Text, int Milliseconds) {
  auto* form = new TMessageForm(Text);
  form->adjustSize();
  if (const QWidget* over = QApplication::activeWindow())
    form->move(over->frameGeometry().center() - QPoint(form->width() / 2, form->height() / 2));
  form->show();
  // Painted before the caller's work goes on.
  ProcessMessages();
  QPointer<TMessageForm> shown(form);
  QTimer::singleShot(std::max(0, Milliseconds), form, &QWidget::close);
  return shown;
}

}  // namespace velmora
