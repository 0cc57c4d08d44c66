#include "export/WebWizard.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <algorithm>

#include "foundations/FileRoutines.h"

namespace velmora {

namespace {

// The longest file name the file systems a web album goes to take, in bytes.
constexpr int kMaxFileNameBytes = 255;

QString WithSlash(const QString& Folder) { return Folder.endsWith('/') ? Folder : Folder + '/'; }

}  // namespace

QString StepCaption(WebStep Step) {
  switch (Step) {
    case WebStep::MainFile: return QStringLiteral("Step 1: Name the main html-file");
    case WebStep::FileNames: return QStringLiteral("Step 2: Customize file names in the web folder");
    case WebStep::Options: return QStringLiteral("Step3: Customize image generation and display");
    case WebStep::BackLink: return QStringLiteral("Step 4: Pick a link back");
    case WebStep::Build: return QStringLiteral("Step 5: Build the web album");
    case WebStep::Result: return QStringLiteral("Step 6: Where it is, and preview");
  }
  return {};
}

std::optional<WebStep> StepBefore(WebStep Step) {
  if (Step == WebStep::MainFile) return std::nullopt;
  return WebStep(int(Step) - 1);
}

bool BackEnabled(WebStep Step) { return StepBefore(Step).has_value(); }
bool NextShown(WebStep Step) { return Step != WebStep::Result; }

QStringList ImageTemplates() {
  return {QStringLiteral("Image###"), QStringLiteral("###<Original image file name>"),
          QStringLiteral("<Original file name>")};
}

QStringList ThumbPrefixes() {
  return {QStringLiteral("th_"), QStringLiteral("TH_"), QStringLiteral("th"),   QStringLiteral("TH"),
          QStringLiteral("Thumb"), QStringLiteral("Thumb_"), QString()};
}

int ThumbPrefixIndex(const QString& Prefix) { return int(ThumbPrefixes().indexOf(Prefix)); }

QString ThumbPrefixOf(int Index) { return ThumbPrefixes().value(Index); }

WebNames GenerateWebNames(int Template, const QString& Prefix, const QStringList& PictureFiles) {
  WebNames names;
  for (int p = 0; p < PictureFiles.size(); ++p) {
    const QString number = IntToStrPadded(p + 1, 3);
    const QString base = ExtractFileNameNoExt(PictureFiles[p]);
    QString image;
    switch (Template) {
      case 1: image = number + base; break;
      case 2: image = base; break;
      default: image = QStringLiteral("Image") + number; break;
    }
    names.Images << image;
    names.Thumbs << Prefix + image;
  }
  return names;
}

MainFileChoice ChooseMainFile(const QString& Folder, const QString& Typed) {
  MainFileChoice choice;
  // The name must stay in the chosen folder: a folder typed in front of it, or a way up,
  // is refused, not cut off.
  if (Typed.contains('/') || Typed.contains('\\') || Typed.contains(QStringLiteral(".."))) {
    choice.Error = Typed + QStringLiteral(" is not a valid file name.");
    return choice;
  }
  const qsizetype dot = Typed.lastIndexOf('.');
  const QString name = dot < 0 ? Typed : Typed.left(dot);
  if (name.trimmed().isEmpty()) {
    choice.Error = QStringLiteral("Please type a name for the main html-file.");
    return choice;
  }
  if (!IsValidFileName(name)) {
    choice.Error = name + QStringLiteral(" is not a valid file name.");
    return choice;
  }
  const QString typedExt = dot < 0 ? QString() : Typed.mid(dot).toLower();
  const QString ext = typedExt == QLatin1String(".htm") || typedExt == QLatin1String(".html") ? typedExt
                                                                                               : QStringLiteral(".html");
  // The support folder beside it is the name with "SPF": both must fit a file name.
  if ((name + ext).toUtf8().size() > kMaxFileNameBytes || (name + "SPF").toUtf8().size() > kMaxFileNameBytes) {
    choice.Error = name + QStringLiteral(" is too long for a file name.");
    return choice;
  }
  choice.WebFolder = WithSlash(Folder);
  choice.MainFile = choice.WebFolder + name + ext;
  return choice;
}

std::optional<WebNameProblem> CheckWebNames(const WebNames& Names, bool Thumbnails, bool LargeImages) {
  struct Owner {
    int Picture;
    bool Thumb;
    bool Large;
  };
  auto describe = [](const Owner& o) {
    if (o.Picture < 0) return QStringLiteral("the background picture");
    const QString what = o.Thumb ? QStringLiteral("thumbnail") : o.Large ? QStringLiteral("large image")
                                                                        : QStringLiteral("image");
    return QStringLiteral("the %1 of picture %2").arg(what).arg(o.Picture + 1);
  };
  auto nameProblem = [](const QString& name, const QString& what) -> QString {
    if (name.trimmed().isEmpty()) return QStringLiteral("Please type a file name for %1.").arg(what);
    if (name.contains('/') || name.contains('\\'))
      return QStringLiteral("\"%1\" (%2) cannot be used: a file name may not hold \"/\" or \"\\\".").arg(name, what);
    if (name.contains(QStringLiteral("..")))
      return QStringLiteral("\"%1\" (%2) cannot be used: a file name may not hold \"..\".").arg(name, what);
    if (!IsValidFileName(name)) return QStringLiteral("\"%1\" (%2) is not a valid file name.").arg(name, what);
    // "_lg.jpg" is the longest ending the writer gives a name.
    if ((name + QStringLiteral("_lg.jpg")).toUtf8().size() > kMaxFileNameBytes)
      return QStringLiteral("\"%1\" (%2) is too long for a file name.").arg(name, what);
    return {};
  };

  const int count = int(std::min(Names.Images.size(), Names.Thumbs.size()));
  for (int p = 0; p < count; ++p) {
    for (bool thumb : {false, true}) {
      if (thumb && !Thumbnails) continue;
      const QString& name = thumb ? Names.Thumbs[p] : Names.Images[p];
      const QString problem = nameProblem(name, describe({p, thumb, false}));
      if (!problem.isEmpty()) return WebNameProblem{problem, p, thumb};
    }
  }

  // Every ".jpg" the build writes into the support folder, by name. Names compare exactly,
  // as the file system tells them apart.
  QHash<QString, Owner> taken;
  taken.insert(QStringLiteral("Bg"), Owner{-1, false, false});
  auto claim = [&](const QString& name, const Owner& o) -> std::optional<WebNameProblem> {
    const auto it = taken.constFind(name);
    if (it == taken.constEnd()) {
      taken.insert(name, o);
      return std::nullopt;
    }
    return WebNameProblem{QStringLiteral("%1 and %2 would both be written as \"%3.jpg\". Please give each its own name.")
                              .arg(describe(*it), describe(o), name),
                          o.Picture, o.Thumb};
  };
  for (int p = 0; p < count; ++p) {
    if (auto clash = claim(Names.Images[p], {p, false, false})) return clash;
    if (LargeImages)
      if (auto clash = claim(Names.Images[p] + QStringLiteral("_lg"), {p, false, true})) return clash;
    if (Thumbnails)
      if (auto clash = claim(Names.Thumbs[p], {p, true, false})) return clash;
  }
  return std::nullopt;
}

WebImageOptions OptionsFromSettings(const TWebAlbumSettings& S, TColor WindowColour) {
  WebImageOptions o;
  if (S.JpegCompression > 0) o.Quality = std::min(S.JpegCompression, 99);
  o.Sharpen = S.SharpenImages;
  o.UseOriginalJpegs = true;
  o.PlayMusic = S.PlayMusic;
  o.TurnButtons = S.Turnbuttons;
  o.DefaultBg = S.DefaultBg;
  o.Colour = S.DefaultBg ? WindowColour : S.BrowserBg;
  o.LargeImages = S.LargeImages;
  o.PageFramed = S.PageFramed;
  o.ImageMax = S.ImageMax;
  o.PageAlignment = S.PageAlignment;
  SetTexture(o, S.BrowserTx, WindowColour);
  return o;
}

void SetDefaultBg(WebImageOptions& O, bool Checked, TColor WindowColour) {
  O.DefaultBg = Checked;
  if (Checked) O.Colour = WindowColour;
}

void PickColour(WebImageOptions& O, TColor Colour) {
  O.Colour = Colour;
  O.DefaultBg = false;
}

void SetTexture(WebImageOptions& O, bool Texture, TColor WindowColour) {
  O.Texture = Texture;
  if (Texture) {
    O.Colour = WindowColour;
    O.DefaultBg = true;
  }
}

WebOptionEnables EnablesOf(const WebImageOptions& O) {
  WebOptionEnables e;
  e.Colour = e.DefaultBg = !O.Texture;
  e.ImageMax = O.LargeImages;
  e.MusicTag = O.PlayMusic;
  return e;
}

namespace {

// Sets Field to Value; true when it changed.
template <typename T>
bool Take(T& Field, const T& Value) {
  if (Field == Value) return false;
  Field = Value;
  return true;
}

}  // namespace

bool TakeFileNames(TWebAlbumSettings& S, int Template, int PrefixIndex, const WebNames& Names) {
  bool changed = Take(S.ImagePrefix, Template);
  changed |= Take(S.ThumbPrefix, PrefixIndex);
  // The writer's lists: entry 0 stands for the table's header.
  S.ImageNames = QStringList{QString()} + Names.Images;
  S.ThumbNames = QStringList{QString()} + Names.Thumbs;
  return changed;
}

bool TakeOptions(TWebAlbumSettings& S, const WebImageOptions& O) {
  bool changed = Take(S.Turnbuttons, O.TurnButtons);
  changed |= Take(S.PageAlignment, O.PageAlignment);
  changed |= Take(S.JpegCompression, O.Quality);
  changed |= Take(S.SharpenImages, O.Sharpen);
  changed |= Take(S.PageFramed, O.PageFramed);
  changed |= Take(S.DefaultBg, O.DefaultBg);
  changed |= Take(S.BrowserBg, O.Colour);
  // The texture choice is stored with the album like the colour: a change that did not
  // mark the album would be lost when it is closed.
  changed |= Take(S.BrowserTx, O.Texture);
  changed |= Take(S.LargeImages, O.LargeImages);
  const bool maxChanged = Take(S.ImageMax, O.ImageMax);
  if (O.LargeImages) changed |= maxChanged;
  S.UseOriginalJpegs = O.UseOriginalJpegs;
  S.PlayMusic = O.PlayMusic;
  return changed;
}

bool TakeMusicTag(TWebAlbumSettings& S, bool BgSound) { return Take(S.BackgroundMusicTag, BgSound); }

QString SupportFolderOf(const QString& MainFile) {
  const QFileInfo info(MainFile);
  return WithSlash(info.path()) + info.completeBaseName() + QStringLiteral("SPF/");
}

QString PathToRelativeUrl(const QString& Path) {
  QString path = Path;
  path.replace('\\', '/');
  return QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

bool IsWebAddress(const QString& Typed) {
  return Typed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         Typed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString BuildBackLink(const QString& SupportFolder, const QString& PickedFile, const QString& Typed) {
  QString link;
  if (!PickedFile.isEmpty()) link = PathToRelativeUrl(QDir(SupportFolder).relativeFilePath(PickedFile));
  if (link.isEmpty() && IsWebAddress(Typed)) link = Typed;
  return link;
}

bool TakeBackLink(TWebAlbumSettings& S, const QString& PickedFile, const QString& BuildLink) {
  bool changed = Take(S.BackLink, PickedFile);
  changed |= Take(S.Backfile, BuildLink);
  return changed;
}

}  // namespace velmora
