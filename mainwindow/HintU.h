#pragma once
// THintForm: a small borderless window above all others, in the tool-tip colours, with
// one centred label: the size of a picture while it is being resized.
#include <QWidget>

class QLabel;

namespace velmora {

// "640x480".
QString SizeHintText(int Width, int Height);

class THintForm : public QWidget {
  Q_OBJECT
 public:
  explicit THintForm(QWidget* Parent = nullptr);

  // Shows the size with the window's top-left corner at GlobalPos.
  void ShowSize(QPoint GlobalPos, int Width, int Height);

  QLabel* Label1 = nullptr;
};

}  // namespace velmora
