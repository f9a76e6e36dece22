// Sheets and JSON frame tables as web game engines load them: PixiJS and
// Phaser (npm packages pinned in test/browser) in Debian's headless
// Chromium draw every frame by its name at its untrimmed size
// (test/browser/render.mjs), and the pixels read back must be the source
// frame after its stages, worked out here from the source files alone with
// Pillow: the rectangle that cropping keeps (background within the
// tolerance stripped from the edges) in its place, transparent around it.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support.h"

namespace brinzel {
namespace {

using test::encode_bmp;
using test::run_program;
using test::temp_dir;

// Entry 0 black, entry 1 a dark grey within 20 of black, the rest bright.
std::vector<color_entry> palette() {
  std::vector<color_entry> colors(256);
  colors[1] = {10, 10, 10, 0};
  for (std::uint32_t k = 2; k < 256; ++k)
    colors[k] = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                 static_cast<std::uint8_t>(40 + (k * 37) % 200), 0};
  return colors;
}

// A frame of width x height: black, with a figure in the rectangle from
// (left, top) of w x h whose columns and rows all differ, and a dark grey
// pixel at the frame's corner outside it (cropping with -t20 strips it,
// a plain -crb keeps it).
bitmap_ptr frame(std::uint32_t width, std::uint32_t height, std::uint32_t left, std::uint32_t top,
                 std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  return test::make_bitmap_by(
      8, width, height,
      [&](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
        if (x >= left && x < left + w && y >= top && y < top + h) return 2 + (seed + x * 7 + y * 13) % 250;
        return x == width - 1 && y == height - 1 ? 1 : 0;
      },
      palette());
}

// Works out every frame from its source file and compares it with what
// each engine drew. argv: the job (below) and render.mjs's result.json.
// Job: {"sheets": [{"table", "names", "frames": [{"source", "tolerance"
// (null: not cropped)}], "animations": {name: [keys]}}]}. Prints "ok" or
// what differs.
constexpr const char* engines_check = R"PY(
import json, os, sys
from PIL import Image

job = json.load(open(sys.argv[1]))
result = json.load(open(sys.argv[2]))
out = os.path.dirname(sys.argv[2])
problems = []

def expected(source, tolerance):
    image = Image.open(source)
    rgb = image.convert("RGBA")
    if tolerance is None:
        return rgb
    palette = image.getpalette()
    def background(index):
        r, g, b = palette[3 * index:3 * index + 3]
        return (r * r + g * g + b * b) ** 0.5 <= tolerance
    width, height = image.size
    pixels = image.load()
    kept = [(x, y) for y in range(height) for x in range(width) if not background(pixels[x, y])]
    left, top = min(x for x, _ in kept), min(y for _, y in kept)
    right, bottom = max(x for x, _ in kept) + 1, max(y for _, y in kept) + 1
    drawn = Image.new("RGBA", image.size, (0, 0, 0, 0))
    drawn.paste(rgb.crop((left, top, right, bottom)), (left, top))
    return drawn

if len(result["sheets"]) != len(job["sheets"]):
    problems.append("%d sheets drawn" % len(result["sheets"]))
for sheet, drawn in zip(job["sheets"], result["sheets"]):
    for engine, frames in drawn["engines"].items():
        if len(frames["frames"]) != len(sheet["frames"]):
            problems.append("%s %s: %d frames" % (sheet["table"], engine, len(frames["frames"])))
        for k, (want, got) in enumerate(zip(sheet["frames"], frames["frames"])):
            where = "%s %s %s" % (sheet["table"], engine, got["name"])
            wanted = expected(want["source"], want["tolerance"])
            picture = Image.open(os.path.join(out, got["file"])).convert("RGBA")
            if picture.size != wanted.size:
                problems.append("%s: drawn %s, untrimmed %s" % (where, picture.size, wanted.size))
            elif list(picture.getdata()) != list(wanted.getdata()):
                problems.append("%s: pixels differ from %s" % (where, want["source"]))
        # PixiJS resolves animations by the frame keys of the hash layout.
        if engine == "pixi" and drawn["layout"] == "hash" and frames["animations"] != sheet["animations"]:
            problems.append("%s: animations %s" % (sheet["table"], frames["animations"]))
print("ok" if not problems else "\n".join(problems))
)PY";

struct frame_spec {
  std::string source;  // the frame's file before its stages, or after resizing
  std::string key;     // the frame's key in the table
  bool cropped;        // trimmed by the engine's untrimmed offset
};

struct sheet_run {
  std::vector<std::string> args;  // the whole command line, output last
  std::vector<frame_spec> frames;
  int tolerance;
  nlohmann::json animations;
};

// Rows of N with the hash layout (a sequence, and a name given twice); -ci
// trimming with a tolerance in the array layout; a folder and names with
// spaces, trimmed, in the hash layout; trimmed and resized frames, which
// stand whole at their size (the resizing itself is the intermediate file's,
// tested on its own elsewhere); a packed sheet with padding, extruded edges
// and a frame given twice, stored once and drawn from the same rectangle.
TEST(EngineTables, PixiAndPhaserDrawEveryFrameAsTheSourceAfterItsStages) {
  const std::string python = test::require_tool(test::system_python);
  const std::string node = test::require_tool("/usr/bin/node");
  temp_dir dir;
  const bitmap_ptr frames[] = {
      frame(12, 10, 2, 3, 7, 5, 0), frame(9, 14, 1, 1, 5, 11, 40), frame(15, 8, 6, 0, 9, 8, 90),
      frame(7, 7, 0, 2, 4, 3, 150), frame(10, 9, 3, 3, 6, 6, 200),
  };
  const std::string walk[] = {"walk0001.bmp", "walk0002.bmp", "walk0003.bmp"};
  for (std::size_t k = 0; k < 3; ++k) test::write_file(dir.file(walk[k]), encode_bmp(*frames[k]));
  test::write_file(dir.file("odd.bmp"), encode_bmp(*frames[3]));
  ASSERT_EQ(run_program("/bin/mkdir", {"my frames", "out sheets"}, dir.path()).status, 0);
  test::write_file(dir.file("my frames/run0001.bmp"), encode_bmp(*frames[4]));
  test::write_file(dir.file("my frames/run0002.bmp"), encode_bmp(*frames[1]));
  test::write_file(dir.file("my frames/big jump.bmp"), encode_bmp(*frames[2]));

  const std::vector<sheet_run> runs = {
      {{"-r2", "-m", "-f", "walk0001.bmp+", "odd.bmp", "walk0002.bmp", "--", "rows.png"},
       {{"walk0001.bmp", "walk0001.bmp", false},
        {"walk0002.bmp", "walk0002.bmp", false},
        {"walk0003.bmp", "walk0003.bmp", false},
        {"odd.bmp", "odd.bmp", false},
        {"walk0002.bmp", "walk0002.bmp#2", false}},
       0,
       {{"walk", {"walk0001.bmp", "walk0002.bmp", "walk0003.bmp"}}}},
      {{"-ci", "-crb", "-t20", "-r3", "-ma", "-f", "odd.bmp", "walk0001.bmp+", "--", "trim.png"},
       {{"odd.bmp", "odd.bmp", true},
        {"walk0001.bmp", "walk0001.bmp", true},
        {"walk0002.bmp", "walk0002.bmp", true},
        {"walk0003.bmp", "walk0003.bmp", true}},
       20,
       {{"walk", {"walk0001.bmp", "walk0002.bmp", "walk0003.bmp"}}}},
      {{"-ci", "-crb", "-m", "-f", "my frames/big jump.bmp", "my frames/run0001.bmp+", "--",
        "out sheets/walk sheet.png"},
       {{"my frames/big jump.bmp", "my frames/big jump.bmp", true},
        {"my frames/run0001.bmp", "my frames/run0001.bmp", true},
        {"my frames/run0002.bmp", "my frames/run0002.bmp", true}},
       0,
       {{"my frames/run", {"my frames/run0001.bmp", "my frames/run0002.bmp"}}}},
      {{"-cw", "-crb", "-h6", "-i", "-m", "-f", "walk0001.bmp+", "--", "small.png"},
       {{"resz0000.bmp", "walk0001.bmp", false},
        {"resz0001.bmp", "walk0002.bmp", false},
        {"resz0002.bmp", "walk0003.bmp", false}},
       0,
       {{"walk", {"walk0001.bmp", "walk0002.bmp", "walk0003.bmp"}}}},
      {{"-pack", "-pad2", "-ext1", "-ci", "-crb", "-ma", "-f", "walk0001.bmp+", "odd.bmp",
        "walk0002.bmp", "--", "packed.png"},
       {{"walk0001.bmp", "walk0001.bmp", true},
        {"walk0002.bmp", "walk0002.bmp", true},
        {"walk0003.bmp", "walk0003.bmp", true},
        {"odd.bmp", "odd.bmp", true},
        {"walk0002.bmp", "walk0002.bmp#2", true}},
       0,
       {{"walk", {"walk0001.bmp", "walk0002.bmp", "walk0003.bmp"}}}},
  };
  nlohmann::json render_job = {{"sheets", nlohmann::json::array()}};
  nlohmann::json check_job = {{"sheets", nlohmann::json::array()}};
  for (const sheet_run& run : runs) {
    const test::run_result made = run_program(test::brinzel_bin(), run.args, dir.path());
    ASSERT_EQ(made.status, 0) << made.out;
    const std::string& output = run.args.back();
    const std::string table = output.substr(0, output.size() - 4) + ".json";
    nlohmann::json names = nlohmann::json::array();
    nlohmann::json sources = nlohmann::json::array();
    for (const frame_spec& f : run.frames) {
      names.push_back(f.key);
      sources.push_back({{"source", dir.file(f.source)},
                         {"tolerance", f.cropped ? nlohmann::json(run.tolerance) : nlohmann::json()}});
    }
    render_job["sheets"].push_back({{"table", table}, {"names", names}});
    check_job["sheets"].push_back(
        {{"table", table}, {"frames", sources}, {"animations", run.animations}});
  }
  test::write_text(dir.file("render.json"), render_job.dump());
  test::write_text(dir.file("check.json"), check_job.dump());
  test::write_text(dir.file("check.py"), engines_check);

  const test::run_result drawn =
      run_program(node, {test::source_dir() + "/test/browser/render.mjs", dir.path(),
                         dir.file("drawn"), dir.file("render.json")},
                  dir.path());
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  const test::run_result checked =
      run_program(python, {dir.file("check.py"), dir.file("check.json"), dir.file("drawn/result.json")},
                  dir.path());
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out, "ok\n");
}

}  // namespace
}  // namespace brinzel
