#pragma once
// TLayoutForm ("Load Layout"): a file picker for page layouts (".lay") with a preview of
// the selected layout drawn on the album's page shape, and the two page aspects side by
// side; the album's turns red when the layout's differs from it by more than 0.2.
#include "dialogs/PersistentDialogU.h"

class QLabel;

namespace velmora {

class Dialogs;
class Shell;
class TBitmapContainer;
class TFilePicker;

// Whether a layout of LayoutAspect is shown as not fitting an album page of AlbumAspect.
bool LayoutAspectDiffers(double AlbumAspect, double LayoutAspect);
// An aspect with two decimals, fixed notation: "1.33".
QString AspectText(double Aspect);

class TLayoutForm : public TPersistentDialog {
  Q_OBJECT
 public:
  TLayoutForm(const QString& StateFolder = {}, QWidget* Parent = nullptr, Shell* Links = nullptr,
              Dialogs* Boxes = nullptr);

  // The album page's aspect (page width / height): kept for the previews and shown.
  void SetPageAspect(double Aspect);
  double PageAspect() const { return pageAspect_; }
  // The picker's selection changed: the first selected layout is read and drawn. A layout
  // that cannot be read raises its exception (ELayoutFile) to the caller.
  void FilePicker1VelexChange();
  // The first selected file; empty when none is.
  QString SelectedLayout() const;

  TFilePicker* FilePicker1 = nullptr;
  QWidget* Panel2 = nullptr;
  TBitmapContainer* BmCont = nullptr;
  QLabel* FrameLabel2 = nullptr;  // the layout's aspect
  QLabel* FrameLabel3 = nullptr;  // the album page's aspect

 protected:
  void FormCreate() override;

 private:
  double pageAspect_ = 4.0 / 3.0;
};

// The layout command's dialog: the picker opened at LayoutFolder for an album page of
// PageWidth x PageHeight. The chosen ".lay" file, or empty when cancelled.
QString ChooseLayoutFile(QWidget* Parent, const QString& LayoutFolder, int PageWidth, int PageHeight,
                         const QString& StateFolder);

}  // namespace velmora
