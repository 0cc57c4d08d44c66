#pragma once
// TSupportForm: how to reach the maker (an e-mail link and a link to the home page) and
// the version of this copy: file version, product version and build flags.
#include <QLabel>
#include <memory>

#include "dialogs/PersistentDialogU.h"
#include "platform/Shell.h"

namespace velmora {

class ClickLabel;
class TdfsVersionInfoResource;

// The version lines the support window shows.
QString SupportVersionText(const TdfsVersionInfoResource& Info);

class TSupportForm : public TPersistentDialog {
  Q_OBJECT
 public:
  // Links: where the links open; nullptr: the desktop. VersionFile: the program whose
  // version is shown; empty: this one.
  TSupportForm(const QString& StateFolder, Shell* Links, const QString& VersionFile = {}, QWidget* Parent = nullptr);

  void FrameLabel2Click();
  void FrameLabel4Click();

  ClickLabel* FrameLabel2 = nullptr;  // the support address
  ClickLabel* FrameLabel4 = nullptr;  // the home page
  QLabel* FrameLabel7 = nullptr;      // the version
  TdfsVersionInfoResource* dfsVersionInfoResource1 = nullptr;

 private:
  std::unique_ptr<Shell> ownShell_;
  Shell* shell_;
};

}  // namespace velmora
