#include "sheet/frame_records.h"

#include "console/tim_sheet.h"

namespace brinzel {

namespace {

const char* format_name(output_format format) {
  switch (format) {
    case output_format::tim: return "tim";
    case output_format::png: return "png";
    case output_format::bmp: break;
  }
  return "bmp";
}

}  // namespace

table_records records_of(const sheet_plan& plan) {
  table_records table;
  sheet_record& sheet = table.sheet;
  sheet.file = plan.file;
  sheet.format = format_name(plan.format);
  sheet.width = plan.stored_width;
  sheet.height = plan.height;
  sheet.bits = plan.bit_count;
  sheet.colors = color_count(plan.bit_count);
  sheet.rows = plan.rows;
  const bool console = plan.format == output_format::tim;
  if (console) {
    const tim_fields place = plan.tim.value_or(tim_fields{});
    sheet.console = console_sheet_record{place.image_x, place.image_y, place.clut_x,
                                         place.clut_y,  tim_sheet::clut_id(plan), plan.transparent};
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
    if (console) {
      const vram::texture_spot spot = tim_sheet::spot_of(plan, f);
      r.console = console_frame_record{spot.page_x, spot.page_y, spot.page, spot.u,
                                       spot.v,      spot.fits,   tim_sheet::clut_id(plan)};
    }
    table.frames.push_back(std::move(r));
  }
  return table;
}

}  // namespace brinzel
