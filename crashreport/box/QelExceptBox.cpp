// The exception box: tells the user that the program failed and offers the six actions.
// It runs as a program of its own, started by the failed program's report thread, so that
// it works while the failed program's windows cannot; it answers with its exit code
// (10 + the action that closed it). Mail, save and show keep it open and are done here.
#include "crashreport/QelActions.h"
#include "crashreport/QelBoxLayout.h"
#include "crashreport/QelSettings.h"
#include "crashreport/box/QelBoxButton.h"
#include "crashreport/box/QelProgressPopup.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>
#include <memory>
#include <optional>

using namespace velmora::qel;

namespace {

struct Arguments {
  QString ReportFile, Title, Text, SaveFile, Mail, Subject;
  bool CanContinue = true, AtOnce = false, AutoRestart = false;
  int Focus = eaShowBugReport;
  std::array<QString, 6> Captions;
  pid_t Parent = 0;  // the failed program, 0 when not given
};

Arguments Parse(const QStringList& args) {
  Arguments a;
  int caption = 0;
  for (int i = 1; i + 1 < args.size(); i += 2) {
    const QString& key = args[i];
    const QString& value = args[i + 1];
    if (key == "--report") a.ReportFile = value;
    else if (key == "--title") a.Title = value;
    else if (key == "--text") a.Text = value;
    else if (key == "--save") a.SaveFile = value;
    else if (key == "--mail") a.Mail = value;
    else if (key == "--subject") a.Subject = value;
    else if (key == "--can-continue") a.CanContinue = value == "1";
    else if (key == "--at-once") a.AtOnce = value == "1";
    else if (key == "--auto-restart") a.AutoRestart = value == "1";
    else if (key == "--focus") a.Focus = value.toInt();
    else if (key == "--parent") a.Parent = value.toInt();
    else if (key == "--caption" && caption < 6) a.Captions[caption++] = value;
  }
  return a;
}

// A button's image: the style's icon for its action, 16 x 16 with alpha; index 6 stands for
// continue when continuing is not allowed.
QImage ButtonImage(const QStyle* style, int index) {
  static const QStyle::StandardPixmap icons[7] = {
      QStyle::SP_DialogYesButton, QStyle::SP_DialogSaveButton, QStyle::SP_FileDialogDetailedView,
      QStyle::SP_MediaPlay,       QStyle::SP_BrowserReload,    QStyle::SP_DialogCloseButton,
      QStyle::SP_BrowserStop};
  return style->standardIcon(icons[index]).pixmap(kImageSize, kImageSize).toImage();
}

class TExceptionBox : public QWidget {
 public:
  explicit TExceptionBox(Arguments args) : args_(std::move(args)) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setObjectName("qelExceptWndClass");
    QString exe = args_.Title;
    setWindowTitle(exe);
    QFile file(args_.ReportFile);
    if (file.open(QIODevice::ReadOnly)) report_ = QString::fromUtf8(file.read(16 << 20));
    // The report lives on in the box alone: its file goes now, so that none is left behind
    // when the failed program is killed while the box is up.
    if (!args_.ReportFile.isEmpty()) QFile::remove(args_.ReportFile);
    if (args_.AtOnce) args_.Captions[eaShowBugReport].clear();
    if (args_.AutoRestart) args_.Focus = eaRestartApplication;

    const QFontMetrics fm(font());
    std::array<int, 6> widths{};
    for (int i = 0; i < 6; ++i)
      widths[i] = ButtonWidth(fm.horizontalAdvance(args_.Captions[i]), !args_.Captions[i].isEmpty());
    layout_ = ComputeBoxLayout(widths, fm.horizontalAdvance(args_.Text), args_.AtOnce);

    fades_.SetColours(BoxColoursOf(palette(), screen() ? screen()->depth() : 32));
    for (int i = 0; i < 6; ++i) {
      if (!layout_.Buttons[i].Present()) continue;
      auto* b = new BoxButton(args_.Captions[i], this);
      const bool enabled = i != eaContinueApplication || args_.CanContinue;
      b->setEnabled(enabled);
      b->SetImage(ButtonImage(style(), enabled ? i : 6));
      b->setObjectName(QStringLiteral("button%1").arg(i));
      connect(b, &QPushButton::clicked, this, [this, i] { Clicked(i); });
      b->OnFocus = [this, i](bool gained) { fades_.FocusChanged(i, gained); };
      fades_.Add(i, b, enabled, enabled && i == args_.Focus);
      buttons_[i] = b;
    }
    message_ = new QLabel(this);
    // A message often names a file, spelt as it is.
    message_->setTextFormat(Qt::PlainText);
    message_->setText(args_.Text);
    const bool withReport =
        args_.AtOnce || buttons_[eaShowBugReport] || buttons_[eaMailBugReport] || buttons_[eaSaveBugReport];
    if (withReport) {
      QApplication::clipboard()->setText(report_);
      view_ = new QPlainTextEdit(this);
      view_->setReadOnly(true);
      view_->setLineWrapMode(QPlainTextEdit::NoWrap);
      view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
      view_->setPlainText(report_);
    }
    Apply(layout_, args_.AtOnce);
    if (BoxButton* focus = (args_.Focus >= 0 && args_.Focus < 6) ? buttons_[args_.Focus] : nullptr)
      focus->setFocus();
    if (args_.AutoRestart && buttons_[eaRestartApplication]) {
      countdown_.start();
      connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
      timer_.start(10);
      // The box's own activation gives the first focus; only a later move counts.
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) {
        if (old) StopCountdown();
      });
    }
  }

  ~TExceptionBox() override {
    // The buttons go with the window after the box's own parts: nothing may call back.
    QObject::disconnect(qApp, nullptr, this, nullptr);
    for (BoxButton* b : buttons_)
      if (b) b->OnFocus = nullptr;
  }

 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) return;  // the box closes only through its buttons
    QWidget::keyPressEvent(event);
  }

 private:
  void Apply(const BoxLayout& l, bool expanded) {
    for (int i = 0; i < 6; ++i) {
      if (!buttons_[i]) continue;
      const BoxRect& r = l.Buttons[i];
      buttons_[i]->setGeometry(r.X, r.Y, r.Width, r.Height);
    }
    message_->setGeometry(l.Message.X, l.Message.Y, l.Message.Width, l.Message.Height + 4);
    if (view_) view_->setGeometry(7, l.ClientHeight + 2, l.ReportAreaWidth - 30, 383);
    const int height = expanded ? l.ExpandedHeight : l.ClientHeight;
    setFixedSize(l.Width, height);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect s = screen->availableGeometry();
      move(s.x() + (s.width() - l.ReportAreaWidth) / 2, s.y() + (s.height() - l.ExpandedHeight) / 2);
    }
  }

  void StopCountdown() {
    if (!timer_.isActive()) return;
    timer_.stop();
    countdownDrawn_.reset();
    if (BoxButton* b = buttons_[eaRestartApplication]) b->SetCountdown(std::nullopt);
  }

  void Tick() {
    BoxButton* b = buttons_[eaRestartApplication];
    const int p = static_cast<int>((countdown_.elapsed() * b->width() + 30000) / 60000);
    if (p == countdownDrawn_) return;
    if (p > b->width()) {
      QApplication::exit(10 + eaRestartApplication);
      return;
    }
    countdownDrawn_ = p;
    b->SetCountdown(p);
  }

  void Clicked(int action) {
    // A click that was on its way while the button went (show, save) has nothing left to do.
    if (!buttons_[action]) return;
    StopCountdown();
    // The action follows the click's animation; a click while one waits is dropped.
    fades_.Click(action, action == eaShowBugReport, [this, action] { Act(action); });
  }

  void Act(int action) {
    switch (action) {
      case eaShowBugReport: {
        QApplication::clipboard()->setText(report_);
        layout_ = ExpandedBoxLayout(layout_);
        buttons_[eaShowBugReport]->deleteLater();
        buttons_[eaShowBugReport] = nullptr;
        Apply(layout_, true);
        break;
      }
      case eaMailBugReport: {
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        show();
        if (!MailtoBugReport(args_.Mail.toStdString(), args_.Subject.toStdString(), report_.toStdString())) {
          // Nobody else would learn that the report did not go.
          QApplication::clipboard()->setText(report_);
          QMessageBox::warning(this, windowTitle(),
                               QStringLiteral("The mail program could not take the bug report. The report is on "
                                              "the clipboard; please paste it into a mail yourself."));
        }
        break;
      }
      case eaSaveBugReport: {
        const QString name = QFileDialog::getSaveFileName(this, args_.Captions[eaSaveBugReport], args_.SaveFile,
                                                          QStringLiteral("*.txt (*.txt)"));
        if (!name.isEmpty() && SaveBugReport(name.toStdString(), report_.toStdString())) {
          buttons_[eaSaveBugReport]->deleteLater();
          buttons_[eaSaveBugReport] = nullptr;
        }
        break;
      }
      default: QApplication::exit(10 + action); break;
    }
  }

  Arguments args_;
  QString report_;
  BoxLayout layout_;
  std::array<BoxButton*, 6> buttons_{};
  ButtonFades fades_;
  QLabel* message_ = nullptr;
  QPlainTextEdit* view_ = nullptr;
  QTimer timer_;
  QElapsedTimer countdown_;
  std::optional<int> countdownDrawn_;
};

}  // namespace

int main(int argc, char** argv) {
  // Our options are read before the application reads its own: it takes "--title" (an X11
  // option it knows) out of the list, and the box had no caption but the program's file name.
  QStringList raw;
  for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
  int applicationArgc = 1;
  QApplication app(applicationArgc, argv);
  if (raw.contains(QStringLiteral("--progress"))) {
    QRect place;
    QPixmap under;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect s = screen->geometry();
      place = QRect(s.x() + s.width() / 4, s.y() + (s.height() - 23) / 2, s.width() / 2, 23);
      under = screen->grabWindow(0, place.x(), place.y(), place.width(), place.height());
    }
    ProgressPopup popup(0, under);
    popup.OnEnd = [] { QApplication::quit(); };
    if (place.isValid()) popup.setGeometry(place);
    popup.show();
    return app.exec();
  }
  const Arguments args = Parse(raw);
  if (raw.contains(QStringLiteral("--print-title"))) {
    // For the tests: the caption the box would show, with nothing shown.
    std::printf("%s\n", args.Title.toLocal8Bit().constData());
    return 0;
  }
  // The box answers the failed program: when that one ends (killed while the box is up),
  // the box's buttons would lead nowhere, so it ends too.
  if (args.Parent > 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != args.Parent) return 10 + eaCloseApplication;
  }
  TExceptionBox box(args);
  box.show();
  box.raise();
  box.activateWindow();
  return app.exec();
}
