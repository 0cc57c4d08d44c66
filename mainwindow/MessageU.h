#pragma once
// TMessageForm: a short notice that closes itself after a set time ("Just a sec").
//
// The notice is shown at once and freed by a timer: the caller goes on with its work
// while it shows, instead of the whole program standing still for the time.
#include <QDialog>
#include <QPointer>

class QLabel;

namespace velmora {

class TMessageForm : public QDialog {
  Q_OBJECT
 public:
  // Shows Text for Milliseconds, centred on the active window; the notice frees itself.
  static QPointer<TMessageForm> Create(const QString& Text, int Milliseconds);

  QLabel* MessageLabel = nullptr;

 private:
  explicit TMessageForm(const QString& Text);
};

}  // namespace velmora
