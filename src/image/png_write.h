// PNG sheets: an indexed-colour PNG file of the image's bit depth (4 or 8)
// whose PLTE chunk is the whole colour table (16 or 256 entries, red, green
// and blue as in the record) and whose pixels are the record's indices, one
// row per image row, 4-bit rows with the left pixel in the high nibble. A
// tRNS chunk follows PLTE when the record carries transparency
// (codec_data::transparency), else there is none. Encoded by libspng.
#pragma once

#include <cstdint>
#include <cstdio>

#include "image/bitmap.h"

namespace brinzel {

// Writes the record as a PNG file from the start of `stream` (left open).
// 0 when the whole file went to the stream; 1 after printing (console, then
// log) one of:
//   "\n-E- Can only write 8-bit or 4-bit files"
//   "\n-E- Bitmap width or height of 0 cannot be written to PNG" (PNG files
//       have at least one row and one column)
//   "\n-E- Bitmap too large to convert to PNG" (width or height above
//       2147483647, the format's limit)
//   "\n-E- Could not allocate memory for PNG row"
//   "\n-E- PNG encoder: %s" with the library's description of its error
// What was written before a failure stays in the file.
[[nodiscard]] int write_png_file(const bitmap& image, std::FILE* stream);

// Fills `rgb` with row `y` of a picture: red, green, blue for each pixel.
using rgb_row_source = void (*)(const void* picture, std::uint32_t y, std::uint8_t* rgb);

// Writes a truecolour PNG (8 bits per channel, no alpha) of width x height
// whose rows `source` gives for `picture`, one at a time, from the start of
// `stream` (left open). 0 when written; 1 after printing, as above, the
// size, row memory or encoder message.
[[nodiscard]] int write_png_rgb(std::uint64_t width, std::uint64_t height, const void* picture,
                                rgb_row_source source, std::FILE* stream);

}  // namespace brinzel
