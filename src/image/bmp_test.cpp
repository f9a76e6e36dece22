/*
 * Exercises the 8-bit and 4-bit BMP reader and writer through temporary streams. read_bytes feeds
 * a byte vector to read_bitmap_file and prints its failure, and write_bytes returns what
 * write_bitmap_file produced. Inputs start as encode_bmp output and are patched at fixed header
 * offsets (2 file size, 10 pixel offset, 14 header size, 18 width, 22 height, 28 depth, 30
 * compression, 46 colours used) to make top-down, short, oversized, re-laid-out and RLE files.
 * Reader checks cover the image, the returned header record, the console and log text, and the
 * allocation count from alloc_faults, which each counted read resets first. Writer checks compare
 * bytes with encode_bmp, and round trips write then read.
 */
#include "image/bmp.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/codec_messages.h"
#include "image/alloc.h"
#include "image/alloc_faults.h"
#include "support.h"

namespace brinzel {
namespace {

using test::art_of;
using test::capture;
using test::encode_bmp;
using test::get_u16;
using test::get_u32;
using test::make_bitmap;
using test::make_bitmap_by;
using test::palette_of;
using test::pixels_of;
using test::set_u16;
using test::set_u32;
using test::temp_stream;

using bytes = std::vector<std::uint8_t>;

// Reads the file as the run does: the reader, then its failure's message
// (which the tests below compare).
// `header` (when given) gets the header values returned beside the image.
bitmap_ptr read_bytes(const bytes& file, bmp_fields* header = nullptr) {
  temp_stream stream(file);
  bitmap_read read = read_bitmap_file(stream.get());
  // The two checks hold every read to one rule: the result carries an image and header fields
  // exactly when its status is ok.
  EXPECT_EQ(read.image == nullptr, !read.status.ok());
  EXPECT_EQ(read.bmp.has_value(), read.status.ok());
  // Runs on every read, so a successful read must print nothing; the tests that expect an empty
  // console rely on this.
  report_codec_failure(read.status);
  // A failed read leaves the caller's record as it was.
  if (header != nullptr && read.bmp) *header = *read.bmp;
  return std::move(read.image);
}

// Writes the image; `expected` is the writer's status.
bytes write_bytes(const bitmap& image, codec_fault expected = codec_fault::none) {
  temp_stream stream;
  // The default expectation is codec_fault::none, so an unexpected writer fault fails the calling
  // test.
  EXPECT_EQ(write_bitmap_file(image, stream.get()).fault, expected);
  return stream.contents();
}

// 14-byte file header plus 40-byte info header, then 4 bytes per table entry: 8-bit gives 54 +
// 1024 = 1078 and 4-bit gives 54 + 64 = 118.
std::size_t pixel_start(std::uint16_t bits) { return 54 + 4 * color_count(bits); }

bool same_palette(const std::vector<color_entry>& a, const std::vector<color_entry>& b) {
  // Sizes must match before std::equal, which reads b for as many entries as a holds; all four
  // channels count, including reserved.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const color_entry& p, const color_entry& q) {
           return p.red == q.red && p.green == q.green && p.blue == q.blue && p.reserved == q.reserved;
         });
}

// The stored rows of a file in the standard layout (table at 54, rows right
// behind it), as file offsets.
std::size_t stored_row_offset(const bitmap& image, std::uint32_t file_row) {
  // File row 0 is the first stored row, which is the bottom image row in a bottom-up file; for an
  // 8-bit width 5 image (stride 8), file row 2 starts at 1078 + 16 = 1094.
  return pixel_start(image.bit_count) +
         file_row * bmp_row_stride(image.width, image.bit_count);
}

// The file turned into a top-down file: rows in reverse order, height stored
// as 2^32 - height.
bytes as_top_down(const bitmap& image) {
  bytes file = encode_bmp(image);
  const std::size_t stride = bmp_row_stride(image.width, image.bit_count);
  const std::uint32_t h = image.height;
  // Starts as a full copy, so the headers and colour table stay and only the rows and the height
  // field change.
  bytes flipped = file;
  // Stored row r moves to slot h - 1 - r, so the top image row comes first.
  for (std::uint32_t r = 0; r < h; ++r)
    std::copy_n(file.begin() + static_cast<long>(stored_row_offset(image, r)), stride,
                flipped.begin() + static_cast<long>(stored_row_offset(image, h - 1 - r)));
  // Unsigned wrap-around: for h = 3 this stores 0xFFFFFFFD, which is -3 read as a signed 32-bit
  // value.
  set_u32(flipped, 22, 0u - h);
  return flipped;
}

// A file laid out as other tools write them: an info header of `header_size`
// bytes (its tail filled with 0xEE), the first `entries` colour-table entries
// (colours used = entries, 0 meaning the full table), then `gap` bytes of
// 0xDD, then the rows; the pixel offset points at the rows.
bytes with_layout(const bitmap& image, std::uint32_t header_size, std::uint32_t entries,
                  std::uint32_t gap) {
  const bytes plain = encode_bmp(image);
  const std::uint32_t n = color_count(image.bit_count);
  const std::uint32_t stored = entries == 0 ? n : entries;
  // Keeps the 14-byte file header and the 40-byte info header; header_size must be at least 40 or
  // the next insert count wraps around.
  bytes file(plain.begin(), plain.begin() + 54);
  file.insert(file.end(), header_size - 40, 0xEE);
  // Only `stored` entries are copied, so a short table ends the file's colour data early.
  file.insert(file.end(), plain.begin() + 54, plain.begin() + 54 + 4 * stored);
  file.insert(file.end(), gap, 0xDD);
  // Everything written so far sits in front of the rows. Example: 8-bit, header 108, 5 colours,
  // gap 6 gives 54 + 68 + 20 + 6 = 148.
  const auto offset = static_cast<std::uint32_t>(file.size());
  file.insert(file.end(), plain.begin() + static_cast<long>(pixel_start(image.bit_count)),
              plain.end());
  // Size, pixel offset, header size and colours used are patched last because each depends on the
  // new layout.
  set_u32(file, 2, static_cast<std::uint32_t>(file.size()));
  set_u32(file, 10, offset);
  set_u32(file, 14, header_size);
  set_u32(file, 46, entries);
  return file;
}

// ---------------------------------------------------------------- reader

TEST(BmpReader, DecodesRowsBottomFirstAndSkipsPadding) {
  struct shape {
    const char* name;
    std::uint16_t bits;
    std::vector<std::string> art;
    std::uint64_t stride;
  };
  // Strides round the packed row up to 4 bytes: 8-bit width 5 needs 5 bytes and stores 8; 4-bit
  // width 9 needs 5 bytes and stores 8.
  const shape cases[] = {
      {"8-bit width 5", 8, {"01234", "56789", "abcde"}, 8},
      {"8-bit width 4, no padding", 8, {"0123", "4567"}, 4},
      {"8-bit width 1", 8, {"7", "8", "9"}, 4},
      {"4-bit width 9", 4, {"012345678", "9abcdef01", "fedcba987"}, 8},
      {"4-bit width 8, no padding", 4, {"01234567", "89abcdef"}, 4},
      {"4-bit width 1", 4, {"f", "1"}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr source = make_bitmap(c.bits, c.art);
    const std::uint32_t w = source->width;
    ASSERT_EQ(bmp_row_stride(w, c.bits), c.stride);
    bytes file = encode_bmp(*source);
    // Fill every padding bit with ones: the reader must never take them.
    for (std::uint32_t r = 0; r < source->height; ++r) {
      const std::size_t row = stored_row_offset(*source, r);
      // Bytes carrying pixels: one per pixel at 8 bits, two pixels per byte at 4 bits, e.g. width
      // 9 uses (9 + 1) / 2 = 5.
      const std::size_t used = c.bits == 8 ? w : (w + 1) / 2;
      for (std::size_t i = used; i < c.stride; ++i) file[row + i] = 0xFF;
      // With an odd 4-bit width, the low nibble of the last used byte is padding too, so it is set
      // to ones as well.
      if (c.bits == 4 && w % 2 == 1) file[row + w / 2] |= 0x0F;
    }
    capture out;
    bitmap_ptr image = read_bytes(file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, w);
    EXPECT_EQ(image->height, source->height);
    EXPECT_EQ(image->bit_count, c.bits);
    EXPECT_EQ(art_of(*image), c.art);
    // The table must come back unchanged besides the pixels.
    EXPECT_TRUE(same_palette(palette_of(*image), palette_of(*source)));
    EXPECT_EQ(out.console(), "");
  }
}

TEST(BmpReader, HighNibbleIsTheLeftPixelAndTableEntriesAreSwapped) {
  bitmap_ptr source = make_bitmap(4, {"00"});
  bytes file = encode_bmp(*source);
  // 0x3A puts 3 in the high nibble and 10 in the low nibble; the expected rows show the high
  // nibble is the left pixel.
  file[pixel_start(4)] = 0x3A;
  // Entry 5 starts at 54 + 20 = 74; the file stores it blue, green, red, reserved.
  const std::size_t entry5 = 54 + 4 * 5;
  file[entry5 + 0] = 10;  // blue
  file[entry5 + 1] = 20;  // green
  file[entry5 + 2] = 30;  // red
  file[entry5 + 3] = 7;   // reserved
  bitmap_ptr image = read_bytes(file);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->rows[0][0], 3);
  EXPECT_EQ(image->rows[0][1], 10);
  const color_entry e = image->colors.entries[5];
  EXPECT_EQ(e.red, 30);
  EXPECT_EQ(e.green, 20);
  EXPECT_EQ(e.blue, 10);
  EXPECT_EQ(e.reserved, 7);
}

TEST(BmpReader, EveryHeaderFieldLandsInItsRecordFieldFromAnyStreamPosition) {
  bitmap_ptr source = make_bitmap(8, {"012", "345"});
  bytes file = encode_bmp(*source);
  // Every header field below is set to a distinct pattern so that any field read from the wrong
  // offset shows up.
  file[0] = 'X';  // a signature other than "BM" is read like any other
  file[1] = 'Y';
  set_u32(file, 2, 0x11121314);
  set_u16(file, 6, 0x2122);
  set_u16(file, 8, 0x3132);
  set_u32(file, 10, 0x41424344);  // pointing past the end: rows follow the table
  set_u32(file, 14, 0x51525354);  // an unknown header size: table at 54
  set_u16(file, 26, 0x6162);
  set_u32(file, 34, 0x71727374);
  set_u32(file, 38, 0x81828384);
  set_u32(file, 42, 0x91929394);
  set_u32(file, 46, 0xA1A2A3A4);  // more colours than the table holds: all 256
  set_u32(file, 50, 0xB1B2B3B4);
  // Starting at 0, at 700 inside the file, and at the end with the end-of-file flag set: each read
  // must still decode the whole file from its first byte.
  for (long position : {0L, 700L, static_cast<long>(file.size())}) {
    SCOPED_TRACE(position);
    temp_stream stream(file);
    std::fseek(stream.get(), position, SEEK_SET);
    if (position == static_cast<long>(file.size())) std::fgetc(stream.get());  // sets end-of-file
    bitmap_read read = read_bitmap_file(stream.get());
    const bitmap_ptr& image = read.image;
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(read.bmp.has_value());
    const bmp_fields& header = *read.bmp;
    EXPECT_EQ(header.signature, 'X' | ('Y' << 8));
    EXPECT_EQ(header.file_size, 0x11121314u);
    EXPECT_EQ(header.reserved1, 0x2122u);
    EXPECT_EQ(header.reserved2, 0x3132u);
    EXPECT_EQ(header.data_offset, 0x41424344u);
    EXPECT_EQ(header.header_size, 0x51525354u);
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_EQ(header.planes, 0x6162u);
    EXPECT_EQ(image->bit_count, 8u);
    // The encoded file keeps compression 0; only the fields patched above are changed.
    EXPECT_EQ(header.compression, 0u);
    EXPECT_EQ(header.image_size, 0x71727374u);
    EXPECT_EQ(header.x_pels_per_meter, 0x81828384u);
    EXPECT_EQ(header.y_pels_per_meter, 0x91929394u);
    EXPECT_EQ(header.colors_used, 0xA1A2A3A4u);
    EXPECT_EQ(header.colors_important, 0xB1B2B3B4u);
    EXPECT_EQ(art_of(*image), (std::vector<std::string>{"012", "345"}));
    EXPECT_TRUE(same_palette(palette_of(*image), palette_of(*source)));
  }
}

TEST(BmpReader, RefusesOtherDepthsBeforeLookingAtCompression) {
  struct header {
    const char* name;
    std::uint16_t bits;
    std::uint32_t compression;
    const char* message;
  };
  // The expected texts are compared byte for byte, including the leading newline and the wording
  // as it stands.
  const char* depth = "\n-E- Bitmap must be have color depth of 8-bit or 4-bit";
  const char* rle = "\n-E- This program does not handle RLE bitmaps (yet!)";
  const header cases[] = {
      {"24-bit", 24, 0, depth},
      {"1-bit", 1, 0, depth},
      {"0 bits", 0, 0, depth},
      {"24-bit and compressed: depth only", 24, 1, depth},
      {"RLE4 in an 8-bit file", 8, 2, rle},
      {"RLE8 in a 4-bit file", 4, 1, rle},
      {"8-bit bit fields", 8, 3, rle},
      {"any other code", 8, 0x80000000u, rle},
  };
  bitmap_ptr source = make_bitmap(8, {"01", "23"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bytes file = encode_bmp(*source);
    // Depth and compression are patched together; the 24-bit compressed case expects the depth
    // message, so depth is checked first.
    set_u16(file, 28, c.bits);
    set_u32(file, 30, c.compression);
    capture out;
    alloc_faults::reset();
    bitmap_ptr image = read_bytes(file);
    EXPECT_EQ(image, nullptr);
    // Both refusals happen after the header record is allocated but before the colour table is.
    EXPECT_EQ(alloc_faults::calls(), 1u);  // the record only, released again
    EXPECT_EQ(out.console(), c.message);
    EXPECT_EQ(out.log(), c.message);
  }
}

TEST(BmpReader, ImagesWithoutPixelsReadNoPixelData) {
  struct empty {
    const char* name;
    std::uint16_t bits;
    std::uint32_t width, height;
  };
  // The two limits are the largest dimension the reader accepts when the other one is zero; one
  // more is refused in the huge-dimension test.
  const empty cases[] = {
      {"8-bit width 0", 8, 0, 3},
      {"4-bit height 0", 4, 5, 0},
      {"8-bit 0 x 0", 8, 0, 0},
      {"width 0, most rows allowed", 8, 0, bmp_max_rows_without_pixels},
      {"height 0, most columns allowed", 4, bmp_max_columns_without_pixels, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr source = test::make_filled(c.bits, c.width, c.height, 0);
    const bytes file = encode_bmp(*source);
    // With no pixels, the encoded file is only headers plus table, so the reader must not expect
    // any row bytes.
    ASSERT_EQ(file.size(), pixel_start(c.bits));  // the file ends behind its table
    capture out;
    bitmap_ptr image = read_bytes(file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    // A row array exists even when there are no rows or the rows are empty.
    EXPECT_NE(image->rows, nullptr);
    EXPECT_TRUE(same_palette(palette_of(*image), palette_of(*source)));
    EXPECT_EQ(out.console(), "");
  }
}

TEST(BmpReader, BytesAShortFileLacksReadAsZero) {
  // A 4-bit file of height 0 needs no pixels, so it is accepted even when it
  // ends inside its colour table: entry 3 is cut after its blue byte.
  bitmap_ptr source = make_bitmap(4, {});
  bytes file = encode_bmp(*source);
  // Keeps 54 + 12 + 1 = 67 bytes: entries 0 to 2 whole and entry 3 only up to its blue byte.
  file.resize(54 + 4 * 3 + 1);
  bitmap_ptr image = read_bytes(file);
  ASSERT_NE(image, nullptr);
  const auto expected = palette_of(*source);
  std::vector<color_entry> palette = palette_of(*image);
  EXPECT_TRUE(same_palette({palette.begin(), palette.begin() + 3},
                           {expected.begin(), expected.begin() + 3}));
  EXPECT_EQ(palette[3].blue, expected[3].blue);
  EXPECT_EQ(palette[3].green, 0);
  EXPECT_EQ(palette[3].red, 0);
  // Entries 4 to 15 are not in the file at all and come back as zero.
  for (std::uint32_t i = 4; i < 16; ++i) EXPECT_EQ(palette[i].red | palette[i].green | palette[i].blue, 0);
}

// Cutting files short. The reader reads the rows as 4-byte groups in file
// order and reports the group after the first one the file lacks in full; a
// file that ends inside the last group, or right before it, is accepted with
// the missing pixels 0. It must find this out before allocating any row.
TEST(BmpReader, ShortFileNamesTheGroupAfterTheFirstShortRead) {
  // Width 9 at 8 bits stores 12 bytes a row, so three rows make groups 0 to 8, file bytes 0 to 35.
  const std::vector<std::string> art8 = {"123456789", "abcdefghi", "jklmnopqr"};  // 3 groups a row
  const std::vector<std::string> art4 = {"123456789", "abcdef123"};               // 2 groups a row
  struct cut {
    const char* name;
    std::uint16_t bits;
    bool top_down;
    std::uint32_t gap;      // bytes between table and rows
    long keep;              // bytes kept from the pixel start (negative: before it)
    int row, pixel;         // expected message, or row -1: accepted
    int zeroed_row;         // accepted: the row whose column 8 was not in the file (-1: none)
  };
  // Worked example for the 8-bit rows: keeping 27 bytes leaves groups 0 to 5 whole and group 6
  // partial, so group 7 is named, which is byte 4 of file row 2, the top image row, giving Row=0,
  // Pixel=4. A cut before the pixel start names group 0 (Row=2, Pixel=0). For 4-bit, Pixel counts
  // pixels, two per byte, so byte 4 gives Pixel=8.
  const cut cases[] = {
      {"8-bit: no pixel bytes", 8, false, 0, 0, 2, 4, -1},
      {"8-bit: 3 bytes of group 0", 8, false, 0, 3, 2, 4, -1},
      {"8-bit: group 0 whole", 8, false, 0, 4, 2, 8, -1},
      {"8-bit: inside the last group of the bottom row", 8, false, 0, 11, 1, 0, -1},
      {"8-bit: bottom row whole", 8, false, 0, 12, 1, 4, -1},
      {"8-bit: inside group 6", 8, false, 0, 27, 0, 4, -1},
      {"8-bit: inside the second-last group", 8, false, 0, 31, 0, 8, -1},
      {"8-bit: right before the last group", 8, false, 0, 32, -1, -1, 0},
      {"8-bit: inside the last group", 8, false, 0, 33, -1, -1, -1},
      {"8-bit: one padding byte short", 8, false, 0, 35, -1, -1, -1},
      {"8-bit: inside the colour table", 8, false, 0, -400, 2, 0, -1},
      {"8-bit: inside the info header", 8, false, 0, 30 - 1078, 2, 0, -1},
      // An offset at the file's end is not inside the file: the rows start
      // after the table, where the gap's 20 bytes make five groups.
      {"8-bit with a gap: no pixel bytes, the offset is the file's end", 8, false, 20, 0, 0, 0, -1},
      {"8-bit with a gap: group 0 whole", 8, false, 20, 4, 2, 8, -1},
      {"8-bit top-down: no pixel bytes", 8, true, 0, 0, 0, 4, -1},
      {"8-bit top-down: inside the third row", 8, true, 0, 24 + 1, 2, 4, -1},
      {"8-bit top-down: right before the last group", 8, true, 0, 32, -1, -1, 2},
      {"4-bit: group 0 whole", 4, false, 0, 4, 0, 0, -1},
      {"4-bit: inside the second-last group", 4, false, 0, 11, 0, 8, -1},
      {"4-bit: right before the last group", 4, false, 0, 12, -1, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr source = make_bitmap(c.bits, c.bits == 8 ? art8 : art4);
    bytes file = c.top_down ? as_top_down(*source) : encode_bmp(*source);
    if (c.gap > 0) file = with_layout(*source, 40, 0, c.gap);
    // The rows are the file's last bytes in every layout used here, so their start is the size
    // minus height times stride, even with a gap.
    const long start = static_cast<long>(file.size() - source->height *
                                                           bmp_row_stride(source->width, c.bits));
    // A negative keep cuts the file before the pixel start.
    file.resize(static_cast<std::size_t>(start + c.keep));
    capture out;
    alloc_faults::reset();
    bitmap_ptr image = read_bytes(file);
    if (c.row < 0) {
      ASSERT_NE(image, nullptr);
      std::vector<std::string> expected = c.bits == 8 ? art8 : art4;
      // Column 8 is the last group's only pixel, so the accepted cut right before that group
      // leaves one zero in the row stored last.
      if (c.zeroed_row >= 0) expected[static_cast<std::size_t>(c.zeroed_row)][8] = '0';
      EXPECT_EQ(art_of(*image), expected);
      EXPECT_EQ(out.console(), "");
    } else {
      EXPECT_EQ(image, nullptr);
      // The short file must be found before any row storage: only the record and the colour table
      // are allocated.
      EXPECT_EQ(alloc_faults::calls(), 2u);  // record and colour table: no row storage
      const std::string message = "\n-E- End of file reached, Row=" + std::to_string(c.row) +
                                  ", Pixel=" + std::to_string(c.pixel);
      EXPECT_EQ(out.console(), message);
      EXPECT_EQ(out.log(), message);
    }
  }
}

TEST(BmpReader, FileEndingBehindItsTableNamesRowZeroPixelZero) {
  bitmap_ptr source = make_bitmap(8, {"0123", "4567"});
  bytes file = encode_bmp(*source);
  // Width 4 gives one 4-byte group a row. No group is present, so group 1 is named: file row 1,
  // which is the top image row 0, pixel 0.
  file.resize(pixel_start(8));
  capture out;
  EXPECT_EQ(read_bytes(file), nullptr);
  EXPECT_EQ(out.console(), "\n-E- End of file reached, Row=0, Pixel=0");
  EXPECT_EQ(out.log(), "\n-E- End of file reached, Row=0, Pixel=0");
}

TEST(BmpReader, HugeDimensionsInASmallFileFailBeforeAnyRowIsAllocated) {
  struct claim {
    const char* name;
    std::uint32_t width, stored_height;
    std::size_t size;  // bytes of the file kept
    const char* message;
    std::uint64_t allocations;
  };
  const claim cases[] = {
      {"100-byte file of 60000 x 60000", 60000, 60000, 100,
       "\n-E- End of file reached, Row=59999, Pixel=0", 2},
      {"60000 x 60000 with 100 pixel bytes", 60000, 60000, 1078 + 100,
       "\n-E- End of file reached, Row=59999, Pixel=104", 2},
      {"widest rows", 0xFFFFFFFFu, 1, 1078, "\n-E- End of file reached, Row=0, Pixel=4", 2},
      {"most rows", 5, 0x7FFFFFFFu, 1078 + 8, "\n-E- End of file reached, Row=2147483645, Pixel=4", 2},
      {"top-down 2^31 rows", 5, 0x80000000u, 1078, "\n-E- End of file reached, Row=0, Pixel=4", 2},
      {"width 0, one row too many", 0, bmp_max_rows_without_pixels + 1, 1078,
       "\n-E- NULL pointer returned for pixel row array", 2},
      {"width 0, top-down 2^31 rows", 0, 0x80000000u, 1078,
       "\n-E- NULL pointer returned for pixel row array", 2},
      // Found by fuzzing: a header-only file claiming 2^30 columns and no
      // rows was accepted, and joining it to any frame asked for rows of a
      // gigabyte each.
      {"height 0, one column too many", bmp_max_columns_without_pixels + 1, 0, 1078,
       "\n-E- NULL pointer returned for pixel row array", 2},
      {"height 0, 2^30 + 5 columns", 0x40000005u, 0, 1078,
       "\n-E- NULL pointer returned for pixel row array", 2},
  };
  bitmap_ptr source = make_bitmap(8, {"0"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bytes file = encode_bmp(*source);
    set_u32(file, 18, c.width);
    set_u32(file, 22, c.stored_height);
    // Shrinks the encoded file, or pads it with 0x42 when the kept size is larger than the 1082
    // bytes encoded.
    file.resize(c.size, 0x42);
    capture out;
    alloc_faults::reset();
    bitmap_ptr image = read_bytes(file);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(alloc_faults::calls(), c.allocations);
    EXPECT_EQ(out.console(), c.message);
    EXPECT_EQ(out.log(), c.message);
  }
}

TEST(BmpReader, TopDownFilesStoreTheTopRowFirst) {
  struct image_case {
    std::uint16_t bits;
    std::vector<std::string> art;
  };
  const image_case cases[] = {
      {8, {"01234", "56789", "abcde"}},
      {4, {"012345678", "9abcdef01"}},
      {8, {"7"}},  // stored height 0xFFFFFFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.art[0]);
    bitmap_ptr source = make_bitmap(c.bits, c.art);
    const bytes file = as_top_down(*source);
    capture out;
    bitmap_ptr image = read_bytes(file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->height, c.art.size());
    EXPECT_EQ(art_of(*image), c.art);
    // Written back, it is an ordinary bottom-up file.
    EXPECT_EQ(write_bytes(*image), encode_bmp(*source));
  }
}

TEST(BmpReader, TakesShortTablesLongerHeadersAndThePixelOffsetIntoAccount) {
  struct layout {
    const char* name;
    std::uint32_t header_size;
    std::uint32_t colors_used;  // 0: full table stored
    std::uint32_t gap;
  };
  const layout cases[] = {
      {"colours used 0", 40, 0, 0},
      {"3 colours, rows right behind", 40, 3, 0},
      {"header 52, 7 colours", 52, 7, 0},
      {"header 56 with a gap", 56, 0, 12},
      {"header 108, 5 colours and a gap", 108, 5, 6},
      {"header 124, full table", 124, 0, 0},
      {"header 124, 255 colours (all 16 of a 4-bit table)", 124, 255, 0},
  };
  for (std::uint16_t bits : {8, 4}) {
    for (const auto& c : cases) {
      const std::uint32_t n = color_count(bits);
      // Clips to the table's size: 255 colours of a 4-bit table means 16, while 8-bit keeps 255.
      const std::uint32_t used = std::min(c.colors_used, n);  // 255 of 16 is the full table
      SCOPED_TRACE(std::string(c.name) + (bits == 8 ? ", 8-bit" : ", 4-bit"));
      bitmap_ptr source = make_bitmap_by(bits, 7, 3, [&](std::uint32_t x, std::uint32_t y) {
        // Pixel values stay below the number of stored colours, so every pixel refers to an entry
        // that is in the file.
        return (x * 5 + y * 3) % (used == 0 ? n : used);
      });
      bytes file = with_layout(*source, c.header_size, used, c.gap);
      // Only when clipped: the file then states the larger count, e.g. 255 for a 4-bit table, and
      // the reader must still take 16 entries.
      if (c.colors_used > n) set_u32(file, 46, c.colors_used);
      capture out;
      bmp_fields header;
      bitmap_ptr image = read_bytes(file, &header);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(pixels_of(*image), pixels_of(*source));
      std::vector<color_entry> expected = palette_of(*source);
      const std::uint32_t held = used == 0 ? n : used;
      // Entries the file does not store read as all-zero.
      std::fill(expected.begin() + held, expected.end(), color_entry{0, 0, 0, 0});
      EXPECT_TRUE(same_palette(palette_of(*image), expected));
      // The record reports the pixel offset as stored, even when the reader places the rows by it.
      EXPECT_EQ(header.data_offset, get_u32(file, 10));
      EXPECT_EQ(header.header_size, c.header_size);
      EXPECT_EQ(out.console(), "");
    }
  }
}

TEST(BmpReader, PixelOffsetOutsideTheFileOrInsideTheTableIsIgnored) {
  bitmap_ptr source = make_bitmap(8, {"0120", "2102"});
  struct offset_case {
    const char* name;
    std::uint32_t data_offset;
  };
  // 3 entries take 12 bytes, so the rows start at 54 + 12 = 66.
  const bytes plain = with_layout(*source, 40, 3, 0);  // rows start at 66
  const offset_case cases[] = {
      {"before the end of the table", 60},
      {"zero", 0},
      {"past the end of the file", static_cast<std::uint32_t>(plain.size() + 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bytes file = plain;
    set_u32(file, 10, c.data_offset);
    bitmap_ptr image = read_bytes(file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(art_of(*image), (std::vector<std::string>{"0120", "2102"}));
  }
}

TEST(BmpReader, EveryAllocationFailureReleasesAllAndSaysWhich) {
  // Three rows of 1500 bytes: rows 1 and 2 fail after 1 kb and 2 kb.
  bitmap_ptr source = test::make_filled(8, 1500, 3, 9);
  const bytes file = encode_bmp(*source);
  // Messages are indexed by the failing allocation: 1 record, 2 colour table, 3 row array, 4 to 6
  // rows. The kb figure is row bytes already allocated divided by 1024 and rounded down: 1500
  // gives 1, 3000 gives 2.
  const char* messages[] = {
      "\n-E- Could not allocate memory for bitmap structure",
      "\n-E- NULL color info",
      "\n-E- NULL pointer returned for pixel row array",
      "\n-E- NULL pointer returned for row 0\n    0 kb allocated before NULL",
      "\n-E- NULL pointer returned for row 1\n    1 kb allocated before NULL",
      "\n-E- NULL pointer returned for row 2\n    2 kb allocated before NULL",
  };
  // alloc_faults::fail_at(k) makes the k-th allocation fail; the call count shows the reader stops
  // at that call.
  for (std::uint64_t k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    capture out;
    alloc_faults::fail_at(k);
    bitmap_ptr image = read_bytes(file);
    const std::uint64_t calls = alloc_faults::calls();
    // Reset before the checks so that a failed expectation cannot leave a fault armed for later
    // reads.
    alloc_faults::reset();
    EXPECT_EQ(image, nullptr);  // anything left allocated shows as a leak in the sanitizer build
    EXPECT_EQ(calls, k);
    EXPECT_EQ(out.console(), messages[k - 1]);
    EXPECT_EQ(out.log(), messages[k - 1]);
  }
  alloc_faults::reset();
  bitmap_ptr image = read_bytes(file);
  EXPECT_NE(image, nullptr);
  // A full read of three rows takes six allocations, one for each message above.
  EXPECT_EQ(alloc_faults::calls(), 6u);
}

TEST(BmpReader, MessagesGoToTheConsoleAloneWhileTheLogIsClosed) {
  bitmap_ptr source = make_bitmap(8, {"0123", "4567"});
  bytes file = encode_bmp(*source);
  file.resize(pixel_start(8));
  // The false argument keeps the log closed; only the console is checked because the message must
  // still reach it.
  capture out(false);
  EXPECT_EQ(read_bytes(file), nullptr);
  EXPECT_EQ(out.console(), "\n-E- End of file reached, Row=0, Pixel=0");
}

// ---------------------------------------------------------------- writer

TEST(BmpWriter, SizesOffsetsAndRowsFollowTheDepthAndWidth) {
  struct shape {
    const char* name;
    std::uint16_t bits;
    std::uint32_t width, height;
    std::uint32_t file_size;
    std::uint32_t row_bytes;
  };
  // Sizes are the table end plus height times stride, e.g. 8-bit 1 x 3: 1078 + 3 * 4 = 1090; 4-bit
  // 5 x 1: 3 bytes padded to 4, 118 + 4 = 122.
  const shape cases[] = {
      {"8-bit 1 x 3", 8, 1, 3, 1090, 4},
      {"8-bit width 6", 8, 6, 2, 1078 + 16, 8},
      {"8-bit width 8", 8, 8, 1, 1078 + 8, 8},
      {"4-bit 5 x 1", 4, 5, 1, 122, 4},
      {"4-bit width 8", 4, 8, 2, 118 + 8, 4},
      {"4-bit width 9", 4, 9, 2, 118 + 16, 8},
      {"8-bit height 0", 8, 5, 0, 1078, 8},
      {"4-bit height 0", 4, 5, 0, 118, 4},
      {"8-bit width 0", 8, 0, 2, 1078, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t n = color_count(c.bits);
    bitmap_ptr image = make_bitmap_by(c.bits, c.width, c.height, [&](std::uint32_t x, std::uint32_t y) {
      // Values cycle through the table, so every pixel is a valid index.
      return (x * 7 + y * 3 + 1) % n;
    });
    ASSERT_EQ(bmp_row_stride(c.width, c.bits), c.row_bytes);
    capture out;
    const bytes file = write_bytes(*image);
    EXPECT_EQ(file.size(), c.file_size);
    EXPECT_EQ(get_u32(file, 2), c.file_size);
    // The pixel offset is the table's end: 1078 for 8-bit, 118 for 4-bit.
    EXPECT_EQ(get_u32(file, 10), 54 + 4 * n);
    // Byte for byte what the independent encoder makes of the record.
    EXPECT_EQ(file, encode_bmp(*image));
    EXPECT_EQ(out.console(), "");
  }
}

TEST(BmpWriter, RowsAreBottomFirstWithZeroPadding) {
  bitmap_ptr tall = make_bitmap(8, {"1", "2", "3"});
  const bytes file8 = write_bytes(*tall);
  const bytes rows8(file8.begin() + 1078, file8.end());
  // The bottom row "3" is stored first; each 1-byte row is padded to 4 with zeros.
  EXPECT_EQ(rows8, (bytes{3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));

  bitmap_ptr wide = make_bitmap(4, {"12345"});
  const bytes file4 = write_bytes(*wide);
  // Pixels pair into bytes left pixel high: 1,2 give 0x12, 3,4 give 0x34, and the odd 5 gives 0x50
  // with a zero low nibble, then one zero byte of padding.
  EXPECT_EQ(bytes(file4.begin() + 118, file4.end()), (bytes{0x12, 0x34, 0x50, 0x00}));

  // Only the low four bits of a 4-bit pixel are stored.
  wide->rows[0][0] = 0xF1;
  const bytes masked = write_bytes(*wide);
  EXPECT_EQ(masked[118], 0x12);
}

TEST(BmpWriter, ComputesOrFixesEveryFieldButSignatureAndCompression) {
  bitmap_ptr image = make_bitmap(4, {"0123", "4567"});
  bmp_fields echo;
  // Every field is set to a value the writer should not use, except where it keeps the record's
  // value.
  echo.signature = 'Q' | ('Z' << 8);
  echo.reserved1 = 0xAAAA;
  echo.reserved2 = 0xBBBB;
  echo.file_size = 1;
  echo.data_offset = 2;
  echo.planes = 3;
  echo.header_size = 124;
  echo.image_size = 4;
  echo.x_pels_per_meter = 5;
  echo.y_pels_per_meter = 6;
  echo.colors_used = 7;
  echo.colors_important = 8;
  temp_stream stream;
  // Text already in the stream; the checks below find the header at offset 0, so the writer writes
  // over what is there.
  std::fputs("this text stands where the header goes", stream.get());
  EXPECT_TRUE(write_bitmap_file(*image, echo, stream.get()).ok());
  const bytes file = stream.contents();
  EXPECT_EQ(file[0], 'Q');
  EXPECT_EQ(file[1], 'Z');
  // 4 x 2 at 4 bits: 2 bytes a row padded to 4, so 118 + 2 * 4 = 126.
  EXPECT_EQ(get_u32(file, 2), 118u + 8);
  EXPECT_EQ(get_u16(file, 6), 0u);
  EXPECT_EQ(get_u16(file, 8), 0u);
  EXPECT_EQ(get_u32(file, 10), 118u);
  EXPECT_EQ(get_u32(file, 14), 40u);
  EXPECT_EQ(get_u32(file, 18), 4u);
  EXPECT_EQ(get_u32(file, 22), 2u);
  EXPECT_EQ(get_u16(file, 26), 1u);
  EXPECT_EQ(get_u16(file, 28), 4u);
  EXPECT_EQ(get_u32(file, 30), 0u);
  EXPECT_EQ(get_u32(file, 34), 0u);
  EXPECT_EQ(get_u32(file, 38), 0u);
  EXPECT_EQ(get_u32(file, 42), 0u);
  // Colours used and important are both written as the full table, 16, whatever the record held.
  EXPECT_EQ(get_u32(file, 46), 16u);
  EXPECT_EQ(get_u32(file, 50), 16u);
  // The colour table goes out blue, green, red, reserved.
  const color_entry c = image->colors.entries[9];
  EXPECT_EQ(bytes(file.begin() + 54 + 36, file.begin() + 54 + 40),
            (bytes{c.blue, c.green, c.red, c.reserved}));

  echo.compression = 2;  // never returned by the reader; written back as it is
  temp_stream again;
  EXPECT_TRUE(write_bitmap_file(*image, echo, again.get()).ok());
  EXPECT_EQ(get_u32(again.contents(), 30), 2u);
}

TEST(BmpWriter, OtherDepthsGetHeadersAndASixteenEntryTableOnly) {
  for (std::uint32_t height : {0u, 2u}) {
    SCOPED_TRACE(height);
    // A 24-bit image of width 3, with or without rows, to see what the writer does with a depth it
    // cannot store.
    bitmap_ptr image = test::make_filled(24, 3, height, 1);
    capture out;
    // Height 0 gives no rows to write, so there is no fault; height 2 gives bmp_write_depth.
    const bytes file =
        write_bytes(*image, height == 0 ? codec_fault::none : codec_fault::bmp_write_depth);
    // Only the headers and a 16-entry table (64 bytes) are written, without pixel rows, whatever
    // the height.
    EXPECT_EQ(file.size(), 54u + 64);
    EXPECT_EQ(get_u16(file, 28), 24u);
    EXPECT_EQ(get_u32(file, 46), 16u);
    EXPECT_EQ(get_u32(file, 2), 118u + height * 4);  // the pixel bytes it would have had
    EXPECT_EQ(out.console(), "");
  }
  // The message this fault prints, compared as written.
  EXPECT_EQ(test::codec_message(codec_failure(codec_fault::bmp_write_depth)),
            "\n-E- The program can only read 8-bit or 4-bit BMP files");
}

TEST(BmpWriter, RowsLongerThanOnePackingChunkAndImagesFromNoBmpFile) {
  // 4-bit rows of 40001 pixels pack to 20001 bytes each.
  bitmap_ptr image = make_bitmap_by(4, 40001, 3, [](std::uint32_t x, std::uint32_t y) {
    return (x * 5 + y) % 16;
  });
  EXPECT_EQ(write_bytes(*image), test::encode_bmp(*image));
  // Without header values the writer gives what it writes for its own
  // files, as it does with the defaults.
  const bytes file = write_bytes(*image);
  temp_stream defaults;
  // A value-initialized record must give the same bytes as the call without one.
  EXPECT_TRUE(write_bitmap_file(*image, bmp_fields{}, defaults.get()).ok());
  EXPECT_EQ(defaults.contents(), file);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  // The default file has signature "BM" and no compression.
  EXPECT_EQ(get_u32(file, 30), 0u);
  EXPECT_EQ(file, test::encode_bmp(*image));
}

TEST(BmpRoundTrip, WriteThenReadGivesTheSameImage) {
  struct image_case {
    const char* name;
    std::uint16_t bits;
    std::uint32_t width, height;
  };
  // With width 256, x + y * 4 + 2 covers all 256 values in each row.
  const image_case cases[] = {
      {"8-bit 13 x 5, every fourth value", 8, 13, 5},
      {"8-bit 256 x 2, all values", 8, 256, 2},
      {"4-bit 9 x 4", 4, 9, 4},
      {"4-bit 16 x 1", 4, 16, 1},
      {"4-bit 1 x 1", 4, 1, 1},
      {"8-bit 7 x 0", 8, 7, 0},
      {"4-bit 0 x 2", 4, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t n = color_count(c.bits);
    bitmap_ptr image = make_bitmap_by(c.bits, c.width, c.height, [&](std::uint32_t x, std::uint32_t y) {
      // The 4-bit pixel formula steps by 3 along a row, so neighbouring pixels differ in both
      // nibbles.
      return (x * (c.bits == 8 ? 1 : 3) + y * 4 + 2) % n;
    });
    // A distinct last entry, with reserved 4, shows that the table end and the reserved byte both
    // survive.
    image->colors.entries[n - 1] = color_entry{1, 2, 3, 4};
    bitmap_ptr back = read_bytes(write_bytes(*image));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, c.width);
    EXPECT_EQ(back->height, c.height);
    EXPECT_EQ(back->bit_count, c.bits);
    EXPECT_TRUE(same_palette(palette_of(*back), palette_of(*image)));
    EXPECT_EQ(pixels_of(*back), pixels_of(*image));
  }
}

}  // namespace
}  // namespace brinzel

namespace brinzel {
namespace {

// Hand-built RLE streams, each escape code in turn; rows are listed top
// first, the stream stores the bottom row first.
TEST(BmpRle, StreamsDecodeWithEveryEscapeCode) {
  struct rle_case {
    const char* name;
    std::uint16_t bits;
    std::uint32_t width;
    std::vector<std::uint8_t> stream;
    std::vector<std::string> art;
  };
  // Worked example for the first case: {3,1} and {2,2} give "11122" on the bottom row, {0,0} ends
  // the line, {5,4} gives "44444", {0,3,1,2,3,0} is an absolute run of three with one padding
  // byte, and {0,1} ends the bitmap.
  const rle_case cases[] = {
      {"RLE8 runs, end of line, absolute run with padding", 8, 5,
       {3, 1, 2, 2, 0, 0, 5, 4, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1},
       {"12300", "44444", "11122"}},
      {"RLE8 delta", 8, 5, {1, 7, 0, 2, 2, 1, 1, 8, 0, 1}, {"00000", "00080", "70000"}},
      {"RLE8 run past the width is dropped, not continued", 8, 5, {7, 9, 0, 0, 0, 1},
       {"00000", "00000", "99999"}},
      {"RLE8 absolute run past the width", 8, 5, {0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 2, 3, 0, 1},
       {"00000", "33000", "12345"}},
      {"RLE8 early end of bitmap", 8, 5, {2, 5, 0, 1}, {"00000", "00000", "55000"}},
      {"RLE8 delta to the end of a row", 8, 5, {0, 2, 5, 0, 1, 3, 0, 0, 1, 4, 0, 1},
       {"00000", "40000", "00000"}},
      {"RLE8 end of line past the top", 8, 5, {0, 0, 0, 0, 0, 0, 1, 5, 0, 1},
       {"00000", "00000", "00000"}},
      {"RLE4 runs alternate nibbles; odd absolute run padded", 4, 5,
       {5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 1}, {"", "34567", "12121"}},
      {"RLE4 delta", 4, 5, {1, 0x90, 0, 2, 1, 1, 2, 0xAB, 0, 1}, {"", "00ab0", "90000"}},
      {"RLE4 absolute run of 3 in two bytes", 4, 5, {0, 3, 0x12, 0x30, 0, 1}, {"", "00000", "12300"}},
      {"RLE4 run past the width", 4, 5, {9, 0xCD, 0, 1}, {"", "00000", "cdcdc"}},
  };
  for (const rle_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> art = c.art;
    // These cases list an empty top row to mark them as two rows high, and it is dropped here
    // before the file is built.
    if (art.front().empty()) art.erase(art.begin());  // the RLE4 cases are two rows high
    const bytes file = test::rle_bmp(c.bits, c.width, static_cast<std::uint32_t>(art.size()), c.stream);
    capture out;
    bmp_fields header;
    bitmap_ptr image = read_bytes(file, &header);
    ASSERT_NE(image, nullptr) << out.console();
    EXPECT_EQ(out.console(), "");
    EXPECT_EQ(image->bit_count, c.bits);
    EXPECT_EQ(test::art_of(*image), art);
    // The colour table from rle_bmp must equal the one make_filled gives, compared byte for byte
    // over all entries.
    const bitmap_ptr numbered = test::make_filled(c.bits, 1, 1, 0);
    EXPECT_EQ(std::memcmp(image->colors.entries, numbered->colors.entries,
                          color_count(c.bits) * sizeof(color_entry)), 0);
    // Held uncompressed: a BMP written from it is an ordinary one.
    EXPECT_EQ(header.compression, 0u);
    temp_stream stream;
    // Written with the header the reader returned, the file is the same as a fresh plain encoding.
    EXPECT_TRUE(write_bitmap_file(*image, header, stream.get()).ok());
    EXPECT_EQ(stream.contents(), test::encode_bmp(*image));
  }
}

TEST(BmpRle, MalformedStreamsAreRefusedNamingTheRow) {
  struct bad_case {
    const char* name;
    std::uint16_t bits;
    std::uint32_t height;
    std::vector<std::uint8_t> stream;
    std::string message;
  };
  const std::string ended = "\n-E- RLE data ends before the end-of-bitmap code, Row=";
  const std::string outside = "\n-E- RLE delta moves outside the image, Row=";
  // Row counts from the top: the first case ends at the bottom image row 2, and two end-of-line
  // codes leave the cursor on image row 0.
  const bad_case cases[] = {
      {"no end of bitmap", 8, 3, {3, 1}, ended + "2"},
      {"empty stream", 8, 3, {}, ended + "2"},
      {"ends after two lines", 8, 3, {0, 0, 0, 0}, ended + "0"},
      {"cut inside an absolute run", 8, 3, {0, 0, 0, 5, 1, 2}, ended + "1"},
      {"cut inside a delta", 4, 3, {0, 2, 1}, ended + "2"},
      {"cut inside a code", 4, 3, {0, 0, 0}, ended + "1"},
      {"delta past the right edge", 8, 3, {0, 2, 6, 0, 0, 1}, outside + "2"},
      {"delta past the right edge from inside the row", 4, 3, {3, 0x11, 0, 2, 3, 0, 0, 1}, outside + "2"},
      {"delta to the top", 8, 3, {0, 0, 0, 2, 0, 2, 0, 1}, outside + "1"},
      {"top-down RLE", 8, 0xFFFFFFFDu, {0, 1},
       "\n-E- RLE bitmap stored top-down, which the format does not allow"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.name);
    capture out;
    // Each bad stream is wrapped in a 5-pixel-wide file of the case's depth and height.
    EXPECT_EQ(read_bytes(test::rle_bmp(c.bits, 5, c.height, c.stream)), nullptr);
    EXPECT_EQ(out.console(), c.message);
    EXPECT_EQ(out.log(), c.message);
  }
}

// The rows are allocated for the stated size, whatever the stream's length.
TEST(BmpRle, StatedSizeIsAllocatedAndTheStreamMayBeShort) {
  capture out;
  // Only the end-of-bitmap code: the image is 300 x 200 of zeros.
  const bytes file = test::rle_bmp(8, 300, 200, {0, 1});
  bitmap_ptr image = read_bytes(file);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 300u);
  EXPECT_EQ(image->height, 200u);
  EXPECT_EQ(image->rows[199][299], 0);
  alloc_faults::reset();
  // Rows 0 to 149 succeed, so the 154th allocation is the one for row 150.
  alloc_faults::fail_at(3 + 151);  // record, colour table, row table, then row 150
  EXPECT_EQ(read_bytes(file), nullptr);
  alloc_faults::reset();
  // 150 rows of 300 bytes are 45000 bytes, which is 43 kb after division by 1024 and rounding
  // down.
  EXPECT_EQ(out.console(), "\n-E- NULL pointer returned for row 150\n    43 kb allocated before NULL");
}

}  // namespace
}  // namespace brinzel
