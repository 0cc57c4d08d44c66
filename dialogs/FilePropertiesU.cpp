#include "dialogs/FilePropertiesU.h"

#include <QFormLayout>
#include <QLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <algorithm>

#include "page/WindowGeometry.h"
#include "platform/Dialogs.h"
#include "platform/ScreenInfo.h"

namespace velmora {

namespace {

// A label for one line of text that must never be cut: too long for its width, the text is
// elided in the middle, anew on every resize. Its size hint asks for the whole text, up to
// a width a dialog can take on any screen.
class MiddleElidedLabel final : public QLabel {
 public:
  explicit MiddleElidedLabel(QWidget* Parent) : QLabel(Parent) {
    setTextFormat(Qt::PlainText);  // a file or folder name, spelt as it is
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }
  void SetFullText(const QString& Text) {
    full_ = Text;
    updateGeometry();
    Refit();
  }
  QSize sizeHint() const override {
    return {std::min(fontMetrics().horizontalAdvance(full_) + 8, kWidestHint), QLabel::sizeHint().height()};
  }
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    QLabel::resizeEvent(Event);
    Refit();
  }

 private:
  static constexpr int kWidestHint = 720;
  void Refit() { setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width())); }
  QString full_;
};

}  // namespace

TFilePropertiesForm::TFilePropertiesForm(const QString& StateFolder, QWidget* Parent)
    : TPersistentDialog(StateFolder, Parent) {
  setWindowTitle("File Properties");
  setWindowFlag(Qt::Tool);
  setSizeGripEnabled(true);
  // Only the window's size is kept; there is nothing to cancel.
  CancelButton()->hide();
  auto* form = new QFormLayout(Body());
  auto value = [this](QLabel*& label) {
    label = new QLabel(Body());
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
  };
  FileNamelabel = new MiddleElidedLabel(Body());
  QFont bold = FileNamelabel->font();
  bold.setBold(true);
  FileNamelabel->setFont(bold);
  form->addRow(FileNamelabel);
  Locationlabel = new MiddleElidedLabel(Body());
  form->addRow(" Location: ", Locationlabel);
  form->addRow(" Type: ", value(Typelabel));
  form->addRow(" Pixels: ", value(PixelsLabel));
  form->addRow(" File size: ", value(FilesizeLabel));
  Body()->setMinimumWidth(360);
  Finish();
}

void TFilePropertiesForm::SetLocation(const QString& Path, bool Failed) {
  const QString location = Path + (Failed ? " (*failed*) " : QString());
  static_cast<MiddleElidedLabel*>(FileNamelabel)->SetFullText(Path.section('/', -1));
  static_cast<MiddleElidedLabel*>(Locationlabel)->SetFullText(location);
  Locationlabel->setToolTip(PlainToolTip(location));
  // A kept size that is larger stays; the work area bounds the growth.
  // The new texts change the hints below; the cached ones are dropped at once, not on
  // the next layout pass, so the size is right before the window is shown.
  Body()->layout()->invalidate();
  Body()->updateGeometry();
  layout()->invalidate();
  const QRect work = QtScreenInfo().WorkArea();
  QSize wanted = size().expandedTo(sizeHint());
  if (!work.isEmpty()) wanted = wanted.boundedTo(work.size());
  resize(wanted);
  move(ClampToWorkArea(pos(), frameGeometry().size(), work));
}

void TFilePropertiesForm::showEvent(QShowEvent* Event) {
  // The opener fills the labels after the window was placed beside the cursor, and the
  // window grew since: it is placed again so that all of it, title bar included, lies in
  // the work area.
  if (!Event->spontaneous()) {
    const QRect work = QtScreenInfo().WorkArea();
    const QSize frame = frameGeometry().size() - size();
    if (!work.isEmpty()) resize(size().boundedTo(work.size() - frame));
    move(ClampToWorkArea(pos(), frameGeometry().size(), work));
  }
  TPersistentDialog::showEvent(Event);
}

}  // namespace velmora
