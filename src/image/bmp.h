// BMP files: palette images of 4 or 8 bits per pixel, uncompressed or
// run-length encoded (RLE4, RLE8).
//
// File layout (all fields little-endian):
//   offset size  field
//        0    2  signature ("BM")
//        2    4  file size
//        6    2  reserved
//        8    2  reserved
//       10    4  offset of the pixel data
//       14    4  info header size (40; other tools also write 52, 56, 108, 124)
//       18    4  width in pixels
//       22    4  height in rows (top bit set: top-down file, see reader)
//       26    2  planes
//       28    2  bits per pixel (4 or 8)
//       30    4  compression (0; the reader also takes 1, RLE8, in 8-bit
//                  files and 2, RLE4, in 4-bit files)
//       34    4  image size
//       38    4  horizontal resolution
//       42    4  vertical resolution
//       46    4  colours used
//       50    4  important colours
//       54  4*n  colour table, each entry blue, green, red, reserved
//            ..  pixel rows, bottom row first, each padded to 4 bytes;
//                4-bit rows hold the left pixel of a byte in its high nibble
//
// n is color_count(bits per pixel): 256 or 16. The writer always writes this
// exact layout. Files from other tools may carry a longer info header (the
// colour table then follows it), fewer table entries (colours used), a gap
// before the pixel data (the stored offset) or top-down rows; the reader
// accepts all of these.
#pragma once

#include <cstdint>
#include <cstdio>

#include <string>

#include "image/bitmap.h"
#include "image/rgba.h"

namespace brinzel {

constexpr std::uint32_t bmp_file_header_size = 14;
constexpr std::uint32_t bmp_info_header_size = 40;
constexpr std::uint32_t bmp_color_entry_size = 4;

// The most rows the reader accepts for an image of width 0, and the most
// columns for an image of height 0 (see reader).
constexpr std::uint32_t bmp_max_rows_without_pixels = 65535;
constexpr std::uint32_t bmp_max_columns_without_pixels = 65535;

// True when an image of width x rows has no pixels but a side longer than
// the bounds above: the readers refuse it with the row-table message.
constexpr bool bmp_empty_side_too_long(std::uint32_t width, std::uint32_t rows) {
  return (width == 0 && rows > bmp_max_rows_without_pixels) ||
         (rows == 0 && width > bmp_max_columns_without_pixels);
}

// Bytes one stored pixel row takes: width pixels at bit_count (4 or 8) bits,
// rounded up to a whole number of 4-byte groups. 64-bit so it cannot overflow.
constexpr std::uint64_t bmp_row_stride(std::uint32_t width, std::uint16_t bit_count) {
  const std::uint64_t pixels_per_group = bit_count == 8 ? 4 : 8;
  return (static_cast<std::uint64_t>(width) + pixels_per_group - 1) / pixels_per_group * 4;
}

// Reads a BMP file from an open binary stream (from its start, whatever the
// stream's position; the stream is left open). Returns a new record owned by
// the caller, or null and the reason; nothing stays allocated on failure.
//
// Width, bit depth and height go to the record's shape (`height` is the real
// row count: a top-down file stores 2^32 - rows, top row first); every other
// header field is returned beside the record (bitmap_read::bmp) as stored.
// The record's colour table always has color_count(bit_count) entries; the
// file supplies `colors_used` of them when 0 < colors_used < n, all n
// otherwise, from offset 14 + header size when the header size is 40, 52,
// 56, 108 or 124 and from 54 otherwise; entries the file does not hold are
// 0, 0, 0, 0. Pixel rows start at the stored pixel offset when it lies at or
// after the end of the stored table and before the end of the file,
// otherwise right after the stored table. Bytes a short file does not supply
// read as 0.
//
// Failures (codec_fault), in the order they are tested (allocations happen
// in this order too: record, colour table, row table, rows 0 to height - 1):
//   no_record_memory
//   bmp_depth             neither 4 nor 8 bits per pixel
//   bmp_compression       compression other than 0, 1 with 8 bits or 2 with 4 bits
//   bmp_rle_top_down
//   no_colour_memory
//   bmp_end_of_file       row, column
//       The file is too short for the pixels its header promises; decided
//       from the file size before the row table or any row is allocated.
//       Rows are read as 4-byte groups in file order, and the status names
//       the group after the first one the file does not hold in full: its
//       row (counted from the top) and its first column. So a file that ends
//       inside the last group of the last stored row, or right before it, is
//       accepted.
//   no_row_table_memory
//       Also for a zero-width image of more than bmp_max_rows_without_pixels
//       rows, and for a zero-height image of more than
//       bmp_max_columns_without_pixels columns: such a file needs no pixel
//       bytes, so its size cannot bound the row table it asks for, nor the
//       rows that joining it to another image would take.
//   no_row_memory         row, bytes of the rows allocated before it
//   An RLE file skips the end-of-file test (its size does not bound its
//   pixels); its rows are allocated for the stated size, then decoded:
//   rle_ends_early        row: the stream ends before its end-of-bitmap code
//   rle_delta_outside     row
//       the row the stream had reached, counted from the top (0 once past
//       the top row). A delta may move to the end of a row but not to or
//       past the top of the image. Pixels a delta or an early end of line or
//       bitmap skips are 0; pixels of a run past the row's width, or on rows
//       past the top, are dropped. The returned compression is 0 after an
//       RLE file (for either `part`): the record holds the pixels
//       uncompressed.
//
// With `part` colour_table the reader stops before the row table: the
// record is the one above without pixels (0 x 0, the colour table as read,
// the header fields beside it), and every failure above but the
// allocations of the row table and the rows is still found, with the same
// status (an RLE stream is walked to its end-of-bitmap code without being
// stored).
[[nodiscard]] bitmap_read read_bitmap_file(std::FILE* stream, read_part part = read_part::whole);

// Reads a BMP file of 24 or 32 bits per pixel (BI_RGB, or BI_BITFIELDS with
// 32 bits: masks behind a 40-byte header or inside a V2 to V5 header, the
// alpha mask from V3 on), bottom-up or top-down, into a new RGBA image owned
// by the caller. Pixels without an alpha mask are opaque; channels of masks
// narrower or wider than 8 bits are scaled to 0..255, to the nearest. The
// file's size is checked against the rows the header states before anything
// is allocated. The frame's status says why it is empty:
//   bmp_pixel_format      bits per pixel, compression
//   bmp_cut_short         width, rows, file size
//   no_row_table_memory   no memory for the pixels; also the palette
//                         reader's bound on images without pixels
//   no_record_memory
[[nodiscard]] frame_image read_bmp_rgba(std::FILE* stream);

// Writes the record as a BMP file in the layout above from the start of an
// open binary stream (left open). Sizes, offsets, planes (1), info header
// size (40), colours used and important colours (both n) are computed; the
// reserved words, image size and resolutions are 0; the signature and the
// compression code are those of `echo` (the header values the BMP reader
// returned for the file the image came from, so that a sheet repeats its
// first input's; "BM" and 0 for an image that came from no BMP file). Write
// errors go unnoticed (the caller looks at the stream). A bit depth other
// than 4 or 8 writes the headers and a 16-entry table and fails with
// bmp_write_depth in place of the first row (an image of no rows is written
// whole); no pixels follow.
[[nodiscard]] codec_status write_bitmap_file(const bitmap& image, const bmp_fields& echo,
                                             std::FILE* stream);
// The same with the values this program writes itself ("BM", 0).
[[nodiscard]] codec_status write_bitmap_file(const bitmap& image, std::FILE* stream);

}  // namespace brinzel
