// Frames without a colour table: PNG of every other colour type and depth,
// BMP of 24 and 32 bits, read into RGBA images.
#include <cmath>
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
using test::temp_stream;

frame_image read(const bytes& file, const std::string& name = "f") {
  temp_stream stream(file);
  frame_image frame = read_frame(stream.get());
  // A frame is empty exactly when its status is a failure; the printed failure is what the tests
  // compare with the console, and an ok status is expected to print nothing.
  EXPECT_EQ(!frame, !frame.status.ok());
  report_codec_failure(frame.status, name);
  return frame;
}

// A sample of channel c at (x, y) for a file of `depth` bits: values that
// cover the range and differ between neighbours and channels.
std::uint32_t sample(std::uint32_t x, std::uint32_t y, unsigned c, unsigned depth) {
  const std::uint32_t top = (1u << depth) - 1;
  // Large primes keep neighbouring pixels and channels apart, and % (top + 1) keeps each value in
  // 0 to 2^depth - 1; for example sample(1, 0, 0, 8) = 7919 % 256 = 239.
  return (x * 7919u + y * 104729u + c * 15485863u + x * y * 31u) % (top + 1);
}

bytes expected_rgba(std::uint32_t width, std::uint32_t height, unsigned color_type,
                    unsigned depth, const std::vector<std::uint32_t>& key) {
  bytes out;
  // Channels per PNG colour type: 2 (truecolour) has 3, 6 (RGBA) has 4, 4 (grey with alpha) has 2,
  // and grey has 1.
  const unsigned channels = color_type == 2 ? 3 : color_type == 6 ? 4 : color_type == 4 ? 2 : 1;
  const double top = std::pow(2.0, depth) - 1;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::vector<std::uint32_t> s;
      for (unsigned c = 0; c < channels; ++c) s.push_back(sample(x, y, c, depth));
      auto eight = [&](std::uint32_t v) {
        // Scales to eight bits, rounding to the nearest: a 16-bit 32768 becomes lround(32768 * 255
        // / 65535) = lround(127.502) = 128.
        return static_cast<std::uint8_t>(std::lround(v * 255.0 / top));
      };
      const bool grey = color_type == 0 || color_type == 4;
      const std::uint32_t r = s[0], g = grey ? s[0] : s[1], b = grey ? s[0] : s[2];
      std::uint8_t a = 255;
      if (color_type == 4) a = eight(s[1]);
      if (color_type == 6) a = eight(s[3]);
      // The colour key is compared with the raw samples before scaling, so a 16-bit key must match
      // at full precision; a matching pixel gets alpha 0.
      if (key.size() == 3 && r == key[0] && g == key[1] && b == key[2]) a = 0;
      out.insert(out.end(), {eight(r), eight(g), eight(b), a});
    }
  }
  return out;
}

bytes raw_samples(std::uint32_t width, std::uint32_t height, unsigned color_type, unsigned depth) {
  const unsigned channels = color_type == 2 ? 3 : color_type == 6 ? 4 : color_type == 4 ? 2 : 1;
  bytes raw;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (unsigned c = 0; c < channels; ++c) {
        const std::uint32_t v = sample(x, y, c, depth);
        // PNG stores 16-bit samples big-endian, with the high byte first.
        if (depth == 16) raw.push_back(static_cast<std::uint8_t>(v >> 8));
        raw.push_back(static_cast<std::uint8_t>(v));
      }
  return raw;
}

bytes pixels_of(const rgba_image& image) {
  // Only width * height * 4 bytes are read: the packed RGBA layout, whatever larger block
  // create_rgba was given.
  return bytes(image.pixels, image.pixels + std::size_t{image.width} * image.height * 4);
}

TEST(RgbaReader, PngWithoutColourTableBecomesRgba) {
  struct png_case {
    const char* name;
    std::uint8_t color_type;
    std::uint8_t depth;
    bool interlaced;
    bool keyed;
  };
  const png_case cases[] = {
      {"truecolour 8", 2, 8, false, false},
      {"truecolour 8, colour key", 2, 8, false, true},
      {"truecolour 16", 2, 16, false, false},
      {"truecolour 16, colour key", 2, 16, false, true},
      {"RGBA 8", 6, 8, false, false},
      {"RGBA 8, interlaced", 6, 8, true, false},
      {"RGBA 16", 6, 16, false, false},
      {"RGBA 16, interlaced", 6, 16, true, false},
      {"grey with alpha 8", 4, 8, false, false},
      {"grey with alpha 16", 4, 16, false, false},
      {"grey 16", 0, 16, false, false},
      {"grey 16, interlaced", 0, 16, true, false},
  };
  // Sizes that are not multiples of 8 leave the interlaced cases with partly filled passes.
  const std::uint32_t width = 13, height = 11;
  for (const png_case& c : cases) {
    SCOPED_TRACE(c.name);
    test::png_picture p;
    p.width = width;
    p.height = height;
    p.bit_depth = c.depth;
    p.color_type = c.color_type;
    p.interlaced = c.interlaced;
    p.raw = raw_samples(width, height, c.color_type, c.depth);
    std::vector<std::uint32_t> key;
    if (c.keyed) {
      // The colour of pixel (3, 2): at least that pixel goes transparent.
      for (unsigned ch = 0; ch < 3; ++ch) key.push_back(sample(3, 2, ch, c.depth));
      // The key is the raw colour of pixel (3, 2), so expected_rgba makes at least that pixel
      // transparent.
      p.key.assign(key.begin(), key.end());
    }
    capture out;
    frame_image frame = read(test::encode_png(p));
    ASSERT_TRUE(frame.rgba) << out.console();
    EXPECT_FALSE(frame.indexed);
    EXPECT_EQ(out.console(), "");
    EXPECT_EQ(frame.rgba->width, width);
    EXPECT_EQ(frame.rgba->height, height);
    EXPECT_EQ(pixels_of(*frame.rgba), expected_rgba(width, height, c.color_type, c.depth, key));
  }
}

TEST(RgbaReader, PaletteAndSmallGreyPngStayPaletteImages) {
  test::png_picture p;
  p.width = 3;
  p.height = 2;
  p.color_type = 3;
  p.pixels = {0, 1, 2, 2, 1, 0};
  p.palette = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
  // Two alpha values for three palette entries: the record must keep exactly those two, not a list
  // padded to the table's size.
  p.alpha = {0, 128};
  frame_image frame = read(test::encode_png(p));
  ASSERT_TRUE(frame.indexed);
  EXPECT_FALSE(frame.rgba);
  EXPECT_EQ(frame.indexed->colors.alpha, (bytes{0, 128}));
}

// Colours that make every byte order visible.
bytes sample_rgba(std::uint32_t width, std::uint32_t height, bool with_alpha) {
  // Red follows x, green follows y and blue follows x*y, so a swapped channel or an upside-down
  // row order changes the bytes; alpha is x*60 + y when kept, and 255 otherwise.
  bytes rgba;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 40 + 3), static_cast<std::uint8_t>(y * 50 + 7),
                               static_cast<std::uint8_t>(x * y * 9 + 200),
                               static_cast<std::uint8_t>(with_alpha ? x * 60 + y : 255)});
  return rgba;
}

TEST(RgbaReader, BmpOf24And32Bits) {
  struct bmp_case {
    const char* name;
    std::uint16_t bits;
    std::uint32_t compression;
    std::uint32_t header_size;
    std::uint32_t masks[4];
    bool top_down;
    bool alpha_kept;  // the file's alpha reaches the image
  };
  // Alpha in the top byte; the second set puts red there instead, and the third has 10-bit colour
  // masks with a 2-bit alpha mask.
  constexpr std::uint32_t argb[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
  constexpr std::uint32_t rgba_order[4] = {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};
  constexpr std::uint32_t wide[4] = {0x3FF00000u, 0x000FFC00u, 0x000003FFu, 0xC0000000u};
  const bmp_case cases[] = {
      {"24, bottom-up", 24, 0, 40, {}, false, false},
      {"24, top-down", 24, 0, 40, {}, true, false},
      {"24, V5 header", 24, 0, 124, {}, false, false},
      {"32 BI_RGB: fourth byte unused", 32, 0, 40, {}, false, false},
      {"32 BI_RGB, top-down", 32, 0, 124, {}, true, false},
      {"32 bitfields after a 40-byte header: no alpha mask", 32, 3, 40,
       {argb[0], argb[1], argb[2], argb[3]}, false, false},
      {"32 bitfields, V4 header with alpha", 32, 3, 108, {argb[0], argb[1], argb[2], argb[3]}, false, true},
      {"32 bitfields, V5 header with alpha, top-down", 32, 3, 124,
       {argb[0], argb[1], argb[2], argb[3]}, true, true},
      {"32 bitfields, V5, RGBA order", 32, 3, 124,
       {rgba_order[0], rgba_order[1], rgba_order[2], rgba_order[3]}, false, true},
      {"32 bitfields, V3 header (56 bytes) with alpha", 32, 3, 56,
       {argb[0], argb[1], argb[2], argb[3]}, false, true},
  };
  const std::uint32_t width = 5, height = 3;  // 24-bit rows of 15 bytes: padded
  for (const bmp_case& c : cases) {
    SCOPED_TRACE(c.name);
    test::bmp_truecolour p;
    p.width = width;
    p.height = height;
    p.bit_count = c.bits;
    p.compression = c.compression;
    p.header_size = c.header_size;
    // Masks exist only for compression 3 (bitfields); the BI_RGB cases leave them unset.
    if (c.compression == 3) std::copy(c.masks, c.masks + 4, p.masks);
    p.top_down = c.top_down;
    // The file always carries the sample alpha; cases whose reader must ignore it (BI_RGB, or
    // bitfields after a 40-byte header) expect 255 instead, as alpha_kept says.
    p.rgba = sample_rgba(width, height, true);
    capture out;
    frame_image frame = read(test::encode_bmp_truecolour(p));
    ASSERT_TRUE(frame.rgba) << out.console();
    EXPECT_EQ(out.console(), "");
    EXPECT_EQ(pixels_of(*frame.rgba), sample_rgba(width, height, c.alpha_kept)) << out.console();
  }
  // Masks of 10 and 2 bits: scaled to 8 bits, to the nearest.
  test::bmp_truecolour p;
  p.width = 2;
  p.height = 1;
  p.bit_count = 32;
  p.compression = 3;
  p.header_size = 124;
  std::copy(wide, wide + 4, p.masks);
  // Two all-zero pixels, whose 32-bit words are overwritten below.
  bytes file = test::encode_bmp_truecolour(p = [&] {
    p.rgba = bytes(8, 0);
    return p;
  }());
  // The pixel words sit right after the 14-byte file header and the 124-byte V5 header.
  const std::size_t pixels_at = 14 + 124;
  test::set_u32(file, pixels_at, 1023u << 20 | 512u << 10 | 1u | 1u << 30);
  test::set_u32(file, pixels_at + 4, 0u | 3u << 30);
  frame_image frame = read(file);
  ASSERT_TRUE(frame.rgba);
  // Pixel 1: red 1023 gives 255, green 512 gives lround(512 * 255 / 1023) = 128, blue 1 gives 0,
  // and 2-bit alpha 1 gives 85; pixel 2: alpha 3 gives 255.
  EXPECT_EQ(pixels_of(*frame.rgba), (bytes{255, 128, 0, 85, 0, 0, 0, 255}));
}

TEST(RgbaReader, BrokenBmpIsRefusedNamingTheFileBeforeAllocating) {
  test::bmp_truecolour p;
  p.width = 4;
  p.height = 3;
  p.rgba = sample_rgba(4, 3, false);
  const bytes good = test::encode_bmp_truecolour(p);
  struct broken {
    const char* name;
    bytes file;
    std::string message;
  };
  std::vector<broken> cases;
  // Removing one byte leaves the last row incomplete; the message gives the file's real length.
  cases.push_back({"cut inside the last row", bytes(good.begin(), good.end() - 1),
                   "\n-E- BMP file f is cut short: 4 x 3 pixels cannot be in " +
                       std::to_string(good.size() - 1) + " bytes"});
  bytes huge = good;
  // Offsets 18 and 22 hold the BMP width and height; at 24 bits, 60000 x 60000 pixels need far
  // more bytes than the file has.
  test::set_u32(huge, 18, 60000);
  test::set_u32(huge, 22, 60000);
  cases.push_back({"a size the file cannot hold", huge,
                   "\n-E- BMP file f is cut short: 60000 x 60000 pixels cannot be in " +
                       std::to_string(good.size()) + " bytes"});
  bytes rle = good;
  // Offset 30 holds the compression; 1 is run-length coding, which a 24-bit file cannot use.
  test::set_u32(rle, 30, 1);
  cases.push_back({"24 bits with RLE", rle,
                   "\n-E- BMP file f has 24-bit pixels with compression 1, which cannot be read"});
  bytes fields24 = good;
  test::set_u32(fields24, 30, 3);
  cases.push_back({"24 bits with bitfields", fields24,
                   "\n-E- BMP file f has 24-bit pixels with compression 3, which cannot be read"});
  bytes tall_empty = good;
  test::set_u32(tall_empty, 18, 0);
  test::set_u32(tall_empty, 22, 70000);
  // Zero columns need no pixel bytes, so the file length cannot rule this out; the expected
  // message is the row-table one, still with no allocation made.
  cases.push_back({"no columns, 70000 rows", tall_empty,
                   "\n-E- NULL pointer returned for pixel row array"});
  for (const broken& c : cases) {
    SCOPED_TRACE(c.name);
    capture out;
    alloc_faults::reset();
    EXPECT_FALSE(read(c.file));
    // Zero calls show that every refusal comes from the header alone, before any allocate call.
    EXPECT_EQ(alloc_faults::calls(), 0u);
    EXPECT_EQ(out.console(), c.message);
    EXPECT_EQ(out.log(), c.message);
  }
}

TEST(RgbaReader, FailedAllocationsAreReportedAndReleaseEverything) {
  test::bmp_truecolour b;
  b.width = 3;
  b.height = 2;
  b.rgba = sample_rgba(3, 2, false);
  test::png_picture p;
  p.width = 3;
  p.height = 2;
  p.color_type = 6;
  p.raw = raw_samples(3, 2, 6, 8);
  const std::vector<std::string> messages = {"\n-E- Could not allocate memory for bitmap structure",
                                             "\n-E- NULL pointer returned for pixel row array"};
  for (const bytes& file : {test::encode_bmp_truecolour(b), test::encode_png(p)}) {
    // n = 1 fails the record allocation and n = 2 the pixel block, matching the order in
    // create_rgba; each step has its own message.
    for (std::uint64_t n = 1; n <= messages.size(); ++n) {
      SCOPED_TRACE(n);
      capture out;
      alloc_faults::fail_at(n);
      EXPECT_FALSE(read(file));
      alloc_faults::reset();
      EXPECT_EQ(out.console(), messages[n - 1]);
    }
  }
}

}  // namespace
}  // namespace brinzel
