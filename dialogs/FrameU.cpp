#include "dialogs/FrameU.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "dialogs/cpgroupbutton.h"
#include "foundations/PictureControls.h"

namespace velmora {

namespace {

constexpr int kPreviewWidth = 260;
constexpr int kPreviewHeight = 200;

// A small landscape, painted once: sky, sun, two hills and a lake.
TBitmap SamplePicture() {
  QImage image(TFrameForm::kSampleWidth, TFrameForm::kSampleHeight, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, image.height());
  sky.setColorAt(0, QColor(90, 150, 220));
  sky.setColorAt(1, QColor(220, 236, 250));
  p.fillRect(image.rect(), sky);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 214, 90));
  p.drawEllipse(QPointF(88, 24), 11, 11);
  p.setBrush(QColor(70, 130, 70));
  p.drawEllipse(QRectF(-40, 48, 130, 90));
  p.setBrush(QColor(46, 104, 56));
  p.drawEllipse(QRectF(50, 56, 120, 80));
  p.setBrush(QColor(60, 120, 170));
  p.drawRect(QRectF(0, 76, image.width(), 14));
  p.end();
  return TBitmap(image);
}

}  // namespace

// The preview area: the album background, the window colour where there is no picture.
class TFrameForm::Preview : public QWidget {
 public:
  Preview(const TBitmap& background, TColor windowColor, QWidget* parent)
      : QWidget(parent), background_(background), windowColor_(windowColor) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    if (background_.Empty()) {
      p.fillRect(e->rect(), ToQColor(windowColor_));
      return;
    }
    tiles_.Paint(p, e->rect(), QPoint(0, 0), background_.Image());
  }

 private:
  TBitmap background_;
  TColor windowColor_;
  TiledBackground tiles_;
};

TFrameForm::TFrameForm(const QString& stateFolder, const TBitmap& Background, TColor WindowColor,
                       TColorDialog* colorDialog, QWidget* parent)
    : TPersistentDialog(stateFolder, parent) {
  setObjectName("FrameForm");
  setWindowTitle("Frame Options");
  auto* columns = new QHBoxLayout(Body());
  columns->setContentsMargins(0, 0, 0, 0);

  auto* choices = new QVBoxLayout;
  auto* style = new QGroupBox("Framestyle", Body());
  auto* styles = new QVBoxLayout(style);
  RadioButton1 = new QRadioButton("Border", style);
  RadioButton1->setObjectName("RadioButton1");
  RadioButton1->setChecked(true);
  RadioButton2 = new QRadioButton("Shadow", style);
  RadioButton2->setObjectName("RadioButton2");
  RadioButton3 = new QRadioButton("No Frame", style);
  RadioButton3->setObjectName("RadioButton3");
  for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3}) styles->addWidget(b);
  choices->addWidget(style);

  choices->addWidget(new QLabel("Borderwidth [0.1 percent]: ", Body()));
  SpinEdit1 = new QSpinBox(Body());
  SpinEdit1->setObjectName("SpinEdit1");
  SpinEdit1->setRange(kMinBorderWidth, kMaxBorderWidth);
  SpinEdit1->setValue(kDefaultBorderWidth);
  choices->addWidget(SpinEdit1);

  auto* colourBox = new QWidget(Body());
  auto* colourRow = new QGridLayout(colourBox);
  colourRow->setContentsMargins(0, 0, 0, 0);
  BorderColorButton =
      AddColorButton(colourRow, 0, "BorderColorButton", "Bordercolor", RGBColor(251, 251, 250), colorDialog);
  colourRow->setColumnStretch(3, 1);
  choices->addWidget(colourBox);
  choices->addStretch(1);
  columns->addLayout(choices);

  Panel1 = new Preview(Background, WindowColor, Body());
  Panel1->setObjectName("Panel1");
  Panel1->setFixedSize(kPreviewWidth, kPreviewHeight);
  PictureBorder1 = new TPictureBorder(Panel1);
  PictureBorder1->setObjectName("PictureBorder1");
  // The shadow shows the background darkened, in register with the preview's tiling.
  PictureBorder1->SetBackBmp(Background.Empty() ? nullptr : &Background);
  PictureBorder1->ParentX = 0;
  PictureBorder1->ParentY = 0;
  Image1 = new TFocussedImage(Panel1);
  Image1->setObjectName("Image1");
  Image1->SetPicture(SamplePicture());
  Image1->setGeometry((kPreviewWidth - kSampleWidth) / 2, (kPreviewHeight - kSampleHeight) / 2, kSampleWidth,
                      kSampleHeight);
  columns->addWidget(Panel1, 0, Qt::AlignTop);

  // The shadow is drawn in the window's colour; a border in the colour chosen.
  shadowColor_ = WindowColor;
  for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3})
    connect(b, &QRadioButton::toggled, this, [this] { UpdatePreview(); });
  connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
  BorderColorButton->OnChangeColor = [this](TColorPickGroupButton*, TColor) { UpdatePreview(); };
  Finish();
  UpdatePreview();
}

int TFrameForm::FrameWidthFor(int BorderWidth, int SampleHeight) {
  if (BorderWidth <= 0 || SampleHeight <= 0) return 0;
  const qint64 tenthsOfPercent = qint64(BorderWidth) * SampleHeight;
  return int((tenthsOfPercent + 999) / 1000);
}

void TFrameForm::UpdatePreview() {
  const QRect sample = Image1->geometry();
  const int width = FrameWidthFor(SpinEdit1->value(), sample.height());
  PictureBorder1->SetFrameWidth(width);
  if (RadioButton3->isChecked()) {
    PictureBorder1->hide();
    return;
  }
  if (RadioButton2->isChecked()) {
    PictureBorder1->SetStyle(pbShadow);
    PictureBorder1->SetBorderColor(shadowColor_);
    PictureBorder1->setGeometry(sample.translated(width, width));
  } else {
    PictureBorder1->SetStyle(pbPlain);
    PictureBorder1->SetBorderColor(BorderColorButton->Color());
    PictureBorder1->setGeometry(sample.adjusted(-width, -width, width, width));
  }
  PictureBorder1->show();
  PictureBorder1->stackUnder(Image1);
  PictureBorder1->update();
}

void TFrameForm::showEvent(QShowEvent* e) {
  TPersistentDialog::showEvent(e);
  UpdatePreview();
}

}  // namespace velmora
