// The persistent option dialogs together: captions, limits and defaults, and the values
// kept from one opening to the next.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "dialogs/ClipboardU.h"
#include "dialogs/DefaultU.h"
#include "dialogs/EmailU.h"
#include "dialogs/EnterCopyright.h"
#include "dialogs/FilePropertiesU.h"
#include "dialogs/NewBmSizeU.h"
#include "dialogs/SizeU.h"
#include "dialogs/ThumbSizeU.h"
#include "dialogs/WindowSizeU.h"
#include "platform/MailClient.h"
#include "platform/ScreenInfo.h"
#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

RecordingMailClient g_mail;

// One persistent dialog class: how to open it, what the user changes, and the values that
// must come back.
struct DialogCase {
  const char* name;
  const char* caption;
  std::function<std::unique_ptr<TPersistentDialog>(const QString&)> open;
  std::function<void(TPersistentDialog*)> change;
  std::function<QStringList(TPersistentDialog*)> values;
};

template <typename T>
T* As(TPersistentDialog* d) {
  return static_cast<T*>(d);
}

QString On(const QAbstractButton* b) { return b->isChecked() ? "on" : "off"; }

std::vector<DialogCase> Cases() {
  return {
      {"clipboard", "Clipboard", [](const QString& f) { return std::make_unique<TClipBoardForm>(f); },
       [](TPersistentDialog* d) { As<TClipBoardForm>(d)->OriginalRB->setChecked(true); },
       [](TPersistentDialog* d) { return QStringList{On(As<TClipBoardForm>(d)->OriginalRB), On(As<TClipBoardForm>(d)->ShownRB)}; }},
      {"copyright", "Copyright Info", [](const QString& f) { return std::make_unique<TForm8>(f); },
       [](TPersistentDialog* d) {
         As<TForm8>(d)->Edit1->setText("Anna Maier");
         As<TForm8>(d)->CheckBox1->setChecked(false);
       },
       [](TPersistentDialog* d) { return QStringList{As<TForm8>(d)->Edit1->text(), On(As<TForm8>(d)->CheckBox1)}; }},
      {"thumb size", "Set Thumb Size and Quality", [](const QString& f) { return std::make_unique<TThumbSizeForm>(f); },
       [](TPersistentDialog* d) {
         As<TThumbSizeForm>(d)->Updown1->setValue(64);
         As<TThumbSizeForm>(d)->CheckBox1->setChecked(false);
       },
       [](TPersistentDialog* d) {
         return QStringList{QString::number(As<TThumbSizeForm>(d)->Updown1->value()), On(As<TThumbSizeForm>(d)->CheckBox1)};
       }},
      {"size of images", "Size of Images", [](const QString& f) { return std::make_unique<TSizeForm>(f); },
       [](TPersistentDialog* d) { As<TSizeForm>(d)->SpinEdit1->setValue(1020); },
       [](TPersistentDialog* d) { return QStringList{QString::number(As<TSizeForm>(d)->SpinEdit1->value())}; }},
      {"page size", "Duzev Page Size",
       [](const QString& f) { return std::make_unique<TWindowSizeForm>(QSize(1600, 1200), f); },
       [](TPersistentDialog* d) {
         auto* w = As<TWindowSizeForm>(d);
         w->SpinEdit1->setValue(1000);
         w->SpinEdit2->setValue(500);
         w->CheckBox2->setChecked(true);
       },
       [](TPersistentDialog* d) {
         auto* w = As<TWindowSizeForm>(d);
         return QStringList{QString::number(w->SpinEdit1->value()), QString::number(w->SpinEdit2->value()),
                            w->Edit3->text(), w->Edit4->text(), On(w->CheckBox1), On(w->CheckBox2)};
       }},
      {"image dimensions", "Image Dimensions",
       [](const QString& f) { return std::make_unique<TNewBmSizeForm>(f, 1600, 1200, QSize(800, 600), suPixels); },
       [](TPersistentDialog* d) {
         auto* n = As<TNewBmSizeForm>(d);
         n->ShowNewCheck->setChecked(false);
         n->SharpenCheck->setChecked(true);
         n->Updown1->setValue(90);
       },
       [](TPersistentDialog* d) {
         auto* n = As<TNewBmSizeForm>(d);
         return QStringList{On(n->ShowNewCheck), On(n->SharpenCheck), QString::number(n->Updown1->value()),
                            n->WidthEdit->text(), n->HeightEdit->text(), n->UnitBox->currentText()};
       }},
      {"e-mail", "Send Images via Email",
       [](const QString& f) { return std::make_unique<TEmailForm>(f, &g_mail); },
       [](TPersistentDialog* d) {
         As<TEmailForm>(d)->Edit1->setText("bert@example.org");
         As<TEmailForm>(d)->Edit2->setText("Pictures");
       },
       [](TPersistentDialog* d) { return QStringList{As<TEmailForm>(d)->Edit1->text(), As<TEmailForm>(d)->Edit2->text()}; }},
      {"file properties", "File Properties",
       [](const QString& f) { return std::make_unique<TFilePropertiesForm>(f); },
       [](TPersistentDialog* d) { d->resize(d->width() + 37, d->height() + 11); },
       [](TPersistentDialog* d) { return QStringList{QString::number(d->width()), QString::number(d->height())}; }},
  };
}

TEST(OptionDialogs, AcceptedValuesComeBackAndCancelledOnesDoNot) {
  for (const auto& c : Cases()) {
    test::TempFolder folder;
    QStringList design, changed;
    {
      auto d = c.open(folder.Path());
      EXPECT_EQ(d->windowTitle(), c.caption) << c.name;
      design = c.values(d.get());
      c.change(d.get());
      changed = c.values(d.get());
      EXPECT_NE(changed, design) << c.name << ": the change must show";
      d->accept();
    }
    for (const QString& state : QDir(folder.Path()).entryList({"*.dfm"}))
      test::KeepFuzzSeed("DialogStateFuzz", test::ReadAll(folder.File(state)));
    {
      auto d = c.open(folder.Path());
      EXPECT_EQ(c.values(d.get()), changed) << c.name << ": reopened after OK";
      d->reject();
    }
    {
      auto fresh = c.open(QString());
      EXPECT_EQ(c.values(fresh.get()), design) << c.name << ": without a state folder the design";
      fresh->accept();
    }
    {
      // Changed and cancelled in a folder of its own: the design values stay.
      test::TempFolder other;
      auto d = c.open(other.Path());
      c.change(d.get());
      d->reject();
      EXPECT_EQ(c.values(c.open(other.Path()).get()), design) << c.name << ": reopened after Cancel";
    }
    auto d = c.open(folder.Path());
    c.change(d.get());
    d->reject();
    EXPECT_EQ(c.values(c.open(folder.Path()).get()), changed) << c.name << ": a Cancel keeps the accepted values";
  }
}

TEST(OptionDialogs, LimitsAndDefaults) {
  struct Case {
    const char* name;
    std::function<QSpinBox*()> spin;
    int minimum, maximum, step, value;
  };
  TThumbSizeForm thumbs;
  TSizeForm size;
  TWindowSizeForm page(QSize(1280, 1024));
  TNewBmSizeForm dims({}, 100, 100, {}, suPercent);
  const Case cases[] = {
      {"thumb size", [&] { return thumbs.Updown1; }, 30, 180, 1, 110},
      {"image width", [&] { return size.SpinEdit1; }, 20, 2000, 10, 640},
      {"page width", [&] { return page.SpinEdit1; }, 1, 5000, 1, 640},
      {"page height", [&] { return page.SpinEdit2; }, 1, 5000, 1, 480},
      {"JPEG quality", [&] { return dims.Updown1; }, 1, 100, 1, 64},
  };
  for (const auto& c : cases) {
    QSpinBox* s = c.spin();
    EXPECT_EQ(s->minimum(), c.minimum) << c.name;
    EXPECT_EQ(s->maximum(), c.maximum) << c.name;
    EXPECT_EQ(s->singleStep(), c.step) << c.name;
    EXPECT_EQ(s->value(), c.value) << c.name;
    s->setValue(c.maximum + 1);
    EXPECT_EQ(s->value(), c.maximum) << c.name;
    s->setValue(c.minimum - 1);
    EXPECT_EQ(s->value(), c.minimum) << c.name;
  }
  EXPECT_TRUE(thumbs.CheckBox1->isChecked());
  EXPECT_FALSE(page.CheckBox1->isChecked());
  EXPECT_EQ(page.Edit3->text(), "4");
  EXPECT_EQ(page.Edit4->text(), "3");
  EXPECT_TRUE(dims.ShowNewCheck->isChecked());
  EXPECT_FALSE(dims.SharpenCheck->isChecked());
}

TEST(OptionDialogs, TheUnitAndSizeComeFromTheOpenerNotTheLastOpening) {
  test::TempFolder folder;
  {
    TNewBmSizeForm d(folder.Path(), 1600, 1200, {}, suPercent);
    d.UnitBox->setCurrentIndex(suPixels);
    d.accept();
  }
  TNewBmSizeForm d(folder.Path(), 300, 200, {}, suPercent);
  EXPECT_EQ(d.UnitBox->currentIndex(), suPercent);
  EXPECT_EQ(d.WidthEdit->text(), "100");
  EXPECT_EQ(d.NewSize(), QSize(300, 200));
}

TEST(OptionDialogs, FilePropertiesHasOnlyOk) {
  TFilePropertiesForm d;
  EXPECT_TRUE(d.CancelButton()->isHidden());
  EXPECT_FALSE(d.OKButton()->isHidden());
}

TEST(OptionDialogs, FilePropertiesShowsTheNameAndTheWholeLocationOnTheWorkArea) {
  QString deep;
  for (int i = 0; i < 40; ++i) deep += QStringLiteral("/Holidays in the mountains %1").arg(i);
  struct Case {
    const char* name;
    QString path;
    bool elided;
  } cases[] = {
      {"a short path is shown whole", "/home/anna/Pictures/lake.jpg", false},
      {"a long path keeps its start and its file name", deep + "/lake at dawn.jpg", true},
      {"a long path of one long word", "/" + QString(600, 'x') + "/lake at dawn.jpg", true},
      {"a folder named like markup", "/home/anna/<b>x</b>/a&amp;b.jpg", false},
  };
  const QRect work = QtScreenInfo().WorkArea();
  for (const auto& c : cases) {
    // The cursor in the work area's far corner: beside it leaves no room below or right.
    QCursor::setPos(work.bottomRight() - QPoint(5, 5));
    TFilePropertiesForm d;
    d.SetLocation(c.path, false);
    d.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(work.contains(d.frameGeometry())) << c.name;
    const QString name = c.path.section('/', -1);
    EXPECT_EQ(d.FileNamelabel->text(), name) << c.name;
    const QString shown = d.Locationlabel->text();
    EXPECT_EQ(shown.contains(QChar(0x2026)), c.elided) << c.name << ": " << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(name)) << c.name << ": " << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(c.path.left(5))) << c.name << ": " << shown.toStdString();
    EXPECT_LE(d.Locationlabel->fontMetrics().horizontalAdvance(shown), d.Locationlabel->contentsRect().width())
        << c.name;
    EXPECT_EQ(test::ShownToolTip(d.Locationlabel->toolTip()), c.path) << c.name;
  }
}

TEST(OptionDialogs, FilePropertiesMarksAFileThatCouldNotBeRead) {
  TFilePropertiesForm d;
  d.SetLocation("/p/gone.jpg", true);
  EXPECT_EQ(test::ShownToolTip(d.Locationlabel->toolTip()), "/p/gone.jpg (*failed*) ");
}

TEST(OptionDialogs, DefaultFormMeasures) {
  TDefaultForm f;
  EXPECT_EQ(f.size(), QSize(690, 443));
  EXPECT_EQ(f.font().pixelSize(), 13);
}

}  // namespace
}  // namespace velmora
