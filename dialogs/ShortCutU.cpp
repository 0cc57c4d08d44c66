#include "dialogs/ShortCutU.h"

#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableWidget>
#include <algorithm>

#include "platform/Dialogs.h"

namespace velmora {

namespace {

int ShortcutGroup(const QString& key) {
  if (key.count('+') >= 3) return 5;
  if (key.size() == 1) return 1;
  if (key.startsWith("Ctrl+")) return 3;
  if (key.startsWith('F')) return 4;
  return 2;
}

}  // namespace

int CompareShortcutTexts(const QString& A, const QString& B) {
  const int ga = ShortcutGroup(A);
  const int gb = ShortcutGroup(B);
  if (ga != gb) return ga - gb;
  if (ga == 3) return QString::localeAwareCompare(A.mid(5), B.mid(5));
  return QString::localeAwareCompare(A, B);
}

QString ShortCutToText(const QKeySequence& Key) {
  if (Key.isEmpty()) return QString();
  const QKeyCombination combination = Key[0];
  const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
  QString text;
  if (modifiers & Qt::ShiftModifier) text += "Shift+";
  if (modifiers & Qt::ControlModifier) text += "Ctrl+";
  if (modifiers & Qt::AltModifier) text += "Alt+";
  static const QHash<int, QString> kNames = {
      {Qt::Key_Backspace, "BkSp"}, {Qt::Key_Tab, "Tab"},     {Qt::Key_Escape, "Esc"},   {Qt::Key_Return, "Enter"},
      {Qt::Key_Enter, "Enter"},    {Qt::Key_Space, "Space"}, {Qt::Key_PageUp, "PgUp"},  {Qt::Key_PageDown, "PgDn"},
      {Qt::Key_End, "End"},        {Qt::Key_Home, "Home"},   {Qt::Key_Left, "Left"},    {Qt::Key_Up, "Up"},
      {Qt::Key_Right, "Right"},    {Qt::Key_Down, "Down"},   {Qt::Key_Insert, "Ins"},   {Qt::Key_Delete, "Del"},
  };
  const int key = int(combination.key());
  const auto name = kNames.constFind(key);
  return text + (name != kNames.constEnd() ? *name : QKeySequence(key).toString(QKeySequence::PortableText));
}

std::vector<PrintedRow> LayoutPrintedRows(int RowCount, int LineHeight, int PageHeight, int Margin) {
  std::vector<PrintedRow> rows;
  if (RowCount <= 0) return rows;
  LineHeight = std::max(LineHeight, 1);
  const int perPage = std::max(1, (PageHeight - 2 * Margin) / LineHeight);
  rows.reserve(size_t(RowCount));
  for (int i = 0; i < RowCount; ++i) rows.push_back({i / perPage, Margin + (i % perPage) * LineHeight});
  return rows;
}

TShortcutForm::TShortcutForm(Dialogs* Boxes, QWidget* Parent)
    : QDialog(Parent), dialogs_(Boxes ? Boxes : &CurrentDialogs()) {
  setWindowTitle("List of Keyboard Shortcuts");
  QFont f("Arial");
  f.setPixelSize(14);
  setFont(f);
  StringGrid1 = new QTableWidget(0, 2, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  PrintButton = new QPushButton("Print List", this);
  CloseButton = new QPushButton("Close", this);
  connect(PrintButton, &QPushButton::clicked, this, &TShortcutForm::PrintListClick);
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
  resize(420, 520);
}

void TShortcutForm::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  const int buttonHeight = PrintButton->sizeHint().height();
  const int w = width();
  const int h = height();
  StringGrid1->setGeometry(0, 0, w, std::max(0, h - buttonHeight - 8));
  const int bw = std::max(PrintButton->sizeHint().width(), CloseButton->sizeHint().width());
  const int top = h - buttonHeight - 4;
  PrintButton->setGeometry(w / 2 - bw - 4, top, bw, buttonHeight);
  CloseButton->setGeometry(w / 2 + 4, top, bw, buttonHeight);
}

void TShortcutForm::SetRows(const QList<QPair<QString, QString>>& Rows) {
  StringGrid1->setRowCount(int(Rows.size()));
  for (int i = 0; i < Rows.size(); ++i) {
    StringGrid1->setItem(i, 0, new QTableWidgetItem(Rows[i].first));
    StringGrid1->setItem(i, 1, new QTableWidgetItem(Rows[i].second));
  }
}

QList<QPair<QString, QString>> TShortcutForm::Rows() const {
  QList<QPair<QString, QString>> rows;
  for (int i = 0; i < StringGrid1->rowCount(); ++i) {
    auto text = [&](int column) {
      const QTableWidgetItem* item = StringGrid1->item(i, column);
      return item ? item->text() : QString();
    };
    rows.append({text(0), text(1)});
  }
  return rows;
}

bool TShortcutForm::PrintTo(QPagedPaintDevice& Device) const {
  QPainter painter;
  if (!painter.begin(&Device)) return false;
  QFont font = this->font();
  font.setPointSize(10);
  painter.setFont(QFont(font, &Device));
  const QFontMetrics metrics = painter.fontMetrics();
  const int line = metrics.height();
  const int second = 200 + metrics.horizontalAdvance("Ctrl+Alt+Shift+R");
  const QList<QPair<QString, QString>> rows = Rows();
  const auto places = LayoutPrintedRows(int(rows.size()), line, Device.height());
  int page = 0;
  for (size_t i = 0; i < places.size(); ++i) {
    if (places[i].Page != page) {
      Device.newPage();
      page = places[i].Page;
    }
    const int baseline = places[i].Y + metrics.ascent();
    painter.drawText(200, baseline, rows[int(i)].first);
    painter.drawText(second, baseline, rows[int(i)].second);
  }
  return painter.end();
}

void TShortcutForm::PrintListClick() {
  if (QPrinterInfo::defaultPrinter().isNull()) {
    dialogs_->MessageDlg("No printer is set up.", mtError, mbOK);
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  if (!PrintTo(printer)) dialogs_->MessageDlg("The list could not be printed.", mtError, mbOK);
}

}  // namespace velmora
