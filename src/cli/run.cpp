#include "cli/run.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/file_identity.h"
#include "cli/files.h"
#include "cli/frame_table.h"
#include "cli/interrupt.h"
#include "cli/keypress.h"
#include "cli/options.h"
#include "cli/expand.h"
#include "cli/pending_output.h"
#include "cli/sheet.h"
#include "cli/stages.h"
#include "cli/standard_descriptors.h"
#include "image/codecs.h"
#include "image/png_write.h"
#include "image/preview.h"
#include "image/vram.h"
#include "image/tim.h"
#include "base/report.h"

namespace brinzel {

namespace {

// Closes the log when the run ends, however it ends.
struct log_closer {
  ~log_closer() {
    if (log_file != nullptr) std::fclose(log_file);
    log_file = nullptr;
  }
};

// True when `output` exists (a symbolic link counts, dangling or not) and
// is the same file as one of the inputs.
bool output_is_an_input(const std::string& output, const std::vector<std::string>& inputs) {
  struct stat out {};
  if (::lstat(output.c_str(), &out) != 0) return false;
  for (const std::string& name : inputs)
    if (same_file(name, output)) return true;
  return false;
}

// The log is opened for writing before the inputs are read: an input that
// is the log file would be emptied first. 0 when no input is; 1 after
// printing the collision.
int check_log_name(const std::vector<std::string>& inputs) {
  for (const std::string& name : inputs) {
    if (same_file(name, "brinzel.log")) {
      to_console("\n-E- Log file brinzel.log is also an input file");
      return 1;
    }
  }
  return 0;
}

// An intermediate file is replaced without a question: it must not be one
// of the inputs (read later for the sheet) nor the output (whose stream
// would then hold the intermediate's bytes past the sheet's end). 0 when
// the run may go on; 1 after printing the collision.
int check_intermediate_names(const command_line& parsed) {
  const run_options& options = parsed.options;
  for (const std::string& name : intermediate_names(options, parsed.input_names.size())) {
    if (output_is_an_input(name, parsed.input_names)) {
      to_console("\n-E- Intermediate file %s is also an input file", name.c_str());
      return 1;
    }
    if (options.output_named && same_file(name, options.output_name)) {
      to_console("\n-E- Intermediate file %s is also the output file", name.c_str());
      return 1;
    }
  }
  return 0;
}

// Opens the output file for writing, asking first when it exists (a file
// of any kind, readable or not). False after a declined question or an
// error (the message is printed).
bool open_output(const std::string& name, const std::vector<std::string>& inputs,
                 preset_answer answer, pending_output& output) {
  if (output_is_an_input(name, inputs)) {
    to_console("\n-E- Output file %s is also an input file", name.c_str());
    return false;
  }
  struct stat existing {};
  if (::stat(name.c_str(), &existing) == 0) {
    to_console("\n-W- File %s exists, overwrite?", name.c_str());
    const int key = answer_question(answer);
    if (key != 'y' && key != 'Y') {
      to_console("\nAborted.");
      return false;
    }
    to_console(" Yes");
  }
  if (output.open(name)) return true;
  to_console("\n-E- Error opening output file %s for writing", name.c_str());
  return false;
}

// Every input must have the first one's bit depth and, unless the user
// chooses to go on, its colour table. 0 when the pass completes.
int compare_color_tables(command_line& parsed) {
  const std::vector<std::string>& names = parsed.input_names;
  color_table_ptr reference;
  std::uint16_t reference_bits = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    to_both("\n  - Reading %s", names[k].c_str());
    const bitmap_ptr image = load_input(names[k]);
    if (!image) return 1;
    if (k == 0) {
      reference.reset(copy_color_info(*image));
      if (!reference) return 1;
      reference_bits = image->bit_count;
      continue;
    }
    if (image->bit_count != reference_bits) {
      to_console("\n-E- Bitmaps have differing bit depths.  Cannot combine");
      to_console(" 4-bit and 8-bit bitmaps.");
      to_log("\n-E- Bitmaps have differing bit depths.  Cannot combine");
      to_log(" 4-bit and 8-bit bitmaps.");
      return 1;
    }
    if (compare_color_info(*image, reference.get()) == 1 || parsed.options.ignore_colors) continue;
    to_console("\n-E- Color tables are not the same:  %s %s", names[0].c_str(), names[k].c_str());
    to_console("\n    This version of Quillane can only handle ");
    to_console("\n    bitmaps with identical color tables");
    to_console("\n");
    to_console("\nContinue anyway?");
    parsed.options.ignore_colors = answer_question(parsed.options.answer) == 'y';
    to_log("\n-E- Color tables are not the same:  %s %s", names[0].c_str(), names[k].c_str());
    to_log("\n    This version of Quillane can only handle ");
    to_log("\n    bitmaps with identical color tables");
    if (!parsed.options.ignore_colors) return 1;
    to_log("\n\n-I- Ignoring color tables");
  }
  return 0;
}

// The TIM settings of -org, -plt and -k for `sheet`. With -org or -plt the
// placement is checked (1 after its message) and every frame whose cell
// cannot be sampled within one texture page is warned about.
int place_tim_sheet(bitmap& sheet, const command_line& parsed,
                    const std::vector<frame_entry>& frames, const std::vector<int>& backgrounds) {
  const run_options& options = parsed.options;
  tim_fields place;
  place.image_x = static_cast<std::uint32_t>(options.image_x);
  place.image_y = static_cast<std::uint32_t>(options.image_y);
  place.clut_x = static_cast<std::uint32_t>(options.clut_x);
  place.clut_y = static_cast<std::uint32_t>(options.clut_y);
  place.keep_black = options.keep_black;
  // Entry 0 is the background of every frame; with -tc so is each entry
  // the conversion keyed a frame on.
  place.background[0] = true;
  for (const int entry : backgrounds)
    if (entry >= 0) place.background[static_cast<std::size_t>(entry)] = true;
  if (options.placed) {
    if (check_tim_placement(sheet, place) != 0) return 1;
    for (const frame_entry& frame : frames) {
      const vram::texture_spot spot = vram::spot_of(place.image_x, place.image_y, frame.x, frame.y,
                                                    frame.width, frame.height, sheet.bit_count);
      if (!spot.fits)
        to_both("\n-W- Frame %s cannot be sampled within one texture page", frame.file.c_str());
    }
  }
  sheet.codec.tim = place;
  return 0;
}

// The frame table's TIM part: the positions the sheet is written with
// (0,0 unless placed), and the entries written as 0x0000 with whether the
// sheet's pixels use them.
tim_sheet_entry tim_table_of(const bitmap& sheet) {
  const tim_fields place = sheet.codec.tim.value_or(tim_fields{});
  tim_sheet_entry tim;
  tim.image_x = place.image_x;
  tim.image_y = place.image_y;
  tim.clut_x = place.clut_x;
  tim.clut_y = place.clut_y;
  bool used[256] = {};
  for (std::uint32_t y = 0; y < sheet.height; ++y)
    for (std::uint32_t x = 0; x < sheet.width; ++x) used[sheet.rows[y][x]] = true;
  for (std::uint32_t entry = 0; entry < color_count(sheet.bit_count); ++entry)
    if (tim_clut_value(sheet, entry) == vram::transparent) tim.transparent.push_back({entry, used[entry]});
  return tim;
}

// The preview's name: the output name with ".preview.png" for its extension.
std::string preview_name(const std::string& output_name) {
  // Every output name ends in a four-character extension.
  return output_name.substr(0, output_name.size() - 4) + ".preview.png";
}

void preview_row(const void* picture, std::uint32_t y, std::uint8_t* rgb) {
  static_cast<const preview_source*>(picture)->row(y, rgb);
}

// Writes the preview of the finished sheet (-v#) to `stream`. 0 when
// written; 1 after the message.
int write_preview(const bitmap& sheet, const std::vector<frame_entry>& frames,
                  const run_options& options, std::FILE* stream) {
  const std::string name = preview_name(options.output_name);
  to_both("\no Writing preview: %s", name.c_str());
  std::vector<preview_cell> cells;
  for (const frame_entry& f : frames) cells.push_back({f.x, f.y, f.width, f.height});
  const preview_source picture(sheet, cells, options.format == output_format::tim,
                               static_cast<std::uint32_t>(options.preview_scale));
  if (write_png_rgb(picture.width(), picture.height(), &picture, preview_row, stream) != 0) return 1;
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
    to_both("\n-E- Error writing preview %s", name.c_str());
    return 1;
  }
  return 0;
}

// Reads every input, runs its stages and places it into the rows of the
// sheet; then stacks the rows and writes the sheet. `table` receives the
// sheet's frame table. 0 when the run completes.
int assemble(const command_line& parsed, const crop_rect& worst, std::FILE* output,
             std::FILE* preview, sheet_entry& sheet_table, std::vector<frame_entry>& table) {
  const run_options& options = parsed.options;
  to_both("\no Assembling final BMP");
  // One record per row of the sheet: a row's first image moves in as the
  // row, and the images after it are placed to its right.
  sheet_rows rows;
  if (!rows.grow()) return 1;
  std::int64_t row_fill = 0;
  std::vector<int> backgrounds;  // each frame's conversion background
  for (std::size_t k = 0; k < parsed.input_names.size(); ++k) {
    to_both("\n  - Reading %s...", parsed.input_names[k].c_str());
    bitmap_ptr image = load_input(parsed.input_names[k]);
    if (!image) return 1;
    frame_source source;
    if (apply_stages(*image, static_cast<int>(k), options, worst, source) != 0) return 1;
    backgrounds.push_back(source.background_entry);
    if (!options.output_named) continue;
    to_both("\n    * Concatenating");
    ++row_fill;
    if (options.per_row_given && row_fill > options.per_row) {
      to_both(" (new row)");
      if (!rows.grow()) return 1;
      row_fill = 1;
    }
    // The cell: to the right of the row's images so far; its top is known
    // once the rows above are complete.
    frame_entry frame;
    frame.file = parsed.input_names[k];
    frame.x = row_fill == 1 ? 0 : rows.row(rows.count() - 1).width;
    frame.width = image->width;
    frame.height = image->height;
    frame.row = static_cast<std::uint32_t>(rows.count() - 1);
    frame.column = static_cast<std::uint32_t>(row_fill - 1);
    frame.source_x = source.x;
    frame.source_y = source.y;
    frame.source_width = source.width;
    frame.source_height = source.height;
    frame.original_width = source.original_width;
    frame.original_height = source.original_height;
    table.push_back(std::move(frame));
    if (row_fill == 1) {
      rows.adopt_last(std::move(image));
    } else if (rows.append_to_last(*image) != 0) {
      return 1;
    }
  }
  if (!options.output_named) return 0;

  // Rows are stacked at the left, each below the one before.
  std::vector<std::uint32_t> row_tops(rows.count(), 0);
  for (std::size_t r = 1; r < rows.count(); ++r) row_tops[r] = row_tops[r - 1] + rows.row(r - 1).height;
  for (frame_entry& frame : table) frame.y = row_tops[frame.row];
  sheet_table.rows = static_cast<std::uint32_t>(rows.count());

  if (rows.stack() != 0) return 1;
  bitmap& sheet = rows.row(0);
  if (options.format == output_format::tim && (options.placed || options.keep_black) &&
      place_tim_sheet(sheet, parsed, table, backgrounds) != 0)
    return 1;
  sheet_table.file = options.output_name;
  sheet_table.format = options.format;
  for (const command_line::sequence& q : parsed.sequences) {
    animation_entry animation{q.base, {}};
    for (std::size_t k = q.first; k < q.first + q.count; ++k) animation.frames.push_back(k);
    sheet_table.animations.push_back(std::move(animation));
  }
  if (preview != nullptr) {
    sheet_table.preview = preview_name(options.output_name);
    sheet_table.preview_scale = static_cast<std::uint32_t>(options.preview_scale);
  }
  sheet_table.width = options.format == output_format::tim
                          ? tim_padded_width(sheet.width, sheet.bit_count)
                          : sheet.width;
  sheet_table.height = sheet.height;
  sheet_table.bit_count = sheet.bit_count;
  // The 0x0000 list scans every pixel of the sheet: only for a table.
  if (options.format == output_format::tim && options.frame_table != frame_table_format::none)
    sheet_table.tim = tim_table_of(sheet);
  const output_codec& codec = output_codec_of(options.format);
  to_both("\no Writing %s file: %s", codec.label, options.output_name.c_str());
  // A sheet the format cannot hold has been reported; the run failed.
  if (codec.write(sheet, output) != 0) return 1;
  // The writers do not look at what the stream did; a sheet that did not
  // reach the disk (a full disk, say) must not end the run with success.
  if (std::fflush(output) != 0 || std::ferror(output) != 0) {
    to_both("\n-E- Error writing output file %s", options.output_name.c_str());
    return 1;
  }
  if (preview != nullptr && write_preview(sheet, table, options, preview) != 0) return 1;
  return 0;
}

// Opens `name`, a file written beside the sheet (`kind` names it in the
// messages, capitalised first), unless it is one of the inputs. False
// after printing why it cannot be written.
bool open_beside(const command_line& parsed, const std::string& name, const char* kind,
                 const char* kind_in_sentence, pending_output& file) {
  if (output_is_an_input(name, parsed.input_names)) {
    to_console("\n-E- %s file %s is also an input file", kind, name.c_str());
    return false;
  }
  if (file.open(name)) return true;
  to_console("\n-E- Error opening %s file %s for writing", kind_in_sentence, name.c_str());
  return false;
}

// Opens the frame table's file beside the sheet, replacing an existing one
// without a question (like an intermediate file) once the run succeeds.
// False after printing why it cannot be written.
bool open_frame_table(const command_line& parsed, pending_output& table) {
  const run_options& options = parsed.options;
  return open_beside(parsed, frame_table_name(options.output_name, options.frame_table),
                     "Frame table", "frame table", table);
}

// Opens the preview's file beside the sheet, like the frame table's.
bool open_preview(const command_line& parsed, pending_output& preview) {
  return open_beside(parsed, preview_name(parsed.options.output_name), "Preview", "preview",
                     preview);
}

int run_passes(command_line& parsed) {
  const run_options& options = parsed.options;
  if (check_intermediate_names(parsed) != 0) return 1;
  if (check_log_name(parsed.input_names) != 0) return 1;
  pending_output output;
  if (options.output_named &&
      !open_output(options.output_name, parsed.input_names, options.answer, output))
    return 1;
  // The frame table goes the sheet's way: written beside it under a
  // temporary name and put in place only together with it.
  const bool with_table = options.output_named && options.frame_table != frame_table_format::none;
  pending_output table_output;
  if (with_table && !open_frame_table(parsed, table_output)) return 1;
  // So does the preview.
  const bool with_preview = options.output_named && options.preview_scale != 0;
  pending_output preview_output;
  if (with_preview && !open_preview(parsed, preview_output)) return 1;
  log_closer closes_log;
  log_file = std::fopen("brinzel.log", "w");
  if (log_file == nullptr) {
    to_console("\n-E- Could not open log file brinzel.log");
    return 1;
  }
  to_log("\nBrinzel");
  to_log("\n\n");
  to_log("\no Comparing color tables...");

  if (compare_color_tables(parsed) != 0) return 1;
  crop_rect worst{0, 0, 0, 0};
  if (options.crop && options.crop_worst && find_worst_rect(options, parsed.input_names, worst) != 0)
    return 1;
  sheet_entry sheet;
  std::vector<frame_entry> frames;
  if (assemble(parsed, worst, output.stream(), preview_output.stream(), sheet, frames) != 0)
    return 1;
  const std::string table_name =
      with_table ? frame_table_name(options.output_name, options.frame_table) : std::string();
  if (with_table && write_frame_table(sheet, frames, options.frame_table, table_name,
                                      table_output.stream()) != 0)
    return 1;
  // The sheet replaces the old output only now, complete, and its table
  // right after it.
  if (options.output_named && !output.commit()) {
    to_both("\n-E- Error writing output file %s", options.output_name.c_str());
    return 1;
  }
  if (with_table && !table_output.commit()) {
    to_both("\n-E- Error writing frame table %s", table_name.c_str());
    return 1;
  }
  if (with_preview && !preview_output.commit()) {
    to_both("\n-E- Error writing preview %s", preview_name(options.output_name).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int run_brinzel(int argc, char** argv) {
  open_closed_standard_descriptors();
  handle_ending_signals();
  int status = 1;
  // The one place an exception is caught. Image memory never throws (it
  // comes from allocate<T>); only the standard containers holding the
  // arguments and the names taken from them can, when memory runs out. The
  // run then ends like one with too many arguments, its files closed and
  // its pending output removed on the way here.
  try {
    std::vector<std::string> args;
    command_line parsed;
    if (!expand_arguments(argc, argv, args)) {
      to_console("\n-E- Too many arguments");
    } else {
      status = parse_command_line(args, parsed);
      if (status < 0) status = run_passes(parsed);
    }
  } catch (...) {
    to_console("\n-E- Too many arguments");
    status = 1;
  }
  std::fflush(stdout);
  return status;
}

}  // namespace brinzel
