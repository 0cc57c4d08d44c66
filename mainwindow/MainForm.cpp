// Construction of the main window (controls, menus, actions) and its arrangement on the
// screen: maximized bounds, the thumbnail column, the caption.
#include "mainwindow/MainForm.h"

#include "export/AviThread.h"
#include "presentation/AviUpdateU.h"
#include "export/PrnForm.h"

#include <utility>

#include <QPrinter>
#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QToolButton>

#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainFormPageEdit.h"
#include "mainwindow/MainFormShow.h"
#include "mainwindow/PageTransitionOverlay.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Messages.h"
#include "platform/Rounding.h"
#include "platform/ScreenInfo.h"
#include "platform/ScreenSaver.h"
#include "platform/Shell.h"

namespace velmora {

// The client area: the page background in the window colour, with the background
// picture tiled over it from the page's left edge, moved with the page as it scrolls.
// A page larger than the window scrolls inside it; printed, the page comes whole.
class TMainForm::PageClient : public QWidget, public TScrolledContent {
 public:
  explicit PageClient(TMainForm* form) : QWidget(form), form_(form) { setObjectName("ClientArea"); }

  // The client and, beyond it, as far as the scroll ranges reach.
  QSize ContentSize() const override {
    const QSize client = form_->ClientSize();
    const ScrollRanges& range = form_->Arrangement.ScrollRange;
    return {std::max(client.width(), range.Horizontal), std::max(client.height(), range.Vertical)};
  }
  QPoint ScrollOrigin() const override { return form_->Arrangement.ScrollPosition; }

 protected:
  void paintEvent(QPaintEvent* Event) override {
    QPainter p(this);
    const QRect damaged = Event->rect();
    if (form_->Document.LightTableView || form_->Page.Backholder.Empty()) {
      p.fillRect(damaged, ToQColor(form_->Display.WindowColor));
      return;
    }
    // The texture starts at the page's (scrolled) left edge; left of it the window colour
    // shows.
    const QPoint origin = PageBackgroundOrigin(form_->PageLeft(), form_->Arrangement.ScrollPosition);
    if (damaged.left() < origin.x())
      p.fillRect(damaged & QRect(0, 0, origin.x(), height()), ToQColor(form_->Display.WindowColor));
    tiles_.Paint(p, damaged, origin, form_->Page.Backholder.Image());
  }

  // Wheel turns the controls on the page pass on; the thumbnail column takes its own.
  void wheelEvent(QWheelEvent* Event) override {
    if (form_->FormMouseWheel(*Event)) Event->accept();
    else Event->ignore();
  }

 private:
  TMainForm* form_;
  TiledBackground tiles_;
};

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  // Titles, descriptions and copyright lines are the user's text, shown as typed (as the
  // web album and its title image show them), never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->hide();
  return label;
}

struct MenuItemSpec {
  const char* Name;
  const char* Caption;
  const char* Menu;     // a top menu, or "top>submenu"
  bool Checkable;
  bool Checked;
  const char* Group;    // radio items of one group share it; nullptr: none
};

// Menu items that are no actions: preference switches and the two radio groups of the
// page's look (how pictures are scaled, how their bevel is drawn).
const MenuItemSpec kMenuItems[] = {
    {"SaveasWebpage1", "Save as Web Page...", "File", false, false, nullptr},
    {"ImageTransitions1", "Show enabled viewer transitions", "Options", true, false, nullptr},
    {"PlayMusic1", "Play music if available", "Options", true, false, nullptr},
    {"DisableScr1", "Disable screensaver while running", "Options", true, true, nullptr},
    {"Showinfomessages1", "Show info messages", "Options", true, true, nullptr},
    {"ShowEditorDialog1", "Always show image editor pick dialog", "Options", true, true, nullptr},
    {"PlainStretch", "Simple Windows Stretch", "Options>Image Stretch Options", true, false, "Stretch"},
    {"SmoothStretch", "Smooth Windows Stretch", "Options>Image Stretch Options", true, false, "Stretch"},
    {"BoxResampling", "Simple Resampling", "Options>Image Stretch Options", true, true, "Stretch"},
    {"Resamp", "Quality Resampling (takes longest)", "Options>Image Stretch Options", true, false, "Stretch"},
    {"Lowered", "Lowered", "Options", true, true, "Bevel"},
    {"Raised", "Raised", "Options", true, false, "Bevel"},
    {"NoBevel", "None", "Options", true, false, "Bevel"},
    // The placement units: a radio pair whose check follows the album, set by its handlers.
    {"Scaled2", "Scale with Window Size", "Layout>Layout Type", true, true, nullptr},
    {"Fixed2", "Fixed Sizes", "Layout>Layout Type", true, false, nullptr},
    {"L1", "License", "Help", false, false, nullptr},
    {"About1", "About", "Help", false, false, nullptr},
};

const char* const kMenuOrder[] = {"File", "View", "Picture", "Page", "Layout", "Tools", "Options", "Help"};

}  // namespace

TMainForm::TMainForm(MainFormServices Services, QWidget* Parent)
    : QMainWindow(Parent), services_(std::move(Services)) {
  dialogs_ = services_.dialogs ? services_.dialogs : &CurrentDialogs();
  if (!services_.screen) ownScreen_ = std::make_unique<QtScreenInfo>();
  screen_ = services_.screen ? services_.screen : ownScreen_.get();
  if (!services_.shell) ownShell_ = std::make_unique<DesktopShell>();
  shell_ = services_.shell ? services_.shell : ownShell_.get();
  if (!services_.screenSaver) ownScreenSaver_ = std::make_unique<DBusScreenSaver>();
  screenSaver_ = services_.screenSaver ? services_.screenSaver : ownScreenSaver_.get();
  folders_ = services_.folders ? *services_.folders : AppFolders::System();

  setObjectName("MainForm");
  // Every window of the program opens inside the work area, its frame included.
  qApp->installEventFilter(this);
  CreateControls();
  actions_ = new ActionTable(this);
  for (QAction* a : actions_->Actions()) addAction(a);
  CreateMenus();
  WireActions();
  FormCreate();
}

TMainForm::~TMainForm() {
  // No window shown while this one goes is placed by it.
  qApp->removeEventFilter(this);
  if (!destroyed_) FormDestroy();
}

// ---------------------------------------------------------------- controls and menus

void TMainForm::CreateControls() {
  Page.ClientArea = new PageClient(this);
  setCentralWidget(Page.ClientArea);

  Page.Scrollbox1 = new TBackBmpScrollbox(Page.ClientArea);
  Page.Scrollbox1->setObjectName("Scrollbox1");
  Page.Scrollbox1->setFrameShape(QFrame::NoFrame);
  Page.Scrollbox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Page.Scrollbox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  Page.BorderBevel = new TColorBevel(Page.ClientArea);
  Page.BorderBevel->setObjectName("BorderBevel");
  Page.BorderBevel->setAttribute(Qt::WA_TransparentForMouseEvents);
  Page.BorderBevel->lower();

  Page.Label1 = MakeLabel(Page.ClientArea, "Label1");
  Page.TitleShadowLabel = MakeLabel(Page.ClientArea, "TitleShadowLabel");
  Page.TitleShadowLabel->stackUnder(Page.Label1);
  Page.Label3 = MakeLabel(Page.ClientArea, "Label3");
  Page.Memo1 = new QPlainTextEdit(Page.ClientArea);
  Page.Memo1->setObjectName("Memo1");
  Page.Memo1->setReadOnly(true);
  Page.Memo1->hide();

  for (int i = 1; i <= 4; ++i) {
    const QString n = QString::number(i);
    auto* bevel = new TColorBevel(Page.ClientArea);
    bevel->setObjectName("Bevel" + n);
    bevel->hide();
    auto* border = new TPictureBorder(Page.ClientArea);
    border->setObjectName("PictureBorder" + n);
    border->hide();
    auto* image = new TBitmapContainer(Page.ClientArea);
    image->setObjectName("Image" + n);
    image->hide();
    MakeLabel(Page.ClientArea, qPrintable("DShadowLabel" + n));
    MakeLabel(Page.ClientArea, qPrintable("Descriptionlabel" + n));
    QLabel* copyright = MakeLabel(Page.ClientArea, qPrintable("Copyrightlabel" + n));
    copyright->setText(QStringLiteral(" \u00A9 "));
  }

  Page.Panel1 = new QLabel(QStringLiteral("Right click on a picture to bring up its menu."), Page.ClientArea);
  Page.Panel1->setObjectName("Panel1");
  Page.Panel1->hide();

  Page.Panel2 = new QWidget(Page.ClientArea);
  Page.Panel2->setObjectName("Panel2");
  Page.Panel2->setAutoFillBackground(true);
  auto* progress = new QHBoxLayout(Page.Panel2);
  progress->setContentsMargins(8, 4, 8, 4);
  // The panel follows its text ("Loaded: 120 of 300" grows as the counts do).
  progress->setSizeConstraint(QLayout::SetFixedSize);
  Page.Label4 = new QLabel(QStringLiteral("Loaded: "), Page.Panel2);
  Page.Label4->setObjectName("Label4");
  Page.Label5 = new QLabel(Page.Panel2);
  Page.Label5->setObjectName("Label5");
  Page.Label6 = new QLabel(Page.Panel2);
  Page.Label6->setObjectName("Label6");
  progress->addWidget(Page.Label4);
  progress->addWidget(Page.Label5);
  progress->addWidget(Page.Label6);
  Page.Panel2->hide();

  Page.BitBtn1 = new QToolButton(Page.ClientArea);
  Page.BitBtn1->setObjectName("BitBtn1");
  Page.BitBtn1->setArrowType(Qt::LeftArrow);
  Page.BitBtn1->hide();
  Page.BitBtn2 = new QToolButton(Page.ClientArea);
  Page.BitBtn2->setObjectName("BitBtn2");
  Page.BitBtn2->setArrowType(Qt::RightArrow);
  Page.BitBtn2->hide();

  // The page's scroll bars: shown only when a range passes the page area.
  Page.HorzScrollBar = new QScrollBar(Qt::Horizontal, Page.ClientArea);
  Page.HorzScrollBar->setObjectName("HorzScrollBar");
  Page.VertScrollBar = new QScrollBar(Qt::Vertical, Page.ClientArea);
  Page.VertScrollBar->setObjectName("VertScrollBar");
  for (QScrollBar* bar : {Page.HorzScrollBar, Page.VertScrollBar}) {
    bar->setSingleStep(kPageLineStep);
    bar->hide();
  }
  Page.ScrollCorner = new QWidget(Page.ClientArea);
  Page.ScrollCorner->setObjectName("ScrollCorner");
  Page.ScrollCorner->setAutoFillBackground(true);
  Page.ScrollCorner->hide();
  connect(Page.HorzScrollBar, &QScrollBar::valueChanged, this,
          [this](int Value) { ScrollPageTo({Value, Arrangement.ScrollPosition.y()}); });
  connect(Page.VertScrollBar, &QScrollBar::valueChanged, this,
          [this](int Value) { ScrollPageTo({Arrangement.ScrollPosition.x(), Value}); });
  sizeMoveSettle_.setSingleShot(true);
  sizeMoveSettle_.setInterval(300);
  connect(&sizeMoveSettle_, &QTimer::timeout, this, [this] { WMExitSizeMove(); });
  loadArrange_.setSingleShot(true);
  loadArrange_.setInterval(250);
  connect(&loadArrange_, &QTimer::timeout, this, [this] {
    if (!loadArrangeDue_) return;
    loadArrangeDue_ = false;
    ArrangeThumbColumn();
    loadArrange_.start();
  });
  resizeSettle_.setSingleShot(true);
  resizeSettle_.setInterval(200);
  connect(&resizeSettle_, &QTimer::timeout, this, [this] { RelayoutAfterResize(); });

  // A child of the window, not of the client area, so that snapshots of the page leave it out.
  Page.TransitionOverlay = new PageTransitionOverlay(this);
  Page.ZoomKept = std::make_shared<ZoomFadeEnlargement>();
}

void TMainForm::CreateMenus() {
  QMap<QString, QMenu*> menus;
  for (const char* title : kMenuOrder) {
    QMenu* menu = menuBar()->addMenu("&" + QString::fromLatin1(title));
    menu->setObjectName(QString::fromLatin1(title) + "Menu");
    menus[title] = menu;
  }
  const auto& specs = ActionSpecs();
  for (size_t i = 0; i < specs.size(); ++i)
    if (*specs[i].Menu) menus[specs[i].Menu]->addAction(actions_->Actions()[i]);

  QMap<QString, QActionGroup*> groups;
  QString lastGroup;
  for (const MenuItemSpec& entry : kMenuItems) {
    const QString path = QString::fromLatin1(entry.Menu);
    QMenu*& menu = menus[path];
    if (!menu) {
      const QString top = path.section('>', 0, 0), sub = path.section('>', 1);
      menu = menus[top]->addMenu(sub);
      menu->setObjectName(QString(sub).remove(' ') + "Menu");
    }
    const QString group = entry.Group ? QString::fromLatin1(entry.Group) : QString();
    if (group != lastGroup && !menu->isEmpty()) menu->addSeparator();
    lastGroup = group;
    auto* item = new QAction(QString::fromLatin1(entry.Caption), this);
    item->setObjectName(QString::fromLatin1(entry.Name));
    item->setCheckable(entry.Checkable);
    if (!group.isEmpty()) {
      QActionGroup*& g = groups[group];
      if (!g) {
        g = new QActionGroup(this);
        g->setObjectName(group + "Group");
        g->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
      }
      g->addAction(item);
    }
    item->setChecked(entry.Checked);
    if (!group.isEmpty()) {
      // Choosing another item of a radio group changes the album; choosing the checked
      // one again changes nothing, and settings read from a file are no choice. In the
      // viewer, which saves nothing, the stretch is a way of showing, no change.
      connect(item, &QAction::toggled, this, [this](bool on) {
        if (on && !applyingSettings_ && !Run.ViewerMode) Document.Modified = true;
      });
    }
    menu->addAction(item);
    menuItems_ << item;
  }

  QMenu* file = menus["File"];
  file->addSeparator();
  for (int n = 1; n <= 8; ++n) {
    auto* item = new QAction(this);
    item->setObjectName("RecentFile" + QString::number(n));
    item->setVisible(false);
    item->setEnabled(false);
    file->addAction(item);
    menuItems_ << item;
  }

  CreateLayoutMenus();
  connect(MenuItem("Showinfomessages1"), &QAction::triggered, this, [this] { Showinfomessages1Click(); });
  connect(MenuItem("DisableScr1"), &QAction::triggered, this, [this] { DisableScr1Click(); });
  connect(MenuItem("ShowEditorDialog1"), &QAction::triggered, this, [this] { ShowEditorDialog1Click(); });
  connect(MenuItem("PlayMusic1"), &QAction::triggered, this, [this] { PlayMusic1Click(); });
  connect(MenuItem("ImageTransitions1"), &QAction::triggered, this, [this] { ImageTransitions1Click(); });
}

void TMainForm::WireActions() {
  WireDialogActions();
  WirePrintActions();
  WirePickerActions();
  WireWebWizardAction();
  WireCdWizardAction();
  WireGeometryActions();
  WireLayoutActions();
  WireDocumentActions();
  WirePageActions();
  WireViewActions();
  WireConductorActions();
  WireStyleActions();
  WireEditingActions();
  WireShowActions();
  WireThumbCacheActions();
  WireAviActions();
  WireWebActions();
  FillSlotControls();
  pageEdit_ = std::make_unique<PageEditor>(*this);
  pageEdit_->Wire();
  WireHelpActions();
  actions_->Wire("acExit", [this] { acExitExecute(); });
  actions_->Wire("acCloseFile", [this] { acCloseFileExecute(true); });
  actions_->Wire("acSave", [this] { acSaveExecute(); });
  actions_->Wire("acRelativePaths", [this] { acRelativePathsExecute(); });
  actions_->Wire("acAbsolutePaths", [this] { acAbsolutePathsExecute(); });
}

QAction* TMainForm::MenuItem(const QString& Name) const {
  for (QAction* item : menuItems_)
    if (item->objectName() == Name) return item;
  // A misspelt name is a programming fault: say so where it happens, not at a later
  // dereference of nothing.
  throw EAssertionFailed("No menu item named " + Name);
}

void TMainForm::FillSlotControls() {
  // Found by name like the page code finds them, ignoring case.
  auto find = [this](const QString& name) -> QWidget* {
    for (QWidget* w : Page.ClientArea->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (w->objectName().compare(name, Qt::CaseInsensitive) == 0) return w;
    return nullptr;
  };
  for (int i = 0; i < 4; ++i) {
    const QString n = QString::number(i + 1);
    SlotControl& s = Page.SlotControls[size_t(i)];
    s.Bevel = static_cast<TColorBevel*>(find("Bevel" + n));
    s.Image = static_cast<TBitmapContainer*>(find("Image" + n));
    s.Descriptionlabel = static_cast<QLabel*>(find("Descriptionlabel" + n));
    s.DShadowLabel = static_cast<QLabel*>(find("DShadowlabel" + n));
    s.Copyrightlabel = static_cast<QLabel*>(find("Copyrightlabel" + n));
    s.PictureBorder = static_cast<TPictureBorder*>(find("Pictureborder" + n));
  }
}

// ---------------------------------------------------------------- events

bool TMainForm::event(QEvent* Event) {
  if (UserMessageEvent* msg = AsUserMessage(Event)) {
    switch (msg->Msg()) {
      case WM_SHOWWELCOME: msg->SetResult(WMShowWelcome()); return true;
      case WM_RUNDEFERRED: msg->SetResult(WMRunDeferred()); return true;
      case WM_FREEAVITHREAD: msg->SetResult(WMFreeAviThread(msg->WParam())); return true;
      default: return QMainWindow::event(Event);
    }
  }
  if (Event->type() == QEvent::UpdateRequest && (Run.SplashAfterPaint || Run.ScreenSaverAfterPaint)) {
    // The window paints its page in this update; the splash plays after it, and the screen
    // saver is switched once the events waiting behind the paint have run.
    const bool handled = QMainWindow::event(Event);
    if (Run.SplashAfterPaint) {
      Run.SplashAfterPaint = false;
      if (Run.Splash) PostMessage(Run.Splash, WM_SPLASHPLAY, 0, 0);
    }
    if (Run.ScreenSaverAfterPaint)
      QMetaObject::invokeMethod(
          this, [this] { if (Run.ScreenSaverAfterPaint) SwitchScreenSaver(!Settings.DisableScreensaver); },
          Qt::QueuedConnection);
    return handled;
  }
  if (Event->type() == QEvent::WindowActivate) {
    const bool handled = QMainWindow::event(Event);
    NoteFrame();
    FormActivate();
    return handled;
  }
  return QMainWindow::event(Event);
}

void TMainForm::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (Run.FirstActivation) {
    // The first activation opens the album of the command line, which sizes the window
    // with its frame. A window manager activates the window once it has framed it; where
    // none frames or activates it (the offscreen platform), the activation comes right
    // after the first showing, before the messages that the showing posts, and where one
    // was expected but none activates it, a little later.
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal")
      QMetaObject::invokeMethod(this, [this] { FormActivate(); }, Qt::QueuedConnection);
    else
      QTimer::singleShot(1000, this, [this] { FormActivate(); });
  }
  FormShow();
}

namespace {

// The frame bounds a dialog is centred on while it shows.
const char* const kCentredOn = "VelmoraCentredOn";

}  // namespace

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
  TakeOverPostedMessage(Event);
  if (Watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(Watched);
    switch (Event->type()) {
      case QEvent::Show:
        PlaceShownWindow(w);
        ClearOverlapMarksUnder(w);
        break;
      // A box that sizes itself as it shows (a message box fits its text then) stays
      // centred; once on the screen, its size is its own affair.
      case QEvent::Resize:
        if (w->isWindow() && w->property(kCentredOn).isValid()) CentreWindow(w, w->property(kCentredOn).toRect());
        break;
      case QEvent::ShowToParent: w->setProperty(kCentredOn, QVariant()); break;
      default: break;
    }
  }
  return QMainWindow::eventFilter(Watched, Event);
}

// Seen before the window's own show handling: a dialog nobody has placed opens centred on
// the window it belongs to (its parent's window, else the main window, also while that is
// hidden for a wizard), inside the work area. Left to itself a dialog without a parent
// opened where the window manager put it, the screen's top-left corner.
void TMainForm::PlaceShownWindow(QWidget* Window) {
  const Qt::WindowType type = Window->windowType();
  const bool dialog = type == Qt::Dialog || type == Qt::Sheet;
  if (Window == this || !Window->isWindow() || !dialog || Window->testAttribute(Qt::WA_Moved) ||
      Window->isMaximized() || Window->isFullScreen())
    return KeepWindowInWorkArea(Window);
  const QWidget* parent = Window->parentWidget() ? Window->parentWidget()->window() : nullptr;
  const QRect anchor = parent && parent->isVisible() ? parent->frameGeometry() : frameGeometry();
  Window->setProperty(kCentredOn, anchor);
  CentreWindow(Window, anchor);
}

// The overlap marks stand on the screen as lines drawn there would, and like those they go
// with the next thing painted over them: a window of the program opening, or the window
// moving away from under them. Left, they stood above every dialog and over other
// programs' windows until the page was refreshed.
void TMainForm::ClearOverlapMarksUnder(QWidget* Window) {
  if (!pageEdit_ || !Window->isWindow() || Window == this) return;
  const Qt::WindowType type = Window->windowType();
  if (type == Qt::ToolTip || Window->objectName() == QLatin1String("ScreenRectsOverlay")) return;
  pageEdit_->ClearOverlapMarks();
}

void TMainForm::CentreWindow(QWidget* Window, const QRect& Anchor) {
  const QMargins frame = Window->windowFlags() & Qt::FramelessWindowHint ? QMargins() : frame_;
  const QRect placed = CentredOn(Anchor, Window->size(), frame, screen_->WorkArea());
  if (placed.size() == Window->size()) Window->move(placed.topLeft());
  else Window->setGeometry(placed);
}

void TMainForm::KeepWindowInWorkArea(QWidget* Window) {
  if (!Window->isWindow() || Window->isMaximized() || Window->isFullScreen()) return;
  // Menus, tool tips and the like place themselves.
  const Qt::WindowType type = Window->windowType();
  if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool && type != Qt::Sheet) return;
  // The full screen covers the screen itself.
  if (Window == this && Arrangement.FullScreen) return;
  const QRect client = Window->geometry(), outer = Window->frameGeometry();
  // A window not framed yet gets the frame the main window has; a frameless one none.
  const bool frameless = Window->windowFlags() & Qt::FramelessWindowHint;
  const QMargins frame = outer != client ? QMargins(client.left() - outer.left(), client.top() - outer.top(),
                                                    outer.right() - client.right(), outer.bottom() - client.bottom())
                         : frameless     ? QMargins()
                                         : frame_;
  const QRect kept = KeepInWorkArea(client, frame, screen_->WorkArea());
  if (kept == client) return;
  if (Window == this) SetWindowBounds(kept.topLeft(), kept.size());
  else Window->setGeometry(kept);
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  if (!FormCloseQuery()) {
    Event->ignore();
    return;
  }
  // Kept for the next start as the user leaves it: closing the album gives the window its
  // default bounds.
  Settings.WindowBounds = NormalBounds();
  Settings.WindowMaximized = WindowMaximized();
  // Before the album closes: its closing runs the event loop, where the splash may go.
  Run.Closed = true;
  FormClose();
  Event->accept();
}

void TMainForm::resizeEvent(QResizeEvent* Event) {
  QMainWindow::resizeEvent(Event);
  NoteFrame();
  // A size the program did not ask for is the user's (or the window manager's on the
  // user's behalf): it is a move or resize under way, corrected once it settles.
  if (SizeMoveTracked() && Event->size() != programSize_) {
    if (!inSizeMove_) WMEnterSizeMove(Event->oldSize());
    sizeMoveSettle_.start();
  }
  FormResize();
}

void TMainForm::SetWindowBounds(std::optional<QPoint> At, QSize Size) {
  programSize_ = Size;
  if (At) setGeometry(QRect(*At, Size));
  else resize(Size);
}

void TMainForm::moveEvent(QMoveEvent* Event) {
  QMainWindow::moveEvent(Event);
  NoteFrame();
  if (pageEdit_ && Event->oldPos() != Event->pos()) pageEdit_->ClearOverlapMarks();
}

QMargins TMainForm::CurrentFrame() const {
  const QRect inner = geometry(), outer = frameGeometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

bool TMainForm::FrameIsNormal() const {
  return isVisible() && !WindowMaximized() && !isFullScreen();
}

void TMainForm::NoteFrame() {
  if (FrameIsNormal()) FrameMarginsChanged(CurrentFrame());
}

// A window manager adds its frame only once the window is shown; the maximized bounds
// computed before then lack the caption and borders, and the page came out taller than
// the window. They are computed again as soon as the frame is known.
void TMainForm::FrameMarginsChanged(const QMargins& Frame) {
  if (Frame == frame_) return;
  frame_ = Frame;
  // The default window of the start was placed before its frame existed: its caption
  // stood above the centre, and the window moved down by the caption's height when the
  // first album opened. Where nobody moved it since, it takes its bounds with the frame now.
  if (const QRect bounds = std::exchange(boundsAwaitingFrame_, QRect());
      bounds.isValid() && FrameIsNormal() && geometry() == bounds) {
    const QRect client = bounds.marginsRemoved(Frame);
    if (Run.DefaultWindowBounds == bounds) Run.DefaultWindowBounds = client;
    SetWindowBounds(client.topLeft(), client.size());
  }
  if (Album.KeepAspect) SetAspectMaxInfo(Album.PageAspect);
  // Bounds set before the frame was known may have put the caption off the work area.
  if (FrameIsNormal() && !Arrangement.ArrangingWindow) KeepWindowInWorkArea(this);
}

// ---------------------------------------------------------------- maximized bounds

void TMainForm::SetWorkAreaMaxInfo() {
  Arrangement.MaxInfo = WorkAreaMaxInfo(screen_->WorkArea());
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void TMainForm::SetAspectMaxInfo(float Aspect) {
  SetWorkAreaMaxInfo();
  if (FrameIsNormal()) frame_ = CurrentFrame();
  const int horizontal = frame_.left() + frame_.right() + width() - UsableWidth();
  const int vertical = frame_.top() + frame_.bottom() + height() - ClientSize().height();
  Arrangement.MaxInfo = AspectMaxInfo(screen_->WorkArea(), horizontal, vertical, Aspect);
}

// The maximize button maximizes: the window manager fills the work area and marks the
// window maximized, and a kept page aspect is kept by the page inside the window.
bool TMainForm::WindowMaximized() const { return isMaximized(); }

QRect TMainForm::NormalBounds() const {
  if ((isMaximized() || isFullScreen()) && normalGeometry().isValid()) return normalGeometry();
  return geometry();
}

// ---------------------------------------------------------------- measures and layout

QSize TMainForm::PageAreaSize() const {
  if (isVisible() || ShowHostsPage()) return Page.ClientArea->size();
  const int menu = menuBar()->isHidden() ? 0 : menuBar()->sizeHint().height();
  return {width(), std::max(0, height() - menu)};
}

QSize TMainForm::ClientSize() const {
  const QSize area = PageAreaSize();
  const int bar = Arrangement.ScrollBarWidth;
  return {std::max(0, area.width() - (Arrangement.VertBarShown ? bar : 0)),
          std::max(0, area.height() - (Arrangement.HorzBarShown ? bar : 0))};
}

PageMeasures TMainForm::Measures() const { return MeasuresFor(Shown.ShowPage); }

PageMeasures TMainForm::MeasuresFor(QSize ShowPage) const {
  PageMeasures m;
  m.Client = ClientSize();
  m.ThumbSize = Album.ThumbSize;
  m.ScrollBarWidth = Arrangement.ScrollBarWidth;
  m.ThumbsShown = Album.ThumbNails;
  m.ThumbsRight = Album.ThumbsRight;
  m.KeepAspect = Album.KeepAspect;
  m.PageAspect = Album.PageAspect;
  // The full screen has no room beyond the screen to scroll to, a show's panel none beyond
  // the panel.
  const bool show = ShowFitsPage();
  m.FitInside = Arrangement.FullScreen || show;
  if (show) m.ShowPage = ShowPage;
  return m;
}

int TMainForm::PageWidth() const { return Measures().PageWidth(); }

int TMainForm::PageHeight() const { return Measures().PageHeight(); }

void TMainForm::ArrangeStrip() {
  if (Document.LightTableView) {
    // The light table fills the window, and its rows follow the window's width.
    if (Page.Scrollbox1->geometry() == Page.ClientArea->rect()) return;
    Page.Scrollbox1->setGeometry(Page.ClientArea->rect());
    if (Document.LightTable && Document.Picturelist)
      Document.LightTable->ArrangeLightTable(0, Document.Picturelist->Count() - 1);
    return;
  }
  const PageMeasures m = Measures();
  const StripBounds bounds = ArrangeStripBounds(m);
  Page.Scrollbox1->setGeometry(bounds.Scrollbox1);
  Page.Scrollbox1->setVisible(m.ThumbsShown);
  Page.BorderBevel->setGeometry(bounds.BorderBevel);
  Page.BitBtn2->setGeometry(bounds.BitBtn2);
  Page.BitBtn1->setGeometry(bounds.BitBtn1);
}

void TMainForm::FormResize() {
  if (destroyed_) return;
  ApplyScrollBars();
  ArrangeStrip();
  PlaceProgressPanel();
  PlaceTitle();
  if (Arrangement.ArrangingWindow) return;
  // A frame dragged by the user passes through many sizes; the page is rendered again
  // once the size has settled, as at the end of a size-move loop. A maximized window, one
  // that fills its maximized bounds, and a window not on screen are laid out at once.
  const QRect& most = Arrangement.MaxInfo;
  const bool atMost = most.isValid() && width() >= most.width() && x() <= most.left() && y() <= most.top();
  if (!isVisible() || WindowMaximized() || atMost) {
    resizeSettle_.stop();
    RelayoutAfterResize();
    return;
  }
  setWindowTitle(GetCaptionText());
  resizeSettle_.start();
}

void TMainForm::ShowProgressPanel() {
  Page.Panel2->layout()->activate();
  PlaceProgressPanel();
  Page.Panel2->show();
  Page.Panel2->raise();
}

void TMainForm::PlaceProgressPanel() {
  Page.Panel2->move(ProgressPanelPosition(Measures(), Page.Panel2->sizeHint(), Document.LightTableView));
}

void TMainForm::RelayoutAfterResize() {
  const QSize usable(UsableWidth(), UsableHeight());
  if (usable == rememberedUsable_ && !Arrangement.ForceRearrange) return;
  setWindowTitle(GetCaptionText());
  TPicturelist* list = Document.Picturelist.get();
  if (list && Document.LightTableView) {
    if (list->GetSelectedCount() > 0) ScrollThumbInView(list->GetSelectedIndex());
  } else if (list && list->GetSelectedCount() > 0) {
    // The page at its new size, without a transition: a resize is no page change.
    acShowImageExecute(nullptr, {.Force = true, .Animate = false});
  }
  rememberedUsable_ = usable;
  Arrangement.ForceRearrange = false;
}

void TMainForm::LockUpdates() {
  if (updateLocks_ > 0) return;
  updateLocks_ = 1;
  setUpdatesEnabled(false);
}

void TMainForm::UnlockUpdates() {
  if (updateLocks_ == 0) return;
  updateLocks_ = 0;
  setUpdatesEnabled(true);
}

QString TMainForm::GetCaptionText() const { return CaptionText(CurrentCaptionState()); }

}  // namespace velmora
