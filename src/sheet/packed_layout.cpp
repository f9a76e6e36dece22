#include "sheet/packed_layout.h"

#include <vector>

#include "base/report.h"
#include "console/vram.h"

namespace brinzel {

namespace {

// The texture pages as the packer sees them: from the sheet's top-left
// corner, which lies `origin_x` units and `origin_y` rows into video memory.
pack::page_rule pages_of(const pack_options& o, std::uint16_t bit_count) {
  const std::uint32_t per_unit = vram::pixels_per_unit(bit_count);
  const std::uint32_t step = vram::page_x_step * per_unit;  // texels between page edges
  const std::uint64_t left = std::uint64_t{o.origin_x} * per_unit;
  pack::page_rule rule;
  rule.page = vram::page_texels;
  rule.step_x = step;
  rule.phase_x = static_cast<std::uint32_t>((step - left % step) % step);
  rule.phase_y = (vram::page_y_step - o.origin_y % vram::page_y_step) % vram::page_y_step;
  rule.lead = o.extrusion;
  rule.spill = o.extrusion + o.padding;
  return rule;
}

}  // namespace

pack_options pack_options_of(const run_options& options) {
  pack_options o;
  o.power_of_two = options.power_of_two;
  if (options.max_given) {
    o.max_width = static_cast<std::uint32_t>(options.max_width);
    o.max_height = static_cast<std::uint32_t>(options.max_height);
  }
  o.padding = static_cast<std::uint32_t>(options.padding);
  o.extrusion = static_cast<std::uint32_t>(options.extrusion);
  o.texture_pages = options.format == output_format::tim;
  o.origin_x = static_cast<std::uint32_t>(options.image_x);
  o.origin_y = static_cast<std::uint32_t>(options.image_y);
  return o;
}

bool packed_layout::finish(sheet_plan& plan) {
  const std::uint32_t margins = 2 * options_.extrusion + options_.padding;
  std::vector<pack::item_size> items;
  std::vector<std::size_t> frame_of;  // the frame each item is
  for (std::size_t k = 0; k < plan.frames.size(); ++k) {
    const planned_frame& frame = plan.frames[k];
    if (frame.duplicate_of) continue;
    items.push_back({frame.width + margins, frame.height + margins});
    frame_of.push_back(k);
  }
  pack::sheet_limits limits;
  limits.max_width = options_.max_width;
  limits.max_height = options_.max_height;
  limits.power_of_two = options_.power_of_two;
  limits.margin = options_.padding;
  if (options_.texture_pages) limits.pages = pages_of(options_, plan.bit_count);
  const pack::packing result = pack::pack_items(items, limits);
  if (!result.fits) {
    const planned_frame& first = plan.frames[frame_of[result.unplaced.front()]];
    if (options_.texture_pages &&
        (first.width > vram::page_texels || first.height > vram::page_texels))
      to_both("\n-E- Frame %s is larger than a texture page (%u x %u)", first.name.c_str(),
              vram::page_texels, vram::page_texels);
    else
      to_both("\n-E- Frame %s does not fit in a sheet of at most %u x %u", first.name.c_str(),
              options_.max_width, options_.max_height);
    return false;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    planned_frame& frame = plan.frames[frame_of[i]];
    frame.cell = {result.spots[i].x + options_.extrusion, result.spots[i].y + options_.extrusion,
                  frame.width, frame.height};
    frame.padding = options_.padding;
    frame.extrusion = options_.extrusion;
  }
  for (planned_frame& frame : plan.frames) {
    frame.row = 0;
    frame.column = 0;
    if (frame.duplicate_of) {
      frame.cell = plan.frames[*frame.duplicate_of].cell;
      frame.padding = options_.padding;
      frame.extrusion = options_.extrusion;
    }
  }
  plan.width = static_cast<std::uint32_t>(result.width);
  plan.height = static_cast<std::uint32_t>(result.height);
  plan.rows = 0;
  plan.packed = true;
  return true;
}

}  // namespace brinzel
