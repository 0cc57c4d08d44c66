#include "platform/DesktopWallpaper.h"

#include <QProcess>

#include "platform/ProgramWait.h"
#include <QRegularExpression>
#include <QUrl>

namespace velmora {

DesktopFamily DesktopFromEnvironment(const QString& CurrentDesktop, const QString& Session) {
  const QStringList names = CurrentDesktop.isEmpty() ? QStringList{Session} : CurrentDesktop.split(':');
  for (const QString& raw : names) {
    const QString n = raw.trimmed().toLower();
    if (n == "kde" || n.startsWith("plasma")) return DesktopFamily::Kde;
    if (n == "xfce" || n.startsWith("xfce")) return DesktopFamily::Xfce;
    if (n == "x-cinnamon" || n == "cinnamon") return DesktopFamily::Cinnamon;
    if (n == "mate") return DesktopFamily::Mate;
    if (n == "gnome" || n.startsWith("gnome") || n == "unity" || n == "budgie" || n == "budgie-desktop" ||
        n == "pantheon" || n == "ubuntu")
      return DesktopFamily::Gnome;
  }
  return DesktopFamily::Unknown;
}

namespace {

// GNOME's and Cinnamon's picture-options for the dialog's styles.
QString GnomeOption(int Style) {
  switch (Style) {
    case 1: return "centered";
    case 2: return "wallpaper";
    default: return "stretched";  // the picture made for the work area, or stretched
  }
}

QString JsString(const QString& Text) {
  QString out = "\"";
  for (const QChar c : Text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c.unicode() < 0x20)
      out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
    else
      out += c;
  }
  return out + "\"";
}

}  // namespace

QString PlasmaWallpaperScript(const QString& File, int Style) {
  // Plasma's fill modes: 0 stretched, 6 centred, 3 tiled.
  const int fill = Style == 1 ? 6 : Style == 2 ? 3 : 0;
  const QString url = QUrl::fromLocalFile(File).toString(QUrl::FullyEncoded);
  return QStringLiteral(
             "var all = desktops();\n"
             "for (var i = 0; i < all.length; i++) {\n"
             "  var d = all[i];\n"
             "  d.wallpaperPlugin = \"org.kde.image\";\n"
             "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
             "  d.writeConfig(\"Image\", %1);\n"
             "  d.writeConfig(\"FillMode\", %2);\n"
             "}\n")
      .arg(JsString(url))
      .arg(fill);
}

ProgramCall XfceListCall() { return {"xfconf-query", {"--channel", "xfce4-desktop", "--list"}}; }

QStringList XfceImageProperties(const QString& Listing) {
  QStringList out;
  static const QRegularExpression property(R"(^/backdrop/\S+/last-image$)");
  for (const QString& line : Listing.split('\n', Qt::SkipEmptyParts))
    if (property.match(line.trimmed()).hasMatch()) out << line.trimmed();
  return out;
}

std::vector<ProgramCall> WallpaperCalls(DesktopFamily Family, const QString& File, int Style,
                                        const QStringList& XfceProperties) {
  const QString uri = QUrl::fromLocalFile(File).toString(QUrl::FullyEncoded);
  switch (Family) {
    case DesktopFamily::Gnome: {
      const QString schema = "org.gnome.desktop.background";
      return {{"gsettings", {"set", schema, "picture-options", GnomeOption(Style)}},
              {"gsettings", {"set", schema, "picture-uri", uri}},
              {"gsettings", {"set", schema, "picture-uri-dark", uri}}};
    }
    case DesktopFamily::Cinnamon: {
      const QString schema = "org.cinnamon.desktop.background";
      return {{"gsettings", {"set", schema, "picture-options", GnomeOption(Style)}},
              {"gsettings", {"set", schema, "picture-uri", uri}}};
    }
    case DesktopFamily::Mate: {
      const QString schema = "org.mate.background";
      return {{"gsettings", {"set", schema, "picture-options", GnomeOption(Style)}},
              {"gsettings", {"set", schema, "picture-filename", File}}};
    }
    case DesktopFamily::Kde:
      return {{"dbus-send",
               {"--session", "--print-reply", "--type=method_call", "--dest=org.kde.plasmashell", "/PlasmaShell",
                "org.kde.PlasmaShell.evaluateScript", "string:" + PlasmaWallpaperScript(File, Style)}}};
    case DesktopFamily::Xfce: {
      // Xfce's image styles: 1 centred, 2 tiled, 3 stretched.
      const QString style = QString::number(Style == 1 ? 1 : Style == 2 ? 2 : 3);
      std::vector<ProgramCall> calls;
      for (const QString& image : XfceProperties) {
        const QString base = image.left(image.size() - QStringLiteral("last-image").size());
        calls.push_back({"xfconf-query", {"--channel", "xfce4-desktop", "--property", base + "image-style", "--create",
                                          "--type", "int", "--set", style}});
        calls.push_back({"xfconf-query", {"--channel", "xfce4-desktop", "--property", image, "--set", File}});
      }
      return calls;
    }
    case DesktopFamily::Unknown:
      break;
  }
  return {};
}

ProgramAnswer RunProgram(const ProgramCall& Call) {
  ProgramAnswer answer;
  QProcess process;
  process.start(Call.Program, Call.Arguments);
  // A desktop that does not answer must not hang the window: it paints while it waits.
  if (!WaitForProgram(process, 15000)) {
    process.kill();
    process.waitForFinished(1000);
    answer.Problem = QStringLiteral("\"%1\" did not answer").arg(Call.Program);
    return answer;
  }
  if (process.error() == QProcess::FailedToStart) {
    answer.Problem = QStringLiteral("\"%1\" could not be started: %2").arg(Call.Program, process.errorString());
    return answer;
  }
  answer.Output = QString::fromUtf8(process.readAllStandardOutput());
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed().left(500);
    answer.Problem = QStringLiteral("\"%1\" ended with exit code %2").arg(Call.Program).arg(process.exitCode());
    if (!said.isEmpty()) answer.Problem += ": " + said;
    return answer;
  }
  answer.Ran = true;
  return answer;
}

WallpaperResult SetDesktopWallpaper(DesktopFamily Family, const QString& File, int Style,
                                    const ProgramRunner& Runner) {
  const ProgramRunner run = Runner ? Runner : ProgramRunner(RunProgram);
  if (Family == DesktopFamily::Unknown)
    return {false, QStringLiteral("The picture was saved as \"%1\", but this desktop could not be told to show it: "
                                  "no known desktop (GNOME, Cinnamon, MATE, KDE Plasma, Xfce) is running. "
                                  "Choose the picture in your desktop's own settings.")
                       .arg(File)};
  QStringList xfce;
  if (Family == DesktopFamily::Xfce) {
    const ProgramAnswer listing = run(XfceListCall());
    if (!listing.Ran) return {false, QStringLiteral("The desktop could not be told: ") + listing.Problem};
    xfce = XfceImageProperties(listing.Output);
    if (xfce.isEmpty()) return {false, QStringLiteral("The desktop could not be told: Xfce lists no backdrop to set.")};
  }
  for (const ProgramCall& call : WallpaperCalls(Family, File, Style, xfce)) {
    const ProgramAnswer answer = run(call);
    if (!answer.Ran) return {false, QStringLiteral("The desktop could not be told: ") + answer.Problem};
  }
  return {true, {}};
}

}  // namespace velmora
