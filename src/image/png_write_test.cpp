/*
 * Tests write_png_file by reading its output back with outside tools and by checking its refusals.
 * One test writes a 4-bit record with three alpha values and checks the file with pngcheck and
 * with Python's Pillow. The others check that a bad depth, an empty size or a failed row
 * allocation each return a status whose message gives the reason, while nothing is printed to the
 * console.
 */
#include "image/png_write.h"

#include <gtest/gtest.h>

#include "image/alloc.h"
#include "image/alloc_faults.h"
#include "support.h"

namespace brinzel {
namespace {

// Transparency on the record becomes the file's tRNS chunk, as Pillow and
// pngcheck read it; the pixels stay the record's.
TEST(PngWriter, TransparencyOfTheRecordBecomesTheTrnsChunk) {
  const std::string python = test::require_tool(test::system_python);
  const std::string pngcheck = test::require_tool("/usr/bin/pngcheck");
  test::temp_dir dir;
  bitmap_ptr image = test::make_bitmap(4, {"0123", "4567", "89ab"});
  // Three alpha values for a 16-entry table: the writer's tRNS gets min(3, 16) = 3 entries, which
  // is the count searched for in pngcheck's verbose output below.
  image->colors.alpha = {0, 128, 255};
  const std::string path = dir.file("t.png");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(write_png_file(*image, file).ok());
  // Closed before the tools run, so everything still buffered in the stream has reached the file.
  std::fclose(file);

  const test::run_result checked = test::run_program(pngcheck, {"-v", path}, dir.path());
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_NE(checked.out.find("length 3: 3 transparency entries"), std::string::npos) << checked.out;
  const test::run_result pillow = test::run_program(
      python,
      {"-c",
       "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
       "print(list(im.info['transparency']), list(im.getdata()), im.getpalette()[3:6])",
       path},
      dir.path());
  // The twelve indices coming back as 0 to 11, in row order, show that the 4-bit packing with the
  // left pixel in the high nibble reads back unchanged.
  EXPECT_EQ(pillow.out,
            "[0, 128, 255] [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11] [1, 254, 37]\n")
      << pillow.err;
}

TEST(PngWriter, ImagesAPngCannotHoldAreRefused) {
  struct refused {
    std::uint16_t bits;
    std::uint32_t width;
    std::uint32_t height;
    const char* message;
  };
  const refused cases[] = {
      {8, 0, 3, "\n-E- Bitmap width or height of 0 cannot be written to PNG"},
      {4, 3, 0, "\n-E- Bitmap width or height of 0 cannot be written to PNG"},
      {1, 2, 2, "\n-E- Can only write 8-bit or 4-bit files"},
  };
  for (const refused& c : cases) {
    SCOPED_TRACE(c.message);
    // A depth of 1 is built as a valid 4-bit bitmap and only then relabelled, so depth is the only
    // thing wrong with it; the zero-size cases keep a legal depth and so reach check_png_size.
    bitmap_ptr image = test::make_filled(c.bits == 1 ? 4 : c.bits, c.width, c.height, 0);
    image->bit_count = c.bits;
    test::temp_stream stream;
    test::capture out;
    const codec_status status = write_png_file(*image, stream.get());
    EXPECT_EQ(out.console(), "");  // the writer says nothing; its status says why
    EXPECT_EQ(test::codec_message(status), c.message);
  }
}

TEST(PngWriter, ARowBufferThatCannotBeHadFailsTheWrite) {
  bitmap_ptr image = test::make_filled(8, 4, 4, 1);
  test::temp_stream stream;
  test::capture out;
  // The row buffer in encode_png is the first allocate call write_png_file makes, before the
  // libspng context, so failing call 1 must give png_row_memory.
  alloc_faults::fail_at(1);
  const codec_status status = write_png_file(*image, stream.get());
  // Reset at once, so later allocations are not failed.
  alloc_faults::reset();
  EXPECT_EQ(status.fault, codec_fault::png_row_memory);
  EXPECT_EQ(out.console(), "");
  EXPECT_EQ(test::codec_message(status), "\n-E- Could not allocate memory for PNG row");
}

}  // namespace
}  // namespace brinzel
