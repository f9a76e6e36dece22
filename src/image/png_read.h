// Reading PNG frames with libspng: palette PNGs of 1, 2, 4 or 8 bits per
// pixel and greyscale PNGs of 8 bits or less as palette images; every other
// colour type and depth (truecolour, with alpha, grey with alpha, 16 bits a
// sample) as an RGBA image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "image/bitmap.h"
#include "image/rgba.h"

namespace brinzel {

// True when `head` (the first `size` bytes of a file) is the 8-byte PNG
// signature.
[[nodiscard]] bool is_png(const std::uint8_t* head, std::size_t size);

// Deflate cannot compress more than 1032 to 1: a file whose size cannot
// hold the pixel bytes its header states is refused before anything the
// size of the image is allocated.
constexpr std::uint64_t png_max_inflate_ratio = 1032;

// Reads a PNG file from an open binary stream (from its start; the stream is
// left open). Returns a new record owned by the caller, or null and why;
// nothing stays allocated on failure, and no partly decoded image is
// returned.
//
// A palette PNG of bit depth 1, 2 or 4 becomes a 4-bit image, one of bit
// depth 8 an 8-bit image; the pixels are the palette indices and the colour
// table is the PLTE padded with 0, 0, 0, 0 to 16 or 256 entries. A greyscale
// PNG of bit depth 1, 2, 4 or 8 becomes a palette image the same way, its
// table a grey ramp: entry v holds grey v * 255 / (2^depth - 1) for each of
// the 2^depth levels. Interlaced files are read too. Rows are decoded one
// at a time straight into the image's rows.
//
// The `tRNS` chunk goes to the palette's alpha (colors.alpha): for a palette
// PNG its alpha values, one per entry from entry 0, as many as stored; for a
// greyscale PNG the alpha of the entries up to its transparent grey level
// (255 each, 0 for that level). Without `tRNS` it stays empty.
//
// The file is read to its IEND. A bad checksum on IHDR, PLTE, tRNS, IDAT
// or IEND, image data that is not one whole zlib stream with the right
// check value and nothing after it, or a missing IEND makes the file
// damaged; every other ancillary chunk (text, profiles, ...) is stepped
// over unread, whatever its size or checksum.
//
// Failures (codec_fault):
//   png_not_palette   for truecolour, 16-bit and grey-with-alpha files; its
//                     text one of "truecolour", "truecolour with alpha",
//                     "greyscale with alpha", "16-bit greyscale"
//   png_damaged       its text libspng's reason
//   png_cut_short     width, height, file size
//   the allocation failures of the BMP reader (record, colour table, row
//   table, row); no_record_memory also when libspng's decoder cannot be had.
//
// With `part` colour_table the file is read only up to its image data: the
// record holds the palette (the colour table and its alpha) as above and no
// pixels (0 x 0); the refusals and the size check above still apply, and
// so does "damaged" for IHDR, PLTE and tRNS, but the image data and IEND
// are not looked at.
[[nodiscard]] bitmap_read read_png_file(std::FILE* stream, read_part part = read_part::whole);

// Reads a PNG file like read_png_file, except that a file without a colour
// table becomes an RGBA image instead of being refused: truecolour, with or
// without alpha, grey with alpha, and greyscale of 16 bits. A tRNS colour
// key makes the pixels of that colour alpha 0. Samples of 16 bits are
// rounded to 8 (v * 255 / 65535, to the nearest). The size test comes before
// any allocation; the pixel block is one allocation of width x height x 4
// bytes (x 8 for 16-bit files, narrowed in place), its failure
// no_row_table_memory.
[[nodiscard]] frame_image read_png_frame(std::FILE* stream);

// The colour table of a palette PNG (its PLTE, every entry, reserved bytes
// 0), for a palette file. Fails as read_png_file does for a damaged file,
// and with png_not_palette (no text) when the file is no palette image.
[[nodiscard]] codec_status read_png_palette(std::FILE* stream, std::vector<color_entry>& colors);

}  // namespace brinzel
