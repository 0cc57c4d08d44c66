// The main window's commands that open the option dialogs.
#include "mainwindow/MainForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <algorithm>

#include "album/Picturelist.h"
#include "dialogs/ClipboardU.h"
#include "dialogs/EmailU.h"
#include "dialogs/EnterCopyright.h"
#include "dialogs/FilePropertiesU.h"
#include "dialogs/FindEditorU.h"
#include "dialogs/NewBmSizeU.h"
#include "dialogs/PropertiesU.h"
#include "dialogs/ShortCutU.h"
#include "dialogs/ThumbSizeU.h"
#include "dialogs/WindowSizeU.h"
#include "foundations/PictureFormats.h"
#include "mainwindow/ActionTable.h"
#include "platform/Dialogs.h"
#include "platform/ScreenInfo.h"

namespace velmora {

// ---- option dialogs: one block for the small dialogs of the picture and page commands
void TMainForm::WireDialogActions() {
  // The picture the commands act on: the first selected one; nullptr without.
  auto selected = [this]() -> TPictureObject* {
    if (!Document.Picturelist) return nullptr;
    const int i = Document.Picturelist->GetSelectedIndex();
    return i >= 0 && i < Document.Picturelist->Count() ? Document.Picturelist->GetPicture(i) : nullptr;
  };
  auto selection = [this] {
    std::vector<TPictureObject*> pictures;
    if (!Document.Picturelist) return pictures;
    for (int i = 0; i < Document.Picturelist->GetSelectedCount(); ++i)
      if (ThumbState* t = Document.Picturelist->GetSelected(i); t && t->Picture) pictures.push_back(t->Picture);
    return pictures;
  };

  // Copying the picture to the clipboard belongs to the editing commands; the dialog
  // keeps its choice for them.
  actions_->Wire("acClipBoard", [this, selected] {
    if (!selected()) return;
    TClipBoardForm(Run.TempFolder, this).exec();
  });

  auto copyright = [this](std::vector<TPictureObject*> pictures) {
    if (pictures.empty()) return;
    TForm8 dialog(Run.TempFolder, this);
    if (!pictures.front()->CopyrightName.isEmpty()) dialog.Edit1->setText(pictures.front()->CopyrightName);
    if (dialog.exec() != QDialog::Accepted) return;
    for (TPictureObject* p : pictures) {
      p->CopyrightName = dialog.Edit1->text();
      p->DisplayCopyright = dialog.CheckBox1->isChecked();
    }
    Document.Modified = true;
  };
  actions_->Wire("acCopyRight", [copyright, selection] { copyright(selection()); });
  actions_->Wire("acCopyRightAll", [this, copyright] {
    std::vector<TPictureObject*> all;
    if (Document.Picturelist)
      for (int i = 0; i < Document.Picturelist->Count(); ++i) all.push_back(Document.Picturelist->GetPicture(i));
    copyright(all);
  });

  // Remaking the thumbnails at a new size comes with the thumbnail commands; the dialog
  // shows the album's values.
  actions_->Wire("acThumbSize", [this] {
    if (!Document.Picturelist) {
      dialogs_->ShowMessage("You need to either open or create an album first.");
      return;
    }
    TThumbSizeForm dialog({}, this);
    dialog.Updown1->setValue(Album.ThumbSize);
    dialog.CheckBox1->setChecked(Document.Picturelist->Pretty);
    dialog.exec();
  });

  // The page size: the window is sized so that the page area gets the chosen size.
  actions_->Wire("acWindowSize", [this] {
    TWindowSizeForm dialog(screen_->ScreenSize(), {}, this);
    const PageSizeValues start = PageSizeDialogValues();
    dialog.SpinEdit1->setValue(start.Width);
    dialog.SpinEdit2->setValue(start.Height);
    dialog.Edit3->setText(start.AspectWidth);
    dialog.Edit4->setText(start.AspectHeight);
    dialog.CheckBox2->setChecked(start.KeepAspect);
    dialog.CheckBox1->setChecked(start.LockAspect);
    if (dialog.exec() != QDialog::Accepted) return;
    ApplyPageSize({dialog.SpinEdit1->value(), dialog.SpinEdit2->value(), dialog.Edit3->text(), dialog.Edit4->text(),
                   dialog.CheckBox2->isChecked(), dialog.CheckBox1->isChecked()});
  });

  // Resampling and saving come with the editing commands.
  actions_->Wire("acSaveAsBmp", [this, selected] {
    TPictureObject* p = selected();
    if (!p) return;
    TNewBmSizeForm dialog(Run.TempFolder, p->GetRotatedWidth(), p->GetRotatedHeight(), QSize(), suPixels, this);
    dialog.exec();
  });

  // Starting the editor comes with the editing commands.
  actions_->Wire("acSendToEditor", [this, selected] {
    TPictureObject* p = selected();
    if (!p) return;
    TFindEditorForm dialog(QString(), p->FileName, nullptr, dialogs_, this);
    dialog.exec();
  });

  actions_->Wire("acEmailPicture", [this, selection] {
    const auto pictures = selection();
    if (pictures.empty()) return;
    QStringList files;
    qint64 total = 0;
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it) {
      files << (*it)->FileName;
      total += QFileInfo((*it)->FileName).size();
    }
    TEmailForm dialog(Run.TempFolder, nullptr, dialogs_, this);
    dialog.SetAttachments(files, QString::number(total / 1024) + " KB");
    dialog.exec();
  });

  actions_->Wire("acFileInfo", [this, selected] {
    TPictureObject* p = selected();
    if (!p) return;
    TFilePropertiesForm dialog(Run.TempFolder, this);
    const qint64 size = p->GetFileSize();
    dialog.Locationlabel->setText(p->FileName + (size == 0 ? " (*failed*) " : QString()));
    const PictureFormat* format = FindFormat(QFileInfo(p->FileName).suffix().toUpper());
    dialog.Typelabel->setText(format ? format->Description : QString());
    dialog.PixelsLabel->setText(QString::number(p->GetOriginalWidth()) + " x " +
                                QString::number(p->GetOriginalHeight()));
    dialog.FilesizeLabel->setText(QString::number(size / 1024) + " KB");
    dialog.exec();
  });

  actions_->Wire("acDescription", [this, selected] {
    TPictureObject* p = selected();
    if (!p) return;
    TDescriptionForm dialog(this);
    // The text as the page shows it, but always black on white.
    if (const QLabel* label = Page.SlotControls[0].Descriptionlabel) dialog.Memo1->setFont(label->font());
    QPalette colours = dialog.Memo1->palette();
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::Base, Qt::white);
    dialog.Memo1->setPalette(colours);
    dialog.SetText(p->Description);
    dialog.move(TPersistentDialog::PlaceBesideCursor(QCursor::pos(), dialog.width(), dialog.height()));
    if (dialog.exec() != QDialog::Accepted || !dialog.Changed()) return;
    p->SetDescription(dialog.Text());
    Document.Modified = true;
  });

  actions_->Wire("acShowShortCuts", [this] {
    // One window for the whole run, made on first use and owned by the main window.
    auto* form = findChild<TShortcutForm*>();
    if (!form) {
      form = new TShortcutForm(dialogs_, this);
      form->setWindowFlag(Qt::Window);
    }
    QList<QPair<QString, QString>> rows;
    for (QAction* a : actions_->Actions())
      if (a->isEnabled() && !a->shortcut().isEmpty())
        rows.append({a->shortcut().toString(QKeySequence::PortableText), a->text()});
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return CompareShortcutTexts(a.first, b.first) < 0; });
    form->SetRows(rows);
    form->move(TPersistentDialog::PlaceBesideCursor(QCursor::pos(), form->width(), form->height()));
    form->show();
    form->raise();
  });
}

}  // namespace velmora
