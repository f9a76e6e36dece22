#include "image/png_read.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/alloc.h"
#include "image/codecs.h"
#include "support.h"

namespace brinzel {
namespace {

using bytes = std::vector<std::uint8_t>;
using test::capture;
using test::png_picture;
using test::temp_stream;

bitmap_ptr read_png(const bytes& file, const std::string& name = "f.png") {
  temp_stream stream(file);
  return bitmap_ptr(read_image(stream.get(), name));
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
  const unsigned levels = depth >= 8 ? 256 : 1u << depth;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      p.pixels.push_back(static_cast<std::uint8_t>((x * 3 + y * 5 + x * y) % levels));
  return p;
}

std::vector<color_entry> some_colours(std::uint32_t count) {
  std::vector<color_entry> palette;
  for (std::uint32_t i = 0; i < count; ++i)
    palette.push_back({static_cast<std::uint8_t>(i * 7 + 1), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 13), 0});
  return palette;
}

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
      const color_entry& got = image->color_info[i];
      EXPECT_EQ((std::vector<int>{got.red, got.green, got.blue, got.reserved}),
                (std::vector<int>{want.red, want.green, want.blue, want.reserved}));
    }
    std::vector<std::uint8_t> transparency = c.alpha;
    if (c.color_type == 0 && !c.alpha.empty()) {
      transparency.assign(c.alpha[0] + 1u, 255);
      transparency[c.alpha[0]] = 0;
    }
    EXPECT_EQ(image->codec.transparency, transparency);
    EXPECT_FALSE(image->codec.bmp.has_value());
  }
}

TEST(PngReader, OtherColourTypesAreRefusedWithAdvice) {
  struct refused_case {
    std::uint8_t depth;
    std::uint8_t color_type;
    const char* kind;
  };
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
    EXPECT_EQ(out.console(), message);
    EXPECT_EQ(out.log(), message);
  }
}

TEST(PngReader, DamagedFilesAreRefusedNamingTheFile) {
  png_picture p = pattern(40, 30, 8, 3);
  p.palette = some_colours(256);
  const bytes good = test::encode_png(p);
  const std::string prefix = "\n-E- PNG file f.png is damaged or cut short: ";
  struct damaged {
    const char* name;
    bytes file;
  };
  std::vector<damaged> cases;
  for (std::size_t size : {std::size_t{8}, std::size_t{20}, std::size_t{33}, std::size_t{100},
                           good.size() / 2, good.size() - 20})
    cases.push_back({"cut", bytes(good.begin(), good.begin() + static_cast<long>(size))});
  bytes bad_crc = good;
  bad_crc[bad_crc.size() / 2] ^= 0x55;  // inside the image data
  cases.push_back({"a byte of the image data changed", bad_crc});
  bytes bad_header = good;
  bad_header[24] = 3;  // bit depth 3
  test::fix_png_crc(bad_header, 8);
  cases.push_back({"bit depth 3", bad_header});
  for (const damaged& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.file.size()));
    capture out;
    EXPECT_EQ(read_png(c.file), nullptr);
    EXPECT_EQ(out.console().rfind(prefix, 0), 0u) << out.console();
    EXPECT_EQ(out.log(), out.console());
  }
}

TEST(PngReader, StatedSizesTheFileCannotHoldAreRefusedBeforeAllocating) {
  png_picture p = pattern(4, 4, 8, 3);
  p.palette = some_colours(16);
  bytes file = test::encode_png(p);
  test::set_u32(file, 16, 0x00010000u);  // big-endian: width 256
  test::set_u32(file, 20, 0xFFFFFF7Fu);  // height 2^31 - 1, the most a PNG may have
  test::fix_png_crc(file, 8);
  capture out;
  alloc_faults::reset();
  EXPECT_EQ(read_png(file), nullptr);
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
  ASSERT_EQ(calls, 1u + 1 + 1 + 4);  // record, colour table, row table, rows
  const std::vector<std::string> messages = {
      "\n-E- Could not allocate memory for bitmap structure", "\n-E- NULL color info",
      "\n-E- NULL pointer returned for pixel row array",
      "\n-E- NULL pointer returned for row 0\n    0 kb allocated before NULL",
      "\n-E- NULL pointer returned for row 1\n    0 kb allocated before NULL",
      "\n-E- NULL pointer returned for row 2\n    0 kb allocated before NULL",
      "\n-E- NULL pointer returned for row 3\n    0 kb allocated before NULL"};
  for (std::uint64_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE(n);
    capture out;
    alloc_faults::fail_at(n);
    EXPECT_EQ(read_png(file), nullptr);
    alloc_faults::reset();
    EXPECT_EQ(out.console(), messages[n - 1]);
  }
}

}  // namespace
}  // namespace brinzel
