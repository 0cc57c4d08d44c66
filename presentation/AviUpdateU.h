#pragma once
// TAviUpdateForm ("AVI-Writer Progress"): the progress window of a running video export,
// top-right on the screen, updated by WM_AVIPROGRESS messages the export thread posts.
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace velmora {

class TAviUpdateForm : public QWidget {
  Q_OBJECT
 public:
  explicit TAviUpdateForm(QWidget* Parent = nullptr);

  QLabel* Label1 = nullptr;  // the file's name
  QLabel* Label2 = nullptr;  // what the export does
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* Button1 = nullptr;  // Cancel
  std::function<void()> OnCancel;

 protected:
  bool event(QEvent* e) override;
};

}  // namespace velmora
