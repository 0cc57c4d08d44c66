#pragma once
// The text files of a web album as pure functions of a plain model: what the main window
// read from its composed pages (where the boxes stand, the fonts and colours) and what the
// writer made (file names). Nothing here touches a window or a picture, so every page can
// be compared with a kept copy.
//
// The album is a frameset main file and a support folder beside it (the main file's name
// with "SPF") holding a style sheet, a thumbnail frame, a start frameset with its footer,
// per page a frameset, a page-turn bar and the content, per music start a frameset and a
// music page, a back page and a blank page.
#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

#include "export/HtmlTable.h"
#include "platform/Colors.h"

namespace velmora {

// The footer's link.
extern const char* const kWebHomePage;

struct WebPicture {
  QRect Cell;  // page pixels, the frame included
  uint8_t FrameStyle = 2;
  bool NoBackground = true;
  TColor BgColor = 0;
  TColor FrameColor = 0;
  int Inset = 0;
  QString Image;       // file name in the support folder
  QString LargeImage;  // empty: none
};

struct WebText {
  QRect Bounds;
  QString Class;
  QStringList Lines;
  uint8_t Alignment = 0;  // 0 left, 1 right, else centre
};

struct WebPage {
  int Index = 0;  // 0-based album page
  // The title image: its cell and GIF (shared by pages of the same title); no cell when
  // TitleGif is empty.
  QRect TitleCell;
  QString TitleGif;
  std::vector<WebPicture> Pictures;
  std::vector<WebText> Texts;  // descriptions and copyright lines
};

struct WebThumb {
  int Page = 0;
  QString File;  // in the support folder
  int Width = 0, Height = 0;
  QString Alt;  // the description; cut to 35 characters when written
};

// A page where background music starts, with the name its file was copied under.
struct WebMusicStart {
  int Page = 0;
  QString File;
};

struct WebAlbumModel {
  QString AlbumName;  // title of the main file; its first 10 characters name the frames
  QString MainName;   // the main file's name without extension (N)
  bool HasAlbum = true;

  bool ThumbColumn = false;
  bool ThumbsRight = false;
  int ThumbSize = 100;
  TColor ColumnColor = 0;
  bool ColumnBackground = false;  // the column shows the background picture
  TColor HighlightColor = 0;

  TColor BrowserBg = 0xFFFFFF;
  TColor WebBgColor = 0xFFFFFF;
  TColor WebLinkColor = 0;
  TColor WebTextColor = 0;
  TColor MainColor = 0xFFFFFF;  // the album page colour
  TColor TitleColor = 0;
  // "Bg.jpg" when it is written, else empty: nothing refers to a file that is not there.
  QString BackgroundFile;
  bool BrowserTx = false;
  int TurnButtons = 4;
  int PageAlignment = 2;
  bool PageFramed = false;
  bool BackgroundMusicTag = true;
  // The exit button's target; empty: "Back.html", which is then written.
  QString BackLink;

  int PageWidth = 0, PageHeight = 0;
  int UsableWidth = 0;
  int AlbumPageCount = 0;
  // The pages written, in order; the page-turn links reach only these.
  std::vector<WebPage> Pages;
  std::vector<WebThumb> Thumbs;
  // Music pages exist only for these.
  std::vector<WebMusicStart> Music;

  CssFont DescriptionFont, CopyrightFont, PageNoFont;
};

struct WebTextFile {
  QString Name;  // the main file's name, or a name in the support folder
  QByteArray Bytes;
};

// The frame names: the first ten characters of the album name, made safe for a name.
QString FramePrefix(const QString& AlbumName);
// "Page007.html"-style numbers.
QString Padded3(int N);

QStringList MainFileLines(const WebAlbumModel& M);
QStringList StyleSheetLines(const WebAlbumModel& M);
QStringList BorderLines(const WebAlbumModel& M);
// Frame0/Music0 when Music is null, else the pages of that music start.
QStringList FrameLines(const WebAlbumModel& M, const WebMusicStart* Music);
QStringList MusicLines(const WebAlbumModel& M, const WebMusicStart* Music);
QStringList PageFrameLines(const WebAlbumModel& M, const WebPage& P);
QStringList TurnLines(const WebAlbumModel& M, size_t PageNumber);
// NoOverlap: false when two items of the page cover each other.
QStringList ContentLines(const WebAlbumModel& M, const WebPage& P, bool& NoOverlap);
QStringList BackLines(const WebAlbumModel& M);
QStringList BlankLines(const WebAlbumModel& M);

// Every text file of the album, the main file (named MainFileName) first; the rest are
// named as in the support folder.
std::vector<WebTextFile> WebAlbumTextFiles(const WebAlbumModel& M, const QString& MainFileName);
// Lines as a file: UTF-8, CRLF line ends.
QByteArray FileBytes(const QStringList& Lines);

// The names music files are copied under: blanks removed, and a name already taken (two
// files differing only in blanks, or of the same name in two folders) gets "_2", "_3" ...
// before its extension.
QStringList MusicCopyNames(const QStringList& Files);

}  // namespace velmora
