#include "mainwindow/LayoutU.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "foundations/BitmapContainer.h"
#include "foundations/PageLayout.h"
#include "pickers/FilepickerF.h"
#include "platform/Colors.h"

namespace velmora {

bool LayoutAspectDiffers(double AlbumAspect, double LayoutAspect) { return std::abs(AlbumAspect - LayoutAspect) > 0.2; }

QString AspectText(double Aspect) { return QString::number(Aspect, 'f', 2); }

TLayoutForm::TLayoutForm(const QString& StateFolder, QWidget* Parent, Shell* Links, Dialogs* Boxes)
    : TPersistentDialog(StateFolder, Parent) {
  setObjectName("LayoutForm");
  setWindowTitle(QStringLiteral("Load Layout"));
  auto* row = new QHBoxLayout(Body());
  FilePicker1 = new TFilePicker(Body(), Links, Boxes);
  FilePicker1->setObjectName("FilePicker1");
  row->addWidget(FilePicker1, 1);
  auto* side = new QVBoxLayout;
  Panel2 = new QWidget(Body());
  Panel2->setObjectName("Panel2");
  Panel2->setFixedSize(240, 180);
  Panel2->setAutoFillBackground(true);
  BmCont = new TBitmapContainer(Panel2);
  BmCont->setObjectName("BmCont");
  BmCont->setGeometry(Panel2->rect());
  side->addWidget(Panel2);
  FrameLabel2 = new QLabel(Body());
  FrameLabel2->setObjectName("FrameLabel2");
  FrameLabel3 = new QLabel(Body());
  FrameLabel3->setObjectName("FrameLabel3");
  side->addWidget(FrameLabel2);
  side->addWidget(FrameLabel3);
  side->addStretch();
  row->addLayout(side);
  OKButton()->setText(QStringLiteral("Open"));
  connect(FilePicker1, &TFilePicker::SelectionChanged, this, [this] { FilePicker1VelexChange(); });
  resize(820, 480);
  Finish();
}

void TLayoutForm::FormCreate() {
  FilePicker1->SetFilter(QStringLiteral("*.lay"));
  TBitmap blank;
  blank.SetSize(BmCont->width(), BmCont->height());
  blank.Image().fill(Panel2->palette().color(QPalette::Window));
  BmCont->SetBitmap(&blank);
  BmCont->OffsetX = BmCont->OffsetY = 0;
}

void TLayoutForm::SetPageAspect(double Aspect) {
  pageAspect_ = Aspect;
  FrameLabel3->setText(QStringLiteral("Your album page aspect: ") + AspectText(Aspect));
}

QString TLayoutForm::SelectedLayout() const {
  const QStringList files = FilePicker1->SelectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

void TLayoutForm::FilePicker1VelexChange() {
  const QString file = SelectedLayout();
  if (file.isEmpty()) return;
  TLayout layout(1);
  layout.LoadFromFile(file);
  TBitmap preview;
  preview.SetSize(BmCont->width(), BmCont->height());
  const QColor back = Panel2->palette().color(QPalette::Window);
  preview.Image().fill(back);
  {
    QPainter canvas(&preview.Image());
    layout.Draw(canvas, QRect(0, 0, preview.Width(), preview.Height()), pageAspect_, FromQColor(back), 0xC0C0C0);
  }
  BmCont->SetBitmap(&preview);
  FrameLabel2->setText(QStringLiteral("Layout page aspect: ") + AspectText(layout.Aspect()));
  QPalette colours = FrameLabel3->palette();
  colours.setColor(QPalette::WindowText, LayoutAspectDiffers(pageAspect_, layout.Aspect())
                                             ? ToQColor(0x0000FF)
                                             : palette().color(QPalette::WindowText));
  FrameLabel3->setPalette(colours);
}

QString ChooseLayoutFile(QWidget* Parent, const QString& LayoutFolder, int PageWidth, int PageHeight,
                         const QString& StateFolder) {
  TLayoutForm form(StateFolder, Parent);
  form.FilePicker1->BrowseTo(LayoutFolder);
  form.SetPageAspect(PageHeight > 0 ? double(PageWidth) / PageHeight : 1.0);
  if (form.exec() != QDialog::Accepted) return QString();
  return form.SelectedLayout();
}

}  // namespace velmora
