/*
 * Checks the per-image stage functions through their declarations. apply_stages runs on one small
 * drawn image under several option sets, and the planned_frame it fills is compared with the
 * expected sizes, kept rectangle and background entry. compute_resize_targets runs over a table of
 * image sizes and targets, and selected_stages and intermediate_names are checked for run order
 * and naming. Options are set directly on run_options, and each case runs under SCOPED_TRACE so a
 * failure names its case.
 */
#include "sheet/stages.h"

#include <gtest/gtest.h>

#include "support.h"

namespace brinzel {
namespace {

// What the stages write into the frame's plan: size as read, kept
// rectangle before resizing, size after every stage, conversion entry.
TEST(ApplyStages, TheFrameRecordsWhatEachStageKept) {
  std::vector<color_entry> palette = test::numbered_palette(16);
  palette[0] = {0, 0, 0, 0};
  palette[1] = {4, 4, 4, 0};  // within 8 of black
  // Five rows of six; the non-zero digits fill columns 2 to 4 of rows 1 and 2, which is the
  // rectangle {2, 1, 3, 2} the cropping cases expect to be kept.
  const std::vector<std::string> art = {"000000", "001230", "004560", "000000", "000000"};
  struct stages_case {
    const char* name;
    std::vector<const char*> flags;
    plan_rect kept;
    std::uint32_t width, height;
    int background_entry;
  };
  const stages_case cases[] = {
      {"no stage keeps the whole frame", {}, {0, 0, 6, 5}, 6, 5, -1},
      {"cropping keeps the drawn block", {"-ci", "-crb"}, {2, 1, 3, 2}, 3, 2, -1},
      {"resizing after the crop keeps the crop's rectangle", {"-ci", "-crb", "-w"}, {2, 1, 3, 2}, 2, 2, -1},
      {"conversion notes its entry", {"-tc"}, {0, 0, 6, 5}, 6, 5, 0},
  };
  for (const stages_case& c : cases) {
    SCOPED_TRACE(c.name);
    run_options options;
    // Each flag is copied into a std::string so that == compares the text; between two const char*
    // it would compare pointers.
    for (const std::string flag : c.flags) {
      if (flag == "-ci") options.crop = options.crop_each = true;
      if (flag == "-crb") options.crop_black = true;
      if (flag == "-tc") options.convert = true;
      // The width target of 2 applies after the crop, so the 3 x 2 block becomes 2 x 2; no height
      // target is set, and the expected height stays 2.
      if (flag == "-w") {
        options.width_given = true;
        options.new_width = 2;
      }
    }
    // Set for every case, even those that neither crop nor convert.
    options.tolerance = 8;
    bitmap_ptr image = test::make_bitmap(4, art, palette);
    planned_frame frame;
    test::kept_report out;
    // No case selects -cw, the option `worst` serves, nor -i, so no intermediates object is
    // passed.
    ASSERT_EQ(apply_stages(*image, 0, options, crop_rect{0, 0, 0, 0}, frame, nullptr, out), 0);
    EXPECT_EQ(frame.source_width, 6u);
    EXPECT_EQ(frame.source_height, 5u);
    EXPECT_EQ(frame.kept, c.kept);
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
    // The stages work in place, so the frame's recorded width must match the image itself
    // afterwards.
    EXPECT_EQ(frame.width, image->width);
    EXPECT_EQ(frame.background_entry, c.background_entry);
  }
}

TEST(ResizeTargets, ClampingAndAspectRules) {
  struct targets_case {
    const char* name;
    std::uint32_t height, width;  // the image
    std::int32_t new_height, new_width;
    bool aspect_min, aspect_max;
    std::int32_t height_target, width_target;
  };
  const targets_case cases[] = {
      {"targets not given take the image's size", 100, 200, -1, -1, false, false, 100, 200},
      {"a target above the size is clamped", 30, 20, 40, 25, false, false, 30, 20},
      {"-a- shrinks the height", 100, 200, 40, 60, true, false, 30, 60},
      {"-a+ raises the width", 100, 200, 40, 60, false, true, 40, 80},
      {"-a+ raises the height no further than the image", 100, 200, 50, -1, false, true, 100, 200},
      {"-a- with the height alone", 100, 200, 50, -1, true, false, 50, 100},
      {"an exact half rounds down (7.5 -> 7)", 10, 4, 10, 3, true, false, 7, 3},
      {"-a+ raises a width target of 1", 3, 2, 3, 1, false, true, 3, 2},
      // r = 10/3 in single precision is 3.33333325, so 3 x r = 9.99999976
      // is below 10 and is rounded back up to 10.
      {"the product with the float ratio rounds up", 10, 3, 10, 3, true, false, 10, 3},
      {"an image without rows keeps its targets", 0, 5, 3, 3, true, false, 0, 3},
  };
  // Traced for "-a- shrinks the height": the image is twice as wide as high, so a width of 60
  // matches a height of 30, which is below the 40 asked and replaces it; -a+ instead raises the
  // width to 40 x 2 = 80.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_options options;
    options.new_height = c.new_height;
    options.new_width = c.new_width;
    options.aspect_min = c.aspect_min;
    options.aspect_max = c.aspect_max;
    const resize_targets t = compute_resize_targets(c.height, c.width, options);
    EXPECT_EQ(t.height, c.height_target);
    EXPECT_EQ(t.width, c.width_target);
  }
}

TEST(StageList, StagesAndIntermediateNamesComeInRunOrder) {
  run_options options;
  options.width_given = true;
  options.crop = true;
  options.convert = true;
  EXPECT_EQ(selected_stages(options),
            (std::vector<stage_kind>{stage_kind::convert, stage_kind::crop, stage_kind::resize}));
  // Without the intermediate option no names are produced, whatever stages are selected.
  EXPECT_TRUE(intermediate_names(options, 2).empty());  // only with -i
  options.intermediate = true;
  EXPECT_EQ(intermediate_names(options, 2),
            (std::vector<std::string>{"conv0000.bmp", "crop0000.bmp", "resz0000.bmp", "conv0001.bmp",
                                      "crop0001.bmp", "resz0001.bmp"}));
  options.convert = false;
  options.width_given = false;
  options.height_given = true;
  EXPECT_EQ(selected_stages(options), (std::vector<stage_kind>{stage_kind::crop, stage_kind::resize}));
  EXPECT_EQ(intermediate_names(options, 1), (std::vector<std::string>{"crop0000.bmp", "resz0000.bmp"}));
  // Past 9999 the position takes more digits: every input has files of its own.
  options.height_given = false;
  // With cropping as the only stage, each of the 10001 inputs gets exactly one name.
  const std::vector<std::string> names = intermediate_names(options, 10001);
  ASSERT_EQ(names.size(), 10001u);
  EXPECT_EQ(names[9999], "crop9999.bmp");
  EXPECT_EQ(names[10000], "crop10000.bmp");
}

}  // namespace
}  // namespace brinzel
