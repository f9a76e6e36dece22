// The command line: options, the input list and the output file name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brinzel {

constexpr int max_input_files = 64;
// Input and output names hold at most 12 characters (eight, a point, three).
constexpr std::size_t max_name_length = 12;

// The run's settings. Flags start false, numbers as noted.
struct run_options {
  bool show_usage = false;
  bool crop = false;        // any of -ci, -cw, -crb, -crX,Y
  bool crop_each = false;   // -ci
  bool crop_worst = false;  // -cw
  bool crop_black = false;  // -crb
  bool crop_at = false;     // -crX,Y
  std::int32_t crop_x = 0;
  std::int32_t crop_y = 0;
  std::int32_t tolerance = 0;  // -t#
  bool convert = false;        // -tc
  bool height_given = false;
  std::int32_t new_height = -1;  // -h#
  bool width_given = false;
  std::int32_t new_width = -1;  // -w#
  bool aspect_min = false;      // -a-
  bool aspect_max = false;      // -a+
  bool per_row_given = false;
  std::int32_t per_row = -1;  // -r#
  bool intermediate = false;  // -i
  bool debug = false;         // -debug; nothing reads it
  bool output_named = false;
  bool output_tim = false;
  bool output_bmp = false;
  std::string output_name;  // at most 12 characters
  bool ignore_colors = false;  // set by the colour-table pass

  // 1 with -crX,Y, else 2 with -crb, else 0.
  [[nodiscard]] int crop_type() const { return crop_at ? 1 : crop_black ? 2 : 0; }
};

// What the command line gave: settings and the input names in run order
// (at most 64, each at most 12 characters).
struct command_line {
  run_options options;
  std::vector<std::string> input_names;
};

// Parses the arguments (program name first, already expanded) into
// `parsed`, which starts from its defaults. Input names are checked to
// exist (sequences are expanded by probing the file system); nothing is
// opened for writing. Prints warnings, errors and the usage text on the
// console. Returns -1 when the run may begin; 1 after the first error (its
// message alone), after a failed end-of-arguments check (its message and
// the usage text) or after "-?" (the usage text).
[[nodiscard]] int parse_command_line(const std::vector<std::string>& args, command_line& parsed);

// Replaces every argument beginning with '@' by the words of the file it
// names (recursively; a word in double quotes is kept whole without its
// quotes and not expanded), and a word from such a file holding '*' or '?'
// by the matching names in byte order. Arguments typed on the command line
// are otherwise left alone: the shell has expanded them already. A response
// file that is not a regular file is left as typed. All response files of a
// run together may contribute at most 65,536 words and 16 MiB of text:
// false past either limit (`args` then holds part of the words).
[[nodiscard]] bool expand_arguments(int argc, char** argv, std::vector<std::string>& args);

// `name` followed by `number` as four digits with leading zeros. A number
// above 9999 prints "\n-E- CAT_NUM input too large" (console, and the log
// when open) and gives `name` unchanged.
[[nodiscard]] std::string cat_num(const std::string& name, std::uint32_t number);

// The decimal number that starts `skip` characters into `text` and runs to
// its end: -1 at any non-digit and for a value above 2147483647, 0 when
// empty.
[[nodiscard]] std::int32_t read_str(const std::string& text, std::size_t skip);

// "-crX,Y" coordinates: skips to the first digit, reads X, a ',', then Y
// (no digits give 0) up to the end of the text. 0 on success; 1 when the
// text is not of that form or a coordinate is above 2147483647 (x and y
// may then hold partial values).
[[nodiscard]] int read_x_y(const std::string& text, std::int32_t& x, std::int32_t& y);

// 1 for a name ending in ".bmp", 0 for ".tim", -1 otherwise (and for names
// of four characters or fewer). Case counts.
[[nodiscard]] int file_type(const std::string& name);

// The leading characters of an argument before its first decimal digit, at
// most four: "-cr12,5" gives "-cr", "-debug" gives "-deb", "5" gives "".
[[nodiscard]] std::string option_prefix(const std::string& argument);

// The index of the first '+' in `text`, or -1 when there is none.
[[nodiscard]] int find_plus(const std::string& text);

// The step of a sequential input: the decimal number after its first '+'
// (leading blanks and a sign allowed, stops at the first non-digit) when
// it is greater than 0, else 1. Values beyond 2147483647 give 2147483647.
[[nodiscard]] std::int32_t get_increment(const std::string& argument);

// The starting number of a sequential input. When a '+' comes before any
// '.', gives 0 and leaves `argument` whole. Otherwise the four characters
// before the first '.' are the number: gives it and cuts `argument` where
// the number begins. Gives -1 and leaves `argument` whole when fewer than
// four characters precede that '.' or they are not all digits.
[[nodiscard]] std::int32_t get_starting_frame(std::string& argument);

// True when `name` is a regular file that opens for binary reading (the
// file is closed again). Directories, devices and pipes are not.
[[nodiscard]] bool opens_for_reading(const std::string& name);

// Prints the usage text on the console.
void print_usage();

}  // namespace brinzel
