/*
 * Runs the per-image stages of a sheet build (tolerance conversion, cropping, resizing) in one
 * fixed order, and records in a planned_frame the source size, the area kept, the background entry
 * and the final size. stage_list ties each stage kind to its selecting test, intermediate prefix
 * and function; selected_stages, intermediate_names and apply_stages all walk it, and indexing it
 * by stage_kind relies on row k being kind k. find_worst_rect first reads every input for one crop
 * rectangle covering all of theirs, which crop_stage uses under crop_worst. intermediate_files
 * writes stage results under the directory opened at construction and keeps the fully written ones
 * as waiting outputs.
 */
#include "sheet/stages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "sheet/clut_pass.h"
#include "image/codec_messages.h"
#include "cli/files.h"
#include "image/bmp.h"
#include "sheet/formats.h"
#include "base/report.h"
#include "ops/convert.h"
#include "ops/crop.h"
#include "ops/resize.h"

namespace brinzel {

namespace {

// The intermediate file of a stage for the input at `position`: the
// stage's prefix and the position in four digits, more past 9999
// (conv0007.bmp, conv12345.bmp).
std::string intermediate_name(const char* prefix, std::size_t position) {
  char digits[24];
  // %04zu pads to four digits, so position 7 gives conv0007.bmp; 24 bytes hold any size_t.
  std::snprintf(digits, sizeof digits, "%04zu", position);
  return prefix + std::string(digits) + ".bmp";
}

void print_rect_bounds(const char* x1_y1_format, const char* y1_format, const char* x2_format,
                       const char* y2_format, const crop_rect& rect, reporter& out) {
  // Bounds are unsigned but shown as signed numbers.
  out.to_both(x1_y1_format, static_cast<int>(rect.x1));
  out.to_both(y1_format, static_cast<int>(rect.y1));
  out.to_both(x2_format, static_cast<int>(rect.x2));
  out.to_both(y2_format, static_cast<int>(rect.y2));
}

// Cuts the image to `rect`: a fast copy when memory allows, else in place.
// `frame` gets the kept area's top-left corner and size.
int crop_to(bitmap& image, const crop_rect& rect, planned_frame& frame, reporter& out) {
  // The kept offsets are taken before cutting, while width and height are still the uncropped
  // ones.
  const kept_area kept = normalise_rect(rect, image.width, image.height);
  // Fails only when both ways fail; crop_in_place is tried only after crop_bmp returns non-zero.
  if (crop_bmp(image, rect) != 0 && crop_in_place(image, rect, out) != 0) return 1;
  // The offsets are added to the 0,0 that apply_stages set, and the size is read back from the
  // cropped image itself.
  frame.kept.x += kept.left;
  frame.kept.y += kept.top;
  frame.kept.width = image.width;
  frame.kept.height = image.height;
  return 0;
}

int convert_stage(bitmap& image, const run_options& options, const crop_rect&,
                  planned_frame& frame, reporter& out) {
  out.to_both("\n    * Converting pixels to tolerance  ");
  // Only the returned background entry is kept; when conversion is not selected, the -1 set by
  // apply_stages stays.
  frame.background_entry = convert_tolerance(image, options.background_source(), options.tolerance,
                                             options.default_background_entry);
  return 0;
}

int crop_stage(bitmap& image, const run_options& options, const crop_rect& worst,
               planned_frame& frame, reporter& out) {
  out.to_both("\n    * Cropping:  ");
  // Under crop_worst, every image is cut to the one rectangle from find_worst_rect, printed on the
  // same line. Otherwise each image's own rectangle is found and printed on a new line.
  if (options.crop_worst) {
    print_rect_bounds("(%d,", "%d) ", "(%d,", "%d)", worst, out);
    return crop_to(image, worst, frame, out);
  }
  const crop_rect_ptr rect = get_crop_rect(image, options.background_source(), options.tolerance,
                                           options.crop_x, options.crop_y, out);
  // A null rectangle fails the stage, and apply_stages stops there.
  if (!rect) return 1;
  print_rect_bounds("\n      > (%d,", "%d) ", "(%d,", "%d)", *rect, out);
  return crop_to(image, *rect, frame, out);
}

int resize_stage(bitmap& image, const run_options& options, const crop_rect&, planned_frame&,
                 reporter& out) {
  out.to_both("\n    * Resizing ");
  if (options.aspect_min) out.to_both("(aspect ratio minimum) ");
  if (options.aspect_max) out.to_both("(aspect ratio maximum) ");
  // Targets come from the size before either resize. Height is resized first, then width, and each
  // call passes -1 for the side it leaves alone.
  const resize_targets targets = compute_resize_targets(image.height, image.width, options);
  if (options.height_given) {
    out.to_both("H=%d ", targets.height);
    if (resize_bmp(image, targets.height, -1) != 0) return 1;
  }
  if (options.width_given) {
    out.to_both("W=%d", targets.width);
    if (resize_bmp(image, -1, targets.width) != 0) return 1;
  }
  return 0;
}

// The per-image stages in the order they run, each with the options that
// select it and the prefix of its intermediate file.
struct stage {
  stage_kind kind;
  const char* prefix;
  bool announce_after;  // the resized image is announced after it is written, the others before
  bool (*selected)(const run_options& options);
  int (*apply)(bitmap& image, const run_options& options, const crop_rect& worst,
               planned_frame& frame, reporter& out);
};

// Row k is the stage of kind k.
constexpr stage stage_list[] = {
    {stage_kind::convert, "conv", false, [](const run_options& o) { return o.convert; }, convert_stage},
    {stage_kind::crop, "crop", false, [](const run_options& o) { return o.crop; }, crop_stage},
    {stage_kind::resize, "resz", true,
     [](const run_options& o) { return o.height_given || o.width_given; }, resize_stage},
};

}  // namespace

// O_PATH keeps a handle to the current directory only, and files are later opened relative to it.
// If the open fails, directory_ is negative and every write only warns.
intermediate_files::intermediate_files()
    : directory_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

intermediate_files::~intermediate_files() {
  files_.clear();  // their temporaries go while the directory is open
  if (directory_ >= 0) ::close(directory_);
}

void intermediate_files::write(const bitmap& image, const bmp_fields& echo, const std::string& name,
                               bool announce_after, reporter& out) {
  // The entry is added first and removed on any failure, so files_ holds only files that were
  // opened and written in full.
  file& f = files_.emplace_back();
  if (directory_ < 0 || !f.output.open(name, directory_)) {
    files_.pop_back();
    // This is only a warning: write returns nothing, and the stage goes on.
    out.to_both("\n-W- Could not open %s for writing intermediate BMP", name.c_str());
    return;
  }
  f.name = name;
  if (!announce_after) out.to_both("\n    * Writing intermediate file: %s", name.c_str());
  const codec_status written = write_bitmap_file(image, echo, f.output.stream());
  report_codec_failure(written);
  if (announce_after) out.to_both("\n    * Writing intermediate file: %s", name.c_str());
  // What went wrong has been said; the run goes on without this file.
  if (!written.ok() || !f.output.finish()) files_.pop_back();
}

std::vector<pending_output*> intermediate_files::waiting() {
  std::vector<pending_output*> outputs;
  outputs.reserve(files_.size());
  for (file& f : files_) outputs.push_back(&f.output);
  return outputs;
}

std::vector<stage_kind> selected_stages(const run_options& options) {
  std::vector<stage_kind> kinds;
  for (const stage& s : stage_list)
    if (s.selected(options)) kinds.push_back(s.kind);
  return kinds;
}

// Names come in input-major order: with convert and crop selected and two inputs, conv0000,
// crop0000, conv0001, crop0001. The list is empty when intermediate files are off.
std::vector<std::string> intermediate_names(const run_options& options, std::size_t input_count) {
  std::vector<std::string> names;
  if (!options.intermediate) return names;
  const std::vector<stage_kind> kinds = selected_stages(options);
  for (std::size_t k = 0; k < input_count; ++k)
    for (stage_kind kind : kinds)
      names.push_back(intermediate_name(stage_list[static_cast<int>(kind)].prefix, k));
  return names;
}

resize_targets compute_resize_targets(std::uint32_t height, std::uint32_t width,
                                      const run_options& options) {
  // Requests are first clamped to the image's sides, so a target is never raised here.
  resize_targets t{options.new_height, options.new_width};
  if (height < static_cast<std::uint32_t>(t.height)) t.height = static_cast<std::int32_t>(height);
  if (width < static_cast<std::uint32_t>(t.width)) t.width = static_cast<std::int32_t>(width);
  // An image without rows or columns has no proportions to keep.
  if (height == 0 || width == 0) return t;
  const float ratio = static_cast<float>(height) / static_cast<float>(width);
  // Quotients and products stay in double precision from the float ratio.
  auto width_for = [&](std::int32_t h) { return static_cast<double>(h) / static_cast<double>(ratio); };
  auto height_for = [&](std::int32_t w) { return static_cast<double>(w) * static_cast<double>(ratio); };
  auto rounded = [](double v) { return static_cast<std::int32_t>(round_half_down(v)); };
  // Example: height 100, width 50 (ratio 2), with 80 x 60 asked. Width clamps to 50. aspect_min
  // then cuts width to 80 / 2 = 40, giving 80 x 40. aspect_max instead raises height to 50 x 2 =
  // 100, giving 100 x 50.
  if (options.aspect_min) {
    if (t.width > width_for(t.height)) t.width = rounded(width_for(t.height));
    if (t.height > height_for(t.width)) t.height = rounded(height_for(t.width));
  } else if (options.aspect_max) {
    if (t.width < width_for(t.height)) t.width = rounded(width_for(t.height));
    if (t.height < height_for(t.width)) t.height = rounded(height_for(t.width));
  }
  return t;
}

int find_worst_rect(const run_options& options, const std::vector<std::string>& input_names,
                    crop_rect& worst, reporter& out, palette_maker* colours, clut_pass* cluts) {
  out.to_both("\no Determining worst-case cropping rectangle...");
  // Each input is loaded only to measure its crop rectangle; the first failed load or rectangle
  // returns 1.
  for (std::size_t k = 0; k < input_names.size(); ++k) {
    out.to_both("\n  - Reading %s:", input_names[k].c_str());
    const bitmap_ptr image = load_for_sheet(input_names[k], k, colours, cluts);
    if (!image) return 1;
    const crop_rect_ptr rect = get_crop_rect(*image, options.background_source(), options.tolerance,
                                             options.crop_x, options.crop_y, out);
    if (!rect) return 1;
    print_rect_bounds("\n      > Cropping rect: X1,Y1=%d,", "%d", "  X2,Y2=%d,", "%d", *rect, out);
    // The first input sets worst outright, since its value on entry is not used. Later inputs
    // widen it to the smallest rectangle containing them all.
    if (k == 0) {
      worst = *rect;
    } else {
      worst.x1 = std::min(worst.x1, rect->x1);
      worst.y1 = std::min(worst.y1, rect->y1);
      worst.x2 = std::max(worst.x2, rect->x2);
      worst.y2 = std::max(worst.y2, rect->y2);
    }
  }
  print_rect_bounds("\no Final cropping rectangle:  X1,Y1=%d,", "%d", "  X2,Y2=%d,", "%d", worst, out);
  return 0;
}

int apply_stages(bitmap& image, int position, const run_options& options, const crop_rect& worst,
                 planned_frame& frame, intermediate_files* intermediates, reporter& out) {
  // Every frame field is reset before any stage runs, so the frame depends only on this image;
  // kept starts as the whole image.
  frame.source_width = image.width;
  frame.source_height = image.height;
  frame.kept = {0, 0, image.width, image.height};
  frame.background_entry = -1;
  for (const stage& s : stage_list) {
    if (!s.selected(options)) continue;
    if (s.apply(image, options, worst, frame, out) != 0) return 1;
    // After each stage its result is written under the same name intermediate_names lists, using
    // the frame's BMP header fields or defaults. A failed write does not stop the stages.
    if (options.intermediate && intermediates != nullptr)
      intermediates->write(image, frame.bmp_header.value_or(bmp_fields{}),
                           intermediate_name(s.prefix, static_cast<std::size_t>(position)),
                           s.announce_after, out);
  }
  frame.width = image.width;
  frame.height = image.height;
  return 0;
}

}  // namespace brinzel
