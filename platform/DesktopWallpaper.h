#pragma once
// Telling the desktop about a new wallpaper. Linux desktops keep the wallpaper in their own
// settings, each behind its own tool: the GNOME family in gsettings, KDE Plasma in its shell's
// D-Bus scripting interface, Xfce in xfconf. The calls are plain argument lists (never a
// shell string), made by pure functions so they can be checked without a desktop.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace velmora {

enum class DesktopFamily { Gnome, Cinnamon, Mate, Kde, Xfce, Unknown };

// The desktop named by XDG_CURRENT_DESKTOP (a colon-separated list, most specific first),
// else by DESKTOP_SESSION.
DesktopFamily DesktopFromEnvironment(const QString& CurrentDesktop, const QString& Session);

// How the picture covers the desktop: the wallpaper dialog's choice, 0..3 (stretched to
// fit optimally, centred, tiled, stretched).
struct ProgramCall {
  QString Program;
  QStringList Arguments;
  bool operator==(const ProgramCall&) const = default;
};

// The calls that make File the wallpaper of a desktop of that family; empty for Unknown.
// Xfce first lists its monitors' properties (XfceListCall), whose output XfceProperties
// reads; the calls then set each monitor's image.
std::vector<ProgramCall> WallpaperCalls(DesktopFamily Family, const QString& File, int Style,
                                        const QStringList& XfceProperties = {});
ProgramCall XfceListCall();
// The "…/last-image" properties of xfconf-query's listing, one per monitor and workspace.
QStringList XfceImageProperties(const QString& Listing);
// The script Plasma's shell runs to set the image on every desktop.
QString PlasmaWallpaperScript(const QString& File, int Style);

struct ProgramAnswer {
  bool Ran = false;  // started and ended with exit code 0
  QString Output;
  QString Problem;
};
using ProgramRunner = std::function<ProgramAnswer(const ProgramCall& Call)>;
// Runs a program without a shell, waiting a bounded time for it.
ProgramAnswer RunProgram(const ProgramCall& Call);

struct WallpaperResult {
  bool Set = false;
  QString Problem;  // in words for the user
};
// Tells the desktop of that family to show File. Runner: nullptr for RunProgram.
WallpaperResult SetDesktopWallpaper(DesktopFamily Family, const QString& File, int Style,
                                    const ProgramRunner& Runner = {});

}  // namespace velmora
