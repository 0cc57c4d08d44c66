#include "album/AlbumReader.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <bit>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include <errno.h>
#include <unistd.h>

#include "album/AlbumScan.h"
#include "foundations/IniLines.h"
#include "album/AlbumSettings.h"
#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"
#include "foundations/HelperThreads.h"
#include "platform/IniText.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {
// Counts the "File n" keys of a section: each picture of [Pictures], each music file of
// [Music] has one.
int CountFileKeys(const THashIniFile& ini, const char* Section = "Pictures") {
  return ini.CountKeysWithPrefix(Section, QLatin1StringView("File"));
}

float FiniteOr(double value, float fallback) {
  float f = float(value);
  return std::isfinite(f) ? f : fallback;
}

// The count capped by the File keys present. An album names its pictures "File1" to
// "File<Number>": with a gap among them there are fewer File keys than Number, and the count
// is theirs; without one there are at least Number, and Number stands. So a hostile count
// costs no more than the keys the file holds, and counting them makes no string of each.
int CappedPictureCount(const THashIniFile& Ini, int Number, const char* Section = "Pictures") {
  if (Number <= 0) return 0;
  return std::min(Number, CountFileKeys(Ini, Section));
}
}  // namespace

namespace {
// The names of the numbered keys of one picture or page, made in one buffer: a large album's
// pictures read some twenty keys each, and a new string for every section and key name was
// most of what reading a picture cost.
class NumberedKeys {
 public:
  explicit NumberedKeys(int n) {
    // The digits without a string of their own, and room for the longest name at once: a
    // picture's keys grew the buffer a few times each.
    char digits[12];
    int length = 0;
    unsigned v = n < 0 ? 0u - unsigned(n) : unsigned(n);
    do {
      digits[length++] = char('0' + v % 10);
      v /= 10;
    } while (v);
    if (n < 0) number_[numberLength_++] = '-';
    while (length > 0) number_[numberLength_++] = digits[--length];
    key_.reserve(32);
  }
  // Name followed by the number; valid until the next call.
  const QString& operator()(QLatin1StringView Name) {
    key_.truncate(0);  // keeps its room
    key_.append(Name).append(QLatin1StringView(number_, numberLength_));
    return key_;
  }

 private:
  char number_[12];
  qsizetype numberLength_ = 0;
  QString key_;
};

const QString& PicturesSection() {
  static const QString name = QStringLiteral("Pictures");
  return name;
}
const QString& SizingSection() {
  static const QString name = QStringLiteral("DescriptionSizing");
  return name;
}
// What an absent text key reads as: empty, not null, as it always has.
const QString& NoText() {
  static const QString none("");
  return none;
}
}  // namespace

int AlbumMusicCount(const THashIniFile& Ini) {
  return CappedPictureCount(Ini, Ini.ReadInteger("Music", "NumFiles", 0), "Music");
}

namespace {
// n when Key is Prefix followed by n as the album writes it (no sign, no leading zero),
// 1 <= n <= Max; 0 otherwise.
int NumberedKey(const QByteArray& Key, const char* Prefix, int Max) {
  const qsizetype length = qsizetype(std::strlen(Prefix));
  if (Key.size() <= length || Key.size() > length + 9 || qstrnicmp(Key.constData(), Prefix, size_t(length)) != 0)
    return 0;
  if (Key[length] == '0') return 0;
  int n = 0;
  for (qsizetype i = length; i < Key.size(); ++i) {
    if (Key[i] < '0' || Key[i] > '9') return 0;
    n = n * 10 + (Key[i] - '0');
  }
  return n <= Max ? n : 0;
}

// The kept lines as the album reader would see them.
std::unique_ptr<THashIniFile> IniOf(const QByteArray& Lines) {
  auto ini = std::make_unique<THashIniFile>(QString());
  ini->SetStrings(DecodeIniText(Lines).split('\n'));
  return ini;
}
}  // namespace

bool ReadAlbumPreview(QIODevice& In, const QString& AlbumPath, int MaxShown, AlbumPreview& Out,
                      const std::function<bool()>& Cancelled) {
  Out = AlbumPreview();
  MaxShown = std::max(0, MaxShown);
  std::vector<char> file(size_t(MaxShown) + 1), desc(size_t(MaxShown) + 1);
  bool numberSeen = false;
  int number = -1;
  auto step = [&](QByteArrayView Section, QByteArrayView Key, QByteArrayView Line) {
    if (!SameAsciiName(Section, "Pictures")) return ScanStep::Skip;
    const QByteArray key = Key.toByteArray();
    if (SameAsciiName(Key, "Number")) {
      if (!numberSeen) {
        numberSeen = true;
        number = IniOf("[Pictures]\n" + Line.toByteArray() + "\n")->ReadInteger("Pictures", "Number", -1);
      }
      return ScanStep::Keep;
    }
    if (const int n = NumberedKey(key, "File", MaxShown); n > 0) {
      file[size_t(n)] = 1;
      return ScanStep::Keep;
    }
    if (const int d = NumberedKey(key, "Desc", MaxShown); d > 0) {
      desc[size_t(d)] = 1;
      return ScanStep::Keep;
    }
    return ScanStep::Skip;
  };
  auto complete = [&] {
    if (!numberSeen) return false;
    for (int n = 1; n <= std::min(number, MaxShown); ++n)
      if (!file[size_t(n)] || !desc[size_t(n)]) return false;
    return true;
  };
  const std::unique_ptr<THashIniFile> ini = ScanAlbumKeys(In, step, complete, Cancelled);
  if (!ini) return false;
  Out.Number = ini->ReadInteger("Pictures", "Number", -1);
  for (int n = 1; n <= std::min(Out.Number, MaxShown); ++n) {
    const QString k = QString::number(n);
    bool wasRelative = false;
    Out.Files << DecodeFilePath(ini->ReadString("Pictures", "File" + k, QString()), AlbumPath, wasRelative);
    Out.Descriptions << DecodeLineBreaks(ini->ReadString("Pictures", "Desc" + k, QString()));
  }
  return true;
}

namespace {
// A file is scanned for its head in stretches of at least this size, on at most
// kHeadStretches threads: below it, starting a thread costs more than it saves.
constexpr qint64 kHeadStretchBytes = qint64(1) << 20;
constexpr int kHeadStretches = 4;

// Decides which lines of an album file its head keeps: every line of the sections that
// are not per picture or per page, and there every key that carries no number or one of
// at most kHeadNumbers. The plain "File<n>" keys past that are counted, once each
// (n is their whole name but for ASCII case, which the ini ignores); any other key
// beginning with "File" is kept for the head's own table to count.
class HeadLines {
  // "File" in any ASCII case: each of its letters has only its two cases among the bytes
  // that give it with the case bit set.
  static bool StartsWithFile(const char* Key) {
    uint32_t w;
    std::memcpy(&w, Key, 4);
    uint32_t file;
    std::memcpy(&file, "file", 4);
    return (w | 0x20202020u) == file;
  }
  // Whether the four bytes at p are ASCII digits: each is 0x30 to 0x3F, and adding 6 to
  // each carries none of them past 0x3F.
  static bool LastFourDigits(const char* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return (w & 0xF0F0F0F0u) == 0x30303030u && ((w + 0x06060606u) & 0xF0F0F0F0u) == 0x30303030u;
  }
  static bool AllDigits(const char* p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
      if (unsigned(p[i] - '0') > 9) return false;
    return true;
  }
  // Counts "File<n>" once, however often and in whichever case it stands.
  void Count(qint64 n) {
    const size_t word = size_t(n) / 64;
    const uint64_t bit = uint64_t(1) << (n % 64);
    if (word >= seen_.size()) seen_.resize(word + 1);
    if (!(seen_[word] & bit)) {
      seen_[word] |= bit;
      ++counted_;
    }
  }

 public:
  explicit HeadLines(qint64 FileSize) : bitLimit_(std::max<qint64>(FileSize, 64)) {}

  // Asked for every line of a large album before its first page: the key's number is read
  // once, and the common case, a numbered key past the head, costs a few compares.
  [[gnu::always_inline]] bool operator()(QByteArrayView Section, QByteArrayView Key) {
    if (Section.data() != section_) {
      section_ = Section.data();
      pictures_ = SameAsciiName(Section, "Pictures");
      numbered_ = IsNumberedSection(Section);
    }
    if (!numbered_) return true;
    const char* const key = Key.data();
    const qsizetype size = Key.size();
    // The common line: a key ending in four digits or more, the first four of its last not
    // a 0, so its number is at least 1000 (or it has too many digits to be one), past the
    // head; only a plain "File<n>" of [Pictures] is counted.
    static_assert(TAlbumHead::kHeadNumbers < 1000);
    if (size >= 4 && LastFourDigits(key + size - 4) && key[size - 4] != '0') {
      if (!pictures_ || !StartsWithFile(key)) return false;
      if (size >= 8 && size <= 13 && key[4] != '0' && AllDigits(key + 4, size - 4)) {
        qint64 n = 0;
        for (qsizetype i = 4; i < size; ++i) n = n * 10 + (key[i] - '0');
        if (n >= bitLimit_) return KeptAsFileKey();
        Count(n);
        return false;
      }
    }
    qsizetype digitsAt = size;
    while (digitsAt > 0 && unsigned(key[digitsAt - 1] - '0') <= 9) --digitsAt;
    const qsizetype digits = size - digitsAt;
    qint64 n = 0;
    if (digits <= 9)
      for (qsizetype i = digitsAt; i < size; ++i) n = n * 10 + (key[i] - '0');
    // Within the head as BeyondAlbumHeadIn has it: no number, or one of at most
    // kHeadNumbers.
    if (digits == 0 || (digits <= 9 && n <= TAlbumHead::kHeadNumbers)) return true;
    if (!pictures_ || size < 4 || !StartsWithFile(key)) return false;
    if (digitsAt != 4 || digits > 9 || key[4] == '0' || n >= bitLimit_) return KeptAsFileKey();
    Count(n);
    return false;
  }
  int Counted() const { return counted_; }
  // The numbers of the "File<n>" keys counted, as bits.
  const std::vector<uint64_t>& Seen() const { return seen_; }
  // Whether a line was kept only because it lay in [Pictures]: a "File" key past the head
  // that is not counted.
  bool KeptFileKeys() const { return keptFileKeys_; }

 private:
  bool KeptAsFileKey() {
    keptFileKeys_ = true;
    return true;
  }
  bool keptFileKeys_ = false;
  qint64 bitLimit_;  // numbers past it are kept instead: the bits stay within the file's size
  const char* section_ = nullptr;
  bool pictures_ = false, numbered_ = false;
  std::vector<uint64_t> seen_;
  int counted_ = 0;
};
}  // namespace

int TAlbumHead::PictureCount() const {
  const int number = Ini ? Ini->ReadInteger("Pictures", "Number", 0) : 0;
  return number <= 0 ? 0 : std::min(number, FileKeys);
}

TAlbumHead::TAlbumHead() = default;
TAlbumHead::TAlbumHead(TAlbumHead&&) noexcept = default;
TAlbumHead& TAlbumHead::operator=(TAlbumHead&&) noexcept = default;
TAlbumHead::~TAlbumHead() = default;

namespace {
// The lines of one stretch of an album file that its head keeps. A large album's stretches
// are scanned on threads of their own, each before the section it begins in is known:
// until its first header, its lines are asked about as lines of [Pictures], which most of
// a large album is, and the stretches are joined in file order once each is scanned
// (JoinHeadStretches).
class HeadStretch final : public TIniLineRuns {
 public:
  // Where a stretch begins: at the file's start (lines before the first header are lost),
  // in a section known, or in one guessed to be [Pictures].
  enum class Start { FileStart, InSection, Guessed };
  HeadStretch(qint64 FileSize, Start Where, const QByteArray& Section = {})
      : guessed_(Where == Start::Guessed), prefix_(FileSize), body_(FileSize) {
    if (Where == Start::InSection) {
      section_.Enter(Section.constData(), size_t(Section.size()));
      inSection_ = true;
    }
  }

  void Add(const char* p, const char* const end) override {
    static const char pictures[] = "Pictures";
    ForEachIniLine(
        p, end,
        [&](const char* name, size_t length) {
          if (!headerSeen_) prefixKept_ = kept_.size();
          headerSeen_ = true;
          section_.Enter(name, length);
          inSection_ = true;
          kept_.append(name - 1, qsizetype(length) + 2).append('\n');
        },
        [&](const char* line, const char* keyEnd, const char* lineEnd) {
          const QByteArrayView key(line, keyEnd - line);
          const bool keep = guessed_ && !headerSeen_ ? prefix_(QByteArrayView(pictures, 8), key)
                                                     : inSection_ && body_(section_.Current(), key);
          if (keep) kept_.append(line, lineEnd - line).append('\n');
        });
  }
  QByteArray Take() override { return std::move(kept_); }

  bool Guessed() const { return guessed_; }
  bool HeaderSeen() const { return headerSeen_; }
  // The section the stretch ends in, once a header was seen in it.
  const QByteArray& LastSection() const { return section_.Current(); }
  // What was kept before the first header, as [Pictures]' lines.
  qsizetype PrefixKept() const { return headerSeen_ ? prefixKept_ : kept_.size(); }
  const HeadLines& Prefix() const { return prefix_; }
  const HeadLines& Body() const { return body_; }
  const QByteArray& Kept() const { return kept_; }

 private:
  bool guessed_;
  HeadLines prefix_, body_;
  QByteArray kept_;
  qsizetype prefixKept_ = 0;
  TIniSectionName section_;
  bool inSection_ = false, headerSeen_ = false;
};

// A stretch of an album file, from a line's start to the start of a line (or the end), read
// with pread: the stretches of one opened file are read at once on several threads.
struct StretchScan {
  qint64 Begin = 0, End = 0;
  std::unique_ptr<HeadStretch> Lines;
  TIniRunsEnd Ended = TIniRunsEnd::End;
  std::exception_ptr Error;
};

void ScanStretch(int Fd, const QString& FileName, qint64 FileSize, StretchScan& Scan,
                 HeadStretch::Start Where, const QByteArray& Section = {}) {
  try {
    Scan.Lines = std::make_unique<HeadStretch>(FileSize, Where, Section);
    Scan.Ended = ReadIniLineRunsAt(Fd, FileName, Scan.Begin, Scan.End, *Scan.Lines);
  } catch (...) {
    Scan.Error = std::current_exception();
  }
}

// Where the line after the one at Offset begins: just past the first CR or LF at or after
// Offset - 1 (so a stretch may begin with the LF of a CR LF, an empty line that is
// skipped), or the end. -1 when no line ends within a few pieces: a file of such lines
// is not worth splitting.
qint64 NextLineStart(int Fd, qint64 Offset, qint64 FileSize) {
  char piece[1024];
  for (qint64 at = Offset - 1, limit = Offset + (qint64(64) << 10); at < FileSize && at < limit;) {
    const ssize_t got = ::pread(Fd, piece, sizeof piece, off_t(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return -1;
    for (ssize_t i = 0; i < got; ++i)
      if (piece[i] == '\n' || piece[i] == '\r') return at + i + 1;
    at += got;
  }
  return -1;
}

// Joins the stretches scanned in file order into the head's kept lines and its count of
// "File<n>" keys. A stretch that guessed its first lines [Pictures]' and began elsewhere
// is taken as it is where that guess cannot have mattered, else scanned again here with
// its section known. False when the text is not plain UTF-8.
bool JoinHeadStretches(std::vector<StretchScan>& Scans, int Fd, const QString& FileName, qint64 FileSize,
                       QByteArray& Kept, int& Counted) {
  std::optional<QByteArray> section;  // none before the first header
  std::vector<uint64_t> seen;
  const auto count = [&](const HeadLines& Lines) {
    const std::vector<uint64_t>& bits = Lines.Seen();
    if (seen.size() < bits.size()) seen.resize(bits.size());
    for (size_t i = 0; i < bits.size(); ++i) seen[i] |= bits[i];
  };
  for (StretchScan& scan : Scans) {
    if (scan.Error) std::rethrow_exception(scan.Error);
    if (scan.Ended == TIniRunsEnd::NotUtf8) return false;
    bool prefixTaken = true, prefixCounted = true;
    if (scan.Lines->Guessed()) {
      if (!section) {
        prefixTaken = prefixCounted = false;  // lines before the file's first header are lost
      } else if (SameAsciiName(*section, "Pictures")) {
      } else if (IsNumberedSection(*section) && !scan.Lines->Prefix().KeptFileKeys()) {
        prefixCounted = false;  // the same lines kept; "File" keys count only in [Pictures]
      } else {
        ScanStretch(Fd, FileName, FileSize, scan, HeadStretch::Start::InSection, *section);
        if (scan.Error) std::rethrow_exception(scan.Error);
        if (scan.Ended == TIniRunsEnd::NotUtf8) return false;
      }
    }
    const HeadStretch& lines = *scan.Lines;
    Kept.append(QByteArrayView(lines.Kept()).sliced(prefixTaken ? 0 : lines.PrefixKept()));
    if (lines.Guessed() && prefixCounted) count(lines.Prefix());
    count(lines.Body());
    if (lines.HeaderSeen()) section = lines.LastSection();
    if (scan.Ended == TIniRunsEnd::Nul) break;  // the text ends there
  }
  Counted = 0;
  for (uint64_t word : seen) Counted += std::popcount(word);
  return true;
}
}  // namespace

void PrepareAlbumHeadReading() {
  // Each thread first scans a few lines of its own as it will scan a stretch: its heap, the
  // pages of its read buffer and the scan's code are then in place before the first album.
  HelperThreads::Shared().Start(kHeadStretches - 1, [] {
    static const char text[] = "[Pictures]\nNumber=1\nFile1=a.jpg\nFile1234=b.jpg\n[Pages]\nPicCount0=1\n";
    HeadStretch lines(sizeof text, HeadStretch::Start::Guessed);
    qsizetype at = 0;
    ReadIniLineRuns(
        [&](char* Data, qint64 Max) {
          const qint64 n = std::min<qint64>(Max, qint64(sizeof text - 1) - at);
          std::memcpy(Data, text + at, size_t(n));
          at += n;
          return n;
        },
        lines, false);
  });
}

TAlbumHead ReadAlbumHead(const QString& FileName) { return ReadAlbumHead(FileName, 0); }

TAlbumHead ReadAlbumHead(const QString& FileName, int Stretches) {
  TAlbumHead head;
  head.Ini = std::make_unique<THashIniFile>(QString());
  // Opened once: the whole file that the later parse reads is this one, also when another
  // is renamed over it meanwhile.
  auto file = std::make_unique<TIniFileBytes>(FileName, TIniRead::Later);
  if (!file->Exists()) return head;
  const int fd = file->Opened()->handle();
  const qint64 size = std::max<qint64>(file->Opened()->size(), 0);
  // Read through small buffers with pread, the bytes of a large album neither held nor
  // faulted into memory before its first page (the worker reads them whole afterwards),
  // and a large file in stretches on several threads: the test of each line is most of
  // the time before a large album's first page.
  std::vector<StretchScan> scans(1);
  const int threads = Stretches > 0 ? Stretches
                                    : int(std::clamp<qint64>(size / kHeadStretchBytes, 1,
                                                             std::min(kHeadStretches, int(std::max(1u, std::thread::hardware_concurrency())))));
  for (int i = 1; i < threads; ++i) {
    const qint64 begin = NextLineStart(fd, size * i / threads, size);
    if (begin < 0) break;
    if (begin <= scans.back().Begin || begin >= size) continue;
    scans.back().End = begin;
    scans.emplace_back().Begin = begin;
  }
  // The last stretch reads on to the end, as a file read alone would.
  scans.back().End = std::numeric_limits<qint64>::max();
  std::vector<std::function<void()>> jobs;
  for (size_t i = 0; i < scans.size(); ++i)
    jobs.emplace_back([&, i] {
      ScanStretch(fd, FileName, size, scans[i], i == 0 ? HeadStretch::Start::FileStart : HeadStretch::Start::Guessed);
    });
  if (scans.size() > 1) PrepareAlbumHeadReading();
  HelperThreads::Shared().Run(std::move(jobs));
  QByteArray kept;
  int counted = 0;
  if (JoinHeadStretches(scans, fd, FileName, size, kept, counted)) {
    head.Ini->LoadKeptText(std::move(kept));
  } else {
    // Not plain UTF-8 (written on Windows): decoded whole, then kept as before.
    file->Read();
    const QByteArray bytes = file->Bytes();
    HeadLines lines(bytes.size());
    head.Ini->LoadFromBytes(bytes, std::ref(lines));
    counted = lines.Counted();
  }
  head.File = std::move(file);
  head.FileKeys = CountFileKeys(*head.Ini) + counted;
  return head;
}

int AlbumPictureCount(const THashIniFile& Ini) {
  return CappedPictureCount(Ini, Ini.ReadInteger("Pictures", "Number", 0));
}

TAlbumReader::TAlbumReader(TPicturelist& Owner, const QString& FileName, const QString& AlbumFolder, int Number)
    : TAlbumReader(Owner, ReadAlbumHead(FileName), AlbumFolder, Number) {}

TAlbumReader::TAlbumReader(TPicturelist& Owner, TAlbumHead Head, const QString& AlbumFolder, int Number)
    : owner_(Owner), ini_(std::move(Head.Ini)), wholeFile_(std::move(Head.File)), albumFolder_(AlbumFolder) {
  wholeFileRead_ = !wholeFile_;
  number_ = Number <= 0 ? 0 : std::min(Number, Head.FileKeys);
  firstIndex_ = Owner.Count();
  fileScaled_ = ini_->ReadBool("Pages", "Scaled", true);
  // The pages read go on from the list's last one (an imported album's follow the open
  // album's).
  pageStart_ = Owner.GetPageCount() > 0 ? Owner.GetPage(Owner.GetPageCount() - 1)->End() : 0;
}

void TAlbumReader::ReadWholeFile() {
  if (wholeFileRead_) return;
  auto whole = std::make_unique<THashIniFile>(QString());
  // The numbers are in the notation that was in force when the file was opened.
  whole->SetDecimalSeparatorOf(ini_->DecimalSeparatorOf());
  wholeFile_->Read();
  whole->LoadFromBytes(wholeFile_->Bytes());
  ini_ = std::move(whole);
  wholeFile_.reset();
  wholeFileRead_ = true;
}

const THashIniFile& TAlbumReader::IniFor(int n) {
  if (n > TAlbumHead::kHeadNumbers) ReadWholeFile();
  return *ini_;
}

TAlbumReader::~TAlbumReader() = default;

void TAlbumReader::ReadPages(int UpToPicture) {
  const bool wasRead = pagesRead_;
  std::vector<TPage> pages = ReadPageValues(UpToPicture);
  AddPages(std::move(pages), pagesRead_ && !wasRead);
}

std::vector<TPage> TAlbumReader::ReadPageValues(int UpToPicture, int MaxPages) {
  const int total = firstIndex_ + number_;
  if (!pagesBegun_) {
    pagesBegun_ = true;
    const THashIniFile& ini = *ini_;
    pageCount_ = ini.ReadInteger("Pages", "PageCount", number_);
    albumTitle_ = DecodeLineBreaks(ini.ReadString("General", "Title", ""));
    titleOnEachPage_ = ini.ReadBool("General", "Title on each page", false);
  }
  std::vector<TPage> pages;
  if (pagesRead_) return pages;
  // The loop ends when the pictures run out: a hostile PageCount cannot make it spin.
  for (; nextPage_ < pageCount_ && pageStart_ < total && pageStart_ <= UpToPicture && int(pages.size()) < MaxPages;
       ++nextPage_) {
    const int p = nextPage_;
    const THashIniFile& ini = IniFor(p);
    NumberedKeys key(p);
    static const QString pagesSection = QStringLiteral("Pages"), conductor = QStringLiteral("Conductor"),
                         transitions = QStringLiteral("Transitions");
    int count = ini.ReadInteger(pagesSection, key("PicCount"_L1), 1);
    if (count <= 0 || count > total - pageStart_) continue;
    TPage& page = pages.emplace_back();
    page.FirstPicture = pageStart_;
    page.PictureCount = count;
    // The album title stands on the first page (or on all) unless the page has its own.
    if (ini.ValueExists(pagesSection, key("Title"_L1)))
      page.Title = DecodeLineBreaks(ini.ReadString(pagesSection, key("Title"_L1), QString()));
    else
      page.Title = (p == 0 || titleOnEachPage_) ? albumTitle_ : QString();
    page.ShowTime = ini.ReadInteger(conductor, key("Timing"_L1), 8000);
    page.Transitions = TTransitionSet::FromMask(uint32_t(ini.ReadInteger(transitions, key("Enabled"_L1), 2047)));
    page.TransitTime = ini.ReadInteger(transitions, key("Time"_L1), 3000);
    page.MusicFade = ini.ReadBool(conductor, key("MusicFade"_L1), false);
    pageStart_ += count;
  }
  if (nextPage_ < pageCount_ && pageStart_ < total) return pages;  // more pages to read later
  // Pictures past the last page each get a page of their own, as a new page is made.
  for (; pageStart_ < total && int(pages.size()) < MaxPages; ++pageStart_) {
    TPage& page = pages.emplace_back();
    page.FirstPicture = pageStart_;
  }
  pagesRead_ = pageStart_ >= total;
  return pages;
}

void TAlbumReader::AddPages(std::vector<TPage> Pages, bool Last) {
  for (TPage& read : Pages) {
    TPage* page = owner_.AddPage();
    const int index = page->PageIndex;
    *page = std::move(read);
    page->PageIndex = index;
  }
  // Room for the list's pointers only once all pages are read: before a large album's first
  // page it would be mapped while the user waits.
  if (Last && !roomTaken_) {
    roomTaken_ = true;
    owner_.ReservePictures(number_);
  }
}


namespace {
QString PicturePathIn(const THashIniFile& Ini, int n, const QString& AlbumFolder) {
  bool wasRelative = false;
  NumberedKeys key(n);
  return DecodeFilePath(Ini.ReadString(PicturesSection(), key("File"_L1), NoText()), AlbumFolder, wasRelative);
}
}  // namespace

QString TAlbumReader::PicturePath(int n) { return PicturePathIn(IniFor(n), n, albumFolder_); }

uint8_t StoredPictureRotation(const THashIniFile& Ini, int n) {
  NumberedKeys key(n);
  const int rotation = Ini.ReadInteger(PicturesSection(), key("Rotation"_L1), 0);
  return uint8_t(rotation < 0 || rotation > 7 ? 0 : rotation);
}

uint8_t TAlbumReader::RotationOf(int n) { return StoredPictureRotation(IniFor(n), n); }

// The list's: an album being opened has given it its own, and one imported takes the
// style of the album it joins.
bool TAlbumReader::Pretty() const { return owner_.Pretty; }

const THashIniFile* TAlbumReader::WholeIni() const { return wholeFileRead_ ? ini_.get() : nullptr; }

TAlbumPictureValues ReadAlbumPictureValues(const THashIniFile& Ini, int n, const QString& AlbumFolder) {
  const THashIniFile& ini = Ini;
  NumberedKeys key(n);
  const QString& pictures = PicturesSection();
  const QString& sizing = SizingSection();
  TAlbumPictureValues v;
  v.Path = PicturePathIn(ini, n, AlbumFolder);
  v.Description = DecodeLineBreaks(ini.ReadString(pictures, key("Desc"_L1), NoText()));
  v.Rotation = StoredPictureRotation(ini, n);
  // Kept as read; the renderer caps the strength when it uses it.
  v.Sharpen = FiniteOr(ini.ReadFloat(pictures, key("Sharpen"_L1), 1.0), 1.0f);
  v.Left = FiniteOr(ini.ReadFloat(pictures, key("Left"_L1), 0), 0);
  v.Top = FiniteOr(ini.ReadFloat(pictures, key("Top"_L1), 0), 0);
  v.Width = FiniteOr(ini.ReadFloat(pictures, key("Width"_L1), 0), 0);
  v.Height = FiniteOr(ini.ReadFloat(pictures, key("Height"_L1), 0), 0);
  float newLeft = FiniteOr(ini.ReadFloat(sizing, key("NewLeft"_L1), -100000), -100000);
  float newTop = FiniteOr(ini.ReadFloat(sizing, key("NewTop"_L1), -100000), -100000);
  v.DescWidth = FiniteOr(ini.ReadFloat(sizing, key("Width"_L1), 0), 0);
  v.NeedsLayout = !(v.Width != 0 && v.Height != 0 && v.DescWidth != 0);
  v.DescLeft = newLeft;
  v.DescTop = newTop;
  if (!v.NeedsLayout && (newLeft < -99000 || newTop < -99000)) {
    // Older albums kept the description position as a fraction of the picture box
    // plus a fixed margin.
    long double left = ini.ReadFloat(sizing, key("Left"_L1), 0);
    long double top = ini.ReadFloat(sizing, key("Top"_L1), 0);
    v.DescLeft = FiniteOr(double((static_cast<long double>(v.Width) + 9.6L) * left), 0);
    v.DescTop = FiniteOr(double((static_cast<long double>(v.Height) + 9.6L) * top), 0);
  }
  static const QString copyRight = QStringLiteral("CopyRight"), include = QStringLiteral("Include"),
                       name = QStringLiteral("Name");
  bool includeAll = ini.ReadBool(copyRight, include, false);
  QString nameForAll = ini.ReadString(copyRight, name, NoText());
  v.DisplayCopyright = includeAll || ini.ReadBool(pictures, key("DisplayCopyRight"_L1), false);
  v.CopyrightName = !nameForAll.isEmpty() ? nameForAll : ini.ReadString(pictures, key("Copyrightname"_L1), NoText());
  int alignment = ini.ReadInteger(sizing, key("Alignment"_L1), 0);
  v.DescAlignment = uint8_t(alignment >= 0 && alignment <= 2 ? alignment : 0);
  return v;
}

TAlbumPictureValues TAlbumReader::PictureValues(int n) { return ReadAlbumPictureValues(IniFor(n), n, albumFolder_); }

std::unique_ptr<TPictureObject> TAlbumReader::MakePicture(int n, const QString& Path) {
  return MakePicture(n, Path, PictureValues(n));
}

std::unique_ptr<TPictureObject> TAlbumReader::MakePicture(int n, const QString& Path, TAlbumPictureValues Values) {
  TAlbumPictureValues& v = Values;
  bool pretty = Pretty();

  owner_.EnsureStrip();
  auto picture = std::make_unique<TPictureObject>(v.Description, false, v.Rotation, &owner_, owner_.Strips.back(),
                                                  pretty, owner_.StripY, owner_.ThumbSize, firstIndex_ + n - 1, Path);
  TPictureObject& pic = *picture;
  pic.Sharpen = v.Sharpen;
  pic.Left = v.Left;
  pic.Top = v.Top;
  pic.Width = v.Width;
  pic.Height = v.Height;
  pic.DescWidth = v.DescWidth;
  pic.NeedsLayout = v.NeedsLayout;
  pic.DescLeft = v.DescLeft;
  pic.DescTop = v.DescTop;

  // Held to what a page can show, in the units the file says it uses (an imported album
  // may use the other ones): a hostile box is neither laid out at its size nor saved back.
  if (!pic.NeedsLayout) {
    SetPlacement(pic, SanePlacement(PlacementOf(pic), fileScaled_));
    pic.NeedsLayout = !(pic.Width != 0 && pic.Height != 0 && pic.DescWidth != 0);
  }
  if (const auto& toListUnits = owner_.ImportConversion(); toListUnits && !pic.NeedsLayout) {
    toListUnits(pic);
    // A box that rounds to nothing in the other units is laid out afresh.
    pic.NeedsLayout = !(pic.Width != 0 && pic.Height != 0 && pic.DescWidth != 0);
  }
  pic.DisplayCopyright = v.DisplayCopyright;
  pic.CopyrightName = std::move(v.CopyrightName);
  pic.DescAlignment = v.DescAlignment;

  pic.Thumb.SetHighlightColor(owner_.HighlightColor);
  owner_.CountIntoStrip(pic);
  return picture;
}

}  // namespace velmora
