#pragma once
// The JPEG library alone, as the reference the picture benchmarks compare against: a
// decode at 1/Denominator scale (1/8 unless told) into BGR rows, nothing else.
#include <QByteArray>
#include <cstddef>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace velmora::bench {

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

}  // namespace velmora::bench
