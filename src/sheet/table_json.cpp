// The frame table as JSON ("-m"), through nlohmann-json.
#include <nlohmann/json.hpp>

#include "sheet/frame_tables.h"

namespace brinzel {

std::string json_frame_table(const table_records& records) {
  using json = nlohmann::ordered_json;
  const sheet_record& sheet = records.sheet;
  json table;
  table["sheet"] = {{"file", sheet.file},   {"format", sheet.format}, {"width", sheet.width},
                    {"height", sheet.height}, {"bits", sheet.bits},     {"colors", sheet.colors},
                    {"rows", sheet.rows}};
  if (sheet.cluts > 0) table["sheet"]["cluts"] = sheet.cluts;
  if (sheet.palette)
    table["sheet"]["palette"] = {{"source", palette_source_name(sheet.palette->source)},
                                 {"colors", sheet.palette->colors}};
  if (sheet.console) {
    const console_sheet_record& c = *sheet.console;
    table["sheet"]["image"] = {{"x", c.image_x}, {"y", c.image_y}};
    table["sheet"]["clut"] = {{"x", c.clut_x}, {"y", c.clut_y}, {"id", c.clut_id}};
    json transparent = json::array();
    for (const auto& t : c.transparent) transparent.push_back({{"entry", t.entry}, {"used", t.used}});
    table["sheet"]["transparent"] = std::move(transparent);
    if (!c.cluts.empty()) {
      json cluts = json::array();
      for (const clut_record& t : c.cluts) cluts.push_back({{"x", t.x}, {"y", t.y}, {"id", t.id}});
      table["sheet"]["clut_rows"] = std::move(cluts);
    }
  }
  json list = json::array();
  for (const frame_record& f : records.frames) {
    list.push_back({{"index", f.index},
                    {"file", f.file},
                    {"x", f.x},
                    {"y", f.y},
                    {"w", f.w},
                    {"h", f.h},
                    {"row", f.row},
                    {"column", f.column},
                    {"trimmed", f.trimmed},
                    {"resized", f.resized},
                    {"source", {{"x", f.source.x}, {"y", f.source.y}, {"w", f.source.width}, {"h", f.source.height}}},
                    {"source_size", {{"w", f.source_size_w}, {"h", f.source_size_h}}}});
    if (f.clut) list.back()["clut"] = *f.clut;
    if (f.console) {
      const console_frame_record& c = *f.console;
      json& entry = list.back();
      entry["page"] = {{"x", c.page_x}, {"y", c.page_y}, {"number", c.page}};
      entry["u"] = c.u;
      entry["v"] = c.v;
      entry["in_page"] = c.in_page;
      entry["clut_id"] = c.clut_id;
    }
  }
  table["frames"] = std::move(list);
  return table.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace brinzel
