// Writes the seed corpora of the fuzz targets, drawn with the test suite's
// fixture builder: small files of both depths, the header variants the reader
// accepts (longer info headers, short colour tables, a gap before the pixels,
// top-down rows), pictures without pixels and files cut short; for the
// operations target the same files behind parameter blocks that pick crop
// types, tolerances, targets and allocation failures.
//
// Usage: brinzel_fuzz_seeds DIR   (writes a folder in DIR for each target)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "image/bmp.h"
#include "support.h"

using namespace brinzel;
using bytes = std::vector<std::uint8_t>;

namespace {

// A palette with black at entry 0, near-black entries at 1 and 2 (distances
// 5 and 13 from black) and numbered entries after them.
std::vector<color_entry> keyed_palette(std::uint32_t count) {
  std::vector<color_entry> palette = test::numbered_palette(count);
  palette[0] = {0, 0, 0, 0};
  palette[1] = {3, 4, 0, 0};
  palette[2] = {5, 12, 0, 0};
  return palette;
}

// Moves the pixel data `gap` bytes further back and records the new offset.
bytes with_gap_before_pixels(bytes file, std::uint32_t gap) {
  const std::uint32_t offset = test::get_u32(file, 10);
  file.insert(file.begin() + offset, gap, 0xEE);
  test::set_u32(file, 10, offset + gap);
  return file;
}

// Lengthens the info header to `size` bytes (zeros after the 40 known ones).
bytes with_info_header(bytes file, std::uint32_t size) {
  const std::uint32_t extra = size - bmp_info_header_size;
  file.insert(file.begin() + bmp_file_header_size + bmp_info_header_size, extra, 0);
  test::set_u32(file, 14, size);
  test::set_u32(file, 10, test::get_u32(file, 10) + extra);
  return file;
}

// Keeps only the first `entries` colour-table entries, as `colors_used` says.
bytes with_short_table(bytes file, std::uint32_t entries) {
  const std::uint32_t full = (test::get_u32(file, 10) - 54) / 4;
  file.erase(file.begin() + 54 + 4 * entries, file.begin() + 54 + 4 * full);
  test::set_u32(file, 46, entries);
  test::set_u32(file, 10, 54 + 4 * entries);
  return file;
}

// The same picture stored top row first, with the height as 2^32 - rows.
bytes top_down(const bitmap& image) {
  std::vector<std::string> flipped = test::art_of(image);
  std::reverse(flipped.begin(), flipped.end());
  bytes file = test::encode_bmp(*test::make_bitmap(image.bit_count, flipped, test::palette_of(image)));
  test::set_u32(file, 22, 0u - image.height);
  return file;
}

bytes cut(bytes file, std::size_t dropped) {
  file.resize(file.size() - dropped);
  return file;
}

void write(const std::filesystem::path& dir, const std::string& name, const bytes& content) {
  test::write_file((dir / name).string(), content);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const std::filesystem::path reader_dir = root / "read_bmp";
  const std::filesystem::path operations_dir = root / "operations";
  const std::filesystem::path png_dir = root / "read_png";
  const std::filesystem::path rle_dir = root / "read_rle";
  const std::filesystem::path rgba_dir = root / "read_rgba";
  std::filesystem::create_directories(rgba_dir);
  std::filesystem::create_directories(reader_dir);
  std::filesystem::create_directories(operations_dir);
  std::filesystem::create_directories(png_dir);
  std::filesystem::create_directories(rle_dir);

  // A figure on a black background with a near-black fringe, an odd width
  // so that padding shows, in both depths.
  const std::vector<std::string> figure = {
      "000000000", "001111100", "012345210", "0016a6100", "001bcb100", "000201000", "000000000"};
  const bitmap_ptr frame8 = test::make_bitmap(8, figure, keyed_palette(256));
  const bitmap_ptr frame4 = test::make_bitmap(4, figure, keyed_palette(16));
  const bitmap_ptr line8 = test::make_bitmap(8, {"0123456789abcdef0"}, keyed_palette(256));
  const bitmap_ptr column4 = test::make_bitmap(4, {"0", "3", "0", "f", "2"}, keyed_palette(16));
  const bitmap_ptr dot8 = test::make_bitmap(8, {"7"}, keyed_palette(256));
  const bitmap_ptr no_rows4 = test::make_filled(4, 5, 0, 0, keyed_palette(16));
  const bitmap_ptr no_columns8 = test::make_filled(8, 0, 3, 0, keyed_palette(256));

  const std::vector<std::pair<std::string, bytes>> files = {
      {"frame8", test::encode_bmp(*frame8)},
      {"frame4", test::encode_bmp(*frame4)},
      {"line8", test::encode_bmp(*line8)},
      {"column4", test::encode_bmp(*column4)},
      {"dot8", test::encode_bmp(*dot8)},
      {"no_rows4", test::encode_bmp(*no_rows4)},
      {"no_columns8", test::encode_bmp(*no_columns8)},
      {"frame8_top_down", top_down(*frame8)},
      {"frame4_top_down", top_down(*frame4)},
      {"frame8_header124", with_info_header(test::encode_bmp(*frame8), 124)},
      {"frame4_header108_short_table", with_short_table(with_info_header(test::encode_bmp(*frame4), 108), 12)},
      {"frame8_short_table", with_short_table(test::encode_bmp(*frame8), 20)},
      {"frame8_gap", with_gap_before_pixels(test::encode_bmp(*frame8), 6)},
      {"frame4_cut_in_last_group", cut(test::encode_bmp(*frame4), 2)},
      {"frame8_cut_at_rows", cut(test::encode_bmp(*frame8), 7 * 12)},
  };
  for (const auto& [name, content] : files) write(reader_dir, name + ".bmp", content);

  // RLE files: every escape code in both depths, for both readers' targets.
  // The read_rle target takes width - 1, height - 1 and the depth (odd: 4
  // bits) in its first three bytes, then the stream.
  const std::vector<std::pair<std::string, bytes>> streams = {
      {"rle8_codes", {7, 3, 0, 3, 1, 9, 2, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 2, 1, 1, 2, 7, 0, 1}},
      {"rle8_no_end", {7, 3, 0, 4, 6, 0, 0, 4, 6}},
      {"rle4_codes", {7, 3, 1, 5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 2, 1, 1, 2, 0xAB, 0, 1}},
      {"rle4_delta_out", {3, 1, 1, 0, 2, 9, 0, 0, 1}},
  };
  for (const auto& [name, seed] : streams) {
    write(rle_dir, name, seed);
    const bytes stream(seed.begin() + 3, seed.end());
    write(reader_dir, name + ".bmp",
          test::rle_bmp(seed[2] & 1 ? 4 : 8, seed[0] % 64 + 1u, seed[1] % 64 + 1u, stream));
  }

  // PNG files: palette images of each depth, grey, tRNS, interlaced, cut.
  for (std::uint8_t depth : {1, 2, 4, 8}) {
    for (std::uint8_t color_type : {0, 3}) {
      for (bool interlaced : {false, true}) {
        test::png_picture p;
        p.width = 9;
        p.height = 7;
        p.bit_depth = depth;
        p.color_type = color_type;
        p.interlaced = interlaced;
        const unsigned levels = 1u << depth;
        for (std::uint32_t k = 0; k < p.width * p.height; ++k)
          p.pixels.push_back(static_cast<std::uint8_t>((k * 7 + k / 9) % levels));
        if (color_type == 3) {
          p.palette = keyed_palette(256);
          p.palette.resize(levels);
          p.alpha = {0, 200};
        }
        const std::string name = std::string(color_type == 3 ? "palette" : "grey") +
                                 std::to_string(depth) + (interlaced ? "_interlaced" : "");
        const bytes png = test::encode_png(p);
        write(png_dir, name + ".png", png);
        if (depth == 4 && !interlaced) write(png_dir, name + "_cut.png", cut(png, 20));
      }
    }
  }

  // Frames without a colour table: PNG of the other colour types at 8 and
  // 16 bits (one interlaced, one with a colour key), BMP of 24 and 32 bits
  // with each header and mask layout, and one cut short.
  for (std::uint8_t color_type : {2, 4, 6, 0}) {
    for (std::uint8_t depth : {8, 16}) {
      if (color_type == 0 && depth == 8) continue;
      test::png_picture p;
      p.width = 9;
      p.height = 7;
      p.bit_depth = depth;
      p.color_type = color_type;
      p.interlaced = color_type == 6 && depth == 8;
      const unsigned channels = color_type == 2 ? 3 : color_type == 6 ? 4 : color_type == 4 ? 2 : 1;
      for (std::uint32_t k = 0; k < p.width * p.height * channels * depth / 8; ++k)
        p.raw.push_back(static_cast<std::uint8_t>(k * 37 + k / 5));
      if (color_type == 2) p.key = {p.raw[0], p.raw[1], p.raw[2]};
      const std::string name = "png_type" + std::to_string(color_type) + "_" + std::to_string(depth);
      const bytes png = test::encode_png(p);
      write(rgba_dir, name + ".png", png);
      if (color_type == 6 && depth == 16) write(rgba_dir, name + "_cut.png", cut(png, 30));
    }
  }
  struct bmp_layout {
    const char* name;
    std::uint16_t bits;
    std::uint32_t compression;
    std::uint32_t header_size;
    bool top_down;
  };
  const bmp_layout layouts[] = {{"bmp24", 24, 0, 40, false},          {"bmp24_top_down", 24, 0, 40, true},
                                {"bmp32_rgb", 32, 0, 40, false},      {"bmp32_fields40", 32, 3, 40, false},
                                {"bmp32_fields_v4", 32, 3, 108, false}, {"bmp32_fields_v5_top_down", 32, 3, 124, true}};
  for (const bmp_layout& l : layouts) {
    test::bmp_truecolour b;
    b.width = 5;
    b.height = 4;
    b.bit_count = l.bits;
    b.compression = l.compression;
    b.header_size = l.header_size;
    b.top_down = l.top_down;
    for (std::uint32_t k = 0; k < 5 * 4 * 4; ++k) b.rgba.push_back(static_cast<std::uint8_t>(k * 29 + 3));
    const bytes file = test::encode_bmp_truecolour(b);
    write(rgba_dir, std::string(l.name) + ".bmp", file);
    if (l.bits == 24 && !l.top_down) write(rgba_dir, std::string(l.name) + "_cut.bmp", cut(file, 7));
  }

  // Palette files, behind the byte that picks the name's extension (0 .gpl,
  // 1 .pal, 2 .act, 3 .hex, 4 none; layout in read_palette_fuzz.cpp): a few
  // valid files of each kind, the tables of a palette PNG and of BMPs.
  const std::filesystem::path palette_dir = root / "read_palette";
  std::filesystem::create_directories(palette_dir);
  const auto palette_seed = [&](const std::string& name, std::uint8_t ext, const bytes& content) {
    bytes seed{ext};
    seed.insert(seed.end(), content.begin(), content.end());
    write(palette_dir, name, seed);
  };
  const auto text = [](const std::string& s) { return bytes(s.begin(), s.end()); };
  palette_seed("gimp", 0, text("GIMP Palette\nName: Seeds\nColumns: 4\n# comment\n\n  0   0   0\tBlack\n255 128 7\n"));
  palette_seed("gimp_crlf", 0, text("GIMP Palette\r\n1 2 3\r\n4 5 6 name\r\n"));
  palette_seed("jasc", 1, text("JASC-PAL\n0100\n3\n0 0 0\n10 20 30\n255 255 255\n"));
  palette_seed("jasc_crlf_unnamed", 4, text("JASC-PAL\r\n0100\r\n2\r\n1 1 1\r\n2 2 2\r\n"));
  bytes act(768);
  for (std::size_t k = 0; k < act.size(); ++k) act[k] = static_cast<std::uint8_t>(k * 7);
  palette_seed("act", 2, act);
  act.insert(act.end(), {0, 16, 0, 0});
  palette_seed("act_count", 2, act);
  palette_seed("hex", 3, text("000000\n#FF8000\n\n12abEF\r\n"));
  {
    test::png_picture p;
    p.width = 3;
    p.height = 2;
    p.bit_depth = 4;
    p.color_type = 3;
    p.pixels = {0, 1, 2, 2, 1, 0};
    p.palette = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
    p.alpha = {0, 255, 128};
    palette_seed("png", 4, test::encode_png(p));
  }
  palette_seed("bmp8", 4, test::encode_bmp(*dot8));
  palette_seed("bmp4", 0, test::encode_bmp(*frame4));
  palette_seed("bmp8_short_table", 4, with_short_table(test::encode_bmp(*frame8), 20));

  // Parameter blocks for the operations target (layout in operations_fuzz.cpp).
  const std::vector<std::pair<std::string, bytes>> blocks = {
      {"black_t20_h4_w5", {2, 5, 0, 0, 4, 5, 0x16, 0x25, 0, 0}},
      {"pixel_2_1_t0_h1_w1", {1, 0, 2, 1, 1, 1, 0xF3, 0x3F, 0, 0}},
      {"entry0_negative_tolerance", {0, 0xFF, 0, 0, 0xFF, 0, 0x51, 0x62, 0, 0}},
      {"fast_crop_fails", {2, 3, 0, 0, 3, 3, 0x12, 0x12, 1, 1}},
      {"slow_crop_fails", {1, 2, 0, 0, 2, 2, 0x13, 0x13, 2, 3}},
      {"resize_fails", {2, 3, 0, 0, 2, 3, 0x00, 0x00, 3, 2}},
      {"join_fails", {2, 3, 0, 0, 2, 3, 0x00, 0x00, 4, 2}},
  };
  const char* images[] = {"frame8", "frame4", "line8", "column4", "dot8", "no_rows4", "no_columns8",
                          "frame4_header108_short_table"};
  for (const char* image : images) {
    bytes file;
    for (const auto& [name, content] : files)
      if (name == image) file = content;
    for (const auto& [block_name, block] : blocks) {
      bytes seed = block;
      seed.insert(seed.end(), file.begin(), file.end());
      write(operations_dir, std::string(image) + "_" + block_name, seed);
    }
  }
  return 0;
}
