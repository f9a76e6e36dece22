#include "cli/run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sheet/clut_pass.h"
#include "sheet/colour_pass.h"
#include "posix/file_identity.h"
#include "image/codec_messages.h"
#include "cli/files.h"
#include "sheet/frame_table_file.h"
#include "posix/interrupt.h"
#include "posix/keypress.h"
#include "cli/options.h"
#include "cli/expand.h"
#include "posix/pending_output.h"
#include "sheet/rows.h"
#include "sheet/stages.h"
#include "posix/standard_descriptors.h"
#include "image/png_write.h"
#include "console/preview.h"
#include "base/report.h"
#include "sheet/formats.h"
#include "sheet/duplicates.h"
#include "sheet/layout.h"
#include "sheet/plan.h"
#include "sheet/render.h"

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
bool output_is_an_input(const std::string& output, const file_set& inputs) {
  struct stat out {};
  if (::lstat(output.c_str(), &out) != 0) return false;
  return inputs.holds(output);
}

// An intermediate file is replaced without a question: it must not be one
// of the inputs (read later for the sheet) nor the output (whose stream
// would then hold the intermediate's bytes past the sheet's end). 0 when
// the run may go on; 1 after printing the collision.
int check_intermediate_names(const command_line& parsed, const file_set& inputs) {
  const run_options& options = parsed.options;
  for (const std::string& name : intermediate_names(options, parsed.input_names.size())) {
    if (output_is_an_input(name, inputs)) {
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
bool open_output(const std::string& name, const file_set& inputs, preset_answer answer,
                 pending_output& output) {
  if (output_is_an_input(name, inputs)) {
    to_console("\n-E- Output file %s is also an input file", name.c_str());
    return false;
  }
  struct stat existing {};
  if (::stat(name.c_str(), &existing) == 0) {
    const console_unfiltered question;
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

// The entry a palette PNG's tRNS makes fully transparent, when it makes
// exactly one so; else 0. Transparent borders then trim and key as users
// expect.
std::uint8_t only_transparent_entry(const bitmap& image) {
  const std::vector<std::uint8_t>& alpha = image.colors.alpha;
  const auto count = std::count(alpha.begin(), alpha.end(), std::uint8_t{0});
  if (count != 1) return 0;
  return static_cast<std::uint8_t>(std::find(alpha.begin(), alpha.end(), std::uint8_t{0}) - alpha.begin());
}

// Every input must have the first one's bit depth and, unless the user
// chooses to go on, its colour table. With -cluts and 4-bit frames the
// tables may differ: each frame goes to `cluts` instead, which decides the
// sheet's tables at the end; with 8-bit frames `cluts` is dropped after a
// warning. 0 when the pass completes.
int compare_color_tables(command_line& parsed, std::unique_ptr<clut_pass>& cluts) {
  const std::vector<std::string>& names = parsed.input_names;
  color_table_ptr reference;
  std::uint16_t reference_bits = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    to_both("\n  - Reading %s", names[k].c_str());
    // The pixels are not looked at here unless -cluts counts the colours
    // each frame uses: otherwise the colour table is all it reads.
    bitmap_ptr image = load_input(names[k], cluts ? read_part::whole : read_part::colour_table);
    if (!image) return 1;
    if (k == 0) {
      reference.reset(copy_color_info(*image));
      if (!reference) {
        to_both("-E- Could not allocate memory for color info");
        return 1;
      }
      reference_bits = image->bit_count;
      parsed.options.default_background_entry = only_transparent_entry(*image);
      if (cluts && reference_bits != 4) {
        to_both("\n-W- Ignoring '-cluts': the frames are not 4-bit");
        cluts.reset();
      }
      if (cluts) cluts->add(std::move(image));
      continue;
    }
    if (image->bit_count != reference_bits) {
      to_console("\n-E- Bitmaps have differing bit depths.  Cannot combine");
      to_console(" 4-bit and 8-bit bitmaps.");
      to_log("\n-E- Bitmaps have differing bit depths.  Cannot combine");
      to_log(" 4-bit and 8-bit bitmaps.");
      return 1;
    }
    if (cluts) {
      cluts->add(std::move(image));
      continue;
    }
    const std::uint32_t differing = first_color_difference(*image, reference.get());
    if (differing < color_count(image->bit_count)) to_both("  Entry #%d  ", static_cast<int>(differing));
    if (differing == color_count(image->bit_count) || parsed.options.ignore_colors) continue;
    {
      const console_unfiltered question;
      to_console("\n-E- Color tables are not the same:  %s %s", names[0].c_str(), names[k].c_str());
      to_console("\n    y uses the first table for every frame (pixels keep their indices)");
      to_console("\n    -pm merges the tables instead");
      to_console("\n");
      to_console("\nContinue anyway?");
      parsed.options.ignore_colors = answer_question(parsed.options.answer) == 'y';
    }
    to_log("\n-E- Color tables are not the same:  %s %s", names[0].c_str(), names[k].c_str());
    to_log("\n    y uses the first table for every frame (pixels keep their indices)");
    to_log("\n    -pm merges the tables instead");
    if (!parsed.options.ignore_colors) return 1;
    to_log("\n\n-I- Ignoring color tables");
  }
  if (cluts && !cluts->finish()) return 1;
  return 0;
}

// The preview's name: the output name with ".preview.png" for its extension.
std::string preview_name(const std::string& output_name) {
  return replace_extension(output_name, ".preview.png");
}

void preview_row(const void* picture, std::uint32_t y, std::uint8_t* rgb) {
  static_cast<const preview_source*>(picture)->row(y, rgb);
}

// Writes the preview of the finished sheet (-v#) to `stream`. 0 when
// written; 1 after the message.
int write_preview(const bitmap& sheet, const sheet_plan& plan, const run_options& options,
                  std::FILE* stream) {
  const std::string name = preview_name(options.output_name);
  to_both("\no Writing preview: %s", name.c_str());
  preview_palette colors;
  output_codec_of(plan.format).preview_colors(plan, colors);
  const preview_source picture(sheet, plan, colors,
                               static_cast<std::uint32_t>(options.preview_scale));
  const codec_status written =
      write_png_rgb(picture.width(), picture.height(), &picture, preview_row, stream);
  report_codec_failure(written);
  if (!written.ok()) return 1;
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
    to_both("\n-E- Error writing preview %s", name.c_str());
    return 1;
  }
  return 0;
}

// The sheet while pass 1 reads the frames: rows that take each frame at
// once, for a layout that places it at once; else the frames held for
// render_cells, each once (a frame identical to an earlier one is marked
// as its duplicate and not held).
struct sheet_in_making {
  sheet_rows rows;
  std::vector<bitmap_ptr> held;  // by input position; null for duplicates
  duplicate_finder duplicates;
  std::size_t merged = 0;
};

// Holds `image`, the frame at input position `frame.index`, for a layout
// that places frames once all are in; or marks the frame as the duplicate
// of an earlier one.
void hold_frame(const command_line& parsed, bitmap_ptr image, planned_frame& frame,
                sheet_in_making& making) {
  frame.duplicate_of = making.duplicates.find(*image, making.held, frame.color_table);
  if (frame.duplicate_of) {
    to_both("\n    * Same as %s: stored once", parsed.input_names[*frame.duplicate_of].c_str());
    ++making.merged;
    making.held.emplace_back();
    return;
  }
  to_both("\n    * Packing");
  making.duplicates.add(frame.index, *image, frame.color_table);
  making.held.push_back(std::move(image));
}

// The sheet's bits per pixel for a picture of `bits`: a sheet of several
// tables in a TIM file holds each frame's 4-bit entries (the record as
// assembled); in BMP and PNG files it is the 8-bit record of
// 16 * table + entry.
std::uint16_t sheet_bits(const clut_pass* cluts, std::uint16_t bits) {
  return cluts != nullptr && cluts->entries_only() ? 4 : bits;
}

// Pass 1: reads every input, runs its stages and writes the frame down in
// `plan`, where the layout gives it its cell; its pixels go into the rows
// at once when the layout places it at once, else they are held. The
// stages print through `out`. 0 when every frame is in.
int plan_frames(const command_line& parsed, const crop_rect& worst, palette_maker* colours,
                clut_pass* cluts, intermediate_files* intermediates, layout& strategy,
                sheet_in_making& making, sheet_plan& plan, reporter& out) {
  sheet_rows& rows = making.rows;
  const run_options& options = parsed.options;
  for (std::size_t k = 0; k < parsed.input_names.size(); ++k) {
    to_both("\n  - Reading %s...", parsed.input_names[k].c_str());
    bool without_table = false;
    planned_frame frame;
    bitmap_ptr image =
        load_for_sheet(parsed.input_names[k], k, colours, cluts, &without_table, &frame.bmp_header);
    if (!image) return 1;
    frame.index = k;
    if (colours != nullptr && without_table) frame.kind = frame_kind::rgba;
    frame.name = parsed.input_names[k];
    if (apply_stages(*image, static_cast<int>(k), options, worst, frame, intermediates, out) != 0)
      return 1;
    if (cluts != nullptr && options.output_named) {
      image = cluts->to_sheet(std::move(image), k, frame.background_entry);
      if (!image) return 1;
      frame.bmp_header.reset();  // the image is the table pass's own now
      frame.color_table = cluts->table_of(k);
    }
    if (k == 0) plan.bit_count = sheet_bits(cluts, image->bit_count);
    if (!options.output_named) {
      plan.frames.push_back(std::move(frame));
      continue;
    }
    if (!strategy.places_at_once()) {
      hold_frame(parsed, std::move(image), frame, making);
      strategy.add(frame);
      plan.frames.push_back(std::move(frame));
      continue;
    }
    to_both("\n    * Concatenating");
    if (strategy.add(frame)) {
      to_both(" (new row)");
      if (!rows.grow()) return 1;
    }
    const bool first_in_row = frame.column == 0;
    plan.frames.push_back(std::move(frame));
    if (first_in_row) {
      rows.adopt_last(std::move(image));
    } else if (rows.append_to_last(*image) != 0) {
      return 1;
    }
  }
  if (making.merged > 0) to_both("\n-I- %zu duplicate frames merged", making.merged);
  return 0;
}

// The sheet's own part of the plan, once its picture is complete: size,
// format, colour table(s), the animations (one per sequence), the preview's
// name, and what its format adds (0, or 1 after the format's message).
int plan_sheet(const command_line& parsed, bitmap& sheet, const clut_pass* cluts,
               sheet_plan& plan) {
  const run_options& options = parsed.options;
  const output_codec& codec = output_codec_of(options.format);
  plan.file = options.output_name;
  plan.format = options.format;
  plan.bit_count = sheet_bits(cluts, sheet.bit_count);
  if (cluts != nullptr) {
    plan.clut_tables = static_cast<std::uint32_t>(cluts->tables().size());
    plan.color_tables = cluts->tables();
  } else {
    plan.color_tables.assign(1, std::vector<color_entry>(
                                    sheet.colors.entries, sheet.colors.entries + color_count(sheet.bit_count)));
  }
  plan.stored_width = codec.stored_width(sheet.width, plan.bit_count);
  for (const command_line::sequence& q : parsed.sequences) {
    planned_animation animation{q.base, {}};
    for (std::size_t k = q.first; k < q.first + q.count; ++k) animation.frames.push_back(k);
    plan.animations.push_back(std::move(animation));
  }
  if (options.preview_scale != 0) {
    plan.preview = preview_name(options.output_name);
    plan.preview_scale = static_cast<std::uint32_t>(options.preview_scale);
  }
  return codec.complete_plan == nullptr ? 0 : codec.complete_plan(options, sheet, plan);
}

// Reads every input, runs its stages and lays it out into the sheet; then
// completes the plan and writes the sheet (and the preview) as it says.
// The stages print through `out`. 0 when the run completes.
int assemble(const command_line& parsed, const crop_rect& worst, palette_maker* colours,
             clut_pass* cluts, intermediate_files* intermediates, std::FILE* output,
             std::FILE* preview, sheet_plan& plan, reporter& out) {
  const run_options& options = parsed.options;
  to_both("\no Assembling final BMP");
  const std::unique_ptr<layout> strategy = make_layout(options);
  sheet_in_making making;
  if (!making.rows.grow()) return 1;
  if (plan_frames(parsed, worst, colours, cluts, intermediates, *strategy, making, plan, out) != 0)
    return 1;
  if (!options.output_named) return 0;
  if (!strategy->finish(plan, out)) return 1;
  bitmap_ptr rendered;
  if (!strategy->places_at_once()) {
    to_both("\no Packed %zu frames into %u x %u", plan.frames.size(), plan.width, plan.height);
    rendered = render_cells(plan, making.held);
    if (!rendered) return 1;
  } else if (making.rows.stack() != 0) {
    return 1;
  }
  bitmap& sheet = rendered ? *rendered : making.rows.row(0);
  if (plan_sheet(parsed, sheet, cluts, plan) != 0) return 1;
  const output_codec& codec = output_codec_of(options.format);
  to_both("\no Writing %s file: %s", codec.label, options.output_name.c_str());
  // A sheet the format cannot hold has been reported; the run failed.
  const codec_status written = codec.write(sheet, plan, output);
  report_codec_failure(written);
  if (!written.ok()) return 1;
  // The writers do not look at what the stream did; a sheet that did not
  // reach the disk (a full disk, say) must not end the run with success.
  if (std::fflush(output) != 0 || std::ferror(output) != 0) {
    to_both("\n-E- Error writing output file %s", options.output_name.c_str());
    return 1;
  }
  if (preview != nullptr && write_preview(sheet, plan, options, preview) != 0) return 1;
  return 0;
}

// Opens `name`, a file written beside the sheet (`kind` names it in the
// messages, capitalised first), unless it is one of the inputs. False
// after printing why it cannot be written.
bool open_beside(const file_set& inputs, const std::string& name, const char* kind,
                 const char* kind_in_sentence, pending_output& file) {
  if (output_is_an_input(name, inputs)) {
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
bool open_frame_table(const run_options& options, const file_set& inputs, pending_output& table) {
  return open_beside(inputs, frame_table_name(options.output_name, options.frame_table),
                     "Frame table", "frame table", table);
}

// Opens the preview's file beside the sheet, like the frame table's.
bool open_preview(const run_options& options, const file_set& inputs, pending_output& preview) {
  return open_beside(inputs, preview_name(options.output_name), "Preview", "preview", preview);
}

// The log is opened for writing before the inputs are read and is written
// as the run goes, beside the files the run replaces at its end: it must be
// none of them, nor a folder. 0 when it is not; 1 after printing the
// collision.
int check_log_name(const command_line& parsed, const file_set& inputs) {
  const run_options& options = parsed.options;
  const char* log = options.log_name.c_str();
  struct stat info {};
  if (::stat(log, &info) == 0 && S_ISDIR(info.st_mode)) {
    to_console("\n-E- Log file %s is a folder", log);
    return 1;
  }
  if (inputs.holds(options.log_name)) {
    to_console("\n-E- Log file %s is also an input file", log);
    return 1;
  }
  if (options.output_named) {
    const std::pair<std::string, const char*> beside[] = {
        {options.output_name, "the output file"},
        {options.frame_table != frame_table_format::none
             ? frame_table_name(options.output_name, options.frame_table)
             : std::string(),
         "the frame table file"},
        {options.preview_scale != 0 ? preview_name(options.output_name) : std::string(),
         "the preview file"},
    };
    for (const auto& [name, kind] : beside) {
      if (!name.empty() && same_file(name, options.log_name)) {
        to_console("\n-E- Log file %s is also %s", log, kind);
        return 1;
      }
    }
  }
  for (const std::string& name : intermediate_names(options, parsed.input_names.size())) {
    if (same_file(name, options.log_name)) {
      to_console("\n-E- Log file %s is also an intermediate file", log);
      return 1;
    }
  }
  return 0;
}

// A file the run writes beside the sheet or for a stage, as the messages
// call it.
struct written_file_name {
  std::string name;
  const char* kind;              // capitalised, at the start of a message
  const char* kind_in_sentence;  // within one
};

// The sheet, the files beside it and the intermediate files must each be a
// file of its own (by any name or link): one would end up written over
// another. The pairs with the log, and of an intermediate file with the
// sheet, are checked with the log and the intermediate files. 0 when none
// clashes; 1 after printing the first clash, naming both.
int check_written_files(const command_line& parsed) {
  const run_options& options = parsed.options;
  std::vector<written_file_name> names;
  if (options.output_named) {
    names.push_back({options.output_name, "Output", "output"});
    if (options.frame_table != frame_table_format::none)
      names.push_back({frame_table_name(options.output_name, options.frame_table), "Frame table", "frame table"});
    if (options.preview_scale != 0) names.push_back({preview_name(options.output_name), "Preview", "preview"});
  }
  for (const std::string& name : intermediate_names(options, parsed.input_names.size()))
    names.push_back({name, "Intermediate", "intermediate"});
  std::vector<file_identity> identities;
  for (const written_file_name& n : names) identities.push_back(identity_of(n.name));
  for (std::size_t k = 1; k < names.size(); ++k) {
    for (std::size_t j = 0; j < k; ++j) {
      if (!same_file(identities[k], identities[j])) continue;
      to_console("\n-E- %s file %s is also the %s file %s", names[k].kind, names[k].name.c_str(),
                 names[j].kind_in_sentence, names[j].name.c_str());
      return 1;
    }
  }
  return 0;
}

// The files the run writes beside its log: the sheet, and with it its
// frame table and preview, each under a temporary name until the run
// succeeds (destroyed in reverse order, after the log is closed).
struct run_outputs {
  pending_output sheet;
  pending_output table;
  pending_output preview;
  bool with_table = false;
  bool with_preview = false;
  std::string table_name;
};

// Every name the run writes, checked against the inputs and one another:
// 0 when none clashes; 1 after the message.
int check_names(const command_line& parsed, const file_set& inputs) {
  if (check_intermediate_names(parsed, inputs) != 0) return 1;
  if (check_log_name(parsed, inputs) != 0) return 1;
  return check_written_files(parsed);
}

// Opens the sheet, its frame table and its preview. False after the
// message.
bool open_outputs(const run_options& options, const file_set& inputs, run_outputs& outputs) {
  if (options.output_named && !open_output(options.output_name, inputs, options.answer, outputs.sheet))
    return false;
  // The frame table goes the sheet's way: written beside it under a
  // temporary name and put in place only together with it.
  outputs.with_table = options.output_named && options.frame_table != frame_table_format::none;
  if (outputs.with_table) outputs.table_name = frame_table_name(options.output_name, options.frame_table);
  if (outputs.with_table && !open_frame_table(options, inputs, outputs.table)) return false;
  // So does the preview.
  outputs.with_preview = options.output_named && options.preview_scale != 0;
  return !outputs.with_preview || open_preview(options, inputs, outputs.preview);
}

// Opens the log and writes its heading. False after the message.
bool open_log(const run_options& options) {
  log_file = std::fopen(options.log_name.c_str(), "w");
  if (log_file == nullptr) {
    to_console("\n-E- Could not open log file %s", options.log_name.c_str());
    return false;
  }
  to_log("\nBrinzel");
  to_log("\n\n");
  to_log("\no Comparing color tables...");
  return true;
}

// The colour-table pass. Colour mode: one palette made by the tool, every
// frame mapped to it (`colours`); with -cluts and -bpp4 one palette per
// table (`cluts`). Otherwise the frames' own tables are compared (and
// grouped with -cluts). 0 when the run may go on.
int colour_tables(command_line& parsed, std::unique_ptr<palette_maker>& colours,
                  std::unique_ptr<clut_pass>& cluts) {
  const run_options& options = parsed.options;
  if (options.cluts != 0) cluts = std::make_unique<clut_pass>(options);
  if (!wants_colour_mode(parsed)) {
    warn_unused_colour_options(options);
    return compare_color_tables(parsed, cluts);
  }
  if (cluts && (options.sheet_bits != 4 || options.palette_file_given)) {
    to_both("\n-W- Ignoring '-cluts': it needs a 4-bit sheet (-bpp4) and no palette file");
    cluts.reset();
  }
  return cluts ? cluts->make_tables(parsed, colour_settings_of(options)) : make_palette(parsed, colours);
}

// The sheet, its table, its preview and the intermediate files replace
// the old ones, complete, all together or none of them. 0 when they have.
int put_in_place(const run_options& options, run_outputs& outputs, intermediate_files* intermediates) {
  struct written_file {
    pending_output* file;
    const char* failure;  // the message, with the file's name
    std::string name;
  };
  std::vector<written_file> written;
  if (options.output_named)
    written.push_back({&outputs.sheet, "\n-E- Error writing output file %s", options.output_name});
  if (outputs.with_table)
    written.push_back({&outputs.table, "\n-E- Error writing frame table %s", outputs.table_name});
  if (outputs.with_preview)
    written.push_back({&outputs.preview, "\n-E- Error writing preview %s", preview_name(options.output_name)});
  std::vector<pending_output*> finished;
  for (const written_file& w : written) {
    if (!w.file->finish()) {
      to_both(w.failure, w.name.c_str());
      return 1;
    }
    finished.push_back(w.file);
  }
  if (intermediates) {
    const std::vector<pending_output*> waiting = intermediates->waiting();
    finished.insert(finished.end(), waiting.begin(), waiting.end());
  }
  const int failed = commit_together(finished);
  if (failed < 0) return 0;
  const auto position = static_cast<std::size_t>(failed);
  if (position < written.size())
    to_both(written[position].failure, written[position].name.c_str());
  else
    to_both("\n-E- Error writing intermediate file %s", intermediates->name_of(position - written.size()).c_str());
  return 1;
}

int run_passes(command_line& parsed) {
  const run_options& options = parsed.options;
  // Every name the run writes is checked against all inputs at once.
  std::vector<file_id> input_ids;
  for (const input_check& check : parsed.input_checks) input_ids.push_back(check.id);
  const file_set inputs(parsed.input_names, input_ids);
  if (check_names(parsed, inputs) != 0) return 1;
  // Every intermediate file may wait under its temporary name at once, each
  // to be removed should a signal end the run.
  std::unique_ptr<intermediate_files> intermediates;
  if (options.intermediate) {
    (void)reserve_removals(intermediate_names(options, parsed.input_names.size()).size());
    intermediates = std::make_unique<intermediate_files>();
  }
  run_outputs outputs;
  if (!open_outputs(options, inputs, outputs)) return 1;
  log_closer closes_log;
  if (!open_log(options)) return 1;
  std::unique_ptr<palette_maker> colours;
  std::unique_ptr<clut_pass> cluts;
  if (colour_tables(parsed, colours, cluts) != 0) return 1;
  // The stages print to the console and the log.
  run_reporter out;
  crop_rect worst{0, 0, 0, 0};
  if (options.crop && options.crop_worst &&
      find_worst_rect(options, parsed.input_names, worst, out, colours.get(), cluts.get()) != 0)
    return 1;
  sheet_plan plan;
  if (colours) plan.palette = planned_palette{colours->palette().source,
                                              static_cast<std::uint32_t>(colours->palette().colors.size())};
  if (cluts && cluts->colour_mode()) plan.palette = cluts->summary();
  if (assemble(parsed, worst, colours.get(), cluts.get(), intermediates.get(), outputs.sheet.stream(),
               outputs.preview.stream(), plan, out) != 0)
    return 1;
  if (outputs.with_table &&
      write_frame_table(plan, options.frame_table, outputs.table_name, outputs.table.stream()) != 0)
    return 1;
  return put_in_place(options, outputs, intermediates.get());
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
