#include "dialogs/PersistentDialogU.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

// A dialog with one control of each kind the option dialogs use.
class TSampleDialog : public TPersistentDialog {
  Q_OBJECT
 public:
  explicit TSampleDialog(const QString& folder) : TPersistentDialog(folder) {
    auto* l = new QVBoxLayout(Body());
    Check = new QCheckBox("Show", Body());
    Check->setObjectName("CheckBox1");
    Check->setChecked(true);
    Spin = new QSpinBox(Body());
    Spin->setObjectName("SpinEdit1");
    Spin->setRange(30, 180);
    Spin->setValue(110);
    Spin2 = new QSpinBox(Body());
    Spin2->setObjectName("SpinEdit2");
    Spin2->setRange(1, 5000);
    Spin2->setValue(480);
    Edit = new QLineEdit(Body());
    Edit->setObjectName("Edit1");
    First = new QRadioButton("First", Body());
    First->setObjectName("RadioButton1");
    First->setChecked(true);
    Second = new QRadioButton("Second", Body());
    Second->setObjectName("RadioButton2");
    for (QWidget* w : {static_cast<QWidget*>(Check), static_cast<QWidget*>(Spin), static_cast<QWidget*>(Spin2),
                       static_cast<QWidget*>(Edit), static_cast<QWidget*>(First),
                       static_cast<QWidget*>(Second)})
      l->addWidget(w);
    Finish();
  }
  void FormCreate() override { CreatedWithText = Edit->text(); }

  QCheckBox* Check;
  QSpinBox* Spin;
  QSpinBox* Spin2;
  QLineEdit* Edit;
  QRadioButton* First;
  QRadioButton* Second;
  QString CreatedWithText;
};

TEST(PersistentDialog, PlacesBesideTheCursor) {
  struct Case {
    const char* name;
    QPoint cursor;
    QSize size;
    QPoint expected;
  } cases[] = {
      {"no room on the left: right of the cursor", {100, 400}, {300, 200}, {110, 300}},
      {"room on the left: left of the cursor", {500, 400}, {300, 200}, {190, 300}},
      {"near the top: top at the cursor", {500, 50}, {300, 200}, {190, 50}},
      {"exactly width + 10: still right", {310, 400}, {300, 200}, {320, 300}},
      {"centred at 0: top at the cursor", {500, 100}, {300, 200}, {190, 100}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TPersistentDialog::PlaceBesideCursor(c.cursor, c.size.width(), c.size.height()), c.expected)
        << c.name;
}

TEST(PersistentDialog, StaysOnTheWorkArea) {
  const QRect work(0, 0, 1024, 738);
  EXPECT_EQ(TPersistentDialog::ClampToWorkArea({900, 600}, {300, 200}, work), QPoint(724, 538));
  EXPECT_EQ(TPersistentDialog::ClampToWorkArea({-50, -20}, {300, 200}, work), QPoint(0, 0));
  EXPECT_EQ(TPersistentDialog::ClampToWorkArea({100, 100}, {2000, 1000}, work), QPoint(0, 0));
  EXPECT_EQ(TPersistentDialog::ClampToWorkArea({100, 100}, {300, 200}, work), QPoint(100, 100));
}

TEST(PersistentDialog, AcceptedValuesComeBackAndCancelledOnesDoNot) {
  test::TempFolder folder;
  {
    TSampleDialog d(folder.Path());
    d.Check->setChecked(false);
    d.Spin->setValue(77);
    d.Spin2->setValue(1000);
    d.Edit->setText("Anna Maier");
    d.Second->setChecked(true);
    d.accept();
  }
  EXPECT_TRUE(QFile::exists(folder.File("TSampleDialog.dfm")));
  {
    TSampleDialog d(folder.Path());
    EXPECT_FALSE(d.Check->isChecked());
    EXPECT_EQ(d.Spin->value(), 77);
    EXPECT_EQ(d.Spin2->value(), 1000) << "two spin boxes keep their own values";
    EXPECT_EQ(d.Edit->text(), "Anna Maier");
    EXPECT_TRUE(d.Second->isChecked());
    EXPECT_FALSE(d.First->isChecked());
    EXPECT_EQ(d.CreatedWithText, "Anna Maier");
    d.Spin->setValue(33);
    d.reject();
  }
  TSampleDialog d(folder.Path());
  EXPECT_EQ(d.Spin->value(), 77);
}

TEST(PersistentDialog, NoFolderOrAMissingFolderKeepsNothing) {
  {
    TSampleDialog d(QString{});
    d.Spin->setValue(55);
    d.accept();
    EXPECT_FALSE(d.SaveState());
  }
  test::TempFolder folder;
  TSampleDialog d(folder.File("gone"));
  d.Spin->setValue(55);
  d.accept();
  EXPECT_FALSE(QFile::exists(folder.File("gone")));
}

TEST(PersistentDialog, AnUnreadableStateFileIsDeletedAndTheDesignKept) {
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"binary junk", QByteArray("\0\1\2\3[[[", 7)},
      {"ini text without the window section", "[Controls]\nSpinEdit1=40\n"},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    test::WriteAll(folder.File("TSampleDialog.dfm"), c.bytes);
    TSampleDialog d(folder.Path());
    EXPECT_EQ(d.Spin->value(), 110) << c.name;
    EXPECT_FALSE(QFile::exists(folder.File("TSampleDialog.dfm"))) << c.name;
  }
}

TEST(PersistentDialog, AValueOutOfRangeIsClampedByTheControl) {
  test::TempFolder folder;
  test::WriteAll(folder.File("TSampleDialog.dfm"),
                 "[Window]\nWidth=300\nHeight=200\n[Controls]\nSpinEdit1=100000\nCheckBox1=maybe\nUnknown=1\n");
  TSampleDialog d(folder.Path());
  EXPECT_EQ(d.Spin->value(), 180);
}

}  // namespace
}  // namespace velmora

#include "PersistentDialog_test.moc"
