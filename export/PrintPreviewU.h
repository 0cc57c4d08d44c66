#pragma once
// TPrintPreviewForm "Print Preview": the sheet as it will print, above "OK" and "Cancel".
#include <QDialog>

class QPushButton;
class QWidget;

namespace velmora {

class TBitmapContainer;

class TPrintPreviewForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPrintPreviewForm(QWidget* Parent = nullptr);

  TBitmapContainer* BitmapContainer1 = nullptr;
  QWidget* Panel1 = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

  // The height of the button panel, which the preview's size leaves room for.
  int PanelHeight() const;
};

}  // namespace velmora
