// PNG sheets: an indexed-colour PNG file of the image's bit depth (4 or 8)
// whose PLTE chunk is the whole colour table (16 or 256 entries, red, green
// and blue as in the record) and whose pixels are the record's indices, one
// row per image row, 4-bit rows with the left pixel in the high nibble. A
// tRNS chunk follows PLTE when the record's palette has alpha values
// (palette::alpha), else there is none. Encoded by libspng.
#pragma once

#include <cstdint>
#include <cstdio>

#include "image/bitmap.h"

namespace brinzel {

// Writes the record as a PNG file from the start of `stream` (left open).
// Ok when the whole file went to the stream; otherwise one of (codec_fault):
//   write_depth      neither 4 nor 8 bits
//   png_empty        width or height 0 (PNG files have at least one row and
//                    one column)
//   png_too_large    width or height above 2147483647, the format's limit
//   png_row_memory   no memory for a row
//   png_encoder      its text the library's description of its error
// What was written before a failure stays in the file.
[[nodiscard]] codec_status write_png_file(const bitmap& image, std::FILE* stream);

// Fills `rgb` with row `y` of a picture: red, green, blue for each pixel.
using rgb_row_source = void (*)(const void* picture, std::uint32_t y, std::uint8_t* rgb);

// Writes a truecolour PNG (8 bits per channel, no alpha) of width x height
// whose rows `source` gives for `picture`, one at a time, from the start of
// `stream` (left open). Ok when written; else, as above, the size, row
// memory or encoder failure.
[[nodiscard]] codec_status write_png_rgb(std::uint64_t width, std::uint64_t height,
                                         const void* picture, rgb_row_source source,
                                         std::FILE* stream);

}  // namespace brinzel
