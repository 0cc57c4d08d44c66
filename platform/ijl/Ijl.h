#pragma once
/* The JPEG layer "Ijl15.ell": a small C interface that the programs link against and that
   ships beside them. One properties record per operation: ijlInit prepares it, the caller
   fills in the fields the operation needs, ijlRead or ijlWrite runs it, ijlFree releases it.
   Each call touches nothing but its own record, so calls may run in several threads at once.
   Failures come back as negative codes; nothing is raised and nothing is printed. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IJL_API __attribute__((visibility("default")))

/* Colour codes, used for the bitmap side and the JPEG side alike. */
enum IjlColor {
  IJL_COLOR_OTHER = 0,
  IJL_COLOR_RGB = 1,
  IJL_COLOR_BGR = 2,
  IJL_COLOR_YCBCR = 3,
  IJL_COLOR_GREY = 4,
  IJL_COLOR_CMYK = 5,
  IJL_COLOR_YCCK = 6
};

/* Operation codes: even codes take a file name, odd codes a buffer. */
enum IjlOperation {
  IJL_FILE_READ_PARAMS = 0,
  IJL_BUFFER_READ_PARAMS = 1,
  IJL_FILE_READ_WHOLE = 2,
  IJL_BUFFER_READ_WHOLE = 3,
  IJL_FILE_WRITE_WHOLE = 8,
  IJL_BUFFER_WRITE_WHOLE = 9,
  IJL_FILE_READ_HALF = 14,
  IJL_BUFFER_READ_HALF = 15,
  IJL_FILE_READ_QUARTER = 16,
  IJL_BUFFER_READ_QUARTER = 17,
  IJL_FILE_READ_EIGHTH = 18,
  IJL_BUFFER_READ_EIGHTH = 19
};

/* Results: 0 is success, every failure is negative. */
enum IjlResult {
  IJL_OK = 0,
  IJL_INVALID_RECORD = -1,      /* null record, or not prepared by ijlInit */
  IJL_INVALID_OPERATION = -2,   /* operation code not known for this call */
  IJL_INVALID_BITMAP = -3,      /* missing pixels, bad size, channels or colour */
  IJL_INVALID_JPEG_SOURCE = -4, /* missing file name or buffer */
  IJL_FILE_ERROR = -5,          /* file cannot be opened, read or written */
  IJL_DECODE_ERROR = -6,        /* damaged, truncated or unreadable JPEG data */
  IJL_ENCODE_ERROR = -7,
  IJL_UNSUPPORTED_COLOR = -8,   /* e.g. a CMYK JPEG, or a conversion the codec lacks */
  IJL_TOO_LARGE = -9,           /* decoded picture over the size limits below */
  IJL_SIZE_MISMATCH = -10,      /* bitmap size differs from the JPEG's size at this scale */
  IJL_BUFFER_TOO_SMALL = -11    /* BytesNeeded tells the size that would have fitted */
};

/* Decoding refuses pictures larger than this, per side and in bytes. */
#define IJL_MAX_SIDE 32767
#define IJL_MAX_BITMAP_BYTES (512LL * 1024 * 1024)

typedef struct IjlProperties {
  /* Bitmap: rows of Width * Channels bytes followed by RowPadding bytes. A negative Height
     means the rows run top-down (its absolute value is the row count), a positive one
     bottom-up. Channels 1 goes with colour GREY, 3 with BGR or RGB. */
  unsigned char* Pixels;
  int32_t PixelWidth;
  int32_t PixelHeight;
  int32_t RowPadding;
  int32_t PixelChannels;
  int32_t PixelColor;

  /* JPEG: a file name (bytes as the file system takes them) or a buffer with its size in
     bytes; for writing to a buffer the size is its capacity. */
  const char* JpegFileName;
  unsigned char* JpegBuffer;
  int64_t JpegSize;
  /* Filled by reading the parameters (full size, before any reduction; JpegSize is set to
     the file's size for a file); set by the caller for writing (width and height equal to
     the bitmap's; channels 3 with colour YCBCR, or 1 with GREY). */
  int32_t JpegWidth;
  int32_t JpegHeight;
  int32_t JpegChannels;
  int32_t JpegColor;

  int32_t Quality;       /* 1-100, for writing */
  int64_t BytesWritten;  /* after writing to a buffer: bytes of JPEG in it (0 on failure) */
  int64_t BytesNeeded;   /* after IJL_BUFFER_TOO_SMALL: the size that would have fitted */

  uint32_t Prepared;     /* set by ijlInit, cleared by ijlFree; leave alone */
} IjlProperties;

IJL_API int ijlInit(IjlProperties* props);
IJL_API int ijlFree(IjlProperties* props);
IJL_API int ijlRead(IjlProperties* props, int operation);
IJL_API int ijlWrite(IjlProperties* props, int operation);

#ifdef __cplusplus
}
#endif
