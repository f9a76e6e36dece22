// The frame table as JSON in the layout web game engines load, through
// nlohmann-json's ordered objects (keys stay in the order written): the
// frames keyed by name ("-m") or listed ("-ma"), the animations, and meta.
#include <nlohmann/json.hpp>

#include "sheet/frame_tables.h"

namespace brinzel {

namespace {

using json = nlohmann::ordered_json;

// Every rectangle is written with the keys x, y, w, h in that order, which the ordered object
// keeps.
json rectangle(const plan_rect& r) { return {{"x", r.x}, {"y", r.y}, {"w", r.width}, {"h", r.height}}; }

json size_of(std::uint64_t w, std::uint32_t h) { return {{"w", w}, {"h", h}}; }

// A frame's record: the keys engines read, then brinzel's own.
json frame_json(const frame_record& f) {
  json record;
  // frame is the rectangle on the sheet; spriteSourceSize and sourceSize place it within its
  // untrimmed picture, and rotated is false for every frame.
  record["frame"] = rectangle({f.x, f.y, f.w, f.h});
  record["rotated"] = false;
  record["trimmed"] = f.shown_trimmed;
  record["spriteSourceSize"] = rectangle(f.in_untrimmed);
  record["sourceSize"] = size_of(f.untrimmed_w, f.untrimmed_h);
  record["index"] = f.index;
  record["row"] = f.row;
  record["column"] = f.column;
  record["resized"] = f.resized;
  record["source"] = rectangle(f.source);
  record["source_size"] = size_of(f.source_size_w, f.source_size_h);
  if (f.clut) record["clut"] = *f.clut;
  // A duplicate names the frame it repeats by that frame's key, the same text that keys the frames
  // object or fills the filename fields.
  if (f.duplicate_of) record["duplicate_of"] = f.duplicate_of_key;
  if (f.console) {
    const console_frame_record& c = *f.console;
    record["page"] = {{"x", c.page_x}, {"y", c.page_y}, {"number", c.page}};
    record["u"] = c.u;
    record["v"] = c.v;
    record["in_page"] = c.in_page;
    record["clut_id"] = c.clut_id;
  }
  return record;
}

json meta_json(const sheet_record& sheet) {
  json meta;
  meta["app"] = "brinzel";
  meta["version"] = sheet.version;
  meta["image"] = sheet.image;
  if (!sheet.preview.empty()) {
    meta["preview"] = sheet.preview;
    meta["preview_scale"] = sheet.preview_scale;
  }
  // Any bit depth other than 4 is reported as I8.
  meta["format"] = sheet.bits == 4 ? "I4" : "I8";
  meta["size"] = size_of(sheet.width, sheet.height);
  meta["scale"] = "1";
  meta["file_format"] = sheet.format;
  meta["bits"] = sheet.bits;
  meta["colors"] = sheet.colors;
  meta["rows"] = sheet.rows;
  if (sheet.cluts > 0) meta["cluts"] = sheet.cluts;
  if (sheet.palette)
    meta["palette"] = {{"source", palette_source_name(sheet.palette->source)},
                       {"colors", sheet.palette->colors}};
  if (sheet.packed) {
    meta["packed"] = true;
    meta["padding"] = sheet.padding;
    meta["extrusion"] = sheet.extrusion;
  }
  if (sheet.console) {
    const console_sheet_record& c = *sheet.console;
    meta["image_position"] = {{"x", c.image_x}, {"y", c.image_y}};
    meta["clut"] = {{"x", c.clut_x}, {"y", c.clut_y}, {"id", c.clut_id}};
    // A sheet of several tables names each entry by its table and its
    // entry within it.
    json transparent = json::array();
    for (const auto& t : c.transparent) {
      // With several tables the entry number splits by 16 into table and entry: entry 37 is table
      // 2, entry 5.
      if (sheet.cluts > 0)
        transparent.push_back({{"clut", t.entry / 16}, {"entry", t.entry % 16}, {"used", t.used}});
      else
        transparent.push_back({{"entry", t.entry}, {"used", t.used}});
    }
    meta["transparent"] = std::move(transparent);
    if (!c.cluts.empty()) {
      json rows = json::array();
      for (const clut_record& t : c.cluts) rows.push_back({{"x", t.x}, {"y", t.y}, {"id", t.id}});
      meta["clut_rows"] = std::move(rows);
    }
  }
  return meta;
}

// Shared by both layouts: only the frames value differs, and animations and meta follow it in that
// order.
std::string table_json(const table_records& records, json frames) {
  json table;
  table["frames"] = std::move(frames);
  json animations = json::object();
  // Assigning through operator[] means a repeated animation name keeps its first position but
  // holds the last keys.
  for (const animation_record& a : records.animations) animations[a.name] = a.keys;
  table["animations"] = std::move(animations);
  table["meta"] = meta_json(records.sheet);
  // Every name is text already (text_name): nothing is left to replace.
  return table.dump(2, ' ', false, json::error_handler_t::strict) + "\n";
}

}  // namespace

std::string json_hash_frame_table(const table_records& records) {
  json frames = json::object();
  // Keyed by f.key; two frames with the same key would leave only the later record.
  for (const frame_record& f : records.frames) frames[f.key] = frame_json(f);
  return table_json(records, std::move(frames));
}

std::string json_array_frame_table(const table_records& records) {
  json frames = json::array();
  for (const frame_record& f : records.frames) {
    // filename is inserted first and update appends the frame's keys after it, so filename leads
    // every entry.
    json entry = {{"filename", f.key}};
    entry.update(frame_json(f));
    frames.push_back(std::move(entry));
  }
  return table_json(records, std::move(frames));
}

}  // namespace brinzel
