#include "dialogs/ShortCutU.h"

#include <QPdfWriter>
#include <algorithm>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

TEST(ShortcutForm, ListOrder) {
  const QStringList sorted{"A", "N", "Del", "Esc", "Left", "Shift+F5", "Ctrl+A", "Ctrl+K", "Ctrl+Shift+S",
                           "Ctrl+Z", "F1", "F12", "F2", "Ctrl+Alt+Shift+R"};
  QStringList shuffled{"F2", "Ctrl+Alt+Shift+R", "Ctrl+Z", "Esc", "N", "F12", "Ctrl+A", "Shift+F5",
                       "Left", "A", "Ctrl+Shift+S", "F1", "Del", "Ctrl+K"};
  std::sort(shuffled.begin(), shuffled.end(),
            [](const QString& a, const QString& b) { return CompareShortcutTexts(a, b) < 0; });
  EXPECT_EQ(shuffled, sorted);
  EXPECT_EQ(CompareShortcutTexts("Ctrl+K", "Ctrl+K"), 0);
}

TEST(ShortcutForm, KeysAreNamedAsTheMenusNameThem) {
  struct Case {
    const char* name;
    QKeySequence key;
    const char* text;
  } cases[] = {
      {"three modifiers, shift first", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_R), "Shift+Ctrl+Alt+R"},
      {"page down", QKeySequence(Qt::Key_PageDown), "PgDn"},
      {"page up", QKeySequence(Qt::Key_PageUp), "PgUp"},
      {"escape", QKeySequence(Qt::Key_Escape), "Esc"},
      {"return", QKeySequence(Qt::Key_Return), "Enter"},
      {"delete", QKeySequence(Qt::Key_Delete), "Del"},
      {"ctrl and space", QKeySequence(Qt::CTRL | Qt::Key_Space), "Ctrl+Space"},
      {"ctrl and a letter", QKeySequence(Qt::CTRL | Qt::Key_K), "Ctrl+K"},
      {"ctrl and an arrow", QKeySequence(Qt::CTRL | Qt::Key_Right), "Ctrl+Right"},
      {"a digit", QKeySequence(Qt::Key_1), "1"},
      {"a function key", QKeySequence(Qt::Key_F10), "F10"},
      {"none", QKeySequence(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortCutToText(c.key), c.text) << c.name;
  // The key with three modifiers still sorts last in its menu form.
  EXPECT_GT(CompareShortcutTexts("Shift+Ctrl+Alt+R", "F9"), 0);
  EXPECT_LT(CompareShortcutTexts("PgDn", "Ctrl+A"), 0);
}

TEST(ShortcutForm, PrintedRowsGoOnAsManyPagesAsNeeded) {
  struct Case {
    const char* name;
    int rows;
    int line;
    int page;
    std::vector<PrintedRow> expected;
  } cases[] = {
      {"no rows", 0, 50, 1000, {}},
      {"fits one page", 3, 50, 1000, {{0, 200}, {0, 250}, {0, 300}}},
      {"12 rows per page: the 13th starts page 2", 13, 50, 1000,
       {{0, 200}, {0, 250}, {0, 300}, {0, 350}, {0, 400}, {0, 450}, {0, 500}, {0, 550}, {0, 600}, {0, 650},
        {0, 700}, {0, 750}, {1, 200}}},
      {"a page too small still takes one row", 2, 50, 300, {{0, 200}, {1, 200}}},
      {"a line height of 0 does not divide by 0", 2, 0, 1000, {{0, 200}, {0, 201}}},
  };
  for (const auto& c : cases) {
    const auto got = LayoutPrintedRows(c.rows, c.line, c.page);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Page, c.expected[i].Page) << c.name << " row " << i;
      EXPECT_EQ(got[i].Y, c.expected[i].Y) << c.name << " row " << i;
    }
  }
}

// Counts the pages a print job starts.
class CountingPdf : public QPdfWriter {
 public:
  using QPdfWriter::QPdfWriter;
  int Pages = 1;
  bool newPage() override {
    ++Pages;
    return QPdfWriter::newPage();
  }
};

TEST(ShortcutForm, ALongListPrintsOnSeveralPages) {
  test::TempFolder folder;
  TShortcutForm form;
  QList<QPair<QString, QString>> rows;
  for (int i = 0; i < 300; ++i) rows.append({QString("Ctrl+%1").arg(i), QString("Command %1").arg(i)});
  form.SetRows(rows);
  EXPECT_EQ(form.Rows(), rows);
  CountingPdf pdf(folder.File("list.pdf"));
  pdf.setResolution(600);
  ASSERT_TRUE(form.PrintTo(pdf));
  EXPECT_GT(pdf.Pages, 2) << "300 rows do not fit on one page";
}

TEST(ShortcutForm, GridAndButtonsFollowTheWindow) {
  TShortcutForm form;
  EXPECT_EQ(form.windowTitle(), "List of Keyboard Shortcuts");
  form.resize(400, 500);
  form.show();
  const int bh = form.PrintButton->height();
  EXPECT_EQ(form.StringGrid1->height(), 500 - bh - 8);
  EXPECT_EQ(form.PrintButton->geometry().bottom() + 1, 500 - 4);
  EXPECT_EQ(form.CloseButton->geometry().bottom() + 1, 500 - 4);
  form.CloseButton->click();
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace velmora
