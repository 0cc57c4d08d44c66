#pragma once
// Transparent GIF89a files for the web album's title and arrow images: browsers of every
// age show them over any page background.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace velmora {

// Image reduced to at most 256 colours and encoded (LZW) as a GIF89a whose transparent
// colour is the colour of its bottom-left pixel. An empty image gives an empty array.
QByteArray EncodeTransparentGif(const QImage& Image);
// Writes it to FileName through a temporary beside it; raises EFileError on failure.
void SaveTransparentGif(const QImage& Image, const QString& FileName);

// The page-turn arrows, our own drawing: 20 x 20 on magenta, which is their transparent
// colour. Direction: 0 left, 1 right, 2 up.
QImage ArrowImage(int Direction);

}  // namespace velmora
