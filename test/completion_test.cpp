// The bash completion script (completion/brinzel), sourced in a bash
// session: the words it offers for a command line typed so far, and whether
// it asks bash to treat them as file names or to add no space after them.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/options.h"
#include "sheet/formats.h"
#include "support.h"

namespace brinzel {
namespace {

using test::run_program;
using test::run_result;

struct offered {
  std::vector<std::string> words;  // sorted
  std::string compopt;             // the options it set, "-o filenames" and the like
};

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Completes the last of `typed` (the words after "brinzel") in `dir`. compopt
// only works while bash itself is completing, so the session replaces it with
// a function that collects its arguments, reported on standard error.
offered complete(const std::vector<std::string>& typed, const std::string& dir) {
  const std::string script =
      "source \"$0\" || exit 3\n"
      "compopt() { compopt_args+=\"$*\"; }\n"
      "COMP_WORDS=(brinzel \"$@\")\n"
      "COMP_CWORD=$#\n"
      "_brinzel || exit 4\n"
      "[ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\\n' \"${COMPREPLY[@]}\"\n"
      "printf '%s' \"$compopt_args\" >&2\n";
  std::vector<std::string> args = {"--norc", "--noprofile", "-c", script,
                                    test::source_dir() + "/completion/brinzel"};
  args.insert(args.end(), typed.begin(), typed.end());
  const run_result run = run_program(test::require_tool("/bin/bash"), args, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  return {sorted_lines(run.out), run.err};
}

// A folder with frames, a sheet, a subfolder and files of other kinds.
void fill(const test::temp_dir& dir) {
  for (const char* name : {"walk0001.bmp", "walk0002.bmp", "sheet.tim", "notes.txt", "old.png", "-odd",
                           "Walk Sheet.PNG", "w.Bmp"})
    test::write_text(dir.file(name), "x");
  std::filesystem::create_directory(dir.file("frames"));
}

TEST(Completion, RegistersForTheCommand) {
  test::temp_dir dir;
  const std::string script = "source \"$0\" && complete -p brinzel";
  const run_result run =
      run_program(test::require_tool("/bin/bash"),
                  {"--norc", "--noprofile", "-c", script, test::source_dir() + "/completion/brinzel"},
                  dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "complete -F _brinzel brinzel\n");
}

// The script's own lists: its option words are the option table's, in
// table order, and its output endings the format table's extensions.
TEST(Completion, ListsTheOptionAndFormatTables) {
  const std::vector<std::uint8_t> bytes = test::read_file(test::source_dir() + "/completion/brinzel");
  const std::string script(bytes.begin(), bytes.end());
  const auto words_of = [&script](const std::string& variable) {
    const std::size_t start = script.find("\n" + variable + "='");
    EXPECT_NE(start, std::string::npos) << variable;
    if (start == std::string::npos) return std::vector<std::string>{};
    const std::size_t first = start + variable.size() + 3;
    std::istringstream list(script.substr(first, script.find('\'', first) - first));
    std::vector<std::string> words;
    for (std::string word; list >> word;) words.push_back(word);
    return words;
  };
  EXPECT_EQ(words_of("_brinzel_options"), option_words());
  std::vector<std::string> endings;
  for (const output_codec& codec : all_output_codecs()) endings.emplace_back(codec.extension + 1);
  EXPECT_EQ(words_of("_brinzel_outputs"), endings);
}

// "-" offers every option of the table, with the number left to type: the
// usage text's, the further spellings it names and those it leaves out
// (-debug, the short aspect spellings, --help and --version).
TEST(Completion, OffersEveryOptionOfTheTable) {
  test::temp_dir dir;
  std::vector<std::string> expected;
  for (const std::string& word : option_words()) expected.push_back(word.substr(0, word.find('#')));
  std::sort(expected.begin(), expected.end());
  ASSERT_GT(expected.size(), usage_lines().size());

  const offered got = complete({"-"}, dir.path());
  EXPECT_EQ(got.words, expected);
  EXPECT_EQ(got.compopt, "-o nospace");
}

TEST(Completion, OffersWhatFitsWhereTheCursorIs) {
  struct row {
    std::vector<std::string> typed;
    std::vector<std::string> words;
    std::string compopt;
  };
  const std::vector<row> table = {
      // Options; those taking a number get no space after them.
      {{"-c"}, {"-ci", "-cluts", "-colors", "-cr", "-crb", "-cw"}, "-o nospace"},
      {{"-pal"}, {"-pal"}, ""},
      // After -pal: any file, the palette file.
      {{"-pal", "n"}, {"notes.txt"}, "-o filenames"},
      {{"-cr"}, {"-cr", "-crb"}, "-o nospace"},
      {{"-t"}, {"-t", "-tc"}, "-o nospace"},
      {{"-tc"}, {"-tc"}, ""},
      {{"-a"}, {"-a+", "-a-", "-adec", "-ainc"}, ""},
      {{"-m"}, {"-m", "-ma", "-max", "-mc"}, "-o nospace"},
      {{"-mc"}, {"-mc"}, ""},
      {{"-p"}, {"-pack", "-pad", "-pal", "-plt", "-pm", "-pot"}, "-o nospace"},
      {{"-pa"}, {"-pack", "-pad", "-pal"}, "-o nospace"},
      {{"-pac"}, {"-pack"}, ""},
      {{"-q"}, {"-quiet"}, ""},
      {{"-l"}, {"-log"}, ""},
      {{"-t20"}, {}, ""},
      {{"-x"}, {}, ""},
      // The output file: folders and files in a format the tool writes.
      {{""}, {"Walk Sheet.PNG", "frames", "old.png", "sheet.tim", "w.Bmp", "walk0001.bmp", "walk0002.bmp"},
       "-o filenames"},
      {{"W"}, {"Walk Sheet.PNG"}, "-o filenames"},
      {{"-y", "o"}, {"old.png"}, "-o filenames"},
      {{"-r5", "w"}, {"w.Bmp", "walk0001.bmp", "walk0002.bmp"}, "-o filenames"},
      {{"-f", "walk0001.bmp+", "--", "s"}, {"sheet.tim"}, "-o filenames"},
      {{"-f", "walk0001.bmp+", "--", "-h"}, {"-h"}, "-o nospace"},
      // Inputs, after -f: any file name, and -- to end the list.
      {{"-cw", "-f", ""},
       {"-odd", "Walk Sheet.PNG", "frames", "notes.txt", "old.png", "sheet.tim", "w.Bmp",
        "walk0001.bmp", "walk0002.bmp"},
       "-o filenames"},
      {{"-f", "walk0001.bmp", "o"}, {"old.png"}, "-o filenames"},
      {{"-f", "walk0001.bmp", "-"}, {"--", "-odd"}, "-o filenames"},
      {{"-f", "walk0001.bmp", "--"}, {"--"}, "-o filenames"},
      // The log's name after -log: any file name; then the output again.
      {{"-log", "n"}, {"notes.txt"}, "-o filenames"},
      {{"-log", ""},
       {"-odd", "Walk Sheet.PNG", "frames", "notes.txt", "old.png", "sheet.tim", "w.Bmp",
        "walk0001.bmp", "walk0002.bmp"},
       "-o filenames"},
      {{"-log", "x.log", "n"}, {}, "-o filenames"},
      {{"-f", "-log", "--", "-log", "-"}, {"-odd"}, "-o filenames"},
      // @file: arguments read from a file.
      {{"@n"}, {"@notes.txt"}, "-o filenames"},
  };
  test::temp_dir dir;
  fill(dir);
  for (const row& r : table) {
    std::string line = "brinzel";
    for (const std::string& word : r.typed) line += " " + word;
    SCOPED_TRACE(line + "<TAB>");
    const offered got = complete(r.typed, dir.path());
    EXPECT_EQ(got.words, r.words);
    EXPECT_EQ(got.compopt, r.compopt);
  }
}

}  // namespace
}  // namespace brinzel
