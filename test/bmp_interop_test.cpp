// BMP files against independent tools: files that ImageMagick, Pillow and
// netpbm write must read as Pillow decodes them, and files our writer makes
// must decode to the record's colours in all three.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/bmp.h"
#include "support.h"

namespace brinzel {
namespace {

using test::require_tool;
using test::run_program;
using test::run_result;
using test::temp_dir;

// Fixed tool paths; run_tool passes each through require_tool before running it.
const std::string magick = "/usr/bin/convert";
const std::string bmptopnm = "/usr/bin/bmptopnm";
const std::string ppmtobmp = "/usr/bin/ppmtobmp";
const std::string ppmtoppm = "/usr/bin/ppmtoppm";
const std::string python = test::system_python;

// Plain ints, so values read from Pillow's text with >> and values cast from unsigned char compare
// through one defaulted ==.
struct rgb {
  int r, g, b;
  bool operator==(const rgb&) const = default;
};

// A decoded picture: colours row by row from the top.
struct picture {
  // decoded is set only after a decoder's output checked out; a picture left undecoded carries the
  // tool's reason in refusal when one was given.
  bool decoded = false;
  std::string refusal;  // why a tool declined the file
  std::uint32_t width = 0, height = 0;
  std::vector<rgb> pixels;
};

// Prints a picture in gtest failure messages: the refusal when undecoded, otherwise the size and
// each row's colours on a line of its own.
std::ostream& operator<<(std::ostream& out, const picture& p) {
  if (!p.decoded) return out << "(not decoded: " << p.refusal << ")";
  out << p.width << " x " << p.height << ":";
  for (std::uint32_t y = 0; y < p.height; ++y) {
    out << "\n ";
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const rgb& c = p.pixels[y * p.width + x];
      out << " " << c.r << "," << c.g << "," << c.b;
    }
  }
  return out;
}

// refusal is left out, so two refusals compare equal whatever their wording, and an undecoded
// picture never equals a decoded one.
bool operator==(const picture& a, const picture& b) {
  return a.decoded == b.decoded && a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// Looks up each pixel's index in the image's colour table and keeps only red, green and blue, so
// the reserved byte of an entry never reaches the comparison.
picture colours_of(const bitmap& image) {
  picture p;
  p.decoded = true;
  p.width = image.width;
  p.height = image.height;
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const color_entry& c = image.colors.entries[image.rows[y][x]];
      p.pixels.push_back({c.red, c.green, c.blue});
    }
  return p;
}

run_result run_tool(const std::string& tool, const std::vector<std::string>& args,
                    const temp_dir& dir, const std::string& input = "") {
  require_tool(tool);
  return run_program(tool, args, dir.path(), input);
}

// A binary PPM (P6, maxval 255) as netpbm and ImageMagick write it.
picture parse_ppm(const std::string& text) {
  picture p;
  std::size_t at = 0;
  // Skips # comments to the end of the line and whitespace, and returns the next run of other
  // bytes; it stops on the whitespace after a word without consuming it.
  auto token = [&]() {
    std::string word;
    while (at < text.size()) {
      const char c = text[at];
      if (c == '#') {
        while (at < text.size() && text[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        if (!word.empty()) break;
        ++at;
      } else {
        word += c;
        ++at;
      }
    }
    return word;
  };
  // Any other magic number or a maxval other than 255 returns the picture undecoded with an empty
  // refusal.
  if (token() != "P6") return p;
  p.width = static_cast<std::uint32_t>(std::stoul(token()));
  p.height = static_cast<std::uint32_t>(std::stoul(token()));
  if (token() != "255") return p;
  // Exactly one byte is skipped, because the samples that follow may themselves hold byte values
  // equal to whitespace.
  ++at;  // the single whitespace byte before the samples
  // The rest must be exactly three bytes per pixel: the 13 x 6 source needs 234.
  if (text.size() - at != std::size_t{p.width} * p.height * 3) return p;
  for (std::size_t i = at; i < text.size(); i += 3)
    p.pixels.push_back({static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]),
                        static_cast<unsigned char>(text[i + 2])});
  p.decoded = true;
  return p;
}

// Writes the P6 form that parse_ppm reads; each sample is narrowed to one byte, so the values must
// lie in 0..255.
std::string ppm_of(const picture& p) {
  std::string text = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  for (const rgb& c : p.pixels) {
    text += static_cast<char>(c.r);
    text += static_cast<char>(c.g);
    text += static_cast<char>(c.b);
  }
  return text;
}

// A file Pillow refuses prints "refused" with the exception's name and message and still exits 0,
// so a non-zero status means the script itself failed.
const char* pillow_dump_script = R"(import sys
from PIL import Image
try:
    im = Image.open(sys.argv[1])
    im.load()
except Exception as e:
    print("refused", type(e).__name__, e)
    sys.exit(0)
rgb = im.convert("RGB")
print("decoded", rgb.size[0], rgb.size[1])
print(" ".join("%d %d %d" % p for p in rgb.getdata()))
)";

picture decode_with_pillow(const temp_dir& dir, const std::string& file) {
  test::write_text(dir.file("dump.py"), pillow_dump_script);
  const run_result r = run_tool(python, {dir.file("dump.py"), file}, dir);
  picture p;
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  std::string word;
  in >> word;
  // Any first word but "decoded" is a refusal, and the rest of that line becomes the reason.
  if (word != "decoded") {
    std::getline(in, p.refusal);
    return p;
  }
  in >> p.width >> p.height;
  rgb c{};
  while (in >> c.r >> c.g >> c.b) p.pixels.push_back(c);
  // Decoded only when the sample count matches width x height, so a short or long dump fails the
  // comparison.
  p.decoded = p.pixels.size() == std::size_t{p.width} * p.height;
  return p;
}

picture decode_with_magick(const temp_dir& dir, const std::string& file) {
  // -depth 8 and ppm:- ask for an 8-bit PPM on standard output, the only form parse_ppm accepts.
  const run_result r = run_tool(magick, {file, "-depth", "8", "ppm:-"}, dir);
  picture p;
  if (r.status != 0) {
    // The reason starts with "status" and the exit code; the test of files without pixels looks
    // for "status 1" at its start.
    p.refusal = "status " + std::to_string(r.status) + ": " + r.err;
    return p;
  }
  return parse_ppm(r.out);
}

picture decode_with_netpbm(const temp_dir& dir, const std::string& file) {
  const run_result any = run_tool(bmptopnm, {file}, dir);
  picture p;
  if (any.status != 0) {
    p.refusal = "status " + std::to_string(any.status) + ": " + any.err;
    return p;
  }
  // bmptopnm writes PBM or PGM for black-and-white or grey pictures.
  const run_result ppm = run_tool(ppmtoppm, {}, dir, any.out);
  EXPECT_EQ(ppm.status, 0) << ppm.err;
  return parse_ppm(ppm.out);
}

// nullptr when the file cannot be opened; otherwise whatever image read_bitmap_file returned, with
// the stream closed either way.
bitmap_ptr read_file_with_reader(const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) return nullptr;
  bitmap_ptr image = read_bitmap_file(stream).image;
  std::fclose(stream);
  return image;
}

void write_file_with_writer(const bitmap& image, const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "wb");
  // ASSERT_NE in a void helper returns only from the helper; the calling test goes on to decode
  // whatever is there.
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(write_bitmap_file(image, stream).ok());
  std::fclose(stream);
}

// What a file says about its own layout, for the test log.
std::string layout_of(const std::vector<std::uint8_t>& file) {
  // The 54 bytes are the 14-byte file header and the 40-byte info header, which hold every field
  // read below.
  if (file.size() < 54) return "shorter than its headers";
  std::ostringstream text;
  text << "info header " << test::get_u32(file, 14) << ", colors_used " << test::get_u32(file, 46)
       << ", pixel offset " << test::get_u32(file, 10) << ", " << test::get_u16(file, 28)
       << "-bit, compression " << test::get_u32(file, 30)
       << ", height " << static_cast<std::int32_t>(test::get_u32(file, 22));
  return text.str();
}

// A 13 x 6 source picture in an irregular pattern over `count` distinct
// colours (not every one of them occurs).
picture source_picture(int count) {
  picture p;
  p.decoded = true;
  p.width = 13;
  p.height = 6;
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const int i = static_cast<int>((x * 3 + y * 5 + x * y) % static_cast<std::uint32_t>(count));
      // 53 is odd, so distinct indices below 256 give distinct red values and each index gets its
      // own colour.
      p.pixels.push_back({(i * 53 + 17) % 256, (i * 97 + 40) % 256, (i * 181 + 3) % 256});
    }
  return p;
}

// Reads `name` with our reader and with Pillow and compares the colours.
void expect_reads_as_pillow_does(const temp_dir& dir, const std::string& name,
                                 const picture* lossless_source) {
  SCOPED_TRACE(name);
  const std::string path = dir.file(name);
  ASSERT_TRUE(test::file_exists(path)) << "the tool wrote no " << name;
  std::cout << "  " << name << ": " << layout_of(test::read_file(path)) << "\n";
  // Pillow's decoding is the reference; a file Pillow refuses stops this check.
  const picture truth = decode_with_pillow(dir, path);
  ASSERT_TRUE(truth.decoded) << truth.refusal;
  // Output from our reader is captured and shown if it returns no image.
  test::capture out;
  bitmap_ptr image = read_file_with_reader(path);
  ASSERT_NE(image, nullptr) << out.console();
  const picture ours = colours_of(*image);
  EXPECT_EQ(ours, truth);
  // With a lossless source, the reference must also equal the original colours, which checks that
  // the tool kept them.
  if (lossless_source != nullptr) {
    EXPECT_EQ(truth, *lossless_source);
  }
}

TEST(BmpInterop, ReaderDecodesFilesOfOtherToolsAsPillowDoes) {
  temp_dir dir;
  const picture few = source_picture(6);     // fits a 4-bit table
  const picture many = source_picture(40);   // 30 colours: needs an 8-bit table
  test::write_text(dir.file("few.ppm"), ppm_of(few));
  test::write_text(dir.file("many.ppm"), ppm_of(many));

  struct maker {
    std::string name;
    std::string tool;
    std::vector<std::string> args;
    const picture* source;  // the tool keeps these colours exactly
  };
  // Pillow writes as many table entries as the palette it is given: one
  // palette of exactly the picture's colours (in reverse order, so indices
  // and colours differ), and one full palette from its own quantizer.
  const std::string pillow_exact =
      "import sys\nfrom PIL import Image\n"
      "src = Image.open(sys.argv[1]).convert('RGB')\n"
      "colours = sorted(set(src.getdata()), reverse=True)\n"
      "index = {c: i for i, c in enumerate(colours)}\n"
      "im = Image.new('P', src.size)\n"
      "im.putpalette([v for c in colours for v in c])\n"
      "im.putdata([index[c] for c in src.getdata()])\n"
      "im.save(sys.argv[2])\n";
  // The quantized file gets no source: quantizing may change colours, so only the match with
  // Pillow is checked.
  const std::string pillow_quantized =
      "import sys\nfrom PIL import Image\n"
      "Image.open(sys.argv[1]).quantize(colors=256).save(sys.argv[2])\n";
  test::write_text(dir.file("exact.py"), pillow_exact);
  test::write_text(dir.file("quantized.py"), pillow_quantized);
  const maker makers[] = {
      {"magick_bmp3_4bit.bmp", magick, {"few.ppm", "-type", "Palette", "-compress", "none", "BMP3:magick_bmp3_4bit.bmp"}, &few},
      {"magick_bmp3_8bit.bmp", magick, {"many.ppm", "-type", "Palette", "-compress", "none", "BMP3:magick_bmp3_8bit.bmp"}, &many},
      {"magick_define_bmp3_8bit.bmp", magick, {"many.ppm", "-type", "Palette", "-compress", "none", "-define", "bmp:format=bmp3", "magick_define_bmp3_8bit.bmp"}, &many},
      {"magick_bmp_4bit.bmp", magick, {"few.ppm", "-type", "Palette", "-compress", "none", "BMP:magick_bmp_4bit.bmp"}, &few},
      {"magick_bmp_8bit.bmp", magick, {"many.ppm", "-type", "Palette", "-compress", "none", "BMP:magick_bmp_8bit.bmp"}, &many},
      {"pillow_p_6.bmp", python, {"exact.py", "few.ppm", "pillow_p_6.bmp"}, &few},
      {"pillow_p_40.bmp", python, {"exact.py", "many.ppm", "pillow_p_40.bmp"}, &many},
      {"pillow_p_quantized.bmp", python, {"quantized.py", "many.ppm", "pillow_p_quantized.bmp"}, nullptr},
      {"netpbm_4bit.bmp", ppmtobmp, {"-bpp", "4", "few.ppm"}, &few},
      {"netpbm_8bit.bmp", ppmtobmp, {"-bpp", "8", "many.ppm"}, &many},
  };
  std::cout << "Files written by other tools:\n";
  for (const auto& m : makers) {
    SCOPED_TRACE(m.name);
    const run_result made = run_tool(m.tool, m.args, dir);
    ASSERT_EQ(made.status, 0) << made.err;
    if (m.tool == ppmtobmp) test::write_text(dir.file(m.name), made.out);  // writes to stdout
    expect_reads_as_pillow_does(dir, m.name, m.source);
  }
}

TEST(BmpInterop, RunLengthFilesOfOtherToolsReadAsPillowDoes) {
  temp_dir dir;
  test::write_text(dir.file("many.ppm"), ppm_of(source_picture(40)));
  // Without -compress none, ImageMagick picks its own compression; the check below makes sure the
  // file really is run-length encoded (compression 1).
  const run_result made = run_tool(magick, {"many.ppm", "-type", "Palette", "BMP3:rle.bmp"}, dir);
  ASSERT_EQ(made.status, 0) << made.err;
  const auto file = test::read_file(dir.file("rle.bmp"));
  std::cout << "  rle.bmp: " << layout_of(file) << "\n";
  ASSERT_EQ(test::get_u32(file, 30), 1u);  // ImageMagick's default for 8-bit pictures
  expect_reads_as_pillow_does(dir, "rle.bmp", nullptr);
}

// Layouts the tools above do not produce: top-down rows, a 108-byte header,
// a short table and a gap before the rows. Pillow reads them all.
TEST(BmpInterop, ReaderDecodesUnusualLayoutsAsPillowDoes) {
  temp_dir dir;
  for (std::uint16_t bits : {8, 4}) {
    const std::uint32_t n = color_count(bits);
    bitmap_ptr image = test::make_bitmap_by(bits, 11, 4, [&](std::uint32_t x, std::uint32_t y) {
      return (x * 3 + y * 7) % 5;
    });
    const std::vector<std::uint8_t> plain = test::encode_bmp(*image);
    // In the plain encoding the rows follow the 54 header bytes and n four-byte table entries.
    const std::size_t rows_at = 54 + 4 * n;
    const std::size_t stride = bmp_row_stride(image->width, bits);

    std::vector<std::uint8_t> top_down(plain.begin(), plain.begin() + static_cast<long>(rows_at));
    // r-- > 0 counts from height - 1 down to 0, copying the rows in reverse order.
    for (std::uint32_t r = image->height; r-- > 0;) {
      const auto row = plain.begin() + static_cast<long>(rows_at + r * stride);
      top_down.insert(top_down.end(), row, row + static_cast<long>(stride));
    }
    // 0u - height is the height's negative in two's complement, which marks the rows as top-down:
    // 4 rows give 0xFFFFFFFC.
    test::set_u32(top_down, 22, 0u - image->height);

    // Header of 108 bytes, 5 table entries, 6 bytes of gap.
    std::vector<std::uint8_t> packed(plain.begin(), plain.begin() + 54);
    packed.insert(packed.end(), 108 - 40, 0);
    packed.insert(packed.end(), plain.begin() + 54, plain.begin() + 54 + 5 * 4);
    packed.insert(packed.end(), 6, 0x77);
    const auto offset = static_cast<std::uint32_t>(packed.size());
    packed.insert(packed.end(), plain.begin() + static_cast<long>(rows_at), plain.end());
    // The patched fields are the file size at 2, the pixel offset at 10 (past the gap), the header
    // size at 14 and the colours used at 46.
    test::set_u32(packed, 2, static_cast<std::uint32_t>(packed.size()));
    test::set_u32(packed, 10, offset);
    test::set_u32(packed, 14, 108);
    test::set_u32(packed, 46, 5);

    const std::string suffix = bits == 8 ? "_8bit.bmp" : "_4bit.bmp";
    test::write_file(dir.file("top_down" + suffix), top_down);
    test::write_file(dir.file("v4_short_table_gap" + suffix), packed);
    const picture expected = colours_of(*image);
    expect_reads_as_pillow_does(dir, "top_down" + suffix, &expected);
    expect_reads_as_pillow_does(dir, "v4_short_table_gap" + suffix, &expected);
  }
}

TEST(BmpInterop, WriterFilesDecodeToTheRecordColoursInEveryTool) {
  struct shape {
    std::uint16_t bits;
    std::uint32_t width, height;
  };
  // The widths leave different row padding under BMP's four-byte row alignment: at 8 bits width 5
  // fills 5 bytes, padded to 8, and at 4 bits width 9 takes 5 bytes, padded to 8.
  const shape shapes[] = {
      {8, 1, 1}, {8, 5, 3}, {8, 7, 1}, {8, 13, 4}, {8, 64, 2},
      {4, 1, 1}, {4, 5, 2}, {4, 8, 2}, {4, 9, 3}, {4, 13, 1},
  };
  temp_dir dir;
  for (const auto& s : shapes) {
    const std::string name = std::to_string(s.bits) + "bit_" + std::to_string(s.width) + "x" +
                             std::to_string(s.height) + ".bmp";
    SCOPED_TRACE(name);
    const std::uint32_t n = color_count(s.bits);
    // Every entry of the numbered palette has a non-zero reserved byte on
    // three of four entries; no decoder may take it for alpha.
    bitmap_ptr image = test::make_bitmap_by(s.bits, s.width, s.height, [&](std::uint32_t x, std::uint32_t y) {
      return (x * 37 + y * 11 + 1) % n;
    });
    write_file_with_writer(*image, dir.file(name));
    const picture expected = colours_of(*image);
    // Each tool must decode the file to exactly the record's colours; a refusal fails the
    // comparison because decoded differs.
    EXPECT_EQ(decode_with_magick(dir, dir.file(name)), expected) << "ImageMagick";
    EXPECT_EQ(decode_with_pillow(dir, dir.file(name)), expected) << "Pillow";
    EXPECT_EQ(decode_with_netpbm(dir, dir.file(name)), expected) << "bmptopnm";
  }
}

// None of the three tools accepts a picture without rows or columns. They
// must refuse it cleanly (no crash, no pixels); our reader takes it back.
TEST(BmpInterop, WriterFilesWithoutPixelsAreRefusedCleanlyByTheTools) {
  struct shape {
    std::uint16_t bits;
    std::uint32_t width, height;
  };
  // Files with no rows, or with no columns.
  const shape shapes[] = {{8, 5, 0}, {4, 7, 0}, {8, 0, 3}};
  temp_dir dir;
  for (const auto& s : shapes) {
    const std::string name = std::to_string(s.bits) + "bit_" + std::to_string(s.width) + "x" +
                             std::to_string(s.height) + ".bmp";
    SCOPED_TRACE(name);
    bitmap_ptr image = test::make_filled(s.bits, s.width, s.height, 1);
    write_file_with_writer(*image, dir.file(name));

    const picture by_magick = decode_with_magick(dir, dir.file(name));
    const picture by_pillow = decode_with_pillow(dir, dir.file(name));
    const picture by_netpbm = decode_with_netpbm(dir, dir.file(name));
    // A refusal counts only in the forms these decoders give: exit status 1 from ImageMagick or
    // bmptopnm, or Pillow's UnidentifiedImageError in its refused line.
    for (const picture* p : {&by_magick, &by_pillow, &by_netpbm}) {
      EXPECT_FALSE(p->decoded) << *p;
      EXPECT_EQ(p->refusal.find("status 1") == 0 || p->refusal.find("UnidentifiedImageError") != std::string::npos,
                true)
          << p->refusal;
    }
    std::cout << "  " << name << " refused\n    by ImageMagick: " << by_magick.refusal
              << "    by Pillow: " << by_pillow.refusal << "\n    by bmptopnm: " << by_netpbm.refusal;

    test::capture out;
    // Our reader must still read the file back with the width and height it was written with.
    bitmap_ptr back = read_file_with_reader(dir.file(name));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, s.width);
    EXPECT_EQ(back->height, s.height);
  }
}

}  // namespace
}  // namespace brinzel
