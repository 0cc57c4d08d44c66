// The main window's commands of the background music list, the album-wide transitions and
// the slide-show conductor, and the conductor's way into the window.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QSpinBox>

#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "pickers/FilepickerF.h"
#include "platform/Dialogs.h"
#include "presentation/DirectorU.h"
#include "presentation/MusicListForm.h"
#include "presentation/TransitionsForm.h"

namespace velmora {

// What the conductor may do with the window while it is open.
class MainConductorHost : public ConductorHost {
 public:
  explicit MainConductorHost(TMainForm& Form) : form_(Form) {}

  TPicturelist* Picturelist() override { return form_.Document.Picturelist.get(); }
  Dialogs& GetDialogs() override { return *form_.dialogs_; }
  MusicPlayer& Player() override { return form_.MediaPlayer(); }
  QString TempFolder() const override { return form_.Run.TempFolder; }
  std::optional<TMusicList> MusicList() const override { return form_.Album.MusicList; }
  bool EditMusicList(const TMusicList& List, int ProposedPage) override {
    return form_.RunMusicListDialog(List, ProposedPage);
  }
  bool LightTableView() const override { return form_.Document.LightTableView; }
  void EnterAlbumView() override {
    if (form_.Document.LightTableView) form_.acSequenceExecute();
  }
  int CurrentPage() const override {
    const TPicturelist* list = form_.Document.Picturelist.get();
    if (!list || list->GetSelectedCount() == 0) return -1;
    return list->PageOfPicture(list->GetSelectedIndex());
  }
  void SelectPage(int Page) override {
    if (const int first = FirstPictureOf(Page); first >= 0) form_.SelectAlone(first);
  }
  void ShowPage(int Page, bool WithShowTransitions) override {
    const int first = FirstPictureOf(Page);
    if (first < 0) return;
    // This change of page plays the transitions a show would.
    form_.SelectAndShowPicture(first, {.AsShow = WithShowTransitions});
    form_.ScrollThumbInView(first);
  }
  void SetShowState(bool ShowPlaying, bool Rehearsing) override {
    form_.Shown.ShowPlaying = ShowPlaying;
    form_.Shown.Rehearsing = Rehearsing;
  }
  void ShowRehearsalPage() override {
    form_.acShowImageExecute(nullptr, {.Force = true});
  }
  void TurnPage() override { form_.BitBtn2_OldClick(); }
  bool PlayMusic() const override { return form_.Settings.PlayBackground; }
  void SetPlayMusic(bool On) override { form_.SetPlayMusic(On); }
  bool ImageTransitions() const override { return form_.Settings.Transitions; }
  void SetImageTransitions(bool On) override { form_.SetImageTransitions(On); }

 private:
  int FirstPictureOf(int Page) const {
    const TPicturelist* list = form_.Document.Picturelist.get();
    if (!list || Page < 0 || Page >= list->GetPageCount()) return -1;
    const int first = list->GetPage(Page)->FirstPicture;
    return first < list->Count() ? first : -1;
  }
  TMainForm& form_;
};

void TMainForm::WireConductorActions() {
  actions_->Wire("acMusicList", [this] { acMusicListExecute(); });
  actions_->Wire("acSetTransitions", [this] { acSetTransitionsExecute(); });
  actions_->Wire("acConductor", [this] { acConductorExecute(); });
}

std::unique_ptr<MusicPlayer> TMainForm::NewMusicPlayer() const {
  return services_.createMusicPlayer ? services_.createMusicPlayer() : CreateMusicPlayer();
}

bool TMainForm::RunMusicListDialog(const TMusicList& List, int ProposedPage) {
  const std::unique_ptr<MusicPlayer> player = NewMusicPlayer();
  TMusicListForm form({}, this, player.get(), dialogs_);
  form.ProposedStartPage = ProposedPage;
  // The picker opens where music was last taken from; else beside the first music, which
  // then becomes that folder; else in the documents.
  QString folder = Settings.MusicFolder;
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    const QString first = List.empty() ? QString() : QFileInfo(List.front().File).absolutePath();
    if (!first.isEmpty() && QFileInfo(first).isDir()) {
      folder = first;
      Settings.MusicFolder = first;
    } else {
      folder = folders_.Documents;
    }
  }
  form.FilePicker1->BrowseTo(folder);
  form.SetMusicList(List);
  for (int i = 0; i < int(List.size()); ++i)
    if (!QFileInfo::exists(List[size_t(i)].File))
      dialogs_->ShowMessage("Warning: The music file number " + QString::number(i + 1) + "does not exist.");
  if (form.exec() != QDialog::Accepted) return false;
  if (const QString chosen = form.FilePicker1->SelectedFolder(); !chosen.isEmpty()) Settings.MusicFolder = chosen;
  Album.MusicList = form.MusicList();
  Document.Modified = true;
  return true;
}

void TMainForm::acMusicListExecute() {
  StopAutoShow();
  const TPicturelist* list = Document.Picturelist.get();
  const int page = list && list->GetSelectedCount() > 0 ? list->PageOfPicture(list->GetSelectedIndex()) + 1 : 0;
  RunMusicListDialog(Album.MusicList.value_or(TMusicList{}), page);
}

void TMainForm::acSetTransitionsExecute() {
  StopAutoShow();
  TTransitionsForm form(Run.TempFolder, this);
  form.SetEnabledKinds(Album.AlbumTransitions);
  form.UpDown1->setValue(Album.GlobalTransitTime);
  if (form.exec() != QDialog::Accepted) return;
  Album.AlbumTransitions = form.EnabledKinds();
  Album.GlobalTransitTime = form.UpDown1->value();
  Document.Modified = true;
}

void TMainForm::acConductorExecute() {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->Count() == 0) return;
  StopAutoShow();
  if (Document.LightTableView) acSequenceExecute();
  const std::optional<TMusicList> before = Album.MusicList;
  MainConductorHost host(*this);
  TConductorForm form(host, this);
  form.SetPicturelist(list);
  form.SetMusicList(Album.MusicList);
  form.SetPageRange(list->GetPageCount());
  form.SaveTimings();
  // No album-wide transitions while the conductor shows pages: only the show's own.
  const QScopedValueRollback<bool> conducting(Shown.Conducting, true);
  if (form.exec() == QDialog::Accepted) {
    Document.Modified = true;
    if (form.MusicList().empty())
      Album.MusicList.reset();
    else
      Album.MusicList = form.MusicList();
  } else {
    form.RestoreTimings();
    Album.MusicList = before;
  }
}

}  // namespace velmora
