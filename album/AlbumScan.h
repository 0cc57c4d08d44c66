#pragma once
// Reading a few keys of an album file without reading the file: a picker's preview, the
// CD start menu's title and first picture. The file is read line by line, as the ini reader
// splits it, only as far as the keys asked for; the keys mean what they mean to the album
// reader (names ignore ASCII case, the first of a repeated key stands).
#include <QByteArrayView>
#include <functional>
#include <memory>

class QIODevice;

namespace velmora {

class THashIniFile;

// What a scan does with a key line.
enum class ScanStep { Skip, Keep, Stop };

// Reads In from its position and asks Step about each key line with the names of its
// section and its key, and the whole line; the first line of each key kept goes into the result. Stops at the
// end of the text (a NUL ends it, as for the ini reader), at a Stop, or once Enough (asked
// after each kept line) says the keys kept suffice. The kept lines as the album reader
// reads them: UTF-8 where valid, else Windows-1252. Null when Cancelled (asked every few
// thousand lines) said stop.
std::unique_ptr<THashIniFile> ScanAlbumKeys(QIODevice& In,
                                            const std::function<ScanStep(QByteArrayView Section, QByteArrayView Key, QByteArrayView Line)>& Step,
                                            const std::function<bool()>& Enough,
                                            const std::function<bool()>& Cancelled = {});

// Whether Key of Section lies past an album's head: a key of a picture or a page past the
// first kAlbumHeadNumbers (as "File101", "Title250"). An album as the generator writes it
// has its settings and its first pictures and pages before any such key; a page can be
// shown, and an album listed, from its head alone.
constexpr int kAlbumHeadNumbers = 100;
bool BeyondAlbumHead(QByteArrayView Section, QByteArrayView Key);
// The same, for Section's kind already known: whether its keys are numbered per picture
// or page.
bool IsNumberedSection(QByteArrayView Section);
bool BeyondAlbumHeadIn(bool NumberedSection, QByteArrayView Key);

// Whether Text equals the ASCII name Name, ignoring ASCII case.
bool SameAsciiName(QByteArrayView Text, const char* Name);

}  // namespace velmora
