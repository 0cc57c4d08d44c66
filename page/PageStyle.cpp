#include "page/PageStyle.h"

#include <QChar>
#include <algorithm>
#include <utility>

namespace velmora {

QRect TitleEditorBounds(const QRect& TitleLabel, bool HasText, int FontHeight, int TrialHeight, int ScrollBarWidth,
                        int PageLeft, int UsableWidth) {
  if (HasText)
    return QRect(TitleLabel.left() - 10, TitleLabel.top() - 8, TitleLabel.width() + ScrollBarWidth + 20,
                 4 * std::abs(FontHeight) + TitleLabel.height() + 16);
  // An empty title has no width of its own: the editor spans the page.
  return QRect(PageLeft, TitleLabel.top() - 8, UsableWidth, 3 * TrialHeight);
}

QRect DescriptionEditorBounds(const QRect& Label, int H, int ScrollBarWidth, QSize Client) {
  const int left = std::max(Label.left() - 8, 0);
  const int top = std::max(Label.top() - 2 * H, 0);
  const int width = std::min(Label.width() + ScrollBarWidth + 16, Client.width() - Label.left() + 8);
  const int height = std::min(Label.height() + 4 * H, Client.height() + H - Label.top());
  // A label beyond the client area would give no editor at all; one pixel stays to type in.
  return QRect(left, top, std::max(width, 1), std::max(height, 1));
}

std::optional<int> DescriptionEditPicture(int SlotTag, int PictureCount) {
  if (SlotTag < 0 || SlotTag >= PictureCount) return std::nullopt;
  return SlotTag;
}

std::optional<int> EditedSlot(const QString& LabelName) {
  if (!LabelName.startsWith(QStringLiteral("Descriptionlabel"), Qt::CaseInsensitive) || LabelName.isEmpty())
    return std::nullopt;
  const QChar last = LabelName.back();
  if (last < QChar('1') || last > QChar('4') || LabelName.size() != 17) return std::nullopt;
  return last.unicode() - '1';
}

EditingEnd EndEditing(bool TextEdited, bool LightTableView) { return {TextEdited && !LightTableView}; }

bool FontChanged(const FontSetting& Before, int BaseSize, const FontSetting& Chosen) {
  return Chosen.Size != BaseSize || Chosen.Name != Before.Name || Chosen.Charset != Before.Charset ||
         Chosen.Bold != Before.Bold || Chosen.Italic != Before.Italic;
}

std::optional<int> CopyrightSlot(int PictureIndex, int ShownFirst, int ShownCount) {
  const int slot = PictureIndex - ShownFirst;
  if (slot < 0 || slot >= std::min(ShownCount, 4)) return std::nullopt;
  return slot;
}

QString CopyrightCaption(const QString& Name) { return QStringLiteral(" \u00A9 ") + Name; }

BevelChoice BevelOf(const DisplaySettings& Display) {
  // A file that says both takes the later key, Raised.
  if (Display.BevelRaised) return BevelChoice::Raised;
  if (Display.BevelLowered) return BevelChoice::Lowered;
  return BevelChoice::None;
}

bool SetBevel(DisplaySettings& Display, BevelChoice Choice) {
  const bool changed = BevelOf(Display) != Choice;
  Display.BevelRaised = Choice == BevelChoice::Raised;
  Display.BevelLowered = Choice == BevelChoice::Lowered;
  return changed;
}

void ResolveStretchOption(AlbumSettings& Album) {
  bool* switches[] = {&Album.PlainStretch, &Album.SmoothStretch, &Album.Resample, &Album.SimpleResample};
  bool* last = nullptr;
  for (bool* s : switches)
    if (*s) last = s;
  for (bool* s : switches) *s = s == last;
}

bool SetStretchSwitch(AlbumSettings& Album, const QString& Name) {
  const std::pair<const char*, bool*> switches[] = {{"PlainStretch", &Album.PlainStretch},
                                                    {"SmoothStretch", &Album.SmoothStretch},
                                                    {"Resamp", &Album.Resample},
                                                    {"BoxResampling", &Album.SimpleResample}};
  bool* chosen = nullptr;
  for (const auto& [name, flag] : switches)
    if (Name == QLatin1String(name)) chosen = flag;
  if (!chosen) return false;
  ResolveStretchOption(Album);
  const bool changed = !*chosen;
  for (const auto& [name, flag] : switches) *flag = flag == chosen;
  return changed;
}

}  // namespace velmora
