// The command line: one walk over the arguments, classifying each, then
// the end-of-arguments checks. The log is not open yet, so every message
// goes to the console alone.
#include "cli/options.h"
#include "cli/option_parts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "cli/files.h"
#include "base/report.h"
#include "sheet/formats.h"

namespace brinzel {

namespace {

constexpr std::int64_t int32_limit = 2147483647;
// cat_num writes four digits; larger numbers are refused.
constexpr std::uint32_t largest_frame = 9999;
// The longest run of digits that numbers a sequence.
constexpr std::size_t most_sequence_digits = 9;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the run of digits at text[k] into `value`, leaving k after it.
// False when the value goes above 2147483647.
bool read_digits(const std::string& text, std::size_t& k, std::int32_t& value) {
  std::int64_t sum = 0;
  value = 0;
  for (; k < text.size() && is_digit(text[k]); ++k) {
    sum = sum * 10 + (text[k] - '0');
    if (sum > int32_limit) return false;
  }
  value = static_cast<std::int32_t>(sum);
  return true;
}

// Where the last component of a path begins: after its last '/'.
std::size_t last_component(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// Stores one existing input name, as typed, with what its check found.
bool add_input(const std::string& name, const input_check& check, command_line& parsed) {
  if (parsed.input_names.size() >= static_cast<std::size_t>(max_input_files)) {
    to_console("\n-E- Maximum of %d input files", max_input_files);
    return false;
  }
  parsed.input_names.push_back(name);
  parsed.input_checks.push_back(check);
  return true;
}

bool add_plain_input(const std::string& name, command_line& parsed) {
  input_check check;
  if (!opens_for_reading(name, &check)) {
    to_console("\n-E- Error reading %s", name.c_str());
    return false;
  }
  return add_input(name, check, parsed);
}

// Adds the sequence's names (base, number, extension) for the starting
// number and every step after it, as long as the files exist. A missing
// file ends the sequence, not the run.
bool add_sequence(const std::string& candidate, command_line& parsed) {
  const std::int32_t increment = get_increment(candidate);
  std::string base = candidate;
  int digits = 0;
  const std::int32_t start = get_starting_frame(base, digits);
  if (start < 0) {
    to_console("\n-E- Error in argument %s", candidate.c_str());
    return false;
  }
  // 64 bits: max_input_files + 1 steps of at most 2147483647 from at most
  // 999999999 cannot wrap.
  std::uint64_t number = static_cast<std::uint64_t>(start);
  const std::string extension = sequence_extension(candidate);
  const std::size_t first = parsed.input_names.size();
  for (;;) {
    const std::string name = sequence_name(base, number, digits) + extension;
    input_check check;
    if (!opens_for_reading(name, &check)) {
      to_console("\n-I- File %s not found", name.c_str());
      to_console("\n-I- Halting sequential input");
      const std::size_t count = parsed.input_names.size() - first;
      if (count > 0) parsed.sequences.push_back({base, first, count});
      return true;
    }
    if (!add_input(name, check, parsed)) return false;
    number += static_cast<std::uint64_t>(increment);
  }
}

// The list after "-f" at args[i]: every argument up to "--" (consumed) or
// the end is an input. Leaves i on the "--", or past the end.
bool read_input_list(const std::vector<std::string>& args, std::size_t& i, command_line& parsed) {
  for (++i; i < args.size() && args[i] != "--"; ++i) {
    const std::string& candidate = args[i];
    const bool ok = !is_sequence(candidate) ? add_plain_input(candidate, parsed)
                                             : add_sequence(candidate, parsed);
    if (!ok) return false;
  }
  return true;
}

bool set_output_name(const std::string& argument, run_options& options) {
  options.output_name = argument;
  const output_codec* codec = output_codec_for(options.output_name);
  if (codec == nullptr) {
    to_console("%s", unsupported_output_message().c_str());
    return false;
  }
  options.output_named = true;
  options.format = codec;
  return true;
}

// Reads the number of "-t", "-h", "-w" or "-r" into `value`; false (after
// the message) when it is not a number.
bool read_number_option(const std::string& argument, std::int32_t& value) {
  value = read_str(argument, 2);
  if (value == -1) {
    to_console("\n-E- Unrecognized parameter %s", argument.c_str());
    return false;
  }
  return true;
}

using arguments = std::vector<std::string>;

// A rule the settings must keep once every argument is read: when `fails`
// holds, `message` is printed and the usage text after it. Rules run in
// rank order, lowest first (rows' rules of one rank in table order), and
// only until one fails, so the rank decides which message a command line
// that breaks several rules gets.
struct end_rule {
  int rank = 0;
  bool (*fails)(const run_options& options) = nullptr;
  const char* message = nullptr;
};

// One option of the command line. `spelling` matches an argument whole, or,
// with `prefix`, when it is the argument's option_prefix (the characters
// before its first digit, at most four). A handler gets the argument at
// args[i], may move i forward (the input list) and returns false after an
// error message. The usage text lists the rows' usage lines in table order;
// a row without a handler only adds its line, a row without a line is not
// listed. `rules` are the option's end-of-arguments rules; `also` is a
// further spelling the usage line names in its text ("-bpp8").
struct option_row {
  const char* spelling;
  bool prefix;
  bool (*handle)(const arguments& args, std::size_t& i, command_line& parsed);
  const char* usage;
  end_rule rules[2] = {};
  const char* also = nullptr;
};

// Sets `chosen` and clears `other`, its alternative, warning when that was set.
bool choose(bool& chosen, bool& other, const char* warning) {
  if (other) to_console("%s", warning);
  other = false;
  chosen = true;
  return true;
}

bool crop_each(const arguments&, std::size_t&, command_line& parsed) {
  run_options& o = parsed.options;
  o.crop = true;
  return choose(o.crop_each, o.crop_worst, "\n-W- Parameter '-ci' overriding parameter '-cw'");
}

bool crop_worst(const arguments&, std::size_t&, command_line& parsed) {
  run_options& o = parsed.options;
  o.crop = true;
  return choose(o.crop_worst, o.crop_each, "\n-W- Parameter '-cw' overriding parameter '-ci'");
}

bool crop_black(const arguments&, std::size_t&, command_line& parsed) {
  run_options& o = parsed.options;
  o.crop = true;
  return choose(o.crop_black, o.crop_at, "\n-W- Parameter '-crb' overriding parameter '-crX,Y'");
}

bool crop_at(const arguments& args, std::size_t& i, command_line& parsed) {
  run_options& o = parsed.options;
  o.crop = true;
  choose(o.crop_at, o.crop_black, "\n-W- Parameter '-crX,Y' overriding parameter '-crb'");
  if (read_x_y(args[i], o.crop_x, o.crop_y) != 0) {
    to_console("\n-E- Error in argument %s", args[i].c_str());
    return false;
  }
  return true;
}

// An option that only sets its flag.
template <bool run_options::*flag>
bool set_flag(const arguments&, std::size_t&, command_line& parsed) {
  parsed.options.*flag = true;
  return true;
}

bool tolerance(const arguments& args, std::size_t& i, command_line& parsed) {
  return read_number_option(args[i], parsed.options.tolerance);
}

// "-h#" and "-w#": the number, which must be above 2.
bool resize_target(const std::string& argument, bool& given, std::int32_t& target,
                   const char* message) {
  given = true;
  if (!read_number_option(argument, target)) return false;
  if (target <= 2) {
    to_console("%s", message);
    return false;
  }
  return true;
}

bool height(const arguments& args, std::size_t& i, command_line& parsed) {
  run_options& o = parsed.options;
  return resize_target(args[i], o.height_given, o.new_height, "\n-E- Height must be > 2");
}

bool width(const arguments& args, std::size_t& i, command_line& parsed) {
  run_options& o = parsed.options;
  return resize_target(args[i], o.width_given, o.new_width, "\n-E- Width must be > 2");
}

bool aspect_min(const arguments&, std::size_t&, command_line& parsed) {
  run_options& o = parsed.options;
  return choose(o.aspect_min, o.aspect_max, "\n-W- Parameter '-a-' overriding '-a+'");
}

bool aspect_max(const arguments&, std::size_t&, command_line& parsed) {
  run_options& o = parsed.options;
  return choose(o.aspect_max, o.aspect_min, "\n-W- Parameter '-a+' overriding '-a-'");
}

bool per_row(const arguments& args, std::size_t& i, command_line& parsed) {
  run_options& o = parsed.options;
  o.per_row_given = true;
  if (!read_number_option(args[i], o.per_row)) return false;
  if (o.per_row == 0) {
    to_console("\n-E- Bitmaps per row must be > 0");
    return false;
  }
  return true;
}

// "-orgX,Y" and "-pltX,Y": a position in video memory, read like "-crX,Y".
bool read_position(const std::string& argument, run_options& o, std::int32_t& x, std::int32_t& y) {
  o.placed = true;
  if (read_x_y(argument, x, y) != 0) {
    to_console("\n-E- Error in argument %s", argument.c_str());
    return false;
  }
  return true;
}

bool image_origin(const arguments& args, std::size_t& i, command_line& parsed) {
  run_options& o = parsed.options;
  return read_position(args[i], o, o.image_x, o.image_y);
}

bool clut_origin(const arguments& args, std::size_t& i, command_line& parsed) {
  run_options& o = parsed.options;
  return read_position(args[i], o, o.clut_x, o.clut_y);
}

// "-maxW,H": the largest packed sheet, both sides above 0.
bool max_size(const arguments& args, std::size_t& i, command_line& parsed) {
  run_options& o = parsed.options;
  o.max_given = true;
  if (read_x_y(args[i], o.max_width, o.max_height) != 0) {
    to_console("\n-E- Error in argument %s", args[i].c_str());
    return false;
  }
  if (o.max_width == 0 || o.max_height == 0) {
    to_console("\n-E- Largest sheet must be at least 1 x 1");
    return false;
  }
  return true;
}

// "-pad#" and "-ext#": a number of pixels, up to 255 ("-pad" alone is 0).
bool margin(const std::string& argument, std::int32_t& value, const char* message) {
  value = read_str(argument, 4);
  if (value == -1) {
    to_console("\n-E- Unrecognized parameter %s", argument.c_str());
    return false;
  }
  if (value > largest_margin) {
    to_console(message, largest_margin);
    return false;
  }
  return true;
}

bool padding(const arguments& args, std::size_t& i, command_line& parsed) {
  return margin(args[i], parsed.options.padding, "\n-E- Padding must be from 0 to %d");
}

bool extrusion(const arguments& args, std::size_t& i, command_line& parsed) {
  return margin(args[i], parsed.options.extrusion, "\n-E- Extrusion must be from 0 to %d");
}

// "-m", "-ma", "-mc", "-y", "-n": the later of two alternatives wins, silently.
template <auto run_options::*setting, auto value>
bool set_choice(const arguments&, std::size_t&, command_line& parsed) {
  parsed.options.*setting = value;
  return true;
}

// "-v#": the preview's scale, 1 to 64; "-v" alone is 4.
bool preview(const arguments& args, std::size_t& i, command_line& parsed) {
  run_options& o = parsed.options;
  if (args[i] == "-v") {
    o.preview_scale = default_preview_scale;
    return true;
  }
  if (!read_number_option(args[i], o.preview_scale)) return false;
  if (o.preview_scale < 1 || o.preview_scale > largest_preview_scale) {
    to_console("\n-E- Preview scale must be from 1 to %d", largest_preview_scale);
    return false;
  }
  return true;
}

// The number that follows `spelling` to the end of `argument` ("-colors16",
// "-cluts4"): -1 after printing "\n-E- Unrecognized parameter %s" when the
// argument is not `spelling` followed by digits.
std::int32_t number_after(const std::string& argument, const std::string& spelling) {
  const std::int32_t value = argument.compare(0, spelling.size(), spelling) == 0 &&
                                     argument.size() > spelling.size()
                                 ? read_str(argument, spelling.size())
                                 : -1;
  if (value == -1) to_console("\n-E- Unrecognized parameter %s", argument.c_str());
  return value;
}

// "-cluts#": a 4-bit sheet of up to # colour tables, 1 to 256.
bool cluts(const arguments& args, std::size_t& i, command_line& parsed) {
  const std::int32_t value = number_after(args[i], "-cluts");
  if (value == -1) return false;
  if (value < 1 || value > most_cluts) {
    to_console("\n-E- Color tables must be from 1 to %d", most_cluts);
    return false;
  }
  parsed.options.cluts = value;
  return true;
}

// "-pal FILE": the next argument is the palette file, read when the run
// begins.
bool palette_file(const arguments& args, std::size_t& i, command_line& parsed) {
  if (i + 1 >= args.size()) {
    to_console("\n-E- '-pal' needs a palette file");
    return false;
  }
  parsed.options.palette_file_given = true;
  parsed.options.palette_file = args[++i];
  return true;
}

// "-bpp4" and "-bpp8": the sheet's bit depth in colour mode.
bool sheet_bits(const arguments& args, std::size_t& i, command_line& parsed) {
  if (args[i] != "-bpp4" && args[i] != "-bpp8") {
    to_console("\n-E- Unrecognized parameter %s", args[i].c_str());
    return false;
  }
  parsed.options.sheet_bits = args[i] == "-bpp4" ? 4 : 8;
  parsed.options.sheet_bits_given = true;
  return true;
}

// "-colors#": at most # colours in the palette, entry 0 included.
bool colors(const arguments& args, std::size_t& i, command_line& parsed) {
  const std::int32_t value = number_after(args[i], "-colors");
  if (value == -1) return false;
  if (value < fewest_colors || value > most_colors) {
    to_console("\n-E- Colors must be from %d to %d", fewest_colors, most_colors);
    return false;
  }
  parsed.options.colors = value;
  return true;
}

// "-debug": accepted for old scripts; it changes nothing.
bool ignore(const arguments&, std::size_t&, command_line&) { return true; }

bool input_list(const arguments& args, std::size_t& i, command_line& parsed) {
  return read_input_list(args, i, parsed);
}

// "-log FILE": the next argument, whatever it is, names the log.
bool log_name(const arguments& args, std::size_t& i, command_line& parsed) {
  if (i + 1 == args.size()) {
    to_console("\n-E- Missing file name after -log");
    return false;
  }
  parsed.options.log_name = args[++i];
  return true;
}

// "--help" and "--version" answer and end the parse where they stand; the
// false return stops it, `answered` makes the status 0.
bool help(const arguments&, std::size_t&, command_line& parsed) {
  const console_unfiltered asked_for;
  print_usage();
  parsed.answered = true;
  return false;
}

// The licence line of "--version".
constexpr const char* version_licence =
    "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

bool version(const arguments&, std::size_t&, command_line& parsed) {
  const console_unfiltered asked_for;
  to_console("brinzel %s\n%s", BRINZEL_VERSION, version_licence);
  parsed.answered = true;
  return false;
}

// What an option's rule looks at: whether the option left its mark on the
// settings (a later alternative may have taken it back).
template <bool run_options::*flag>
bool is_set(const run_options& o) { return o.*flag; }

template <std::int32_t run_options::*number>
bool is_nonzero(const run_options& o) { return o.*number != 0; }

template <auto run_options::*setting, auto value>
bool is_chosen(const run_options& o) { return o.*setting == value; }

// The rules' tests: the option given without what it needs.
template <bool (*given)(const run_options&)>
bool without_output(const run_options& o) { return given(o) && !o.output_named; }

template <bool (*given)(const run_options&)>
bool without_pack(const run_options& o) { return given(o) && !o.pack; }

template <bool (*given)(const run_options&)>
bool without_console_output(const run_options& o) {
  return given(o) && !console_output(o);
}

bool crop_without_kind(const run_options& o) { return o.crop && !o.crop_worst && !o.crop_each; }
bool crop_without_rectangle(const run_options& o) { return o.crop && !o.crop_black && !o.crop_at; }
bool rows_and_pack(const run_options& o) { return o.pack && o.per_row_given; }
bool too_many_colors_for_4_bits(const run_options& o) { return o.colors > 16 && o.sheet_bits == 4; }

// The rules two rows share.
constexpr end_rule needs_crop_kind{10, crop_without_kind,
                                   "\n-E- No cropping information given (-ci or -cw)"};
constexpr end_rule needs_crop_rectangle{
    20, crop_without_rectangle, "\n-E- No cropping rectangle information given (-crb or -crX,Y)"};
constexpr end_rule placed_needs_tim{100, without_console_output<is_set<&run_options::placed>>,
                                    "\n-E- Cannot use '-org' or '-plt' without a TIM output file"};

// The aspect options have two spellings each: "-adec" and "-ainc", as the
// usage text names them, and the short "-a-" and "-a+", which print the
// same warnings. "--help" and "--version" are not listed.
constexpr option_row option_table[] = {
    {"-ci", false, crop_each, "-ci    = Crop all BMPs individually", {needs_crop_rectangle}},
    {"-cw", false, crop_worst, "-cw    = Crop all BMPs according to worst BMP height & width",
     {needs_crop_rectangle}},
    {"-crb", false, crop_black, "-crb   = Crop rectangle according to any black color table entry",
     {needs_crop_kind}},
    {"-cr", true, crop_at, "-cr#,# = Crop rectangle according to color at coordinates #,#",
     {needs_crop_kind}},
    {"-t", true, tolerance, "-t#    = Cropping color tolerance"},
    {"-tc", false, set_flag<&run_options::convert>, "-tc    = Convert colors if within tolerance"},
    {"-h", true, height, "-h#    = Resize all BMPs to height of #"},
    {"-w", true, width, "-w#    = Resize all BMPs to width of #"},
    {"-adec", false, aspect_min, "-adec  = Decrease height or width to maintain aspect ratio"},
    {"-ainc", false, aspect_max, "-ainc  = Increase height or width to maintain aspect ratio"},
    {"-a-", false, aspect_min, nullptr},
    {"-a+", false, aspect_max, nullptr},
    {"-r", true, per_row, "-r#    = Concatenate # BMPs per row",
     {{30, without_output<is_set<&run_options::per_row_given>>,
       "\n-E- Cannot use '-r' without specifying an output file"}}},
    {"-pack", false, set_flag<&run_options::pack>,
     "-pack  = Pack frames of any size into the smallest sheet instead of rows",
     {{40, rows_and_pack, "\n-E- Cannot use '-r' with '-pack'"},
      {50, without_output<is_set<&run_options::pack>>,
       "\n-E- Cannot use '-pack' without specifying an output file"}}},
    {"-pot", false, set_flag<&run_options::power_of_two>,
     "-pot   = Packed sheet sides are powers of two",
     {{60, without_pack<is_set<&run_options::power_of_two>>,
       "\n-E- Cannot use '-pot' without '-pack'"}}},
    {"-max", true, max_size, "-max#,# = Largest packed sheet: width,height",
     {{70, without_pack<is_set<&run_options::max_given>>, "\n-E- Cannot use '-max' without '-pack'"}}},
    {"-pad", true, padding, "-pad#  = Background pixels between packed frames and at the edges",
     {{80, without_pack<is_nonzero<&run_options::padding>>, "\n-E- Cannot use '-pad' without '-pack'"}}},
    {"-ext", true, extrusion, "-ext#  = Repeat each packed frame's edge pixels # times outward",
     {{90, without_pack<is_nonzero<&run_options::extrusion>>,
       "\n-E- Cannot use '-ext' without '-pack'"}}},
    {"-org", true, image_origin, "-org#,# = Place the TIM image at #,# in video memory",
     {placed_needs_tim}},
    {"-plt", true, clut_origin, "-plt#,# = Place the TIM color table at #,# in video memory",
     {placed_needs_tim}},
    {"-k", false, set_flag<&run_options::keep_black>, "-k     = Keep black TIM colors visible",
     {{110, without_console_output<is_set<&run_options::keep_black>>,
       "\n-E- Cannot use '-k' without a TIM output file"}}},
    {"-f", false, input_list, "-f     = Denotes beginning of input file list"},
    {"--", false, nullptr, "--     = Denotes end of input file list"},  // read by the -f handler
    {"-i", false, set_flag<&run_options::intermediate>, "-i     = Generate intermediate files"},
    {"-m", false, set_choice<&run_options::frame_table, frame_table_format::json_hash>,
     "-m     = Write a JSON frame table beside the output file (name.json)",
     {{130, without_output<is_chosen<&run_options::frame_table, frame_table_format::json_hash>>,
       "\n-E- Cannot use '-m' without specifying an output file"}}},
    {"-ma", false, set_choice<&run_options::frame_table, frame_table_format::json_array>,
     "-ma    = Write the JSON frame table with the frames as a list (name.json)",
     {{130, without_output<is_chosen<&run_options::frame_table, frame_table_format::json_array>>,
       "\n-E- Cannot use '-ma' without specifying an output file"}}},
    {"-mc", false, set_choice<&run_options::frame_table, frame_table_format::c_header>,
     "-mc    = Write the frame table as a C header instead (name.h)",
     {{130, without_output<is_chosen<&run_options::frame_table, frame_table_format::c_header>>,
       "\n-E- Cannot use '-mc' without specifying an output file"}}},
    {"-v", true, preview, "-v#    = Write a preview PNG beside the output file (scale #, default 4)",
     {{120, without_output<is_nonzero<&run_options::preview_scale>>,
       "\n-E- Cannot use '-v' without specifying an output file"}}},
    {"-pm", false, set_flag<&run_options::merge_palettes>,
     "-pm    = Merge differing color tables into one palette instead of asking"},
    {"-pal", false, palette_file, "-pal f = Map every frame to the palette in file f (.gpl .pal .act .hex .png .bmp)"},
    {"-bpp", true, sheet_bits,
     "-bpp4  = Make a 4-bit sheet when the tool makes the palette (-bpp8: 8-bit, the default)", {},
     "-bpp8"},
    {"-col", true, colors,
     "-colors# = At most # colors in the palette the tool makes (2-256, 16 with -bpp4)",
     {{140, too_many_colors_for_4_bits, "\n-E- A 4-bit sheet holds at most 16 colors (-colors#)"}}},
    {"-dither", false, set_flag<&run_options::dither>, "-dither = Dither when the palette has fewer colors than the frames"},
    {"-clu", true, cluts,
     "-cluts# = Let a 4-bit sheet use up to # color tables, one per frame (1-256, BMP/PNG at most 16)",
     {{150, without_output<is_nonzero<&run_options::cluts>>,
       "\n-E- Cannot use '-cluts' without specifying an output file"}}},
    {"-y", false, set_choice<&run_options::answer, preset_answer::yes>,
     "-y     = Answer yes to every question"},
    {"-n", false, set_choice<&run_options::answer, preset_answer::no>,
     "-n     = Answer no to every question"},
    {"-quiet", false, set_flag<&run_options::quiet>,
     "-quiet = Show only errors, warnings and questions on the console"},
    {"-log", false, log_name, "-log f = Write the log to file f instead of brinzel.log"},
    {"-?", false, set_flag<&run_options::show_usage>, "-?     = Prints this help screen"},
    {"-debug", false, ignore, nullptr},
    {"--help", false, help, nullptr},
    {"--version", false, version, nullptr},
};

// The row that takes `argument`, or null. No argument matches two rows: a
// whole spelling is never another row's prefix form.
const option_row* find_option(const std::string& argument) {
  const std::string prefix = option_prefix(argument);
  for (const option_row& row : option_table) {
    if (row.handle == nullptr) continue;
    if (row.prefix ? prefix == row.spelling : argument == row.spelling) return &row;
  }
  return nullptr;
}

// Whether "-quiet" is among the options. It quiets the console for the
// whole run, also for what the parse prints before it stands: so it is
// looked for first, outside the input lists and the names after "-log" and
// "-pal".
bool asks_for_quiet(const arguments& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-f") {
      while (i + 1 < args.size() && args[i + 1] != "--") ++i;
      ++i;
    } else if (args[i] == "-log" || args[i] == "-pal") {
      ++i;
    } else if (args[i] == "-quiet") {
      return true;
    }
  }
  return false;
}

// Classifies args[i]: an option of the table; else, when it is the last
// argument, the output name. False after an error message.
bool classify(const arguments& args, std::size_t& i, command_line& parsed) {
  if (const option_row* row = find_option(args[i])) return row->handle(args, i, parsed);
  if (i == args.size() - 1) return set_output_name(args[i], parsed.options);
  to_console("\n-E- Unrecognized parameter %s", args[i].c_str());
  return false;
}

// The consistency checks after the last argument: the inputs, the rows'
// rules in rank order, then whether the run makes anything. Each runs only
// while no earlier one (and no "-?") asked for the usage text, so at most
// one prints.
void check_end_of_arguments(command_line& parsed) {
  run_options& o = parsed.options;
  const auto check = [&o](bool failed, const char* message) {
    if (o.show_usage || !failed) return;
    to_console("%s", message);
    o.show_usage = true;
  };
  check(parsed.input_names.empty(), "\n-E- No input files specified!");
  std::vector<const end_rule*> rules;
  for (const option_row& row : option_table)
    for (const end_rule& rule : row.rules)
      if (rule.fails != nullptr) rules.push_back(&rule);
  std::stable_sort(rules.begin(), rules.end(),
                   [](const end_rule* a, const end_rule* b) { return a->rank < b->rank; });
  for (const end_rule* rule : rules) check(rule->fails(o), rule->message);
  check(!o.output_named && !o.intermediate, "\n-E- No output will be generated!");
}

}  // namespace

std::string option_prefix(const std::string& argument) {
  std::string prefix;
  for (std::size_t k = 0; k < argument.size() && k < 4 && !is_digit(argument[k]); ++k)
    prefix += argument[k];
  return prefix;
}

std::int32_t read_str(const std::string& text, std::size_t skip) {
  std::int64_t value = 0;
  for (std::size_t k = skip; k < text.size(); ++k) {
    if (!is_digit(text[k])) return -1;
    value = value * 10 + (text[k] - '0');
    if (value > int32_limit) return -1;
  }
  return static_cast<std::int32_t>(value);
}

int read_x_y(const std::string& text, std::int32_t& x, std::int32_t& y) {
  std::size_t k = 0;
  while (k < text.size() && !is_digit(text[k])) ++k;
  if (k == text.size()) return 1;
  if (!read_digits(text, k, x)) return 1;
  if (k == text.size() || text[k] != ',') return 1;
  ++k;
  if (!read_digits(text, k, y)) return 1;
  return k == text.size() ? 0 : 1;
}

bool is_sequence(const std::string& argument) {
  return argument.find('+', last_component(argument)) != std::string::npos;
}

std::int32_t get_increment(const std::string& argument) {
  const std::size_t plus = argument.find('+', last_component(argument));
  if (plus == std::string::npos) return 1;
  const long long value = std::strtoll(argument.c_str() + plus + 1, nullptr, 10);
  if (value <= 0) return 1;
  return static_cast<std::int32_t>(std::min<long long>(value, int32_limit));
}

std::int32_t get_starting_frame(std::string& argument, int& digits) {
  const std::size_t at = argument.find_first_of(".+", last_component(argument));
  if (at == std::string::npos || argument[at] == '+') {
    digits = 4;
    return 0;
  }
  std::size_t first = at;
  while (first > 0 && is_digit(argument[first - 1])) --first;
  if (first == at || at - first > most_sequence_digits) return -1;
  std::int32_t number = 0;
  for (std::size_t k = first; k < at; ++k) number = number * 10 + (argument[k] - '0');
  digits = static_cast<int>(at - first);
  argument.resize(first);
  return number;
}

std::string sequence_name(const std::string& base, std::uint64_t number, int digits) {
  if (digits == 4)
    return cat_num(base, static_cast<std::uint32_t>(std::min<std::uint64_t>(number, UINT32_MAX)));
  char text[32];
  std::snprintf(text, sizeof text, "%0*llu", digits, static_cast<unsigned long long>(number));
  return base + text;
}

std::string sequence_extension(const std::string& argument) {
  const std::size_t at = argument.find_first_of(".+", last_component(argument));
  if (at == std::string::npos || argument[at] == '+') return ".bmp";
  const std::size_t plus = argument.find('+', at);
  return argument.substr(at, plus == std::string::npos ? std::string::npos : plus - at);
}

std::string cat_num(const std::string& name, std::uint32_t number) {
  if (number > largest_frame) {
    to_both("\n-E- CAT_NUM input too large");
    return name;
  }
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(number));
  return name + digits;
}

bool opens_for_reading(const std::string& name, input_check* check) { return input_is_readable(name, check); }

std::vector<std::string> usage_lines() {
  std::vector<std::string> lines;
  for (const option_row& row : option_table)
    if (row.usage != nullptr) lines.emplace_back(row.usage);
  return lines;
}

std::vector<std::string> option_words() {
  std::vector<std::string> words;
  for (const option_row& row : option_table) {
    if (row.handle == nullptr) continue;
    words.emplace_back(row.usage == nullptr ? std::string(row.spelling)
                                            : std::string(row.usage, std::strcspn(row.usage, " ")));
    if (row.also != nullptr) words.emplace_back(row.also);
  }
  return words;
}

void print_usage() {
  to_console("%s", "\n");
  to_console("%s", "\nUsage:  brinzel <arguments> <outfile>");
  to_console("%s", "\n");
  to_console("%s", "\nArguments:");
  for (const std::string& line : usage_lines()) to_console("\n  %s", line.c_str());
}

int parse_command_line(const std::vector<std::string>& args, command_line& parsed) {
  parsed = command_line{};
  set_quiet_console(asks_for_quiet(args));
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!classify(args, i, parsed)) return parsed.answered ? 0 : 1;
  }
  // "-?" asked for the usage text; a failed check adds it to its message.
  const bool usage_asked_for = parsed.options.show_usage;
  check_end_of_arguments(parsed);
  if (parsed.options.show_usage) {
    std::optional<console_unfiltered> shown;
    if (usage_asked_for) shown.emplace();
    print_usage();
    return 1;
  }
  return -1;
}

}  // namespace brinzel
