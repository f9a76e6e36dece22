// The frame table as JSON ("-m"), through nlohmann-json.
#include <nlohmann/json.hpp>

#include "sheet/frame_tables.h"

namespace brinzel {

namespace {

// A file name as JSON text: as it is when it is valid UTF-8; otherwise each
// byte is taken as the Latin-1 character of that code point, so that the
// name stays whole, and two names that differ stay different.
std::string json_name(const std::string& name) {
  try {
    (void)nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    return name;
  } catch (const nlohmann::json::type_error&) {
  }
  std::string text;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | byte >> 6);
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

}  // namespace

std::string json_frame_table(const table_records& records) {
  using json = nlohmann::ordered_json;
  const sheet_record& sheet = records.sheet;
  json table;
  table["sheet"] = {{"file", json_name(sheet.file)},   {"format", sheet.format}, {"width", sheet.width},
                    {"height", sheet.height}, {"bits", sheet.bits},     {"colors", sheet.colors},
                    {"rows", sheet.rows}};
  if (sheet.cluts > 0) table["sheet"]["cluts"] = sheet.cluts;
  if (sheet.palette)
    table["sheet"]["palette"] = {{"source", palette_source_name(sheet.palette->source)},
                                 {"colors", sheet.palette->colors}};
  if (sheet.packed) {
    table["sheet"]["packed"] = true;
    table["sheet"]["padding"] = sheet.padding;
    table["sheet"]["extrusion"] = sheet.extrusion;
  }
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
                    {"file", json_name(f.file)},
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
    if (f.duplicate_of) list.back()["duplicate_of"] = f.duplicate_of_file;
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
  return table.dump(2, ' ', false, json::error_handler_t::strict) + "\n";
}

}  // namespace brinzel
