#include "console/tim_sheet.h"

#include <algorithm>
#include <bitset>

#include "base/report.h"
#include "image/codec_messages.h"
#include "image/tim.h"

namespace brinzel::tim_sheet {

namespace {

constexpr std::uint32_t table_entries = 16;

// The plan's placement, or the defaults (read in place: a sheet of several
// tables carries their colours).
const tim_fields& placement(const sheet_plan& plan) {
  static const tim_fields defaults;
  return plan.tim ? *plan.tim : defaults;
}

// Marks in `used` every entry a pixel of `sheet` has: in a sheet of several
// tables entry 16 * t + e for a pixel e of a frame drawn with table t (the
// frame's extruded cell; a duplicate shares its cell), else the pixel.
void mark_used(const sheet_plan& plan, const bitmap& sheet,
               std::bitset<tim_fields::most_entries>& used) {
  if (plan.clut_tables == 0) {
    for (std::uint32_t y = 0; y < sheet.height; ++y)
      for (std::uint32_t x = 0; x < sheet.width; ++x) used[sheet.rows[y][x]] = true;
    return;
  }
  for (const planned_frame& frame : plan.frames) {
    if (frame.duplicate_of) continue;
    const plan_rect area = frame.extruded_cell();
    const std::size_t first = frame.color_table * table_entries;
    for (std::uint32_t y = area.y; y < area.y + area.height; ++y)
      for (std::uint32_t x = area.x; x < area.x + area.width; ++x)
        used[first + (sheet.rows[y][x] & 0x0F)] = true;
  }
}

}  // namespace

tim_fields placement_of(const sheet_plan& plan, std::uint32_t image_x, std::uint32_t image_y,
                        std::uint32_t clut_x, std::uint32_t clut_y, bool keep_black) {
  tim_fields place;
  place.image_x = image_x;
  place.image_y = image_y;
  place.clut_x = clut_x;
  place.clut_y = clut_y;
  place.keep_black = keep_black;
  place.clut_tables = plan.clut_tables;
  if (plan.clut_tables > 0)
    for (const std::vector<color_entry>& table : plan.color_tables)
      place.clut_colors.insert(place.clut_colors.end(), table.begin(), table.end());
  // Entry 0 of every table is its frames' background.
  for (std::uint32_t table = 0; table < std::max<std::uint32_t>(plan.clut_tables, 1); ++table)
    place.background[table * table_entries] = true;
  for (const planned_frame& frame : plan.frames)
    if (frame.background_entry >= 0)
      place.background[static_cast<std::size_t>(frame.background_entry)] = true;
  return place;
}

int check_placement(const sheet_plan& plan, const bitmap& sheet) {
  const codec_status placed = check_tim_placement(sheet, placement(plan));
  report_codec_failure(placed);
  if (!placed.ok()) return 1;
  for (const planned_frame& frame : plan.frames)
    if (!spot_of(plan, frame).fits)
      to_both("\n-W- Frame %s cannot be sampled within one texture page", frame.name.c_str());
  return 0;
}

std::vector<transparent_entry> transparent_entries(const sheet_plan& plan, const bitmap& sheet) {
  std::bitset<tim_fields::most_entries> used;
  mark_used(plan, sheet, used);
  const tim_fields& place = placement(plan);
  const bool several = plan.clut_tables > 0;
  std::vector<transparent_entry> entries;
  const std::uint32_t count =
      several ? plan.clut_tables * table_entries : color_count(sheet.bit_count);
  for (std::uint32_t entry = 0; entry < count; ++entry) {
    const color_entry& color = several ? place.clut_colors[entry] : sheet.colors.entries[entry];
    if (vram::written_value(color, place.keeps_black(entry)) == vram::transparent)
      entries.push_back({entry, used[entry]});
  }
  return entries;
}

vram::texture_spot spot_of(const sheet_plan& plan, const planned_frame& frame) {
  const tim_fields& place = placement(plan);
  return vram::spot_of(place.image_x, place.image_y, frame.cell.x, frame.cell.y, frame.cell.width,
                       frame.cell.height, plan.bit_count);
}

std::uint16_t clut_id(const sheet_plan& plan, std::size_t table) {
  const tim_fields& place = placement(plan);
  return vram::clut_id(place.clut_x, place.clut_y + static_cast<std::uint32_t>(table));
}

int complete_plan(const run_options& options, bitmap& sheet, sheet_plan& plan) {
  // In colour mode the tool knows which entry is transparent (entry 0, and
  // the conversion's backgrounds): every other colour stays visible, as
  // with -k.
  const bool keep_black = options.keep_black || plan.palette.has_value();
  if (options.placed || keep_black || plan.clut_tables > 0) {
    plan.tim = placement_of(plan, static_cast<std::uint32_t>(options.image_x),
                            static_cast<std::uint32_t>(options.image_y),
                            static_cast<std::uint32_t>(options.clut_x),
                            static_cast<std::uint32_t>(options.clut_y), keep_black);
    if (options.placed && check_placement(plan, sheet) != 0) return 1;
  }
  // The 0x0000 list scans every pixel of the sheet: only for a table.
  if (options.frame_table != frame_table_format::none)
    plan.transparent = transparent_entries(plan, sheet);
  return 0;
}

codec_status write(const bitmap& sheet, const sheet_plan& plan, std::FILE* stream) {
  return write_tim_file(sheet, placement(plan), stream);
}

void add_records(const sheet_plan& plan, table_records& records) {
  const tim_fields& place = placement(plan);
  const std::uint16_t id = clut_id(plan, 0);
  records.sheet.console = console_sheet_record{place.image_x, place.image_y, place.clut_x,
                                               place.clut_y,  id,            plan.transparent, {}};
  for (std::uint32_t table = 0; table < plan.clut_tables; ++table)
    records.sheet.console->cluts.push_back(
        clut_record{place.clut_x, place.clut_y + table, clut_id(plan, table)});
  for (std::size_t k = 0; k < records.frames.size(); ++k) {
    const planned_frame& frame = plan.frames[k];
    const vram::texture_spot spot = spot_of(plan, frame);
    records.frames[k].console = console_frame_record{
        spot.page_x, spot.page_y, spot.page, spot.u, spot.v, spot.fits, clut_id(plan, frame.color_table)};
  }
}

void preview_colors(const sheet_plan& plan, preview_palette& colors) {
  const tim_fields& place = placement(plan);
  // Several tables: entry e of table t is 16 * t + e, and each frame's
  // pixels are entries within its own table.
  colors.by_frame_table = plan.clut_tables > 0;
  std::uint32_t i = 0;
  for (const std::vector<color_entry>& table : plan.color_tables) {
    for (const color_entry& entry : table) {
      const std::uint16_t value = vram::written_value(entry, place.keeps_black(i));
      colors.transparent[i] = value == vram::transparent;
      colors.rgb[i][0] = vram::expand_channel(value & 0x1F);
      colors.rgb[i][1] = vram::expand_channel((value >> 5) & 0x1F);
      colors.rgb[i][2] = vram::expand_channel((value >> 10) & 0x1F);
      ++i;
    }
  }
}

}  // namespace brinzel::tim_sheet
