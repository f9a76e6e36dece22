// The frame table (-m, -mc) and PNG sheets, end to end: the real binary in a
// temporary directory, the sheet and the table checked against each other
// by independent decoders (Pillow for BMP and PNG, a TIM reader written
// from the file layout) and the C header by the system's C compiler.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support.h"

namespace brinzel {
namespace {

using test::encode_bmp;
using test::read_file;
using test::run_program;
using test::temp_dir;

// Entry 0 is black (the background for -crb); no other entry is.
std::vector<color_entry> black_first_palette(std::uint32_t count) {
  std::vector<color_entry> palette = test::numbered_palette(count);
  palette[0] = {0, 0, 0, 0};
  for (std::uint32_t k = 1; k < count; ++k) palette[k].green = static_cast<std::uint8_t>(k | 1);
  return palette;
}

// A frame of width x height whose content fills the rectangle from (left,
// top) of size w x h with a pattern that never repeats across its columns
// and rows; the rest is background 0.
bitmap_ptr figure(std::uint16_t bits, std::uint32_t width, std::uint32_t height, std::uint32_t left,
                  std::uint32_t top, std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  const std::uint32_t colors = bits == 8 ? 255 : 15;
  return test::make_bitmap_by(
      bits, width, height,
      [&](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
        if (x < left || x >= left + w || y < top || y >= top + h) return 0;
        return 1 + (seed + x * 7 + y * 13) % colors;
      },
      black_first_palette(bits == 8 ? 256 : 16));
}

// Four frames of different sizes and content rectangles.
std::vector<std::string> write_figures(const temp_dir& dir, std::uint16_t bits) {
  const bitmap_ptr frames[] = {
      figure(bits, 12, 10, 2, 3, 7, 5, 0),
      figure(bits, 9, 14, 1, 1, 5, 11, 40),
      figure(bits, 15, 8, 6, 0, 9, 8, 90),
      figure(bits, 7, 7, 0, 2, 4, 3, 150),
  };
  std::vector<std::string> names;
  for (std::size_t k = 0; k < 4; ++k) {
    names.push_back("fig" + std::to_string(k + 1) + ".bmp");
    test::write_file(dir.file(names.back()), encode_bmp(*frames[k]));
  }
  return names;
}

// Checks a frame table against its sheet and against every frame's
// intermediate files: argv = table, then per frame its input, its crop
// file (or "-") and its file after the last stage. Prints "ok" when every
// check holds, else what failed.
constexpr const char* table_check = R"PY(
import json, struct, sys
from PIL import Image

table = json.load(open(sys.argv[1]))
meta = table["meta"]
args = sys.argv[2:]
problems = []

def tim_indices(path):
    data = open(path, "rb").read()
    flags = struct.unpack_from("<I", data, 4)[0]
    clut_length = struct.unpack_from("<I", data, 8)[0]
    block = 8 + clut_length
    units, height = struct.unpack_from("<HH", data, block + 8)
    pixels = data[block + 12:]
    eight = (flags & 7) == 1
    width = units * (2 if eight else 4)
    if eight:
        rows = [list(pixels[y * width:(y + 1) * width]) for y in range(height)]
    else:
        row_bytes = width // 2
        rows = [[(pixels[y * row_bytes + x // 2] >> (4 * (x % 2))) & 15 for x in range(width)]
                for y in range(height)]
    return width, height, rows

def indices(path):
    if path.endswith(".tim"):
        return tim_indices(path)
    image = Image.open(path)
    if image.mode != "P":
        problems.append("%s: mode %s" % (path, image.mode))
    width, height = image.size
    data = list(image.getdata())
    return width, height, [data[y * width:(y + 1) * width] for y in range(height)]

width, height, pixels = indices(meta["image"])
if (width, height) != (meta["size"]["w"], meta["size"]["h"]):
    problems.append("sheet size %dx%d, table %s" % (width, height, meta["size"]))
frames = list(table["frames"].items())
if len(frames) * 3 != len(args):
    problems.append("%d frames in the table" % len(frames))
for k, (name, frame) in enumerate(frames):
    original, cropped, final = args[3 * k:3 * k + 3]
    if frame["index"] != k or name != original:
        problems.append("frame %d names %s" % (k, name))
    c = frame["frame"]
    fw, fh, fpixels = indices(final)
    if (c["w"], c["h"]) != (fw, fh):
        problems.append("frame %d: cell %dx%d, frame %dx%d" % (k, c["w"], c["h"], fw, fh))
    cell = [row[c["x"]:c["x"] + c["w"]] for row in pixels[c["y"]:c["y"] + c["h"]]]
    if cell != fpixels:
        problems.append("frame %d: cell pixels differ from %s" % (k, final))
    ow, oh, opixels = indices(original)
    if (frame["source_size"]["w"], frame["source_size"]["h"]) != (ow, oh):
        problems.append("frame %d: source_size" % k)
    s = frame["source"]
    if cropped == "-":
        cw, ch = ow, oh
        if (s["x"], s["y"], s["w"], s["h"]) != (0, 0, ow, oh):
            problems.append("frame %d: uncropped source %s" % (k, s))
    else:
        cw, ch, cpixels = indices(cropped)
        kept = [row[s["x"]:s["x"] + s["w"]] for row in opixels[s["y"]:s["y"] + s["h"]]]
        if (s["w"], s["h"]) != (cw, ch) or kept != cpixels:
            problems.append("frame %d: source %s is not the kept area" % (k, s))
    # The engines' keys: the kept area within the original frame; a resized
    # frame stands as a whole frame of its own size.
    resized = (fw, fh) != (cw, ch)
    if resized:
        want = (False, {"x": 0, "y": 0, "w": fw, "h": fh}, {"w": fw, "h": fh})
    else:
        want = ((cw, ch) != (ow, oh), {"x": s["x"], "y": s["y"], "w": fw, "h": fh}, {"w": ow, "h": oh})
    got = (frame["trimmed"], frame["spriteSourceSize"], frame["sourceSize"])
    if frame["resized"] != resized or got != want or frame["rotated"] is not False:
        problems.append("frame %d: resized %s, engine keys %s" % (k, frame["resized"], got))
print("ok" if not problems else "\n".join(problems))
)PY";

TEST(FrameTable, CellsHoldTheFramesAfterTheirStagesInEveryFormat) {
  const std::string python = test::require_tool(test::system_python);
  struct job {
    std::vector<std::string> options;
    std::uint16_t bits;
  };
  const job jobs[] = {
      {{"-ci", "-crb"}, 8},
      {{"-cw", "-crb", "-r3"}, 8},
      {{"-r2", "-h5", "-w4"}, 8},
      {{"-ci", "-crb", "-h6", "-a-", "-r2"}, 4},
      {{"-cw", "-crb", "-w5", "-r1"}, 4},
  };
  for (const job& j : jobs) {
    for (const char* extension : {".bmp", ".tim", ".png"}) {
      std::string trace = std::to_string(j.bits) + "-bit";
      for (const std::string& o : j.options) trace += " " + o;
      SCOPED_TRACE(trace + " out" + extension);
      temp_dir dir;
      test::write_text(dir.file("check.py"), table_check);
      const std::vector<std::string> names = write_figures(dir, j.bits);
      std::vector<std::string> args = j.options;
      args.insert(args.end(), {"-i", "-m", "-f"});
      args.insert(args.end(), names.begin(), names.end());
      args.insert(args.end(), {"--", std::string("out") + extension});
      const test::run_result run = run_program(test::brinzel_bin(), args, dir.path());
      ASSERT_EQ(run.status, 0) << run.out;

      const bool crops = j.options[0] == "-ci" || j.options[0] == "-cw";
      const bool resizes = trace.find("-h") != std::string::npos || trace.find("-w") != std::string::npos;
      std::vector<std::string> check = {dir.file("check.py"), "out.json"};
      for (std::size_t k = 0; k < names.size(); ++k) {
        char crop[32], resized[32];
        std::snprintf(crop, sizeof crop, "crop%04zu.bmp", k);
        std::snprintf(resized, sizeof resized, "resz%04zu.bmp", k);
        check.push_back(names[k]);
        check.push_back(crops ? crop : "-");
        check.push_back(resizes ? resized : crops ? crop : names[k]);
      }
      const test::run_result checked = run_program(python, check, dir.path());
      EXPECT_EQ(checked.status, 0) << checked.err;
      EXPECT_EQ(checked.out, "ok\n");
      const nlohmann::json meta = nlohmann::json::parse(test::read_text(dir.file("out.json")))["meta"];
      EXPECT_EQ(meta["format"], j.bits == 4 ? "I4" : "I8");
      EXPECT_EQ(meta["bits"], j.bits);
      EXPECT_EQ(meta["image"], std::string("out") + extension);
    }
  }
}

// The JSON text of a small job, whole: the keys, their order and layout.
// The first frame is trimmed, the second kept whole; the sequence of one
// frame is an animation. A TIM sheet's table also holds where the console
// loads it and samples each frame: at 0,0 without -org/-plt, page 0, u the
// cell's x. Entries 0 (black) and 7 (7, 7, 3) are written as 0x0000; only
// 0 is on the sheet (around the shorter frame).
TEST(FrameTable, JsonOfASmallJobIsExact) {
  temp_dir dir;
  test::write_file(dir.file("a0001.bmp"), encode_bmp(*figure(8, 5, 4, 1, 1, 2, 3, 0)));
  test::write_file(dir.file("b.bmp"), encode_bmp(*figure(8, 3, 2, 0, 0, 3, 2, 9)));
  const test::run_result run = run_program(
      test::brinzel_bin(), {"-ci", "-crb", "-m", "-v2", "-f", "a0001.bmp+", "b.bmp", "--", "w.tim"},
      dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(test::read_text(dir.file("w.json")), R"({
  "frames": {
    "a0001.bmp": {
      "frame": {
        "x": 0,
        "y": 0,
        "w": 2,
        "h": 3
      },
      "rotated": false,
      "trimmed": true,
      "spriteSourceSize": {
        "x": 1,
        "y": 1,
        "w": 2,
        "h": 3
      },
      "sourceSize": {
        "w": 5,
        "h": 4
      },
      "index": 0,
      "row": 0,
      "column": 0,
      "resized": false,
      "source": {
        "x": 1,
        "y": 1,
        "w": 2,
        "h": 3
      },
      "source_size": {
        "w": 5,
        "h": 4
      },
      "page": {
        "x": 0,
        "y": 0,
        "number": 0
      },
      "u": 0,
      "v": 0,
      "in_page": true,
      "clut_id": 0
    },
    "b.bmp": {
      "frame": {
        "x": 2,
        "y": 0,
        "w": 3,
        "h": 2
      },
      "rotated": false,
      "trimmed": false,
      "spriteSourceSize": {
        "x": 0,
        "y": 0,
        "w": 3,
        "h": 2
      },
      "sourceSize": {
        "w": 3,
        "h": 2
      },
      "index": 1,
      "row": 0,
      "column": 1,
      "resized": false,
      "source": {
        "x": 0,
        "y": 0,
        "w": 3,
        "h": 2
      },
      "source_size": {
        "w": 3,
        "h": 2
      },
      "page": {
        "x": 0,
        "y": 0,
        "number": 0
      },
      "u": 2,
      "v": 0,
      "in_page": true,
      "clut_id": 0
    }
  },
  "animations": {
    "a": [
      "a0001.bmp"
    ]
  },
  "meta": {
    "app": "brinzel",
    "version": "0.1.0",
    "image": "w.tim",
    "preview": "w.preview.png",
    "preview_scale": 2,
    "format": "I8",
    "size": {
      "w": 6,
      "h": 3
    },
    "scale": "1",
    "file_format": "tim",
    "bits": 8,
    "colors": 256,
    "rows": 1,
    "image_position": {
      "x": 0,
      "y": 0
    },
    "clut": {
      "x": 0,
      "y": 0,
      "id": 0
    },
    "transparent": [
      {
        "entry": 0,
        "used": true
      },
      {
        "entry": 7,
        "used": false
      }
    ]
  }
}
)");
}

// Every frame has a key of its own: a name given again, or one whose
// plain key another input's name holds, gets the next free name#N; each
// sequence is an animation of its frames' keys, a base used again base#2.
// The array layout ("-ma") holds the same records in input order, each
// led by its key as "filename", and the same animations and meta.
TEST(FrameTable, KeysAnimationsAndTheArrayLayout) {
  temp_dir dir;
  const char* const files[] = {"w0001.bmp", "w0002.bmp", "w0003.bmp", "b.bmp", "b.bmp#2"};
  for (std::uint32_t k = 0; k < 5; ++k)
    test::write_file(dir.file(files[k]), encode_bmp(*figure(8, 4 + k, 3, 0, 0, 4 + k, 3, k)));
  const std::vector<std::string> inputs = {"-f", "w0001.bmp+2", "b.bmp", "w0002.bmp+2", "b.bmp",
                                           "b.bmp#2", "b.bmp", "--"};
  std::vector<std::string> hash_args = {"-r2", "-m"}, array_args = {"-r2", "-mc", "-ma"};
  hash_args.insert(hash_args.end(), inputs.begin(), inputs.end());
  array_args.insert(array_args.end(), inputs.begin(), inputs.end());
  hash_args.push_back("h.png");
  array_args.push_back("a.png");
  ASSERT_EQ(run_program(test::brinzel_bin(), hash_args, dir.path()).status, 0);
  ASSERT_EQ(run_program(test::brinzel_bin(), array_args, dir.path()).status, 0);
  using json = nlohmann::ordered_json;
  const json hash = json::parse(test::read_text(dir.file("h.json")));
  const json array = json::parse(test::read_text(dir.file("a.json")));

  const std::vector<std::string> keys = {"w0001.bmp", "w0003.bmp", "b.bmp", "w0002.bmp",
                                         "b.bmp#3", "b.bmp#2", "b.bmp#4"};
  std::vector<std::string> hash_keys;
  for (const auto& [key, record] : hash["frames"].items()) hash_keys.push_back(key);
  EXPECT_EQ(hash_keys, keys);
  EXPECT_EQ(hash["animations"], json::parse(R"({"w": ["w0001.bmp", "w0003.bmp"], "w#2": ["w0002.bmp"]})"));

  ASSERT_TRUE(array["frames"].is_array());
  ASSERT_EQ(array["frames"].size(), keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    SCOPED_TRACE(keys[k]);
    json expected = {{"filename", keys[k]}};
    expected.update(hash["frames"][keys[k]]);
    EXPECT_EQ(array["frames"][k], expected);
    EXPECT_EQ(array["frames"][k]["index"], k);
  }
  EXPECT_EQ(array["animations"], hash["animations"]);
  json meta = hash["meta"];
  meta["image"] = "a.png";
  EXPECT_EQ(array["meta"], meta);
  EXPECT_FALSE(test::file_exists(dir.file("a.h"))) << "the later of -mc and -ma wins";
}

// Names that are not UTF-8 reach the JSON table as Latin-1, each byte the
// character of its code point: whole, distinct and valid JSON. UTF-8 names
// stay as they are; one that reads like an earlier name after that is keyed
// name#2.
TEST(FrameTable, NamesThatAreNotUtf8AreWrittenAsLatin1) {
  struct name_case {
    std::string bytes;
    std::string json;  // the frame's key, UTF-8
  };
  const name_case names[] = {
      {"caf\xe9.bmp", "caf\xc3\xa9.bmp"},
      {"caf\xe8.bmp", "caf\xc3\xa8.bmp"},
      {"\xff\xfe.bmp", "\xc3\xbf\xc3\xbe.bmp"},
      {"cut\xc3.bmp", "cut\xc3\x83.bmp"},  // a UTF-8 sequence cut short
      {"na\xc3\xafve.bmp", "na\xc3\xafve.bmp"},
      {"caf\xc3\xa9.bmp", "caf\xc3\xa9.bmp#2"},
  };
  temp_dir dir;
  std::vector<std::string> args = {"-m", "-f"};
  for (const name_case& n : names) {
    test::write_file(dir.file(n.bytes), encode_bmp(*figure(8, 3, 2, 0, 0, 3, 2, 9)));
    args.push_back(n.bytes);
  }
  args.insert(args.end(), {"--", "sh\xe9" "et.bmp"});
  const test::run_result run = run_program(test::brinzel_bin(), args, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string text = test::read_text(dir.file("sh\xe9" "et.json"));
  ASSERT_TRUE(nlohmann::json::accept(text)) << text;
  const nlohmann::ordered_json table = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(table["meta"]["image"], "sh\xc3\xa9" "et.bmp");
  std::vector<std::string> keys;
  for (const auto& [key, record] : table["frames"].items()) keys.push_back(key);
  ASSERT_EQ(keys.size(), std::size(names));
  for (std::size_t k = 0; k < std::size(names); ++k) EXPECT_EQ(keys[k], names[k].json) << k;
}

// The header compiles as strict C99 and holds the JSON table's numbers; the
// names come from an output name that is no C identifier, and an input name
// with a quote and question marks reaches both tables unchanged.
TEST(FrameTable, CHeaderCompilesAsC99AndHoldsTheJsonNumbers) {
  const std::string python = test::require_tool(test::system_python);
  temp_dir dir;
  const std::string odd = "q\"?\?=\\.bmp";
  test::write_file(dir.file(odd), encode_bmp(*figure(8, 6, 5, 1, 2, 3, 2, 3)));
  test::write_file(dir.file("b.bmp"), encode_bmp(*figure(8, 4, 6, 0, 1, 4, 4, 5)));
  const std::vector<std::string> job = {"-ci", "-crb", "-r1", "-f", odd, "b.bmp", "--"};
  std::vector<std::string> json_args = job, header_args = job;
  json_args.insert(json_args.begin(), "-m");
  json_args.push_back("9 w-k.png");
  // -m then -mc: the later wins.
  header_args.insert(header_args.begin(), {"-m", "-mc"});
  header_args.push_back("9 w-k.bmp");
  ASSERT_EQ(run_program(test::brinzel_bin(), json_args, dir.path()).status, 0);
  ASSERT_EQ(run_program(test::brinzel_bin(), header_args, dir.path()).status, 0);
  EXPECT_TRUE(test::file_exists(dir.file("9 w-k.h")));

  const test::run_result shown = test::run_c99_program(dir, R"C(#include <stdio.h>
#include "9 w-k.h"
int main(void) {
  int k;
  printf("%lu %lu %lu %lu %lu\n", (unsigned long)SHEET_9_W_K_SHEET_WIDTH,
         (unsigned long)SHEET_9_W_K_SHEET_HEIGHT, (unsigned long)SHEET_9_W_K_SHEET_BITS,
         (unsigned long)SHEET_9_W_K_SHEET_COLORS, (unsigned long)SHEET_9_W_K_SHEET_ROWS);
  for (k = 0; k < SHEET_9_W_K_FRAME_COUNT; ++k) {
    const struct sheet_9_w_k_frame *f = &sheet_9_w_k_frames[k];
    printf("%s %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu\n", f->file, f->x, f->y, f->w, f->h,
           f->row, f->column, f->source_x, f->source_y, f->source_w, f->source_h,
           f->source_size_w, f->source_size_h);
  }
  return 0;
}
)C");
  ASSERT_EQ(shown.status, 0) << shown.err;

  test::write_text(dir.file("show.py"), R"PY(import json
t = json.load(open("9 w-k.json"))
s = t["meta"]
print(s["size"]["w"], s["size"]["h"], s["bits"], s["colors"], s["rows"])
for name, f in t["frames"].items():
    c = f["frame"]
    print(name, c["x"], c["y"], c["w"], c["h"], f["row"], f["column"], f["source"]["x"],
          f["source"]["y"], f["source"]["w"], f["source"]["h"], f["source_size"]["w"],
          f["source_size"]["h"])
)PY");
  const test::run_result expected = run_program(python, {"show.py"}, dir.path());
  ASSERT_EQ(expected.status, 0) << expected.err;
  EXPECT_EQ(shown.out, expected.out);
  EXPECT_EQ(expected.out, "4 6 8 256 2\n" + odd + " 0 0 3 2 0 0 1 2 3 2 6 5\nb.bmp 0 2 4 4 1 0 0 1 4 4 4 6\n");
}

// The table follows the sheet: nothing when the sheet is not written, an
// old table replaced together with the old sheet.
TEST(FrameTable, WrittenOnlyWhenTheSheetIs) {
  temp_dir dir;
  const bitmap_ptr frame = figure(8, 3, 2, 0, 0, 3, 2, 1);
  test::write_file(dir.file("a.bmp"), encode_bmp(*frame));
  // No rows: the BMP reader takes it, a PNG cannot hold it.
  const bitmap_ptr flat = test::make_filled(8, 3, 0, 0, black_first_palette(256));
  test::write_file(dir.file("flat.bmp"), encode_bmp(*flat));
  test::write_text(dir.file("out.png"), "old sheet");
  test::write_text(dir.file("out.json"), "old table");

  test::run_result r = run_program(test::brinzel_bin(), {"-n", "-m", "-f", "a.bmp", "--", "out.png"},
                                   dir.path(), "y");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\n-W- File out.png exists, overwrite?\nAborted.");
  EXPECT_EQ(test::read_text(dir.file("out.json")), "old table");

  test::write_text(dir.file("flat.json"), "old table");
  r = run_program(test::brinzel_bin(), {"-m", "-f", "flat.bmp", "--", "flat.png"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(r.out.rfind("\no Writing")),
            "\no Writing PNG file: flat.png\n-E- Bitmap width or height of 0 cannot be written to PNG");
  EXPECT_EQ(test::read_text(dir.file("flat.json")), "old table");
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.bmp", "brinzel.log", "flat.bmp", "flat.json",
                                                   "out.json", "out.png"}))
      << "no sheet, no temporary file";

  r = run_program(test::brinzel_bin(), {"-y", "-mc", "-f", "a.bmp", "--", "out.png"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(test::read_text(dir.file("out.json")), "old table") << "-mc writes the header only";
  EXPECT_NE(test::read_text(dir.file("out.h")).find("{\"a.bmp\", 0u, 0u, 3u, 2u,"), std::string::npos);
  r = run_program(test::brinzel_bin(), {"-y", "-m", "-f", "a.bmp", "--", "out.png"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(test::read_text(dir.file("out.json")).find("\"image\": \"out.png\""), std::string::npos);
}

// "-y" and "-n" give the console and the log of a run answered 'y' at every
// question, or of one whose standard input is at its end, and read nothing.
TEST(Answers, PresetAnswersActAsKeysWithoutReadingInput) {
  const auto prepare = [](const temp_dir& dir) {
    std::vector<color_entry> other = black_first_palette(256);
    other[7].red ^= 0x40;
    test::write_file(dir.file("a.bmp"), encode_bmp(*figure(8, 3, 2, 0, 0, 3, 2, 1)));
    test::write_file(dir.file("b.bmp"), encode_bmp(*test::make_filled(8, 2, 2, 7, other)));
    test::write_text(dir.file("out.bmp"), "old sheet");
  };
  const std::vector<std::string> job = {"-f", "a.bmp", "b.bmp", "--", "out.bmp"};
  struct answer_case {
    const char* option;
    const char* keys;  // what a run without the option is fed
    int status;
  };
  for (const answer_case& c : {answer_case{"-y", "yy", 0}, answer_case{"-n", "", 1}}) {
    SCOPED_TRACE(c.option);
    temp_dir reference;
    prepare(reference);
    const test::run_result expected = run_program(test::brinzel_bin(), job, reference.path(), c.keys);
    ASSERT_EQ(expected.status, c.status);
    // Input that would answer the other way is never read.
    for (const char* input : {"", "nn", "yy"}) {
      SCOPED_TRACE(std::string("input '") + input + "'");
      temp_dir dir;
      prepare(dir);
      std::vector<std::string> args = job;
      args.insert(args.begin(), c.option);
      const test::run_result r = run_program(test::brinzel_bin(), args, dir.path(), input);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, expected.out);
      EXPECT_EQ(read_file(dir.file("out.bmp")), read_file(reference.file("out.bmp")));
      if (c.status == 0)
        EXPECT_EQ(test::read_text(dir.file("brinzel.log")), test::read_text(reference.file("brinzel.log")));
      else
        EXPECT_FALSE(test::file_exists(dir.file("brinzel.log")));
    }
  }
}

}  // namespace
}  // namespace brinzel
