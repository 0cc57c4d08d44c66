// The JPEG layer over libjpeg(-turbo). libjpeg reports fatal errors through a callback that
// must not return, so it longjmps back to the function that called setjmp. Those functions
// (RunDecode, RunEncode) are kept C-like on purpose: no object with a destructor lives in
// them or in any frame the jump skips, and every value they need after the jump was set
// before setjmp. Nothing here throws; every failure becomes a negative result.
#include "platform/ijl/Ijl.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include <jerror.h>
#include <jpeglib.h>

namespace {

const uint32_t kPreparedMark = 0x4C4A5049u;
// Multi-scan (progressive) pictures keep coefficients for the whole image in memory; a
// header claiming a huge picture must not make us allocate gigabytes. Beyond this libjpeg
// would need a backing store, which it does not have, and fails cleanly.
const long kMaxCodecMemory = 1L << 30;
// A progressive file can carry endless tiny scans that each cost a pass over the picture.
const int kMaxScans = 1000;
const size_t kSpillSize = 4096;

struct ErrorTrap {
  jpeg_error_mgr pub;
  jmp_buf jump;
  int failure;  // result for errors without a more precise code
  int code;     // result to return after the jump
};

[[noreturn]] void JumpOut(j_common_ptr cinfo, int code) {
  ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
  trap->code = code;
  longjmp(trap->jump, 1);
}

void OnError(j_common_ptr cinfo) {
  ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
  switch (cinfo->err->msg_code) {
    case JERR_CONVERSION_NOTIMPL:
    case JERR_BAD_J_COLORSPACE:
    case JERR_BAD_IN_COLORSPACE:
      JumpOut(cinfo, IJL_UNSUPPORTED_COLOR);
    case JERR_FILE_READ:
    case JERR_FILE_WRITE:
      JumpOut(cinfo, IJL_FILE_ERROR);
    default:
      JumpOut(cinfo, trap->failure);
  }
}

// Warnings that mean pixels were lost (truncated file, broken entropy data) fail the read:
// the callers then fall back to a reader that shows what it can. Harmless warnings (stray
// bytes between markers, odd version numbers) pass.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
      JumpOut(cinfo, IJL_DECODE_ERROR);
    default:
      break;
  }
}

void OnOutput(j_common_ptr) {}

void OnProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
    JumpOut(cinfo, IJL_DECODE_ERROR);
}

jpeg_error_mgr* InitTrap(ErrorTrap* trap, int failure) {
  jpeg_std_error(&trap->pub);
  trap->pub.error_exit = OnError;
  trap->pub.emit_message = OnMessage;
  trap->pub.output_message = OnOutput;
  trap->failure = failure;
  trap->code = failure;
  return &trap->pub;
}

bool IsPrepared(const IjlProperties* p) { return p && p->Prepared == kPreparedMark; }

int ColorCode(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return IJL_COLOR_GREY;
    case JCS_RGB: return IJL_COLOR_RGB;
    case JCS_YCbCr: return IJL_COLOR_YCBCR;
    case JCS_CMYK: return IJL_COLOR_CMYK;
    case JCS_YCCK: return IJL_COLOR_YCCK;
    default: return IJL_COLOR_OTHER;
  }
}

J_COLOR_SPACE PixelSpace(int color) {
  switch (color) {
    case IJL_COLOR_GREY: return JCS_GRAYSCALE;
    case IJL_COLOR_RGB: return JCS_EXT_RGB;
    default: return JCS_EXT_BGR;
  }
}

int64_t RowBytes(const IjlProperties* p) { return int64_t(p->PixelWidth) * p->PixelChannels + p->RowPadding; }
int64_t RowCount(const IjlProperties* p) { return p->PixelHeight < 0 ? -int64_t(p->PixelHeight) : p->PixelHeight; }

unsigned char* RowAt(const IjlProperties* p, int64_t y) {
  int64_t index = p->PixelHeight < 0 ? y : RowCount(p) - 1 - y;
  return p->Pixels + index * RowBytes(p);
}

int CheckBitmap(const IjlProperties* p, bool forDecoding) {
  if (!p->Pixels || p->PixelWidth <= 0 || p->PixelHeight == 0 || p->RowPadding < 0) return IJL_INVALID_BITMAP;
  bool grey = p->PixelChannels == 1 && p->PixelColor == IJL_COLOR_GREY;
  bool colour = p->PixelChannels == 3 && (p->PixelColor == IJL_COLOR_BGR || p->PixelColor == IJL_COLOR_RGB);
  if (!grey && !colour) return IJL_INVALID_BITMAP;
  if (forDecoding && (p->PixelWidth > IJL_MAX_SIDE || RowCount(p) > IJL_MAX_SIDE ||
                      RowBytes(p) * RowCount(p) > IJL_MAX_BITMAP_BYTES))
    return IJL_TOO_LARGE;
  return IJL_OK;
}

// ---- decoding ----

struct DecodeJob {
  jpeg_decompress_struct cinfo;
  ErrorTrap trap;
  jpeg_progress_mgr progress;
  FILE* file;
};

void ReportHeader(const jpeg_decompress_struct* cinfo, IjlProperties* p) {
  p->JpegWidth = int32_t(cinfo->image_width);
  p->JpegHeight = int32_t(cinfo->image_height);
  p->JpegChannels = cinfo->num_components;
  p->JpegColor = ColorCode(cinfo->jpeg_color_space);
}

// denom 0 reads the parameters only.
int RunDecode(DecodeJob* job, IjlProperties* p, unsigned denom) {
  j_decompress_ptr cinfo = &job->cinfo;
  cinfo->err = InitTrap(&job->trap, IJL_DECODE_ERROR);
  if (setjmp(job->trap.jump)) {
    jpeg_destroy_decompress(cinfo);
    return job->trap.code;
  }
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = kMaxCodecMemory;
  job->progress.progress_monitor = OnProgress;
  cinfo->progress = &job->progress;
  if (job->file) jpeg_stdio_src(cinfo, job->file);
  else jpeg_mem_src(cinfo, p->JpegBuffer, (unsigned long)p->JpegSize);
  jpeg_read_header(cinfo, TRUE);
  ReportHeader(cinfo, p);
  if (denom == 0) {
    jpeg_destroy_decompress(cinfo);
    return IJL_OK;
  }

  if (cinfo->num_components != 1 && cinfo->num_components != 3) JumpOut((j_common_ptr)cinfo, IJL_UNSUPPORTED_COLOR);
  // libjpeg rounds a reduced size up; the bitmap holds the truncated size, so an odd last
  // row or column of the decoded picture is dropped.
  if (cinfo->image_width / denom != JDIMENSION(p->PixelWidth) || cinfo->image_height / denom != RowCount(p))
    JumpOut((j_common_ptr)cinfo, IJL_SIZE_MISMATCH);
  cinfo->out_color_space = PixelSpace(p->PixelColor);
  cinfo->scale_num = 1;
  cinfo->scale_denom = denom;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_components != p->PixelChannels) JumpOut((j_common_ptr)cinfo, IJL_UNSUPPORTED_COLOR);

  const size_t used = size_t(p->PixelWidth) * size_t(p->PixelChannels);
  const bool direct = cinfo->output_width == JDIMENSION(p->PixelWidth);
  JSAMPARRAY scratch = (*cinfo->mem->alloc_sarray)((j_common_ptr)cinfo, JPOOL_IMAGE,
                                                    cinfo->output_width * cinfo->output_components, 1);
  while (cinfo->output_scanline < cinfo->output_height) {
    JDIMENSION y = cinfo->output_scanline;
    unsigned char* target = y < RowCount(p) ? RowAt(p, y) : nullptr;
    JSAMPROW row = target && direct ? target : scratch[0];
    jpeg_read_scanlines(cinfo, &row, 1);
    if (!target) continue;
    if (row != target) std::memcpy(target, row, used);
    if (p->RowPadding > 0) std::memset(target + used, 0, size_t(p->RowPadding));
  }
  jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  return IJL_OK;
}

// 0 for parameters only, else the divisor; -1 for a code that is no read.
int ReadDivisor(int operation) {
  switch (operation) {
    case IJL_FILE_READ_PARAMS: case IJL_BUFFER_READ_PARAMS: return 0;
    case IJL_FILE_READ_WHOLE: case IJL_BUFFER_READ_WHOLE: return 1;
    case IJL_FILE_READ_HALF: case IJL_BUFFER_READ_HALF: return 2;
    case IJL_FILE_READ_QUARTER: case IJL_BUFFER_READ_QUARTER: return 4;
    case IJL_FILE_READ_EIGHTH: case IJL_BUFFER_READ_EIGHTH: return 8;
    default: return -1;
  }
}

// ---- encoding ----

// Writes into the caller's buffer; what does not fit is counted (through a small spill
// area) so the caller learns the size it needs.
struct BufferDest {
  jpeg_destination_mgr pub;
  unsigned char* buffer;
  size_t capacity;
  bool spilling;
  int64_t spilled;
  int64_t total;
  unsigned char spill[kSpillSize];
};

void DestInit(j_compress_ptr cinfo) {
  BufferDest* d = reinterpret_cast<BufferDest*>(cinfo->dest);
  d->spilling = d->capacity == 0;
  d->spilled = 0;
  d->pub.next_output_byte = d->spilling ? d->spill : d->buffer;
  d->pub.free_in_buffer = d->spilling ? kSpillSize : d->capacity;
}

boolean DestEmpty(j_compress_ptr cinfo) {
  BufferDest* d = reinterpret_cast<BufferDest*>(cinfo->dest);
  if (d->spilling) d->spilled += int64_t(kSpillSize);
  d->spilling = true;
  d->pub.next_output_byte = d->spill;
  d->pub.free_in_buffer = kSpillSize;
  return TRUE;
}

void DestTerm(j_compress_ptr cinfo) {
  BufferDest* d = reinterpret_cast<BufferDest*>(cinfo->dest);
  if (!d->spilling) d->total = int64_t(d->capacity - d->pub.free_in_buffer);
  else d->total = int64_t(d->capacity) + d->spilled + int64_t(kSpillSize - d->pub.free_in_buffer);
}

struct EncodeJob {
  jpeg_compress_struct cinfo;
  ErrorTrap trap;
  BufferDest dest;
  FILE* file;
};

int RunEncode(EncodeJob* job, IjlProperties* p) {
  j_compress_ptr cinfo = &job->cinfo;
  cinfo->err = InitTrap(&job->trap, IJL_ENCODE_ERROR);
  if (setjmp(job->trap.jump)) {
    jpeg_destroy_compress(cinfo);
    return job->trap.code;
  }
  jpeg_create_compress(cinfo);
  if (job->file) {
    jpeg_stdio_dest(cinfo, job->file);
  } else {
    job->dest.pub.init_destination = DestInit;
    job->dest.pub.empty_output_buffer = DestEmpty;
    job->dest.pub.term_destination = DestTerm;
    cinfo->dest = &job->dest.pub;
  }
  // libjpeg has no grey-to-YCbCr path, so grey rows are widened to BGR for a colour JPEG.
  const bool widen = p->PixelChannels == 1 && p->JpegChannels == 3;
  cinfo->image_width = JDIMENSION(p->PixelWidth);
  cinfo->image_height = JDIMENSION(RowCount(p));
  cinfo->input_components = widen ? 3 : p->PixelChannels;
  cinfo->in_color_space = widen ? JCS_EXT_BGR : PixelSpace(p->PixelColor);
  jpeg_set_defaults(cinfo);
  jpeg_set_colorspace(cinfo, p->JpegColor == IJL_COLOR_GREY ? JCS_GRAYSCALE : JCS_YCbCr);
  jpeg_set_quality(cinfo, p->Quality < 1 ? 1 : p->Quality > 100 ? 100 : p->Quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  JSAMPARRAY wide = widen ? (*cinfo->mem->alloc_sarray)((j_common_ptr)cinfo, JPOOL_IMAGE, cinfo->image_width * 3, 1)
                          : nullptr;
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = RowAt(p, cinfo->next_scanline);
    if (widen) {
      for (JDIMENSION x = 0; x < cinfo->image_width; ++x) wide[0][3 * x] = wide[0][3 * x + 1] = wide[0][3 * x + 2] = row[x];
      row = wide[0];
    }
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  if (job->file && (std::fflush(job->file) != 0 || std::ferror(job->file))) return IJL_FILE_ERROR;
  return IJL_OK;
}

int CheckSource(const IjlProperties* p, bool fromFile) {
  if (fromFile) return p->JpegFileName && *p->JpegFileName ? IJL_OK : IJL_INVALID_JPEG_SOURCE;
  return p->JpegBuffer && p->JpegSize > 0 ? IJL_OK : IJL_INVALID_JPEG_SOURCE;
}

}  // namespace

extern "C" {

IJL_API int ijlInit(IjlProperties* props) {
  if (!props) return IJL_INVALID_RECORD;
  std::memset(props, 0, sizeof *props);
  props->Quality = 75;
  props->JpegChannels = 3;
  props->JpegColor = IJL_COLOR_YCBCR;
  props->Prepared = kPreparedMark;
  return IJL_OK;
}

IJL_API int ijlFree(IjlProperties* props) {
  if (!IsPrepared(props)) return IJL_INVALID_RECORD;
  props->Prepared = 0;
  return IJL_OK;
}

IJL_API int ijlRead(IjlProperties* props, int operation) {
  if (!IsPrepared(props)) return IJL_INVALID_RECORD;
  const int divisor = ReadDivisor(operation);
  if (divisor < 0) return IJL_INVALID_OPERATION;
  const bool fromFile = operation % 2 == 0;
  int result = CheckSource(props, fromFile);
  if (result == IJL_OK && divisor > 0) result = CheckBitmap(props, true);
  if (result != IJL_OK) return result;

  DecodeJob* job = static_cast<DecodeJob*>(std::calloc(1, sizeof(DecodeJob)));
  if (!job) return IJL_DECODE_ERROR;
  if (fromFile) {
    job->file = std::fopen(props->JpegFileName, "rbe");
    struct stat info;
    if (!job->file || fstat(fileno(job->file), &info) != 0 || !S_ISREG(info.st_mode)) {
      if (job->file) std::fclose(job->file);
      std::free(job);
      return IJL_FILE_ERROR;
    }
    if (divisor == 0) props->JpegSize = int64_t(info.st_size);
  }
  result = RunDecode(job, props, unsigned(divisor));
  if (job->file) std::fclose(job->file);
  std::free(job);
  return result;
}

IJL_API int ijlWrite(IjlProperties* props, int operation) {
  if (!IsPrepared(props)) return IJL_INVALID_RECORD;
  if (operation != IJL_FILE_WRITE_WHOLE && operation != IJL_BUFFER_WRITE_WHOLE) return IJL_INVALID_OPERATION;
  const bool toFile = operation == IJL_FILE_WRITE_WHOLE;
  props->BytesWritten = 0;
  props->BytesNeeded = 0;
  int result = CheckBitmap(props, false);
  if (result != IJL_OK) return result;
  if (props->JpegWidth != props->PixelWidth || props->JpegHeight != RowCount(props)) return IJL_SIZE_MISMATCH;
  if (!(props->JpegChannels == 3 && props->JpegColor == IJL_COLOR_YCBCR) &&
      !(props->JpegChannels == 1 && props->JpegColor == IJL_COLOR_GREY))
    return IJL_UNSUPPORTED_COLOR;
  if (toFile ? !props->JpegFileName || !*props->JpegFileName
             : props->JpegSize < 0 || (props->JpegSize > 0 && !props->JpegBuffer))
    return IJL_INVALID_JPEG_SOURCE;

  EncodeJob* job = static_cast<EncodeJob*>(std::calloc(1, sizeof(EncodeJob)));
  if (!job) return IJL_ENCODE_ERROR;
  if (toFile) {
    job->file = std::fopen(props->JpegFileName, "wbe");
    if (!job->file) {
      std::free(job);
      return IJL_FILE_ERROR;
    }
  } else {
    job->dest.buffer = props->JpegBuffer;
    job->dest.capacity = size_t(props->JpegSize);
  }
  result = RunEncode(job, props);
  if (job->file && std::fclose(job->file) != 0 && result == IJL_OK) result = IJL_FILE_ERROR;
  if (!toFile && result == IJL_OK) {
    if (job->dest.total > props->JpegSize) {
      props->BytesNeeded = job->dest.total;
      result = IJL_BUFFER_TOO_SMALL;
    } else {
      props->BytesWritten = job->dest.total;
    }
  }
  std::free(job);
  return result;
}

}  // extern "C"
