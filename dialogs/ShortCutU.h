#pragma once
// TShortcutForm: the list of keyboard shortcuts, key and command, which the main
// window fills; it can be printed. The window lives as long as the main window and is
// shown without being modal.
#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <QPair>
#include <QString>
#include <vector>

class QPagedPaintDevice;
class QPushButton;
class QTableWidget;

namespace velmora {

class Dialogs;

// Where a printed row goes: its page (from 0) and the top of its line. Rows start at
// Margin below the page's top and run to Margin above its bottom; a page holds at least
// one row.
struct PrintedRow {
  int Page;
  int Y;
};
std::vector<PrintedRow> LayoutPrintedRows(int RowCount, int LineHeight, int PageHeight, int Margin = 200);

// The order of the list: single keys, other named keys ("Esc", "Left", "Shift+F5"), Ctrl
// keys by what follows "Ctrl+", function keys ("F12" before "F2"), and the one key with
// three modifiers last; within a group the locale's order. Negative, 0 or positive.
int CompareShortcutTexts(const QString& A, const QString& B);

// A key as the menus name it: the modifiers in the order "Shift+", "Ctrl+", "Alt+", then
// the key with the short names "PgUp", "PgDn", "Esc", "Enter", "Del", "Ins", "BkSp" ...
// ("Shift+Ctrl+Alt+R", "PgDn"); the first key of a sequence; empty for none.
QString ShortCutToText(const QKeySequence& Key);

class TShortcutForm : public QDialog {
  Q_OBJECT
 public:
  explicit TShortcutForm(Dialogs* Boxes = nullptr, QWidget* Parent = nullptr);

  // The rows: key text, command caption.
  void SetRows(const QList<QPair<QString, QString>>& Rows);
  QList<QPair<QString, QString>> Rows() const;

  // Prints the list on Device, a new page wherever the last one is full; false when the
  // device cannot be painted on.
  bool PrintTo(QPagedPaintDevice& Device) const;
  // Prints on the default printer; says so when there is none.
  void PrintListClick();

  QTableWidget* StringGrid1 = nullptr;
  QPushButton* PrintButton = nullptr;
  QPushButton* CloseButton = nullptr;

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  Dialogs* dialogs_;
};

}  // namespace velmora
