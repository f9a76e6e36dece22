// What went wrong when a codec read or wrote a file. The codecs print
// nothing: a reader or writer returns one of these, with the numbers its
// message needs, and the caller turns it into the message
// (report_codec_failure in image/codec_messages.h), naming the file there.
#pragma once

#include <cstdint>

namespace brinzel {

// Each kind lists the `numbers` (and `text`) its message needs, in order.
enum class codec_fault : std::uint8_t {
  none,
  // Storage for an image that could not be had.
  no_record_memory,     // the image record
  no_colour_memory,     // its colour table
  no_row_table_memory,  // its row table or pixel block
  no_row_memory,        // row, bytes of the rows allocated before it
  // Palette BMP files.
  bmp_depth,            // neither 4 nor 8 bits per pixel
  bmp_compression,      // a compression code the depth cannot have
  bmp_rle_top_down,     // an RLE file stored top-down
  bmp_end_of_file,      // row (from the top), column of the first group missing
  rle_ends_early,       // row the stream had reached
  rle_delta_outside,    // row the stream had reached
  // BMP files without a colour table.
  bmp_pixel_format,     // bits per pixel, compression
  bmp_cut_short,        // width, rows, file size
  // PNG files.
  png_not_palette,      // text: what the file is ("truecolour", ...); null
                        // from read_png_palette, whose caller says why
  png_damaged,          // text: libspng's reason
  png_cut_short,        // width, height, file size
  // Writers.
  bmp_write_depth,      // a record of neither 4 nor 8 bits
  write_depth,          // the same, for PNG and TIM
  png_empty,            // width or height 0
  png_too_large,        // a side beyond the format's limit
  png_row_memory,       // no memory for the encoder's row
  png_encoder,          // text: libspng's reason
  tim_no_stream,        // a null stream
  tim_too_wide,         // more units than a 16-bit field holds
  tim_too_high,         // more rows than a 16-bit field holds
  // Placement of a TIM sheet in video memory.
  tim_clut_x_step,      // colour table x
  tim_clut_outside,     // entries, x, y
  tim_cluts_outside,    // entries, rows (tables), x, y
  tim_image_outside,    // units, rows, x, y
  tim_overlap,          // image x, image y, colour table x, y, tables (0 for one)
  // Palette files (-pal).
  palette_unreadable,
  palette_unknown_kind,
  palette_line,         // line (from 1); text: what is wrong with it
  palette_ends_early,   // line, colours read, colours announced
  palette_content,      // text: what is wrong with the file
};

struct codec_status {
  codec_fault fault = codec_fault::none;
  std::uint64_t numbers[5] = {};
  const char* text = nullptr;  // a string with static storage, or null

  [[nodiscard]] bool ok() const { return fault == codec_fault::none; }
};

// A failure of kind `fault` with the numbers its message needs.
[[nodiscard]] constexpr codec_status codec_failure(codec_fault fault, std::uint64_t a = 0,
                                                   std::uint64_t b = 0, std::uint64_t c = 0,
                                                   std::uint64_t d = 0, std::uint64_t e = 0) {
  return codec_status{fault, {a, b, c, d, e}, nullptr};
}

// A failure whose message needs a text.
[[nodiscard]] constexpr codec_status codec_failure_text(codec_fault fault, const char* text,
                                                        std::uint64_t a = 0) {
  return codec_status{fault, {a, 0, 0, 0, 0}, text};
}

}  // namespace brinzel
