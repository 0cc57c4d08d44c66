#include "pickers/BrowseDr.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include "pickers/FilepickerF.h"
#include "platform/Dialogs.h"
#include "platform/ScreenInfo.h"

namespace velmora {

namespace {

constexpr unsigned BIF_STATUSTEXT = 0x4;
constexpr unsigned BIF_VALIDATE = 0x20;

const struct {
  TBrowseFlag flag;
  unsigned bits;
} kFlagBits[] = {
    {bfDirectoriesOnly, 0x1}, {bfDomainOnly, 0x2},     {bfAncestors, 0x8},      {bfComputers, 0x1000},
    {bfPrinters, 0x2000},     {bfIncludeFiles, 0x4000}, {bfEditBox, 0x10 | BIF_VALIDATE},
    {bfIncludeURLs, 0x80},    {bfNewDialogStyle, 0x40}, {bfShareable, 0x8000}, {bfUseNewUI, 0x50},
};

// Drops the first folder of a folder part ("/a/b/" -> "/.../b/"), a "..." already standing
// for dropped ones included; "" when none is left.
QString CutFirstDirectory(QString dir) {
  if (dir == QLatin1String("/")) return {};
  const bool root = dir.startsWith('/');
  if (root) dir.remove(0, 1);
  if (dir.startsWith('.')) dir.remove(0, 4);
  const int slash = dir.indexOf('/');
  dir = slash >= 0 ? QStringLiteral(".../") + dir.mid(slash + 1) : QString();
  return root ? "/" + dir : dir;
}

// Shows only the root folder, the folders below it and the way down to it.
class RootFilter : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  QString rootPath;

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override {
    const auto* fs = static_cast<const QFileSystemModel*>(sourceModel());
    const QString path = fs->filePath(fs->index(sourceRow, 0, sourceParent));
    const QString rootSlash = rootPath.endsWith('/') ? rootPath : rootPath + "/";
    const QString pathSlash = path.endsWith('/') ? path : path + "/";
    return path == rootPath || path.startsWith(rootSlash) || rootSlash.startsWith(pathSlash);
  }
};

}  // namespace

bool IsAbove(const QString& folder, const QString& path) {
  return !folder.isEmpty() && path.startsWith(folder.endsWith('/') ? folder : folder + "/");
}

unsigned BrowseInfoFlags(TBrowseFlags options, bool status) {
  unsigned bits = status ? BIF_STATUSTEXT : 0;
  for (const auto& entry : kFlagBits)
    if (options & entry.flag) bits |= entry.bits;
  return bits;
}

TBrowseFlags WithImpliedFlags(TBrowseFlags options) {
  if (options & bfIncludeURLs) options |= bfIncludeFiles | bfUseNewUI;
  if (options & bfShareable) options |= bfUseNewUI;
  if (options & bfUseNewUI) options |= bfEditBox | bfNewDialogStyle;
  return options;
}

QString RootFolder(TRootID root) {
  auto at = [](QStandardPaths::StandardLocation location) { return QStandardPaths::writableLocation(location); };
  switch (root) {
    case idDesktop:
    case idDesktopExpanded:
    case idDrives:
      return QDir::rootPath();
    case idPersonal:
      return at(QStandardPaths::DocumentsLocation);
    case idDesktopDirectory:
    case idCommonDesktopDirectory:
      return at(QStandardPaths::DesktopLocation);
    case idPrograms:
    case idStartMenu:
    case idCommonStartMenu:
    case idCommonPrograms:
      return at(QStandardPaths::ApplicationsLocation);
    case idFonts:
      return at(QStandardPaths::FontsLocation);
    case idAppData:
      return at(QStandardPaths::GenericConfigLocation);
    default:
      return {};
  }
}

QString FitStatusLine(const QString& text, bool isFolder, const std::function<bool(const QString&)>& fits) {
  if (fits(text)) return text;
  if (isFolder) {
    const int slash = text.lastIndexOf('/');
    const QString name = text.mid(slash + 1);
    QString dir = text.left(slash + 1);
    while (!dir.isEmpty()) {
      // The root stays while folders go, and goes last: "/.../" becomes ".../".
      dir = dir == QLatin1String("/.../") ? QStringLiteral(".../") : CutFirstDirectory(dir);
      if (fits(dir + name)) break;
    }
    return dir + name;
  }
  QString kept = text;
  while (!kept.isEmpty()) {
    kept.chop(1);
    if (fits(kept + "...")) return kept + "...";
  }
  return QStringLiteral("...");
}

QString NormalizeSelection(const QString& path) {
  if (!path.isEmpty() && !path.endsWith('/') && QFileInfo(path).isDir()) return path + "/";
  return path;
}

QString SelectionForDialog(const QString& selection) {
  QString path = selection;
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

// ---------------------------------------------------------------------------------------

class TdfsBrowseDirectoryDlg::Window : public QDialog {
 public:
  Window(QWidget* parent, TBrowseFlags options, const QString& root) : QDialog(parent) {
    setObjectName("BrowseDirectoryDialog");
    setWindowTitle("Browse for Folder");
    resize(340, 420);

    // The caller's title and the folder names are shown as they are spelt.
    title = new QLabel(this);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName("Title");
    title->setWordWrap(true);
    status = new QLabel(this);
    status->setTextFormat(Qt::PlainText);
    status->setObjectName("StatusText");
    // A long status must not widen the dialog: it is fitted to the width it gets.
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    model = new QFileSystemModel(this);
    model->setIconProvider(&FileTypes());
    QDir::Filters filters = QDir::AllDirs | QDir::NoDotAndDotDot;
    if (options & bfIncludeFiles) filters |= QDir::Files;
    model->setFilter(filters);
    model->setRootPath(root);
    filter = new RootFilter(this);
    filter->rootPath = QDir::cleanPath(root);
    filter->setSourceModel(model);

    tree = new QTreeView(this);
    tree->setObjectName("Tree");
    tree->setModel(filter);
    for (int c = 1; c < model->columnCount(); ++c) tree->hideColumn(c);
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setRootIndex(filter->mapFromSource(model->index(filter->rootPath).parent()));
    tree->expand(filter->mapFromSource(model->index(filter->rootPath)));

    // The rows above the selection arrive as their folders are read: keep it in sight.
    // Only folders above the selection count, so opening another folder never jumps back;
    // the rows are sorted a moment after they are read.
    connect(model, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
      if (IsAbove(path, CurrentPath())) QTimer::singleShot(100, this, [this] { tree->scrollTo(tree->currentIndex()); });
    });

    folderLabel = new QLabel("Folder:", this);
    edit = new QLineEdit(this);
    edit->setObjectName("EditBox");
    folderLabel->setBuddy(edit);
    const bool withEdit = bool(options & bfEditBox);
    folderLabel->setVisible(withEdit);
    edit->setVisible(withEdit);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("Buttons");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(status);
    layout->addWidget(tree, 1);
    auto* editRow = new QHBoxLayout;
    editRow->addWidget(folderLabel);
    editRow->addWidget(edit, 1);
    layout->addLayout(editRow);
    layout->addWidget(buttons);
  }

  QString CurrentPath() const {
    const QModelIndex current = tree->currentIndex();
    return current.isValid() ? model->filePath(filter->mapToSource(current)) : QString();
  }

  void Select(const QString& path) {
    const QModelIndex index = filter->mapFromSource(model->index(path));
    if (!index.isValid()) return;
    tree->setCurrentIndex(index);
    tree->scrollTo(index);
  }

  QPushButton* Ok() const { return buttons->button(QDialogButtonBox::Ok); }

  QLabel* title;
  QLabel* status;
  QLabel* folderLabel;
  QFileSystemModel* model;
  RootFilter* filter;
  QTreeView* tree;
  QLineEdit* edit;
  QDialogButtonBox* buttons;
  QString chosen;
};

TdfsBrowseDirectoryDlg::TdfsBrowseDirectoryDlg(QObject* owner, ScreenInfo* screen)
    : QObject(owner), owner_(owner), screen_(screen) {}

TdfsBrowseDirectoryDlg::~TdfsBrowseDirectoryDlg() = default;

QDialog* TdfsBrowseDirectoryDlg::DialogWindow() const { return dialog_.data(); }

void TdfsBrowseDirectoryDlg::SetSelection(const QString& value) {
  if (value == selection_) return;
  selection_ = NormalizeSelection(value);
  if (showSelectionInStatus_) SetStatusText(selection_);
  MoveDialogSelection();
}

void TdfsBrowseDirectoryDlg::SetStatusText(const QString& value) {
  statusText_ = value;
  ShowStatus();
}

void TdfsBrowseDirectoryDlg::SetFitStatusText(bool value) {
  fitStatusText_ = value;
  ShowStatus();
}

void TdfsBrowseDirectoryDlg::SetEnableOKButton(bool value) {
  enableOKButton_ = value;
  if (dialog_) dialog_->Ok()->setEnabled(value);
}

void TdfsBrowseDirectoryDlg::SetCaption(const QString& value) {
  caption_ = value;
  if (dialog_ && !value.isEmpty()) dialog_->setWindowTitle(value);
}

void TdfsBrowseDirectoryDlg::ShowStatus() {
  if (!dialog_) return;
  QLabel* status = dialog_->status;
  QString text = statusText_;
  if (fitStatusText_) {
    const QFontMetrics metrics(status->font());
    const int width = status->contentsRect().width();
    const QString asPath = SelectionForDialog(text);
    const bool isFolder = !asPath.isEmpty() && QFileInfo(asPath).isDir();
    text = FitStatusLine(isFolder ? asPath : text, isFolder,
                         [&](const QString& candidate) { return metrics.horizontalAdvance(candidate) <= width; });
  }
  status->setText(text);
}

void TdfsBrowseDirectoryDlg::MoveDialogSelection() {
  if (dialog_ && !selection_.isEmpty()) dialog_->Select(SelectionForDialog(selection_));
}

void TdfsBrowseDirectoryDlg::DoInitialized(QDialog* window) {
  if (center_) {
    const QSize screen = screen_ ? screen_->ScreenSize() : QtScreenInfo().ScreenSize();
    window->move((screen.width() - window->width()) / 2, (screen.height() - window->height()) / 2);
  }
  dialog_->Ok()->setEnabled(enableOKButton_);
  if (!statusText_.isEmpty()) ShowStatus();
  MoveDialogSelection();
  if (!caption_.isEmpty()) window->setWindowTitle(caption_);
  if (OnCreate) OnCreate(*this);
}

void TdfsBrowseDirectoryDlg::DoSelChanged(QDialog* window, const QString& path) {
  if (!showSelectionInStatus_ && !OnSelChanged) return;
  if (showSelectionInStatus_) SetStatusText(path);
  if (OnSelChanged) OnSelChanged(*this, path);
}

bool TdfsBrowseDirectoryDlg::DoValidateFailed(const QString& text, QDialog* window) {
  bool cancel = false;
  if (OnValidateFailed)
    OnValidateFailed(*this, text, cancel);
  else
    CurrentDialogs().MessageDlg(QStringLiteral("The folder \"%1\" does not exist.").arg(text), mtError, mbOK);
  return !cancel;
}

bool TdfsBrowseDirectoryDlg::Execute() {
  const QString root = RootFolder(root_);
  QString chosen;
  if (!root.isEmpty() && QFileInfo(root).isDir()) {
    QWidget* parent = qobject_cast<QWidget*>(owner_);
    if (!parent) parent = QApplication::activeWindow();
    Window window(parent, options_, root);
    window.title->setText(title_);
    window.title->setVisible(!title_.isEmpty());
    dialog_ = &window;

    connect(window.tree->selectionModel(), &QItemSelectionModel::currentChanged, &window, [this, &window] {
      const QString path = window.CurrentPath();
      window.edit->setText(path == QDir::rootPath() ? path : QFileInfo(path).fileName());
      DoSelChanged(&window, path);
    });
    connect(window.buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    connect(window.buttons, &QDialogButtonBox::accepted, &window, [this, &window] {
      const QString current = window.CurrentPath();
      QString result = current;
      const QString typed = window.edit->text().trimmed();
      const QString shownName = current == QDir::rootPath() ? current : QFileInfo(current).fileName();
      if (window.edit->isVisible() && typed != shownName) {
        // A typed name is taken inside the selected folder, then beside it; a path as is.
        QStringList candidates;
        if (typed.startsWith('/'))
          candidates << typed;
        else if (!typed.isEmpty() && !current.isEmpty())
          candidates << current + "/" + typed << QFileInfo(current).path() + "/" + typed;
        result.clear();
        for (const QString& candidate : candidates) {
          const QFileInfo info(candidate);
          if (info.isDir() || ((options_ & bfIncludeFiles) && info.exists())) {
            result = QDir::cleanPath(info.absoluteFilePath());
            break;
          }
        }
        if (result.isEmpty()) {
          if (DoValidateFailed(typed, &window)) {
            window.edit->setFocus();
            window.edit->selectAll();
          } else {
            window.reject();
          }
          return;
        }
      }
      if (result.isEmpty()) return;
      window.chosen = result;
      window.accept();
    });

    window.status->setVisible(BrowseInfoFlags(options_, !statusText_.isEmpty() || showSelectionInStatus_) &
                              BIF_STATUSTEXT);
    window.ensurePolished();
    if (window.layout()) window.layout()->activate();
    DoInitialized(&window);
    if (window.exec() == QDialog::Accepted) chosen = window.chosen;
    dialog_ = nullptr;
  }
  if (chosen.isEmpty()) {
    selection_.clear();
    return false;
  }
  displayName_ = chosen == QDir::rootPath() ? chosen : QFileInfo(chosen).fileName();
  selection_ = NormalizeSelection(chosen);
  if (showSelectionInStatus_) statusText_ = selection_;
  return true;
}

}  // namespace velmora
