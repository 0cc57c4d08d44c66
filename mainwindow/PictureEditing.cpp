#include "mainwindow/PictureEditing.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <pthread.h>
#include <thread>

#include "album/Picturelist.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/Jpeg_IO.h"
#include "foundations/PictureFormats.h"
#include "foundations/Resample.h"
#include "platform/Exception.h"
#include "platform/Rounding.h"

namespace velmora {

// ---- the external editor

EditorLaunch MakeEditorLaunch(const QString& Editor, bool EditorIsProgram, const QString& PictureFile) {
  const QString picture = QFileInfo(PictureFile).absoluteFilePath();
  if (Editor.isEmpty() || !EditorIsProgram) return {true, QString(), {picture}};
  return {false, Editor, {picture}};
}

bool IsEditorProgram(const QString& Path) {
  if (Path.isEmpty()) return false;
  const QFileInfo info(Path);
  return info.isFile() && info.isExecutable();
}

const QStringList& KnownEditorNames() {
  static const QStringList names = {"gimp",    "krita",       "pinta",  "darktable", "shotwell",
                                    "gthumb",  "rawtherapee", "mypaint", "kolourpaint", "mtpaint"};
  return names;
}

QStringList InstalledEditors(const QString& PathVariable) {
  const QStringList folders = PathVariable.split(':', Qt::SkipEmptyParts);
  QStringList found;
  for (const QString& name : KnownEditorNames())
    for (const QString& folder : folders) {
      // A relative entry would depend on whatever the current folder is when the editor
      // starts; only absolute folders are searched.
      if (!QDir::isAbsolutePath(folder)) continue;
      const QString candidate = QDir(folder).filePath(name);
      if (IsEditorProgram(candidate)) {
        found << candidate;
        break;
      }
    }
  return found;
}

// ---- turning and flipping

bool QuarterTurn(uint8_t Rotation) { return Rotation == 1 || Rotation == 2 || Rotation == 6 || Rotation == 7; }

TurnState Turned(uint8_t Rotation, QSize Own, uint8_t Operation) {
  const uint8_t code = ComposeRotation(Rotation, Operation);
  return {code, QuarterTurn(code) ? Own.transposed() : Own};
}

QString TurnRefusal(int Width, int Height) {
  if (WithinPictureLimits(Width, Height)) return QString();
  return QStringLiteral("The picture is too large to be turned: %1 x %2 pixels. Pictures are shown up to %3 pixels "
                        "a side and %4 MB.")
      .arg(Width)
      .arg(Height)
      .arg(kMaxPictureSide)
      .arg(kMaxPictureBytes >> 20);
}

std::shared_ptr<ThumbJob> StartThumbJob(const QString& FileName, uint8_t Rotation, int ThumbSize, bool Pretty) {
  auto job = std::make_shared<ThumbJob>();
  std::thread([job, FileName, Rotation, ThumbSize, Pretty] {
    pthread_setname_np(pthread_self(), "TurnedThumb");
    try {
      job->Made = PrepareThumbnail(FileName, Rotation, ThumbSize, Pretty);
    } catch (const std::exception&) {
      // Nothing made: the GUI thread finds Made invalid and makes the thumbnail itself.
      job->Made.Valid = false;
    }
    job->Done.store(true, std::memory_order_release);
  }).detach();
  return job;
}

// ---- removing pictures

float SharpenSteps(float Factor, int Steps) {
  const int fifths = std::clamp(Round(double(Factor) * 5.0) + Steps, 5, 25);
  // A whole number of fifths divided once: the float nearest to the grid value.
  return float(fifths) / 5.0f;
}

RemovalPlan PlanRemoval(const std::vector<int>& PageCounts, std::vector<int> Removed, bool LightTable) {
  RemovalPlan plan{PageCounts, -1};
  int total = 0;
  for (int c : PageCounts) total += c;
  std::sort(Removed.begin(), Removed.end());
  Removed.erase(std::unique(Removed.begin(), Removed.end()), Removed.end());
  Removed.erase(std::remove_if(Removed.begin(), Removed.end(), [total](int i) { return i < 0 || i >= total; }),
                Removed.end());
  // The page holding picture Index in Counts, and that page's first picture.
  auto pageOf = [](const std::vector<int>& Counts, int Index, int& First) {
    First = 0;
    for (size_t p = 0; p < Counts.size(); ++p) {
      if (Index < First + Counts[p]) return int(p);
      First += Counts[p];
    }
    return -1;
  };
  if (Removed.empty()) return plan;
  const int t = Removed.front();
  int first = 0;
  const int p = pageOf(PageCounts, t, first);
  const int n = p >= 0 ? PageCounts[size_t(p)] : 0;
  // From the last to the first, as the pictures are taken out one by one: the pictures
  // before one taken out keep their indexes.
  for (auto it = Removed.rbegin(); it != Removed.rend(); ++it) {
    int f = 0;
    const int q = pageOf(plan.PageCounts, *it, f);
    if (q < 0) continue;
    if (--plan.PageCounts[size_t(q)] == 0) plan.PageCounts.erase(plan.PageCounts.begin() + q);
  }
  const int left = total - int(Removed.size());
  if (left == 0) return plan;
  if (n < 2 || p >= int(plan.PageCounts.size()) || LightTable) {
    plan.Selection = std::min(t, left - 1);
    return plan;
  }
  int pageFirst = 0;
  for (int q = 0; q < p; ++q) pageFirst += plan.PageCounts[size_t(q)];
  const int pageEnd = pageFirst + plan.PageCounts[size_t(p)];
  plan.Selection = t < pageEnd ? t : pageEnd - 1;
  return plan;
}

// ---- resized copies

QString ResizeRefusal(QSize NewSize) {
  if (NewSize.width() <= 0 || NewSize.height() <= 0) return QStringLiteral("Error setting new dimensions");
  if (!WithinPictureLimits(NewSize.width(), NewSize.height()))
    return QStringLiteral("The new size %1 x %2 is too large: pictures are made up to %3 pixels a side and %4 MB.")
        .arg(NewSize.width())
        .arg(NewSize.height())
        .arg(kMaxPictureSide)
        .arg(kMaxPictureBytes >> 20);
  return QString();
}

QSize ResampledSize(QSize NewSize, uint8_t Rotation) { return QuarterTurn(Rotation) ? NewSize.transposed() : NewSize; }

float ResizeSharpenAlpha(double Ratio) {
  if (!(Ratio > 1.0)) return 1.0f;
  return float(1.0 + std::min(0.4, 0.3 * std::sqrt(Ratio - 1.0)));
}

QByteArray EncodeBmp(const TBitmap& Bitmap) {
  TBitmap rows = Bitmap;
  rows.SetPixelFormat(pf24bit);
  const int w = rows.Width(), h = rows.Height();
  const qint64 stride = (qint64(w) * 3 + 3) & ~qint64(3);
  const qint64 imageBytes = stride * h;
  const qint64 fileBytes = 54 + imageBytes;
  // The format's sizes are 32-bit; the copy limits keep every picture far below that.
  Assert(fileBytes < (qint64(1) << 31), "Picture too large for a BMP file");
  QByteArray out(int(fileBytes), '\0');
  auto put16 = [&](int at, uint16_t v) {
    out[at] = char(v & 0xFF);
    out[at + 1] = char(v >> 8);
  };
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, uint32_t(fileBytes));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  put16(26, 1);
  put16(28, 24);
  put32(34, uint32_t(imageBytes));
  put32(38, 2835);  // 72 dots per inch
  put32(42, 2835);
  for (int y = 0; y < h; ++y)
    std::memcpy(out.data() + 54 + stride * (h - 1 - y), rows.ScanLine(y), size_t(w) * 3);
  return out;
}

TBitmap MakeResizedCopy(TBitmap& Source, const ResizedCopy& Copy) {
  Source.SetPixelFormat(pf24bit);
  const QSize size = ResampledSize(Copy.NewSize, Copy.Rotation);
  TBitmap resized;
  // A copy at the picture's own size is the picture: resampling it would only cost time.
  if (size == QSize(Source.Width(), Source.Height())) {
    resized = Source;
  } else {
    ResampleBitmap(size.width(), size.height(), rfLanczos3, 0, &Source, &resized);
  }
  if (Copy.Sharpen && Copy.Ratio > 1.0) {
    TBitmap sharpened;
    SharpenBitmap(&resized, &sharpened, ResizeSharpenAlpha(Copy.Ratio));
    resized = sharpened;
  }
  if (Copy.Rotation == 0) return resized;
  TBitmap turned;
  ApplyRotation(&resized, &turned, Copy.Rotation);
  return turned;
}

void WriteFileAtomically(const QString& Target, const QByteArray& Bytes) {
  const QString name = QDir::toNativeSeparators(Target);
  QSaveFile file(Target);
  // Never straight into the target: a folder where no temporary can be made is reported.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly))
    throw EFileError("Could not write " + name + ": " + file.errorString() +
                     ". The folder may be read-only; choose another.");
  qint64 written = 0;
  while (written < Bytes.size()) {
    const qint64 n = file.write(Bytes.constData() + written, Bytes.size() - written);
    if (n <= 0) break;
    written += n;
  }
  if (written != Bytes.size() || !file.flush()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw EFileError("Could not write " + name + ": " + reason + ". The disk may be full; nothing was written.");
  }
  if (!file.commit())
    throw EFileError("Could not write " + name + ": " + file.errorString() +
                     ". The disk may be full; nothing was written.");
}

void SaveResizedCopy(TBitmap& Source, const ResizedCopy& Copy, const QString& Target) {
  const QString refusal = ResizeRefusal(Copy.NewSize);
  if (!refusal.isEmpty()) throw EFileError(refusal);
  TBitmap copy = MakeResizedCopy(Source, Copy);
  QByteArray bytes;
  if (Copy.Format == CopyFormat::Bmp) {
    bytes = EncodeBmp(copy);
  } else if (!SaveJpegStream(&copy, &bytes, Copy.Quality)) {
    throw EFileError("Could not encode the picture as JPEG for " + QDir::toNativeSeparators(Target) + ".");
  }
  WriteFileAtomically(Target, bytes);
}

}  // namespace velmora
