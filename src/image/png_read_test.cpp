/*
 * Tests of the PNG reader, run end to end: each test builds a PNG in memory, either with
 * encode_png from a png_picture or chunk by chunk with chunked_png so that single chunks can be
 * damaged, writes it to a temporary stream and reads it through read_image. The checks cover
 * pixels, colour table and alpha, and the exact console and log text that report_codec_failure
 * prints for the file name. capture collects that output for its own scope. alloc_faults counts
 * allocations after reset and can fail the nth with fail_at, so some tests prove that nothing was
 * allocated, or that every failure is reported.
 */
#include "image/png_read.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/codec_messages.h"
#include "image/alloc.h"
#include "image/alloc_faults.h"
#include "image/codecs.h"
#include "support.h"

namespace brinzel {
namespace {

using bytes = std::vector<std::uint8_t>;
using test::capture;
using test::png_picture;
using test::temp_stream;

// Reads the file as the run does: the reader, then its failure's message
// naming the file `name` (which the tests below compare).
bitmap_ptr read_png(const bytes& file, const std::string& name = "f.png") {
  temp_stream stream(file);
  bitmap_read read = read_image(stream.get());
  // The image and the status must agree: a null image exactly when the status is a failure, never
  // a partial image with a failure.
  EXPECT_EQ(read.image == nullptr, !read.status.ok());
  EXPECT_FALSE(read.bmp.has_value());  // no BMP header beside a PNG
  // This is called on success too; the successful cases expect it to print nothing, so their
  // console stays empty.
  report_codec_failure(read.status, name);
  return std::move(read.image);
}

// Pixels (x * 3 + y * 5 + x * y) mod `levels`: every level occurs in a
// picture of 7 x 5 or more.
png_picture pattern(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                    std::uint8_t color_type) {
  png_picture p;
  p.width = width;
  p.height = height;
  p.bit_depth = depth;
  p.color_type = color_type;
  // Depth 8 and 16 both use 256 levels, so every pixel fits a byte; depth 2 gives 4 levels, and
  // pixel (1, 1) is (3 + 5 + 1) % 4 = 1.
  const unsigned levels = depth >= 8 ? 256 : 1u << depth;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      p.pixels.push_back(static_cast<std::uint8_t>((x * 3 + y * 5 + x * y) % levels));
  return p;
}

// The green channel 255 - i differs for each i up to 255, so no two entries are equal. The
// reserved byte is 0, as fill_color_table writes it. Entry 0 is {1, 255, 0}.
std::vector<color_entry> some_colours(std::uint32_t count) {
  std::vector<color_entry> palette;
  for (std::uint32_t i = 0; i < count; ++i)
    palette.push_back({static_cast<std::uint8_t>(i * 7 + 1), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 13), 0});
  return palette;
}

// Compares one byte per pixel, which holds for packed depths only because the reader spreads 1-,
// 2- and 4-bit rows to a byte per pixel.
void expect_pixels(const bitmap& image, const png_picture& p) {
  ASSERT_EQ(image.width, p.width);
  ASSERT_EQ(image.height, p.height);
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x)
      ASSERT_EQ(image.rows[y][x], p.pixels[std::size_t{y} * p.width + x]) << x << "," << y;
}

TEST(PngReader, PaletteAndGreyFilesOfEightBitsOrLessBecomePaletteImages) {
  struct png_case {
    const char* name;
    std::uint8_t depth;
    std::uint8_t color_type;
    std::uint32_t palette_size;  // type 3
    std::vector<std::uint8_t> alpha;
    bool interlaced;
    // The expected depth of the palette image: 4 for PNG depths 1, 2 and 4, and 8 for depth 8, as
    // decode_indexed chooses.
    std::uint16_t bit_count;
  };
  const png_case cases[] = {
      {"palette 1 bit", 1, 3, 2, {}, false, 4},
      {"palette 2 bits, short palette", 2, 3, 3, {}, false, 4},
      {"palette 4 bits", 4, 3, 16, {0, 128}, false, 4},
      {"palette 8 bits, 200 entries", 8, 3, 200, {}, false, 8},
      {"palette 8 bits, full, tRNS", 8, 3, 256, {0, 255, 7}, false, 8},
      {"palette 4 bits, interlaced", 4, 3, 16, {}, true, 4},
      {"palette 1 bit, interlaced", 1, 3, 2, {}, true, 4},
      {"palette 8 bits, interlaced", 8, 3, 256, {}, true, 8},
      {"grey 1 bit", 1, 0, 0, {}, false, 4},
      {"grey 2 bits, tRNS level 1", 2, 0, 0, {1}, false, 4},
      {"grey 4 bits, interlaced", 4, 0, 0, {}, true, 4},
      {"grey 8 bits", 8, 0, 0, {}, false, 8},
  };
  for (const png_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Odd sizes: rows end inside a byte, and interlace passes are uneven.
    png_picture p = pattern(13, 11, c.depth, c.color_type);
    if (c.color_type == 3) {
      p.palette = some_colours(c.palette_size);
      // Keeps every index inside the PLTE. With 3 entries at depth 2, the value 3 becomes 0.
      for (auto& px : p.pixels) px = static_cast<std::uint8_t>(px % c.palette_size);
    }
    p.alpha = c.alpha;
    p.interlaced = c.interlaced;
    capture out;
    bitmap_ptr image = read_png(test::encode_png(p));
    ASSERT_NE(image, nullptr) << out.console();
    EXPECT_EQ(out.console(), "");
    EXPECT_EQ(image->bit_count, c.bit_count);
    expect_pixels(*image, p);
    // Entries past the PLTE, or past the grey levels, must be padding of zeros. A 2-bit grey ramp
    // is 0, 85, 170, 255 (i * 255 / 3).
    const std::uint32_t n = color_count(c.bit_count);
    for (std::uint32_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      color_entry want{0, 0, 0, 0};
      if (c.color_type == 3 && i < c.palette_size) {
        want = p.palette[i];
      } else if (c.color_type == 0 && i < (1u << c.depth)) {
        const auto grey = static_cast<std::uint8_t>(i * 255 / ((1u << c.depth) - 1));
        want = {grey, grey, grey, 0};
      }
      const color_entry& got = image->colors.entries[i];
      EXPECT_EQ((std::vector<int>{got.red, got.green, got.blue, got.reserved}),
                (std::vector<int>{want.red, want.green, want.blue, want.reserved}));
    }
    std::vector<std::uint8_t> transparency = c.alpha;
    // For greyscale the single tRNS value is a level: alpha gets level + 1 entries, all 255 except
    // that level. So {1} becomes {255, 0}. A palette tRNS is kept as stored.
    if (c.color_type == 0 && !c.alpha.empty()) {
      transparency.assign(c.alpha[0] + 1u, 255);
      transparency[c.alpha[0]] = 0;
    }
    EXPECT_EQ(image->colors.alpha, transparency);
  }
}

TEST(PngReader, OtherColourTypesAreRefusedWithAdvice) {
  struct refused_case {
    std::uint8_t depth;
    std::uint8_t color_type;
    const char* kind;
  };
  // 16-bit truecolour is named "truecolour", since kind_without_table looks only at the colour
  // type for truecolour; only greyscale names its depth.
  const refused_case cases[] = {
      {8, 2, "truecolour"},           {16, 2, "truecolour"},
      {8, 6, "truecolour with alpha"}, {8, 4, "greyscale with alpha"},
      {16, 0, "16-bit greyscale"},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.kind);
    const bytes file = test::encode_png(pattern(4, 3, c.depth, c.color_type));
    capture out;
    alloc_faults::reset();
    EXPECT_EQ(read_png(file, "frames/hero 01.png"), nullptr);
    EXPECT_EQ(alloc_faults::calls(), 0u);  // refused before any image storage
    const std::string message = std::string("\n-E- PNG file frames/hero 01.png is ") + c.kind +
                                ", not a palette image"
                                "\n    Make it a palette image of at most 256 colours (see README, "
                                "\"Your own frames\")";
    // The same message must reach both the console and the log.
    EXPECT_EQ(out.console(), message);
    EXPECT_EQ(out.log(), message);
  }
}

// A 40 x 30 8-bit palette PNG built chunk by chunk, so that tests can
// damage any part of it: its pixels, and the chunks in file order.
struct chunked_png {
  png_picture picture;
  // 30 rows of 1 + 40 bytes each, 1230 bytes, ready to compress into IDATs.
  bytes raw;  // the scanlines as stored: filter byte 0, then the row
  bytes header, palette, transparency, end;

  chunked_png() {
    picture = pattern(40, 30, 8, 3);
    picture.palette = some_colours(256);
    picture.alpha = {0, 128, 255};
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      raw.push_back(0);
      raw.insert(raw.end(), picture.pixels.begin() + y * picture.width,
                 picture.pixels.begin() + (y + 1) * picture.width);
    }
    bytes ihdr(13, 0);
    test::set_u32(ihdr, 0, 0x28000000u);  // big-endian 40
    test::set_u32(ihdr, 4, 0x1E000000u);  // big-endian 30
    ihdr[8] = 8;
    ihdr[9] = 3;
    header = test::png_chunk("IHDR", ihdr);
    bytes plte;
    for (const color_entry& c : picture.palette) plte.insert(plte.end(), {c.red, c.green, c.blue});
    palette = test::png_chunk("PLTE", plte);
    transparency = test::png_chunk("tRNS", picture.alpha);
    end = test::png_chunk("IEND", {});
  }

  // The file: the signature, then the chunks.
  static bytes file(const std::vector<bytes>& chunks) {
    bytes out = test::png_signature();
    for (const bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
  }
  static bytes idat(const bytes& data) { return test::png_chunk("IDAT", data); }
  // The last byte of a chunk is the end of its CRC, so flipping its low bit leaves the length,
  // type and data intact and breaks only the checksum.
  static bytes with_bad_crc(bytes chunk) {
    chunk.back() ^= 1;
    return chunk;
  }
};

TEST(PngReader, DamagedFilesAreRefusedNamingTheFile) {
  png_picture p = pattern(40, 30, 8, 3);
  p.palette = some_colours(256);
  const bytes good = test::encode_png(p);
  const std::string prefix = "\n-E- PNG file f.png is damaged or cut short: ";
  struct damaged {
    const char* name;
    bytes file;
    std::string reason;  // libspng's words; empty: not checked
  };
  std::vector<damaged> cases;
  // Cut points: 8 leaves only the signature, 20 ends inside the IHDR data, and 33 (8 + 8 + 13 + 4)
  // ends right after IHDR's CRC, before the PLTE.
  for (std::size_t size : {std::size_t{8}, std::size_t{20}, std::size_t{33}, std::size_t{100},
                           good.size() / 2, good.size() - 20})
    cases.push_back({"cut", bytes(good.begin(), good.begin() + static_cast<long>(size)), ""});
  bytes bad_crc = good;
  bad_crc[bad_crc.size() / 2] ^= 0x55;  // inside the image data
  cases.push_back({"a byte of the image data changed", bad_crc, ""});
  bytes bad_header = good;
  // Byte 24 is the IHDR bit depth, after the signature (8), the length and type (8), and the width
  // and height (8).
  bad_header[24] = 3;  // bit depth 3
  test::fix_png_crc(bad_header, 8);
  cases.push_back({"bit depth 3", bad_header, ""});

  // Every chunk the reader uses is checked, to the end of the file, and so
  // is the zlib stream of the image data.
  const chunked_png c;
  const bytes z = test::zlib_compress(c.raw);
  // A zlib stream ends with its 4-byte Adler-32 check value; these split it off so tests can drop
  // it, corrupt it or move it into an IDAT of its own.
  const bytes stream_body(z.begin(), z.end() - 4);
  bytes check_value(z.end() - 4, z.end());
  const std::string checksum = "invalid chunk checksum";
  using P = chunked_png;
  cases.push_back({"IHDR checksum wrong", P::file({P::with_bad_crc(c.header), c.palette, c.transparency, P::idat(z), c.end}), checksum});
  cases.push_back({"PLTE checksum wrong", P::file({c.header, P::with_bad_crc(c.palette), c.transparency, P::idat(z), c.end}), checksum});
  cases.push_back({"tRNS checksum wrong", P::file({c.header, c.palette, P::with_bad_crc(c.transparency), P::idat(z), c.end}), checksum});
  cases.push_back({"IDAT checksum wrong", P::file({c.header, c.palette, c.transparency, P::with_bad_crc(P::idat(z)), c.end}), checksum});
  cases.push_back({"IEND checksum wrong", P::file({c.header, c.palette, c.transparency, P::idat(z), P::with_bad_crc(c.end)}), checksum});
  // Without IEND, png_stream::next_chunk hits the end of the file and read returns SPNG_IO_EOF,
  // which libspng reports as "end of stream".
  cases.push_back({"IEND missing", P::file({c.header, c.palette, c.transparency, P::idat(z)}), "end of stream"});
  cases.push_back({"IEND not empty", P::file({c.header, c.palette, c.transparency, P::idat(z), test::png_chunk("IEND", {0})}),
                   "invalid chunk length"});
  {
    // Stored, so that a pixel is a byte of the file: changed after the
    // chunk's checksum was taken, with the stream's check value in an IDAT
    // of its own.
    const bytes stored = test::zlib_compress(c.raw, 0);
    bytes first = P::idat(bytes(stored.begin(), stored.end() - 4));
    // Skips the 8 bytes of length and type to reach data byte 100. png_chunk has already taken the
    // CRC, so only the checksum test can catch the change.
    first[8 + 100] ^= 0x01;
    cases.push_back({"a pixel changed under its IDAT's checksum",
                     P::file({c.header, c.palette, c.transparency, first,
                              P::idat(bytes(stored.end() - 4, stored.end())), c.end}),
                     checksum});
  }
  // The chunk checksums stay right here; only the zlib check in png_stream::check_image_data
  // fails, which sets broken_ and yields SPNG_EIDAT_STREAM.
  for (std::uint8_t& b : check_value) b ^= 0x5A;
  cases.push_back({"zlib check value wrong, in an IDAT of its own",
                   P::file({c.header, c.palette, c.transparency, P::idat(stream_body), P::idat(check_value), c.end}),
                   "IDAT stream error"});
  // Here inflate never returns Z_STREAM_END, so ended_ stays false and image_data_error gives
  // SPNG_EIDAT_TOO_SHORT.
  cases.push_back({"zlib check value missing", P::file({c.header, c.palette, c.transparency, P::idat(stream_body), c.end}),
                   "IDAT stream too short"});
  bytes trailing = z;
  trailing.insert(trailing.end(), {'m', 'o', 'r', 'e'});
  // Z_STREAM_END comes back with input still left in the same call, so broken_ is set.
  cases.push_back({"bytes after the zlib stream, in its IDAT",
                   P::file({c.header, c.palette, c.transparency, P::idat(trailing), c.end}), "IDAT stream error"});
  // The stream has already ended when these bytes arrive, so check_image_data marks the data
  // broken at once.
  cases.push_back({"an IDAT after the end of the zlib stream",
                   P::file({c.header, c.palette, c.transparency, P::idat(z), P::idat({'m', 'o', 'r', 'e'}), c.end}),
                   "IDAT stream error"});
  for (const damaged& d : cases) {
    SCOPED_TRACE(std::string(d.name) + " at " + std::to_string(d.file.size()));
    capture out;
    EXPECT_EQ(read_png(d.file), nullptr);
    if (d.reason.empty()) {
      // rfind at position 0 returns 0 only when the console output starts with the prefix; only
      // the prefix is checked for these cases.
      EXPECT_EQ(out.console().rfind(prefix, 0), 0u) << out.console();
    } else {
      EXPECT_EQ(out.console(), prefix + d.reason);
    }
    EXPECT_EQ(out.log(), out.console());
  }
}

// Chunks the reader does not use are stepped over, whatever their size and
// checksum; the image data may be split over any number of IDATs.
TEST(PngReader, ChunksTheReaderDoesNotUseAreSkipped) {
  const chunked_png c;
  const bytes z = test::zlib_compress(c.raw);
  using P = chunked_png;
  // The lowercase first letter of these types sets bit 0x20, which makes them ancillary.
  // png_stream seeks past them, so their bad CRCs are never read.
  const bytes text = test::png_chunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
  const bytes unknown = test::png_chunk("prVt", {1, 2, 3});
  std::vector<bytes> split = {c.header, c.palette, c.transparency};
  // Splits z into IDATs of 7 bytes, the last one shorter. This proves that IDAT boundaries may
  // fall anywhere in the zlib stream.
  for (std::size_t at = 0; at < z.size(); at += 7)
    split.push_back(P::idat(bytes(z.begin() + static_cast<long>(at), z.begin() + static_cast<long>(std::min(at + 7, z.size())))));
  split.push_back(c.end);
  struct readable {
    const char* name;
    bytes file;
  };
  const readable cases[] = {
      {"tEXt with a wrong checksum before PLTE", P::file({c.header, P::with_bad_crc(text), c.palette, c.transparency, P::idat(z), c.end})},
      {"tEXt with a wrong checksum after the image data", P::file({c.header, c.palette, c.transparency, P::idat(z), P::with_bad_crc(text), c.end})},
      {"unknown chunk with a wrong checksum between IDATs", P::file({c.header, c.palette, c.transparency,
                                                                     P::idat(bytes(z.begin(), z.begin() + 10)), P::with_bad_crc(unknown),
                                                                     P::idat(bytes(z.begin() + 10, z.end())), c.end})},
      {"image data in IDATs of 7 bytes", P::file(split)},
  };
  for (const readable& r : cases) {
    SCOPED_TRACE(r.name);
    capture out;
    bitmap_ptr image = read_png(r.file);
    ASSERT_NE(image, nullptr) << out.console();
    EXPECT_EQ(out.console(), "");
    expect_pixels(*image, c.picture);
    EXPECT_EQ(image->colors.alpha, c.picture.alpha);
  }
}

TEST(PngReader, StatedSizesTheFileCannotHoldAreRefusedBeforeAllocating) {
  png_picture p = pattern(4, 4, 8, 3);
  p.palette = some_colours(16);
  bytes file = test::encode_png(p);
  // Width 256 at depth 8 gives 256 packed bytes a row. Times 2147483647 rows that is far more than
  // png_max_inflate_ratio times this small file, so the size check refuses it.
  test::set_u32(file, 16, 0x00010000u);  // big-endian: width 256
  test::set_u32(file, 20, 0xFFFFFF7Fu);  // height 2^31 - 1, the most a PNG may have
  test::fix_png_crc(file, 8);
  capture out;
  alloc_faults::reset();
  EXPECT_EQ(read_png(file), nullptr);
  // Zero allocations shows that the refusal comes from the size check alone, before create_bitmap
  // or create_color_table_only runs.
  EXPECT_EQ(alloc_faults::calls(), 0u);
  EXPECT_EQ(out.console(), "\n-E- PNG file f.png is cut short: 256 x 2147483647 pixels cannot be in " +
                               std::to_string(file.size()) + " bytes");
}

TEST(PngReader, EveryFailedAllocationIsReportedAndReleasesEverything) {
  png_picture p = pattern(9, 4, 4, 3);
  p.palette = some_colours(16);
  const bytes file = test::encode_png(p);
  alloc_faults::reset();
  {
    capture out;
    ASSERT_NE(read_png(file), nullptr);
  }
  const std::uint64_t calls = alloc_faults::calls();
  // Each row of the 9 x 4 image has its own block, hence four row allocations after the record,
  // colour table and row table.
  ASSERT_EQ(calls, 1u + 1 + 1 + 4);  // record, colour table, row table, rows
  const std::vector<std::string> messages = {
      "\n-E- Could not allocate memory for bitmap structure", "\n-E- NULL color info",
      "\n-E- NULL pointer returned for pixel row array",
      "\n-E- NULL pointer returned for row 0\n    0 kb allocated before NULL",
      "\n-E- NULL pointer returned for row 1\n    0 kb allocated before NULL",
      "\n-E- NULL pointer returned for row 2\n    0 kb allocated before NULL",
      "\n-E- NULL pointer returned for row 3\n    0 kb allocated before NULL"};
  // Fails each allocation in turn; the messages are listed in the order in which the reader makes
  // these allocations.
  for (std::uint64_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE(n);
    capture out;
    alloc_faults::fail_at(n);
    EXPECT_EQ(read_png(file), nullptr);
    // Resetting before the next loop clears the armed failure and the count, so the next run fails
    // exactly at its own n.
    alloc_faults::reset();
    EXPECT_EQ(out.console(), messages[n - 1]);
  }
}

}  // namespace
}  // namespace brinzel
