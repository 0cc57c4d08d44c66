#include "dialogs/PersistentDialogU.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMetaProperty>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"
#include "foundations/PictureFormats.h"
#include "page/WindowGeometry.h"
#include "platform/Exception.h"
#include "platform/ScreenInfo.h"

namespace velmora {

namespace {

constexpr auto kControls = "Controls";
constexpr auto kWindow = "Window";
// A state file is a few hundred bytes; anything far larger is not ours.
constexpr qint64 kMaxStateFile = 1 << 20;

// Qt names the parts inside its own controls "qt_..." (every spin box holds a line edit
// called "qt_spinbox_lineedit"); those names repeat from control to control and their
// values belong to the control around them.
bool IsStateKey(const QString& key) { return !key.isEmpty() && !key.startsWith("qt_"); }

}  // namespace

TPersistentDialog::TPersistentDialog(const QString& stateFolder, QWidget* parent)
    : QDialog(parent), StateFolder(stateFolder) {
  setFont(QFont("Arial", -1));
  QFont f = font();
  f.setPixelSize(14);
  setFont(f);
  auto* layout = new QVBoxLayout(this);
  Body_ = new QWidget(this);
  Body_->setObjectName("Body");
  layout->addWidget(Body_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OKButton_ = new QPushButton("OK", this);
  OKButton_->setObjectName("OKButton");
  OKButton_->setDefault(true);
  CancelButton_ = new QPushButton("Cancel", this);
  CancelButton_->setObjectName("CancelButton");
  buttons->addWidget(OKButton_);
  buttons->addWidget(CancelButton_);
  layout->addLayout(buttons);
  connect(OKButton_, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

QPoint TPersistentDialog::PlaceBesideCursor(QPoint cursor, int width, int height) {
  const int x = width + 10 < cursor.x() ? cursor.x() - width - 10 : cursor.x() + 10;
  int y = cursor.y() - height / 2;
  if (y <= 0) y = cursor.y();
  return {x, y};
}

QString TPersistentDialog::StateFileName() const {
  if (StateFolder.isEmpty()) return {};
  return QDir(StateFolder).filePath(QString::fromLatin1(metaObject()->className()).section("::", -1) + ".dfm");
}

bool TPersistentDialog::SaveState() {
  const QString name = StateFileName();
  if (name.isEmpty() || !QFileInfo(StateFolder).isDir()) return false;
  THashIniFile ini(QString{});
  ini.WriteInteger(kWindow, "Width", width());
  ini.WriteInteger(kWindow, "Height", height());
  for (QWidget* w : findChildren<QWidget*>()) {
    const QString key = w->objectName();
    if (!IsStateKey(key) || w == OKButton_ || w == CancelButton_) continue;
    const QMetaProperty p = w->metaObject()->userProperty();
    if (!p.isValid() || !p.isWritable()) continue;
    // A pasted line break would end the ini line: stored encoded, like every multi-line
    // value. What the ini form cannot hold even so (a NUL character) is left out, so the
    // control opens at its design value; the OK still closes.
    try {
      ini.WriteString(kControls, key, EncodeLineBreaks(p.read(w).toString()));
    } catch (const Exception&) {
    }
  }
  QSaveFile out(name);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(ini.SaveToBytes());
  return out.commit();
}

bool TPersistentDialog::LoadState() {
  const QString name = StateFileName();
  if (name.isEmpty()) return false;
  if (!QFileInfo::exists(name)) return false;
  // What we cannot read we cannot use either; removing it lets the next OK write a good one.
  auto discard = [&] {
    QFile::remove(name);
    return false;
  };
  THashIniFile ini(QString{});
  try {
    // Regular files only, opened without blocking and size-capped: a FIFO in the state's
    // place would hold the dialog's constructor for ever, a link to /dev/zero never ends.
    ini.LoadFromBytes(ReadPictureFile(name, kMaxStateFile));
  } catch (const std::exception&) {
    return discard();
  }
  if (!ini.SectionExists(kWindow)) return discard();
  QStringList keys;
  ini.ReadSection(kControls, keys);
  for (const QString& key : keys) {
    if (!IsStateKey(key)) continue;
    auto* w = findChild<QWidget*>(key);
    if (!w) continue;
    const QMetaProperty p = w->metaObject()->userProperty();
    if (!p.isValid() || !p.isWritable()) continue;
    QVariant v(DecodeLineBreaks(ini.ReadString(kControls, key, {})));
    // A value of another type (a control that changed kind) stays at its design value.
    if (!v.convert(p.metaType())) continue;
    p.write(w, v);
  }
  const int w = ini.ReadInteger(kWindow, "Width", width());
  const int h = ini.ReadInteger(kWindow, "Height", height());
  if (w > 0 && h > 0 && w <= 10000 && h <= 10000) resize(w, h);
  return true;
}

void TPersistentDialog::accept() {
  SaveState();
  QDialog::accept();
}

void TPersistentDialog::Finish() {
  adjustSize();
  LoadState();
  FormCreate();
  const QSize size = this->size();
  const QtScreenInfo screen;
  move(ClampToWorkArea(PlaceBesideCursor(QCursor::pos(), size.width(), size.height()), size,
                       screen.WorkArea()));
}

}  // namespace velmora
