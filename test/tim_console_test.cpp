// End-to-end runs of the TIM options for the console: -orgX,Y and -pltX,Y
// (positions in video memory, their checks, the texture-page warnings) and
// -k (black that stays visible). The files are read back by a decoder of
// their own written in Python, and by ImageMagick.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace brinzel {
namespace {

using test::encode_bmp;
using test::make_bitmap;
using test::read_file;
using test::run_program;
using test::temp_dir;

// Reads a TIM file's header fields and colour table, knowing nothing but
// the file layout: "flags clut_x clut_y clut_w clut_h image_x image_y
// image_units image_h whole" on the first line (whole: the blocks add up to
// the file size), the colour table as hex values on the second.
constexpr const char* tim_decoder = R"(
import struct, sys
d = open(sys.argv[1], 'rb').read()
ident, flags, clut_length = struct.unpack_from('<III', d, 0)
cx, cy, cw, ch = struct.unpack_from('<HHHH', d, 12)
clut = struct.unpack_from('<%dH' % (cw * ch), d, 20)
o = 8 + clut_length
image_length, = struct.unpack_from('<I', d, o)
ix, iy, iw, ih = struct.unpack_from('<HHHH', d, o + 4)
print(flags, cx, cy, cw, ch, ix, iy, iw, ih, ident == 16 and o + image_length == len(d))
print(' '.join('%04x' % v for v in clut))
)";

struct tim_read {
  std::string header;
  std::string clut;
};

tim_read decode_tim(const temp_dir& dir, const std::string& name) {
  const test::run_result r = run_program(test::require_tool(test::system_python),
                                         {"-c", tim_decoder, dir.file(name)}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  const std::size_t line = r.out.find('\n');
  if (line == std::string::npos) return {r.out, ""};
  return {r.out.substr(0, line), r.out.substr(line + 1, r.out.size() - line - 2)};
}

// Width x height as ImageMagick decodes the file.
std::string decoded_size(const temp_dir& dir, const std::string& name) {
  const test::run_result r = run_program(test::require_tool("/usr/bin/identify"),
                                         {"-format", "%wx%h", dir.file(name)}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// Writes the frames as f0001.bmp ... and returns the arguments naming them.
std::vector<std::string> write_frames(const temp_dir& dir, const std::vector<bitmap_ptr>& frames) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::string name = "f000" + std::to_string(i + 1) + ".bmp";
    test::write_file(dir.file(name), encode_bmp(*frames[i]));
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> command(std::vector<std::string> options, const std::vector<std::string>& names,
                                 const std::string& output) {
  options.push_back("-f");
  options.insert(options.end(), names.begin(), names.end());
  options.push_back("--");
  options.push_back(output);
  return options;
}

// The options as typed, each followed by a blank.
std::string spelled(const std::vector<std::string>& options) {
  std::string text;
  for (const auto& o : options) text += o + " ";
  return text;
}

// Three frames of the given size, in rows of two.
std::vector<bitmap_ptr> three_frames(std::uint16_t bits, std::uint32_t width, std::uint32_t height) {
  std::vector<bitmap_ptr> frames;
  for (std::uint32_t f = 0; f < 3; ++f)
    frames.push_back(test::make_bitmap_by(
        bits, width, height, [f](std::uint32_t x, std::uint32_t y) { return 1 + (x + 2 * y + f) % 9; }));
  return frames;
}

// A placed run prints and logs what the plain run does, plus one warning per
// frame that crosses a texture page, before the sheet is written; its file
// differs only in the four position fields.
TEST(TimConsole, PlacementWritesThePositionsAndWarnsAboutPageCrossings) {
  struct placement_case {
    std::uint16_t bits;
    std::uint32_t width, height;  // of each frame; rows of two frames
    std::string org, plt;
    std::string header;           // as the decoder reads it
    std::vector<int> warned;      // frames, counted from 1
  };
  const placement_case cases[] = {
      // Rows 252-256 hold frames 1 and 2: row 256 lies in the next page.
      {8, 6, 5, "-org640,252", "-plt16,480", "9 16 480 256 1 640 252 6 10 True", {1, 2}},
      {8, 6, 4, "-org640,252", "-plt16,480", "9 16 480 256 1 640 252 6 8 True", {}},
      // 4-bit: units 63-64 (frames 1 and 3) cross into the page at 64; 65-66 do not.
      {4, 8, 2, "-org63,0", "-plt0,100", "8 0 100 16 1 63 0 4 4 True", {1, 3}},
      {4, 8, 2, "-org0,1", "-plt0,0", "8 0 0 16 1 0 1 4 4 True", {}},
      // -plt alone: the image stays at 0,0.
      {8, 6, 4, "-plt0,511", "", "9 0 511 256 1 0 0 6 8 True", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.org + " " + c.plt + " " + std::to_string(c.bits) + "-bit");
    temp_dir plain_dir, placed_dir;
    const auto frames = three_frames(c.bits, c.width, c.height);
    const std::vector<std::string> names = write_frames(plain_dir, frames);
    write_frames(placed_dir, frames);
    std::vector<std::string> options = {"-r2", c.org};
    if (!c.plt.empty()) options.push_back(c.plt);
    const test::run_result plain =
        run_program(test::brinzel_bin(), command({"-r2"}, names, "s.tim"), plain_dir.path());
    const test::run_result placed =
        run_program(test::brinzel_bin(), command(options, names, "s.tim"), placed_dir.path());
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(placed.status, 0);

    std::string warnings;
    for (int f : c.warned)
      warnings += "\n-W- Frame " + names[static_cast<std::size_t>(f - 1)] +
                  " cannot be sampled within one texture page";
    const std::string writing = "\no Writing TIM file: s.tim";
    std::string expected = plain.out;
    ASSERT_NE(expected.rfind(writing), std::string::npos);
    expected.insert(expected.rfind(writing), warnings);
    EXPECT_EQ(placed.out, expected);
    std::string expected_log = test::read_text(plain_dir.file("brinzel.log"));
    expected_log.insert(expected_log.rfind(writing), warnings);
    EXPECT_EQ(test::read_text(placed_dir.file("brinzel.log")), expected_log);

    std::vector<std::uint8_t> sheet = read_file(placed_dir.file("s.tim"));
    const tim_read fields = decode_tim(placed_dir, "s.tim");
    EXPECT_EQ(fields.header, c.header);
    // Put the positions back to 0,0: the rest is the plain sheet's bytes.
    const std::size_t image_block = 8 + test::get_u32(sheet, 8);
    ASSERT_GT(sheet.size(), image_block + 8);
    for (std::size_t offset : {std::size_t{12}, std::size_t{14}, image_block + 4, image_block + 6})
      test::set_u16(sheet, offset, 0);
    EXPECT_EQ(sheet, read_file(plain_dir.file("s.tim")));
    EXPECT_EQ(decoded_size(placed_dir, "s.tim"), decoded_size(plain_dir, "s.tim"));
    EXPECT_EQ(placed_dir.files(), plain_dir.files());
  }
}

// A failed check ends the run after the frames were assembled: status 1, the
// message last on the console and in the log, the old sheet untouched and
// no other file left.
TEST(TimConsole, AFailedPlacementCheckLeavesTheOldSheet) {
  struct failing_case {
    std::vector<std::string> options;
    std::string message;
  };
  const failing_case cases[] = {
      {{"-plt8,500"}, "\n-E- Color table X position 8 is not a multiple of 16"},
      {{"-plt784,0", "-org0,1"},
       "\n-E- Color table of 256 entries at 784,0 does not fit in video memory (1024 x 512)"},
      {{"-org1020,0"},
       "\n-E- Image of 6 x 8 units at 1020,0 does not fit in video memory (1024 x 512)"},
      {{"-org0,505", "-plt0,0"},
       "\n-E- Image of 6 x 8 units at 0,505 does not fit in video memory (1024 x 512)"},
      {{"-org250,0"}, "\n-E- Image at 250,0 overlaps color table at 0,0 in video memory"},
      {{"-org0,0", "-plt0,7"}, "\n-E- Image at 0,0 overlaps color table at 0,7 in video memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    temp_dir dir;
    const std::vector<std::string> names = write_frames(dir, three_frames(8, 6, 4));
    test::write_text(dir.file("s.tim"), "old sheet");
    // With a preview and a frame table asked for: neither is left either.
    std::vector<std::string> options = {"-r2", "-v", "-m"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const test::run_result r =
        run_program(test::brinzel_bin(), command(options, names, "s.tim"), dir.path(), "y");
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.out.size(), c.message.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.message.size()), c.message);
    EXPECT_EQ(r.out.find("Writing"), std::string::npos);
    const std::string log = test::read_text(dir.file("brinzel.log"));
    ASSERT_GE(log.size(), c.message.size());
    EXPECT_EQ(log.substr(log.size() - c.message.size()), c.message);
    EXPECT_EQ(test::read_text(dir.file("s.tim")), "old sheet");
    std::vector<std::string> expected_files = names;
    expected_files.push_back("brinzel.log");
    expected_files.push_back("s.tim");
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(dir.files(), expected_files);
  }
}

// Several dark entries: entry 0 (black) is every frame's background; with
// -tc -ci -cr0,0 the top-left pixels' entries 3 (frame 1) and 4 (frame 2)
// are the conversion's backgrounds too. Entries 5 and 6 are drawn in the
// frames, 7 is dark and unused; the rest are bright.
TEST(TimConsole, KeepBlackKeysDarkEntriesButNotTheBackgrounds) {
  std::vector<color_entry> palette(16, color_entry{200, 180, 160, 0});
  palette[0] = {0, 0, 0, 0};
  palette[3] = {7, 0, 0, 0};
  palette[4] = {0, 5, 0, 0};
  palette[5] = {0, 0, 7, 0};
  palette[6] = {6, 6, 6, 0};
  palette[7] = {1, 2, 3, 0};
  palette[9] = {8, 8, 8, 0};  // dark, but not black in 15 bits
  const std::vector<bitmap_ptr> frames = [&] {
    std::vector<bitmap_ptr> f;
    f.push_back(make_bitmap(4, {"3333", "3590", "3163", "3333"}, palette));
    f.push_back(make_bitmap(4, {"4444", "4654", "4a04", "4444"}, palette));
    return f;
  }();
  const std::string bright = "52d9";  // (200, 180, 160): 25, 22, 20
  const auto clut = [&](const char* e0, const char* e3, const char* e4, const char* e5,
                        const char* e6, const char* e7) {
    return std::string(e0) + " " + bright + " " + bright + " " + e3 + " " + e4 + " " + e5 + " " +
           e6 + " " + e7 + " " + bright + " 0421 " + bright + " " + bright + " " + bright + " " +
           bright + " " + bright + " " + bright;
  };
  struct key_case {
    std::vector<std::string> options;
    std::string clut;
  };
  const key_case cases[] = {
      {{}, clut("0000", "0000", "0000", "0000", "0000", "0000")},
      {{"-k"}, clut("0000", "8000", "8000", "8000", "8000", "8000")},
      {{"-k", "-tc"}, clut("0000", "8000", "8000", "8000", "8000", "8000")},  // background: entry 0
      {{"-tc", "-ci", "-cr0,0"}, clut("0000", "0000", "0000", "0000", "0000", "0000")},
      {{"-k", "-tc", "-ci", "-cr0,0"}, clut("0000", "0000", "0000", "8000", "8000", "8000")},
      // Without -tc the top-left entries are no conversion's background.
      {{"-k", "-ci", "-cr0,0"}, clut("0000", "8000", "8000", "8000", "8000", "8000")},
  };
  for (const auto& c : cases) {
    const std::string shown = spelled(c.options);
    SCOPED_TRACE(shown);
    temp_dir dir;
    const std::vector<std::string> names = write_frames(dir, frames);
    const test::run_result r =
        run_program(test::brinzel_bin(), command(c.options, names, "s.tim"), dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const tim_read fields = decode_tim(dir, "s.tim");
    EXPECT_EQ(fields.clut, c.clut);
    EXPECT_EQ(fields.header.substr(0, 15), "8 0 0 16 1 0 0 ");  // not placed
    EXPECT_NE(decoded_size(dir, "s.tim"), "");
  }
}

}  // namespace
}  // namespace brinzel

namespace brinzel {
namespace {

// The frame table's console fields, recomputed from the TIM file alone:
// positions from its header, pages, u and v from each cell, the colour
// table's id, and the 0x0000 entries with their use by the pixels. Prints
// "ok" or what differs.
constexpr const char* console_check = R"PY(
import json, struct, sys
t = json.load(open(sys.argv[1]))
d = open(sys.argv[2], 'rb').read()
flags, clut_length = struct.unpack_from('<II', d, 4)
cx, cy, cw = struct.unpack_from('<HHH', d, 12)
clut = struct.unpack_from('<%dH' % cw, d, 20)
o = 8 + clut_length
ix, iy, units, h = struct.unpack_from('<HHHH', d, o + 4)
per_unit = 2 if flags & 1 else 4
row_bytes = units * 2
def index(x, y):
    b = d[o + 12 + y * row_bytes + (x if per_unit == 2 else x // 2)]
    return b if per_unit == 2 else (b >> (4 * (x % 2))) & 15
s = t["meta"]
problems = []
if s["image_position"] != {"x": ix, "y": iy}: problems.append("image_position")
if s["clut"] != {"x": cx, "y": cy, "id": cy * 64 + cx // 16}: problems.append("clut")
frames_right = max(f["frame"]["x"] + f["frame"]["w"] for f in t["frames"].values())
used = set(index(x, y) for y in range(h) for x in range(frames_right))
want = [{"entry": e, "used": e in used} for e in range(cw) if clut[e] == 0]
if s["transparent"] != want: problems.append("transparent %s != %s" % (s["transparent"], want))
for name, f in t["frames"].items():
    cell = f["frame"]
    left = ix * per_unit + cell["x"]
    top = iy + cell["y"]
    px = left // per_unit // 64 * 64
    py = top // 256 * 256
    u, v = left - px * per_unit, top - py
    page = {"x": px, "y": py, "number": px // 64 + 16 * (py // 256)}
    fits = u + cell["w"] <= 256 and v + cell["h"] <= 256
    got = (f["page"], f["u"], f["v"], f["in_page"], f["clut_id"])
    if got != (page, u, v, fits, s["clut"]["id"]): problems.append("%s: %s" % (name, got))
print("ok" if not problems else "; ".join(problems))
)PY";

TEST(TimConsole, FrameTableHoldsWhatTheConsoleNeeds) {
  const std::string python = test::require_tool(test::system_python);
  struct table_case {
    std::uint16_t bits;
    std::vector<std::string> options;
  };
  const table_case cases[] = {
      {8, {"-r2"}},
      {8, {"-r2", "-org640,252", "-plt16,480", "-k"}},
      {4, {"-r2", "-org63,300", "-plt32,0"}},
      {4, {"-org1000,507", "-plt1008,0", "-k"}},  // the bottom right corner
  };
  for (const auto& c : cases) {
    const std::string shown = spelled(c.options);
    SCOPED_TRACE(shown + std::to_string(c.bits) + "-bit");
    temp_dir dir;
    auto frames = three_frames(c.bits, 6, 5);
    // Dark entries, one of them unused, so the list has used and unused members.
    for (auto& frame : frames) {
      frame->colors.entries[2] = {4, 4, 4, 0};
      frame->colors.entries[c.bits == 8 ? 200 : 14] = {0, 0, 0, 0};
    }
    const std::vector<std::string> names = write_frames(dir, frames);
    std::vector<std::string> options = c.options;
    options.push_back("-m");
    const test::run_result r = run_program(test::brinzel_bin(), command(options, names, "s.tim"), dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const test::run_result check =
        run_program(python, {"-c", console_check, dir.file("s.json"), dir.file("s.tim")}, dir.path());
    EXPECT_EQ(check.out, "ok\n") << check.err;
  }
}

}  // namespace
}  // namespace brinzel

namespace brinzel {
namespace {

// The preview computed from the sheet file and the frame table alone: the
// sheet's pixels (for TIM through its colour table: 15-bit colours expanded
// by repeating their top bits, 0x0000 as a checkerboard of 0xCC and 0x88
// per sheet pixel), enlarged `scale` times, each cell outlined in magenta
// along its inner edge. Prints "ok" or what differs.
constexpr const char* preview_check = R"PY(
import json, struct, sys
from PIL import Image
table = json.load(open(sys.argv[1]))
sheet_path, scale = sys.argv[2], int(sys.argv[4])
preview = Image.open(sys.argv[3])
if sheet_path.endswith('.tim'):
    d = open(sheet_path, 'rb').read()
    flags, clut_length = struct.unpack_from('<II', d, 4)
    cw, = struct.unpack_from('<H', d, 16)
    clut = struct.unpack_from('<%dH' % cw, d, 20)
    o = 8 + clut_length
    units, h = struct.unpack_from('<HH', d, o + 8)
    per_unit = 2 if flags & 1 else 4
    w = units * per_unit
    def color(x, y):
        b = d[o + 12 + y * units * 2 + (x if per_unit == 2 else x // 2)]
        v = clut[b if per_unit == 2 else (b >> (4 * (x % 2))) & 15]
        if v == 0:
            return (0xCC,) * 3 if (x + y) % 2 == 0 else (0x88,) * 3
        return tuple(((v >> s & 31) << 3) | ((v >> s & 31) >> 2) for s in (0, 5, 10))
else:
    sheet = Image.open(sheet_path).convert('RGB')
    w, h = sheet.size
    color = lambda x, y: sheet.getpixel((x, y))
want = [[color(x // scale, y // scale) for x in range(w * scale)] for y in range(h * scale)]
for f in (record['frame'] for record in table['frames'].values()):
    if f['w'] == 0 or f['h'] == 0:
        continue
    l, t = f['x'] * scale, f['y'] * scale
    r, b = (f['x'] + f['w']) * scale - 1, (f['y'] + f['h']) * scale - 1
    for x in range(l, r + 1):
        want[t][x] = want[b][x] = (255, 0, 255)
    for y in range(t, b + 1):
        want[y][l] = want[y][r] = (255, 0, 255)
problems = []
if preview.mode != 'RGB':
    problems.append('mode ' + preview.mode)
if preview.size != (w * scale, h * scale):
    problems.append('size %s' % (preview.size,))
else:
    bad = [(x, y) for y in range(h * scale) for x in range(w * scale)
           if preview.getpixel((x, y)) != want[y][x]]
    if bad:
        problems.append('%d pixels differ, first at %s' % (len(bad), bad[0]))
print('ok' if not problems else '; '.join(problems))
)PY";

TEST(TimConsole, PreviewPixelsMatchAnIndependentRendering) {
  const std::string python = test::require_tool(test::system_python);
  const std::string pngcheck = test::require_tool("/usr/bin/pngcheck");
  struct preview_case {
    std::uint16_t bits;
    std::vector<std::string> options;
    std::string output;
    std::string preview;
    int scale;
  };
  const preview_case cases[] = {
      {8, {"-v3", "-r2"}, "s.tim", "s.preview.png", 3},
      {8, {"-v3", "-r2", "-k", "-tc", "-ci", "-cr0,0"}, "s.tim", "s.preview.png", 3},
      {4, {"-v1", "-org16,0"}, "s.tim", "s.preview.png", 1},  // three 3-wide frames: padded to 12
      {4, {"-v", "-k", "-r1"}, "s.tim", "s.preview.png", 4},
      {8, {"-v2", "-r2"}, "s.bmp", "s.preview.png", 2},
      {4, {"-v", "-r3"}, "sheet.png", "sheet.preview.png", 4},
  };
  for (const auto& c : cases) {
    const std::string shown = spelled(c.options);
    SCOPED_TRACE(shown + c.output + " " + std::to_string(c.bits) + "-bit");
    temp_dir dir;
    // Entry 0 black (background), 2 and 5 dark: 0x0000 in 15 bits.
    std::vector<color_entry> palette = test::numbered_palette(c.bits == 8 ? 256 : 16);
    palette[0] = {0, 0, 0, 0};
    palette[2] = {4, 4, 4, 0};
    palette[5] = {7, 0, 7, 0};
    std::vector<bitmap_ptr> frames;
    frames.push_back(make_bitmap(c.bits, {"000", "021", "353", "000", "012"}, palette));
    frames.push_back(make_bitmap(c.bits, {"222", "252", "717", "000", "000"}, palette));
    frames.push_back(make_bitmap(c.bits, {"555", "060", "252", "000", "000"}, palette));
    const std::vector<std::string> names = write_frames(dir, frames);
    std::vector<std::string> options = c.options;
    options.push_back("-m");
    const test::run_result r = run_program(test::brinzel_bin(), command(options, names, c.output), dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string line = "\no Writing preview: " + c.preview;
    ASSERT_GE(r.out.size(), line.size());
    EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line);
    const std::string table = c.output.substr(0, c.output.size() - 4) + ".json";
    const test::run_result check =
        run_program(python, {"-c", preview_check, dir.file(table), dir.file(c.output),
                             dir.file(c.preview), std::to_string(c.scale)},
                    dir.path());
    EXPECT_EQ(check.out, "ok\n") << check.err;
    EXPECT_EQ(run_program(pngcheck, {"-q", dir.file(c.preview)}, dir.path()).status, 0);
  }
}

}  // namespace
}  // namespace brinzel

namespace brinzel {
namespace {

// The TIM part of the C header compiles as strict C99 and holds the JSON
// table's console numbers.
TEST(TimConsole, CHeaderOfATimSheetHoldsTheConsoleFields) {
  const std::string python = test::require_tool(test::system_python);
  temp_dir dir;
  auto frames = three_frames(8, 6, 5);
  for (auto& frame : frames) frame->colors.entries[3] = {1, 2, 3, 0};  // 0x0000, drawn
  const std::vector<std::string> names = write_frames(dir, frames);
  const std::vector<std::string> placed = {"-r2", "-org640,252", "-plt16,480"};
  std::vector<std::string> json = placed, header = placed;
  json.push_back("-m");
  header.push_back("-mc");
  header.push_back("-y");  // s.tim is there from the first run
  ASSERT_EQ(run_program(test::brinzel_bin(), command(json, names, "s.tim"), dir.path()).status, 0);
  ASSERT_EQ(run_program(test::brinzel_bin(), command(header, names, "s.tim"), dir.path()).status, 0);
  const test::run_result shown = test::run_c99_program(dir, R"C(#include <stdio.h>
#include "s.h"
int main(void) {
  int k;
  printf("%lu %lu %lu %lu %lu\n", (unsigned long)S_IMAGE_X, (unsigned long)S_IMAGE_Y,
         (unsigned long)S_CLUT_X, (unsigned long)S_CLUT_Y, (unsigned long)S_CLUT_ID);
  for (k = 0; k < S_TRANSPARENT_COUNT; ++k) printf("%lu %d\n", s_transparent[k].entry, s_transparent[k].used);
  for (k = 0; k < S_FRAME_COUNT; ++k) {
    const struct s_frame *f = &s_frames[k];
    printf("%s %lu %lu %lu %lu %lu %lu %lu\n", f->file, f->page_x, f->page_y, f->page, f->u, f->v,
           f->in_page, f->clut_id);
  }
  return 0;
}
)C");
  ASSERT_EQ(shown.status, 0) << shown.err;
  test::write_text(dir.file("show.py"), R"PY(import json
t = json.load(open("s.json"))
s = t["meta"]
print(s["image_position"]["x"], s["image_position"]["y"], s["clut"]["x"], s["clut"]["y"], s["clut"]["id"])
for e in s["transparent"]:
    print(e["entry"], int(e["used"]))
for name, f in t["frames"].items():
    p = f["page"]
    print(name, p["x"], p["y"], p["number"], f["u"], f["v"], int(f["in_page"]), f["clut_id"])
)PY");
  const test::run_result expected = run_program(python, {"show.py"}, dir.path());
  EXPECT_EQ(shown.out, expected.out);
  // Rows 252-256 for frames 1 and 2, which reach into the next page.
  EXPECT_EQ(expected.out, "640 252 16 480 30721\n3 1\n" + names[0] +
                              " 640 0 10 0 252 0 30721\n" + names[1] + " 640 0 10 6 252 0 30721\n" +
                              names[2] + " 640 256 26 0 1 1 30721\n");
}

}  // namespace
}  // namespace brinzel
