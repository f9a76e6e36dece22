// End-to-end runs of the real binary: console bytes, log bytes, every file
// in the working directory and the exit status.
#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>

#include <gtest/gtest.h>

#include "support.h"

namespace brinzel {
namespace {

using test::encode_bmp;
using test::make_bitmap;
using test::read_file;
using test::run_program;
using test::temp_dir;

constexpr const char* banner = test::log_banner;

// A sheet built independently of the program: images placed in rows of
// `per_row`, each row aligned at the top, rows stacked at the left, the
// rest index 0. The first image provides the colour table.
bitmap_ptr expected_sheet(const std::vector<const bitmap*>& images, std::size_t per_row) {
  // Per-row totals: each row is as wide as the sum of its images' widths and as tall as its
  // tallest image. A new entry opens whenever i is a multiple of per_row. For the five frames with
  // per_row 2, the widths are 3+2, 1+4 and 1, and the heights are 3, 2 and 4.
  std::vector<std::uint32_t> row_width, row_height;
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (i % per_row == 0) {
      row_width.push_back(0);
      row_height.push_back(0);
    }
    row_width.back() += images[i]->width;
    row_height.back() = std::max(row_height.back(), images[i]->height);
  }
  // The sheet takes its width from the widest row and its height from the row heights added up. In
  // the example above that gives 5 by 9.
  std::uint32_t width = 0, height = 0;
  for (std::size_t r = 0; r < row_width.size(); ++r) {
    width = std::max(width, row_width[r]);
    height += row_height[r];
  }
  // Every pixel starts at index 0, so gaps to the right of short rows and below short images stay
  // 0.
  bitmap_ptr sheet = test::make_filled(images[0]->bit_count, width, height, 0,
                                       test::palette_of(*images[0]));
  std::uint32_t top = 0, left = 0;
  for (std::size_t i = 0; i < images.size(); ++i) {
    // On the first image of each new row, the top moves down by the height of the row just
    // finished and the left edge goes back to 0. For per_row 2, image 2 starts at top 3 and image
    // 4 at top 5.
    if (i > 0 && i % per_row == 0) {
      top += row_height[i / per_row - 1];
      left = 0;
    }
    for (std::uint32_t y = 0; y < images[i]->height; ++y)
      for (std::uint32_t x = 0; x < images[i]->width; ++x)
        sheet->rows[top + y][left + x] = images[i]->rows[y][x];
    left += images[i]->width;
  }
  return sheet;
}

// TIM bytes written straight from the format's layout.
std::vector<std::uint8_t> encode_tim(const bitmap& image) {
  // Row padding differs by depth. An 8-bit row is padded to an even pixel count, a 4-bit row to a
  // multiple of 4 pixels, so every row is a whole number of 16-bit units. With width 3, 8-bit
  // gives 4 bytes and a width field of 2, while 4-bit gives 2 bytes and a width field of 1.
  const bool eight = image.bit_count == 8;
  const std::uint32_t n = eight ? 256 : 16;
  const std::uint32_t w = image.width, h = image.height;
  const std::uint32_t padded = eight ? (w + 1) / 2 * 2 : (w + 3) / 4 * 4;
  const std::uint32_t row_bytes = eight ? padded : padded / 2;
  // The vector holds a 20-byte head (file header and colour-block header), 2 bytes per colour, a
  // 12-byte image-block header and the pixel rows. It starts zeroed, so fields never set stay 0
  // and the pixel bytes can be OR-ed in.
  std::vector<std::uint8_t> out(20 + 2 * n + 12 + row_bytes * h, 0);
  test::set_u32(out, 0, 0x10);
  test::set_u32(out, 4, eight ? 9 : 8);
  // The colour block's length counts its own 12-byte header plus the colours, so it matches the
  // offset where the image block begins.
  test::set_u32(out, 8, 12 + 2 * n);
  test::set_u16(out, 16, static_cast<std::uint16_t>(n));
  test::set_u16(out, 18, 1);
  for (std::uint32_t i = 0; i < n; ++i) {
    const color_entry& c = image.colors.entries[i];
    // Each colour keeps the top five bits of each channel, with red in the lowest bits, green next
    // and blue above.
    test::set_u16(out, 20 + 2 * i,
                  static_cast<std::uint16_t>((c.red >> 3) | ((c.green >> 3) << 5) | ((c.blue >> 3) << 10)));
  }
  const std::size_t block = 20 + 2 * n;
  test::set_u32(out, block, 12 + row_bytes * h);
  // The width field is in 16-bit units: padded/2 for 8-bit pixels and padded/4 for 4-bit ones.
  test::set_u16(out, block + 8, static_cast<std::uint16_t>(eight ? padded / 2 : padded / 4));
  test::set_u16(out, block + 10, static_cast<std::uint16_t>(h));
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t& byte = out[block + 12 + y * row_bytes + (eight ? x : x / 2)];
      // For 4-bit images an even x fills the byte's low nibble and an odd x its high nibble.
      // Padding pixels stay 0.
      byte |= eight ? image.rows[y][x] : static_cast<std::uint8_t>((image.rows[y][x] & 15) << (4 * (x % 2)));
    }
  return out;
}

// Five small 8-bit frames of different sizes sharing one palette.
std::vector<bitmap_ptr> five_frames(std::uint16_t bits) {
  std::vector<bitmap_ptr> frames;
  frames.push_back(make_bitmap(bits, {"123", "456"}));
  frames.push_back(make_bitmap(bits, {"78", "9a", "bc"}));
  frames.push_back(make_bitmap(bits, {"d"}));
  frames.push_back(make_bitmap(bits, {"ef12", "3456"}));
  frames.push_back(make_bitmap(bits, {"7", "8", "9", "1"}));
  return frames;
}

// Writes frames f0001.bmp ... into the directory and returns their names.
std::vector<std::string> write_frames(const temp_dir& dir, const std::vector<bitmap_ptr>& frames) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    char name[32];
    // Names count from 1 with four digits (f0001.bmp, f0002.bmp and so on), which is the numbering
    // that a sequential input such as "f0001.bmp+" walks through.
    std::snprintf(name, sizeof name, "f%04zu.bmp", i + 1);
    test::write_file(dir.file(name), encode_bmp(*frames[i]));
    names.push_back(name);
  }
  return names;
}

// The console lines of a plain run (no image options) that completes.
std::string plain_run_lines(const std::vector<std::string>& names, std::size_t per_row,
                            const std::string& output) {
  std::string text;
  // A run reads every input once, then reads each again while joining. " (new row)" marks each
  // image that opens a row after the first. With five names and per_row 2, it marks the third and
  // fifth.
  for (const auto& n : names) text += "\n  - Reading " + n;
  text += "\no Assembling final BMP";
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += "\n  - Reading " + names[i] + "...\n    * Concatenating";
    if (i > 0 && i % per_row == 0) text += " (new row)";
  }
  // Only a lower-case ".tim" ending selects the TIM wording here, so callers pass lower-case
  // names.
  const bool tim = output.size() > 4 && output.substr(output.size() - 4) == ".tim";
  text += std::string("\no Writing ") + (tim ? "TIM" : "BMP") + " file: " + output;
  return text;
}

TEST(Run, AssemblesRowsInBothDepthsAndFormats) {
  struct layout {
    const char* name;
    std::size_t frames;
    std::vector<std::string> row_option;  // empty: no -r
    std::size_t per_row;
  };
  // The per_row field is the row length expected on the sheet. -r9 on five frames gives the same
  // single row as no -r at all.
  const layout layouts[] = {
      {"one input", 1, {}, 1},
      {"one row without -r", 5, {}, 5},
      {"-r1 makes a column", 5, {"-r1"}, 1},
      {"-r2 gives rows of 2, 2 and 1", 5, {"-r2"}, 2},
      {"-r larger than the count", 5, {"-r9"}, 5},
  };
  // The loops run every layout in both depths and both output formats, 20 runs in all, each in a
  // fresh folder.
  for (std::uint16_t bits : {4, 8}) {
    for (const char* output : {"sheet.bmp", "sheet.tim"}) {
      for (const auto& l : layouts) {
        SCOPED_TRACE(std::string(l.name) + ", " + std::to_string(bits) + "-bit, " + output);
        temp_dir dir;
        std::vector<bitmap_ptr> frames = five_frames(bits);
        // Shrinking the list keeps the first frames, so "one input" is the 3-by-2 frame alone.
        frames.resize(l.frames);
        const std::vector<std::string> names = write_frames(dir, frames);
        std::vector<std::string> args = l.row_option;
        args.push_back("-f");
        args.insert(args.end(), names.begin(), names.end());
        args.push_back("--");
        args.push_back(output);
        const test::run_result r = run_program(test::brinzel_bin(), args, dir.path());
        EXPECT_EQ(r.status, 0);
        // Standard error must stay empty, since a sanitizer reports there. The program's messages
        // go to standard output.
        EXPECT_EQ(r.err, "") << "a sanitizer report";
        const std::string lines = plain_run_lines(names, l.per_row, output);
        EXPECT_EQ(r.out, lines);
        // The log holds the console lines exactly, after the banner the program writes first.
        EXPECT_EQ(test::read_text(dir.file("brinzel.log")), banner + lines);
        std::vector<const bitmap*> placed;
        for (const auto& f : frames) placed.push_back(f.get());
        const bitmap_ptr sheet = expected_sheet(placed, l.per_row);
        const bool tim = std::string(output).ends_with(".tim");
        EXPECT_EQ(read_file(dir.file(output)), tim ? encode_tim(*sheet) : encode_bmp(*sheet));
        std::vector<std::string> files = names;
        files.push_back("brinzel.log");
        files.push_back(output);
        std::sort(files.begin(), files.end());
        // The folder must hold exactly the inputs, the log and the sheet, with nothing left over
        // from the run.
        EXPECT_EQ(dir.files(), files);
      }
    }
  }
}

TEST(Run, OverwriteQuestion) {
  struct answer {
    std::string input;
    bool accepts;
  };
  // Only "y" or "Y" accepts. An empty standard input (end of input) and a bare Enter both decline.
  const answer answers[] = {{"y", true}, {"Y", true}, {"n", false}, {"", false}, {"\n", false}};
  for (const auto& a : answers) {
    SCOPED_TRACE("answer '" + a.input + "'");
    temp_dir dir;
    const bitmap_ptr frame = make_bitmap(8, {"12", "34"});
    test::write_file(dir.file("a.bmp"), encode_bmp(*frame));
    test::write_text(dir.file("out.bmp"), "old sheet");
    test::write_text(dir.file("brinzel.log"), "old log");
    const test::run_result r =
        run_program(test::brinzel_bin(), {"-f", "a.bmp", "--", "out.bmp"}, dir.path(), a.input);
    const std::string question = "\n-W- File out.bmp exists, overwrite?";
    if (a.accepts) {
      EXPECT_EQ(r.status, 0);
      // The answer is echoed as " Yes" on the console only. The new log holds no question.
      EXPECT_EQ(r.out, question + " Yes" + plain_run_lines({"a.bmp"}, 1, "out.bmp"));
      EXPECT_EQ(read_file(dir.file("out.bmp")), encode_bmp(*frame));
      EXPECT_EQ(test::read_text(dir.file("brinzel.log")), banner + plain_run_lines({"a.bmp"}, 1, "out.bmp"));
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, question + "\nAborted.");
      EXPECT_EQ(test::read_text(dir.file("out.bmp")), "old sheet");
      // A declined run leaves the earlier log untouched as well as the earlier sheet.
      EXPECT_EQ(test::read_text(dir.file("brinzel.log")), "old log");
    }
  }
}

TEST(Run, OutputThatIsAnInputIsRefusedBeforeAnything) {
  temp_dir dir;
  const bitmap_ptr frame = make_bitmap(8, {"12", "34"});
  test::write_file(dir.file("a.bmp"), encode_bmp(*frame));
  // A symbolic link gives the same file a second name, so the check must compare the files
  // themselves, not their names.
  ASSERT_EQ(::symlink("a.bmp", dir.file("same.bmp").c_str()), 0);
  for (const char* output : {"a.bmp", "same.bmp"}) {
    SCOPED_TRACE(output);
    // "y" would accept an overwrite question. The run must refuse before asking, and must not
    // create a log.
    const test::run_result r =
        run_program(test::brinzel_bin(), {"-f", "a.bmp", "--", output}, dir.path(), "y");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string("\n-E- Output file ") + output + " is also an input file");
    EXPECT_EQ(read_file(dir.file("a.bmp")), encode_bmp(*frame));
    EXPECT_FALSE(test::file_exists(dir.file("brinzel.log")));
  }
}

// Three frames; the second and third differ from the first in colour-table
// entries 5 and 2.
void write_three_tables(const temp_dir& dir) {
  // Each table differs from the numbered one in a single entry's green value, so a.bmp, b.bmp and
  // c.bmp differ pairwise.
  auto palette_with = [](int entry) {
    std::vector<color_entry> p = test::numbered_palette(256);
    p[static_cast<std::size_t>(entry)].green ^= 0x10;
    return p;
  };
  test::write_file(dir.file("a.bmp"), encode_bmp(*make_bitmap(8, {"12"})));
  test::write_file(dir.file("b.bmp"), encode_bmp(*make_bitmap(8, {"34"}, palette_with(5))));
  test::write_file(dir.file("c.bmp"), encode_bmp(*make_bitmap(8, {"56"}, palette_with(2))));
}

const std::string table_mismatch =
    "\n-E- Color tables are not the same:  a.bmp b.bmp"
    "\n    y uses the first table for every frame (pixels keep their indices)"
    "\n    -pm merges the tables instead";

// With -quiet the question shows whole, and nothing else but errors and
// warnings; the log is the same.
TEST(Run, ColorTableQuestion) {
  struct answer {
    std::string key;
    bool continues;
  };
  for (const bool quiet : {false, true}) {
    // Unlike the overwrite question, only a lower-case "y" continues here. "Y", "n" and end of
    // input all end the run with status 1.
    for (const answer& a : {answer{"y", true}, answer{"Y", false}, answer{"n", false}, answer{"", false}}) {
      SCOPED_TRACE("answer '" + a.key + "'" + (quiet ? ", quiet" : ""));
      temp_dir dir;
      write_three_tables(dir);
      std::vector<std::string> args = {"-f", "a.bmp", "b.bmp", "c.bmp", "--", "s.bmp"};
      if (quiet) args.insert(args.begin(), "-quiet");
      const test::run_result r = run_program(test::brinzel_bin(), args, dir.path(), a.key);
      // Each mismatching frame's reading line names the first differing entry, and the first
      // mismatch, b.bmp, raises the question.
      const std::string head = "\n  - Reading a.bmp\n  - Reading b.bmp  Entry #5  ";
      const std::string question = table_mismatch + "\n\nContinue anyway?";
      const std::string log = test::read_text(dir.file("brinzel.log"));
      if (a.continues) {
        EXPECT_EQ(r.status, 0);
        const std::string rest = "\n  - Reading c.bmp  Entry #2  \no Assembling final BMP"
                                 "\n  - Reading a.bmp...\n    * Concatenating"
                                 "\n  - Reading b.bmp...\n    * Concatenating"
                                 "\n  - Reading c.bmp...\n    * Concatenating"
                                 "\no Writing BMP file: s.bmp";
        EXPECT_EQ(r.out, quiet ? question : head + question + rest);
        // The log records "-I- Ignoring color tables" in place of the question text. It is the
        // same for quiet and loud runs.
        EXPECT_EQ(log, banner + head + table_mismatch + "\n\n-I- Ignoring color tables" + rest);
        // The sheet keeps the first image's colour table.
        const bitmap_ptr joined = make_bitmap(8, {"123456"});
        EXPECT_EQ(read_file(dir.file("s.bmp")), encode_bmp(*joined));
      } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, quiet ? question : head + question);
        EXPECT_EQ(log, banner + head + table_mismatch);
        EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.bmp", "b.bmp", "brinzel.log", "c.bmp"}))
            << "no sheet, no temporary file";
      }
    }
  }
}

// On a terminal the question reads the same (the terminal turns "\n" into
// "\r\n"), quiet or not.
TEST(Run, ColorTableQuestionOnATerminal) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    temp_dir dir;
    write_three_tables(dir);
    std::vector<std::string> args = {"-f", "a.bmp", "b.bmp", "c.bmp", "--", "s.bmp"};
    if (quiet) args.insert(args.begin(), "-quiet");
    test::terminal_run run(test::brinzel_bin(), args, dir.path());
    const bool asked = run.read_until("Continue anyway?");
    std::string expected = (quiet ? "" : "\n  - Reading a.bmp\n  - Reading b.bmp  Entry #5  ") +
                           table_mismatch + "\n\nContinue anyway?";
    // Each newline becomes "\r\n". Advancing by 2 steps past the inserted pair, so the '\n' just
    // written is not found and replaced again.
    for (std::size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2)
      expected.replace(at, 1, "\r\n");
    EXPECT_EQ(run.seen(), expected);
    // "y" is typed only once the question has appeared, so a run that never asks is not answered
    // blindly.
    if (asked) run.type("y");
    EXPECT_EQ(run.wait(!asked), 0);
    EXPECT_EQ(read_file(dir.file("s.bmp")), encode_bmp(*make_bitmap(8, {"123456"})));
  }
}

TEST(Run, DifferingBitDepthsEndTheRunEvenAfterYes) {
  temp_dir dir;
  std::vector<color_entry> other = test::numbered_palette(256);
  // Changing entry 0 makes b.bmp's table differ, so the "y" piped in answers the colour question.
  // The later depth mismatch must end the run anyway.
  other[0].red = 99;
  test::write_file(dir.file("a.bmp"), encode_bmp(*make_bitmap(8, {"1"})));
  test::write_file(dir.file("b.bmp"), encode_bmp(*make_bitmap(8, {"1"}, other)));
  test::write_file(dir.file("c.bmp"), encode_bmp(*make_bitmap(4, {"1"})));
  const test::run_result r = run_program(
      test::brinzel_bin(), {"-f", "a.bmp", "b.bmp", "c.bmp", "--", "s.tim"}, dir.path(), "y");
  EXPECT_EQ(r.status, 1);
  const std::string depth = "\n-E- Bitmaps have differing bit depths.  Cannot combine 4-bit and 8-bit bitmaps.";
  EXPECT_TRUE(r.out.ends_with("\n  - Reading c.bmp" + depth)) << r.out;
  EXPECT_TRUE(test::read_text(dir.file("brinzel.log"))
                  .ends_with("\n\n-I- Ignoring color tables\n  - Reading c.bmp" + depth));
}

TEST(Run, IntermediateOnlyRunWritesTheLogAndNoSheet) {
  temp_dir dir;
  test::write_file(dir.file("a.bmp"), encode_bmp(*make_bitmap(8, {"12"})));
  test::write_file(dir.file("b.bmp"), encode_bmp(*make_bitmap(8, {"34"})));
  // With -i there is no "--" and no output name. The run reads both passes and writes neither
  // "Concatenating" nor a sheet.
  const test::run_result r = run_program(test::brinzel_bin(), {"-i", "-f", "a.bmp", "b.bmp"}, dir.path());
  EXPECT_EQ(r.status, 0);
  const std::string lines =
      "\n  - Reading a.bmp\n  - Reading b.bmp\no Assembling final BMP"
      "\n  - Reading a.bmp...\n  - Reading b.bmp...";
  EXPECT_EQ(r.out, lines);
  EXPECT_EQ(test::read_text(dir.file("brinzel.log")), banner + lines);
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.bmp", "b.bmp", "brinzel.log"}));
}

TEST(Run, UnreadableInputsEndTheRun) {
  temp_dir dir;
  test::write_file(dir.file("a.bmp"), encode_bmp(*make_bitmap(8, {"12"})));
  std::vector<std::uint8_t> bad = encode_bmp(*make_bitmap(8, {"12"}));
  // The BMP header's bit-count field is set to 16, a depth the reader rejects.
  test::set_u16(bad, 28, 16);
  test::write_file(dir.file("bad.bmp"), bad);
  const test::run_result r =
      run_program(test::brinzel_bin(), {"-f", "a.bmp", "bad.bmp", "--", "s.bmp"}, dir.path());
  EXPECT_EQ(r.status, 1);
  const std::string lines =
      "\n  - Reading a.bmp\n  - Reading bad.bmp\n-E- Bitmap must be have color depth of 8-bit or 4-bit";
  EXPECT_EQ(r.out, lines);
  EXPECT_EQ(test::read_text(dir.file("brinzel.log")), banner + lines);
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.bmp", "bad.bmp", "brinzel.log"}))
      << "no sheet, no temporary file";
}

TEST(Run, AFailedJoinLeavesNoOutputFile) {
  temp_dir dir;
  const std::vector<std::string> names = write_frames(dir, five_frames(8));
  std::vector<std::string> args = {"-f"};
  args.insert(args.end(), names.begin(), names.begin() + 2);
  args.push_back("--");
  args.push_back("s.bmp");
  // Find the allocation of the join's row table by failing each in turn.
  bool found = false;
  // The run is tried with the k-th allocation failing for each k in turn, and stops at the first
  // run whose message names the join. The output is deleted first, so a leftover from an earlier k
  // cannot hide a stale sheet.
  for (int k = 1; k < 200 && !found; ++k) {
    std::remove(dir.file("s.bmp").c_str());
    const test::run_result r = run_program(test::brinzel_faults_bin(), args, dir.path(), "",
                                           {"BRINZEL_FAIL_ALLOC=" + std::to_string(k)});
    // Failures that strike elsewhere end differently and are skipped.
    if (r.out.find("(cat_bmp)") == std::string::npos) continue;
    found = true;
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("\n    * Concatenating\n-E- Could not allocate new pixel row array (cat_bmp)"))
        << r.out;
    std::vector<std::string> left = names;
    left.push_back("brinzel.log");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(dir.files(), left) << "no sheet, no temporary file";
    EXPECT_EQ(r.err, "");
  }
  // If no k below 200 reached the join's allocation, the search itself failed.
  EXPECT_TRUE(found);
}

TEST(Run, AnOutputThatCannotBeWrittenIsAnError) {
  temp_dir dir;
  test::write_file(dir.file("a.bmp"), encode_bmp(*make_bitmap(8, {"12"})));
  // Writes to /dev/full fail for lack of space. Because full.bmp already exists, the piped "y"
  // answers the overwrite question.
  ASSERT_EQ(::symlink("/dev/full", dir.file("full.bmp").c_str()), 0);
  const test::run_result r =
      run_program(test::brinzel_bin(), {"-f", "a.bmp", "--", "full.bmp"}, dir.path(), "y");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("\no Writing BMP file: full.bmp\n-E- Error writing output file full.bmp"))
      << r.out;
}

TEST(Run, ASheetTooLargeForTimFails) {
  temp_dir dir;
  // A single row 131071 pixels wide at 8 bits pads to 131072 pixels, and its width field would be
  // 131072/2 = 65536, one more than a 16-bit field holds.
  test::write_file(dir.file("wide.bmp"), encode_bmp(*test::make_filled(8, 131071, 1, 3)));
  const test::run_result r = run_program(test::brinzel_bin(), {"-f", "wide.bmp", "--", "s.tim"}, dir.path());
  EXPECT_EQ(r.status, 1);
  const std::string tail = "\no Writing TIM file: s.tim\n-E- Bitmap width too large to convert to TIM";
  EXPECT_TRUE(r.out.ends_with(tail)) << r.out;
  EXPECT_TRUE(test::read_text(dir.file("brinzel.log")).ends_with(tail));
}

// ".PNG", ".Bmp", ".TIM": the same sheet, frame table and preview as the
// lower-case run; the names beside the sheet follow the output name as
// typed, and so do the messages and the table's file field.
TEST(Run, OutputTypeInAnyLetterCase) {
  // Each pair runs the typed spelling and its lower-case form, each in a fresh folder, and
  // compares the two.
  const std::pair<const char*, const char*> spellings[] = {
      {"Walk Sheet.PNG", "Walk Sheet.png"}, {"Walk Sheet.Bmp", "Walk Sheet.bmp"},
      {"Walk Sheet.TIM", "Walk Sheet.tim"}, {"w.tiM", "w.tim"}};
  for (const auto& [typed, lower] : spellings) {
    SCOPED_TRACE(typed);
    std::map<std::string, test::run_result> runs;
    std::map<std::string, std::vector<std::string>> files;
    std::map<std::string, std::string> logs;
    for (const std::string output : {typed, lower}) {
      temp_dir dir;
      const std::vector<std::string> names = write_frames(dir, five_frames(4));
      runs[output] = run_program(test::brinzel_bin(), {"-m", "-v2", "-r2", "-f", "f0001.bmp+", "--", output},
                                 dir.path());
      EXPECT_EQ(runs[output].status, 0) << runs[output].out;
      logs[output] = test::read_text(dir.file("brinzel.log"));
      // The stem drops the four-character extension, so "Walk Sheet.PNG" leads to "Walk
      // Sheet.json" and "Walk Sheet.preview.png".
      const std::string stem = output.substr(0, output.size() - 4);
      for (const std::string& name : {output, stem + ".json", stem + ".preview.png"})
        files[output].push_back(test::read_text(dir.file(name)));
      EXPECT_EQ(dir.files().size(), names.size() + 4) << "the sheet, its table, its preview, the log";
    }
    // The lower-case run's texts with the typed name.
    const auto typed_in = [&, typed = std::string(typed), lower = std::string(lower)](std::string text) {
      // Each lower-case occurrence is replaced by the typed name, and the search resumes after the
      // replacement so it is not matched again.
      for (std::size_t at = 0; (at = text.find(lower, at)) != std::string::npos; at += typed.size())
        text.replace(at, lower.size(), typed);
      return text;
    };
    EXPECT_EQ(runs[typed].out, typed_in(runs[lower].out));
    EXPECT_EQ(logs[typed], typed_in(logs[lower]));
    EXPECT_EQ(files[typed][0], files[lower][0]) << "the sheet";
    // Only the frame table's text carries the name, so only it is compared after renaming. The
    // sheet and preview bytes must match as they are.
    EXPECT_EQ(files[typed][1], typed_in(files[lower][1])) << "the frame table";
    EXPECT_EQ(files[typed][2], files[lower][2]) << "the preview";
  }
}

// A quiet run's console holds only errors, warnings and the questions; its
// log, files and status are those of the same run without -quiet.
TEST(Run, QuietRunsShowOnlyErrorsWarningsAndQuestions) {
  struct quiet_case {
    const char* name;
    std::vector<std::string> args;
    std::string answers;
    std::string console;
  };
  // The cases cover every kind of console line: ordinary progress alone, each answer to a
  // question, an error in a reading pass, a warning in the intermediate pass and an option warning
  // before a failed check.
  const quiet_case cases[] = {
      {"a run that completes", {"-cw", "-crb", "-t20", "-tc", "-h3", "-r2", "-m", "-f", "f0001.bmp+", "--", "s.tim"},
       "", ""},
      {"overwrite accepted", {"-f", "f0001.bmp+", "--", "old.bmp"}, "y",
       "\n-W- File old.bmp exists, overwrite? Yes"},
      {"overwrite declined", {"-f", "f0001.bmp+", "--", "old.bmp"}, "n",
       "\n-W- File old.bmp exists, overwrite?\nAborted."},
      {"an error in a pass", {"-f", "f0001.bmp+", "bad.bmp", "--", "s.bmp"}, "",
       "\n-E- Bitmap must be have color depth of 8-bit or 4-bit"},
      {"a warning in a pass", {"-i", "-tc", "-f", "f0001.bmp", "f0002.bmp"}, "",
       "\n-W- Could not open conv0001.bmp for writing intermediate BMP"},
      {"a warning and a failed check", {"-ci", "-cw", "-f", "--"}, "",
       "\n-W- Parameter '-cw' overriding parameter '-ci'\n-E- No input files specified!"},
  };
  for (const quiet_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<bool, test::run_result> runs;
    std::map<bool, std::map<std::string, std::vector<std::uint8_t>>> files;
    for (const bool quiet : {false, true}) {
      temp_dir dir;
      write_frames(dir, five_frames(8));
      test::write_text(dir.file("old.bmp"), "old");
      std::vector<std::uint8_t> bad = encode_bmp(*make_bitmap(8, {"12"}));
      test::set_u16(bad, 28, 16);
      test::write_file(dir.file("bad.bmp"), bad);
      // A folder named conv0001.bmp blocks the intermediate file's creation, which gives the
      // warning case its warning.
      ASSERT_EQ(::mkdir(dir.file("conv0001.bmp").c_str(), 0755), 0);
      std::vector<std::string> args = c.args;
      if (quiet) args.insert(args.begin(), "-quiet");
      runs[quiet] = run_program(test::brinzel_bin(), args, dir.path(), c.answers);
      // Every file in the folder is read back, so quiet and loud runs must leave byte-identical
      // logs, sheets and extra files.
      for (const std::string& name : dir.files()) files[quiet][name] = read_file(dir.file(name));
    }
    EXPECT_EQ(runs[true].out, c.console);
    EXPECT_EQ(runs[true].status, runs[false].status);
    EXPECT_EQ(files[true], files[false]) << "the log, the sheet, every file";
    // The loud console must differ from the quiet one. Otherwise the case would not show any
    // filtering.
    EXPECT_NE(runs[false].out, c.console) << "the case shows the filter at work";
  }
}

// Runs in one folder with logs of their own leave each other's logs alone:
// both run at once, and each log holds its own run, whole.
TEST(Run, RunsWithTheirOwnLogsInOneFolder) {
  temp_dir dir;
  std::vector<bitmap_ptr> frames;
  // There are 150 frames alternating between 1 and 2 pixels wide. The sequential input stops at
  // the first missing number, f0151.bmp.
  for (int k = 0; k < 150; ++k) frames.push_back(make_bitmap(8, {k % 2 != 0 ? "12" : "3"}));
  const std::vector<std::string> names = write_frames(dir, frames);
  ASSERT_EQ(::mkdir(dir.file("logs").c_str(), 0755), 0);
  const std::string b = test::brinzel_bin();
  // Both runs start in the background in one shell and "wait" collects them, so they work in the
  // folder at the same time.
  const test::run_result r = run_program(
      "/bin/sh",
      {"-c", b + " -log a.log -f f0001.bmp+ -- a.bmp > a.out & " + b +
                 " -r10 -log logs/b.txt -f f0001.bmp+ -- b.tim > b.out & wait"},
      dir.path());
  EXPECT_EQ(r.status, 0);
  const std::string sequence_end = "\n-I- File f0151.bmp not found\n-I- Halting sequential input";
  const std::string a_lines = plain_run_lines(names, names.size(), "a.bmp");
  const std::string b_lines = plain_run_lines(names, 10, "b.tim");
  // The two lines about the sequence's end show on the console before the reading lines. The log,
  // written after them, holds only the run's lines.
  EXPECT_EQ(test::read_text(dir.file("a.out")), sequence_end + a_lines);
  EXPECT_EQ(test::read_text(dir.file("b.out")), sequence_end + b_lines);
  EXPECT_EQ(test::read_text(dir.file("a.log")), banner + a_lines);
  EXPECT_EQ(test::read_text(dir.file("logs/b.txt")), banner + b_lines);
  // Since both runs name their own log, the default brinzel.log is never created.
  EXPECT_FALSE(test::file_exists(dir.file("brinzel.log")));
}

// The most inputs a run takes, through a response file: every one is read
// and placed.
TEST(Run, SixtyFiveThousandFiveHundredThirtySixInputs) {
  temp_dir dir;
  std::vector<bitmap_ptr> frames;
  for (const char* pixel : {"1", "2", "3", "4", "5"}) frames.push_back(make_bitmap(4, {pixel}));
  const std::vector<std::string> names = write_frames(dir, frames);
  std::string list;
  std::vector<std::string> inputs;
  std::vector<const bitmap*> placed;
  // The five 1-by-1 frames are cycled 65536 times. With -r256 that fills 256 rows of 256, a
  // 256-by-256 sheet.
  for (std::size_t k = 0; k < 65536; ++k) {
    inputs.push_back(names[k % names.size()]);
    placed.push_back(frames[k % names.size()].get());
    list += inputs.back() + "\n";
  }
  test::write_text(dir.file("list"), list);
  const test::run_result r =
      run_program(test::brinzel_bin(), {"-quiet", "-r256", "-f", "@list", "--", "s.bmp"}, dir.path());
  EXPECT_EQ(r.status, 0);
  // With -quiet and no question or problem, the console stays empty while the log holds every
  // line.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(test::read_text(dir.file("brinzel.log")), banner + plain_run_lines(inputs, 256, "s.bmp"));
  EXPECT_EQ(read_file(dir.file("s.bmp")), encode_bmp(*expected_sheet(placed, 256)));
}

// The questions read one key from a terminal in raw mode: no Enter, no echo,
// and the terminal is as before when the program ends.
TEST(Run, KeyPressOnATerminal) {
  temp_dir dir;
  test::write_file(dir.file("a.bmp"), encode_bmp(*make_bitmap(8, {"12"})));
  test::write_text(dir.file("out.bmp"), "old");
  test::terminal_run run(test::brinzel_bin(), {"-f", "a.bmp", "--", "out.bmp"}, dir.path());
  // Wait for the question, then press 'y' alone: no Enter follows. A stuck
  // program fails the test after a few seconds instead of hanging it.
  const bool asked = run.read_until("overwrite?");
  if (asked) run.type("y");
  EXPECT_TRUE(run.read_until("Writing BMP file: out.bmp")) << run.seen();
  EXPECT_EQ(run.wait(!asked), 0);
  // The terminal turns "\n" into "\r\n"; the key itself is never echoed.
  EXPECT_NE(run.seen().find("overwrite? Yes\r\n"), std::string::npos) << run.seen();
  // With echo off the typed key never appears after the question. Only the program's own " Yes"
  // follows it.
  EXPECT_EQ(run.seen().find("overwrite?y"), std::string::npos) << run.seen();
  // The terminal's local modes must be the same after the run as before, so raw mode was undone.
  EXPECT_EQ(run.local_modes(), run.local_modes_before());
}

}  // namespace
}  // namespace brinzel
