// Sheets of several colour tables (-cluts#), end to end: TIM files decoded
// field by field (test::decode_tim), BMP and PNG sheets by ImageMagick and
// Pillow; every frame must come out in exactly its own colours.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "image/vram.h"
#include "support.h"

namespace brinzel {
namespace {

using test::require_tool;
using test::run_result;
using test::run_program;
using test::temp_dir;

// Frame f's palette: every entry differs from every entry of the other
// frames, also in 15 bits.
std::vector<color_entry> palette_of_frame(std::uint32_t f) {
  std::vector<color_entry> table;
  for (std::uint32_t e = 0; e < 16; ++e)
    table.push_back({static_cast<std::uint8_t>(e * 16 + 5), static_cast<std::uint8_t>(f * 64 + 7),
                     static_cast<std::uint8_t>(255 - e * 8), 0});
  return table;
}

// Four 4-bit frames of different sizes, each using all 16 entries of its
// own palette (or, with `entries`, only the first `entries` of them).
struct frame_set {
  std::vector<bitmap_ptr> frames;
  std::vector<std::string> names;
};

frame_set write_frames(const temp_dir& dir, std::uint32_t entries) {
  frame_set set;
  for (std::uint32_t f = 0; f < 4; ++f) {
    const std::uint32_t width = 5 + f;
    const std::uint32_t height = 3 + f % 2;
    bitmap_ptr frame = test::make_bitmap_by(4, width, height, [&](std::uint32_t x, std::uint32_t y) {
      return static_cast<std::uint8_t>((x + y * width + f) % entries);
    });
    std::copy_n(palette_of_frame(f).begin(), 16, frame->color_info);
    set.names.push_back("f" + std::to_string(f) + ".bmp");
    test::write_file(dir.file(set.names.back()), test::encode_bmp(*frame));
    set.frames.push_back(std::move(frame));
  }
  return set;
}

std::vector<std::string> job(const frame_set& set, std::vector<std::string> options,
                             const std::string& output) {
  options.push_back("-f");
  options.insert(options.end(), set.names.begin(), set.names.end());
  options.push_back("--");
  options.push_back(output);
  return options;
}

// Per pixel r, g, b of a picture as ImageMagick decodes it (PPM), and its width.
std::vector<int> magick_colours(const temp_dir& dir, const std::string& name, int& width) {
  const run_result r =
      run_program(require_tool("/usr/bin/convert"), {name, "-depth", "8", "ppm:-"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  std::string magic;
  int height = 0, max = 0;
  in >> magic >> width >> height >> max;
  in.get();
  std::vector<int> colours;
  for (char c; in.get(c);) colours.push_back(static_cast<unsigned char>(c));
  return colours;
}

std::vector<int> pillow_colours(const temp_dir& dir, const std::string& name, int& width) {
  test::write_text(dir.file("rgb.py"),
                   "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                   "print(im.mode, im.size[0], *[v for p in im.convert('RGB').getdata() for v in p])\n");
  const run_result r = run_program(require_tool(test::system_python), {dir.file("rgb.py"), name},
                                   dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  std::string mode;
  in >> mode >> width;
  EXPECT_EQ(mode, "P");
  std::vector<int> colours;
  for (int v; in >> v;) colours.push_back(v);
  return colours;
}

TEST(Cluts, FourPalettesComeOutExactlyInTheirOwnTables) {
  // Each case: the entries each frame uses, the -cluts the run is given
  // and the tables the sheet gets. With 16 entries used every palette is a
  // table; with 6 (entry 0, each frame's background, and 5 colours) the
  // four palettes do not fit -cluts2 as they are: their colours are packed
  // into tables, 15 at a time, and entry 0 becomes the merged table's.
  struct clut_case {
    const char* name;
    std::uint32_t entries;
    const char* cluts;
    std::uint32_t tables;
    bool merged;
  };
  const clut_case cases[] = {{"four tables of 16", 16, "-cluts4", 4, false},
                             {"more than enough tables", 16, "-cluts16", 4, false},
                             {"merged, exact: three frames' colours in one table", 6, "-cluts2", 2, true}};
  for (const clut_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const frame_set set = write_frames(dir, c.entries);
    const run_result tim = run_program(test::brinzel_bin(),
                                       job(set, {c.cluts, "-r2", "-m", "-plt512,100"}, "sheet.tim"),
                                       dir.path());
    ASSERT_EQ(tim.status, 0) << tim.out;
    const test::tim_file file = test::decode_tim(test::read_file(dir.file("sheet.tim")));
    ASSERT_TRUE(file.valid);
    EXPECT_EQ(file.bits, 4u);
    EXPECT_EQ(file.clut_width, 16u);
    EXPECT_EQ(file.clut_rows, c.tables);
    EXPECT_EQ(file.clut_x, 512u);
    EXPECT_EQ(file.clut_y, 100u);
    const auto table = nlohmann::json::parse(test::read_text(dir.file("sheet.json")));
    EXPECT_EQ(table["sheet"]["cluts"], c.tables);
    ASSERT_EQ(table["sheet"]["clut_rows"].size(), c.tables);
    for (std::uint32_t t = 0; t < c.tables; ++t) {
      EXPECT_EQ(table["sheet"]["clut_rows"][t]["y"], 100 + t);
      EXPECT_EQ(table["sheet"]["clut_rows"][t]["id"], vram::clut_id(512, 100 + t));
    }

    for (const bool bmp : {false, true}) {
      const std::string output = bmp ? "sheet.bmp" : "sheet.png";
      const run_result r = run_program(test::brinzel_bin(), job(set, {c.cluts, "-r2"}, output), dir.path());
      ASSERT_EQ(r.status, 0) << r.out;
      int magick_width = 0, pillow_width = 0;
      const std::vector<int> magick = magick_colours(dir, output, magick_width);
      const std::vector<int> pillow = pillow_colours(dir, output, pillow_width);
      EXPECT_EQ(magick, pillow) << output;
      for (std::size_t f = 0; f < set.frames.size(); ++f) {
        const auto& record = table["frames"][f];
        const bitmap& frame = *set.frames[f];
        const std::uint32_t x0 = record["x"], y0 = record["y"], t = record["clut"];
        EXPECT_EQ(record["clut_id"], vram::clut_id(512, 100 + t));
        for (std::uint32_t y = 0; y < frame.height; ++y)
          for (std::uint32_t x = 0; x < frame.width; ++x) {
            const std::uint8_t entry = frame.rows[y][x];
            const color_entry want =
                c.merged && entry == 0 ? color_entry{0, 0, 0, 0} : frame.color_info[entry];
            if (!bmp && c.merged && entry == 0) {
              ASSERT_EQ(file.pixels[std::size_t{y0 + y} * file.width + x0 + x], 0);
            } else if (!bmp) {
              ASSERT_EQ(file.color(x0 + x, y0 + y, t), vram::color_value(want))
                  << "frame " << f << " " << x << "," << y;
            }
            const std::size_t at = (std::size_t{y0 + y} * static_cast<std::size_t>(magick_width) + x0 + x) * 3;
            ASSERT_EQ(magick[at], want.red) << output << " frame " << f << " " << x << "," << y;
            ASSERT_EQ(magick[at + 1], want.green);
            ASSERT_EQ(magick[at + 2], want.blue);
          }
      }
    }
  }
}

TEST(Cluts, TheTablesBlockMustFitVideoMemory) {
  struct placement_case {
    std::vector<std::string> options;
    std::string message;
  };
  const placement_case cases[] = {
      {{"-plt0,509"},
       "\n-E- Color tables of 16 x 4 entries at 0,509 do not fit in video memory (1024 x 512)"},
      {{"-plt8,0"}, "\n-E- Color table X position 8 is not a multiple of 16"},
      {{"-org0,0", "-plt0,2"}, "\n-E- Image at 0,0 overlaps color tables at 0,2 in video memory"},
  };
  temp_dir dir;
  const frame_set set = write_frames(dir, 16);
  for (const placement_case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> options = c.options;
    options.push_back("-cluts4");
    const run_result r = run_program(test::brinzel_bin(), job(set, options, "sheet.tim"), dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_FALSE(test::file_exists(dir.file("sheet.tim")));
  }
  // The last row that holds four tables.
  const run_result fits = run_program(test::brinzel_bin(), job(set, {"-cluts4", "-plt0,508", "-org64,0"}, "sheet.tim"), dir.path());
  EXPECT_EQ(fits.status, 0) << fits.out;
}

}  // namespace
}  // namespace brinzel
