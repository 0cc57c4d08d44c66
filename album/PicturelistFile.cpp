// The picture and page sections of the album file.
#include <QFileInfo>

#include "album/AlbumReader.h"
#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"
#include "platform/Rounding.h"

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

void TPicturelist::LoadFromFile(const QString& FileName, int ThumbSize, const QString& AlbumFolder) {
  this->FileName = FileName;
  int number = 0;
  {
    THashIniFile ini(FileName);
    number = std::max(0, ini.ReadInteger("Pictures", "Number", 0));
    SetPretty(ini.ReadBool("Thumbs", "Pretty", true));
    SetScaled(ini.ReadBool("Pages", "Scaled", true));
    SetHighlightColor(ini.ReadInteger("Colors", "ThumbHighLight", 0x00D000));
  }
  this->ThumbSize = std::clamp(ThumbSize, 30, 180);
  PerStrip = std::max(1, Floor(180.0 / this->ThumbSize));
  CountInStrip = PerStrip;

  // The album loader takes over these steps in its own thread; until it runs them there,
  // they run here, in order.
  SetIdle(false);
  TAlbumReader reader(*this, FileName, AlbumFolder, number);
  pictures_.reserve(pictures_.size() + size_t(reader.Number()));
  reader.ReadPages();
  reader.ReadAll();
  SetIdle(true);
}

}  // namespace velmora
