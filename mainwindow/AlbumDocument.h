#pragma once
// The album open in the main window and what is pending on it: the window owns it, and the
// exports are handed it without the window.
#include <QString>
#include <functional>
#include <memory>

namespace velmora {

class TLightTable;
class TPicturelist;

// The album open in the window and what is pending on it.
struct AlbumDocument {
  // The light table shows the list's thumbnails on the window's Scrollbox1 and goes first.
  std::unique_ptr<TPicturelist> Picturelist;
  std::unique_ptr<TLightTable> LightTable;
  QString AlbumFile;
  QString AlbumName;
  bool Modified = false;
  bool LightTableView = false;
  // A command put off until the album's loader threads have stopped.
  std::function<void()> DeferredCommand;
  bool SentToEditor = false;
  // Which of the window's handlers the list's notices go to: the command that started
  // the loading decides (opening shows the first page, creating the light table, an
  // import only arranges), and a created album reports its end only once files come.
  enum class Notices { Open, Create, Import };
  Notices LoadNotices = Notices::Open;
  bool NotifyLoaded = true;
};

}  // namespace velmora
