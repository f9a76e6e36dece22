// Cropping when memory for a second copy of the image is short: the
// in-place form takes over and gives the same sheet.
#include <gtest/gtest.h>

#include "support.h"

namespace brinzel {
namespace {

using test::encode_bmp;
using test::read_file;
using test::run_program;
using test::temp_dir;

// A large frame with a one-pixel black border: cropping keeps almost all
// of it, so the fast form needs a second copy of nearly the whole image.
bitmap_ptr bordered_frame(std::uint32_t size) {
  std::vector<color_entry> palette = test::numbered_palette(256);
  palette[0] = {0, 0, 0, 0};
  return test::make_bitmap_by(
      8, size, size,
      [&](std::uint32_t x, std::uint32_t y) {
        return x == 0 || y == 0 || x == size - 1 || y == size - 1 ? 0 : 1 + (x * 7 + y * 3) % 200;
      },
      palette);
}

TEST(Memory, InPlaceCropCompletesUnderAnAddressSpaceLimit) {
  constexpr std::uint32_t size = 3000;  // 9 MB of pixels
  temp_dir dir;
  test::write_file(dir.file("big.bmp"), encode_bmp(*bordered_frame(size)));
  const std::vector<std::string> args = {"-ci", "-crb", "-f", "big.bmp", "--", "s.bmp"};
  const test::run_result free_run = run_program(test::brinzel_plain_bin(), args, dir.path());
  ASSERT_EQ(free_run.status, 0) << free_run.out;
  ASSERT_EQ(free_run.out.find("  Row "), std::string::npos) << "the fast form should do with no limit";
  const std::vector<std::uint8_t> expected = read_file(dir.file("s.bmp"));
  EXPECT_EQ(test::get_u32(expected, 18), size - 2);

  // Raise the limit step by step from well below what one copy needs; some
  // limit must let the run finish with the in-place form alone.
  std::string command = "exec " + test::brinzel_plain_bin();
  for (const auto& a : args) command += " " + a;
  int slow_successes = 0;
  for (int megabytes = 8; megabytes <= 64 && slow_successes == 0; megabytes += 2) {
    std::remove(dir.file("s.bmp").c_str());
    const std::string limited = "ulimit -v " + std::to_string(megabytes * 1024) + "; " + command;
    const test::run_result r = run_program("/bin/sh", {"-c", limited}, dir.path());
    if (r.status != 0 || r.out.find("  Row ") == std::string::npos) continue;
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    ++slow_successes;
    EXPECT_NE(r.out.find("\n      > (1,1) (2998,2998)  Row "), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("Done...\n    * Concatenating\no Writing BMP file: s.bmp"));
    EXPECT_EQ(read_file(dir.file("s.bmp")), expected);
    const std::vector<std::uint8_t> log = read_file(dir.file("brinzel.log"));
    EXPECT_NE(std::string(log.begin(), log.end()).find("  Row Done...Col Done...\n    * Concatenating\no Writing BMP file"),
              std::string::npos);
  }
  EXPECT_EQ(slow_successes, 1) << "no limit made the fast form fail while the in-place form completed";
}

TEST(Memory, TheInPlaceCropNeedsNoMemoryAtAll) {
  // The in-place crop once removed one line at a time, each removal taking
  // a new row table or new rows, and a failure there ended the run ("Could
  // not allocate new pixel row array", "NULL pointer returned for row 0").
  // It now moves what stays within the image's own blocks: with every
  // allocation failing from the fast crop's first one on, the run still
  // completes and writes the sheet the fast form writes.
  std::vector<color_entry> palette = test::numbered_palette(256);
  palette[0] = {0, 0, 0, 0};
  struct slow_case {
    const char* name;
    std::vector<std::string> art;
    std::string console_tail;
    std::string log_tail;
  };
  const slow_case cases[] = {
      {"rows and columns to remove", {"0000", "1231", "3213", "0000"},
       "\n      > (0,1) (3,2)  Row    3\b\b\b\b   0\b\b\b\bDone...Col Done..."
       "\n    * Concatenating\no Writing BMP file: s.bmp",
       "\n      > (0,1) (3,2)  Row Done...Col Done...\n    * Concatenating\no Writing BMP file: s.bmp"},
      {"columns only", {"0120", "0340", "0560"},
       "\n      > (1,0) (2,2)  Row Done...Col    3\b\b\b\b   0\b\b\b\bDone..."
       "\n    * Concatenating\no Writing BMP file: s.bmp",
       "\n      > (1,0) (2,2)  Row Done...Col Done...\n    * Concatenating\no Writing BMP file: s.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), encode_bmp(*test::make_bitmap(8, c.art, palette)));
    const std::vector<std::string> args = {"-ci", "-crb", "-f", "a.bmp", "--", "s.bmp"};
    const test::run_result free_run = run_program(test::brinzel_faults_bin(), args, dir.path());
    ASSERT_EQ(free_run.status, 0) << free_run.out;
    const std::vector<std::uint8_t> expected = read_file(dir.file("s.bmp"));
    // Find the fast crop's first allocation as the first k at which the
    // in-place form takes over.
    bool reached = false;
    for (int k = 1; k < 100 && !reached; ++k) {
      std::remove(dir.file("s.bmp").c_str());
      const test::run_result r = run_program(test::brinzel_faults_bin(), args, dir.path(), "",
                                             {"BRINZEL_FAIL_FROM=" + std::to_string(k)});
      if (r.out.find("  Row ") == std::string::npos) continue;
      reached = true;
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(r.out.ends_with(c.console_tail)) << r.out;
      const std::vector<std::uint8_t> log = read_file(dir.file("brinzel.log"));
      EXPECT_TRUE(std::string(log.begin(), log.end()).ends_with(c.log_tail));
      EXPECT_EQ(r.err, "") << "a sanitizer report or leak";
      EXPECT_EQ(read_file(dir.file("s.bmp")), expected);
    }
    EXPECT_TRUE(reached);
  }
}

}  // namespace
}  // namespace brinzel
