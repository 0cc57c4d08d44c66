// The picture and page sections of the album file.
#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"

namespace velmora {

void TPicturelist::SaveToIni(THashIniFile& Ini, bool RelativePaths, const QString& AlbumFolder) const {
  Ini.WriteInteger("Pictures", "Number", Count());
  Ini.WriteBoolDef("Thumbs", "Pretty", Pretty, true);
  Ini.WriteInteger("Pages", "PageCount", GetPageCount());
  Ini.WriteBool("Pages", "Scaled", Scaled);
  Ini.WriteIntegerDef("Colors", "ThumbHighLight", HighlightColor, 0x00D000);

  for (int p = 0; p < GetPageCount(); ++p) {
    const TPage& page = *pages_[size_t(p)];
    const QString n = QString::number(p);
    Ini.WriteIntegerDef("Pages", "PicCount" + n, page.PictureCount, 1);
    Ini.WriteIntegerDef("Conductor", "Timing" + n, page.ShowTime, 8000);
    Ini.WriteBoolDef("Conductor", "MusicFade" + n, page.MusicFade, false);
    Ini.WriteStringDef("Pages", "Title" + n, EncodeLineBreaks(page.Title), QString());
    Ini.WriteIntegerDef("Transitions", "Enabled" + n, page.Transitions.Mask(), 2047);
    Ini.WriteIntegerDef("Transitions", "Time" + n, page.TransitTime, 3000);
  }

  for (int i = 0; i < Count(); ++i) {
    const TPictureObject& pic = *pictures_[size_t(i)];
    const QString k = QString::number(i + 1);
    Ini.WriteString("Pictures", "File" + k, EncodeFilePath(pic.FileName, AlbumFolder, RelativePaths));
    Ini.WriteIntegerDef("Pictures", "Rotation" + k, pic.Rotation, 0);
    Ini.WriteFloatDef("Pictures", "Sharpen" + k, pic.Sharpen, 1.0f);
    Ini.WriteString("Pictures", "Desc" + k, EncodeLineBreaks(pic.Description));
    Ini.WriteFloat("Pictures", "Left" + k, pic.Left);
    Ini.WriteFloat("Pictures", "Top" + k, pic.Top);
    Ini.WriteFloat("Pictures", "Width" + k, pic.Width);
    Ini.WriteFloat("Pictures", "Height" + k, pic.Height);
    Ini.WriteFloat("DescriptionSizing", "NewLeft" + k, pic.DescLeft);
    Ini.WriteFloat("DescriptionSizing", "NewTop" + k, pic.DescTop);
    Ini.WriteFloat("DescriptionSizing", "Width" + k, pic.DescWidth);
    Ini.WriteBoolDef("Pictures", "DisplayCopyRight" + k, pic.DisplayCopyright, false);
    Ini.WriteStringDef("Pictures", "Copyrightname" + k, pic.CopyrightName, QString());
    Ini.WriteIntegerDef("DescriptionSizing", "Alignment" + k, pic.DescAlignment, 0);
  }
}

}  // namespace velmora
