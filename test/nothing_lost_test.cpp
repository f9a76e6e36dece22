// Nothing the user had is lost: a declined overwrite leaves the old file and
// the old log (or no log) as they were; an output that is an input under
// another name is refused before anything is opened for writing; and a run
// that fails, however it fails, leaves every input file byte for byte.
#include <sys/stat.h>
#include <unistd.h>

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

using files = std::map<std::string, std::vector<std::uint8_t>>;

files snapshot(const temp_dir& dir, const std::vector<std::string>& names) {
  files contents;
  for (const std::string& name : names) contents[name] = read_file(dir.file(name));
  return contents;
}

TEST(NothingLost, DeclinedOverwriteKeepsTheOldFileAndWritesNoLog) {
  for (const std::string answer : {"n", ""}) {
    SCOPED_TRACE("answer '" + answer + "'");
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), encode_bmp(*make_bitmap(8, {"12", "34"})));
    const std::vector<std::uint8_t> old_sheet = encode_bmp(*make_bitmap(4, {"5678"}));
    test::write_file(dir.file("s.bmp"), old_sheet);
    const test::run_result r =
        run_program(test::brinzel_bin(), {"-f", "a.bmp", "--", "s.bmp"}, dir.path(), answer);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n-W- File s.bmp exists, overwrite?\nAborted.");
    EXPECT_EQ(read_file(dir.file("s.bmp")), old_sheet);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.bmp", "s.bmp"}));
  }
}

TEST(NothingLost, AnOutputThatIsAnInputUnderAnotherNameIsRefused) {
  struct spelling {
    const char* name;
    std::vector<std::string> args;
    std::string output;
    std::string before;  // the parser's lines ahead of the refusal
  };
  const spelling spellings[] = {
      {"hard link", {"-f", "a.bmp", "b.bmp", "--", "link.bmp"}, "link.bmp", ""},
      {"same file through ./", {"-f", "a.bmp", "b.bmp", "--", "./b.bmp"}, "./b.bmp", ""},
      {"same file through a directory", {"-f", "a.bmp", "b.bmp", "--", "d/../a.bmp"}, "d/../a.bmp", ""},
      {"input named by a sequence", {"-f", "f0001.bmp+", "--", "./f0002.bmp"}, "./f0002.bmp",
       "\n-I- File f0003.bmp not found\n-I- Halting sequential input"},
  };
  for (const spelling& s : spellings) {
    SCOPED_TRACE(s.name);
    temp_dir dir;
    for (const char* name : {"a.bmp", "b.bmp", "f0001.bmp", "f0002.bmp"})
      test::write_file(dir.file(name), encode_bmp(*make_bitmap(8, {name[0] == 'b' ? "34" : "12"})));
    ASSERT_EQ(::link(dir.file("b.bmp").c_str(), dir.file("link.bmp").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("d").c_str(), 0755), 0);
    const std::vector<std::string> names = dir.files();
    const files before = snapshot(dir, names);
    const test::run_result r = run_program(test::brinzel_bin(), s.args, dir.path(), "y");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, s.before + "\n-E- Output file " + s.output + " is also an input file");
    EXPECT_EQ(snapshot(dir, names), before);
    EXPECT_EQ(dir.files(), names) << "no log, no other file";
  }
}

// An input named like an intermediate file the run writes would be replaced
// without a question: conv0000.bmp as the second input was overwritten by the
// first input's converted image before it was read for the sheet.
TEST(NothingLost, AnIntermediateFileThatIsAnInputIsRefusedBeforeAnything) {
  struct collision {
    const char* name;
    std::vector<std::string> args;
    std::string message;  // empty: no collision, the run completes
  };
  const collision collisions[] = {
      {"converted first input over the second", {"-tc", "-i", "-f", "a.bmp", "conv0000.bmp", "--", "s.bmp"},
       "\n-E- Intermediate file conv0000.bmp is also an input file"},
      {"crop file over its own input, by a hard link", {"-ci", "-crb", "-i", "-f", "a.bmp", "b.bmp"},
       "\n-E- Intermediate file crop0001.bmp is also an input file"},
      {"resized file, intermediate files only", {"-h3", "-i", "-f", "a.bmp", "resz0000.bmp"},
       "\n-E- Intermediate file resz0000.bmp is also an input file"},
      {"no resizing, so no resz file", {"-tc", "-i", "-f", "a.bmp", "resz0000.bmp", "--", "s.bmp"}, ""},
      {"no fifth input, so no conv0005.bmp", {"-tc", "-i", "-f", "a.bmp", "conv0005.bmp", "--", "s.bmp"}, ""},
      {"intermediate files not asked for", {"-tc", "-f", "a.bmp", "conv0000.bmp", "--", "s.bmp"}, ""},
      // The output stream would end up holding the intermediate's bytes
      // after the sheet's; the output need not exist yet.
      {"an output named like an intermediate file", {"-tc", "-i", "-f", "a.bmp", "--", "conv0000.bmp"},
       "\n-E- Intermediate file conv0000.bmp is also the output file"},
      {"an output named like a later intermediate file", {"-ci", "-crb", "-i", "-f", "a.bmp", "--", "crop0003.bmp"},
       ""},
      {"a new output named like an intermediate file", {"-h3", "-i", "-f", "a.bmp", "b.bmp", "--", "resz0001.bmp"},
       "\n-E- Intermediate file resz0001.bmp is also the output file"},
  };
  for (const collision& c : collisions) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    for (const char* name : {"a.bmp", "conv0000.bmp", "conv0005.bmp", "resz0000.bmp"})
      test::write_file(dir.file(name), encode_bmp(*make_bitmap(8, {"000", "012", "000"})));
    test::write_file(dir.file("b.bmp"), encode_bmp(*make_bitmap(8, {"000", "034", "000"})));
    ASSERT_EQ(::link(dir.file("b.bmp").c_str(), dir.file("crop0001.bmp").c_str()), 0);
    const std::vector<std::string> names = dir.files();
    const files before = snapshot(dir, names);
    const test::run_result r = run_program(test::brinzel_bin(), c.args, dir.path());
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(snapshot(dir, names), before);
    EXPECT_EQ(dir.files(), names) << "no log, no sheet";
  }
}

TEST(NothingLost, AFailedRunLeavesEveryInputAsItWas) {
  std::vector<color_entry> other = test::numbered_palette(256);
  other[3].blue ^= 1;
  struct failure {
    const char* name;
    std::vector<std::string> args;
    std::string answers;
    std::vector<std::string> env;  // allocation failures (fault-injecting build)
    std::string ending;
  };
  const failure failures[] = {
      {"unreadable input", {"-f", "a.bmp", "bad.bmp", "--", "s.bmp"}, "", {},
       "\n  - Reading bad.bmp\n-E- Bitmap must be have color depth of 8-bit or 4-bit"},
      {"an input that is a directory", {"-f", "a.bmp", "dir.bmp", "--", "s.bmp"}, "", {},
       "\n-E- Error reading dir.bmp"},
      {"differing bit depths", {"-f", "a.bmp", "four.bmp", "--", "s.tim"}, "", {},
       "\n-E- Bitmaps have differing bit depths.  Cannot combine 4-bit and 8-bit bitmaps."},
      {"colour tables declined", {"-f", "a.bmp", "other.bmp", "--", "s.bmp"}, "n", {}, "\nContinue anyway?"},
      {"crop point outside a frame", {"-ci", "-cr3,0", "-f", "a.bmp", "b.bmp", "--", "s.bmp"}, "", {},
       "\n-E- Crop coordinates 3,0 lie outside the 2x2 bitmap"},
      {"output that cannot be created", {"-f", "a.bmp", "--", "out.bmp"}, "y", {},
       "\n-E- Error opening output file out.bmp for writing"},
      {"output on a full disk", {"-f", "a.bmp", "b.bmp", "--", "full.bmp"}, "y", {},
       "\n-E- Error writing output file full.bmp"},
      {"no memory at all", {"-f", "a.bmp", "b.bmp", "--", "s.bmp"}, "", {"BRINZEL_FAIL_FROM=1"},
       "\n-E- Could not allocate memory for bitmap structure"},
      // 11 allocations in the colour-table pass (5 per read, 1 copy), 1 for
      // the sheet's row table, 5 per read again: the 23rd is the join's,
      // which widens the row's first pixel row.
      {"no memory for the join", {"-f", "a.bmp", "b.bmp", "--", "s.bmp"}, "", {"BRINZEL_FAIL_FROM=23"},
       "\n-E- NULL pointer returned for row 0 (cat_bmp)"},
  };
  for (const failure& f : failures) {
    SCOPED_TRACE(f.name);
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), encode_bmp(*make_bitmap(8, {"12", "34"})));
    test::write_file(dir.file("b.bmp"), encode_bmp(*make_bitmap(8, {"56", "78"})));
    test::write_file(dir.file("four.bmp"), encode_bmp(*make_bitmap(4, {"12"})));
    test::write_file(dir.file("other.bmp"), encode_bmp(*make_bitmap(8, {"12"}, other)));
    std::vector<std::uint8_t> bad = encode_bmp(*make_bitmap(8, {"12"}));
    test::set_u16(bad, 28, 24);
    test::write_file(dir.file("bad.bmp"), bad);
    ASSERT_EQ(::mkdir(dir.file("dir.bmp").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("out.bmp").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("/dev/full", dir.file("full.bmp").c_str()), 0);
    const std::vector<std::string> inputs = {"a.bmp", "b.bmp", "four.bmp", "other.bmp", "bad.bmp"};
    const files before = snapshot(dir, inputs);
    const std::string program = f.env.empty() ? test::brinzel_bin() : test::brinzel_faults_bin();
    const test::run_result r = run_program(program, f.args, dir.path(), f.answers, f.env);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(f.ending)) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(snapshot(dir, inputs), before);
  }
}

}  // namespace
}  // namespace brinzel
