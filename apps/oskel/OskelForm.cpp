#include "apps/oskel/OskelForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "foundations/ThumbFile.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/ViewerLink.h"

namespace velmora {

namespace {

const QColor kFormColour(62, 91, 82);
const QColor kFrameColour(224, 225, 228);

// An entry's controls all open the album.
class EntryFrame : public QFrame {
 public:
  EntryFrame(std::function<void()> Click, QWidget* Parent) : QFrame(Parent), click_(std::move(Click)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* Event) override {
    if (Event->button() == Qt::LeftButton) click_();
  }

 private:
  std::function<void()> click_;
};

}  // namespace

void CloseRunningViewer() { SendViewerMessage(ViewerLinkName(), {WM_CLOSEVIEWER, 0, 0}, 5000); }

ViewerLauncher ViewerBeside(const QString& CdFolder) {
  return [CdFolder](const QStringList& Arguments) {
    return QProcess::startDetached(CdFolder + "/Trellan", Arguments, CdFolder);
  };
}

TOskelForm::TOskelForm(QString CdFolder, ViewerLauncher Launch, QWidget* Parent)
    : QWidget(Parent), cdFolder_(std::move(CdFolder)), launch_(std::move(Launch)) {
  setWindowTitle(QStringLiteral("Duzev Oskel"));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kFormColour);
  palette.setColor(QPalette::WindowText, Qt::white);
  setPalette(palette);
  setAutoFillBackground(true);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  setFont(font);

  menu_ = ReadOskelMenu(cdFolder_);
  std::unique_ptr<TThumbFile> store;
  const QString storeName = cdFolder_ + "/Thumbs/Album20.tfl";
  if (!menu_.Entries.empty() && QFileInfo(storeName).isFile()) {
    try {
      store = std::make_unique<TThumbFile>(storeName, true);
    } catch (const Exception& e) {
      // Said once the window stands; the menu opens without pictures.
      auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), e.Message(), QMessageBox::Ok, this);
      box->setAttribute(Qt::WA_DeleteOnClose);
      QMetaObject::invokeMethod(box, [box] { box->open(); }, Qt::QueuedConnection);
    }
  }

  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(menu_.DiskTitle, this);
  title->setAlignment(Qt::AlignCenter);
  QFont big = font;
  big.setPixelSize(20);
  big.setBold(true);
  title->setFont(big);
  layout->addWidget(title);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* grid = new QWidget(scroll);
  grid->setPalette(palette);
  auto* columns = new QGridLayout(grid);
  const int n = int(menu_.Entries.size());
  for (int i = 0; i < n; ++i) {
    QImage thumb;
    if (store && menu_.Entries[i].ThumbIndex >= 0 && menu_.Entries[i].ThumbIndex < store->Count()) {
      TBitmap record;
      try {
        store->GetThumb(&record, menu_.Entries[i].ThumbIndex);
        thumb = MenuThumbnail(record.Image(), kFrameColour);
      } catch (const Exception&) {
        // A damaged record leaves the entry without its picture.
      }
    }
    columns->addWidget(MakeEntry(menu_.Entries[i], thumb), i / 2, i % 2);
  }
  columns->setRowStretch(n / 2 + 1, 1);
  scroll->setWidget(grid);
  scroll->setMinimumHeight(n > 2 ? 2 * 178 + 20 : 178 + 20);
  layout->addWidget(scroll, 1);

  auto* author = new QLabel(menu_.Author, this);
  author->setAlignment(Qt::AlignCenter);
  layout->addWidget(author);
  auto* buttons = new QHBoxLayout;
  auto* help = new QPushButton(QStringLiteral("Help"), this);
  auto* exit = new QPushButton(QStringLiteral("Exit"), this);
  buttons->addWidget(help);
  buttons->addStretch();
  buttons->addWidget(exit);
  layout->addLayout(buttons);
  connect(help, &QPushButton::clicked, this, [this] {
    QMessageBox::information(this, windowTitle(),
                             QStringLiteral("The display window shows titles and first pictures of the photo albums stored on "
                                            "this CD. You can scroll the list up and down. Click on an item to view the "
                                            "album. Close the album to get back to this album menu."));
  });
  connect(exit, &QPushButton::clicked, this, &QWidget::close);
  resize(603, n < 3 ? 569 - 207 : 569);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
      while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  });
}

QWidget* TOskelForm::MakeEntry(const MenuEntry& Entry, const QImage& Thumb) {
  const int index = Entry.Number - 1;
  auto* frame = new EntryFrame([this, index] { OpenEntry(index); }, nullptr);
  frame->setFixedSize(192, 168);
  frame->setFrameShape(QFrame::Box);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::Window, kFrameColour);
  palette.setColor(QPalette::WindowText, QColor(68, 102, 88));
  frame->setPalette(palette);
  frame->setAutoFillBackground(true);
  auto* title = new QLabel(Entry.Title, frame);
  title->setGeometry(2, 3, 188, 38);
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  QFont bold = font();
  bold.setPixelSize(12);
  bold.setBold(true);
  title->setFont(bold);
  auto* picture = new QLabel(frame);
  picture->setGeometry(36, 45, 120, 90);
  if (!Thumb.isNull()) picture->setPixmap(QPixmap::fromImage(Thumb));
  auto* number = new QLabel(QString::number(Entry.Number), frame);
  number->setGeometry(3, 72, 30, 24);
  auto* file = new QLabel(QFileInfo(QString(Entry.AlbumFile).replace(u'\\', u'/')).fileName(), frame);
  file->setGeometry(2, 136, 188, 29);
  file->setWordWrap(true);
  for (QLabel* l : {title, picture, number, file}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return frame;
}

void TOskelForm::OpenEntry(int Index) {
  if (Index < 0 || Index >= int(menu_.Entries.size())) return;
  const MenuEntry& entry = menu_.Entries[size_t(Index)];
  // A name leading out of the CD folder is not handed to the viewer.
  if (entry.AlbumPath.isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QApplication::processEvents();
  CloseRunningViewer();
  // A viewer that cannot start says nothing; the cursor returns with the next activation.
  launch_(ViewerArguments(entry));
}

void TOskelForm::closeEvent(QCloseEvent* Event) {
  CloseRunningViewer();
  Event->accept();
}

}  // namespace velmora
