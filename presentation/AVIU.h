#pragma once
// TAviDialog ("AVI-File Settings"): frame size and rate, the video compressor among those
// this machine can use for the frame size, the compression quality and an estimate of the
// file size. The arithmetic lives in free functions, tested without the window.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "dialogs/PersistentDialogU.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace velmora {

class Dialogs;
class TAviWriter_2;

struct AviFrameSize {
  const char* Item;
  int Width, Height;
};
const std::vector<AviFrameSize>& AviFrameSizes();
const QStringList& AviFrameRates();
// Milliseconds per frame of a rate item ("23.976 (NTSC Film)" -> 42): the text up to the
// first blank, read with "." as the decimal point whatever the locale; 0 when unreadable.
int FrameTimeOfRate(const QString& Item);
// The quality value of the quality box's index.
int AviQualityOfIndex(int Index);

struct AviEstimate {
  double Low = 0, High = 0;  // megabytes, sound included
  bool TooLarge = false;     // Low reaches 2 GB
  QString Text() const;      // " low -> high "
};
AviEstimate EstimateAviSize(int FrameWidth, int FrameHeight, int FrameTime, bool Compressed, int ShowTimeTotal,
                            int TransitionTimeTotal);
QString CodecAdvice(const QString& Code);

class TAviDialog : public TPersistentDialog {
  Q_OBJECT
 public:
  explicit TAviDialog(const QString& StateFolder = {}, Dialogs* UI = nullptr, QWidget* Parent = nullptr);
  ~TAviDialog() override;

  int ShowTimeTotal = 600000;
  int TransitionTimeTotal = 300000;
  int FrameTime = 50;
  int FrameWidth = 352;
  int FrameHeight = 240;

  void RefreshCodecs();
  void RadioGroup1Click();
  void ComboBox4Change();
  void ComboBox1Change();
  void UpdateEstimate();
  // The chosen compressor's code, empty for none.
  QString CodecFourCC() const;

  QComboBox* ComboBox1 = nullptr;  // compressor
  QComboBox* ComboBox2 = nullptr;  // quality
  QComboBox* ComboBox3 = nullptr;  // frame size
  QComboBox* ComboBox4 = nullptr;  // frame rate
  QLabel* Label9 = nullptr;        // estimate
  QPushButton* Button1 = nullptr;  // compressor settings
  QPushButton* Button2 = nullptr;  // compressor advice

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;

 private:
  Dialogs& ui_;
  std::unique_ptr<TAviWriter_2> AviWriter;
};

}  // namespace velmora
