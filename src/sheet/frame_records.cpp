#include "sheet/frame_records.h"

#include "sheet/formats.h"

namespace brinzel {

table_records records_of(const sheet_plan& plan) {
  table_records table;
  sheet_record& sheet = table.sheet;
  sheet.file = plan.file;
  sheet.format = output_codec_of(plan.format).name;
  sheet.width = plan.stored_width;
  sheet.height = plan.height;
  sheet.bits = plan.bit_count;
  sheet.colors = color_count(plan.bit_count);
  sheet.rows = plan.rows;
  sheet.cluts = plan.clut_tables;
  sheet.palette = plan.palette;
  sheet.packed = plan.packed;
  if (!plan.frames.empty()) {
    sheet.padding = plan.frames.front().padding;
    sheet.extrusion = plan.frames.front().extrusion;
  }
  for (const planned_frame& f : plan.frames) {
    frame_record r;
    r.index = f.index;
    r.file = f.name;
    r.x = f.cell.x;
    r.y = f.cell.y;
    r.w = f.cell.width;
    r.h = f.cell.height;
    r.row = f.row;
    r.column = f.column;
    r.trimmed = f.trimmed();
    r.resized = f.resized();
    r.source = f.kept;
    r.source_size_w = f.source_width;
    r.source_size_h = f.source_height;
    if (plan.clut_tables > 0) r.clut = static_cast<std::uint32_t>(f.color_table);
    r.duplicate_of = f.duplicate_of;
    if (f.duplicate_of) r.duplicate_of_file = plan.frames[*f.duplicate_of].name;
    table.frames.push_back(std::move(r));
  }
  const output_codec& codec = output_codec_of(plan.format);
  if (codec.add_records != nullptr) codec.add_records(plan, table);
  return table;
}

}  // namespace brinzel
