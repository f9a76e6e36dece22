// Sheets of several colour tables (-cluts#), end to end: TIM files decoded
// field by field (test::decode_tim), BMP and PNG sheets by ImageMagick and
// Pillow; every frame must come out in exactly its own colours.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "console/vram.h"
#include "sheet/formats.h"
#include "support.h"

namespace brinzel {
namespace {

using test::require_tool;
using test::run_result;
using test::run_program;
using test::temp_dir;

// Frame f's palette (f below 21): every entry differs from every entry of
// the other frames, also in 15 bits.
std::vector<color_entry> palette_of_frame(std::uint32_t f) {
  // Red is e*16+5, green f*12+7 and blue 255-e*8, so frame 2's entry 3 is (53, 31, 231). Green
  // steps by 12 per frame, more than the 8 that one 5-bit step spans, so frames stay apart after
  // reduction to 15 bits. Red and blue move with the entry, so entries stay apart too. At f = 21
  // the green of f*12+7 passes 255, which sets the limit of f below 21.
  std::vector<color_entry> table;
  for (std::uint32_t e = 0; e < 16; ++e)
    table.push_back({static_cast<std::uint8_t>(e * 16 + 5), static_cast<std::uint8_t>(f * 12 + 7),
                     static_cast<std::uint8_t>(255 - e * 8), 0});
  return table;
}

// `count` 4-bit frames (four unless told) of different sizes, each using
// all 16 entries of its own palette (or, with `entries`, only the first
// `entries` of them).
struct frame_set {
  // The bitmaps are kept after writing, so later checks can read each frame's pixels and palette
  // directly.
  std::vector<bitmap_ptr> frames;
  // The file names in frame order; job passes them to -f in this order, so frame record n in the
  // table is frame n.
  std::vector<std::string> names;
};

// Frame f is (5+f) wide and 3 or 4 rows high, alternating. Pixel (x, y) takes entry (x + y*width +
// f) % entries. For example, frame 1 is 6 x 4, and its pixel (2, 1) takes entry (2+6+1) % 16 = 9,
// or (2+6+1) % 6 = 3 when entries is 6.
frame_set write_frames(const temp_dir& dir, std::uint32_t entries, std::uint32_t count = 4) {
  frame_set set;
  for (std::uint32_t f = 0; f < count; ++f) {
    const std::uint32_t width = 5 + f;
    const std::uint32_t height = 3 + f % 2;
    bitmap_ptr frame = test::make_bitmap_by(4, width, height, [&](std::uint32_t x, std::uint32_t y) {
      return static_cast<std::uint8_t>((x + y * width + f) % entries);
    });
    // All 16 palette entries are written even when fewer are used, so unused entries still hold
    // the frame's own distinct colours.
    std::copy_n(palette_of_frame(f).begin(), 16, frame->colors.entries);
    // The names run f0.bmp, f1.bmp and so on; each BMP lands in the temp dir, where the program is
    // run.
    set.names.push_back("f" + std::to_string(f) + ".bmp");
    test::write_file(dir.file(set.names.back()), test::encode_bmp(*frame));
    set.frames.push_back(std::move(frame));
  }
  // The set is returned with frames and names in matching order.
  return set;
}

// Builds the command line: the options, then -f, the frame names and "--", with the output file
// last. Options arrive by value, so the caller's list is left as it was.
std::vector<std::string> job(const frame_set& set, std::vector<std::string> options,
                             const std::string& output) {
  // The names go after -f in set order, which fixes the frame records' order in the table.
  options.push_back("-f");
  options.insert(options.end(), set.names.begin(), set.names.end());
  options.push_back("--");
  options.push_back(output);
  return options;
}

// Per pixel r, g, b of a picture as ImageMagick decodes it (PPM), and its width.
std::vector<int> magick_colours(const temp_dir& dir, const std::string& name, int& width) {
  // ImageMagick writes the picture as 8-bit PPM to standard output; the header is followed by the
  // raw r, g, b bytes row by row.
  const run_result r =
      run_program(require_tool("/usr/bin/convert"), {name, "-depth", "8", "ppm:-"}, dir.path());
  // EXPECT rather than ASSERT: on failure the test goes on with whatever was parsed, which may be
  // an empty vector.
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  std::string magic;
  int height = 0, max = 0;
  in >> magic >> width >> height >> max;
  // One whitespace byte separates the maximum value from the binary raster; it must be skipped or
  // every channel shifts by one.
  in.get();
  std::vector<int> colours;
  // Bytes go through unsigned char, so channels above 127 come out as 0..255 and not negative.
  // Pixel (x, y) starts at (y*width + x)*3.
  for (char c; in.get(c);) colours.push_back(static_cast<unsigned char>(c));
  return colours;
}

// Same layout as magick_colours, decoded by Pillow instead: mode, width, then every pixel's r, g,
// b as decimal numbers.
std::vector<int> pillow_colours(const temp_dir& dir, const std::string& name, int& width) {
  // The script is rewritten on each call, so it can be called from any test's temp dir.
  test::write_text(dir.file("rgb.py"),
                   "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                   "print(im.mode, im.size[0], *[v for p in im.convert('RGB').getdata() for v in p])\n");
  const run_result r = run_program(require_tool(test::system_python), {dir.file("rgb.py"), name},
                                   dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  std::string mode;
  in >> mode >> width;
  // Mode "P" means Pillow opened the sheet as a palette image, so indexed output is checked along
  // with the colours.
  EXPECT_EQ(mode, "P");
  std::vector<int> colours;
  // Reads numbers until the end of output; the order is row-major with three values per pixel.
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
    // The case label shown by SCOPED_TRACE.
    const char* name;
    // How many of the 16 entries each frame's pixels use, passed to write_frames.
    std::uint32_t entries;
    const char* cluts;
    // The number of colour tables the TIM must hold; it is checked against clut_rows and
    // meta.cluts.
    std::uint32_t tables;
    // Whether entry 0 stands for the merged table's black instead of each frame's own entry 0.
    bool merged;
  };
  const clut_case cases[] = {{"four tables of 16", 16, "-cluts4", 4, false},
                             {"more than enough tables", 16, "-cluts16", 4, false},
                             {"merged, exact: three frames' colours in one table", 6, "-cluts2", 2, true}};
  for (const clut_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const frame_set set = write_frames(dir, c.entries);
    // -plt512,100 puts the table block at x 512, y 100 in video memory, which the checks below
    // expect.
    const run_result tim = run_program(test::brinzel_bin(),
                                       job(set, {c.cluts, "-r2", "-ma", "-plt512,100", "-v1"}, "sheet.tim"),
                                       dir.path());
    ASSERT_EQ(tim.status, 0) << tim.out;
    const test::tim_file file = test::decode_tim(test::read_file(dir.file("sheet.tim")));
    ASSERT_TRUE(file.valid);
    // Four bits per pixel, 16 entries per table row and one row per table.
    EXPECT_EQ(file.bits, 4u);
    EXPECT_EQ(file.clut_width, 16u);
    EXPECT_EQ(file.clut_rows, c.tables);
    EXPECT_EQ(file.clut_x, 512u);
    EXPECT_EQ(file.clut_y, 100u);
    const auto table = nlohmann::json::parse(test::read_text(dir.file("sheet.json")));
    EXPECT_EQ(table["meta"]["cluts"], c.tables);
    ASSERT_EQ(table["meta"]["clut_rows"].size(), c.tables);
    for (std::uint32_t t = 0; t < c.tables; ++t) {
      // Table t sits on row 100+t, and its id is what vram::clut_id gives for that x and row.
      EXPECT_EQ(table["meta"]["clut_rows"][t]["y"], 100 + t);
      EXPECT_EQ(table["meta"]["clut_rows"][t]["id"], vram::clut_id(512, 100 + t));
    }

    // The TIM sheet's preview shows each frame's pixels in the console's
    // colours of its own table.
    int tim_preview_width = 0;
    // The preview is read at scale 1, so sheet coordinates index it directly.
    const std::vector<int> tim_shown = magick_colours(dir, "sheet.preview.png", tim_preview_width);
    for (std::size_t f = 0; f < set.frames.size(); ++f) {
      const auto& record = table["frames"][f];
      const std::uint32_t x0 = record["frame"]["x"], y0 = record["frame"]["y"], t = record["clut"];
      // Offset by one to stay off the cell's outline, which the preview draws over the cell's
      // edge.
      const std::uint32_t x = x0 + 1, y = y0 + 1;  // inside the outline
      const std::uint16_t value = file.color(x, y, t);
      if (value == vram::transparent) continue;  // the checkerboard
      // The preview's own width is used for the index, since it may differ from the sheet's.
      const std::size_t at = (std::size_t{y} * static_cast<std::size_t>(tim_preview_width) + x) * 3;
      // The colour's low 5 bits are red, the next 5 green and the next 5 blue, each widened to 8
      // bits by vram::expand_channel.
      EXPECT_EQ(tim_shown[at], vram::expand_channel(value & 0x1F)) << "frame " << f;
      EXPECT_EQ(tim_shown[at + 1], vram::expand_channel(value >> 5 & 0x1F)) << "frame " << f;
      EXPECT_EQ(tim_shown[at + 2], vram::expand_channel(value >> 10 & 0x1F)) << "frame " << f;
    }

    // PNG first, then BMP. The TIM pixel checks below run only in the PNG pass, so they run once
    // per case.
    for (const bool bmp : {false, true}) {
      const std::string output = bmp ? "sheet.bmp" : "sheet.png";
      // This run has no -ma, so the positions and tables come from the TIM run's frame table
      // parsed above. Both runs must place the frames in the same cells.
      const run_result r = run_program(test::brinzel_bin(), job(set, {c.cluts, "-r2", "-v1"}, output), dir.path());
      ASSERT_EQ(r.status, 0) << r.out;
      int magick_width = 0, pillow_width = 0, preview_width = 0;
      const std::vector<int> magick = magick_colours(dir, output, magick_width);
      const std::vector<int> pillow = pillow_colours(dir, output, pillow_width);
      // ImageMagick and Pillow must decode the sheet to the same bytes.
      EXPECT_EQ(magick, pillow) << output;
      // The preview (scale 1) shows the same colours inside the cells'
      // outlines.
      const std::string preview = replace_extension(output, ".preview.png");
      const std::vector<int> shown = magick_colours(dir, preview, preview_width);
      for (std::size_t f = 0; f < set.frames.size(); ++f) {
        const auto& record = table["frames"][f];
        const bitmap& frame = *set.frames[f];
        const std::uint32_t x0 = record["frame"]["x"], y0 = record["frame"]["y"], t = record["clut"];
        // Each frame record's clut_id must match its table's row at x 512.
        EXPECT_EQ(record["clut_id"], vram::clut_id(512, 100 + t));
        for (std::uint32_t y = 0; y < frame.height; ++y)
          for (std::uint32_t x = 0; x < frame.width; ++x) {
            const std::uint8_t entry = frame.rows[y][x];
            // In the merged case every frame's entry 0 becomes black, the merged table's entry 0.
            // Otherwise the frame's own palette colour is expected.
            const color_entry want =
                c.merged && entry == 0 ? color_entry{0, 0, 0, 0} : frame.colors.entries[entry];
            if (!bmp && c.merged && entry == 0) {
              // In the TIM, a merged entry-0 pixel must be stored as index 0, whatever its frame's
              // table.
              ASSERT_EQ(file.pixels[std::size_t{y0 + y} * file.width + x0 + x], 0);
            } else if (!bmp) {
              // Any other pixel read through table t must give the 15-bit value of the frame's own
              // colour.
              ASSERT_EQ(file.color(x0 + x, y0 + y, t), vram::color_value(want))
                  << "frame " << f << " " << x << "," << y;
            }
            // The sheet pixel sits at the frame's cell offset (x0, y0) plus its place in the
            // frame.
            const std::size_t at = (std::size_t{y0 + y} * static_cast<std::size_t>(magick_width) + x0 + x) * 3;
            ASSERT_EQ(magick[at], want.red) << output << " frame " << f << " " << x << "," << y;
            ASSERT_EQ(magick[at + 1], want.green);
            ASSERT_EQ(magick[at + 2], want.blue);
            // Edge pixels are skipped only for the preview, where the outline covers them; they
            // were already checked in the sheet.
            if (x == 0 || y == 0 || x + 1 == frame.width || y + 1 == frame.height) continue;
            const std::size_t in_preview =
                (std::size_t{y0 + y} * static_cast<std::size_t>(preview_width) + x0 + x) * 3;
            ASSERT_EQ(shown[in_preview], want.red) << preview << " frame " << f << " " << x << "," << y;
            ASSERT_EQ(shown[in_preview + 1], want.green);
            ASSERT_EQ(shown[in_preview + 2], want.blue);
          }
      }
    }
  }
}

TEST(Cluts, TheTablesBlockMustFitVideoMemory) {
  // Four tables of four frames, and twenty of twenty: the block is as high
  // as the tables it holds.
  struct placement_case {
    // Four or twenty; it picks the frame set and becomes -clutsN.
    std::uint32_t tables;
    std::vector<std::string> options;
    // The error line expected on the output.
    std::string message;
  };
  // 4 tables at y 509 need rows 509 to 512, one past the 512 rows; 20 at y 493 need 493 to 512. X
  // 8 and 24 are not multiples of 16. Four tables at 0,2 cover rows 2 to 5, under an image that
  // starts at row 0.
  const placement_case cases[] = {
      {4, {"-plt0,509"},
       "\n-E- Color tables of 16 x 4 entries at 0,509 do not fit in video memory (1024 x 512)"},
      {4, {"-plt8,0"}, "\n-E- Color table X position 8 is not a multiple of 16"},
      {4, {"-org0,0", "-plt0,2"}, "\n-E- Image at 0,0 overlaps color tables at 0,2 in video memory"},
      {20, {"-plt0,493"},
       "\n-E- Color tables of 16 x 20 entries at 0,493 do not fit in video memory (1024 x 512)"},
      {20, {"-plt24,0"}, "\n-E- Color table X position 24 is not a multiple of 16"},
      // Rows 85 to 104: the image's top rows lie under the last tables.
      {20, {"-org0,100", "-plt0,85"}, "\n-E- Image at 0,100 overlaps color tables at 0,85 in video memory"},
  };
  temp_dir dir;
  // Each frame count gets its own dir, because the frame files in one set differ from those in the
  // other.
  const frame_set four = write_frames(dir, 16);
  temp_dir dir20;
  const frame_set twenty = write_frames(dir20, 16, 20);
  for (const placement_case& c : cases) {
    SCOPED_TRACE(c.message);
    // The cases are const, so the options are copied before -cluts is appended.
    std::vector<std::string> options = c.options;
    options.push_back("-cluts" + std::to_string(c.tables));
    const temp_dir& where = c.tables == 4 ? dir : dir20;
    const run_result r =
        run_program(test::brinzel_bin(), job(c.tables == 4 ? four : twenty, options, "sheet.tim"), where.path());
    // Every bad placement must exit with status 1 and write no TIM file.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_FALSE(test::file_exists(where.file("sheet.tim")));
  }
  // The last rows that hold four tables, and twenty.
  const run_result fits = run_program(test::brinzel_bin(), job(four, {"-cluts4", "-plt0,508", "-org64,0"}, "sheet.tim"), dir.path());
  // Four tables from row 508 end at row 511, the last row. -org64,0 keeps the image out of their
  // columns.
  EXPECT_EQ(fits.status, 0) << fits.out;
  const run_result fits20 = run_program(test::brinzel_bin(), job(twenty, {"-cluts20", "-plt0,492", "-org64,0"}, "sheet.tim"), dir20.path());
  EXPECT_EQ(fits20.status, 0) << fits20.out;
  // Only the twenty-table file is decoded, to confirm its block starts at row 492 and ends at row
  // 511.
  const test::tim_file file = test::decode_tim(test::read_file(dir20.file("sheet.tim")));
  ASSERT_TRUE(file.valid);
  EXPECT_EQ(file.clut_rows, 20u);
  EXPECT_EQ(file.clut_y, 492u);
}

// The TIM sheet's transparent entries as the frame table lists them, from
// the decoded file and the frames' cells: entry e of table t (written as
// 0x0000) with whether a pixel of a frame drawn with table t has it.
nlohmann::json transparent_pairs(const test::tim_file& file, const nlohmann::json& frames) {
  // Pairs come out in table order, then entry order, which is the order meta.transparent must list
  // them in.
  nlohmann::json pairs = nlohmann::json::array();
  for (std::uint32_t t = 0; t < file.clut_rows; ++t)
    for (std::uint32_t e = 0; e < 16; ++e) {
      // Only entries stored as 0x0000 count; every other entry is passed over.
      if (file.clut[t * 16 + e] != 0) continue;
      bool used = false;
      // Only frames whose record names table t are scanned, so an index e under another table does
      // not count.
      for (const auto& record : frames) {
        if (record["clut"] != t) continue;
        const std::uint32_t x0 = record["frame"]["x"], y0 = record["frame"]["y"];
        const std::uint32_t w = record["frame"]["w"], h = record["frame"]["h"];
        for (std::uint32_t y = y0; y < y0 + h; ++y)
          for (std::uint32_t x = x0; x < x0 + w; ++x) used = used || file.pixels[std::size_t{y} * file.width + x] == e;
      }
      // Each 0x0000 entry gets a pair, whether or not a pixel uses it.
      pairs.push_back({{"clut", t}, {"entry", e}, {"used", used}});
    }
  return pairs;
}

// Every pixel of `frames` in the preview (scale 1, cells outlined)
// inside its outline shows the console's colour of the pixel through the
// frame's own table, or the checkerboard for 0x0000.
void expect_preview_in_own_tables(const temp_dir& dir, const test::tim_file& file,
                                  const nlohmann::json& frames) {
  // The preview is read at scale 1, so sheet coordinates index it directly.
  int width = 0;
  const std::vector<int> shown = magick_colours(dir, "sheet.preview.png", width);
  for (const auto& record : frames) {
    const std::uint32_t x0 = record["frame"]["x"], y0 = record["frame"]["y"], t = record["clut"];
    const std::uint32_t w = record["frame"]["w"], h = record["frame"]["h"];
    // The loops start one past the cell's edge and stop one before it, leaving out the outline all
    // around.
    for (std::uint32_t y = y0 + 1; y + 1 < y0 + h; ++y)
      for (std::uint32_t x = x0 + 1; x + 1 < x0 + w; ++x) {
        const std::uint16_t value = file.color(x, y, t);
        const std::size_t at = (std::size_t{y} * static_cast<std::size_t>(width) + x) * 3;
        if (value == vram::transparent) {
          // The checkerboard is 0xCC where x + y is even and 0x88 where it is odd. For example,
          // (3, 4) gives 7, which is odd, so 0x88. Only the first channel is compared.
          const int grey = (x + y) % 2 == 0 ? 0xCC : 0x88;
          ASSERT_EQ(shown[at], grey) << "checkerboard at " << x << "," << y;
          continue;
        }
        // Each 5-bit field of the stored colour, widened, must equal the preview's red, green and
        // blue.
        ASSERT_EQ(shown[at], vram::expand_channel(value & 0x1F)) << "table " << t << " at " << x << "," << y;
        ASSERT_EQ(shown[at + 1], vram::expand_channel(value >> 5 & 0x1F));
        ASSERT_EQ(shown[at + 2], vram::expand_channel(value >> 10 & 0x1F));
      }
  }
}

TEST(Cluts, TwentyPalettesComeOutExactlyInTwentyTables) {
  // Twenty 4-bit frames of twenty palettes; the odd frames' entry 0 is
  // black (0x0000: transparent on the console).
  temp_dir dir;
  frame_set set = write_frames(dir, 16, 20);
  // Frames 1, 3, …, 19 get black as entry 0, ten frames in all. Each is re-encoded so the file on
  // disk matches the changed bitmap.
  for (std::size_t f = 1; f < set.frames.size(); f += 2) {
    set.frames[f]->colors.entries[0] = color_entry{0, 0, 0, 0};
    test::write_file(dir.file(set.names[f]), test::encode_bmp(*set.frames[f]));
  }
  // With 20 or 256 tables allowed, the same twenty tables must come out: no more tables than
  // palettes.
  for (const char* cluts : {"-cluts20", "-cluts256"}) {
    SCOPED_TRACE(cluts);
    // The block starts at row 400, so table t's id is clut_id(0, 400+t).
    const run_result r = run_program(test::brinzel_bin(), job(set, {"-y", cluts, "-r5", "-ma", "-plt0,400", "-v1"}, "sheet.tim"),
                                     dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\n  - Color tables: 20 for 20 frames"), std::string::npos) << r.out;
    const test::tim_file file = test::decode_tim(test::read_file(dir.file("sheet.tim")));
    ASSERT_TRUE(file.valid);
    EXPECT_EQ(file.bits, 4u);
    EXPECT_EQ(file.clut_rows, 20u);
    EXPECT_EQ(file.clut_y, 400u);
    const auto table = nlohmann::json::parse(test::read_text(dir.file("sheet.json")));
    EXPECT_EQ(table["meta"]["cluts"], 20);
    ASSERT_EQ(table["meta"]["clut_rows"].size(), 20u);
    // Marks each table as taken; two frames naming the same table would fail the test.
    std::vector<bool> table_taken(20, false);
    for (std::size_t f = 0; f < set.frames.size(); ++f) {
      const auto& record = table["frames"][f];
      const bitmap& frame = *set.frames[f];
      const std::uint32_t x0 = record["frame"]["x"], y0 = record["frame"]["y"], t = record["clut"];
      ASSERT_LT(t, 20u);
      EXPECT_FALSE(table_taken[t]) << "frame " << f;
      table_taken[t] = true;
      EXPECT_EQ(record["clut_id"], vram::clut_id(0, 400 + t));
      EXPECT_EQ(table["meta"]["clut_rows"][t]["id"], vram::clut_id(0, 400 + t));
      // Every pixel of every frame must come out as its own palette colour through its own table.
      for (std::uint32_t y = 0; y < frame.height; ++y)
        for (std::uint32_t x = 0; x < frame.width; ++x)
          ASSERT_EQ(file.color(x0 + x, y0 + y, t), vram::color_value(frame.colors.entries[frame.rows[y][x]]))
              << "frame " << f << " " << x << "," << y;
    }
    // Ten tables hold a transparent entry 0, each used by its frame.
    const nlohmann::json pairs = transparent_pairs(file, table["frames"]);
    // Only the ten black entry-0s can be 0x0000: palette_of_frame's red is never below 5.
    EXPECT_EQ(pairs.size(), 10u);
    // meta.transparent must equal the pairs recomputed from the file, in content and in order.
    EXPECT_EQ(table["meta"]["transparent"], pairs);
    expect_preview_in_own_tables(dir, file, table["frames"]);
  }

  // The C header lists the same pairs.
  const run_result c = run_program(test::brinzel_bin(), job(set, {"-y", "-cluts20", "-r5", "-ma", "-mc"}, "sheet.tim"),
                                   dir.path());
  // This run adds -mc and writes sheet.h beside the sheet; the pairs are recomputed from its TIM.
  ASSERT_EQ(c.status, 0) << c.out;
  const test::tim_file file = test::decode_tim(test::read_file(dir.file("sheet.tim")));
  const auto table = nlohmann::json::parse(test::read_text(dir.file("sheet.json")));
  const std::string header = test::read_text(dir.file("sheet.h"));
  // The header must declare the entry struct exactly as written here, spacing and line breaks
  // included.
  EXPECT_NE(header.find("struct sheet_transparent_entry {\n  unsigned long clut, entry;\n  int used;\n};"),
            std::string::npos) << header;
  std::string lines;
  for (const auto& pair : transparent_pairs(file, table["frames"]))
    lines += "  {" + std::to_string(pair["clut"].get<int>()) + "u, " + std::to_string(pair["entry"].get<int>()) +
             "u, " + (pair["used"].get<bool>() ? "1" : "0") + "},\n";
  // Each pair is one line, "{T u, E u, 1 or 0}," with two spaces in front. The array must hold
  // them in transparent_pairs' order.
  EXPECT_NE(header.find("_transparent[SHEET_TRANSPARENT_COUNT] = {\n" + lines + "};"), std::string::npos) << header;

  // A BMP or PNG sheet holds at most 16 tables: -cluts20 acts as -cluts16.
  for (const char* output : {"sheet.bmp", "sheet.png"}) {
    // Twenty palettes cannot each get a table here, so the output reports the tables as merged.
    const run_result eight = run_program(test::brinzel_bin(), job(set, {"-cluts20", "-r5", "-ma"}, output), dir.path());
    ASSERT_EQ(eight.status, 0) << eight.out;
    EXPECT_NE(eight.out.find("\n  - Color tables: 16 for 20 frames, merged"), std::string::npos) << eight.out;
  }
}

TEST(Cluts, FramesOfTheSamePixelsShareACellOnlyWithTheSameTable) {
  // Frames 0 and 2: one palette, the same pixels; frame 1: those pixels
  // with another palette. A packed TIM sheet stores frame 2 in frame 0's
  // cell, frame 1 in a cell of its own, drawn with its own table.
  temp_dir dir;
  std::vector<bitmap_ptr> frames;
  std::vector<std::string> names;
  for (std::uint32_t f = 0; f < 3; ++f) {
    // All three frames get the same 6 x 4 pixels, (x*3 + y) % 16. Only their palettes differ.
    bitmap_ptr frame = test::make_bitmap_by(4, 6, 4, [](std::uint32_t x, std::uint32_t y) {
      return static_cast<std::uint8_t>((x * 3 + y) % 16);
    });
    // Frames 0 and 2 share palette 0, and frame 1 gets palette 1.
    std::copy_n(palette_of_frame(f == 1 ? 1 : 0).begin(), 16, frame->colors.entries);
    names.push_back("d" + std::to_string(f) + ".bmp");
    test::write_file(dir.file(names.back()), test::encode_bmp(*frame));
    frames.push_back(std::move(frame));
  }
  std::vector<std::string> args = {"-cluts4", "-pack", "-ma", "-f"};
  args.insert(args.end(), names.begin(), names.end());
  args.insert(args.end(), {"--", "sheet.tim"});
  const run_result r = run_program(test::brinzel_bin(), args, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  const auto table = nlohmann::json::parse(test::read_text(dir.file("sheet.json")));
  const auto& records = table["frames"];
  // Only frame 2, same pixels and same palette as frame 0, is marked as a duplicate, and it names
  // frame 0's file.
  EXPECT_FALSE(records[0].contains("duplicate_of"));
  EXPECT_FALSE(records[1].contains("duplicate_of"));
  EXPECT_EQ(records[2]["duplicate_of"], names[0]);
  // Frame 1 has frame 0's pixels but another palette, so it must get its own table and its own
  // cell.
  EXPECT_NE(records[1]["clut"], records[0]["clut"]);
  EXPECT_NE(records[1]["frame"], records[0]["frame"]);
  const test::tim_file file = test::decode_tim(test::read_file(dir.file("sheet.tim")));
  ASSERT_TRUE(file.valid);
  // Frame 2's record points to frame 0's cell and table, so its pixels are checked through the
  // shared cell.
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const std::uint32_t x0 = records[f]["frame"]["x"], y0 = records[f]["frame"]["y"], t = records[f]["clut"];
    for (std::uint32_t y = 0; y < 4; ++y)
      for (std::uint32_t x = 0; x < 6; ++x)
        ASSERT_EQ(file.color(x0 + x, y0 + y, t), vram::color_value(frames[f]->colors.entries[frames[f]->rows[y][x]]))
            << "frame " << f << " " << x << "," << y;
  }
}

// Truecolour frames, 24-bit BMP files: frame f holds rgba (w x h, four
// bytes a pixel).
struct truecolour_set {
  // The size shared by all frames of the set.
  std::uint32_t width = 0, height = 0;
  // Each frame's pixels row by row, four bytes each, alpha always 255.
  std::vector<std::vector<std::uint8_t>> rgba;
  // The file names in frame order: t100.bmp, t101.bmp and so on.
  std::vector<std::string> names;
};

// `pixel` gets the frame index and the pixel's row-major number k, and returns 0xRRGGBB. Bits
// above 23 are dropped by the casts.
truecolour_set write_truecolour(const temp_dir& dir, std::uint32_t count, std::uint32_t width,
                                std::uint32_t height,
                                const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& pixel) {
  truecolour_set set;
  set.width = width;
  set.height = height;
  for (std::uint32_t f = 0; f < count; ++f) {
    test::bmp_truecolour picture;
    picture.width = width;
    picture.height = height;
    for (std::uint32_t k = 0; k < width * height; ++k) {
      const std::uint32_t c = pixel(f, k);
      // Red comes from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, followed by a fixed
      // alpha of 255.
      picture.rgba.insert(picture.rgba.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                                static_cast<std::uint8_t>(c), 255});
    }
    set.names.push_back("t" + std::to_string(100 + f) + ".bmp");
    test::write_file(dir.file(set.names.back()), test::encode_bmp_truecolour(picture));
    // The written pixels are kept, so sheets can be compared without reading the BMP back.
    set.rgba.push_back(picture.rgba);
  }
  return set;
}

// Only the frames listed in `frames` go after -f, in that order, so record n in the table is frame
// frames[n].
std::vector<std::string> truecolour_job(const truecolour_set& set, const std::vector<std::size_t>& frames,
                                        std::vector<std::string> options, const std::string& output) {
  options.push_back("-f");
  for (std::size_t f : frames) options.push_back(set.names[f]);
  options.push_back("--");
  options.push_back(output);
  return options;
}

// The total squared error of `frames` in the PNG sheet `output` (the frame
// table beside it gives their cells) against their own pixels; `tables`
// receives each frame's table.
double sheet_error(const temp_dir& dir, const truecolour_set& set, const std::vector<std::size_t>& frames,
                   const std::string& output, std::vector<std::size_t>* tables = nullptr) {
  int width = 0;
  const std::vector<int> colours = pillow_colours(dir, output, width);
  // The frame table is the output's name with .json in place of its extension.
  const auto table = nlohmann::json::parse(test::read_text(dir.file(replace_extension(output, ".json"))));
  double error = 0;
  for (std::size_t n = 0; n < frames.size(); ++n) {
    const auto& record = table["frames"][n];
    const std::uint32_t x0 = record["frame"]["x"], y0 = record["frame"]["y"];
    if (tables != nullptr) tables->push_back(record["clut"]);
    const std::vector<std::uint8_t>& rgba = set.rgba[frames[n]];
    for (std::uint32_t y = 0; y < set.height; ++y)
      for (std::uint32_t x = 0; x < set.width; ++x)
        for (int c = 0; c < 3; ++c) {
          // Each channel's difference is squared and summed. A drawn 100 against a wanted 97, for
          // example, adds 9.
          const double d = colours[(std::size_t{y0 + y} * static_cast<std::size_t>(width) + x0 + x) * 3 + c] -
                           rgba[(std::size_t{y} * set.width + x) * 4 + c];
          error += d * d;
        }
  }
  return error;
}

TEST(Cluts, TruecolourFramesOfFewColoursComeOutExactlyInTheirTables) {
  // Six frames of 12 colours each, all different: 72 colours, six tables'
  // worth; frames 0 and 3 share theirs, so five tables hold them exactly.
  temp_dir dir;
  const truecolour_set set = write_truecolour(dir, 6, 7, 5, [](std::uint32_t f, std::uint32_t k) {
    // Frame 3 borrows frame 0's colour family.
    const std::uint32_t family = f == 3 ? 0 : f;
    // 5 and 12 share no factor, so the 35 pixels reach all 12 shades; frames 0 and 3 then hold the
    // same 12 colours.
    const std::uint32_t shade = (k * 5 + f) % 12;
    // For example, frame 1's pixel 2 has shade (10+1) % 12 = 11, giving 0x30E6E1. There are five
    // families of 12 colours, so 60 colours in all.
    return (family * 40 + 8) << 16 | (shade * 20 + 10) << 8 | (255 - family * 30);
  });
  std::vector<std::size_t> all(set.names.size());
  for (std::size_t f = 0; f < all.size(); ++f) all[f] = f;
  const run_result tim = run_program(test::brinzel_bin(), truecolour_job(set, all, {"-bpp4", "-cluts8", "-r3", "-ma"}, "sheet.tim"), dir.path());
  ASSERT_EQ(tim.status, 0) << tim.out;
  // Five tables for six frames: frame 3 reuses frame 0's table.
  EXPECT_NE(tim.out.find("\n  - Color tables: 5 for 6 frames"), std::string::npos) << tim.out;
  const test::tim_file file = test::decode_tim(test::read_file(dir.file("sheet.tim")));
  ASSERT_TRUE(file.valid);
  EXPECT_EQ(file.clut_rows, 5u);
  const auto table = nlohmann::json::parse(test::read_text(dir.file("sheet.json")));
  EXPECT_EQ(table["frames"][0]["clut"], table["frames"][3]["clut"]);
  for (std::size_t f = 0; f < all.size(); ++f) {
    const auto& record = table["frames"][f];
    const std::uint32_t x0 = record["frame"]["x"], y0 = record["frame"]["y"], t = record["clut"];
    for (std::uint32_t y = 0; y < set.height; ++y)
      for (std::uint32_t x = 0; x < set.width; ++x) {
        const std::uint8_t* p = &set.rgba[f][(std::size_t{y} * set.width + x) * 4];
        // The TIM keeps 15-bit colours, so each source colour is compared after vram::color_value.
        ASSERT_EQ(file.color(x0 + x, y0 + y, t), vram::color_value(color_entry{p[0], p[1], p[2], 0}))
            << "frame " << f << " " << x << "," << y;
      }
  }
  // The PNG sheet keeps every colour to the bit.
  const run_result png = run_program(test::brinzel_bin(), truecolour_job(set, all, {"-bpp4", "-cluts8", "-r3", "-ma"}, "sheet.png"), dir.path());
  ASSERT_EQ(png.status, 0) << png.out;
  // The PNG keeps 8 bits per channel, so the error must be exactly zero.
  EXPECT_EQ(sheet_error(dir, set, all, "sheet.png"), 0);
}

TEST(Cluts, TwentyTruecolourFramesOfFewColoursGetTwentyTables) {
  // Twenty frames of 14 colours each, no two frames' colours fitting one
  // table together: twenty tables, every frame exact in its own, also in
  // its intermediate file (-i: the resizing stage, which keeps 5 rows).
  temp_dir dir;
  const truecolour_set set = write_truecolour(dir, 20, 7, 5, [](std::uint32_t f, std::uint32_t k) {
    // 5 and 14 share no factor, so the 35 pixels reach all 14 shades, 28 colours for any two
    // frames.
    const std::uint32_t shade = (k * 5 + f) % 14;
    // Red f*12+8 differs per frame, and shades are taken twice at most, so no colour is shared by
    // two frames.
    return (f * 12 + 8) << 16 | (shade * 17 + 10) << 8 | (200 - shade * 5);
  });
  std::vector<std::size_t> all(set.names.size());
  for (std::size_t f = 0; f < all.size(); ++f) all[f] = f;
  // -i keeps the intermediate files resz0000.bmp onward, one per frame in order; -h5 keeps their
  // height at 5.
  const run_result tim = run_program(
      test::brinzel_bin(), truecolour_job(set, all, {"-bpp4", "-cluts64", "-r6", "-ma", "-v1", "-h5", "-i"}, "sheet.tim"),
      dir.path());
  ASSERT_EQ(tim.status, 0) << tim.out;
  EXPECT_NE(tim.out.find("\n  - Color tables: 20 for 20 frames"), std::string::npos) << tim.out;
  const test::tim_file file = test::decode_tim(test::read_file(dir.file("sheet.tim")));
  ASSERT_TRUE(file.valid);
  EXPECT_EQ(file.clut_rows, 20u);
  const auto table = nlohmann::json::parse(test::read_text(dir.file("sheet.json")));
  std::vector<bool> table_taken(20, false);
  for (std::size_t f = 0; f < all.size(); ++f) {
    const auto& record = table["frames"][f];
    const std::uint32_t x0 = record["frame"]["x"], y0 = record["frame"]["y"], t = record["clut"];
    ASSERT_LT(t, 20u);
    EXPECT_FALSE(table_taken[t]) << "frame " << f;
    table_taken[t] = true;
    int intermediate_width = 0;
    // Frame numbers are padded to four digits: resz0000.bmp to resz0019.bmp.
    const std::vector<int> intermediate =
        magick_colours(dir, "resz" + std::string(f < 10 ? "000" : "00") + std::to_string(f) + ".bmp", intermediate_width);
    ASSERT_EQ(intermediate_width, 7);
    for (std::uint32_t y = 0; y < set.height; ++y)
      for (std::uint32_t x = 0; x < set.width; ++x) {
        const std::uint8_t* p = &set.rgba[f][(std::size_t{y} * set.width + x) * 4];
        const std::uint16_t want = vram::color_value(color_entry{p[0], p[1], p[2], 0});
        ASSERT_EQ(file.color(x0 + x, y0 + y, t), want) << "frame " << f << " " << x << "," << y;
        const int* q = &intermediate[(std::size_t{y} * set.width + x) * 3];
        // The intermediate must reduce to the same 15-bit value as the source colour; its low bits
        // are not compared.
        ASSERT_EQ(vram::color_value(color_entry{static_cast<std::uint8_t>(q[0]), static_cast<std::uint8_t>(q[1]),
                                                static_cast<std::uint8_t>(q[2]), 0}),
                  want)
            << "intermediate of frame " << f << " " << x << "," << y;
      }
  }
  // Entry 0 of every table is the transparent one, used by no frame.
  const nlohmann::json pairs = transparent_pairs(file, table["frames"]);
  // One pair per table: entry 0 of all twenty.
  EXPECT_EQ(pairs.size(), 20u);
  EXPECT_EQ(table["meta"]["transparent"], pairs);
  expect_preview_in_own_tables(dir, file, table["frames"]);
}

TEST(Cluts, QuantizedTablesBeatOneTableAndArbitraryGroupsOfTheSameSizes) {
  // Sixteen 16 x 16 frames of 40 to 100 colours, near one of four hues,
  // the hues taking turns.
  const std::uint32_t hues[4][3] = {{200, 40, 40}, {40, 180, 60}, {50, 60, 210}, {220, 200, 40}};
  std::vector<std::uint32_t> colours_of_frame;
  // Fixed seed, so the colour counts and the shuffles below repeat from run to run.
  std::mt19937 random(5);
  // Each frame gets 40 to 100 colours.
  for (int f = 0; f < 16; ++f) colours_of_frame.push_back(40 + random() % 61);
  temp_dir dir;
  const truecolour_set set = write_truecolour(dir, 16, 16, 16, [&](std::uint32_t f, std::uint32_t k) {
    const std::uint32_t* hue = hues[f % 4];
    const std::uint32_t n = k % colours_of_frame[f];
    std::uint32_t c = 0;
    for (int i = 0; i < 3; ++i)
      c = c << 8 | static_cast<std::uint32_t>(std::clamp<int>(static_cast<int>(hue[i]) - 40 + static_cast<int>((n * (7 + 13 * i) + f * 3) % 81), 0, 255));
    return c;
  });
  std::vector<std::size_t> all(16);
  for (std::size_t f = 0; f < all.size(); ++f) all[f] = f;
  const run_result four = run_program(test::brinzel_bin(), truecolour_job(set, all, {"-bpp4", "-cluts4", "-r4", "-ma"}, "four.png"), dir.path());
  ASSERT_EQ(four.status, 0) << four.out;
  std::vector<std::size_t> tables;
  // `tables` collects the table the four-table run gave each frame.
  const double grouped = sheet_error(dir, set, all, "four.png", &tables);
  const run_result one = run_program(test::brinzel_bin(), truecolour_job(set, all, {"-bpp4", "-cluts1", "-r4", "-ma"}, "one.png"), dir.path());
  ASSERT_EQ(one.status, 0) << one.out;
  // Four tables must give less total error than one table for all sixteen frames.
  EXPECT_LT(grouped, sheet_error(dir, set, all, "one.png"));

  // Arbitrary groups of the sizes the tool chose, each quantized by the
  // tool into one table of its own.
  std::vector<std::size_t> sizes(4, 0);
  // Counts frames per table, giving the group sizes to copy. at() throws if a table number is 4 or
  // more.
  for (std::size_t t : tables) ++sizes.at(t);
  std::vector<std::size_t> order = all;
  for (int trial = 0; trial < 4; ++trial) {
    SCOPED_TRACE(trial);
    // The shuffle uses the same seeded generator, so the groups repeat from run to run.
    std::shuffle(order.begin(), order.end(), random);
    double arbitrary = 0;
    std::size_t at = 0;
    for (std::size_t g = 0; g < 4; ++g) {
      // Groups are consecutive slices of the shuffled order, sized like the tool's tables.
      const std::vector<std::size_t> group(order.begin() + static_cast<std::ptrdiff_t>(at),
                                           order.begin() + static_cast<std::ptrdiff_t>(at + sizes[g]));
      at += sizes[g];
      // A table the tool left empty gives an empty group, which is skipped.
      if (group.empty()) continue;
      const std::string name = "group" + std::to_string(trial) + std::to_string(g) + ".png";
      // Each group is quantized alone into one table of its own.
      const run_result r = run_program(test::brinzel_bin(), truecolour_job(set, group, {"-bpp4", "-cluts1", "-ma"}, name), dir.path());
      ASSERT_EQ(r.status, 0) << r.out;
      arbitrary += sheet_error(dir, set, group, name);
    }
    // The tool's grouping must do no worse than these random groups of the same sizes.
    EXPECT_LE(grouped, arbitrary);
  }
}

TEST(Cluts, IgnoredWhereTheSheetIsNotOfSeveral4BitTables) {
  // The run goes on as without -cluts, after the warning: one table.
  temp_dir dir;
  const truecolour_set colour = write_truecolour(dir, 2, 3, 2, [](std::uint32_t f, std::uint32_t k) {
    // Green is f*100 + k*10 (at most 150 for these six pixels), and red is fixed at 0x20.
    return (f * 100 + k * 10) << 8 | 0x200000u;
  });
  test::write_file(dir.file("p8.bmp"), test::encode_bmp(*test::make_bitmap(8, {"12"})));
  // A palette file of two colours, given with -pal in the third case.
  test::write_text(dir.file("two.hex"), "000000\nffffff\n");
  struct ignored_case {
    std::vector<std::string> args;
    std::string warning;
  };
  const ignored_case cases[] = {
      {{"-cluts4", "-f", "p8.bmp", "--", "s.tim"}, "\n-W- Ignoring '-cluts': the frames are not 4-bit"},
      {{"-cluts4", "-f", colour.names[0], colour.names[1], "--", "s.tim"},
       "\n-W- Ignoring '-cluts': it needs a 4-bit sheet (-bpp4) and no palette file"},
      {{"-cluts4", "-bpp4", "-pal", "two.hex", "-f", colour.names[0], colour.names[1], "--", "s.tim"},
       "\n-W- Ignoring '-cluts': it needs a 4-bit sheet (-bpp4) and no palette file"},
  };
  for (const ignored_case& c : cases) {
    SCOPED_TRACE(c.warning);
    std::vector<std::string> args = c.args;
    // -y is added in front of every case's arguments.
    args.insert(args.begin(), "-y");
    const run_result r = run_program(test::brinzel_bin(), args, dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.warning), std::string::npos) << r.out;
    // No "Color tables:" line may appear when -cluts is ignored.
    EXPECT_EQ(r.out.find("Color tables:"), std::string::npos) << r.out;
    const test::tim_file file = test::decode_tim(test::read_file(dir.file("s.tim")));
    ASSERT_TRUE(file.valid);
    // The TIM still comes out, with the single table a run without -cluts gives.
    EXPECT_EQ(file.clut_rows, 1u);
  }
}

}  // namespace
}  // namespace brinzel
