#include "image/codecs.h"

#include <cstring>

#include <gtest/gtest.h>

#include "image/alloc.h"
#include "image/alloc_faults.h"
#include "image/bmp.h"
#include "image/png_read.h"
#include "support.h"

namespace brinzel {
namespace {

using test::capture;
using test::temp_stream;

using bytes = std::vector<std::uint8_t>;

// What a reader gives for `file` when asked for `part`: the record (null
// when refused), the message of its status and the allocations it made.
// The reader itself prints nothing.
struct read_result {
  bitmap_ptr image;
  std::optional<bmp_fields> bmp;
  std::string console;
  std::uint64_t allocations = 0;
};

read_result read_part_of(const bytes& file, read_part part) {
  read_result r;
  temp_stream stream(file);
  capture out;
  alloc_faults::reset();
  bitmap_read read = read_image(stream.get(), part);
  r.allocations = alloc_faults::calls();
  EXPECT_EQ(out.console(), "");
  r.image = std::move(read.image);
  r.bmp = read.bmp;
  r.console = test::codec_message(read.status, "f");
  return r;
}

bytes png_of(std::uint8_t color_type, std::uint8_t depth, std::uint32_t palette_size,
             std::vector<std::uint8_t> alpha) {
  test::png_picture p;
  p.width = 9;
  p.height = 5;
  p.bit_depth = depth;
  p.color_type = color_type;
  for (std::uint32_t k = 0; k < p.width * p.height; ++k)
    p.pixels.push_back(static_cast<std::uint8_t>(k % (palette_size > 0 ? palette_size : 2)));
  if (palette_size > 0) p.palette = test::numbered_palette(palette_size);
  p.alpha = std::move(alpha);
  return test::encode_png(p);
}

// The same bytes with the chunk at `offset` given a wrong checksum.
bytes with_bad_png_crc(bytes file, std::size_t offset) {
  const std::uint32_t length = std::uint32_t{file[offset]} << 24 | std::uint32_t{file[offset + 1]} << 16 |
                               std::uint32_t{file[offset + 2]} << 8 | file[offset + 3];
  file[offset + 8 + length] ^= 0x01;
  return file;
}

// Offset of the first chunk of `type` in a PNG file.
std::size_t png_chunk_at(const bytes& file, const char* type) {
  for (std::size_t at = 8; at + 8 <= file.size();) {
    if (std::memcmp(file.data() + at + 4, type, 4) == 0) return at;
    const std::uint32_t length = std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 |
                                 std::uint32_t{file[at + 2]} << 8 | file[at + 3];
    at += 12 + std::size_t{length};
  }
  ADD_FAILURE() << "no " << type << " chunk";
  return 0;
}

TEST(Codecs, ReadersAreChosenBySignatureWithBmpForTheRest) {
  const std::uint8_t bmp[] = {'B', 'M', 0, 0};
  const std::uint8_t other[] = {0x89, 'P', 'N', 'G'};
  EXPECT_STREQ(input_codec_for(bmp, sizeof bmp).name, "BMP");
  EXPECT_STREQ(input_codec_for(other, sizeof other).name, "BMP");
  EXPECT_STREQ(input_codec_for(bmp, 1).name, "BMP");
  const std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_STREQ(input_codec_for(png, sizeof png).name, "PNG");
  EXPECT_STREQ(input_codec_for(png, sizeof png - 1).name, "BMP");
  EXPECT_EQ(input_codec_for(png, sizeof png).read, &read_png_file);
}

TEST(Codecs, ReadImageReadsFromTheStartWhereverTheStreamStands) {
  bitmap_ptr source = test::make_bitmap(4, {"0123", "4567"});
  std::vector<std::uint8_t> file = test::encode_bmp(*source);
  file[0] = 'Q';  // an unknown signature is read as BMP all the same
  temp_stream stream(file);
  std::fseek(stream.get(), 30, SEEK_SET);
  capture out;
  bitmap_read read = read_image(stream.get());
  ASSERT_NE(read.image, nullptr);
  EXPECT_EQ(test::art_of(*read.image), test::art_of(*source));
  ASSERT_TRUE(read.bmp.has_value());
  EXPECT_EQ(read.bmp->signature, 'Q' | ('M' << 8));
  EXPECT_EQ(out.console(), "");
}

// Read for its colour table only, a file gives what the whole read gives
// but the pixels: bit depth, palette, the BMP header values, and no pixel
// memory.
TEST(Codecs, ColourTablePartIsTheWholeReadWithoutPixels) {
  bitmap_ptr eight = test::make_bitmap(8, {"0123456", "789abcd", "efghijk"});
  bitmap_ptr four = test::make_bitmap(4, {"0123456789", "abcdef0123"});
  bytes short_table = test::encode_bmp(*eight);
  test::set_u32(short_table, 46, 100);  // colours used: only 100 entries count
  struct readable {
    const char* name;
    bytes file;
  };
  const readable cases[] = {
      {"8-bit BMP", test::encode_bmp(*eight)},
      {"4-bit BMP", test::encode_bmp(*four)},
      {"8-bit BMP with 100 colours used", short_table},
      {"RLE8 BMP", test::rle_bmp(8, 5, 3, {3, 1, 2, 2, 0, 0, 5, 4, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1})},
      {"RLE4 BMP", test::rle_bmp(4, 5, 2, {5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 1})},
      {"8-bit palette PNG with tRNS", png_of(3, 8, 200, {0, 128})},
      {"2-bit palette PNG", png_of(3, 2, 4, {})},
      {"4-bit grey PNG with a transparent level", png_of(0, 4, 0, {3})},
  };
  for (const readable& c : cases) {
    SCOPED_TRACE(c.name);
    const read_result whole = read_part_of(c.file, read_part::whole);
    const read_result table = read_part_of(c.file, read_part::colour_table);
    ASSERT_NE(whole.image, nullptr) << whole.console;
    ASSERT_NE(table.image, nullptr) << table.console;
    EXPECT_EQ(table.console, "");
    EXPECT_EQ(table.image->bit_count, whole.image->bit_count);
    EXPECT_EQ(std::memcmp(table.image->colors.entries, whole.image->colors.entries,
                          color_count(whole.image->bit_count) * sizeof(color_entry)),
              0);
    EXPECT_EQ(table.image->colors.alpha, whole.image->colors.alpha);
    EXPECT_EQ(table.bmp.has_value(), whole.bmp.has_value());
    if (whole.bmp) {
      EXPECT_EQ(table.bmp->colors_used, whole.bmp->colors_used);
      EXPECT_EQ(table.bmp->compression, whole.bmp->compression);
    }
    EXPECT_EQ(table.image->width, 0u);
    EXPECT_EQ(table.image->height, 0u);
    EXPECT_EQ(table.image->rows, nullptr);
    EXPECT_EQ(table.allocations, 2u);  // the record and its colour table
    EXPECT_EQ(whole.allocations, 3u + whole.image->height);  // and the row table and rows
  }
}

// A file the whole read refuses for anything but its pixel memory or its
// PNG image data is refused by the colour-table read too, with the same
// words; faults only the image data shows are left to the whole read.
TEST(Codecs, ColourTablePartRefusesWhatNeedsNoPixels) {
  bitmap_ptr eight = test::make_bitmap(8, {"01234567", "89abcdef"});
  const bytes bmp = test::encode_bmp(*eight);
  bytes deep = bmp;
  test::set_u16(deep, 28, 24);
  bytes compressed = bmp;
  test::set_u32(compressed, 30, 3);
  bytes empty_side = bmp;
  test::set_u32(empty_side, 18, 0);
  test::set_u32(empty_side, 22, 70000);
  const bytes png = png_of(3, 8, 16, {0});
  bytes wide = png;
  test::set_u32(wide, 16, 0x00000100u);  // big-endian: width 65536
  test::fix_png_crc(wide, 8);
  const std::string damaged = "\n-E- PNG file f is damaged or cut short: ";
  struct refused {
    const char* name;
    bytes file;
    bool whole_only;  // refused by the whole read alone
  };
  const refused cases[] = {
      {"BMP of 24 bits", deep, false},
      {"BMP of compression 3", compressed, false},
      {"BMP cut inside its table", bytes(bmp.begin(), bmp.begin() + 300), false},
      {"BMP cut inside its rows", bytes(bmp.begin(), bmp.end() - 5), false},
      {"BMP of width 0 and 70,000 rows", empty_side, false},
      {"empty file", {}, false},
      {"RLE stream without its end", test::rle_bmp(8, 5, 3, {3, 1}), false},
      {"RLE delta out of the picture", test::rle_bmp(8, 5, 3, {0, 2, 6, 0, 0, 1}), false},
      {"RLE stored top-down", test::rle_bmp(8, 5, 0xFFFFFFFDu, {0, 1}), false},
      {"truecolour PNG", png_of(2, 8, 0, {}), false},
      {"PNG too short for its stated size", wide, false},
      {"PNG cut inside its PLTE", bytes(png.begin(), png.begin() + 40), false},
      {"PNG with a bad IHDR checksum", with_bad_png_crc(png, 8), false},
      {"PNG with a bad PLTE checksum", with_bad_png_crc(png, png_chunk_at(png, "PLTE")), false},
      {"PNG with a bad tRNS checksum", with_bad_png_crc(png, png_chunk_at(png, "tRNS")), false},
      {"PNG with a bad IDAT checksum", with_bad_png_crc(png, png_chunk_at(png, "IDAT")), true},
      {"PNG without IEND", bytes(png.begin(), png.end() - 12), true},
  };
  for (const refused& c : cases) {
    SCOPED_TRACE(c.name);
    const read_result whole = read_part_of(c.file, read_part::whole);
    const read_result table = read_part_of(c.file, read_part::colour_table);
    EXPECT_EQ(whole.image, nullptr);
    EXPECT_NE(whole.console, "");
    if (c.whole_only) {
      EXPECT_EQ(whole.console.rfind(damaged, 0), 0u) << whole.console;
      ASSERT_NE(table.image, nullptr) << table.console;
      EXPECT_EQ(table.console, "");
    } else {
      EXPECT_EQ(table.image, nullptr);
      EXPECT_EQ(table.console, whole.console);
    }
  }
}

}  // namespace
}  // namespace brinzel
