#pragma once
// The JPEG library alone, as the reference the picture benchmarks compare against: a
// decode at 1/Denominator scale (1/8 unless told) into BGR rows, nothing else.
#include <QByteArray>
#include <cstddef>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace velmora::bench {

// How a bare decode is asked for: the library's defaults from memory (what the suite's
// own decoder asks), or as djpeg asks, from a file with its default or its "-fast" flags.
enum class BareFlags { Memory, DjpegDefault, DjpegFast };

inline const char* BareFlagsName(BareFlags Flags) {
  switch (Flags) {
    case BareFlags::Memory: return "from memory, default flags";
    case BareFlags::DjpegDefault: return "djpeg's way, default flags";
    case BareFlags::DjpegFast: return "djpeg's way, -fast flags";
  }
  return "";
}

inline void BareDecode(const QByteArray& bytes, std::vector<unsigned char>& rows, unsigned Denominator = 8) {
  jpeg_decompress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
  jpeg_read_header(&info, TRUE);
  info.scale_num = 1;
  info.scale_denom = Denominator;
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  const size_t stride = size_t(info.output_width) * 3;
  rows.resize(stride * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rows.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
}

// A 1/8 decode of the file as djpeg makes it: the file read through stdio, RGB rows read
// into the library's own row buffer as many at a time as it offers (djpeg's PPM writer),
// and with Fast the options of djpeg -fast (fast integer IDCT, no fancy upsampling).
inline void BareDecodeFile(const char* Path, bool Fast) {
  FILE* in = std::fopen(Path, "rb");
  if (!in) return;
  jpeg_decompress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, in);
  jpeg_read_header(&info, TRUE);
  info.scale_num = 1;
  info.scale_denom = 8;
  info.out_color_space = JCS_RGB;
  if (Fast) {
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.two_pass_quantize = FALSE;
    info.dither_mode = JDITHER_ORDERED;
  }
  jpeg_start_decompress(&info);
  JSAMPARRAY buffer = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * info.output_components, info.rec_outbuf_height);
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, buffer, info.rec_outbuf_height);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(in);
}

// One bare decode of a file in the given way; Bytes are the file's bytes for Memory.
inline void BareDecodeAs(BareFlags Flags, const char* Path, const QByteArray& Bytes, std::vector<unsigned char>& Rows) {
  if (Flags == BareFlags::Memory)
    BareDecode(Bytes, Rows);
  else
    BareDecodeFile(Path, Flags == BareFlags::DjpegFast);
}

}  // namespace velmora::bench
