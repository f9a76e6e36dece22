/*
 * Tests the command-line parser and the expansion of response files. Most tests build a line of
 * words, run parse_command_line on it with the console and log captured, and compare three things:
 * the status, the exact console text, and the settings turned into text by describe. The
 * CommandLine fixture creates a temporary directory and makes it the working directory for the
 * life of each test, so files made by touch are the ones the parser's existence checks find. The
 * helper tests call the small parsing functions directly. ResponseFiles builds a char* argv for
 * expand_arguments, and a few tests run the built program in a child process.
 */
#include "cli/options.h"
#include "cli/expand.h"
#include "cli/option_parts.h"
#include "sheet/formats.h"

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "support.h"

namespace brinzel {
namespace {

// Changes the process's working directory for the lifetime of the object,
// so that the parser's existence tests look in a test's own directory.
class working_directory {
 public:
  // saved_ is initialised in the member list, before the body runs, so it holds the old directory
  // before current_path(dir) changes it. The throwing overload is used here, so a directory that
  // cannot be entered fails the test at construction.
  explicit working_directory(const std::string& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~working_directory() {
    // The error_code overload keeps the destructor from throwing. If the saved directory can no
    // longer be entered, the process stays in the test's directory.
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
  }
  // Copying is deleted so that no two objects restore the same saved directory, which would happen
  // in an order no test controls.
  working_directory(const working_directory&) = delete;
  working_directory& operator=(const working_directory&) = delete;

 private:
  std::filesystem::path saved_;
};

// The usage text: its heading, then the option table's lines (their exact
// bytes are among the runs of scripts/compare-runs).
std::string make_usage_text() {
  // The text starts with two newlines and puts "\n  " before each line, as the header says
  // print_usage does. Tests append it after an end-check message, so its bytes must match the
  // program's output exactly.
  std::string text = "\n\nUsage:  brinzel <arguments> <outfile>\n\nArguments:";
  for (const std::string& line : usage_lines()) text += "\n  " + line;
  return text;
}
// Built once when the test program starts. Every test that expects the usage text compares against
// this one string.
const std::string usage_text = make_usage_text();

// Every setting that differs from its start value, in field order.
std::string describe(const run_options& o) {
  // Items are joined by single spaces, and numbers print as name=value. The second number of a
  // pair gets an empty name and prints as "=value". For example, "-pack -max256,128" gives "pack
  // max_given max=256 =128". The fields after ignore_colors (colour tables, palette, bits,
  // colours, dither) are not printed, so for those options only the status and console are
  // compared.
  std::string s;
  const auto flag = [&s](bool set, const char* name) {
    // Only the first item has no leading space.
    if (set) s += std::string(s.empty() ? "" : " ") + name;
  };
  const auto number = [&s](bool show, const char* name, std::int64_t value) {
    if (show) s += std::string(s.empty() ? "" : " ") + name + "=" + std::to_string(value);
  };
  flag(o.show_usage, "show_usage");
  flag(o.crop, "crop");
  flag(o.crop_each, "crop_each");
  flag(o.crop_worst, "crop_worst");
  flag(o.crop_black, "crop_black");
  flag(o.crop_at, "crop_at");
  // The coordinates print while crop_at is set or either one is non-zero. So after "-ci -cr1,2
  // -crb", where -crb clears crop_at, the description still ends in "x=1 y=2".
  number(o.crop_at || o.crop_x != 0 || o.crop_y != 0, "x", o.crop_x);
  number(o.crop_at || o.crop_x != 0 || o.crop_y != 0, "y", o.crop_y);
  number(o.tolerance != 0, "tolerance", o.tolerance);
  flag(o.convert, "convert");
  flag(o.height_given, "height_given");
  // new_height starts at -1, so any value the parser stores, 0 included, shows up.
  number(o.new_height != -1, "new_height", o.new_height);
  flag(o.width_given, "width_given");
  number(o.new_width != -1, "new_width", o.new_width);
  flag(o.aspect_min, "aspect_min");
  flag(o.aspect_max, "aspect_max");
  flag(o.per_row_given, "per_row_given");
  number(o.per_row != -1, "per_row", o.per_row);
  flag(o.pack, "pack");
  flag(o.power_of_two, "pot");
  flag(o.max_given, "max_given");
  // max_width and max_height start at 0, so they print only after -max or a non-zero value.
  number(o.max_given || o.max_width != 0 || o.max_height != 0, "max", o.max_width);
  number(o.max_given || o.max_width != 0 || o.max_height != 0, "", o.max_height);
  number(o.padding != 0, "pad", o.padding);
  number(o.extrusion != 0, "ext", o.extrusion);
  flag(o.placed, "placed");
  number(o.placed || o.image_x != 0 || o.image_y != 0, "org", o.image_x);
  number(o.placed || o.image_x != 0 || o.image_y != 0, "", o.image_y);
  number(o.placed || o.clut_x != 0 || o.clut_y != 0, "plt", o.clut_x);
  number(o.placed || o.clut_x != 0 || o.clut_y != 0, "", o.clut_y);
  flag(o.keep_black, "keep_black");
  flag(o.intermediate, "intermediate");
  flag(o.frame_table == frame_table_format::json_hash, "table_json");
  flag(o.frame_table == frame_table_format::json_array, "table_json_array");
  flag(o.frame_table == frame_table_format::c_header, "table_c");
  // A preview_scale of 0 means no preview, so "-v" alone shows as preview=4, the default scale.
  number(o.preview_scale != 0, "preview", o.preview_scale);
  flag(o.answer == preset_answer::yes, "answer_yes");
  flag(o.answer == preset_answer::no, "answer_no");
  flag(o.quiet, "quiet");
  // Compared with the default name written out, so "-log brinzel.log" would not show.
  if (o.log_name != "brinzel.log") s += (s.empty() ? "" : " ") + ("log=" + o.log_name);
  flag(o.output_named, "output_named");
  // A format counts only when an output was named and a codec was found, and the codec's name must
  // equal the given text. A named output with an unknown codec therefore prints output_named and
  // no format.
  const auto output = [&o](const char* name) {
    return o.output_named && o.format != nullptr && std::string(o.format->name) == name;
  };
  flag(output("tim"), "output_tim");
  flag(output("bmp"), "output_bmp");
  flag(output("png"), "output_png");
  if (!o.output_name.empty()) s += (s.empty() ? "" : " ") + ("output_name=" + o.output_name);
  flag(o.ignore_colors, "ignore_colors");
  return s;
}

std::string joined(const std::vector<std::string>& names) {
  // An empty list gives an empty string, which is what the error cases compare against.
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

// status is parse_command_line's return value: -1 when the run may begin, 1 after an error or
// "-?", and 0 after "--help" or "--version".
struct parse_result {
  int status = 0;
  std::string console;
  std::string log;
  command_line parsed;
};

// The parser over the words of `line` (split at spaces), program name
// first, with the console captured and no log open, as at parse time.
parse_result parse(const std::string& line) {
  // Words are split with >>, so no word can be empty or hold a space. An empty line gives only the
  // program name. Tests that need those words go through expand_arguments instead.
  std::vector<std::string> args{"brinzel"};
  std::istringstream words(line);
  for (std::string w; words >> w;) args.push_back(w);
  parse_result r;
  // capture(false) records the console with no log open, matching the parse's situation, where the
  // log has not been opened yet. The object lives until the return, so both texts are read while
  // it is still capturing.
  test::capture out(false);
  r.status = parse_command_line(args, r.parsed);
  r.console = out.console();
  r.log = out.log();
  return r;
}

class CommandLine : public ::testing::Test {
 protected:
  // Writes a one-byte file. The parser only checks that an input opens for reading, so the
  // contents need not be an image.
  static void touch(const std::string& name) { test::write_text(name, "x"); }
  static void touch_all(const std::vector<std::string>& names) {
    for (const auto& n : names) touch(n);
  }

  // dir_ is declared before cwd_, so the directory exists before the working directory moves into
  // it. Members are destroyed in reverse order, so the old directory is restored before dir_ goes
  // away.
  test::temp_dir dir_;
  working_directory cwd_{dir_.path()};
};

// Every usage line names an option the parser takes, its '#' standing for a
// number and a word after it ("-log f") for the argument it reads.
TEST_F(CommandLine, EveryUsageLineNamesAnOptionTheParserTakes) {
  // For each usage line, the option word is cut from the text before " = ". Each '#' becomes '1',
  // so "-cr#,#" is tried as "-cr1,1". If anything non-blank follows the word, "word.txt" is passed
  // as the argument the option reads. The tail "-f a.bmp -- out.tim" names a TIM output so that
  // TIM-only options pass their end checks. The test looks only for "Unrecognized" and "Error", so
  // an end check such as "Cannot use ..." would not fail it.
  touch("a.bmp");
  ASSERT_FALSE(usage_lines().empty());
  for (const std::string& line : usage_lines()) {
    const std::string head = line.substr(0, line.find(" = "));
    std::string option = head.substr(0, head.find(' '));
    // "--" only ends a list opened by -f, so on its own it is no option.
    if (option == "--") continue;  // read by -f
    for (char& c : option)
      if (c == '#') c = '1';
    // Searching from the end of the option word finds a second word inside the head. For "-log f"
    // it finds 'f', and the option is given an argument.
    const bool takes_word = head.find_first_not_of(' ', option.size()) != std::string::npos;
    SCOPED_TRACE(option);
    // For -f itself, the option already opens the input list, so no second -f is added.
    const parse_result r = parse(option + (takes_word ? " word.txt" : "") +
                                 (option == "-f" ? "" : " -f") + " a.bmp -- out.tim");
    EXPECT_EQ(r.console.find("Unrecognized"), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("Error"), std::string::npos) << r.console;
  }
}

// ---------------------------------------------------------------------------
// Small helpers

TEST(OptionHelpers, OptionPrefixStopsAtTheFirstDigitOrFourCharacters) {
  // The prefix ends before the first digit, or after four characters, whichever comes first.
  // "-debug" gives "-deb", "-cr,5" gives "-cr," (four characters, no digit), "ab1cd" gives "ab",
  // and an empty argument gives an empty prefix.
  const std::pair<const char*, const char*> cases[] = {
      {"-cr12,5", "-cr"}, {"-h32", "-h"},  {"-crbx", "-crb"}, {"-t", "-t"},
      {"-debug", "-deb"}, {"5", ""},       {"", ""},          {"-tc5", "-tc"},
      {"-a-", "-a-"},     {"-cr,5", "-cr,"}, {"ab1cd", "ab"},
  };
  for (const auto& [argument, prefix] : cases) {
    SCOPED_TRACE(argument);
    EXPECT_EQ(option_prefix(argument), prefix);
  }
}

TEST(OptionHelpers, ReadStrReadsDigitsToTheEndWithinThe32BitRange) {
  // read_str reads from index 2, just past "-t". No digits reads as 0. A sign, a blank or a
  // trailing letter gives -1, and so does anything above 2147483647. The 23-digit case checks that
  // the range test also catches numbers that would overflow a 64-bit total.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"-t", 0},
      {"-t0", 0},
      {"-t20", 20},
      {"-t007", 7},
      {"-t2147483647", 2147483647},
      {"-t2147483648", -1},
      {"-t4294967297", -1},
      {"-t99999999999999999999999", -1},  // would overflow 64 bits too
      {"-t5x", -1},
      {"-t-5", -1},
      {"-t+5", -1},
      {"-t 5", -1},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_str(text, 2), value);
  }
}

TEST(OptionHelpers, ReadXYAcceptsOnlyDigitsCommaDigits) {
  // read_x_y returns 0 on success. An empty Y after the comma reads as 0, so "-cr5," gives 5,0. A
  // missing comma, a second comma, a sign or a trailing letter returns 1, as does either number
  // above 2147483647.
  struct xy_case {
    const char* text;
    int result;
    std::int32_t x, y;  // checked on success only
  };
  const xy_case cases[] = {
      {"-cr12,34", 0, 12, 34},
      {"-cr5,", 0, 5, 0},
      {"-cr0,0", 0, 0, 0},
      {"-cr2147483647,2147483647", 0, 2147483647, 2147483647},
      {"-cr2147483648,1", 1, 0, 0},
      {"-cr1,2147483648", 1, 0, 0},
      {"-cr", 1, 0, 0},
      {"-cr5", 1, 0, 0},
      {"-cr5,6x", 1, 0, 0},
      {"-cr5;6", 1, 0, 0},
      {"-cr5,,6", 1, 0, 0},
      {"-cr5,-6", 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Both start at -7, so a success that failed to write either value would show. What a failure
    // leaves behind is not checked.
    std::int32_t x = -7;
    std::int32_t y = -7;
    EXPECT_EQ(read_x_y(c.text, x, y), c.result);
    if (c.result == 0) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
    }
  }
}

TEST(OptionHelpers, GetIncrementIsThePositiveNumberAfterThePlusOrOne) {
  // The step is read after the first '+' of the last path part, like a signed decimal. Leading
  // blanks and one sign are allowed, and reading stops at the first non-digit. So "+ 3" gives 3,
  // "++4" gives 4 (the second '+' is a sign), "+2x" gives 2, and "walk+2+5" gives 2. A missing,
  // zero or negative step becomes 1, and one past the 32-bit range becomes 2147483647.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"walk0001.bmp+", 1},
      {"walk0001.bmp+0", 1},
      {"walk0001.bmp+-2", 1},
      {"walk0001.bmp+2", 2},
      {"walk0001.bmp+2x", 2},
      {"walk0001.bmp+ 3", 3},
      {"walk0001.bmp++4", 4},
      {"walk0001.bmp+x2", 1},
      {"walk+2+5", 2},
      {"walk0001.bmp+2147483647", 2147483647},
      {"walk0001.bmp+99999999999", 2147483647},
  };
  for (const auto& [argument, step] : cases) {
    SCOPED_TRACE(argument);
    EXPECT_EQ(get_increment(argument), step);
  }
}

TEST(OptionHelpers, GetStartingFrameReadsTheDigitsBeforeTheFirstPointAndCuts) {
  // When the last part's first '.' comes before its '+', the one to nine digits right before that
  // '.' are read. The argument is cut before them, and the number and its width are returned.
  // Example: "fall-01.bmp+" gives 1, width 2, and "fall-". When the '+' comes first, the result is
  // 0 with width 4 and the whole argument kept. With no digits there, or ten of them, the result
  // is -1, and digits and the argument stay untouched.
  struct frame_case {
    const char* argument;
    std::int32_t frame;
    int digits;         // -1: left alone
    const char* after;  // the argument after the call
  };
  const frame_case cases[] = {
      {"walk0001.bmp+", 1, 4, "walk"},
      {"walk9999.bmp+2", 9999, 4, "walk"},
      {"0042.bmp+", 42, 4, ""},
      {"sub/walk0007.xyz+", 7, 4, "sub/walk"},
      {"walk0001+.bmp", 0, 4, "walk0001+.bmp"},  // '+' first: whole argument
      {"walk+2", 0, 4, "walk+2"},
      // One to nine digits, as many as stand before the '.'.
      {"ball1.png+", 1, 1, "ball"},
      {"fall-01.bmp+", 1, 2, "fall-"},
      {"frame_001.png+", 1, 3, "frame_"},
      {"001.bmp+", 1, 3, ""},
      {"wal1.bmp+", 1, 1, "wal"},
      {"x12345.bmp+", 12345, 5, "x"},
      {"f999999999.bmp+", 999999999, 9, "f"},
      {"000000000.bmp+", 0, 9, ""},
      {"f1234567890.bmp+", -1, -1, "f1234567890.bmp+"},  // ten digits
      {"walk.bmp+", -1, -1, "walk.bmp+"},                // none
      {"walk1a.bmp+", -1, -1, "walk1a.bmp+"},            // none right before the '.'
      // The number is found in the last component; folders may hold points
      // and digits.
      {"d.x/0001.bmp+", 1, 4, "d.x/"},
      {"abcd.e/0001.bmp+", 1, 4, "abcd.e/"},
      {"../frames/hero_run_0012.png+3", 12, 4, "../frames/hero_run_"},
      {"d.x/walk+2", 0, 4, "d.x/walk+2"},  // '+' first in the last component
      {"d.x/01.bmp+", 1, 2, "d.x/"},
      {"d12/3.bmp+", 3, 1, "d12/"},
      {"d12/.bmp+", -1, -1, "d12/.bmp+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // The argument is passed by reference and cut in place, so a copy is made for each case.
    std::string argument = c.argument;
    int digits = -1;
    EXPECT_EQ(get_starting_frame(argument, digits), c.frame);
    EXPECT_EQ(digits, c.digits);
    EXPECT_EQ(argument, c.after);
  }
}

TEST(OptionHelpers, SequenceNamesHaveAtLeastTheirDigitsAndFourAreCatNums) {
  // The number is written with at least `digits` digits, padded with zeros. Widths other than four
  // grow past it: 99999 at width 5 stays, and 100000 gives six digits. Width four goes through
  // cat_num's limit, so 10000 prints the CAT_NUM error and gives the bare base. 4294967296 would
  // be 0 if cut to 32 bits; the case holds that it is still refused.
  struct name_case {
    std::uint64_t number;
    int digits;
    const char* name;
    const char* console;
  };
  const name_case cases[] = {
      {1, 1, "walk1", ""},
      {10, 1, "walk10", ""},
      {99, 2, "walk99", ""},
      {100, 2, "walk100", ""},
      {7, 3, "walk007", ""},
      {1000, 3, "walk1000", ""},
      {7, 4, "walk0007", ""},
      {9999, 4, "walk9999", ""},
      {10000, 4, "walk", "\n-E- CAT_NUM input too large"},
      {4294967296, 4, "walk", "\n-E- CAT_NUM input too large"},
      {99999, 5, "walk99999", ""},
      {100000, 5, "walk100000", ""},
      {1, 9, "walk000000001", ""},
      {140737488355327, 9, "walk140737488355327", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " with " + std::to_string(c.digits) + " digits");
    // A new capture for each case, so each console text holds only that call's output.
    test::capture out(false);
    EXPECT_EQ(sequence_name("walk", c.number, c.digits), c.name);
    EXPECT_EQ(out.console(), c.console);
  }
}

TEST(OptionHelpers, SequencesAreFoundAndSpelledInTheLastComponent) {
  // A '+' counts only in the last path part, so "a+b/walk0001.bmp" is no sequence. The extension
  // runs from that part's first '.' up to the '+', so "Hero0001.tar.gz+2" gives ".tar.gz", with
  // case kept. With no '.' before the '+', it is ".bmp". get_increment is also checked here on
  // arguments that are not sequences: "a+5/walk0001.bmp+2" gives 2 and not 5, because the folder's
  // '+' is skipped.
  struct sequence_case {
    const char* argument;
    bool sequence;
    std::int32_t step;
    const char* extension;
  };
  const sequence_case cases[] = {
      {"walk0001.bmp+", true, 1, ".bmp"},
      {"frames/Hero0001.PNG+", true, 1, ".PNG"},
      {"frames/Hero0001.tar.gz+2", true, 2, ".tar.gz"},
      {"a+b/walk0001.bmp", false, 1, ".bmp"},  // a '+' in a folder makes no sequence
      {"a+5/walk0001.bmp+2", true, 2, ".bmp"},
      {"walk+2", true, 2, ".bmp"},               // no '.' before the '+'
      {"x.y/walk+2", true, 2, ".bmp"},
      {"walk0001.bmp", false, 1, ".bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(is_sequence(c.argument), c.sequence);
    EXPECT_EQ(get_increment(c.argument), c.step);
    if (c.sequence) {
      EXPECT_EQ(sequence_extension(c.argument), c.extension);
    }
  }
}

TEST(OptionHelpers, CatNumWritesFourDigitsAndRefusesLargerNumbers) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "walk0000"}, {7, "walk0007"}, {42, "walk0042"}, {9999, "walk9999"},
  };
  // Numbers 0 to 9999 give exactly four digits and print nothing.
  for (const auto& [number, name] : cases) {
    SCOPED_TRACE(number);
    test::capture out(false);
    EXPECT_EQ(cat_num("walk", number), name);
    EXPECT_EQ(out.console(), "");
  }
  // Both 10000 and the largest 32-bit value are refused the same way and give the name unchanged.
  // capture(true) opens a log, and the message is then written to both the console and the log.
  for (std::uint32_t number : {10000u, 4294967295u}) {
    SCOPED_TRACE(number);
    {
      test::capture out(false);  // before the log is open: console only
      EXPECT_EQ(cat_num("walk", number), "walk");
      EXPECT_EQ(out.console(), "\n-E- CAT_NUM input too large");
    }
    {
      test::capture out(true);
      EXPECT_EQ(cat_num("walk", number), "walk");
      EXPECT_EQ(out.console(), "\n-E- CAT_NUM input too large");
      EXPECT_EQ(out.log(), "\n-E- CAT_NUM input too large");
    }
  }
}

TEST_F(CommandLine, OpensForReadingOnlyRegularFiles) {
  // Only an existing regular file counts. A missing name, a directory and an empty name all give
  // false.
  touch("a.bmp");
  std::filesystem::create_directory("adir");
  EXPECT_TRUE(opens_for_reading("a.bmp"));
  EXPECT_FALSE(opens_for_reading("b.bmp"));
  EXPECT_FALSE(opens_for_reading("adir"));
  EXPECT_FALSE(opens_for_reading(""));
}

// ---------------------------------------------------------------------------
// Classifying arguments

TEST_F(CommandLine, EachOptionSetsItsSettingsSilently) {
  // Each case gets " -f a.bmp -- out.bmp" appended, so the end checks pass with a BMP output. The
  // empty console shows that none of these options warns. "-t" and "-t0" leave tolerance at its
  // start value, so nothing prints for them. "-debug" is accepted and changes no field that
  // describe shows. The second "-log" replaces the name "-f" taken by the first.
  touch("a.bmp");
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"-ci -crb", "crop crop_each crop_black"},
      {"-cw -crb", "crop crop_worst crop_black"},
      {"-ci -cr12,34", "crop crop_each crop_at x=12 y=34"},
      {"-ci -cr5,", "crop crop_each crop_at x=5 y=0"},
      {"-ci -cr2147483647,2147483647", "crop crop_each crop_at x=2147483647 y=2147483647"},
      {"-tc", "convert"},
      {"-t", ""},
      {"-t0", ""},
      {"-t20", "tolerance=20"},
      {"-t2147483647", "tolerance=2147483647"},
      {"-h3", "height_given new_height=3"},
      {"-h2147483647", "height_given new_height=2147483647"},
      {"-w3", "width_given new_width=3"},
      {"-a-", "aspect_min"},
      {"-a+", "aspect_max"},
      {"-r1", "per_row_given per_row=1"},
      {"-r2147483647", "per_row_given per_row=2147483647"},
      {"-i", "intermediate"},
      {"-debug", ""},
      {"-m", "table_json"},
      {"-mc", "table_c"},
      {"-ma", "table_json_array"},
      {"-y", "answer_yes"},
      {"-n", "answer_no"},
      // The later of -m, -ma and -mc, and of -y and -n, wins without a warning.
      {"-m -mc", "table_c"},
      {"-mc -m", "table_json"},
      {"-m -ma", "table_json_array"},
      {"-ma -m", "table_json"},
      {"-ma -mc", "table_c"},
      {"-mc -ma", "table_json_array"},
      {"-y -n", "answer_no"},
      {"-n -y -mc -m -n", "table_json answer_no"},
      {"-quiet -quiet", "quiet"},
      // "-log" takes the next argument, whatever it is, as the log's name.
      {"-log run.log", "log=run.log"},
      {"-log -quiet", "log=-quiet"},
      {"-log -f -log x/y.txt", "log=x/y.txt"},
      // A later value replaces an earlier one; a repeated flag changes nothing.
      {"-t5 -t7", "tolerance=7"},
      {"-h9 -h4 -w8 -w5 -r3 -r2", "height_given new_height=4 width_given new_width=5 "
                                  "per_row_given per_row=2"},
      {"-ci -cr1,2 -cr30,40", "crop crop_each crop_at x=30 y=40"},
      {"-tc -t9 -i -debug -a+ -cw -crb",
       "crop crop_worst crop_black tolerance=9 convert aspect_max intermediate"},
  };
  for (const auto& [options, expected] : cases) {
    // Every description therefore ends in the same three output items, which are added to each
    // expected string.
    const std::string line = std::string(options) + " -f a.bmp -- out.bmp";
    SCOPED_TRACE(line);
    const parse_result r = parse(line);
    EXPECT_EQ(r.console, "");
    // *expected is non-zero for a non-empty C string, so a space goes between the case's items and
    // the output items only when there are any.
    EXPECT_EQ(describe(r.parsed.options), std::string(expected) + (*expected ? " " : "") +
                                              "output_named output_bmp output_name=out.bmp");
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(joined(r.parsed.input_names), "a.bmp");
  }
}

// The TIM options, which need a TIM output.
TEST_F(CommandLine, PlacementKeyingAndPackingOptionsSetTheirSettings) {
  // The TIM output lets -org, -plt and -k pass their end checks. -org or -plt alone sets placed,
  // and both pairs then print, the untouched one as zeros. "-v9 -v" ends at 4, because a bare -v
  // sets the default scale again. "-pad" with no digits reads as 0 and shows nothing.
  touch("a.bmp");
  const std::pair<const char*, const char*> cases[] = {
      {"-org640,0", "placed org=640 =0 plt=0 =0"},
      {"-plt0,480", "placed org=0 =0 plt=0 =480"},
      {"-org5, -plt16,2", "placed org=5 =0 plt=16 =2"},
      // Read like -crX,Y: anything before the first digit is skipped.
      {"-orgx7,8", "placed org=7 =8 plt=0 =0"},
      // Not checked while parsing: video memory is checked against the sheet.
      {"-org2147483647,2147483647", "placed org=2147483647 =2147483647 plt=0 =0"},
      {"-org1,2 -org3,4", "placed org=3 =4 plt=0 =0"},
      {"-k", "keep_black"},
      {"-k -k -plt0,1", "placed org=0 =0 plt=0 =1 keep_black"},
      // The preview, with any output format.
      {"-v", "preview=4"},
      {"-v1", "preview=1"},
      {"-v64", "preview=64"},
      {"-v9 -v", "preview=4"},
      // Packing.
      {"-pack", "pack"},
      {"-pack -pot", "pack pot"},
      {"-pack -max256,128", "pack max_given max=256 =128"},
      {"-pack -max1,1", "pack max_given max=1 =1"},
      {"-pack -max9,9 -max2147483647,2147483647", "pack max_given max=2147483647 =2147483647"},
      {"-pack -pad2", "pack pad=2"},
      {"-pack -pad", "pack"},
      {"-pack -pad255 -ext255", "pack pad=255 ext=255"},
      {"-pack -ext1 -ext3", "pack ext=3"},
      // 0 without -pack asks nothing of it.
      {"-pad0 -ext0 -k", "keep_black"},
  };
  for (const auto& [options, expected] : cases) {
    const std::string line = std::string(options) + " -f a.bmp -- out.tim";
    SCOPED_TRACE(line);
    const parse_result r = parse(line);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(describe(r.parsed.options),
              std::string(expected) + " output_named output_tim output_name=out.tim");
    EXPECT_EQ(r.status, -1);
  }
}

TEST_F(CommandLine, TheLastArgumentIsTheOutputOnlyWhenNoOptionMatchesIt) {
  // out.bmp is created too, so the case without "--" can read it as an input. A whole-word option
  // such as -mc or -i matches only itself, so "-mcx.png" is the output name. The last case shows
  // that empty lists and repeated "-f ... --" pairs are accepted anywhere.
  touch_all({"a.bmp", "out.bmp"});
  struct last_case {
    const char* line;
    const char* options;
    const char* inputs;
  };
  const last_case cases[] = {
      {"-f a.bmp -- sheet.bmp", "output_named output_bmp output_name=sheet.bmp", "a.bmp"},
      {"-f a.bmp -- sheet.tim", "output_named output_tim output_name=sheet.tim", "a.bmp"},
      {"-f a.bmp -- sheet.png", "output_named output_png output_name=sheet.png", "a.bmp"},
      {"-f a.bmp -- x.tim.png", "output_named output_png output_name=x.tim.png", "a.bmp"},
      // Options that are whole arguments never take a longer one.
      {"-f a.bmp -- -mcx.png", "output_named output_png output_name=-mcx.png", "a.bmp"},
      {"-f a.bmp -- abcdefgh.bmp", "output_named output_bmp output_name=abcdefgh.bmp", "a.bmp"},
      {"-f a.bmp -- x.bmp.tim", "output_named output_tim output_name=x.bmp.tim", "a.bmp"},
      // The extension in any letter case; the name is kept as typed.
      {"-f a.bmp -- sheet.BMP", "output_named output_bmp output_name=sheet.BMP", "a.bmp"},
      {"-f a.bmp -- sheet.Bmp", "output_named output_bmp output_name=sheet.Bmp", "a.bmp"},
      {"-f a.bmp -- sheet.TIM", "output_named output_tim output_name=sheet.TIM", "a.bmp"},
      {"-f a.bmp -- sheet.pNg", "output_named output_png output_name=sheet.pNg", "a.bmp"},
      // "-i" last is the option: nothing is named, intermediate files only.
      {"-f a.bmp -- -i", "intermediate", "a.bmp"},
      // Options may follow the list; the list may come last.
      {"-f a.bmp -- -t5 -i out.tim",
       "tolerance=5 intermediate output_named output_tim output_name=out.tim", "a.bmp"},
      // Without "--" the list takes every remaining argument, the last included.
      {"-i -f a.bmp out.bmp", "intermediate", "a.bmp out.bmp"},
      // Several lists append in order.
      {"-f a.bmp -- -i -f out.bmp a.bmp -- x.tim",
       "intermediate output_named output_tim output_name=x.tim", "a.bmp out.bmp a.bmp"},
      {"-f -- -f a.bmp -- -f -- x.bmp", "output_named output_bmp output_name=x.bmp", "a.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const parse_result r = parse(c.line);
    // Every case here succeeds silently, so the output is either named, or missing but excused by
    // -i.
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(describe(r.parsed.options), c.options);
    EXPECT_EQ(joined(r.parsed.input_names), c.inputs);
  }
}

TEST_F(CommandLine, WarningsNameTheOverriddenPartnerAndTheLaterOneWins) {
  // The pairs are -ci/-cw, -crb/-crX,Y and -a+/-a-. A warning prints only when the other member of
  // the pair is already set, and the later option wins. The -a messages leave out the word
  // "parameter" before the overridden option. In "-ci -cr1,2 -crb", x and y stay at 1 and 2 while
  // crop_at is cleared, so describe still prints them.
  touch("a.bmp");
  const char* const tail = " -f a.bmp -- out.bmp";
  const std::string out = " output_named output_bmp output_name=out.bmp";
  struct warning_case {
    const char* options;
    const char* console;
    const char* settings;
  };
  const warning_case cases[] = {
      {"-cw -ci -crb", "\n-W- Parameter '-ci' overriding parameter '-cw'",
       "crop crop_each crop_black"},
      {"-ci -cw -crb", "\n-W- Parameter '-cw' overriding parameter '-ci'",
       "crop crop_worst crop_black"},
      {"-ci -cr1,2 -crb", "\n-W- Parameter '-crb' overriding parameter '-crX,Y'",
       "crop crop_each crop_black x=1 y=2"},
      {"-ci -crb -cr1,2", "\n-W- Parameter '-crX,Y' overriding parameter '-crb'",
       "crop crop_each crop_at x=1 y=2"},
      {"-a+ -a-", "\n-W- Parameter '-a-' overriding '-a+'", "aspect_min"},
      {"-a- -a+", "\n-W- Parameter '-a+' overriding '-a-'", "aspect_max"},
      {"-cw -ci -cw -crb",
       "\n-W- Parameter '-ci' overriding parameter '-cw'"
       "\n-W- Parameter '-cw' overriding parameter '-ci'",
       "crop crop_worst crop_black"},
      // The partner must have been set before; a repeat of the same is silent.
      {"-ci -ci -crb -crb", "", "crop crop_each crop_black"},
      {"-cw -cw -cr1,1 -cr2,2", "", "crop crop_worst crop_at x=2 y=2"},
      {"-a- -a- -tc", "", "convert aspect_min"},
  };
  for (const auto& c : cases) {
    const std::string line = std::string(c.options) + tail;
    SCOPED_TRACE(line);
    const parse_result r = parse(line);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.console, c.console);
    EXPECT_EQ(describe(r.parsed.options), c.settings + out);
  }
}

// ---------------------------------------------------------------------------
// Errors: the message alone, status 1, parsing stops there

TEST_F(CommandLine, EveryErrorPrintsItsMessageAloneAndEndsWithStatusOne) {
  // abcdefghi.bmp exists, and abcdefghj.bmp, one letter different, does not, so a long missing
  // name is tested against a near neighbour. A malformed X,Y pair, -max or sequence gives "Error
  // in argument". Text after a number's digits gives "Unrecognized parameter". "-h" with no digits
  // reads as 0 and fails "> 2", while "-cluts" with no digits is unrecognized. After "--",
  // "out.bmp extra.bmp" makes out.bmp not the last argument, so it is read as an option. Inside a
  // list, "-ci" is a file name.
  touch_all({"a.bmp", "abcdefghi.bmp"});
  std::filesystem::create_directory("adir");
  const std::pair<const char*, const char*> cases[] = {
      {"-cr -f a.bmp -- out.bmp", "\n-E- Error in argument -cr"},
      {"-ci -cr5 -f a.bmp -- out.bmp", "\n-E- Error in argument -cr5"},
      {"-cr5,6x -f a.bmp -- out.bmp", "\n-E- Error in argument -cr5,6x"},
      {"-cr2147483648,1 -f a.bmp -- out.bmp", "\n-E- Error in argument -cr2147483648,1"},
      {"-cr1,2147483648 -f a.bmp -- out.bmp", "\n-E- Error in argument -cr1,2147483648"},
      {"-ci -crb -cr -f a.bmp -- out.bmp",
       "\n-W- Parameter '-crX,Y' overriding parameter '-crb'\n-E- Error in argument -cr"},
      {"-crbx -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -crbx"},
      {"-cr,5 -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -cr,5"},
      {"-t5x -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -t5x"},
      {"-t-5 -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -t-5"},
      {"-t2147483648 -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -t2147483648"},
      {"-tc5 -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -tc5"},
      {"-h -f a.bmp -- out.bmp", "\n-E- Height must be > 2"},
      {"-h2 -f a.bmp -- out.bmp", "\n-E- Height must be > 2"},
      {"-h3x -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -h3x"},
      {"-h2147483648 -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -h2147483648"},
      {"-w -f a.bmp -- out.bmp", "\n-E- Width must be > 2"},
      {"-w2 -f a.bmp -- out.bmp", "\n-E- Width must be > 2"},
      {"-w2147483648 -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -w2147483648"},
      {"-r -f a.bmp -- out.bmp", "\n-E- Bitmaps per row must be > 0"},
      {"-pack -max -f a.bmp -- out.bmp", "\n-E- Error in argument -max"},
      {"-pack -max5 -f a.bmp -- out.bmp", "\n-E- Error in argument -max5"},
      {"-pack -max0,5 -f a.bmp -- out.bmp", "\n-E- Largest sheet must be at least 1 x 1"},
      {"-pack -max5,0 -f a.bmp -- out.bmp", "\n-E- Largest sheet must be at least 1 x 1"},
      {"-pack -max5,2147483648 -f a.bmp -- out.bmp", "\n-E- Error in argument -max5,2147483648"},
      {"-pack -pad256 -f a.bmp -- out.bmp", "\n-E- Padding must be from 0 to 255"},
      {"-pack -pad2x -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -pad2x"},
      {"-pack -ext256 -f a.bmp -- out.bmp", "\n-E- Extrusion must be from 0 to 255"},
      {"-pack -ext-1 -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -ext-1"},
      {"-pack5 -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -pack5"},
      {"-r0 -f a.bmp -- out.bmp", "\n-E- Bitmaps per row must be > 0"},
      {"-r2147483648 -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -r2147483648"},
      {"-adecx -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -adecx"},
      {"-x -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -x"},
      {"-m1 -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -m1"},
      {"-yes -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -yes"},
      {"-N -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -N"},
      {"-f a.bmp -- -r5.bmp", "\n-E- Unrecognized parameter -r5.bmp"},
      {"-f a.bmp -- out.bmp extra.bmp", "\n-E- Unrecognized parameter out.bmp"},
      {"-org -f a.bmp -- out.tim", "\n-E- Error in argument -org"},
      {"-org5 -f a.bmp -- out.tim", "\n-E- Error in argument -org5"},
      {"-plt5,6x -f a.bmp -- out.tim", "\n-E- Error in argument -plt5,6x"},
      {"-plt1,2147483648 -f a.bmp -- out.tim", "\n-E- Error in argument -plt1,2147483648"},
      {"-k1 -f a.bmp -- out.tim", "\n-E- Unrecognized parameter -k1"},
      {"-v0 -f a.bmp -- out.tim", "\n-E- Preview scale must be from 1 to 64"},
      {"-v65 -f a.bmp -- out.tim", "\n-E- Preview scale must be from 1 to 64"},
      {"-v2x -f a.bmp -- out.tim", "\n-E- Unrecognized parameter -v2x"},
      {"-vx -f a.bmp -- out.tim", "\n-E- Unrecognized parameter -vx"},
      {"-cluts0 -f a.bmp -- out.tim", "\n-E- Color tables must be from 1 to 256"},
      {"-cluts257 -f a.bmp -- out.tim", "\n-E- Color tables must be from 1 to 256"},
      {"-cluts -f a.bmp -- out.tim", "\n-E- Unrecognized parameter -cluts"},
      {"-cluts4x -f a.bmp -- out.tim", "\n-E- Unrecognized parameter -cluts4x"},
      {"-f a.bmp -- .bmp", "\n-E- Output file type not supported.  Must end in .bmp, .tim or .png"},
      {"-f a.bmp -- .PNG", "\n-E- Output file type not supported.  Must end in .bmp, .tim or .png"},
      {"-f a.bmp -- sheet.bnp", "\n-E- Output file type not supported.  Must end in .bmp, .tim or .png"},
      {"-f a.bmp -- sheet.gif", "\n-E- Output file type not supported.  Must end in .bmp, .tim or .png"},
      {"-f a.bmp -- -adecx", "\n-E- Output file type not supported.  Must end in .bmp, .tim or .png"},
      {"-f a.bmp -- spritesheet1.bmpx", "\n-E- Output file type not supported.  Must end in .bmp, .tim or .png"},
      {"-f a.bmp -- abcdefghi.gif", "\n-E- Output file type not supported.  Must end in .bmp, .tim or .png"},
      {"-f -ci -cw -- out.bmp", "\n-E- Error reading -ci"},
      {"-f a.bmp missing.bmp -- out.bmp", "\n-E- Error reading missing.bmp"},
      {"-f adir -- out.bmp", "\n-E- Error reading adir"},
      {"-f abcdefghj.bmp -- out.bmp", "\n-E- Error reading abcdefghj.bmp"},
      {"-f ab.bmp+ -- out.bmp", "\n-E- Error in argument ab.bmp+"},
      {"-f d.x/ab.bmp+ -- out.bmp", "\n-E- Error in argument d.x/ab.bmp+"},
      {"-f w1234567890.bmp+2 -- out.bmp", "\n-E- Error in argument w1234567890.bmp+2"},
      {"-f a.bmp -- -log", "\n-E- Missing file name after -log"},
      // Parsing stops at the first error; "-?" before it adds no usage text.
      {"-h2 -r0 -f a.bmp -- out.bmp", "\n-E- Height must be > 2"},
      {"-? -x -f a.bmp -- out.bmp", "\n-E- Unrecognized parameter -x"},
      {"-cw -ci -x -f a.bmp -- out.bmp", "\n-W- Parameter '-ci' overriding parameter '-cw'"
                     "\n-E- Unrecognized parameter -x"},
  };
  for (const auto& [line, console] : cases) {
    SCOPED_TRACE(line);
    const parse_result r = parse(line);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, console);
    // The log stays empty because the parse runs with no log open.
    EXPECT_EQ(r.log, "");
  }
}

// ---------------------------------------------------------------------------
// End-of-arguments checks and the usage text

TEST_F(CommandLine, EndChecksRunInOrderAndAtMostOnePrintsBeforeTheUsage) {
  // A failed end check prints its message, then the usage text, and sets show_usage. "-ci -r2 -f
  // --" breaks several rules, but only the first in check order prints. "-r2 -i" still fails,
  // since -i names no output file. -y alone is no output either, so "-y -f a.bmp --" ends with "No
  // output will be generated!".
  touch("a.bmp");
  const std::pair<const char*, const char*> cases[] = {
      {"", "\n-E- No input files specified!"},
      {"-f -- out.bmp", "\n-E- No input files specified!"},
      {"-ci -r2 -f --", "\n-E- No input files specified!"},  // fails 1, 2, 3, 4 and 5
      {"-ci -f a.bmp -- out.bmp",
       "\n-E- No cropping rectangle information given (-crb or -crX,Y)"},
      {"-crb -f a.bmp -- out.bmp", "\n-E- No cropping information given (-ci or -cw)"},
      {"-crb -r2 -f a.bmp --", "\n-E- No cropping information given (-ci or -cw)"},
      {"-ci -r2 -f a.bmp --", "\n-E- No cropping rectangle information given (-crb or -crX,Y)"},
      {"-r2 -f a.bmp --", "\n-E- Cannot use '-r' without specifying an output file"},
      {"-r2 -i -f a.bmp --", "\n-E- Cannot use '-r' without specifying an output file"},
      {"-org0,100 -f a.bmp -- out.bmp", "\n-E- Cannot use '-org' or '-plt' without a TIM output file"},
      {"-plt0,100 -i -f a.bmp --", "\n-E- Cannot use '-org' or '-plt' without a TIM output file"},
      {"-r2 -plt0,1 -f a.bmp --", "\n-E- Cannot use '-r' without specifying an output file"},
      {"-k -f a.bmp -- out.bmp", "\n-E- Cannot use '-k' without a TIM output file"},
      {"-org0,1 -k -f a.bmp -- out.bmp", "\n-E- Cannot use '-org' or '-plt' without a TIM output file"},
      {"-r2 -m -f a.bmp --", "\n-E- Cannot use '-r' without specifying an output file"},
      {"-m -f a.bmp --", "\n-E- Cannot use '-m' without specifying an output file"},
      {"-m -i -f a.bmp --", "\n-E- Cannot use '-m' without specifying an output file"},
      {"-mc -i -f a.bmp --", "\n-E- Cannot use '-mc' without specifying an output file"},
      {"-m -mc -f a.bmp --", "\n-E- Cannot use '-mc' without specifying an output file"},
      {"-mc -m -y -f a.bmp --", "\n-E- Cannot use '-m' without specifying an output file"},
      {"-ma -i -f a.bmp --", "\n-E- Cannot use '-ma' without specifying an output file"},
      {"-mc -ma -f a.bmp --", "\n-E- Cannot use '-ma' without specifying an output file"},
      {"-v -i -f a.bmp --", "\n-E- Cannot use '-v' without specifying an output file"},
      {"-v -m -f a.bmp --", "\n-E- Cannot use '-v' without specifying an output file"},
      {"-pack -r2 -f a.bmp -- out.bmp", "\n-E- Cannot use '-r' with '-pack'"},
      {"-r2 -pack -f a.bmp --", "\n-E- Cannot use '-r' without specifying an output file"},
      {"-pack -i -f a.bmp --", "\n-E- Cannot use '-pack' without specifying an output file"},
      {"-pot -f a.bmp -- out.bmp", "\n-E- Cannot use '-pot' without '-pack'"},
      {"-max8,8 -f a.bmp -- out.bmp", "\n-E- Cannot use '-max' without '-pack'"},
      {"-pad1 -f a.bmp -- out.bmp", "\n-E- Cannot use '-pad' without '-pack'"},
      {"-ext1 -f a.bmp -- out.bmp", "\n-E- Cannot use '-ext' without '-pack'"},
      {"-y -f a.bmp --", "\n-E- No output will be generated!"},
      {"-f a.bmp --", "\n-E- No output will be generated!"},
      {"-f a.bmp", "\n-E- No output will be generated!"},
  };
  for (const auto& [line, message] : cases) {
    SCOPED_TRACE(line);
    const parse_result r = parse(line);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, message + usage_text);
    EXPECT_TRUE(r.parsed.options.show_usage);
  }
}

// Two broken rules on one command line: the earlier in the check order
// prints, whichever option comes first. Each trigger breaks one rule with
// the output it needs (none, or one the rule does not object to); pairs
// that need different outputs, or where one trigger mends the other (a
// cropping kind and a rectangle, -pack and what needs it, one frame table
// replacing another), are left out.
TEST_F(CommandLine, OfTwoBrokenRulesTheEarlierInTheCheckOrderPrints) {
  touch("a.bmp");
  // none: the rule breaks only with no output named. named: it needs an output. either: it breaks
  // with or without one, and " out.bmp" is used. mends groups triggers that satisfy one another,
  // such as a cropping kind and a rectangle, or -pack and what needs it.
  enum class output { none, named, either };
  struct trigger {
    const char* arguments;
    output needs;
    int mends;  // triggers of one non-zero group mend each other
    const char* message;
  };
  // In check order.
  const trigger triggers[] = {
      {"-crb", output::either, 1, "\n-E- No cropping information given (-ci or -cw)"},
      {"-ci", output::either, 1, "\n-E- No cropping rectangle information given (-crb or -crX,Y)"},
      {"-r2", output::none, 0, "\n-E- Cannot use '-r' without specifying an output file"},
      {"-pack -r2", output::named, 2, "\n-E- Cannot use '-r' with '-pack'"},
      {"-pack", output::none, 2, "\n-E- Cannot use '-pack' without specifying an output file"},
      {"-pot", output::either, 2, "\n-E- Cannot use '-pot' without '-pack'"},
      {"-max8,8", output::either, 2, "\n-E- Cannot use '-max' without '-pack'"},
      {"-pad1", output::either, 2, "\n-E- Cannot use '-pad' without '-pack'"},
      {"-ext1", output::either, 2, "\n-E- Cannot use '-ext' without '-pack'"},
      {"-org0,1", output::either, 0, "\n-E- Cannot use '-org' or '-plt' without a TIM output file"},
      {"-k", output::either, 0, "\n-E- Cannot use '-k' without a TIM output file"},
      {"-v", output::none, 0, "\n-E- Cannot use '-v' without specifying an output file"},
      {"-m", output::none, 3, "\n-E- Cannot use '-m' without specifying an output file"},
      {"-ma", output::none, 3, "\n-E- Cannot use '-ma' without specifying an output file"},
      {"-mc", output::none, 3, "\n-E- Cannot use '-mc' without specifying an output file"},
      {"-bpp4 -colors17", output::either, 0, "\n-E- A 4-bit sheet holds at most 16 colors (-colors#)"},
      {"-cluts2", output::none, 0, "\n-E- Cannot use '-cluts' without specifying an output file"},
      {"-y", output::none, 0, "\n-E- No output will be generated!"},
  };
  // The output both triggers accept ("" for none), or null.
  const auto output_for = [](output a, output b) -> const char* {
    // Swapping makes a non-either kind come first. Traced: none with named gives null, none with
    // either gives "", named with either gives " out.bmp", and either with either also gives "
    // out.bmp".
    if (a == output::either) std::swap(a, b);
    if (a == output::none) return b == output::named ? nullptr : "";
    return b == output::none ? nullptr : " out.bmp";
  };
  int pairs = 0;
  for (std::size_t first = 0; first < std::size(triggers); ++first) {
    for (std::size_t second = first + 1; second < std::size(triggers); ++second) {
      const trigger& a = triggers[first];
      const trigger& b = triggers[second];
      const char* out = output_for(a.needs, b.needs);
      // A pair is skipped when no output suits both triggers, or when both share a non-zero mends
      // group.
      if (out == nullptr || (a.mends != 0 && a.mends == b.mends)) continue;
      // Both orders are run, and the expected message is always a's. The array is in check order
      // and a is the earlier entry, so the order on the command line must not matter.
      for (const bool swapped : {false, true}) {
        const std::string line = std::string(swapped ? b.arguments : a.arguments) + " " +
                                 (swapped ? a.arguments : b.arguments) + " -f a.bmp --" + out;
        SCOPED_TRACE(line);
        const parse_result r = parse(line);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.console, a.message + usage_text);
        ++pairs;
      }
    }
  }
  // 18 triggers make 153 pairs, or 306 lines before skips. A floor of 200 catches a change that
  // makes output_for or the mends test skip most of them.
  EXPECT_GT(pairs, 200);
  // Each trigger alone, with the output it needs, breaks its own rule.
  for (const trigger& t : triggers) {
    // Run alone, each trigger must print its own message. This shows that every pair above tests
    // two rules that can both break.
    const std::string line = std::string(t.arguments) + " -f a.bmp --" + output_for(t.needs, t.needs);
    SCOPED_TRACE(line);
    EXPECT_EQ(parse(line).console, t.message + usage_text);
  }
}

TEST_F(CommandLine, HelpPrintsOnlyTheUsageTextAndStopsTheRun) {
  touch("a.bmp");
  // "-?" anywhere among the options, before or after a list, gives only the usage text. In "-? -ci
  // -f --" it replaces the messages of the end checks that would fail.
  for (const char* line : {"-?", "-f a.bmp -- -? out.bmp", "-? -ci -crb -f a.bmp -- out.bmp",
                           "-? -ci -f --"}) {
    SCOPED_TRACE(line);
    const parse_result r = parse(line);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, usage_text);
  }
}

TEST_F(CommandLine, UsageTextThroughTheProgramIsExactWithStatusOne) {
  // Runs the built program in the test's directory. Standard output must be exactly the usage
  // text, standard error empty, and the exit status 1, the parse's return value.
  const test::run_result r = test::run_program(test::brinzel_bin(), {"-?"}, dir_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, usage_text);
  EXPECT_EQ(r.err, "");
}

// ---------------------------------------------------------------------------
// Sequences

// One to nine digits number a sequence: names have at least that many,
// zero-padded, and grow past them.
TEST_F(CommandLine, SequencesStepUntilANameIsMissing) {
  // The nested folder holds a '.' and a digit, so the number is looked for only in the last part.
  // walk0006.bmp is missing, which ends a step of 1 at walk0005. walk0007.bmp lets a step of 2
  // reach it. ball1 to ball11, fall-98 to fall-100, run99999 to run100000, and big999999999 to
  // big1000000000 show names growing past their width.
  std::filesystem::create_directories("Hero.d/2");
  touch_all({"a.bmp", "walk0001.bmp", "walk0002.bmp", "walk0003.bmp", "walk0004.bmp",
             "walk0005.bmp", "walk0007.bmp", "wk+20000.bmp", "wk+20002.bmp",
             "0000.bmp", "0001.bmp",
             "ball1.png", "ball2.png", "ball3.png", "ball4.png", "ball5.png", "ball6.png",
             "ball7.png", "ball8.png", "ball9.png", "ball10.png", "ball11.png",
             "fall-01.bmp", "fall-02.bmp", "fall-98.bmp", "fall-99.bmp", "fall-100.bmp",
             "frame_001.png", "frame_002.png", "frame_003.png", "frame_005.png",
             "Hero.d/2/run00001.PNG", "Hero.d/2/run00002.PNG", "Hero.d/2/run99999.PNG",
             "Hero.d/2/run100000.PNG", "big999999999.bmp", "big1000000000.bmp"});
  struct sequence_case {
    const char* list;
    const char* inputs;
    const char* console;
    // Each recorded sequence prints as base@first+count, where first indexes input_names. A
    // sequence that found no file records nothing.
    const char* sequences;  // each as base@first+count
  };
  const char* const halt = "\n-I- Halting sequential input";
  // "wk+2" has no '.' before its '+', so the whole argument is the base, starting from 0 with four
  // digits and a step of 2. That gives wk+20000.bmp and wk+20002.bmp, and then wk+20004.bmp is
  // missing.
  const sequence_case cases[] = {
      {"walk0001.bmp+", "walk0001.bmp walk0002.bmp walk0003.bmp walk0004.bmp walk0005.bmp",
       "\n-I- File walk0006.bmp not found", "walk@0+5"},
      {"walk0001.bmp+0", "walk0001.bmp walk0002.bmp walk0003.bmp walk0004.bmp walk0005.bmp",
       "\n-I- File walk0006.bmp not found", "walk@0+5"},
      {"walk0001.bmp+-2", "walk0001.bmp walk0002.bmp walk0003.bmp walk0004.bmp walk0005.bmp",
       "\n-I- File walk0006.bmp not found", "walk@0+5"},
      {"walk0001.bmp+2", "walk0001.bmp walk0003.bmp walk0005.bmp walk0007.bmp",
       "\n-I- File walk0009.bmp not found", "walk@0+4"},
      {"walk0001.bmp+2x", "walk0001.bmp walk0003.bmp walk0005.bmp walk0007.bmp",
       "\n-I- File walk0009.bmp not found", "walk@0+4"},
      {"walk0003.bmp+", "walk0003.bmp walk0004.bmp walk0005.bmp",
       "\n-I- File walk0006.bmp not found", "walk@0+3"},
      {"walk0004.bmp+3", "walk0004.bmp walk0007.bmp", "\n-I- File walk0010.bmp not found",
       "walk@0+2"},
      // The extension typed, case kept, ends every name tried.
      {"walk0004.xyz+ a.bmp", "a.bmp", "\n-I- File walk0004.xyz not found", ""},
      {"walk0004.BMP+ a.bmp", "a.bmp", "\n-I- File walk0004.BMP not found", ""},
      {"0000.bmp+", "0000.bmp 0001.bmp", "\n-I- File 0002.bmp not found", "@0+2"},
      // No '.' before the '+': the whole argument is the base, from 0.
      {"wk+2", "wk+20000.bmp wk+20002.bmp", "\n-I- File wk+20004.bmp not found", "wk+2@0+2"},
      // A missing first name adds nothing; the plain input keeps the run going.
      {"walk0006.bmp+ a.bmp", "a.bmp", "\n-I- File walk0006.bmp not found", ""},
      {"a.bmp walk0005.bmp+ a.bmp", "a.bmp walk0005.bmp a.bmp",
       "\n-I- File walk0006.bmp not found", "walk@1+1"},
      // Widths 1, 2, 3, 5 and 9, growing past them; gaps; folders.
      {"ball1.png+", "ball1.png ball2.png ball3.png ball4.png ball5.png ball6.png ball7.png "
                     "ball8.png ball9.png ball10.png ball11.png",
       "\n-I- File ball12.png not found", "ball@0+11"},
      {"ball8.png+2", "ball8.png ball10.png", "\n-I- File ball12.png not found", "ball@0+2"},
      {"fall-01.bmp+", "fall-01.bmp fall-02.bmp", "\n-I- File fall-03.bmp not found", "fall-@0+2"},
      {"fall-98.bmp+", "fall-98.bmp fall-99.bmp fall-100.bmp", "\n-I- File fall-101.bmp not found",
       "fall-@0+3"},
      {"frame_001.png+", "frame_001.png frame_002.png frame_003.png",
       "\n-I- File frame_004.png not found", "frame_@0+3"},
      {"frame_001.png+2", "frame_001.png frame_003.png frame_005.png",
       "\n-I- File frame_007.png not found", "frame_@0+3"},
      {"Hero.d/2/run00001.PNG+", "Hero.d/2/run00001.PNG Hero.d/2/run00002.PNG",
       "\n-I- File Hero.d/2/run00003.PNG not found", "Hero.d/2/run@0+2"},
      {"Hero.d/2/run99999.PNG+", "Hero.d/2/run99999.PNG Hero.d/2/run100000.PNG",
       "\n-I- File Hero.d/2/run100001.PNG not found", "Hero.d/2/run@0+2"},
      {"big999999999.bmp+", "big999999999.bmp big1000000000.bmp",
       "\n-I- File big1000000001.bmp not found", "big@0+2"},
      {"Hero.d/2/run00001.png+ ball11.png", "ball11.png",
       "\n-I- File Hero.d/2/run00001.png not found", ""},
  };
  for (const auto& c : cases) {
    const std::string line = std::string("-f ") + c.list + " -- out.bmp";
    SCOPED_TRACE(line);
    const parse_result r = parse(line);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(joined(r.parsed.input_names), c.inputs);
    // Each case ends with the missing name's line and then the halt line. Because sequences stop
    // at the first missing name, every case prints exactly one pair.
    EXPECT_EQ(r.console, c.console + std::string(halt));
    std::string sequences;
    for (const command_line::sequence& q : r.parsed.sequences)
      sequences += (sequences.empty() ? "" : " ") + q.base + "@" + std::to_string(q.first) + "+" +
                   std::to_string(q.count);
    EXPECT_EQ(sequences, c.sequences);
  }
}

TEST_F(CommandLine, ASequenceThatFindsNothingLeavesTheListEmpty) {
  // With no file found, the list stays empty, and the first end check fails after the sequence's
  // two information lines.
  const parse_result r = parse("-f walk0001.bmp+ -- out.bmp");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, "\n-I- File walk0001.bmp not found\n-I- Halting sequential input"
                       "\n-E- No input files specified!" + usage_text);
}

// An input list takes up to 65,536 names, as many as response files may
// hold; the next one ends the run.
TEST_F(CommandLine, UpTo65536NamesFitAndTheNextEndsTheRun) {
  char name[16];
  // Creates f0000.bmp to f0999.bmp, so the sequence f0000.bmp+ gives 1000 names and stops at
  // f1000.bmp.
  for (int k = 0; k < 1000; ++k) {
    std::snprintf(name, sizeof name, "f%04d.bmp", k);
    touch(name);
  }
  touch("a.bmp");
  const auto names = [](const char* name, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) text += std::string(" ") + name;
    return text;
  };
  std::string plain_65;
  for (int k = 0; k < 65; ++k) {
    std::snprintf(name, sizeof name, "f%04d.bmp", k);
    plain_65 += std::string(" ") + name;
  }
  // "fewer" holds 64,536 names and the sequence adds 1,000, reaching 65,536 exactly. One a.bmp
  // typed before the sequence makes it 64,537. The sequence then adds 999 and is refused at its
  // 1,000th name, before any file is missing, so no halt line prints.
  test::write_text("most", names("a.bmp", 65536));
  test::write_text("fewer", names("a.bmp", 64536));
  const char* const too_many = "\n-E- Maximum of 65536 input files";
  struct count_case {
    const char* name;
    std::vector<std::string> typed;  // split at spaces, then expanded
    int status;
    std::size_t count;
    std::string console;
  };
  const count_case cases[] = {
      {"65 typed names", {"-f" + plain_65 + " -- out.bmp"}, -1, 65, ""},
      {"a sequence of 1,000", {"-f f0000.bmp+ -- out.bmp"}, -1, 1000,
       "\n-I- File f1000.bmp not found\n-I- Halting sequential input"},
      {"65,536 through a response file", {"-f @most -- out.bmp"}, -1, 65536, ""},
      {"a response file and a sequence, 65,536 in all", {"-f @fewer f0000.bmp+ -- out.bmp"}, -1,
       65536, "\n-I- File f1000.bmp not found\n-I- Halting sequential input"},
      {"one typed name after them", {"-f @most a.bmp -- out.bmp"}, 1, 65536, too_many},
      {"a sequence one too long", {"-f @fewer f0000.bmp+ f0000.bmp -- out.bmp"}, 1, 65536,
       "\n-I- File f1000.bmp not found\n-I- Halting sequential input" + std::string(too_many)},
      {"a sequence passing the limit", {"-f @fewer a.bmp f0000.bmp+ -- out.bmp"}, 1, 65536,
       too_many},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words{"brinzel"};
    std::istringstream line(c.typed[0]);
    for (std::string w; line >> w;) words.push_back(w);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    std::vector<std::string> args;
    // Arguments pass through expand_arguments, so "@most" and "@fewer" are read as response files
    // before parsing, as in the program.
    ASSERT_TRUE(expand_arguments(static_cast<int>(argv.size()), argv.data(), args));
    test::capture out(false);
    command_line parsed;
    EXPECT_EQ(parse_command_line(args, parsed), c.status);
    EXPECT_EQ(out.console(), c.console);
    // On refusal, the names already added are kept, so the count stays at 65,536.
    EXPECT_EQ(parsed.input_names.size(), c.count);
  }
}

TEST_F(CommandLine, ASequencePastNineThousandNineHundredNinetyNineFallsBackToTheBase) {
  // After walk9999, the next number has five digits, and cat_num refuses it with width four,
  // leaving the base "walk" and the name walk.bmp. With walk.bmp missing, the sequence halts with
  // two names and status -1.
  touch_all({"walk9998.bmp", "walk9999.bmp"});
  {
    SCOPED_TRACE("base name missing");
    const parse_result r = parse("-f walk9998.bmp+ -- out.bmp");
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(joined(r.parsed.input_names), "walk9998.bmp walk9999.bmp");
    EXPECT_EQ(r.console, "\n-E- CAT_NUM input too large\n-I- File walk.bmp not found"
                         "\n-I- Halting sequential input");
  }
  {
    SCOPED_TRACE("base name present: added at every step until the limit");
    // Once walk.bmp exists, every later step gives it again. 2 + 65,534 names fill the list, and
    // the next is refused. That makes 65,535 CAT_NUM lines: 65,534 added and 1 refused.
    touch("walk.bmp");
    const parse_result r = parse("-f walk9998.bmp+ -- out.bmp");
    EXPECT_EQ(r.status, 1);
    std::string expected;
    // 65,534 added, 1 refused.
    for (int k = 0; k < 65535; ++k) expected += "\n-E- CAT_NUM input too large";
    expected += "\n-E- Maximum of 65536 input files";
    EXPECT_EQ(r.console, expected);
    ASSERT_EQ(r.parsed.input_names.size(), 65536u);
    EXPECT_EQ(r.parsed.input_names[1], "walk9999.bmp");
    EXPECT_EQ(r.parsed.input_names[65535], "walk.bmp");
  }
}

// ---------------------------------------------------------------------------
// Long names and folders: names are kept as typed, at any length

TEST_F(CommandLine, LongNamesAndFoldersAreKeptAsTyped) {
  // "x" must exist for "x/../frames.d" to resolve. Names are stored as typed, ".." included.
  // Hero0003.png is in lower case, so the .PNG sequence shows it asks for the typed case. A step
  // of 2 from Hero0001 tries Hero0003.PNG, finds it missing, and keeps one name.
  std::filesystem::create_directories("frames.d/sub");
  std::filesystem::create_directories("x");
  touch_all({"walksheet.bmp", "hero_run_0001.bmp", "hero_run_0002.bmp",
             "x/../frames.d/sub/Hero0001.PNG", "x/../frames.d/sub/Hero0002.PNG",
             "x/../frames.d/sub/Hero0003.png"});
  struct long_case {
    const char* line;
    int status;
    std::string console;
    std::vector<std::string> inputs;
    std::string output;
  };
  const long_case cases[] = {
      {"-f walksheet.bmp -- a_very_long_sheet_name.bmp", -1, "", {"walksheet.bmp"},
       "a_very_long_sheet_name.bmp"},
      {"-f hero_run_0001.bmp+ -- x/../frames.d/sheet.tim", -1,
       "\n-I- File hero_run_0003.bmp not found\n-I- Halting sequential input",
       {"hero_run_0001.bmp", "hero_run_0002.bmp"}, "x/../frames.d/sheet.tim"},
      // The typed extension, case kept, names every file of the sequence.
      {"-f x/../frames.d/sub/Hero0001.PNG+ -- out.bmp", -1,
       "\n-I- File x/../frames.d/sub/Hero0003.PNG not found\n-I- Halting sequential input",
       {"x/../frames.d/sub/Hero0001.PNG", "x/../frames.d/sub/Hero0002.PNG"}, "out.bmp"},
      {"-f x/../frames.d/sub/Hero0001.PNG+2 -- out.bmp", -1,
       "\n-I- File x/../frames.d/sub/Hero0003.PNG not found\n-I- Halting sequential input",
       {"x/../frames.d/sub/Hero0001.PNG"}, "out.bmp"},
      {"-f walksheetx.bmp -- out.bmp", 1, "\n-E- Error reading walksheetx.bmp", {}, ""},
      {"-f walksheet.bmp -- x/../frames.d/Sheet.BMP", -1, "", {"walksheet.bmp"},
       "x/../frames.d/Sheet.BMP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const parse_result r = parse(c.line);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.console, c.console);
    EXPECT_EQ(r.parsed.input_names, c.inputs);
    EXPECT_EQ(r.parsed.options.output_name, c.output);
  }
}

TEST_F(CommandLine, SequencesPastTheLastNumberKeepTheTypedExtension) {
  // The name after walk9999.PNG falls back to walk.PNG and keeps the typed ".PNG". 1 + 65,535
  // names fill the list, and the next is refused, giving 65,536 CAT_NUM lines.
  touch_all({"walk9999.PNG", "walk.PNG"});
  const parse_result r = parse("-f walk9999.PNG+ -- out.bmp");
  EXPECT_EQ(r.status, 1);
  std::string expected;
  for (int k = 0; k < 65536; ++k) expected += "\n-E- CAT_NUM input too large";
  EXPECT_EQ(r.console, expected + "\n-E- Maximum of 65536 input files");
  ASSERT_EQ(r.parsed.input_names.size(), 65536u);
  EXPECT_EQ(r.parsed.input_names[1], "walk.PNG");
}

// -adec and -ainc are -a- and -a+, warnings included.
TEST_F(CommandLine, AspectOptionsAreAcceptedUnderTheirUsageNames) {
  touch_all({"a.bmp"});
  const std::pair<const char*, const char*> cases[] = {
      {"-adec -f a.bmp -- out.bmp", ""},
      {"-ainc -adec -f a.bmp -- out.bmp", "\n-W- Parameter '-a-' overriding '-a+'"},
      {"-a- -ainc -f a.bmp -- out.bmp", "\n-W- Parameter '-a+' overriding '-a-'"},
      {"-adec -a+ -f a.bmp -- out.bmp", "\n-W- Parameter '-a+' overriding '-a-'"},
  };
  for (const auto& [line, console] : cases) {
    SCOPED_TRACE(line);
    const parse_result r = parse(line);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.console, console);
    // Replacing five characters swaps each "-adec" or "-ainc" for its short spelling. The same
    // line with short spellings must then describe the same settings.
    std::string same = line;
    for (const auto& [from, to] : {std::pair{"-adec", "-a-"}, std::pair{"-ainc", "-a+"}})
      for (std::size_t at; (at = same.find(from)) != std::string::npos;) same.replace(at, 5, to);
    EXPECT_EQ(describe(r.parsed.options), describe(parse(same).parsed.options));
  }
}

// What "--version" prints: the version, then the licence.
std::string version_answer() {
  // BRINZEL_VERSION comes from the build, so the expected text follows whatever version the
  // program was built with.
  return std::string("brinzel ") + BRINZEL_VERSION + "\n" +
         "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

// --help and --version end the parse where they stand, with status 0.
TEST_F(CommandLine, HelpAndVersionEndWithStatusZeroWhereTheyStand) {
  // --help and --version act where they stand. A warning printed before them stays, and "-x" after
  // "--version" is never read. "-x" before "--help" ends the parse first. "--helpx" matches no
  // option, so as the last argument it is taken as an output name with an unsupported type.
  touch_all({"a.bmp"});
  const std::string version = version_answer();
  struct help_case {
    const char* line;
    int status;
    std::string console;
  };
  const help_case cases[] = {
      {"--help", 0, usage_text},
      {"--version", 0, version},
      {"-f a.bmp -- --help out.bmp", 0, usage_text},
      {"-cw -ci --version -x", 0, "\n-W- Parameter '-ci' overriding parameter '-cw'" + version},
      {"-x --help", 1, "\n-E- Unrecognized parameter -x"},
      {"--version --help", 0, version},
      // Inside an input list it is a file name.
      {"-f --help -- out.bmp", 1, "\n-E- Error reading --help"},
      {"--helpx", 1, "\n-E- Output file type not supported.  Must end in .bmp, .tim or .png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const parse_result r = parse(c.line);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.console, c.console);
  }
}

// "-quiet" anywhere among the options quiets what the parse prints, also
// before it; inside an input list or after "-log" it is a name.
TEST_F(CommandLine, QuietShowsErrorsWarningsAndWhatWasAskedFor) {
  // w1.bmp exists and w2.bmp does not, so "w1.bmp+" prints the two information lines that -quiet
  // hides. -quiet hides them even when it comes after the list. Inside a list it is a file name,
  // and after -log it is the log's name, so those lines print there. A failed end check under
  // -quiet shows its message without the usage text.
  touch_all({"a.bmp", "w1.bmp"});
  const std::string version = version_answer();
  const std::string halt = "\n-I- File w2.bmp not found\n-I- Halting sequential input";
  struct quiet_case {
    const char* line;
    int status;
    std::string console;
  };
  const quiet_case cases[] = {
      {"-quiet -f w1.bmp+ -- out.bmp", -1, ""},
      {"-f w1.bmp+ -- -quiet out.bmp", -1, ""},
      {"-f w1.bmp+ -quiet -- out.bmp", 1, halt + "\n-E- Error reading -quiet"},
      {"-log -quiet -f w1.bmp+ -- out.bmp", -1, halt},
      {"-quiet -cw -ci -crb -f a.bmp -- out.bmp", -1,
       "\n-W- Parameter '-ci' overriding parameter '-cw'"},
      {"-f w1.bmp+ -- -x -quiet out.bmp", 1, "\n-E- Unrecognized parameter -x"},
      // The usage text when asked for, not after a failed check.
      {"-quiet -f w1.bmp+ --", 1, "\n-E- No output will be generated!"},
      {"-quiet -? -f a.bmp -- out.bmp", 1, usage_text},
      {"-quiet --help", 0, usage_text},
      {"-quiet --version", 0, version},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const parse_result r = parse(c.line);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.console, c.console);
  }
}

// ---------------------------------------------------------------------------
// Argument expansion: response files

class ResponseFiles : public CommandLine {
 protected:
  // expand_arguments over the program name and `typed`.
  static std::vector<std::string> expand(std::vector<std::string> typed) {
    // The argv is built like main's: the program name first and a null pointer last, with argc not
    // counting the null. EXPECT_TRUE records a refusal but still returns what was expanded.
    typed.insert(typed.begin(), "brinzel");
    std::vector<char*> argv;
    for (auto& a : typed) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> args;
    EXPECT_TRUE(expand_arguments(static_cast<int>(typed.size()), argv.data(), args));
    return args;
  }
  // Whether expand_arguments accepts `typed`, and how many words it gives.
  static std::pair<bool, std::size_t> accepts(std::vector<std::string> typed) {
    typed.insert(typed.begin(), "brinzel");
    std::vector<char*> argv;
    for (auto& a : typed) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> args;
    const bool ok = expand_arguments(static_cast<int>(typed.size()), argv.data(), args);
    return {ok, args.size()};
  }
  using names = std::vector<std::string>;
};

TEST_F(ResponseFiles, WordsReplaceTheArgumentAndQuotedWordsStayWhole) {
  // The file mixes spaces, tabs, blank lines and CR LF, all of which separate words. Quotes join
  // what they hold, so b"c d"e gives "bc de", and "" gives an empty word. An unreadable file or a
  // bare "@" is kept as typed. An '@' counts only at the start of an argument.
  test::write_text("list", "  -ci\t-crb\n\n-f \"my frame.bmp\" b\"c d\"e \"\"\r\n-- out.bmp\n");
  test::write_text("empty", "");
  struct expand_case {
    const char* name;
    names typed;
    names expected;
  };
  const expand_case cases[] = {
      {"plain words, blanks of every kind",
       {"-t5", "@list", "-i"},
       {"brinzel", "-t5", "-ci", "-crb", "-f", "my frame.bmp", "bc de", "", "--", "out.bmp", "-i"}},
      {"an empty file leaves no word", {"-i", "@empty", "x.bmp"}, {"brinzel", "-i", "x.bmp"}},
      {"a file that cannot be opened", {"@missing", "@"}, {"brinzel", "@missing", "@"}},
      {"an '@' inside an argument", {"a@list"}, {"brinzel", "a@list"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expand(c.typed), c.expected);
  }
}

TEST_F(ResponseFiles, FilesNameFilesRecursivelyButNotThroughQuotes) {
  std::filesystem::create_directory("sub");
  // The quoted "@sub/inner" is kept as the literal word, without its quotes, and a missing file is
  // kept as typed. The inner file names "@sub/deepest", not "@deepest", so names inside a file are
  // resolved from the working directory.
  test::write_text("outer", "first @sub/inner \"@sub/inner\" @nowhere last");
  test::write_text("sub/inner", "in1 @sub/deepest in2");
  test::write_text("sub/deepest", "deep");
  EXPECT_EQ(expand({"@outer"}), (names{"brinzel", "first", "in1", "deep", "in2", "@sub/inner",
                                       "@nowhere", "last"}));
}

TEST_F(ResponseFiles, AFileThatNamesItselfStopsSixteenFilesDeep) {
  // Each level adds an "x" after its expansion, and the seventeenth "@self" is left as a word. The
  // result is "@self" followed by 16 "x".
  test::write_text("self", "@self x");
  names expected{"brinzel", "@self"};
  expected.insert(expected.end(), 16, "x");
  EXPECT_EQ(expand({"@self"}), expected);
}

TEST_F(ResponseFiles, ADirectoryIsLeftAsTyped) {
  std::filesystem::create_directory("adir");
  EXPECT_EQ(expand({"@adir"}), (names{"brinzel", "@adir"}));
}

// Opening a named pipe would wait for a writer, and a device may never end:
// only a regular file is read.
TEST_F(ResponseFiles, AFileThatIsNotRegularIsLeftAsTyped) {
  // mkfifo makes a named pipe in the test's directory. The pipe, the endless /dev/zero and the
  // empty /dev/null must all be kept as typed.
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  EXPECT_EQ(expand({"@pipe", "@/dev/zero", "@/dev/null"}), (names{"brinzel", "@pipe", "@/dev/zero", "@/dev/null"}));
}

TEST_F(ResponseFiles, AllFilesOfARunTogetherGiveAtMost65536WordsAnd16MiB) {
  // Only words read from files count toward 65,536, and only their bytes toward 16 MiB (16 << 20
  // bytes). Counts include the program's name: 1 + 65,536 + "typed" gives 65,538. 16 MiB of blanks
  // holds no words, so "@blanks x" gives 2. A file naming itself four times grows as 4 to the
  // power of its depth and is refused. A refusal is checked only through expand_arguments' result.
  auto words = [](std::size_t count) {
    std::string text;
    for (std::size_t k = 0; k < count; ++k) text += "w ";
    return text;
  };
  test::write_text("most", words(65536));
  test::write_text("one.more", words(65537));
  test::write_text("half", words(32768));
  test::write_text("self", "@self @self @self @self");
  test::write_text("blanks", std::string(std::size_t{16} << 20, ' '));
  test::write_text("blanks.more", std::string((std::size_t{16} << 20) + 1, ' '));
  test::write_text("glob", "*");
  struct bound {
    const char* name;
    names typed;
    bool accepted;
    std::size_t count;  // words given, with the program's name, when accepted
  };
  const bound bounds[] = {
      {"65,536 words", {"@most", "typed"}, true, 65538},
      {"65,537 words", {"@one.more"}, false, 0},
      {"two files of 32,768 words", {"@half", "@half"}, true, 65537},
      {"one word more in a third file", {"@half", "@half", "@glob"}, false, 0},
      {"a file naming itself four times", {"@self"}, false, 0},
      {"16 MiB of text", {"@blanks", "x"}, true, 2},
      {"one byte more", {"@blanks.more"}, false, 0},
      {"16 MiB and one more file", {"@blanks", "@glob"}, false, 0},
      {"typed words do not count", {"@half", "@half", "a", "b", "c"}, true, 65540},
  };
  for (const bound& b : bounds) {
    SCOPED_TRACE(b.name);
    const auto [ok, count] = accepts(b.typed);
    EXPECT_EQ(ok, b.accepted);
    if (b.accepted) {
      EXPECT_EQ(count, b.count);
    }
  }
}

TEST_F(ResponseFiles, TooManyArgumentsEndTheRunWithoutAnything) {
  // Under "ulimit -v" (memory, in KiB) and "ulimit -t" (CPU seconds), exec makes the shell's
  // status the program's. 60,000 words of 251 bytes come to 15,060,000 bytes, within both bounds,
  // yet too much for 40,000 KiB. Either way, the program must print only "Too many arguments",
  // exit with 1, and create neither a log nor the sheet.
  test::write_text("self", "@self @self @self @self");
  std::string long_words;
  for (int k = 0; k < 60000; ++k) long_words += std::string(250, 'a' + k % 26) + " ";
  test::write_text("long", long_words);
  // Under limits that turn endless work or an exhausted memory into a
  // failure: the second file is within both bounds, but its 15 MB of words
  // do not fit into the memory left.
  struct too_many {
    const char* name;
    std::string limits;
    std::string argument;
  };
  for (const too_many& t : {too_many{"a file naming itself", "ulimit -v 262144; ulimit -t 20", "@self"},
                            too_many{"no memory for the words", "ulimit -v 40000; ulimit -t 20", "@long"}}) {
    SCOPED_TRACE(t.name);
    const test::run_result r = test::run_program(
        "/bin/sh", {"-c", t.limits + "; exec " + test::brinzel_plain_bin() + " -f " + t.argument + " -- s.bmp"},
        dir_.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n-E- Too many arguments");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(test::file_exists("brinzel.log"));
    EXPECT_FALSE(test::file_exists("s.bmp"));
  }
}

TEST_F(ResponseFiles, WildcardsInAFileExpandToSortedNamesAndTypedOnesStay) {
  // Created out of order; byte order puts capitals before small letters.
  touch_all({"b2.bmp", "a10.bmp", "B1.bmp", "a9.bmp", "c.tim", ".hidden.bmp"});
  test::write_text("list", "*.bmp a?.bmp \"*.bmp\" *.gif @more");
  test::write_text("more", "*.tim");
  EXPECT_EQ(expand({"@list", "*.bmp", "?.tim"}),
            (names{"brinzel", "B1.bmp", "a10.bmp", "a9.bmp", "b2.bmp", "a9.bmp", "*.bmp",
                   "*.gif", "c.tim", "*.bmp", "?.tim"}));
}

TEST_F(ResponseFiles, TheProgramReadsItsArgumentsFromAResponseFile) {
  touch("a.bmp");
  // The words come from "args" in order, so the later -h2 fails the height check. A typed "*.bmp"
  // reaches the parser unchanged and fails as an unreadable input.
  test::write_text("args", "-h3 -h2 -f a.bmp -- out.bmp");
  const test::run_result r = test::run_program(test::brinzel_bin(), {"@args"}, dir_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\n-E- Height must be > 2");
  // Typed wildcards reach the parser untouched.
  const test::run_result typed =
      test::run_program(test::brinzel_bin(), {"-f", "*.bmp", "--", "out.bmp"}, dir_.path());
  EXPECT_EQ(typed.status, 1);
  EXPECT_EQ(typed.out, "\n-E- Error reading *.bmp");
}

}  // namespace
}  // namespace brinzel
