// BMP files: uncompressed palette images of 4 or 8 bits per pixel.
//
// File layout (all fields little-endian):
//   offset size  field
//        0    2  signature ("BM")
//        2    4  file size
//        6    2  reserved
//        8    2  reserved
//       10    4  offset of the pixel data
//       14    4  info header size (40)
//       18    4  width in pixels
//       22    4  height in rows (top bit set: top-down file, see reader)
//       26    2  planes
//       28    2  bits per pixel (4 or 8)
//       30    4  compression (0)
//       34    4  image size
//       38    4  horizontal resolution
//       42    4  vertical resolution
//       46    4  colours used
//       50    4  important colours
//       54  4*n  colour table, each entry blue, green, red, reserved
//            ..  pixel rows, bottom row first, each padded to 4 bytes;
//                4-bit rows hold the left pixel of a byte in its high nibble
#pragma once

#include <cstdint>
#include <cstdio>

#include "image/bitmap.h"

namespace brinzel {

constexpr std::uint32_t bmp_file_header_size = 14;
constexpr std::uint32_t bmp_info_header_size = 40;
constexpr std::uint32_t bmp_color_entry_size = 4;

// Bytes one stored pixel row takes: width pixels at bit_count (4 or 8) bits,
// rounded up to a whole number of 4-byte groups. 64-bit so it cannot overflow.
constexpr std::uint64_t bmp_row_stride(std::uint32_t width, std::uint16_t bit_count) {
  const std::uint64_t pixels_per_group = bit_count == 8 ? 4 : 8;
  return (static_cast<std::uint64_t>(width) + pixels_per_group - 1) / pixels_per_group * 4;
}

// Reads a BMP file from an open binary stream (from its start, whatever the
// stream's position). Returns a new record owned by the caller, or null
// after printing the reason (console, then log); nothing stays allocated on
// failure. The stream is left open.
[[nodiscard]] bitmap* read_bitmap_file(std::FILE* stream);

// Writes the record as a BMP file from the start of an open binary stream,
// computing sizes and offsets itself. Always returns 0; write errors go
// unnoticed. A bit depth other than 4 or 8 writes the headers and a 16-entry
// table, then prints "\n-E- The program can only read 8-bit or 4-bit BMP
// files" at the first row.
int write_bitmap_file(const bitmap& image, std::FILE* stream);

}  // namespace brinzel
