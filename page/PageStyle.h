#pragma once
// The rules behind the page's texts and style commands that need no window: where the
// in-place editor stands, what its text is written into, when ending it lays the page
// out again, when a font dialog's answer is a change, and which slot shows a copyright.
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

#include "album/AlbumSettings.h"

namespace velmora {

// --- the in-place editor

// What the editor's text goes into while it is typed.
enum class EditTarget {
  None,           // not editing
  AllPageTitles,  // every page's title
  ThisPageTitle,  // the title of the selected picture's page
  Description,    // the description of the picture in the edited label's slot
};

// The editor over the page title. TitleLabel: the title label's bounds; HasText: it shows
// a title; FontHeight: the title font's height in pixels; TrialHeight: the height of
// "Yehg" in the title font.
QRect TitleEditorBounds(const QRect& TitleLabel, bool HasText, int FontHeight, int TrialHeight, int ScrollBarWidth,
                        int PageLeft, int UsableWidth);

// The editor over a description label, kept on the client area's top-left corner; H is
// the height of the font-size trial label.
QRect DescriptionEditorBounds(const QRect& Label, int H, int ScrollBarWidth, QSize Client);

// The picture a description edit writes to: the slot's picture (its Tag) when it is one of
// the album's; none otherwise, and then only the label changes.
std::optional<int> DescriptionEditPicture(int SlotTag, int PictureCount);

// The slot (0..3) an edited description label belongs to: the last character of its name
// ("Descriptionlabel1".."Descriptionlabel4"); none for any other name.
std::optional<int> EditedSlot(const QString& LabelName);

// Ending the editor: what happens to the page. The text was written as it was typed, so
// nothing is taken back; the page is laid out again only when the text changed and the
// page (not the light table) is shown.
struct EditingEnd {
  bool Relayout = false;
};
EditingEnd EndEditing(bool TextEdited, bool LightTableView);

// --- fonts

// A font dialog's answer counts as a change only when its size differs from the base size
// or its face, character set, boldness or slant differ; a change of colour alone does not.
bool FontChanged(const FontSetting& Before, int BaseSize, const FontSetting& Chosen);

// --- copyright lines

// The slot (0..3) whose copyright label shows the copyright of picture PictureIndex: the
// picture must lie on the page shown (first picture ShownFirst, ShownCount pictures) within
// its first four pictures, since a page has four slots. None otherwise.
std::optional<int> CopyrightSlot(int PictureIndex, int ShownFirst, int ShownCount);

// The copyright label's text: the prefix of the design caption (a blank, the copyright
// sign, a blank) and the name.
QString CopyrightCaption(const QString& Name);

// --- bevels

enum class BevelChoice { Lowered, Raised, None };
BevelChoice BevelOf(const DisplaySettings& Display);
// The display settings with Choice set; true when it differs from what they had.
bool SetBevel(DisplaySettings& Display, BevelChoice Choice);

// --- picture scaling

// The four stretch switches are one radio group: of several that say true the last one
// wins, in the order PlainStretch, SmoothStretch, Resample, SimpleResample.
void ResolveStretchOption(AlbumSettings& Album);
// Sets the switch named ("PlainStretch", "SmoothStretch", "Resamp", "BoxResampling") alone;
// true when that changed which one is set. An unknown name changes nothing.
bool SetStretchSwitch(AlbumSettings& Album, const QString& Name);

}  // namespace velmora
