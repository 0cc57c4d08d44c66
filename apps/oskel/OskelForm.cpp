#include "apps/oskel/OskelForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QThreadPool>
#include <algorithm>
#include <malloc.h>
#include <map>

#include "apps/oskel/MenuItemFrame.h"
#include "foundations/AboutF.h"
#include "foundations/BitmapContainer.h"
#include "foundations/ThumbFile.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Shell.h"
#include "platform/ViewerLink.h"

namespace velmora {

namespace {

// A label on the textured window: no background of its own, white text, the user's text
// shown as written (never as markup).
QLabel* MakeLabel(QWidget* Parent, const char* Name, const QString& Text, const QRect& Place, Qt::Alignment Align) {
  auto* label = new QLabel(Parent);
  label->setObjectName(QLatin1String(Name));
  label->setTextFormat(Qt::PlainText);
  label->setText(Text);
  label->setGeometry(Place);
  label->setAlignment(Align);
  return label;
}

QPushButton* MakeButton(QWidget* Parent, const char* Name, const QString& Text, const QRect& Place) {
  auto* button = new QPushButton(Text, Parent);
  button->setObjectName(QLatin1String(Name));
  button->setFlat(true);
  button->setGeometry(Place);
  button->setFont(MenuFont(13, true));
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

const char* const kHelpText =
    "The display window shows titles and first pictures of the photo albums stored on this CD. You can scroll "
    "the list up and down. Click on an item to view the album. Close the album to get back to this album menu.";

// Has the widget it filters paint itself once for each band of PaintBandRows rows, as a
// repaint of part of it would: the pixels and the states (hovered, pressed) of one paint.
class BandedPainting : public QObject {
 public:
  static constexpr int kBand = PaintBandRows;
  using QObject::QObject;

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::Paint || banding_ || !Watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(Watched);
    // The area Qt lets the widget paint, in the window's image.
    QPaintEngine* engine = nullptr;
    {
      QPainter probe(widget);
      engine = probe.paintEngine();
    }
    if (!engine) return false;
    const QRegion area = engine->systemClip();
    const QRect bounds = area.boundingRect();
    if (bounds.height() <= kBand) return false;
    banding_ = true;
    for (int y = bounds.top(); y <= bounds.bottom(); y += kBand) {
      engine->setSystemClip(area & QRect(bounds.left(), y, bounds.width(), kBand));
      QCoreApplication::sendEvent(widget, Event);
    }
    engine->setSystemClip(area);
    banding_ = false;
    return true;
  }

 private:
  bool banding_ = false;
};

}  // namespace

void PaintInBands(QWidget* Widget) { Widget->installEventFilter(new BandedPainting(Widget)); }

void LimitPaintHelpers() { QThreadPool::globalInstance()->setMaxThreadCount(1); }

void KeepFreedMemory() {
  // The C library hands the top of its heap back to the system whenever more than 128 KB of
  // it is free: every thumbnail of the first paint then takes its buffers on fresh pages,
  // and a page touched first costs tens of microseconds on a loaded machine. The menu needs
  // a few megabytes at most; what it frees is kept for what it makes next.
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

void CloseRunningViewer() { SendViewerMessage(ViewerLinkName(), {WM_CLOSEVIEWER, 0, 0}, 5000); }

ViewerLauncher ViewerBeside(const QString& CdFolder) {
  return [CdFolder](const QStringList& Arguments) {
    return QProcess::startDetached(CdFolder + "/Trellan", Arguments, CdFolder);
  };
}

TOskelForm::TOskelForm(QString CdFolder, ViewerLauncher Launch, OskelServices Services, QWidget* Parent)
    : QWidget(Parent),
      cdFolder_(std::move(CdFolder)),
      launch_(std::move(Launch)),
      dialogs_(Services.Messages ? Services.Messages : &CurrentDialogs()),
      shell_(Services.Web) {
  // A CD just inserted is read while the fonts are loaded rather than after them.
  ReadAheadMenuFiles(cdFolder_);
  if (!shell_) {
    ownShell_ = std::make_unique<DesktopShell>();
    shell_ = ownShell_.get();
  }
  setObjectName(QStringLiteral("OskelForm"));
  setWindowTitle(QStringLiteral("Duzev Oskel"));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, MenuFormColor());
  palette.setColor(QPalette::WindowText, Qt::white);
  palette.setColor(QPalette::ButtonText, Qt::white);
  setPalette(palette);
  setAutoFillBackground(true);
  setFont(MenuFont(13, false));
  FormCreate();
}

TOskelForm::~TOskelForm() = default;

void TOskelForm::FormCreate() {
  // A click's hourglass ends when the menu is active again (the viewer closed or left).
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
      while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  });
  // The albums themselves are read as their entries are made: those in sight before the
  // first paint, the others after it.
  reader_ = std::make_unique<OskelMenuReader>(cdFolder_);
  const OskelMenu& menu = reader_->Menu();
  const int n = int(menu.Entries.size());

  Label6 = MakeLabel(this, "Label6", menu.DiskTitle, QRect(8, 6, kMenuWidth - 16, 36), Qt::AlignCenter);
  QFont title;
  // The handwriting face where it is installed; the faces a Debian desktop has otherwise.
  title.setFamily(InstalledFamily({QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"), QStringLiteral("DejaVu Sans")}));
  title.setPixelSize(17);
  title.setBold(true);
  Label6->setFont(title);
  Label6->setWordWrap(true);

  Label4 = MakeLabel(this, "Label4", QStringLiteral("Photo Duzev List: "), QRect(32, 44, 300, 18),
                     Qt::AlignLeft | Qt::AlignVCenter);

  ScrollBox1 = new TBackBmpScrollbox(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  const int scrollBarWidth = ScrollBox1->ScrollBarWidth();
  layout_ = LayoutMenu(n, scrollBarWidth);
  // The window shows at once with the entries in sight; the others are made after its first
  // paint, a few at each turn of the event loop, so a CD of hundreds of entries opens its
  // menu as fast as one of a few. The albums in sight are asked for now, together, and
  // fetched from a CD just inserted while the rest of the window is made.
  size_t inSight = 0;
  while (inSight < menu.Entries.size() && EntryPosition(menu.Entries[inSight].Number, 0).y() < layout_.ScrollBox.height())
    ++inSight;
  reader_->ReadAheadAlbums(inSight);
  BackTile = MakeMenuTexture(MenuTexture::Dark);
  ScrollBox1->setGeometry(layout_.ScrollBox);
  ScrollBox1->SetColor(RGBColor(MenuFormColor().red(), MenuFormColor().green(), MenuFormColor().blue()));
  ScrollBox1->Origin = MenuTileOffset(BackTile.size());
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox1->SetRange(Qt::Horizontal, 0);
  if (layout_.LightTile) LightTile = MakeMenuTexture(MenuTexture::Light);
  const TBitmap tile(layout_.LightTile ? LightTile : BackTile);
  ScrollBox1->SetBackBmp(&tile);
  PaintInBands(ScrollBox1->verticalScrollBar());
  if (layout_.Border) {
    ScrollBox1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ScrollBox1->setLineWidth(1);
  }

  const int right = layout_.ScrollBox.right() + 1;
  SpeedButton1 = MakeButton(this, "SpeedButton1", QStringLiteral("Help"), QRect(right + 30, 64, 90, 26));
  SpeedButton2 = MakeButton(this, "SpeedButton2", QStringLiteral("Exit"), QRect(right + 30, 96, 90, 26));
  connect(SpeedButton1, &QPushButton::clicked, this, &TOskelForm::Label7Click);
  connect(SpeedButton2, &QPushButton::clicked, this, &TOskelForm::BitBtn1Click);

  const int bottom = layout_.ClientHeight;
  Label5 = MakeLabel(this, "Label5", QStringLiteral("Albums and Duzev-CD created by"),
                     QRect(0, bottom - 68, kMenuWidth, 18), Qt::AlignCenter);
  Label8 = MakeLabel(this, "Label8", menu.Author, QRect(8, bottom - 50, kMenuWidth - 16, 20), Qt::AlignCenter);
  Label8->setFont(MenuFont(15, true));
  Label3 = MakeLabel(this, "Label3", QString::fromLatin1(kMakerHomePage), QRect(kMenuWidth - 260, bottom - 24, 250, 18),
                     Qt::AlignRight | Qt::AlignVCenter);
  QFont link = MenuFont(12, false);
  link.setUnderline(true);
  Label3->setFont(link);
  QPalette linkPalette = Label3->palette();
  linkPalette.setColor(QPalette::WindowText, QColor(196, 226, 255));
  Label3->setPalette(linkPalette);
  Label3->setCursor(Qt::PointingHandCursor);
  Label3->installEventFilter(this);

  if (!menu.Entries.empty()) {
    // The entries are listed without pictures when the store cannot be read.
    QString problem = ThumbStoreProblem(cdFolder_);
    if (problem.isEmpty()) {
      try {
        store_ = std::make_unique<TThumbFile>(ThumbStorePath(cdFolder_), true);
      } catch (const Exception& e) {
        problem = e.Message();
      }
    }
    if (!problem.isEmpty()) problems_ << problem;
  }
  MakeEntries(inSight);
  moreEntries_.setInterval(0);
  connect(&moreEntries_, &QTimer::timeout, this, [this] {
    MakeEntries(Items.size() + kEntriesATurn);
    if (Items.size() >= Menu().Entries.size()) moreEntries_.stop();
  });

  setFixedSize(kMenuWidth, layout_.ClientHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TOskelForm::MakeEntries(size_t Count) {
  Count = std::min(Count, Menu().Entries.size());
  if (Items.size() >= Count) return;
  reader_->ReadAlbums(Count);
  const OskelMenu& menu = reader_->Menu();
  ScrollBox1->DisableAutoRange();
  const int scroll = ScrollBox1->Position(Qt::Vertical);
  for (size_t i = Items.size(); i < Count; ++i) {
    const MenuEntry& entry = menu.Entries[i];
    auto* item = new TMenuItemFrame(ScrollBox1->Client());
    item->AlbumFile = entry.AlbumFile;
    item->move(EntryPosition(entry.Number, scroll));
    item->FrameLabel1->SetCaption(entry.FileName);
    item->FrameLabel3->SetCaption(QString::number(entry.Number));
    item->FrameLabel2->SetCaption(entry.Title);
    // A name leading out of the CD folder is not handed to the viewer.
    if (!entry.AlbumPath.isEmpty()) item->StartViewer = [this, i] { StartViewerOn(int(i)); };
    Items.push_back(item);
    // Entries of one album show one record: it is read and resampled once.
    if (store_ && entry.ThumbIndex >= 0) {
      auto [first, fresh] = thumbs_.emplace(entry.ThumbIndex, item);
      if (fresh)
        item->ShowThumb(*store_, entry.ThumbIndex);
      else if (first->second->BitmapContainer1->HasPicture())
        item->ShowPicture(*first->second->BitmapContainer1->Bitmap());
    }
    // Made after the window was shown, a child shows only when told to.
    if (isVisible()) item->show();
  }
  ScrollBox1->SetRange(Qt::Vertical, layout_.VertRange);
  ScrollBox1->EnableAutoRange();
  if (Items.size() == menu.Entries.size()) {
    store_.reset();
    thumbs_.clear();
    ShowProblems();
  }
}

void TOskelForm::OpenEntry(int Index) {
  if (Index < 0 || Index >= int(Menu().Entries.size())) return;
  MakeEntries(size_t(Index) + 1);
  Items[size_t(Index)]->FrameLabel1Click();
}

void TOskelForm::StartViewerOn(int Index) {
  CloseRunningViewer();
  // A viewer that cannot start says nothing; the cursor returns with the next activation.
  launch_(ViewerArguments(Menu().Entries[size_t(Index)]));
}

void TOskelForm::Label7Click() { dialogs_->ShowMessage(QString::fromLatin1(kHelpText)); }

void TOskelForm::BitBtn1Click() { close(); }

void TOskelForm::Label2Click() { shell_->OpenUrl(QString::fromLatin1(kMakerHomePage)); }

void TOskelForm::paintEvent(QPaintEvent* Event) {
  // The window's texture continues in the scroll box, whose tiling starts at the same point.
  QPainter canvas(this);
  tiles_.Paint(canvas, Event->rect(), layout_.ScrollBox.topLeft() + MenuTileOffset(BackTile.size()), BackTile);
  if (Items.size() < Menu().Entries.size() && !moreEntries_.isActive()) moreEntries_.start();
}

void TOskelForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  ShowProblems();
}

void TOskelForm::ShowProblems() {
  // Said once the window stands, so the user sees what the message is about, and once every
  // album has been read, so it is one message.
  if (problemsShown_ || !isVisible() || Items.size() < Menu().Entries.size()) return;
  const QStringList problems = Menu().Problems + problems_;
  if (problems.isEmpty()) return;
  problemsShown_ = true;
  QMetaObject::invokeMethod(
      this, [this, problems] { dialogs_->Message({ProblemsMessage(problems), mtWarning, mbOK, windowTitle()}); },
      Qt::QueuedConnection);
}

bool TOskelForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Label3 && Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
    Label2Click();
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TOskelForm::closeEvent(QCloseEvent* Event) {
  CloseRunningViewer();
  Event->accept();
}

}  // namespace velmora
