// Nothing the user had is lost: a declined overwrite leaves the old file and
// the old log (or no log) as they were; an output that is an input under
// another name is refused before anything is opened for writing; a run that
// fails, however it fails, or is ended by a signal, leaves every input file
// and an earlier output byte for byte, and no file of its own but the log.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

// The names, and the log beside them, sorted: what a failed run leaves.
std::vector<std::string> with_log(std::vector<std::string> names) {
  names.push_back("brinzel.log");
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NothingLost, DeclinedOverwriteKeepsTheOldFileAndWritesNoLog) {
  for (const std::string log : {"", "run.log"}) {
    for (const std::string answer : {"n", ""}) {
      SCOPED_TRACE("answer '" + answer + "'" + (log.empty() ? "" : ", -log " + log));
      temp_dir dir;
      test::write_file(dir.file("a.bmp"), encode_bmp(*make_bitmap(8, {"12", "34"})));
      const std::vector<std::uint8_t> old_sheet = encode_bmp(*make_bitmap(4, {"5678"}));
      test::write_file(dir.file("s.bmp"), old_sheet);
      std::vector<std::string> args = {"-f", "a.bmp", "--", "s.bmp"};
      std::vector<std::string> expected_files = {"a.bmp", "s.bmp"};
      if (!log.empty()) {
        args.insert(args.begin(), {"-log", log});
        test::write_text(dir.file(log), "earlier log");
        expected_files.insert(expected_files.begin() + 1, log);
      }
      const test::run_result r = run_program(test::brinzel_bin(), args, dir.path(), answer);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "\n-W- File s.bmp exists, overwrite?\nAborted.");
      EXPECT_EQ(read_file(dir.file("s.bmp")), old_sheet);
      EXPECT_EQ(dir.files(), expected_files);
      if (!log.empty()) {
        EXPECT_EQ(test::read_text(dir.file(log)), "earlier log");
      }
    }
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

// A file the run writes that is another one it writes, by a link or a
// second name (the table a link to the sheet, the log a link to the
// preview, ...), would be written over it: refused before anything is asked
// or written, naming both.
TEST(NothingLost, AFileTheRunWritesThatIsAnotherIsRefusedBeforeAnything) {
  struct clash {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const clash clashes[] = {
      {"table a link to the sheet", {"-m", "-f", "a.bmp", "--", "s.bmp"},
       "\n-E- Frame table file s.json is also the output file s.bmp"},
      {"C header a hard link to the sheet", {"-mc", "-f", "a.bmp", "--", "s.bmp"},
       "\n-E- Frame table file s.h is also the output file s.bmp"},
      {"preview a link to the sheet", {"-v", "-f", "a.bmp", "--", "t.bmp"},
       "\n-E- Preview file t.preview.png is also the output file t.bmp"},
      {"preview a hard link to the table", {"-m", "-v", "-f", "a.bmp", "--", "u.bmp"},
       "\n-E- Preview file u.preview.png is also the frame table file u.json"},
      {"log a link to the sheet", {"-f", "a.bmp", "--", "w.bmp"}, "\n-E- Log file brinzel.log is also the output file"},
      {"table a link to an input", {"-m", "-f", "a.bmp", "--", "x.bmp"}, "\n-E- Frame table file x.json is also an input file"},
      {"intermediate file a dangling link to the table", {"-tc", "-i", "-m", "-f", "a.bmp", "--", "y.bmp"},
       "\n-E- Intermediate file conv0000.bmp is also the frame table file y.json"},
  };
  for (const clash& c : clashes) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), encode_bmp(*make_bitmap(8, {"12", "34"})));
    for (const char* sheet : {"s.bmp", "t.bmp", "w.bmp"}) test::write_text(dir.file(sheet), "an earlier sheet");
    ASSERT_EQ(::symlink("s.bmp", dir.file("s.json").c_str()), 0);
    ASSERT_EQ(::link(dir.file("s.bmp").c_str(), dir.file("s.h").c_str()), 0);
    ASSERT_EQ(::symlink("./t.bmp", dir.file("t.preview.png").c_str()), 0);
    test::write_text(dir.file("u.preview.png"), "an earlier preview");
    ASSERT_EQ(::link(dir.file("u.preview.png").c_str(), dir.file("u.json").c_str()), 0);
    if (std::string(c.name).starts_with("log")) {
      ASSERT_EQ(::symlink("w.bmp", dir.file("brinzel.log").c_str()), 0);
    }
    ASSERT_EQ(::symlink("a.bmp", dir.file("x.json").c_str()), 0);
    ASSERT_EQ(::symlink("y.json", dir.file("conv0000.bmp").c_str()), 0);
    const std::vector<std::string> names = dir.files();
    const files before = snapshot(dir, names);
    const test::run_result r = run_program(test::brinzel_bin(), c.args, dir.path(), "y");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(snapshot(dir, names), before);
    EXPECT_EQ(dir.files(), names) << "no log, no sheet, no temporary file";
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
      // conv0002.bmp is a dangling link to s.bmp, conv0003.bmp a link to b.bmp
      // through another spelling: writing either writes the file it leads to.
      {"a dangling link to the output", {"-tc", "-i", "-f", "a.bmp", "a.bmp", "a.bmp", "--", "s.bmp"},
       "\n-E- Intermediate file conv0002.bmp is also the output file"},
      {"a dangling link to the output through ./", {"-tc", "-i", "-f", "a.bmp", "a.bmp", "a.bmp", "--", "./s.bmp"},
       "\n-E- Intermediate file conv0002.bmp is also the output file"},
      {"a link to an input", {"-tc", "-i", "-f", "a.bmp", "a.bmp", "a.bmp", "a.bmp", "b.bmp", "--", "t.bmp"},
       "\n-E- Intermediate file conv0003.bmp is also an input file"},
  };
  for (const collision& c : collisions) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    for (const char* name : {"a.bmp", "conv0000.bmp", "conv0005.bmp", "resz0000.bmp"})
      test::write_file(dir.file(name), encode_bmp(*make_bitmap(8, {"000", "012", "000"})));
    test::write_file(dir.file("b.bmp"), encode_bmp(*make_bitmap(8, {"000", "034", "000"})));
    ASSERT_EQ(::link(dir.file("b.bmp").c_str(), dir.file("crop0001.bmp").c_str()), 0);
    ASSERT_EQ(::symlink("s.bmp", dir.file("conv0002.bmp").c_str()), 0);
    ASSERT_EQ(::symlink("./b.bmp", dir.file("conv0003.bmp").c_str()), 0);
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

// An earlier sheet stands under the output name s.bmp or s.tim (the
// overwrite question is answered 'y' before the row's answers). The sheet is
// written beside it under another name and takes its name only once
// complete, so a failed run leaves it byte for byte, and leaves no file of
// its own but the log.
TEST(NothingLost, AFailedRunLeavesEveryInputAndAnEarlierSheetAsTheyWere) {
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
      // 5 allocations in the colour-table pass (record and colour table per
      // read, no pixels; 1 copy), 1 for the sheet's row table, 5 per read of
      // the pixels: the 17th is the join's, which widens the row's first
      // pixel row.
      {"no memory for the join", {"-f", "a.bmp", "b.bmp", "--", "s.bmp"}, "", {"BRINZEL_FAIL_FROM=17"},
       "\n-E- NULL pointer returned for row 0 (cat_bmp)"},
      {"'Y' at the colour-table question", {"-f", "a.bmp", "other.bmp", "--", "s.bmp"}, "Y", {}, "\nContinue anyway?"},
      {"no answer to the colour-table question", {"-f", "a.bmp", "other.bmp", "--", "s.tim"}, "", {},
       "\nContinue anyway?"},
      {"a malformed RLE frame", {"-f", "a.bmp", "rle.bmp", "--", "s.bmp"}, "", {},
       "\n-E- RLE data ends before the end-of-bitmap code, Row=0"},
      {"a TIM too large", {"-f", "wide.bmp", "--", "s.tim"}, "", {},
       "\n-E- Bitmap width too large to convert to TIM"},
  };
  for (const failure& f : failures) {
    SCOPED_TRACE(f.name);
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), encode_bmp(*make_bitmap(8, {"12", "34"})));
    test::write_file(dir.file("b.bmp"), encode_bmp(*make_bitmap(8, {"56", "78"})));
    test::write_file(dir.file("four.bmp"), encode_bmp(*make_bitmap(4, {"12"})));
    test::write_file(dir.file("other.bmp"), encode_bmp(*make_bitmap(8, {"12"}, other)));
    std::vector<std::uint8_t> bad = encode_bmp(*make_bitmap(8, {"12"}));
    test::set_u16(bad, 28, 16);
    test::write_file(dir.file("bad.bmp"), bad);
    ASSERT_EQ(::mkdir(dir.file("dir.bmp").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("out.bmp").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("/dev/full", dir.file("full.bmp").c_str()), 0);
    std::vector<std::uint8_t> rle = encode_bmp(*make_bitmap(8, {"12"}));
    test::set_u32(rle, 30, 1);
    test::write_file(dir.file("rle.bmp"), rle);
    test::write_file(dir.file("wide.bmp"), encode_bmp(*test::make_filled(8, 131071, 1, 3)));
    test::write_file(dir.file("s.bmp"), encode_bmp(*make_bitmap(4, {"5678"})));
    test::write_text(dir.file("s.tim"), "an earlier sheet");
    const std::vector<std::string> kept = {"a.bmp",   "b.bmp",    "four.bmp", "other.bmp", "bad.bmp",
                                           "rle.bmp", "wide.bmp", "s.bmp",    "s.tim"};
    const files before = snapshot(dir, kept);
    const std::string program = f.env.empty() ? test::brinzel_bin() : test::brinzel_faults_bin();
    const bool earlier_sheet = f.args.back().starts_with("s.");
    const test::run_result r =
        run_program(program, f.args, dir.path(), (earlier_sheet ? "y" : "") + f.answers, f.env);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(f.ending)) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(snapshot(dir, kept), before);
    for (const std::string& name : dir.files())
      EXPECT_TRUE(name == "brinzel.log" || before.count(name) != 0) << name << " left behind";
  }
}

// The sheet, its frame table and its preview take their names together or
// not at all: when putting one of them in place fails (forced here), those
// already put in place get their old files back, and a table that did not
// exist before is gone again.
TEST(NothingLost, AFailedRenameLeavesTheSheetItsTableAndItsPreviewAsTheyWere) {
  struct failing_rename {
    const char* name;
    int rename;  // the one that fails, from 1: sheet, table, preview
    bool earlier_table;
    std::string ending;
  };
  const failing_rename cases[] = {
      {"the sheet's", 1, true, "\n-E- Error writing output file s.bmp"},
      {"the table's", 2, true, "\n-E- Error writing frame table s.json"},
      {"the preview's", 3, true, "\n-E- Error writing preview s.preview.png"},
      {"the preview's, no table before", 3, false, "\n-E- Error writing preview s.preview.png"},
  };
  for (const failing_rename& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), encode_bmp(*make_bitmap(8, {"12", "34"})));
    test::write_file(dir.file("s.bmp"), encode_bmp(*make_bitmap(4, {"5678"})));
    if (c.earlier_table) test::write_text(dir.file("s.json"), "an earlier table");
    test::write_text(dir.file("s.preview.png"), "an earlier preview");
    const std::vector<std::string> names = dir.files();
    const files before = snapshot(dir, names);
    const test::run_result r =
        run_program(test::brinzel_faults_bin(), {"-m", "-v1", "-f", "a.bmp", "--", "s.bmp"}, dir.path(), "y",
                    {"BRINZEL_FAIL_RENAME=" + std::to_string(c.rename)});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(c.ending)) << r.out;
    EXPECT_EQ(snapshot(dir, names), before);
    EXPECT_EQ(dir.files(), with_log(names)) << "no temporary file, no new table";
  }
}

// Intermediate files (-i) take their names with the run's other files, at
// its end: a run that fails after writing some, or whose renames fail
// (forced here), leaves the earlier files of those names byte for byte and
// no temporary file, with or without a sheet.
TEST(NothingLost, AFailedRunLeavesEarlierIntermediateFilesAsTheyWere) {
  struct failure {
    const char* name;
    std::vector<std::string> args;
    int rename;  // the rename that fails, from 1 (faults build); 0: none forced
    std::string ending;
  };
  const std::vector<std::string> stages = {"-i", "-tc", "-ci", "-cr1,0"};
  auto with_stages = [&](std::vector<std::string> rest) {
    rest.insert(rest.begin(), stages.begin(), stages.end());
    return rest;
  };
  const failure failures[] = {
      {"a later frame too small to crop", with_stages({"-f", "a.bmp", "small.bmp", "--", "s.bmp"}), 0,
       "\n-E- Crop coordinates 1,0 lie outside the 1x1 bitmap"},
      {"the same without a sheet", with_stages({"-f", "a.bmp", "small.bmp"}), 0,
       "\n-E- Crop coordinates 1,0 lie outside the 1x1 bitmap"},
      {"the first intermediate's rename", with_stages({"-f", "a.bmp", "b.bmp", "--", "s.bmp"}), 2,
       "\n-E- Error writing intermediate file conv0000.bmp"},
      {"the last intermediate's rename", with_stages({"-f", "a.bmp", "b.bmp", "--", "s.bmp"}), 5,
       "\n-E- Error writing intermediate file crop0001.bmp"},
      {"a rename without a sheet", with_stages({"-f", "a.bmp", "b.bmp"}), 3,
       "\n-E- Error writing intermediate file conv0001.bmp"},
  };
  for (const failure& f : failures) {
    SCOPED_TRACE(f.name);
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), encode_bmp(*make_bitmap(8, {"12", "34"})));
    test::write_file(dir.file("b.bmp"), encode_bmp(*make_bitmap(8, {"56", "78"})));
    test::write_file(dir.file("small.bmp"), encode_bmp(*make_bitmap(8, {"5"})));
    test::write_file(dir.file("s.bmp"), encode_bmp(*make_bitmap(8, {"9"})));
    for (const char* name : {"conv0000.bmp", "crop0000.bmp", "conv0001.bmp"})
      test::write_text(dir.file(name), std::string("an earlier ") + name);
    const std::vector<std::string> names = dir.files();
    const files before = snapshot(dir, names);
    const bool earlier_sheet = f.args.back() == "s.bmp";
    const test::run_result r =
        f.rename == 0 ? run_program(test::brinzel_bin(), f.args, dir.path(), earlier_sheet ? "y" : "")
                      : run_program(test::brinzel_faults_bin(), f.args, dir.path(), earlier_sheet ? "y" : "",
                                    {"BRINZEL_FAIL_RENAME=" + std::to_string(f.rename)});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(f.ending)) << r.out;
    EXPECT_NE(r.out.find("Writing intermediate file: conv0000.bmp"), std::string::npos) << r.out;
    EXPECT_EQ(snapshot(dir, names), before);
    EXPECT_EQ(dir.files(), with_log(names)) << "no temporary file, no new intermediate file";
  }
}

// Output names as long as the system allows, and folders deeper than
// PATH_MAX: the temporary name is short, and files are made relative to
// their folder.
TEST(NothingLost, LongNamesAndDeepFoldersCanBeWritten) {
  const std::vector<std::uint8_t> frame = encode_bmp(*make_bitmap(8, {"12", "34"}));
  for (const std::size_t length : {std::size_t{248}, std::size_t{251}, std::size_t{255}}) {
    SCOPED_TRACE("a name of " + std::to_string(length) + " bytes");
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), frame);
    const std::string stem(length - 5, 'n');
    const std::string name = stem + ".bmp";  // 5 bytes shorter than the table's name
    const test::run_result r = run_program(test::brinzel_bin(), {"-m", "-f", "a.bmp", "--", name}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir.file(name)), frame);
    EXPECT_TRUE(test::file_exists(dir.file(stem + ".json")));
  }
  {
    SCOPED_TRACE("a folder 5000 bytes deep");
    temp_dir dir;
    const std::string part(200, 'd');
    std::string descend;
    int fd = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int depth = 0; depth < 25; ++depth) {
      ASSERT_EQ(::mkdirat(fd, part.c_str(), 0755), 0);
      const int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY);
      ::close(fd);
      fd = next;
      ASSERT_GE(fd, 0);
      descend += "cd " + part + " && ";
    }
    const int out = ::openat(fd, "a.bmp", O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::write(out, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    ::close(out);
    // dash cannot cd below PATH_MAX; bash can, one folder at a time.
    const test::run_result r = run_program(
        "/bin/bash", {"-c", descend + "exec " + test::brinzel_bin() + " -m -f a.bmp -- o.bmp"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* written : {"o.bmp", "o.json", "brinzel.log"}) {
      struct stat info {};
      EXPECT_EQ(::fstatat(fd, written, &info, 0), 0) << written;
    }
    struct stat sheet {};
    ASSERT_EQ(::fstatat(fd, "o.bmp", &sheet, 0), 0);
    EXPECT_EQ(static_cast<std::size_t>(sheet.st_size), frame.size());
    ::close(fd);
    // The standard library cannot walk a tree this deep; rm can.
    EXPECT_EQ(run_program("/bin/rm", {"-rf", part}, dir.path()).status, 0);
  }
}

// What replaces an existing sheet: its permission bits are kept, a link
// keeps leading to the file that now holds the sheet, and a file without
// write permission is never replaced, not even by a user who could write it.
TEST(NothingLost, AReplacedSheetKeepsItsModeAndItsLinks) {
  const std::vector<std::uint8_t> frame = encode_bmp(*make_bitmap(8, {"12", "34"}));
  const std::vector<std::uint8_t> earlier = encode_bmp(*make_bitmap(4, {"5678"}));
  const std::string yes = "\n-W- File s.bmp exists, overwrite? Yes";
  const std::string written = "\n  - Reading a.bmp\no Assembling final BMP\n  - Reading a.bmp...\n    * Concatenating"
                              "\no Writing BMP file: s.bmp";
  {
    SCOPED_TRACE("mode 0640 kept");
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), frame);
    test::write_file(dir.file("s.bmp"), earlier);
    ASSERT_EQ(::chmod(dir.file("s.bmp").c_str(), 0640), 0);
    const test::run_result r = run_program(test::brinzel_bin(), {"-f", "a.bmp", "--", "s.bmp"}, dir.path(), "y");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, yes + written);
    EXPECT_EQ(read_file(dir.file("s.bmp")), frame);
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("s.bmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.bmp", "brinzel.log", "s.bmp"}));
  }
  for (const char* link_target : {"sheets/s.bmp", "sheets/new.bmp"}) {
    SCOPED_TRACE(std::string("a link to ") + link_target);
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), frame);
    ASSERT_EQ(::mkdir(dir.file("sheets").c_str(), 0755), 0);
    test::write_file(dir.file("sheets/s.bmp"), earlier);
    ASSERT_EQ(::symlink(link_target, dir.file("s.bmp").c_str()), 0);
    const bool exists = std::string(link_target) == "sheets/s.bmp";
    const test::run_result r =
        run_program(test::brinzel_bin(), {"-f", "a.bmp", "--", "s.bmp"}, dir.path(), exists ? "y" : "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, (exists ? yes : "") + written);
    char target[64] = {};
    ASSERT_GT(::readlink(dir.file("s.bmp").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), link_target) << "still the link";
    EXPECT_EQ(read_file(dir.file(link_target)), frame);
    EXPECT_EQ(read_file(dir.file("sheets/s.bmp")), exists ? frame : earlier);
  }
  for (const mode_t mode : {0444u, 0000u}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), frame);
    test::write_file(dir.file("s.bmp"), earlier);
    ASSERT_EQ(::chmod(dir.file("s.bmp").c_str(), mode), 0);
    const test::run_result r = run_program(test::brinzel_bin(), {"-f", "a.bmp", "--", "s.bmp"}, dir.path(), "y");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, yes + "\n-E- Error opening output file s.bmp for writing");
    ASSERT_EQ(::chmod(dir.file("s.bmp").c_str(), 0644), 0);
    EXPECT_EQ(read_file(dir.file("s.bmp")), earlier);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.bmp", "s.bmp"})) << "no log, no temporary file";
  }
}

// The question is asked for every existing output, whatever its kind and
// whether it can be read; a named pipe neither blocks the question nor is
// replaced: after a 'y' the sheet is written into it.
TEST(NothingLost, EveryExistingOutputIsAskedForAndAPipeIsWrittenDirectly) {
  const std::vector<std::uint8_t> frame = encode_bmp(*make_bitmap(8, {"12", "34"}));
  const std::string asked = "\n-W- File s.bmp exists, overwrite?";
  {
    SCOPED_TRACE("an output nobody may read");
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), frame);
    test::write_text(dir.file("s.bmp"), "earlier");
    ASSERT_EQ(::chmod(dir.file("s.bmp").c_str(), 0), 0);
    const test::run_result r = run_program(test::brinzel_bin(), {"-f", "a.bmp", "--", "s.bmp"}, dir.path(), "n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, asked + "\nAborted.");
    ASSERT_EQ(::chmod(dir.file("s.bmp").c_str(), 0644), 0);
    EXPECT_EQ(test::read_text(dir.file("s.bmp")), "earlier");
  }
  // A stuck run ends after ten seconds instead of hanging the test.
  const std::string run = "exec timeout 10 " + test::brinzel_bin() + " -f a.bmp -- s.bmp";
  for (const std::string answer : {"n", ""}) {
    SCOPED_TRACE("a named pipe, answer '" + answer + "'");
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), frame);
    ASSERT_EQ(::mkfifo(dir.file("s.bmp").c_str(), 0644), 0);
    const test::run_result r = run_program("/bin/sh", {"-c", run}, dir.path(), answer);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, asked + "\nAborted.");
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.bmp"}));
  }
  {
    SCOPED_TRACE("a named pipe, answer 'y'");
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), frame);
    ASSERT_EQ(::mkfifo(dir.file("s.bmp").c_str(), 0644), 0);
    const test::run_result r = run_program(
        "/bin/sh", {"-c", "timeout 10 cat s.bmp > got & " + run + "; status=$?; wait; exit $status"}, dir.path(),
        "y");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with(asked + " Yes\n  - Reading a.bmp")) << r.out;
    EXPECT_EQ(read_file(dir.file("got")), frame);
    struct stat info {};
    ASSERT_EQ(::lstat(dir.file("s.bmp").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "still the pipe";
  }
}

// The log is emptied before the inputs are read: an input that is the log,
// by its name or another, ends the run before anything is asked or written.
TEST(NothingLost, AnInputThatIsTheLogIsRefused) {
  const std::vector<std::uint8_t> frame = encode_bmp(*make_bitmap(8, {"12", "34"}));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-f", "brinzel.log", "--", "s.bmp"},
        std::vector<std::string>{"-f", "a.bmp", "link.bmp", "--", "s.bmp"},
        std::vector<std::string>{"-f", "a.bmp", "frame.bmp", "--", "s.bmp"},
        std::vector<std::string>{"-i", "-tc", "-f", "frame.bmp"}}) {
    SCOPED_TRACE(args[args.size() > 2 ? 2 : 1]);
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), frame);
    test::write_file(dir.file("brinzel.log"), frame);
    ASSERT_EQ(::link(dir.file("brinzel.log").c_str(), dir.file("frame.bmp").c_str()), 0);
    ASSERT_EQ(::symlink("brinzel.log", dir.file("link.bmp").c_str()), 0);
    test::write_text(dir.file("s.bmp"), "earlier");
    const std::vector<std::string> names = dir.files();
    const files before = snapshot(dir, names);
    const test::run_result r = run_program(test::brinzel_bin(), args, dir.path(), "y");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n-E- Log file brinzel.log is also an input file");
    EXPECT_EQ(snapshot(dir, names), before);
    EXPECT_EQ(dir.files(), names);
  }
}

// "-log FILE" is guarded as brinzel.log is, and against every file the run
// writes: a log that is an input, the sheet, a file beside it or an
// intermediate file, or a folder, ends the run before anything is asked
// or written. A sheet that is brinzel.log under another name is refused too.
TEST(NothingLost, ALogThatIsAnotherFileOfTheRunIsRefused) {
  const std::vector<std::uint8_t> frame = encode_bmp(*make_bitmap(8, {"12", "34"}));
  struct collision {
    std::vector<std::string> args;
    std::string message;
  };
  const collision cases[] = {
      {{"-log", "a.bmp", "-f", "a.bmp", "--", "s.bmp"}, "\n-E- Log file a.bmp is also an input file"},
      {{"-log", "./b.bmp", "-f", "a.bmp", "b.bmp", "--", "s.bmp"},
       "\n-E- Log file ./b.bmp is also an input file"},
      {{"-log", "s.bmp", "-f", "a.bmp", "--", "s.bmp"}, "\n-E- Log file s.bmp is also the output file"},
      {{"-log", "link.txt", "-f", "a.bmp", "--", "s.bmp"},
       "\n-E- Log file link.txt is also the output file"},
      {{"-log", "new.bmp", "-f", "a.bmp", "--", "new.bmp"},
       "\n-E- Log file new.bmp is also the output file"},
      {{"-log", "s.json", "-m", "-f", "a.bmp", "--", "s.bmp"},
       "\n-E- Log file s.json is also the frame table file"},
      {{"-log", "s.h", "-mc", "-f", "a.bmp", "--", "s.bmp"},
       "\n-E- Log file s.h is also the frame table file"},
      {{"-log", "s.preview.png", "-v", "-f", "a.bmp", "--", "s.bmp"},
       "\n-E- Log file s.preview.png is also the preview file"},
      {{"-log", "crop0001.bmp", "-ci", "-crb", "-i", "-f", "a.bmp", "b.bmp"},
       "\n-E- Log file crop0001.bmp is also an intermediate file"},
      {{"-log", "logs", "-f", "a.bmp", "--", "s.bmp"}, "\n-E- Log file logs is a folder"},
      {{"-log", "logs/", "-f", "a.bmp", "--", "s.bmp"}, "\n-E- Log file logs/ is a folder"},
      {{"-f", "a.bmp", "--", "to-log.bmp"}, "\n-E- Log file brinzel.log is also the output file"},
  };
  for (const collision& c : cases) {
    std::string line;
    for (const std::string& word : c.args) line += " " + word;
    SCOPED_TRACE(line);
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), frame);
    test::write_file(dir.file("b.bmp"), frame);
    test::write_text(dir.file("s.bmp"), "earlier");
    test::write_text(dir.file("s.json"), "earlier table");
    test::write_text(dir.file("brinzel.log"), "earlier log");
    ASSERT_EQ(::symlink("s.bmp", dir.file("link.txt").c_str()), 0);
    ASSERT_EQ(::symlink("brinzel.log", dir.file("to-log.bmp").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("logs").c_str(), 0755), 0);
    const std::vector<std::string> names = dir.files();
    const files before = snapshot(dir, names);
    const test::run_result r = run_program(test::brinzel_bin(), c.args, dir.path(), "y");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(snapshot(dir, names), before);
    EXPECT_EQ(dir.files(), names);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("logs")));
  }
}

// A closed standard stream is taken as an empty one: console text never goes
// into the sheet, and a question never reads from a file.
TEST(NothingLost, ClosedStandardStreamsReachNoFile) {
  const std::vector<std::uint8_t> frame = encode_bmp(*make_bitmap(8, {"12", "34"}));
  const std::string lines = "\n  - Reading a.bmp\no Assembling final BMP\n  - Reading a.bmp...\n    * Concatenating"
                            "\no Writing BMP file: s.bmp";
  {
    SCOPED_TRACE("standard output closed");
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), frame);
    const test::run_result r = run_program(
        "/bin/sh", {"-c", "exec " + test::brinzel_bin() + " -f a.bmp -- s.bmp >&- 2>&-"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir.file("s.bmp")), frame);
    EXPECT_EQ(test::read_text(dir.file("brinzel.log")), test::log_banner + lines);
  }
  {
    SCOPED_TRACE("standard input closed: the question declines");
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), frame);
    // An earlier file whose first byte would accept the question.
    test::write_text(dir.file("s.bmp"), "yes, an earlier file");
    const test::run_result r = run_program(
        "/bin/sh", {"-c", "exec " + test::brinzel_bin() + " -f a.bmp -- s.bmp <&-"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n-W- File s.bmp exists, overwrite?\nAborted.");
    EXPECT_EQ(test::read_text(dir.file("s.bmp")), "yes, an earlier file");
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.bmp", "s.bmp"}));
  }
}

// Where a run is when a signal ends it.
enum class moment {
  overwrite_question,  // waiting for the answer to "overwrite?" on a terminal
  colour_question,     // waiting for the answer to "Continue anyway?"
  writing,             // writing intermediate files, the sheet not yet done
};

// Files whose names begin with a dot: the run's temporary files.
std::size_t temporaries(const temp_dir& dir) {
  const std::vector<std::string> names = dir.files();
  return static_cast<std::size_t>(
      std::count_if(names.begin(), names.end(), [](const std::string& name) { return name[0] == '.'; }));
}

// A signal while the run writes intermediate files (-i) under temporary
// names: 120 frames, each converted and written, print more than a page on
// the console, which goes into a pipe nobody reads, so the run cannot end
// before the signal comes. It is sent once an intermediate file's temporary
// stands beside the sheet's; SIGPIPE comes from the pipe's reader going
// away, as with `brinzel ... | head -1`.
void signal_while_writing(int signal_number) {
  temp_dir dir;
  const std::vector<std::uint8_t> frame = encode_bmp(*make_bitmap(8, {"12", "34"}));
  for (int k = 1; k <= 120; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.bmp", k);
    test::write_file(dir.file(name), frame);
  }
  test::write_text(dir.file("s.bmp"), "an earlier sheet");
  for (const char* name : {"conv0000.bmp", "conv0001.bmp"})
    test::write_text(dir.file(name), std::string("an earlier ") + name);
  const std::vector<std::string> names = dir.files();
  const files before = snapshot(dir, names);
  test::stalled_console_run run(test::brinzel_bin(), {"-y", "-i", "-tc", "-f", "f0001.bmp+", "--", "s.bmp"},
                                dir.path());
  bool writing = false;
  for (int tries = 0; tries < 10000 && !writing; ++tries) {
    writing = temporaries(dir) >= 2;
    if (!writing) ::usleep(1000);
  }
  ASSERT_TRUE(writing) << "no intermediate file was begun";
  if (signal_number == SIGPIPE)
    run.close_reader();
  else
    run.signal(signal_number);
  EXPECT_EQ(run.wait(), 128 + signal_number);
  EXPECT_EQ(snapshot(dir, names), before);
  EXPECT_EQ(dir.files(), with_log(names)) << "no temporary file, no new intermediate file";
}

// A signal that ends the run while a question waits on a terminal leaves the
// terminal as it was, the earlier sheet as it was and no temporary file; one
// that ends it while it writes leaves every earlier file as it was and no
// temporary file. The program ends by that signal.
TEST(NothingLost, ASignalAtAQuestionOrWhileWritingKeepsEveryEarlierFile) {
  std::vector<color_entry> other = test::numbered_palette(256);
  other[3].blue ^= 1;
  struct interruption {
    int signal_number;
    moment when;
  };
  // Every signal that ends a process and can be caught: those of a user or
  // a terminal, a reader gone away (SIGPIPE), a file-size or CPU limit, timers
  // and the user-defined ones.
  for (const interruption i :
       {interruption{SIGTERM, moment::colour_question}, interruption{SIGHUP, moment::colour_question},
        interruption{SIGINT, moment::colour_question}, interruption{SIGTERM, moment::overwrite_question},
        interruption{SIGQUIT, moment::colour_question}, interruption{SIGPIPE, moment::colour_question},
        interruption{SIGXFSZ, moment::colour_question}, interruption{SIGXCPU, moment::colour_question},
        interruption{SIGALRM, moment::colour_question}, interruption{SIGVTALRM, moment::colour_question},
        interruption{SIGUSR1, moment::colour_question}, interruption{SIGUSR2, moment::overwrite_question},
        interruption{SIGRTMIN, moment::colour_question}, interruption{SIGPIPE, moment::writing},
        interruption{SIGTERM, moment::writing}, interruption{SIGINT, moment::writing},
        interruption{SIGHUP, moment::writing}, interruption{SIGQUIT, moment::writing},
        interruption{SIGXFSZ, moment::writing}, interruption{SIGALRM, moment::writing},
        interruption{SIGUSR1, moment::writing}, interruption{SIGRTMIN, moment::writing}}) {
    const char* when = i.when == moment::writing           ? ", writing"
                       : i.when == moment::colour_question ? ", colour"
                                                           : ", overwrite";
    SCOPED_TRACE(std::string(strsignal(i.signal_number)) + when);
    if (i.when == moment::writing) {
      signal_while_writing(i.signal_number);
      continue;
    }
    const bool at_colour_question = i.when == moment::colour_question;
    temp_dir dir;
    test::write_file(dir.file("a.bmp"), encode_bmp(*make_bitmap(8, {"12"})));
    test::write_file(dir.file("other.bmp"), encode_bmp(*make_bitmap(8, {"12"}, other)));
    test::write_text(dir.file("s.bmp"), "earlier");
    // No core file from the signals whose default action writes one.
    test::terminal_run run("/bin/sh", {"-c", "ulimit -c 0; exec " + test::brinzel_bin() + " -f a.bmp other.bmp -- s.bmp"},
                           dir.path());
    ASSERT_TRUE(run.read_until("overwrite?")) << run.seen();
    if (at_colour_question) {
      run.type("y");
      ASSERT_TRUE(run.read_until("Continue anyway?")) << run.seen();
    }
    // The question is printed once the terminal is raw: it is raw now.
    EXPECT_NE(run.local_modes(), run.local_modes_before());
    run.signal(i.signal_number);
    EXPECT_EQ(run.wait(), 128 + i.signal_number);
    EXPECT_EQ(run.local_modes(), run.local_modes_before());
    EXPECT_EQ(test::read_text(dir.file("s.bmp")), "earlier");
    std::vector<std::string> expected = {"a.bmp", "other.bmp", "s.bmp"};
    if (at_colour_question) expected.insert(expected.begin() + 1, "brinzel.log");
    EXPECT_EQ(dir.files(), expected) << "no temporary file";
  }
}

}  // namespace
}  // namespace brinzel
