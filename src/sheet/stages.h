// The image options: the worst-case crop pass and the per-image stages
// (conversion, cropping, resizing, each optionally followed by an
// intermediate file).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/report.h"
#include "cli/options.h"
#include "posix/pending_output.h"
#include "image/bitmap.h"
#include "ops/detect.h"
#include "sheet/plan.h"

namespace brinzel {

class clut_pass;
class palette_maker;

// Reads every input once more and merges their crop rectangles into
// `worst` (x1, y1 the unsigned minimum; x2, y2 the maximum), printing the
// pass's lines through `out`. 0 when done; 1 after an input could not be read or measured
// (the message is printed).
// In colour mode (`colours` set) each input is mapped to the sheet's
// palette first (with `cluts` in colour mode, to its table's palette).
[[nodiscard]] int find_worst_rect(const run_options& options,
                                  const std::vector<std::string>& input_names, crop_rect& worst,
                                  reporter& out, palette_maker* colours = nullptr,
                                  clut_pass* cluts = nullptr);

// The kinds of per-image stage, in the order they run.
enum class stage_kind { convert, crop, resize };

// The stages `options` selects, in the order they run.
[[nodiscard]] std::vector<stage_kind> selected_stages(const run_options& options);

// The intermediate files (conv####.bmp, crop####.bmp, resz####.bmp; ####
// the input's position from 0000, with more digits past 9999) a run with
// `options` writes, input by input and for each in stage order.
[[nodiscard]] std::vector<std::string> intermediate_names(const run_options& options,
                                                          std::size_t input_count);

// The intermediate files of a run, in the working directory. Each is
// written complete under a temporary name and closed; they wait there to be
// put in place with the run's other files (commit_together), and are
// removed, leaving the files of their names as they were, when the run
// fails or a signal ends it. One descriptor of the working directory serves
// them all.
class intermediate_files {
 public:
  intermediate_files();
  intermediate_files(const intermediate_files&) = delete;
  intermediate_files& operator=(const intermediate_files&) = delete;
  ~intermediate_files();

  // Writes `image` to the file `name` as a BMP file with the header values
  // `echo` (write_bitmap_file), announcing it through `out` before writing
  // or (`announce_after`) after. A file that cannot be made is a warning,
  // not an error; one the writer could not complete keeps its old contents.
  void write(const bitmap& image, const bmp_fields& echo, const std::string& name,
             bool announce_after, reporter& out);

  // The files waiting to be put in place, in the order written, and their
  // names.
  [[nodiscard]] std::vector<pending_output*> waiting();
  [[nodiscard]] const std::string& name_of(std::size_t position) const { return files_[position].name; }

 private:
  struct file {
    pending_output output;
    std::string name;
  };
  int directory_ = -1;
  std::deque<file> files_;
};

// Applies the stages that `options` selects to the image at `position` of
// the input list, in place and in the fixed order conversion, cropping,
// resizing. `worst` is the rectangle for -cw. `frame` receives what the
// plan keeps of it: its size as read, the rectangle the crop kept (the
// whole image without cropping) before any resizing, its size after every
// stage, and the entry the conversion keyed it on (-1: no conversion, or
// it found no background). With -i, the image after each stage goes to
// `intermediates`. Each stage's lines go through `out`. 0 when done; 1
// after a stage failed (its message printed); the caller then releases the
// image.
[[nodiscard]] int apply_stages(bitmap& image, int position, const run_options& options,
                               const crop_rect& worst, planned_frame& frame,
                               intermediate_files* intermediates, reporter& out);

// The resize targets for an image of `height` x `width`: the given targets
// clamped to the image (unsigned, so -1 means "as it is"), then adjusted to
// the image's proportions for -a- or -a+.
struct resize_targets {
  std::int32_t height;
  std::int32_t width;
};
[[nodiscard]] resize_targets compute_resize_targets(std::uint32_t height, std::uint32_t width,
                                                    const run_options& options);

}  // namespace brinzel
