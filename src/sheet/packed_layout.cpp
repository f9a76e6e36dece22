#include "sheet/packed_layout.h"

#include <vector>

#include "base/report.h"
#include "console/vram.h"
#include "sheet/formats.h"

namespace brinzel {

namespace {

// -pad# and -ext#, as the packer counts them.
std::uint32_t padding_of(const run_options& o) { return static_cast<std::uint32_t>(o.padding); }
std::uint32_t extrusion_of(const run_options& o) { return static_cast<std::uint32_t>(o.extrusion); }

// The largest sheet: -maxW,H, else as large as the packer goes.
std::uint32_t max_width_of(const run_options& o) {
  return o.max_given ? static_cast<std::uint32_t>(o.max_width) : pack::largest_side;
}
std::uint32_t max_height_of(const run_options& o) {
  return o.max_given ? static_cast<std::uint32_t>(o.max_height) : pack::largest_side;
}

// A console sheet keeps every frame within a texture page.
bool texture_pages(const run_options& o) { return output_codec_of(o.format).console_texture; }

// The texture pages as the packer sees them: from the sheet's top-left
// corner, which lies -org's x units and y rows into video memory; the
// sheet's bit depth gives the texels per unit.
pack::page_rule pages_of(const run_options& o, std::uint16_t bit_count) {
  const std::uint32_t per_unit = vram::pixels_per_unit(bit_count);
  const std::uint32_t step = vram::page_x_step * per_unit;  // texels between page edges
  const std::uint64_t left = std::uint64_t{static_cast<std::uint32_t>(o.image_x)} * per_unit;
  const auto origin_y = static_cast<std::uint32_t>(o.image_y);
  pack::page_rule rule;
  rule.page = vram::page_texels;
  rule.step_x = step;
  rule.phase_x = static_cast<std::uint32_t>((step - left % step) % step);
  rule.phase_y = (vram::page_y_step - origin_y % vram::page_y_step) % vram::page_y_step;
  rule.lead = extrusion_of(o);
  rule.spill = extrusion_of(o) + padding_of(o);
  return rule;
}

}  // namespace

bool packed_layout::finish(sheet_plan& plan, reporter& out) {
  const std::uint32_t padding = padding_of(options_);
  const std::uint32_t extrusion = extrusion_of(options_);
  const std::uint32_t margins = 2 * extrusion + padding;
  std::vector<pack::item_size> items;
  std::vector<std::size_t> frame_of;  // the frame each item is
  for (std::size_t k = 0; k < plan.frames.size(); ++k) {
    const planned_frame& frame = plan.frames[k];
    if (frame.duplicate_of) continue;
    items.push_back({frame.width + margins, frame.height + margins});
    frame_of.push_back(k);
  }
  pack::sheet_limits limits;
  limits.max_width = max_width_of(options_);
  limits.max_height = max_height_of(options_);
  limits.power_of_two = options_.power_of_two;
  limits.margin = padding;
  if (texture_pages(options_)) limits.pages = pages_of(options_, plan.bit_count);
  const pack::packing result = pack::pack_items(items, limits);
  if (!result.fits) {
    const planned_frame& first = plan.frames[frame_of[result.unplaced.front()]];
    if (texture_pages(options_) &&
        (first.width > vram::page_texels || first.height > vram::page_texels))
      out.to_both("\n-E- Frame %s is larger than a texture page (%u x %u)", first.name.c_str(),
              vram::page_texels, vram::page_texels);
    else
      out.to_both("\n-E- Frame %s does not fit in a sheet of at most %u x %u", first.name.c_str(),
              max_width_of(options_), max_height_of(options_));
    return false;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    planned_frame& frame = plan.frames[frame_of[i]];
    frame.cell = {result.spots[i].x + extrusion, result.spots[i].y + extrusion, frame.width,
                  frame.height};
    frame.padding = padding;
    frame.extrusion = extrusion;
  }
  for (planned_frame& frame : plan.frames) {
    frame.row = 0;
    frame.column = 0;
    if (frame.duplicate_of) {
      frame.cell = plan.frames[*frame.duplicate_of].cell;
      frame.padding = padding;
      frame.extrusion = extrusion;
    }
  }
  plan.width = static_cast<std::uint32_t>(result.width);
  plan.height = static_cast<std::uint32_t>(result.height);
  plan.rows = 0;
  plan.packed = true;
  return true;
}

}  // namespace brinzel
