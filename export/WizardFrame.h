#pragma once
// The frame the album wizards share: a bold step heading above a stack of pages.

class QLabel;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace velmora {

struct WizardFrame {
  QVBoxLayout* Layout = nullptr;   // the dialog's own layout
  QLabel* StepLabel = nullptr;     // the heading that names the step shown
  QStackedWidget* Pages = nullptr;  // "PageControl1", one page a step
};

// Lays the heading and the page stack out in Dialog, which has no layout yet.
WizardFrame MakeWizardFrame(QWidget* Dialog);

}  // namespace velmora
