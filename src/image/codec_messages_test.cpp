/*
 * Checks the exact text report_codec_failure prints for every fault kind. The first test runs a
 * table of statuses through a capture of console and log and expects the same text in both. The
 * second points console and log at one memory stream, so the order in which the pieces reach each
 * output shows up in a single string.
 */
#include "image/codec_messages.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "base/report.h"
#include "support.h"

namespace brinzel {
namespace {

// Every failure a codec returns, with the exact text the run prints for it
// (console and log alike); the file is named "a.png".
TEST(CodecMessages, EveryFailureHasItsText) {
  // A status paired with the text expected, identically, on console and on log.
  struct message_case {
    codec_status status;
    const char* text;
  };
  // The numbers probe the conversions. 5119 bytes prints 4 kb by integer division, 4294967295 is
  // the largest unsigned 32-bit value, and 5000000000 needs the 64-bit conversion. The empty
  // status expects no output. tim_overlap appears twice, so both the singular and the plural table
  // wording are checked.
  const message_case cases[] = {
      {codec_status{}, ""},
      {codec_failure(codec_fault::no_record_memory),
       "\n-E- Could not allocate memory for bitmap structure"},
      {codec_failure(codec_fault::no_colour_memory), "\n-E- NULL color info"},
      {codec_failure(codec_fault::no_row_table_memory),
       "\n-E- NULL pointer returned for pixel row array"},
      {codec_failure(codec_fault::no_row_memory, 7, 5119),
       "\n-E- NULL pointer returned for row 7\n    4 kb allocated before NULL"},
      {codec_failure(codec_fault::bmp_depth), "\n-E- Bitmap must be have color depth of 8-bit or 4-bit"},
      {codec_failure(codec_fault::bmp_compression),
       "\n-E- This program does not handle RLE bitmaps (yet!)"},
      {codec_failure(codec_fault::bmp_rle_top_down),
       "\n-E- RLE bitmap stored top-down, which the format does not allow"},
      {codec_failure(codec_fault::bmp_end_of_file, 3, 8), "\n-E- End of file reached, Row=3, Pixel=8"},
      {codec_failure(codec_fault::rle_ends_early, 4),
       "\n-E- RLE data ends before the end-of-bitmap code, Row=4"},
      {codec_failure(codec_fault::rle_delta_outside, 0), "\n-E- RLE delta moves outside the image, Row=0"},
      {codec_failure(codec_fault::bmp_pixel_format, 16, 3),
       "\n-E- BMP file a.png has 16-bit pixels with compression 3, which cannot be read"},
      {codec_failure(codec_fault::bmp_cut_short, 4294967295u, 2, 5000000000ull),
       "\n-E- BMP file a.png is cut short: 4294967295 x 2 pixels cannot be in 5000000000 bytes"},
      {codec_failure_text(codec_fault::png_not_palette, "truecolour"),
       "\n-E- PNG file a.png is truecolour, not a palette image"
       "\n    Make it a palette image of at most 256 colours (see README, \"Your own frames\")"},
      {codec_failure_text(codec_fault::png_damaged, "IDAT stream error"),
       "\n-E- PNG file a.png is damaged or cut short: IDAT stream error"},
      {codec_failure(codec_fault::png_cut_short, 256, 2147483647, 90),
       "\n-E- PNG file a.png is cut short: 256 x 2147483647 pixels cannot be in 90 bytes"},
      {codec_failure(codec_fault::bmp_write_depth),
       "\n-E- The program can only read 8-bit or 4-bit BMP files"},
      {codec_failure(codec_fault::write_depth), "\n-E- Can only write 8-bit or 4-bit files"},
      {codec_failure(codec_fault::png_empty), "\n-E- Bitmap width or height of 0 cannot be written to PNG"},
      {codec_failure(codec_fault::png_too_large), "\n-E- Bitmap too large to convert to PNG"},
      {codec_failure(codec_fault::png_row_memory), "\n-E- Could not allocate memory for PNG row"},
      {codec_failure_text(codec_fault::png_encoder, "out of memory"), "\n-E- PNG encoder: out of memory"},
      {codec_failure(codec_fault::tim_no_stream), "\n-E- NULL output file pointer"},
      {codec_failure(codec_fault::tim_too_wide), "\n-E- Bitmap width too large to convert to TIM"},
      {codec_failure(codec_fault::tim_too_high), "\n-E- Bitmap height too large to convert to TIM"},
      {codec_failure(codec_fault::tim_clut_x_step, 8),
       "\n-E- Color table X position 8 is not a multiple of 16"},
      {codec_failure(codec_fault::tim_clut_outside, 256, 16, 512),
       "\n-E- Color table of 256 entries at 16,512 does not fit in video memory (1024 x 512)"},
      {codec_failure(codec_fault::tim_cluts_outside, 16, 3, 1024, 0),
       "\n-E- Color tables of 16 x 3 entries at 1024,0 do not fit in video memory (1024 x 512)"},
      {codec_failure(codec_fault::tim_image_outside, 2000, 1, 0, 0),
       "\n-E- Image of 2000 x 1 units at 0,0 does not fit in video memory (1024 x 512)"},
      {codec_failure(codec_fault::tim_overlap, 15, 0, 0, 2, 0),
       "\n-E- Image at 15,0 overlaps color table at 0,2 in video memory"},
      {codec_failure(codec_fault::tim_overlap, 15, 0, 0, 2, 4),
       "\n-E- Image at 15,0 overlaps color tables at 0,2 in video memory"},
      {codec_failure(codec_fault::palette_unreadable), "\n-E- Palette file a.png cannot be read"},
      {codec_failure(codec_fault::palette_unknown_kind),
       "\n-E- Palette file a.png is of no known kind (GIMP .gpl, JASC .pal, .act, .hex, palette PNG "
       "or BMP)"},
      {codec_failure_text(codec_fault::palette_line, "the version is not 0100", 2),
       "\n-E- Palette file a.png, line 2: the version is not 0100"},
      {codec_failure(codec_fault::palette_ends_early, 6, 2, 4),
       "\n-E- Palette file a.png, line 6: the file ends after 2 of 4 colours"},
      {codec_failure_text(codec_fault::palette_content, "it holds no colours"),
       "\n-E- Palette file a.png: it holds no colours"},
  };
  for (const message_case& c : cases) {
    // Labels any failure with the expected text, so a mismatch names its case.
    SCOPED_TRACE(c.text);
    // A capture is built anew for each case, so each comparison covers only that case's output.
    test::capture out;
    // "a.png" fills every message that names a file, including the BMP and palette ones, because
    // the name is passed through whatever the fault's format.
    report_codec_failure(c.status, "a.png");
    EXPECT_EQ(out.console(), c.text);
    EXPECT_EQ(out.log(), c.text);
  }
}

// With console and log on one stream, the order of the pieces shows: a
// two-piece message goes whole to the console before the log, the two
// lines of the palette advice each to both in turn.
TEST(CodecMessages, PiecesReachConsoleAndLogInTheirOrder) {
  struct order_case {
    codec_status status;
    std::string expected;
  };
  // Expected twice in a row, because the console receives both pieces before the log gets either.
  const std::string eof = "\n-E- End of file reached, Row=1, Pixel=0";
  // 1024 bytes allocated before the failure prints as 1 kb.
  const std::string row = "\n-E- NULL pointer returned for row 2\n    1 kb allocated before NULL";
  const std::string first = "\n-E- PNG file f is truecolour, not a palette image";
  const std::string advice =
      "\n    Make it a palette image of at most 256 colours (see README, \"Your own frames\")";
  // The palette case expects first, first, advice, advice: each to_both call reaches both outputs
  // before the next call starts.
  const order_case cases[] = {
      {codec_failure(codec_fault::bmp_end_of_file, 1, 0), eof + eof},
      {codec_failure(codec_fault::no_row_memory, 2, 1024), row + row},
      {codec_failure_text(codec_fault::png_not_palette, "truecolour"), first + first + advice + advice},
  };
  for (const order_case& c : cases) {
    SCOPED_TRACE(c.expected);
    char* buffer = nullptr;
    std::size_t size = 0;
    // open_memstream collects everything written into a growing buffer. buffer and size hold that
    // text once the stream is flushed or closed.
    std::FILE* both = open_memstream(&buffer, &size);
    ASSERT_NE(both, nullptr);
    {
      test::capture out;
      // These are set after the capture is built, so console and log_file point at the shared
      // stream whatever the capture had set them to.
      console = both;
      log_file = both;
      report_codec_failure(c.status, "f");
    }
    // Closing flushes the stream, so buffer and size then describe all the text written.
    std::fclose(both);
    EXPECT_EQ(std::string(buffer, size), c.expected);
    // The buffer open_memstream allocated belongs to the caller and is released here.
    std::free(buffer);
  }
}

}  // namespace
}  // namespace brinzel
