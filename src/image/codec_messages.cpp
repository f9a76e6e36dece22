/*
 * Turns a codec_status into its error text. Five switches each print the messages of one family of
 * faults and return silently on any other kind, and report_codec_failure runs all five in turn.
 * Each fault kind appears in only one switch, so a status prints at most one message, and an ok
 * status prints nothing. The numbers stored in a status are narrowed here to the width each format
 * conversion expects. Texts from a status are passed as arguments, never as formats.
 */
#include "image/codec_messages.h"

#include <cstddef>

#include "base/report.h"

namespace brinzel {

namespace {

// The numbers of a status as the message formats take them.
unsigned u(const codec_status& s, int k) { return static_cast<unsigned>(s.numbers[k]); }
// For values that may pass 32 bits, such as a file size of 5000000000 bytes or a TIM width in
// units.
unsigned long long ull(const codec_status& s, int k) {
  return static_cast<unsigned long long>(s.numbers[k]);
}
// For palette line numbers and colour counts, which are printed with %zu.
std::size_t z(const codec_status& s, int k) { return static_cast<std::size_t>(s.numbers[k]); }

// A message without numbers, the same on console and log.
void both(const char* text) { to_both("%s", text); }

// Storage faults. For a missing row, numbers[0] is the row and numbers[1] is the bytes allocated
// before it.
void report_allocation(const codec_status& s) {
  switch (s.fault) {
    case codec_fault::no_record_memory:
      return both("\n-E- Could not allocate memory for bitmap structure");
    case codec_fault::no_colour_memory:
      return both("\n-E- NULL color info");
    case codec_fault::no_row_table_memory:
      return both("\n-E- NULL pointer returned for pixel row array");
    case codec_fault::no_row_memory: {
      // Integer division rounds down, so 5119 bytes prints as 4 kb. The value is computed once so
      // the console and log lines agree.
      const unsigned long long kb = ull(s, 1) / 1024;
      // Both pieces go to the console before either reaches the log. When console and log share
      // one stream, the two-line message therefore appears whole twice and is not interleaved.
      to_console("\n-E- NULL pointer returned for row %u", u(s, 0));
      to_console("\n    %llu kb allocated before NULL", kb);
      to_log("\n-E- NULL pointer returned for row %u", u(s, 0));
      to_log("\n    %llu kb allocated before NULL", kb);
      return;
    }
    // Kinds outside this family are printed by one of the other switches.
    default:
      return;
  }
}

// Reader faults. `name` appears only in the BMP-without-colour-table and PNG messages.
void report_reader(const codec_status& s, const char* name) {
  switch (s.fault) {
    case codec_fault::bmp_depth:
      return both("\n-E- Bitmap must be have color depth of 8-bit or 4-bit");
    case codec_fault::bmp_compression:
      return both("\n-E- This program does not handle RLE bitmaps (yet!)");
    case codec_fault::bmp_rle_top_down:
      return both("\n-E- RLE bitmap stored top-down, which the format does not allow");
    case codec_fault::bmp_end_of_file:
      // Split like the missing-row message: row and pixel go to the console as two pieces, then
      // the same two pieces go to the log.
      to_console("\n-E- End of file reached, Row=%u", u(s, 0));
      to_console(", Pixel=%u", u(s, 1));
      to_log("\n-E- End of file reached, Row=%u", u(s, 0));
      to_log(", Pixel=%u", u(s, 1));
      return;
    case codec_fault::rle_ends_early:
      return to_both("\n-E- RLE data ends before the end-of-bitmap code, Row=%u", u(s, 0));
    case codec_fault::rle_delta_outside:
      return to_both("\n-E- RLE delta moves outside the image, Row=%u", u(s, 0));
    case codec_fault::bmp_pixel_format:
      // Both bits per pixel and compression are printed as plain numbers from the header.
      return to_both("\n-E- BMP file %s has %u-bit pixels with compression %u, which cannot be read",
                     name, u(s, 0), u(s, 1));
    case codec_fault::bmp_cut_short:
      // The file size goes through ull because it can exceed 32 bits, while width and rows fit
      // unsigned.
      return to_both("\n-E- BMP file %s is cut short: %u x %u pixels cannot be in %llu bytes", name,
                     u(s, 0), u(s, 1), ull(s, 2));
    case codec_fault::png_not_palette:
      // Two separate to_both calls, so the first line reaches console and log before the advice
      // line does.
      to_both("\n-E- PNG file %s is %s, not a palette image", name, s.text);
      to_both("\n    Make it a palette image of at most 256 colours (see README, \"Your own frames\")");
      return;
    case codec_fault::png_damaged:
      return to_both("\n-E- PNG file %s is damaged or cut short: %s", name, s.text);
    case codec_fault::png_cut_short:
      return to_both("\n-E- PNG file %s is cut short: %u x %u pixels cannot be in %llu bytes", name,
                     u(s, 0), u(s, 1), ull(s, 2));
    default:
      return;
  }
}

// Writer faults. None of them carries numbers, and only png_encoder carries a text.
void report_writer(const codec_status& s) {
  switch (s.fault) {
    case codec_fault::bmp_write_depth:
      return both("\n-E- The program can only read 8-bit or 4-bit BMP files");
    case codec_fault::write_depth:
      return both("\n-E- Can only write 8-bit or 4-bit files");
    case codec_fault::png_empty:
      return both("\n-E- Bitmap width or height of 0 cannot be written to PNG");
    case codec_fault::png_too_large:
      return both("\n-E- Bitmap too large to convert to PNG");
    case codec_fault::png_row_memory:
      return both("\n-E- Could not allocate memory for PNG row");
    case codec_fault::png_encoder:
      return to_both("\n-E- PNG encoder: %s", s.text);
    case codec_fault::tim_no_stream:
      return both("\n-E- NULL output file pointer");
    case codec_fault::tim_too_wide:
      return both("\n-E- Bitmap width too large to convert to TIM");
    case codec_fault::tim_too_high:
      return both("\n-E- Bitmap height too large to convert to TIM");
    default:
      return;
  }
}

// Placement of a TIM sheet in video memory, with coordinates taken from numbers 0 to 3.
void report_placement(const codec_status& s) {
  switch (s.fault) {
    case codec_fault::tim_clut_x_step:
      return to_both("\n-E- Color table X position %u is not a multiple of 16", u(s, 0));
    case codec_fault::tim_clut_outside:
      return to_both(
          "\n-E- Color table of %u entries at %u,%u does not fit in video memory (1024 x 512)",
          u(s, 0), u(s, 1), u(s, 2));
    case codec_fault::tim_cluts_outside:
      return to_both(
          "\n-E- Color tables of %u x %u entries at %u,%u do not fit in video memory (1024 x 512)",
          u(s, 0), u(s, 1), u(s, 2), u(s, 3));
    case codec_fault::tim_image_outside:
      // The units use ull, matching the width the TIM writer counts in.
      return to_both(
          "\n-E- Image of %llu x %u units at %u,%u does not fit in video memory (1024 x 512)",
          ull(s, 0), u(s, 1), u(s, 2), u(s, 3));
    case codec_fault::tim_overlap:
      // numbers[4] is the count of colour tables beyond one. A value of 0 prints "table" and any
      // positive value prints "tables", for example 4.
      return to_both("\n-E- Image at %u,%u overlaps color %s at %u,%u in video memory", u(s, 0),
                     u(s, 1), s.numbers[4] > 0 ? "tables" : "table", u(s, 2), u(s, 3));
    default:
      return;
  }
}

// Palette file faults. Line numbers count from 1 and are printed with %zu through z.
void report_palette_file(const codec_status& s, const char* name) {
  switch (s.fault) {
    case codec_fault::palette_unreadable:
      return to_both("\n-E- Palette file %s cannot be read", name);
    case codec_fault::palette_unknown_kind:
      return to_both("\n-E- Palette file %s is of no known kind (GIMP .gpl, JASC .pal, .act, .hex, "
                     "palette PNG or BMP)",
                     name);
    case codec_fault::palette_line:
      return to_both("\n-E- Palette file %s, line %zu: %s", name, z(s, 0), s.text);
    case codec_fault::palette_ends_early:
      return to_both("\n-E- Palette file %s, line %zu: the file ends after %zu of %zu colours", name,
                     z(s, 0), z(s, 1), z(s, 2));
    case codec_fault::palette_content:
      return to_both("\n-E- Palette file %s: %s", name, s.text);
    default:
      return;
  }
}

}  // namespace

// The order of these calls does not change the output, because a status's kind matches a case in
// only one of them.
void report_codec_failure(const codec_status& status, const std::string& name) {
  report_allocation(status);
  report_reader(status, name.c_str());
  report_writer(status);
  report_placement(status);
  report_palette_file(status, name.c_str());
}

}  // namespace brinzel
