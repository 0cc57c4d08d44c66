#pragma once
// TAboutFrame: the panel inside the about boxes: product name, version, the maker's notice,
// a link to the maker's web page, two pictures, and a line of credits that scrolls by
// from right to left, 1.5 pixels every 20 ms.
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <functional>
#include <QString>
#include <memory>

class QGroupBox;
class QTimer;

namespace velmora {

class Shell;
class TdfsVersionInfoResource;

// The maker's home page, the link of the about frame and the support window.
extern const char* const kMakerHomePage;
// The credits: the makers of the libraries the programs are built with.
extern const char* const kCreditsText;

// Where the credits line starts in its strip after Count steps: it enters at the panel's
// right edge and moves 1.5 pixels a step.
int MarqueeTextLeft(int PanelWidth, int Count);
// The next step's count: it grows by 1 while below the width of the credits text, then
// starts again at 0.
int MarqueeNextCount(int Count, int TextWidth);

// A label that runs OnClick when the left button is released over it: the links of the
// about frame and the support window.
class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  std::function<void()> OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* Event) override;
};

// A label's look as a link: blue, underlined, with the hand cursor.
void StyleAsLink(QLabel* Label);

// The program's picture (a photo album with a picture in it), Size x Size, drawn here.
QImage ProgramPicture(int Size);

class TAboutFrame : public QFrame {
  Q_OBJECT
 public:
  // Shell: where the link is opened; nullptr: the desktop.
  explicit TAboutFrame(QWidget* Parent = nullptr, Shell* Links = nullptr);
  ~TAboutFrame() override;

  void CommentsClick();
  // One step of the credits line.
  void Timer1Timer();
  int Count() const { return count_; }
  // The text the credits line draws: the credits and 20 blanks.
  QString MarqueeText() const { return marqueeText_; }

  QFrame* Panel2 = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* Copyright = nullptr;
  QLabel* Comments = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* Label2 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLabel* ProgramIcon = nullptr;
  TdfsVersionInfoResource* dfsVersionInfoResource1 = nullptr;
  QTimer* Timer1 = nullptr;
  // The strip the credits line is drawn in, at (2, 2) of Panel2.
  QWidget* MarqueeStrip = nullptr;

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void Arrange();
  std::unique_ptr<Shell> ownShell_;
  Shell* shell_;
  int count_ = 0;
  QString marqueeText_;
};

}  // namespace velmora
