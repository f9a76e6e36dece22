// Every failable allocation of representative runs, failed in turn.
//
// For each run the allocations of an undisturbed run are counted; then for
// every k from 1 to that count the run is repeated with allocation k failing.
// A sheet from an earlier run stands under the output name (the overwrite
// question is answered 'y'). Each failing run must end with status 1, that
// earlier sheet byte for byte and no other file left behind and, at the end
// of the console and of the log, exactly one message: the one of the
// allocation that failed. The only exception is the fast crop, which has the in-place crop as
// its fallback: there the run completes and writes the very files of the
// undisturbed run. No run may crash, leak or draw a sanitizer report, and no
// input file may change. A frame's pixel memory is first asked for in a pass
// that uses the pixels: a reader's row table or row never fails while the
// colour tables are compared, which reads no pixels.
#include <map>
#include <regex>

#include <gtest/gtest.h>

#include "support.h"

namespace brinzel {
namespace {

using test::encode_bmp;
using test::make_bitmap;
using test::read_file;
using test::run_program;
using test::temp_dir;

using files = std::map<std::string, std::vector<std::uint8_t>>;

// The messages of the failable allocations, each matched at the very end of
// the output: the reader's four (the row message with its kilobyte line), the
// colour-table copy, the crop rectangle, the row and column removals, the
// join's two, the driver's row table and the PNG writer's row.
const std::vector<std::pair<const char*, std::regex>>& allocation_messages() {
  static const std::vector<std::pair<const char*, std::regex>> messages = {
      {"record", std::regex("\n-E- Could not allocate memory for bitmap structure$")},
      {"colour table", std::regex("\n-E- NULL color info$")},
      {"row array", std::regex("\n-E- NULL pointer returned for pixel row array$")},
      {"reader row", std::regex("\n-E- NULL pointer returned for row [0-9]+\n    [0-9]+ kb allocated before NULL$")},
      {"colour-table copy", std::regex("-E- Could not allocate memory for color info$")},
      {"crop rectangle", std::regex("\n-E- Could not allocate memory for crop rectangle$")},
      {"row removal", std::regex("\n-E- Could not allocate new pixel row array$")},
      {"column removal", std::regex("\n-E- NULL pointer returned for row [0-9]+$")},
      {"join row table", std::regex("\n-E- Could not allocate new pixel row array \\(cat_bmp\\)$")},
      {"join row", std::regex("\n-E- NULL pointer returned for row [0-9]+ \\(cat_bmp\\)$")},
      {"sheet row table", std::regex("\n-E- Could not allocate memory for row table$")},
      {"PNG row", std::regex("\n-E- Could not allocate memory for PNG row$")},
  };
  return messages;
}

// The allocation-failure messages the text ends with, as (name, position)
// pairs; exactly one when all is well.
std::vector<std::pair<std::string, std::size_t>> ending_messages(const std::string& text) {
  std::vector<std::pair<std::string, std::size_t>> found;
  for (const auto& [name, pattern] : allocation_messages()) {
    std::smatch match;
    if (std::regex_search(text, match, pattern))
      found.emplace_back(name, static_cast<std::size_t>(match.position(0)));
  }
  return found;
}

// The text without the in-place crop's lines ("  Row ", its progress
// numbers, "Done...Col ", ..., "Done...").
std::string without_in_place_crop(const std::string& text) {
  static const std::regex lines("  Row [^D]*Done\\.\\.\\.Col [^D]*Done\\.\\.\\.");
  return std::regex_replace(text, lines, "");
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

files files_in(const temp_dir& dir) {
  files contents;
  for (const std::string& name : dir.files()) contents[name] = read_file(dir.file(name));
  return contents;
}

// A palette with black at 0 and a near-black fringe colour at 1 (distance 5).
std::vector<color_entry> keyed_palette(std::uint32_t count) {
  std::vector<color_entry> palette = test::numbered_palette(count);
  palette[0] = {0, 0, 0, 0};
  palette[1] = {3, 4, 0, 0};
  return palette;
}

struct sweep_run {
  std::vector<std::pair<std::string, bitmap_ptr>> inputs;
  std::vector<std::string> args;
  std::string sheet;  // the output file, or "" for an intermediate-only run
  std::string answers;
};

struct sweep_figures {
  std::uint64_t allocations = 0;
  int fallbacks = 0;  // runs completed through the in-place crop
};

// Runs the sweep for one command line and returns its figures.
sweep_figures sweep(const sweep_run& run) {
  temp_dir dir;
  files inputs;
  for (const auto& [name, image] : run.inputs) {
    test::write_file(dir.file(name), encode_bmp(*image));
    inputs[name] = read_file(dir.file(name));
  }
  const std::vector<std::uint8_t> earlier_sheet = encode_bmp(*make_bitmap(4, {"9876", "5432"}));
  const std::string answers = run.sheet.empty() ? run.answers : "y" + run.answers;
  auto clear_outputs = [&] {
    for (const std::string& name : dir.files())
      if (inputs.count(name) == 0) std::remove(dir.file(name).c_str());
    if (!run.sheet.empty()) test::write_file(dir.file(run.sheet), earlier_sheet);
  };

  clear_outputs();
  const test::run_result counted = run_program(test::brinzel_faults_bin(), run.args, dir.path(),
                                               answers, {"BRINZEL_COUNT_ALLOC=1"});
  EXPECT_EQ(counted.status, 0) << counted.out;
  std::smatch count_match;
  const std::regex count_line("^allocations=([0-9]+)\n$");
  if (!std::regex_match(counted.err, count_match, count_line)) {
    ADD_FAILURE() << "no allocation count: " << counted.err;
    return {};
  }
  sweep_figures figures;
  figures.allocations = std::stoull(count_match[1]);
  EXPECT_GT(figures.allocations, 0u);
  const std::string undisturbed_log = text_of(read_file(dir.file("brinzel.log")));
  files undisturbed = files_in(dir);
  undisturbed.erase("brinzel.log");
  if (!run.sheet.empty()) {
    EXPECT_NE(undisturbed.at(run.sheet), earlier_sheet);
  }

  for (std::uint64_t k = 1; k <= figures.allocations; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(figures.allocations));
    clear_outputs();
    const test::run_result r = run_program(test::brinzel_faults_bin(), run.args, dir.path(), answers,
                                           {"BRINZEL_FAIL_ALLOC=" + std::to_string(k)});
    EXPECT_EQ(r.err, "") << "a sanitizer report or a leak";
    for (const auto& [name, content] : inputs) EXPECT_EQ(read_file(dir.file(name)), content) << name;
    const std::string log = text_of(read_file(dir.file("brinzel.log")));
    if (r.status == 0) {
      // Only the fast crop may fail without ending the run: the in-place
      // crop takes over, and all else is as in the undisturbed run.
      ++figures.fallbacks;
      EXPECT_EQ(count_of(r.out, "  Row "), 1u) << r.out;
      EXPECT_EQ(without_in_place_crop(r.out), counted.out);
      EXPECT_EQ(without_in_place_crop(log), undisturbed_log);
      files now = files_in(dir);
      now.erase("brinzel.log");
      EXPECT_EQ(now, undisturbed);
    } else {
      // Up to its one message the run went as the undisturbed one did.
      EXPECT_EQ(r.status, 1) << r.out;
      const auto console_end = ending_messages(r.out);
      const auto log_end = ending_messages(log);
      if (console_end.size() != 1 || log_end.size() != 1) {
        ADD_FAILURE() << "not exactly one allocation-failure message at the end:\n" << r.out << "\nlog:\n" << log;
        break;
      }
      EXPECT_EQ(log_end[0].first, console_end[0].first);
      if (log_end[0].first == "row array" || log_end[0].first == "reader row") {
        const std::string before = log.substr(0, log_end[0].second);
        const std::size_t comparing = before.find("\no Comparing color tables...");
        const bool pixel_pass = comparing != std::string::npos &&
            (before.find("\no Determining worst-case cropping rectangle...", comparing) != std::string::npos ||
             before.find("\no Assembling final BMP", comparing) != std::string::npos);
        EXPECT_TRUE(pixel_pass) << "pixel memory asked for in the colour-table pass:\n" << log;
      }
      EXPECT_TRUE(counted.out.starts_with(r.out.substr(0, console_end[0].second))) << r.out;
      EXPECT_TRUE(undisturbed_log.starts_with(log.substr(0, log_end[0].second))) << log;
      if (!run.sheet.empty()) {
        EXPECT_EQ(read_file(dir.file(run.sheet)), earlier_sheet) << "the earlier sheet is kept";
      }
      for (const std::string& name : dir.files())
        EXPECT_TRUE(name == "brinzel.log" || undisturbed.count(name) != 0) << name << " left behind";
    }
    if (::testing::Test::HasFailure()) break;  // one failing k tells the story
  }
  std::printf("[ sweep    ] %llu allocation sites, %d completed through the in-place crop\n",
              static_cast<unsigned long long>(figures.allocations), figures.fallbacks);
  return figures;
}

std::vector<std::pair<std::string, bitmap_ptr>> frames(std::uint16_t bits) {
  std::vector<std::pair<std::string, bitmap_ptr>> f;
  const std::vector<color_entry> palette = keyed_palette(color_count(bits));
  f.emplace_back("f0001.bmp",
                 make_bitmap(bits, {"0000000", "0123450", "0456710", "0071200", "0034500", "0000000"}, palette));
  f.emplace_back("f0002.bmp", make_bitmap(bits, {"00000000", "00789a00", "019abc00", "00bcd0e0", "00000000"}, palette));
  f.emplace_back("f0003.bmp", make_bitmap(bits, {"000000", "0c1d00", "0d0e00", "0e0f10", "00f100", "000000"}, palette));
  return f;
}

TEST(FaultSweep, EightBitSheetInTwoRows) {
  sweep_run run{frames(8), {"-r2", "-f", "f0001.bmp+", "--", "s.bmp"}, "s.bmp", ""};
  EXPECT_EQ(sweep(run).fallbacks, 0);
}

TEST(FaultSweep, FourBitTimSheetWithIgnoredColorTables) {
  sweep_run run{frames(4), {"-r2", "-f", "f0001.bmp", "f0002.bmp", "f0003.bmp", "--", "s.tim"}, "s.tim", "y"};
  std::vector<color_entry> other = keyed_palette(16);
  other[9].green ^= 0x40;
  run.inputs[1].second = make_bitmap(4, test::art_of(*run.inputs[1].second), other);
  EXPECT_EQ(sweep(run).fallbacks, 0);
}

TEST(FaultSweep, WorstCaseCropConvertResizeWithIntermediates) {
  sweep_run run{frames(8),
                {"-cw", "-crb", "-t10", "-tc", "-h3", "-w4", "-a-", "-i", "-f", "f0001.bmp+", "--", "s.bmp"},
                "s.bmp", ""};
  EXPECT_GT(sweep(run).fallbacks, 0);
}

TEST(FaultSweep, EachCropAtAPixelWithAspectMaximumIntoTim) {
  sweep_run run{frames(4),
                {"-ci", "-cr1,1", "-a+", "-h3", "-w3", "-r1", "-f", "f0001.bmp+", "--", "s.tim"}, "s.tim", ""};
  EXPECT_GT(sweep(run).fallbacks, 0);
}

TEST(FaultSweep, PngSheetWithFrameTable) {
  sweep_run run{frames(8), {"-ci", "-crb", "-r2", "-m", "-f", "f0001.bmp+", "--", "s.png"}, "s.png", ""};
  EXPECT_GT(sweep(run).fallbacks, 0);
}

// A packed sheet: the frames held, one of them twice (stored once), then
// copied with padding and extrusion into a sheet allocated whole.
TEST(FaultSweep, PackedTimSheetWithARepeatedFrame) {
  sweep_run run{frames(8),
                {"-pack", "-pad1", "-ext1", "-m", "-f", "f0001.bmp", "f0002.bmp", "f0001.bmp", "f0003.bmp",
                 "--", "s.tim"},
                "s.tim", ""};
  EXPECT_EQ(sweep(run).fallbacks, 0);
}

TEST(FaultSweep, IntermediateFilesOnly) {
  sweep_run run{frames(8), {"-ci", "-crb", "-t5", "-tc", "-w3", "-i", "-f", "f0001.bmp+"}, "", ""};
  EXPECT_GT(sweep(run).fallbacks, 0);
}

}  // namespace
}  // namespace brinzel
