// End-to-end runs of the image options: worst-case and per-image cropping,
// conversion, resizing with the aspect rules, intermediate files.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support.h"

namespace brinzel {
namespace {

using test::encode_bmp;
using test::get_u32;
using test::make_bitmap;
using test::make_bitmap_by;
using test::read_file;
using test::run_program;
using test::temp_dir;

// The log file holds this banner followed by exactly what the run printed to the console, so the
// tests compare the log with banner plus output.
constexpr const char* banner = test::log_banner;

// Reads brinzel.log from the run's working directory; read_text throws if the run left no log
// there.
std::string log_of(const temp_dir& dir) { return test::read_text(dir.file("brinzel.log")); }

// Width and height read back from a written BMP, with equality and stream output so a failed
// EXPECT_EQ prints them as "WxH".
struct size2 {
  std::uint32_t width, height;
  bool operator==(const size2&) const = default;
};
std::ostream& operator<<(std::ostream& out, const size2& s) { return out << s.width << "x" << s.height; }

// Width and height are the little-endian 32-bit fields at offsets 18 and 22, where encode_bmp also
// puts them; heights are positive for the bottom-up files these runs write.
size2 bmp_size(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_file(path);
  return {get_u32(bytes, 18), get_u32(bytes, 22)};
}

// The input is 200x100, a 2:1 ratio. With -h40 -w60 the height limit gives 80x40 and the width
// limit gives 60x30; -a- expects the smaller 60x30 and -a+ the larger 80x40.
TEST(Stages, AspectRules) {
  struct aspect_case {
    std::vector<std::string> options;
    std::string line;  // what the resize stage prints
    size2 result;
  };
  // Each case pairs options with the exact resize line expected between the reading and
  // concatenating lines; an empty line means no resize is reported and the size stays 200x100.
  const aspect_case cases[] = {
      {{"-h40", "-w60", "-a-"}, "\n    * Resizing (aspect ratio minimum) H=30 W=60", {60, 30}},
      {{"-h40", "-w60", "-a+"}, "\n    * Resizing (aspect ratio maximum) H=40 W=80", {80, 40}},
      {{"-h50", "-a+"}, "\n    * Resizing (aspect ratio maximum) H=100 ", {200, 100}},
      {{"-h50", "-a-"}, "\n    * Resizing (aspect ratio minimum) H=50 ", {200, 50}},
      {{"-w250"}, "\n    * Resizing W=200", {200, 100}},
      {{"-a-"}, "", {200, 100}},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const auto& o : c.options) name += o + " ";
    SCOPED_TRACE(name);
    temp_dir dir;
    // The pattern (x + y) % 7 fills the whole 200x100 frame with entries 0 to 6.
    test::write_file(dir.file("a.bmp"),
                     encode_bmp(*make_bitmap_by(8, 200, 100, [](auto x, auto y) { return (x + y) % 7; })));
    std::vector<std::string> args = c.options;
    // Options come first, then -f with the inputs, then "--" and the sheet's name.
    for (const char* a : {"-f", "a.bmp", "--", "s.bmp"}) args.push_back(a);
    const test::run_result r = run_program(test::brinzel_bin(), args, dir.path());
    EXPECT_EQ(r.status, 0);
    // The input is reported once before assembly and again inside it, where the stage lines follow
    // its second "Reading" line.
    const std::string expected = "\n  - Reading a.bmp\no Assembling final BMP\n  - Reading a.bmp..." +
                                 c.line + "\n    * Concatenating\no Writing BMP file: s.bmp";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(log_of(dir), banner + expected);
    EXPECT_EQ(bmp_size(dir.file("s.bmp")), c.result);
  }
}

// Draws a black-background image whose content spans (x1, y1) to (x2, y2).
bitmap_ptr framed_content(std::uint32_t width, std::uint32_t height, std::uint32_t x1, std::uint32_t y1,
                          std::uint32_t x2, std::uint32_t y2) {
  // Every pixel is entry 0 (black) except the two corner pixels, which are entry 7, so the
  // content's bounding rectangle is exactly (x1, y1) to (x2, y2).
  std::vector<color_entry> palette = test::numbered_palette(256);
  palette[0] = {0, 0, 0, 0};
  palette[7] = {200, 100, 50, 0};
  return make_bitmap_by(
      8, width, height,
      [&](std::uint32_t x, std::uint32_t y) { return (x == x1 && y == y1) || (x == x2 && y == y2) ? 7 : 0; },
      palette);
}

// The final rectangle joins the three: X1 = min(5, 3, 8) = 3, Y1 = min(2, 6, 1) = 1, X2 = max(40,
// 50, 45) = 50, Y2 = max(30, 20, 35) = 35.
TEST(Stages, WorstCaseRectangleCoversEveryInput) {
  temp_dir dir;
  test::write_file(dir.file("a.bmp"), encode_bmp(*framed_content(45, 32, 5, 2, 40, 30)));
  test::write_file(dir.file("b.bmp"), encode_bmp(*framed_content(55, 25, 3, 6, 50, 20)));
  test::write_file(dir.file("c.bmp"), encode_bmp(*framed_content(50, 40, 8, 1, 45, 35)));
  const test::run_result r = run_program(
      test::brinzel_bin(), {"-cw", "-crb", "-r1", "-f", "a.bmp", "b.bmp", "c.bmp", "--", "s.bmp"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(log_of(dir), banner + r.out);
  for (const char* line : {"\n      > Cropping rect: X1,Y1=5,2  X2,Y2=40,30",
                           "\n      > Cropping rect: X1,Y1=3,6  X2,Y2=50,20",
                           "\n      > Cropping rect: X1,Y1=8,1  X2,Y2=45,35",
                           "\no Final cropping rectangle:  X1,Y1=3,1  X2,Y2=50,35"
                           "\no Assembling final BMP\n  - Reading a.bmp...\n    * Cropping:  (3,1) (50,35)"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
  // Bounds beyond a smaller image fall back to its edges: a is cut to
  // columns 3..44 and rows 1..31, b to 3..50 and 1..24, c to 3..49 and 1..35.
  const std::vector<std::uint8_t> sheet = read_file(dir.file("s.bmp"));
  // The sheet is as wide as its widest frame, b's 50 - 3 + 1 = 48 columns; a has 42 and c has 47.
  EXPECT_EQ(get_u32(sheet, 18), 48u);
  // Frames are stacked, so the heights add: a keeps rows 1..31 (31), b rows 1..24 (24), c rows
  // 1..35 (35).
  EXPECT_EQ(get_u32(sheet, 22), 31u + 24u + 35u);
}

TEST(Stages, EachImageIsMeasuredAfterItsConversion) {
  // Entry 1 is black, entry 2 nearly black; the top-left pixel is entry 2
  // and the -cr pixel entry 1. Converting with the top-left colour turns
  // every entry-1 pixel into entry 2, so detection then sees entry 2 at the
  // -cr pixel; the worst-case pass sees the unconverted entry 1.
  std::vector<color_entry> palette = test::numbered_palette(256);
  palette[1] = {0, 0, 0, 0};
  palette[2] = {1, 1, 1, 0};
  // Pixel (0, 0) is entry 2, and the -cr3,2 pixel (column 3 of the last row) is entry 1.
  const bitmap_ptr image = make_bitmap(8, {"2111", "1951", "1111"}, palette);
  for (const char* crop : {"-ci", "-cw"}) {
    SCOPED_TRACE(crop);
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), encode_bmp(*image));
    const test::run_result r = run_program(
        test::brinzel_bin(), {"-tc", "-t2", crop, "-cr3,2", "-f", "a.bmp", "--", "s.bmp"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(log_of(dir), banner + r.out);
    const std::string converted = "\n      > Cropping color  - #  2 (R=  1, G=  1, B=  1)";
    const std::string unconverted = "\n      > Cropping color  - #  1 (R=  0, G=  0, B=  0)";
    // -ci must report the converted entry 2 and -cw the original entry 1.
    EXPECT_NE(r.out.find(std::string(crop) == "-ci" ? converted : unconverted), std::string::npos) << r.out;
  }
}

TEST(Stages, IntermediateFilesAfterEveryStage) {
  temp_dir dir;
  std::vector<color_entry> palette = test::numbered_palette(256);
  palette[0] = {0, 0, 0, 0};
  // Entry 0 is black background; the other characters map to entries through art_value, so a's
  // content fills the 3x3 middle and b's the 2x2 middle.
  test::write_file(dir.file("a.bmp"), encode_bmp(*make_bitmap(8, {"00000", "03450", "06780", "09ab0", "00000"}, palette)));
  test::write_file(dir.file("b.bmp"), encode_bmp(*make_bitmap(8, {"0000", "0120", "0340", "0000"}, palette)));
  const test::run_result r = run_program(
      test::brinzel_bin(), {"-i", "-tc", "-ci", "-crb", "-h9", "-h3", "-f", "a.bmp", "b.bmp"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(log_of(dir), banner + r.out);
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.bmp", "b.bmp", "brinzel.log", "conv0000.bmp",
                                                   "conv0001.bmp", "crop0000.bmp", "crop0001.bmp",
                                                   "resz0000.bmp", "resz0001.bmp"}));
  // a's content fills rows and columns 1..3, so it is cropped to 3x3.
  const bitmap_ptr a_cropped = make_bitmap(8, {"345", "678", "9ab"}, palette);
  EXPECT_EQ(read_file(dir.file("crop0000.bmp")), encode_bmp(*a_cropped));
  // Conversion leaves a's pixels as they were, so its intermediate file is byte for byte the
  // encode_bmp bytes of the input.
  EXPECT_EQ(read_file(dir.file("conv0000.bmp")), read_file(dir.file("a.bmp")));
  // Of the two -h options only the last, -h3, is used, and the 3x3 crop already meets it.
  EXPECT_EQ(bmp_size(dir.file("resz0000.bmp")), (size2{3, 3}));
  // The resized image is announced after it is written, the others before.
  EXPECT_NE(r.out.find("\n    * Resizing H=3 \n    * Writing intermediate file: resz0000.bmp"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n    * Converting pixels to tolerance  \n    * Writing intermediate file: conv0000.bmp"),
            std::string::npos);
}

// Each intermediate file repeats the signature of its own frame's file,
// the sheet that of the first frame's, whatever the other frames had.
TEST(Stages, IntermediateFilesAndTheSheetRepeatTheirInputsSignature) {
  temp_dir dir;
  std::vector<color_entry> palette = test::numbered_palette(256);
  palette[0] = {0, 0, 0, 0};
  const char* const names[] = {"a.bmp", "b.bmp", "c.bmp"};
  // Each input is a valid 8-bit BMP whose first two bytes are replaced with these signatures.
  const char* const signatures[] = {"XY", "QZ", "BM"};
  for (std::size_t k = 0; k < 3; ++k) {
    std::vector<std::uint8_t> file = encode_bmp(*make_bitmap(8, {"000", "010", "000"}, palette));
    file[0] = static_cast<std::uint8_t>(signatures[k][0]);
    file[1] = static_cast<std::uint8_t>(signatures[k][1]);
    test::write_file(dir.file(names[k]), file);
  }
  // Frames are numbered in command-line order, so frame 0 is b (QZ), frame 1 a (XY) and frame 2 c
  // (BM).
  const test::run_result r = run_program(
      test::brinzel_bin(), {"-i", "-ci", "-crb", "-f", "b.bmp", "a.bmp", "c.bmp", "--", "s.bmp"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  const auto signature_of = [&](const char* name) {
    const std::vector<std::uint8_t> file = read_file(dir.file(name));
    // A file shorter than two bytes yields an empty string, so the comparison fails instead of
    // reading past the end.
    return file.size() < 2 ? std::string() : std::string{static_cast<char>(file[0]), static_cast<char>(file[1])};
  };
  EXPECT_EQ(signature_of("crop0000.bmp"), "QZ");
  EXPECT_EQ(signature_of("crop0001.bmp"), "XY");
  EXPECT_EQ(signature_of("crop0002.bmp"), "BM");
  EXPECT_EQ(signature_of("s.bmp"), "QZ");
}

TEST(Stages, AnIntermediateFileThatCannotBeOpenedIsAWarning) {
  temp_dir dir;
  test::write_file(dir.file("a.bmp"), encode_bmp(*make_bitmap(8, {"12", "34"})));
  // A directory named conv0000.bmp makes the intermediate file impossible to create, while the run
  // must still finish with status 0.
  ASSERT_EQ(::mkdir(dir.file("conv0000.bmp").c_str(), 0755), 0);
  const test::run_result r =
      run_program(test::brinzel_bin(), {"-i", "-tc", "-f", "a.bmp", "--", "s.bmp"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n    * Converting pixels to tolerance  "
                       "\n-W- Could not open conv0000.bmp for writing intermediate BMP"
                       "\n    * Concatenating"),
            std::string::npos)
      << r.out;
}

TEST(Stages, FullRunOnTheExampleFrames) {
  for (const char* output : {"walk.tim", "walk.bmp"}) {
    SCOPED_TRACE(output);
    temp_dir dir;
    // Copies walk0001.bmp to walk0010.bmp; walk0011.bmp is left absent so the "+" sequence ends
    // there.
    for (int n = 1; n <= 10; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "walk%04d.bmp", n);
      test::write_file(dir.file(name), read_file(test::source_dir() + "/examples/" + name));
    }
    const test::run_result r = run_program(
        test::brinzel_bin(),
        {"-cw", "-crb", "-t20", "-tc", "-h40", "-w30", "-a-", "-r4", "-i", "-f", "walk0001.bmp+", "--", output},
        dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    // The sequence's end is reported while parsing, before the log opens.
    const std::string parsing = "\n-I- File walk0011.bmp not found\n-I- Halting sequential input";
    ASSERT_TRUE(r.out.starts_with(parsing)) << r.out;
    // The log starts after parsing, so it holds the rest of the console text without the two parse
    // lines.
    EXPECT_EQ(log_of(dir), banner + r.out.substr(parsing.size()));
    // 10 inputs, 30 intermediate files (conv, crop and resz for each frame), the log and the
    // output.
    EXPECT_EQ(dir.files().size(), 10u + 30u + 2u);
    // 1078 is 14 + 40 + 4 * 256, the header and palette of an 8-bit BMP, so the output must hold
    // more than headers.
    EXPECT_GT(read_file(dir.file(output)).size(), 1078u);
  }
}

}  // namespace
}  // namespace brinzel
