// The display and album settings of an album file applied to the window's controls and
// fields, and captured from them for writing; the window sized for an album.
#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopedValueRollback>

#include "album/Picturelist.h"
#include "dialogs/ColorsU.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "foundations/FastInifile.h"
#include "foundations/PictureFormats.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "page/PageScene.h"
#include "platform/FormatSettings.h"
#include "platform/ScreenInfo.h"

namespace velmora {

// The colour value is kept beside the palette: a system colour is written back as the
// system colour it was, not as the RGB it stands for on this desktop.
void TMainForm::SetTextColor(QWidget* w, TColor colour) {
  QPalette palette = w->palette();
  palette.setColor(QPalette::WindowText, ToQColor(colour));
  palette.setColor(QPalette::Text, ToQColor(colour));
  w->setPalette(palette);
  w->setProperty("TColor", colour);
}

TColor TMainForm::TextColor(const QWidget* w) {
  const QVariant kept = w->property("TColor");
  return kept.isValid() ? TColor(kept.toInt()) : FromQColor(w->palette().color(QPalette::WindowText));
}

// ---------------------------------------------------------------- display settings

DisplaySettings TMainForm::CaptureDisplaySettings() const {
  // The style, the background with it, is held in Display.
  return Display;
}

void TMainForm::ApplyDisplaySettings(const DisplaySettings& d) {
  const QScopedValueRollback<bool> applying(applyingSettings_, true);
  Display = d;
  // The bevels are one radio group: a file that says both takes the later key, Raised.
  SetBevel(Display, BevelOf(Display));
  const QFont title = SceneFont(d.TitleFont, d.TitleFont.Size);
  for (QLabel* label : {Page.Label1, Page.TitleShadowLabel}) label->setFont(title);
  SetTextColor(Page.Label1, d.TitleFont.Color);
  SetTextColor(Page.TitleShadowLabel, d.TitleShadowColor);

  const QFont description = SceneFont(d.DescriptionFont, d.DescriptionFont.Size);
  Page.Memo1->setFont(description);
  SetTextColor(Page.Memo1, d.DescriptionFont.Color);
  SetTextColor(Page.Label3, d.DescriptionFont.Color);
  for (SlotControl& s : Page.SlotControls) {
    s.Descriptionlabel->setFont(description);
    s.DShadowLabel->setFont(description);
    SetTextColor(s.Descriptionlabel, d.DescriptionFont.Color);
    SetTextColor(s.DShadowLabel, d.DescriptionShadowColor);
    SetTextColor(s.Copyrightlabel, d.DescriptionFont.Color);
  }

  for (SlotControl& s : Page.SlotControls) {
    s.Bevel->SetBevelColor(d.BevelColor);
    s.Bevel->SetStyle(d.BevelRaised ? bsRaised : bsLowered);
  }
  Page.BorderBevel->SetBevelColor(d.WindowColor);
  Page.Scrollbox1->SetColor(d.ThumbBackgroundColor);
  for (SlotControl& s : Page.SlotControls) {
    s.PictureBorder->SetStyle(d.BorderStyle == FrameStyle::Shadow ? pbShadow : pbPlain);
    s.PictureBorder->SetBorderColor(d.BorderColor);
  }
  SetBackgroundTexture(d.BackgroundTag);
  const TBitmap* background = Page.Backholder.Empty() ? nullptr : &Page.Backholder;
  for (SlotControl& s : Page.SlotControls) s.PictureBorder->SetBackBmp(background);
  Page.Scrollbox1->SetBackBmp(Display.BitmapForThumbs ? background : nullptr);
  ShowStyleChecks();
  update();
  Page.ClientArea->update();
}

void TMainForm::ReadDisplaySettings(const THashIniFile& Ini, const QString& BaseFolder) {
  DisplaySettings d = CaptureDisplaySettings();
  if (velmora::ReadDisplaySettings(Ini, BaseFolder, screen_->PixelsPerInch(), d)) Document.Modified = true;
  ApplyDisplaySettings(d);
}

void TMainForm::WriteDisplaySettings(THashIniFile& Ini, const QString& BaseFolder) const {
  velmora::WriteDisplaySettings(Ini, BaseFolder, screen_->PixelsPerInch(), Settings.RelativePaths,
                                CaptureDisplaySettings());
}

void TMainForm::SetBackgroundTexture(int Tag) {
  Page.Backholder.Clear();
  Page.BackholderTag = 0;
  // The album keeps the background that could be taken: a picture that is gone or cannot
  // be read is no background, a texture number this program does not know stays as read
  // (with its "Bitmap for Thumbs") until another background is chosen.
  const auto keep = [this](int Kept, bool ForThumbs) {
    Display.BackgroundTag = Kept;
    Display.BitmapForThumbs = Kept != 0 && ForThumbs && Display.BitmapForThumbs;
  };
  if (Tag <= 0) return keep(0, false);
  if (Tag == 1000) {
    if (!QFileInfo(Display.CustomBackground).isFile()) return keep(0, false);
    try {
      // The tile never shows more rows than the screen has.
      TBitmap picture;
      ReadBackgroundPicture(Display.CustomBackground, screen_->ScreenSize().height(), picture);
      Page.Backholder = picture;
      Page.BackholderTag = 1000;
    } catch (const Exception&) {
      // A picture that cannot be read gives no background, like a missing one.
    }
    return keep(Page.BackholderTag, !Page.Backholder.Empty());
  }
  if (const TBitmap texture = BuiltInTexture(Tag); !texture.Empty()) {
    Page.Backholder = texture;
    Page.BackholderTag = Tag;
  }
  keep(Tag, true);
}

// ---------------------------------------------------------------- album settings

AlbumContext TMainForm::MakeAlbumContext() const {
  AlbumContext c;
  c.Screen = screen_->ScreenSize();
  c.PixelsPerInch = screen_->PixelsPerInch();
  c.ScrollBarWidth = Arrangement.ScrollBarWidth;
  c.NonClientHeight = Arrangement.NonClientHeight;
  c.StartupDecimalSeparator = StartupDecimalSeparator();
  c.CurrentDecimalSeparator = DecimalSeparator();
  c.OpenPath = Settings.OpenPath;
  c.RelativePaths = Settings.RelativePaths;
  return c;
}

AlbumSettings TMainForm::CaptureAlbumSettings() const {
  // The switches, the window and the first page say what they show; the rest is held in Album.
  AlbumSettings a = Album;
  a.DecimalSeparator = DecimalSeparator();
  a.Title.clear();
  if (Document.Picturelist && Document.Picturelist->GetPageCount() > 0)
    a.Title = Document.Picturelist->GetPage(0)->Title;
  a.ScreenHeight = screen_->ScreenSize().height();
  const QRect normal = NormalBounds();
  a.FormWidth = normal.width();
  a.FormHeight = normal.height();
  a.Maximized = WindowMaximized();
  return a;
}

void TMainForm::ShowAlbumChecks() {
  (*actions_)["acThumbNails"]->setChecked(Album.ThumbNails);
  (*actions_)["acThumbsLeft"]->setChecked(!Album.ThumbsRight);
  (*actions_)["acDisableSizeMove"]->setChecked(Album.DisableSizeMove);
}

void TMainForm::ReadAlbumSettings(THashIniFile& Ini) {
  DisplaySettings d = CaptureDisplaySettings();
  AlbumSettings a = CaptureAlbumSettings();
  const bool otherResolution = velmora::ReadAlbumSettings(Ini, MakeAlbumContext(), d, a);
  SetDecimalSeparator(a.DecimalSeparator);
  ApplyDisplaySettings(d);
  if (otherResolution) Document.Modified = true;
  QLabel* copyright = Page.SlotControls[0].Copyrightlabel;
  copyright->setText(CopyrightCaption(QString()));
  copyright->adjustSize();
  copyright->move(ClientSize().width() - copyright->width() - 4, copyright->y());
  ApplyAlbumSettings(a);
}

void TMainForm::ApplyAlbumSettings(const AlbumSettings& a) {
  const QScopedValueRollback<bool> applying(applyingSettings_, true);
  Album = a;
  ResolveStretchOption(Album);
  ShowAlbumChecks();
  ShowStyleChecks();
  Arrangement.ScrollBarWidth = screen_->ScrollBarWidth();
  ArrangeWindowForAlbum(a);
}

void TMainForm::ArrangeWindowForAlbum(const AlbumSettings& a) {
  const QRect bounds =
      AlbumWindowBounds(a.FormWidth, a.FormHeight, a.ScreenHeight, screen_->ScreenSize(), screen_->WorkArea(),
                        DefaultFormSize(screen_->ScreenSize(), a.ThumbSize, Arrangement.ScrollBarWidth,
                                        Arrangement.NonClientHeight));
  LockUpdates();
  Arrangement.ArrangingWindow = true;
  if (WindowMaximized()) setWindowState(windowState() & ~Qt::WindowMaximized);
  // The bounds are the window's with its frame, once the window manager has said what
  // that is: the caption stays on the work area.
  const QRect client = bounds.marginsRemoved(frame_);
  SetWindowBounds(client.topLeft(), client.size());
  boundsAwaitingFrame_ = frame_.isNull() ? bounds : QRect();
  if (Album.KeepAspect)
    SetAspectMaxInfo(Album.PageAspect);
  else
    SetWorkAreaMaxInfo();
  if (a.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
  FormResize();
  Arrangement.ArrangingWindow = false;
  UnlockUpdates();
}

void TMainForm::WriteAlbumSettings(THashIniFile& Ini) const {
  velmora::WriteAlbumSettings(Ini, MakeAlbumContext(), CaptureDisplaySettings(), CaptureAlbumSettings());
}

void TMainForm::ResetDisplayDefaults() {
  THashIniFile empty{QString()};
  ReadDisplaySettings(empty, QString());
}

void TMainForm::ResetAlbumDefaults() {
  THashIniFile empty{QString()};
  ReadAlbumSettings(empty);
}

}  // namespace velmora
