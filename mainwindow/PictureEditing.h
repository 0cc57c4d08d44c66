#pragma once
// The parts of the picture editing commands that need no window: how an external editor
// is started, what turning and flipping do to a picture's rotation, what removing pictures
// does to the pages and the selection, and how a resized copy is made and written.
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "album/Picturelist.h"
#include "platform/Bitmap.h"

namespace velmora {

// ---- the external editor

// How a picture goes to its editor: a program started with the picture as its one
// argument (never through a shell, so no character of a file name means anything), or,
// when the chosen editor is no program, the picture opened by the desktop's default.
struct EditorLaunch {
  bool ByDesktop = false;
  QString Program;
  QStringList Arguments;
  bool operator==(const EditorLaunch&) const = default;
};
// Editor: the chosen editor; EditorIsProgram: whether it is an executable file;
// PictureFile: the picture, handed over as an absolute path, so that a name beginning
// with "-" can never read as an option.
EditorLaunch MakeEditorLaunch(const QString& Editor, bool EditorIsProgram, const QString& PictureFile);
// An executable regular file (symbolic links followed).
bool IsEditorProgram(const QString& Path);
// The common picture editors, by program name, in the order they are offered.
const QStringList& KnownEditorNames();
// The known editors installed on PathVariable (a ":"-separated list of folders, as in
// $PATH): the full path of the first executable of each name, in the known order.
QStringList InstalledEditors(const QString& PathVariable);

// ---- turning and flipping

// The three operations of the commands, as codes of the rotation table.
enum TurnOperation : uint8_t { kTurnRight = 1, kMirrorLeftRight = 4, kFlipTopBottom = 5 };

// A picture's rotation code and its size as shown (its own size turned by the code).
struct TurnState {
  uint8_t Rotation = 0;
  QSize Shown;
  bool operator==(const TurnState&) const = default;
};
// The state after Operation; Own is the picture's size as stored in its file.
TurnState Turned(uint8_t Rotation, QSize Own, uint8_t Operation);
// Whether a code turns the picture by a quarter (width and height swap).
bool QuarterTurn(uint8_t Rotation);
// Empty when a picture of that size may be turned; else the message that refuses it (a
// picture over the decoding limits could never be shown turned).
QString TurnRefusal(int Width, int Height);

// A turned picture's thumbnail, made on a thread of its own from copied facts. The thread
// fills Made, then sets Done; the GUI thread looks at Done and takes Made, and never waits
// for the thread: a job no longer wanted is dropped and ends by itself.
struct ThumbJob {
  std::atomic<bool> Done{false};
  PreparedThumb Made;
};
std::shared_ptr<ThumbJob> StartThumbJob(const QString& FileName, uint8_t Rotation, int ThumbSize, bool Pretty);

// ---- removing pictures

struct RemovalPlan {
  std::vector<int> PageCounts;  // the pictures of each page afterwards
  int Selection = -1;           // the picture selected afterwards; -1 for none
  bool operator==(const RemovalPlan&) const = default;
};
// PageCounts: the pictures of each page before; Removed: the indexes taken out (any
// order). A page left without pictures goes. The new selection follows the first removed
// picture T: on the light table, or when its page held fewer than two pictures or is
// gone, the picture that took T's index (the last one when T was at the end); otherwise
// T when its page still reaches it, else the last picture of that page.
RemovalPlan PlanRemoval(const std::vector<int>& PageCounts, std::vector<int> Removed, bool LightTable);

// ---- sharpening

// The sharpening factor Steps presses of 0.2 away from Factor, on the grid of fifths from
// 1 to 5: a factor off the grid (one an older album stored after adding 0.2 as a float)
// is first put on its nearest fifth, so that presses never add up rounding errors and 5
// is reached from 1 in twenty presses.
float SharpenSteps(float Factor, int Steps);

// ---- resized copies

enum class CopyFormat { Bmp, Jpeg };

// Empty when a copy of NewSize (as shown) can be made; else the message that refuses it.
QString ResizeRefusal(QSize NewSize);
// The size the picture is resampled to before it is turned: NewSize with width and
// height exchanged for a quarter turn.
QSize ResampledSize(QSize NewSize, uint8_t Rotation);
// The sharpening of a picture made smaller by Ratio (shown height / new height): none
// (1) up to 1, then 1 + min(0.4, 0.3 x sqrt(Ratio - 1)).
float ResizeSharpenAlpha(double Ratio);
// A 24-bit BMP file of Bitmap (bottom-up rows, as the format has them).
QByteArray EncodeBmp(const TBitmap& Bitmap);

struct ResizedCopy {
  QSize NewSize;          // as shown (turned)
  uint8_t Rotation = 0;
  bool Sharpen = false;   // sharpened when made smaller
  double Ratio = 1.0;     // shown height / new height
  CopyFormat Format = CopyFormat::Jpeg;
  int Quality = 90;
};
// Source (the picture as stored, unturned) resampled with Lanczos3, sharpened when asked
// and made smaller, turned by the rotation; Source may be changed on the way.
TBitmap MakeResizedCopy(TBitmap& Source, const ResizedCopy& Copy);
// Writes Bytes to Target through a temporary beside it, renamed over Target when complete:
// a full disk or a read-only folder raises EFileError with a message naming the file and
// leaves neither a partial file nor the temporary behind.
void WriteFileAtomically(const QString& Target, const QByteArray& Bytes);
// MakeResizedCopy, encoded as Copy.Format and written with WriteFileAtomically. Refused
// sizes raise EFileError with ResizeRefusal's message before anything is made.
void SaveResizedCopy(TBitmap& Source, const ResizedCopy& Copy, const QString& Target);

}  // namespace velmora
