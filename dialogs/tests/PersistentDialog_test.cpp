#include "dialogs/PersistentDialogU.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
  test::KeepFuzzSeed("DialogStateFuzz", test::ReadAll(folder.File("TSampleDialog.dfm")));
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

TEST(PersistentDialog, AFieldWithLineBreaksIsKeptAndTheDialogCloses) {
  struct Case {
    const char* name;
    QString text;
    QStringList lines;  // what comes back, line by line
  } cases[] = {
      {"a pasted name on two lines", "Jane\nDoe", {"Jane", "Doe"}},
      {"Windows line ends", "Jane\r\nDoe\r\n", {"Jane", "Doe", ""}},
      {"a lone carriage return", "Jane\rDoe", {"Jane", "Doe"}},
      {"nothing but a line break", "\n", {"", ""}},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    {
      TSampleDialog d(folder.Path());
      d.Edit->setText(c.text);
      d.Spin->setValue(42);
      ASSERT_NO_THROW(d.accept()) << c.name;
      EXPECT_EQ(d.result(), QDialog::Accepted) << c.name;
    }
    test::KeepFuzzSeed("DialogStateFuzz", test::ReadAll(folder.File("TSampleDialog.dfm")));
    TSampleDialog d(folder.Path());
    EXPECT_EQ(d.Edit->text().split(QRegularExpression("\r\n|\r|\n")), c.lines) << c.name;
    EXPECT_EQ(d.Spin->value(), 42) << c.name;
  }
}

TEST(PersistentDialog, AValueThatCannotBeStoredIsLeftOutAndTheRestKept) {
  test::TempFolder folder;
  {
    TSampleDialog d(folder.Path());
    d.Edit->setText(QString("a") + QChar(0) + "b");
    d.Spin->setValue(42);
    ASSERT_NO_THROW(d.accept());
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  TSampleDialog d(folder.Path());
  EXPECT_EQ(d.Spin->value(), 42);
  EXPECT_EQ(d.Edit->text(), "");
}

TEST(PersistentDialog, AStateFileThatIsNoRegularFileIsNotReadAndIsReplacedOnOk) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
  } cases[] = {
      {"a FIFO, which would block the open",
       [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
      {"a link to /dev/zero, which never ends", [](const QString& path) { ASSERT_TRUE(QFile::link("/dev/zero", path)); }},
      {"a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }},
      {"a regular file far larger than any state",
       [](const QString& path) {
         test::WriteAll(path, "[Window]\nWidth=300\nHeight=200\n[Controls]\nSpinEdit1=40\n" +
                                  QByteArray(4 << 20, ';'));
       }},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    const QString state = folder.File("TSampleDialog.dfm");
    c.make(state);
    {
      TSampleDialog d(folder.Path());
      EXPECT_EQ(d.Spin->value(), 110) << c.name;
      d.Spin->setValue(42);
      d.accept();
      EXPECT_EQ(d.result(), QDialog::Accepted) << c.name;
    }
    // Where the odd file could be removed, OK writes a good one in its place.
    if (!QFileInfo(state).isDir()) {
      TSampleDialog d(folder.Path());
      EXPECT_EQ(d.Spin->value(), 42) << c.name;
    }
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
