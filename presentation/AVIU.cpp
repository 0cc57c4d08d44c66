#include "presentation/AVIU.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "export/AviWriter_2.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Rounding.h"

namespace velmora {

const std::vector<AviFrameSize>& AviFrameSizes() {
  static const std::vector<AviFrameSize> sizes = {
      {"352 x 240 (VCD NTSC format)", 352, 240},
      {"352 x 288 (VCD PAL format)", 352, 288},
      {"480 x 480 (SVCD NTSC format)", 480, 480},
      {"480 x 576 (SVCD PAL format)", 480, 576},
      {"600 x 400 (DVD NTSC)", 600, 400},
      {"636 x 424 (DVD NTSC not all codecs support it)", 636, 424},
      {"600 x 480 (DVD PAL)", 600, 480},
      {"640 x 512 (DVD PAL not all codecs support it)", 640, 512},
      {"208 x 156", 208, 156},
      {"304 x 228", 304, 228},
      {"400 x 300", 400, 300},
      {"496 x 372", 496, 372},
      {"592 x 444", 592, 444},
      {"640 x 480 (not all codecs support it) ", 640, 480},
  };
  return sizes;
}

const QStringList& AviFrameRates() {
  static const QStringList rates = {"15", "16", "18", "20", "22", "23.976 (NTSC Film)",
                                    "24", "25 (PAL)", "26", "28", "29.97 (NTSC)", "30"};
  return rates;
}

int FrameTimeOfRate(const QString& Item) {
  // QString::toDouble reads the C locale's "." always: a German desktop gets 42 too.
  bool ok = false;
  const double rate = Item.section(' ', 0, 0).toDouble(&ok);
  if (!ok || rate <= 0) return 0;
  return Round(1000.0 / rate);
}

int AviQualityOfIndex(int Index) {
  switch (Index) {
    case 0: return 10000;
    case 1: return 9000;
    case 2: return 8000;
    case 3: return 6000;
    case 4: return 4000;
    default: return 8000;
  }
}

QString AviEstimate::Text() const {
  return " " + QString::number(Low, 'f', 2) + " -> " + QString::number(High, 'f', 2) + " ";
}

AviEstimate EstimateAviSize(int FrameWidth, int FrameHeight, int FrameTime, bool Compressed, int ShowTimeTotal,
                            int TransitionTimeTotal) {
  AviEstimate e;
  const double v = FrameTime > 0 ? FrameHeight * 0.00000011920928955078125 * FrameWidth / FrameTime * 24 *
                                       double(TransitionTimeTotal)
                                 : 0;
  const double a = ShowTimeTotal * 0.000157928466796875;
  e.Low = (Compressed ? 0.05 * v : v) + a;
  e.High = (Compressed ? 0.5 * v : v) + a;
  e.TooLarge = e.Low >= 2048;
  return e;
}

QString CodecAdvice(const QString& Code) {
  const QString c = Code.toUpper();
  QString text = "No info available.";
  if (c.isEmpty())
    text = "Using no compression ensures the highest quality, but can lead to huge file sizes. You need to have "
           "enough disk space. Moreover, file sizes of more than 2 Gigabytes cannot be written. Frame sizes of more "
           "than 600 pixels might not be supported.";
  if (c == "CVID") text = "Cinepak codec, a bit aged. Very slow, and not all that nice.";
  if (c.left(2) == "IV") text = "Intel (Indeo) codec, no user experience. Try it.";
  if (c == "IV32") text = "Intel codec v.32. I find it somewhat lacking in quality, but try it.";
  if (c == "IV41") text = "Intel codec, gives OK results at very high quality setting. A bit slow.";
  if (c == "IV50") text = "Intel/Indeo codec with very decent results at high quality setting.";
  if (c == "IYUV" || c == "IYU9") text = "Encodes in a special color format, doesn't compress.";
  if (c == "MSVC" || c == "CRAM" || c == "WHAM")
    text = "Microsoft Video 1, a bit aged. Unless run with a quality setting of \"very high\" or \"highest\", the "
           "results are questionable, if run at those settings, it doesn't compress very much.";
  if (c == "DIVX" || c == "DX50")
    text = "Open or Pro DivX codec. Supports frame size 640x480. For optimal quality change the default settings: "
           "Click on \"Advanced Codec Settings\". On the first page choose \"1 pass encoding\" and set \"Encoding "
           "bitrate\" to at least 8000. On the second page set \"Max Keyframe interval\" to 4.";
  if (c == "MJPG" || c == "DMB1" || c == "LEAD")
    text = "MJpeg compression. Frame size up to 640x480 likely supported. All versions I tried work very nicely, but "
           "results might vary according to the particular codec developer. Click on 'Advanced Codec Settings' if "
           "you want to tweak for your particular system and quality preference.";
  if (c == "XVID")
    text = "Open XVID codec. Similar to DivX, but better IMO, it can be as nice as a commercial MJpeg codec, but "
           "seems to have a few bugs left. For optimal quality change the default settings: Click on \"Advanced "
           "Codec Settings\". Choose \"1 Pass CBR\" and set \"Bitrate\" to at least 8000. Click on \"Advanced "
           "Options\". Set \"Max I-Frame Interval\" to 4, choose MPEG or (better if available) \"New Modulated HQ\" "
           "for \"Quantization\". Choose \"Medium-3\" for \"Motion Search\". Do *not* check \"QuarterPel\".A frame "
           "size larger than 600 pixels doesn't seem to work.";
  return text;
}

TAviDialog::TAviDialog(const QString& StateFolder, Dialogs* UI, QWidget* Parent)
    : TPersistentDialog(StateFolder, Parent), ui_(UI ? *UI : CurrentDialogs()),
      AviWriter(std::make_unique<TAviWriter_2>()) {
  setWindowTitle("AVI-File Settings");
  AviWriter->Width = 128;
  AviWriter->Height = 96;
  AviWriter->FrameTime = 1000;
  auto* body = new QVBoxLayout(Body());

  auto* sizeGroup = new QGroupBox("Frame Size and Rate", Body());
  auto* sizeLayout = new QFormLayout(sizeGroup);
  auto* advice2 = new QLabel(
      "The first eight size settings are suitable if you ultimately want to burn the movie to a VCD, SVCD or DVD. "
      "The resulting avi might look squished, that is, so it will look right when seen on TV. For avis serving as "
      "input for a CD/DVD authoring application, you should choose the right frame rate. For input to an "
      "mpg-encoder 24 FPS is fine.",
      sizeGroup);
  advice2->setWordWrap(true);
  sizeLayout->addRow(advice2);
  ComboBox3 = new QComboBox(sizeGroup);
  ComboBox3->setObjectName("ComboBox3");
  for (const AviFrameSize& s : AviFrameSizes()) ComboBox3->addItem(s.Item);
  sizeLayout->addRow("Frame Width x Height", ComboBox3);
  ComboBox4 = new QComboBox(sizeGroup);
  ComboBox4->setObjectName("ComboBox4");
  ComboBox4->addItems(AviFrameRates());
  ComboBox4->setCurrentIndex(6);
  sizeLayout->addRow("Frames per second:", ComboBox4);
  body->addWidget(sizeGroup);

  auto* codecGroup = new QGroupBox("Compression", Body());
  auto* codecLayout = new QFormLayout(codecGroup);
  auto* advice1 = new QLabel(
      "The video compression box lists suitable compression codecs which are installed on your system. Using video "
      "compression reduces the .avi-filesize substantially, but can lead to loss of quality. Picking a good codec "
      "is important. Note that anybody who wants to playback the movie needs to have the same codec installed.",
      codecGroup);
  advice1->setWordWrap(true);
  codecLayout->addRow(advice1);
  ComboBox1 = new QComboBox(codecGroup);
  ComboBox1->setObjectName("ComboBox1");
  codecLayout->addRow("Video Compression Codec: ", ComboBox1);
  Button2 = new QPushButton("Codec Info (if available)", codecGroup);
  Button1 = new QPushButton("Advanced Codec Settings (if supported)", codecGroup);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button2);
  buttons->addWidget(Button1);
  codecLayout->addRow(buttons);
  ComboBox2 = new QComboBox(codecGroup);
  ComboBox2->setObjectName("ComboBox2");
  ComboBox2->addItems({"Highest", "Very High", "High", "Medium", "Low"});
  ComboBox2->setCurrentIndex(2);
  codecLayout->addRow("Compression Quality: ", ComboBox2);
  body->addWidget(codecGroup);

  auto* outGroup = new QGroupBox("Output:", Body());
  auto* outLayout = new QFormLayout(outGroup);
  Label9 = new QLabel(outGroup);
  outLayout->addRow("AVI-filesize (MB, est.)", Label9);
  body->addWidget(outGroup);

  // The compressor list for the default size, so a remembered choice can be found in it.
  RefreshCodecs();
  Finish();
  connect(ComboBox3, &QComboBox::currentIndexChanged, this, [this] { RadioGroup1Click(); });
  connect(ComboBox4, &QComboBox::currentIndexChanged, this, [this] { ComboBox4Change(); });
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
  connect(Button1, &QPushButton::clicked, this, [this] { AviWriter->ShowCompressorDialog(ui_); });
  connect(Button2, &QPushButton::clicked, this,
          [this] { ui_.Message({CodecAdvice(AviWriter->CompressorCode), mtInformation, mbOK, {}}); });
}

TAviDialog::~TAviDialog() = default;

void TAviDialog::FormCreate() { RadioGroup1Click(); }

void TAviDialog::showEvent(QShowEvent* e) {
  RadioGroup1Click();
  TPersistentDialog::showEvent(e);
}

void TAviDialog::RadioGroup1Click() {
  const int i = ComboBox3->currentIndex();
  if (i >= 0 && i < int(AviFrameSizes().size())) {
    FrameWidth = AviFrameSizes()[size_t(i)].Width;
    FrameHeight = AviFrameSizes()[size_t(i)].Height;
  }
  AviWriter->Width = FrameWidth;
  AviWriter->Height = FrameHeight;
  RefreshCodecs();
  if (ComboBox4->currentIndex() >= 0) {
    const int t = FrameTimeOfRate(ComboBox4->currentText());
    if (t > 0) FrameTime = t;
  }
  UpdateEstimate();
}

void TAviDialog::ComboBox4Change() {
  if (ComboBox4->currentIndex() >= 0) {
    const int t = FrameTimeOfRate(ComboBox4->currentText());
    if (t > 0) FrameTime = t;
  }
  UpdateEstimate();
}

void TAviDialog::RefreshCodecs() {
  const QString kept = ComboBox1->currentText();
  QStringList list;
  AviWriter->GetCodecList(list);
  {
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    ComboBox1->addItems(list);
    // The choice follows the compressor, not its place in a list that changes with the size.
    const int at = ComboBox1->findText(kept);
    ComboBox1->setCurrentIndex(at >= 0 ? at : 0);
  }
  ComboBox1Change();
}

void TAviDialog::ComboBox1Change() {
  if (ComboBox1->currentIndex() < 1) {
    AviWriter->SetCompression({});
  } else {
    try {
      AviWriter->SetCompression(ComboBox1->currentText().left(4));
    } catch (const Exception& e) {
      ui_.Message({e.Message(), mtError, mbOK, {}});
    }
  }
  UpdateEstimate();
}

QString TAviDialog::CodecFourCC() const { return ComboBox1->currentIndex() > 0 ? ComboBox1->currentText().left(4) : QString(); }

void TAviDialog::UpdateEstimate() {
  const AviEstimate e = EstimateAviSize(FrameWidth, FrameHeight, FrameTime, ComboBox1->currentIndex() > 0,
                                        ShowTimeTotal, TransitionTimeTotal);
  Label9->setText(e.Text());
  QPalette p = Label9->palette();
  p.setColor(QPalette::WindowText, e.TooLarge ? QColor(Qt::red) : palette().color(QPalette::ToolTipText));
  Label9->setPalette(p);
}

}  // namespace velmora
