// The command line: options, the input list and the output file name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/files.h"
#include "posix/keypress.h"
#include "image/codecs.h"
#include "ops/background.h"
#include "sheet/frame_tables.h"

namespace brinzel {

struct output_codec;

// The most input names one run takes, as many as response files may hold.
constexpr int max_input_files = 65536;
// The log's name unless "-log" names another file.
inline constexpr const char* default_log_name = "brinzel.log";
// The preview's scale: "-v" alone, and the largest "-v#".
constexpr std::int32_t default_preview_scale = 4;
constexpr std::int32_t largest_preview_scale = 64;
// -cluts#: the most colour tables a 4-bit sheet may be asked to hold (a
// TIM sheet holds that many), and the most a BMP or PNG sheet holds (16
// tables of 16 entries fill its 256 entries; more act as 16).
constexpr std::int32_t most_cluts = 256;
constexpr std::int32_t most_cluts_in_8_bits = 16;
// -colors#: the fewest and the most colours a palette may be asked for.
constexpr std::int32_t fewest_colors = 2;
constexpr std::int32_t most_colors = 256;
// The largest "-pad#" and "-ext#".
constexpr std::int32_t largest_margin = 255;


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
  bool pack = false;            // -pack: frames packed freely instead of in rows
  bool power_of_two = false;    // -pot: both sides of a packed sheet powers of two
  bool max_given = false;       // -maxW,H: the largest packed sheet
  std::int32_t max_width = 0;
  std::int32_t max_height = 0;
  std::int32_t padding = 0;     // -pad#: background between packed frames and at the edges
  std::int32_t extrusion = 0;   // -ext#: each packed frame's edge pixels repeated outward
  bool placed = false;          // -orgX,Y or -pltX,Y
  std::int32_t image_x = 0;     // -orgX,Y: the TIM image's position in video memory
  std::int32_t image_y = 0;
  std::int32_t clut_x = 0;      // -pltX,Y: the TIM colour table's position
  std::int32_t clut_y = 0;
  bool keep_black = false;      // -k
  bool intermediate = false;  // -i
  frame_table_format frame_table = frame_table_format::none;  // -m, -ma, -mc: the later wins
  std::int32_t preview_scale = 0;  // -v#: the preview's scale; 0 = no preview
  preset_answer answer = preset_answer::none;                 // -y, -n: the later wins
  bool quiet = false;  // -quiet: the console shows errors, warnings and questions only
  std::string log_name = default_log_name;  // -log FILE
  bool output_named = false;
  const output_codec* format = nullptr;  // with output_named: by the name's extension (sheet/formats.h)
  std::string output_name;  // as typed
  bool ignore_colors = false;  // set by the colour-table pass
  std::int32_t cluts = 0;      // -cluts#: 1 to 256 colour tables; 0 = the usual one table
  // The background when neither -crb nor -crX,Y is given: entry 0, or the
  // one entry the first frame's tRNS makes fully transparent (set by the
  // colour-table pass).
  std::uint8_t default_background_entry = 0;
  // Colour mode: the tool makes one palette (frames without a colour table
  // turn it on too; the run decides).
  bool merge_palettes = false;   // -pm
  bool palette_file_given = false;
  std::string palette_file;      // -pal FILE
  std::uint16_t sheet_bits = 8;  // -bpp4, -bpp8: the later wins
  bool sheet_bits_given = false;
  std::int32_t colors = 0;       // -colors#: 2 to 256; 0 = as many as the sheet holds
  bool dither = false;           // -dither

  // The pixel with -crX,Y, else black with -crb, else entry 0.
  [[nodiscard]] background background_source() const {
    return crop_at ? background::pixel : crop_black ? background::black : background::entry_zero;
  }
};

// What the command line gave: settings and the input names in run order
// (at most max_input_files, each as typed or as a sequence made it).
struct command_line {
  run_options options;
  std::vector<std::string> input_names;
  // What the check of each input name found, beside input_names: the files
  // the run writes are checked against their devices and inodes, and a
  // frame without a colour table turns colour mode on.
  std::vector<input_check> input_checks;
  // One per sequential input that found files: its base (the argument less
  // its number and what follows, folders kept) and the input names it gave,
  // input_names[first] onward.
  struct sequence {
    std::string base;
    std::size_t first = 0;
    std::size_t count = 0;
  };
  std::vector<sequence> sequences;
  bool answered = false;  // "--help" or "--version" printed its answer
};

// Parses the arguments (program name first, already expanded) into
// `parsed`, which starts from its defaults. Input names are checked to
// exist (sequences are expanded by probing the file system); nothing is
// opened for writing. Prints warnings, errors and the usage text on the
// console. Returns -1 when the run may begin; 1 after the first error (its
// message alone), after a failed end-of-arguments check (its message and
// the usage text) or after "-?" (the usage text); 0 after "--help" (the
// usage text) or "--version" ("brinzel VERSION\n" and three lines naming the
// licence, GPL-3.0-or-later), which end the parse
// where they stand.
[[nodiscard]] int parse_command_line(const std::vector<std::string>& args, command_line& parsed);

// `name` followed by `number` as four digits with leading zeros. A number
// above 9999 prints "\n-E- CAT_NUM input too large" (console, and the log
// when open) and gives `name` unchanged.
[[nodiscard]] std::string cat_num(const std::string& name, std::uint32_t number);

// The usage text's option lines, as the option table lists them ("-ci    =
// Crop all BMPs individually", ...); the options it leaves out have none.
[[nodiscard]] std::vector<std::string> usage_lines();

// Every option the parser takes, in table order, as the completion script
// (completion/brinzel) lists them: the first word of its usage line, where
// '#' stands for the number typed after it ("-t#", "-cr#,#"), then any
// further spelling the line names ("-bpp8"); the spelling of an option the
// usage text leaves out ("-a-", "--help"). "--" is not among them.
[[nodiscard]] std::vector<std::string> option_words();

// Prints the usage text on the console: a heading, then "\n  " and each
// of usage_lines().
void print_usage();

}  // namespace brinzel
