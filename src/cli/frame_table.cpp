#include "cli/frame_table.h"

#include <cctype>
#include <set>
#include <nlohmann/json.hpp>

#include "base/report.h"
#include "image/bitmap.h"
#include "image/vram.h"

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

// Where a frame's cell is sampled from on the console.
vram::texture_spot spot_of(const tim_sheet_entry& tim, const sheet_entry& sheet, const frame_entry& f) {
  return vram::spot_of(tim.image_x, tim.image_y, f.x, f.y, f.width, f.height, sheet.bit_count);
}

// The last component of a path: the sheet's name as seen from its table,
// which lies in the same folder.
std::string file_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each frame's key: its input name, and for a name given again name#2,
// name#3, ... (the first number that is neither an input name nor a key
// already), so that every frame can be looked up by its key.
std::vector<std::string> frame_keys(const std::vector<frame_entry>& frames) {
  std::set<std::string> names;
  for (const frame_entry& f : frames) names.insert(f.file);
  std::set<std::string> taken;
  std::vector<std::string> keys;
  for (const frame_entry& f : frames) {
    std::string key = f.file;
    for (std::size_t n = 2; taken.count(key) != 0 || (key != f.file && names.count(key) != 0); ++n)
      key = f.file + "#" + std::to_string(n);
    taken.insert(key);
    keys.push_back(key);
  }
  return keys;
}

using json = nlohmann::ordered_json;

json rectangle(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  return {{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

json size_of(std::uint64_t w, std::uint32_t h) { return {{"w", w}, {"h", h}}; }

// One frame's record: the keys engines read, then brinzel's own. A resized
// frame has no untrimmed size in the sheet's pixels: the engines' keys
// then describe it as a whole frame of its size in the sheet.
json frame_record(const sheet_entry& sheet, const frame_entry& f, std::size_t index) {
  const bool resized = f.width != f.source_width || f.height != f.source_height;
  const bool cut = f.source_width != f.original_width || f.source_height != f.original_height;
  json record;
  record["frame"] = rectangle(f.x, f.y, f.width, f.height);
  record["rotated"] = false;
  record["trimmed"] = cut && !resized;
  record["spriteSourceSize"] = resized ? rectangle(0, 0, f.width, f.height)
                                       : rectangle(f.source_x, f.source_y, f.width, f.height);
  record["sourceSize"] = resized ? size_of(f.width, f.height)
                                 : size_of(f.original_width, f.original_height);
  record["index"] = index;
  record["row"] = f.row;
  record["column"] = f.column;
  record["resized"] = resized;
  record["source"] = rectangle(f.source_x, f.source_y, f.source_width, f.source_height);
  record["source_size"] = size_of(f.original_width, f.original_height);
  if (sheet.tim) {
    const vram::texture_spot spot = spot_of(*sheet.tim, sheet, f);
    record["page"] = {{"x", spot.page_x}, {"y", spot.page_y}, {"number", spot.page}};
    record["u"] = spot.u;
    record["v"] = spot.v;
    record["in_page"] = spot.fits;
    record["clut_id"] = vram::clut_id(sheet.tim->clut_x, sheet.tim->clut_y);
  }
  return record;
}

// The animations, each named after its sequence's base, as the frames'
// keys in order; a base used again is named base#2, base#3, ...
json animations_of(const sheet_entry& sheet, const std::vector<std::string>& keys) {
  json animations = json::object();
  for (const animation_entry& a : sheet.animations) {
    std::string name = a.name;
    for (std::size_t n = 2; animations.contains(name); ++n) name = a.name + "#" + std::to_string(n);
    json list = json::array();
    for (const std::size_t k : a.frames) list.push_back(keys[k]);
    animations[name] = std::move(list);
  }
  return animations;
}

json meta_of(const sheet_entry& sheet) {
  json meta;
  meta["app"] = "brinzel";
  meta["version"] = BRINZEL_VERSION;
  meta["image"] = file_part(sheet.file);
  if (!sheet.preview.empty()) {
    meta["preview"] = file_part(sheet.preview);
    meta["preview_scale"] = sheet.preview_scale;
  }
  meta["format"] = sheet.bit_count == 4 ? "I4" : "I8";
  meta["size"] = size_of(sheet.width, sheet.height);
  meta["scale"] = "1";
  meta["file_format"] = format_name(sheet.format);
  meta["bits"] = sheet.bit_count;
  meta["colors"] = color_count(sheet.bit_count);
  meta["rows"] = sheet.rows;
  if (sheet.tim) {
    const tim_sheet_entry& tim = *sheet.tim;
    meta["image_position"] = {{"x", tim.image_x}, {"y", tim.image_y}};
    meta["clut"] = {{"x", tim.clut_x}, {"y", tim.clut_y}, {"id", vram::clut_id(tim.clut_x, tim.clut_y)}};
    json transparent = json::array();
    for (const auto& t : tim.transparent) transparent.push_back({{"entry", t.entry}, {"used", t.used}});
    meta["transparent"] = std::move(transparent);
  }
  return meta;
}

// The table in the layout web engines load: frames keyed by name (hash)
// or listed with a "filename" key (array), the animations, and meta.
std::string make_json(const sheet_entry& sheet, const std::vector<frame_entry>& frames, bool listed) {
  const std::vector<std::string> keys = frame_keys(frames);
  json table;
  json list = listed ? json::array() : json::object();
  for (std::size_t k = 0; k < frames.size(); ++k) {
    json record = frame_record(sheet, frames[k], k);
    if (listed) {
      json entry = {{"filename", keys[k]}};
      entry.update(record);
      list.push_back(std::move(entry));
    } else {
      list[keys[k]] = std::move(record);
    }
  }
  table["frames"] = std::move(list);
  table["animations"] = animations_of(sheet, keys);
  table["meta"] = meta_of(sheet);
  return table.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// A C string literal of `text`: letters, digits and a few harmless marks as
// they are, every other byte as a three-digit octal escape (which also
// keeps quotes, backslashes and trigraphs out).
std::string c_string(const std::string& text) {
  std::string literal = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || byte == '.' || byte == '_' || byte == '-' || byte == '+' ||
        byte == '/' || byte == ' ') {
      literal += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      literal += escape;
    }
  }
  return literal + "\"";
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string make_header(const sheet_entry& sheet, const std::vector<frame_entry>& frames) {
  const std::string id = frame_table_identifier(sheet.file);
  const std::string macro = upper(id);
  std::string text;
  text += "/* Frame table of " + c_string(sheet.file) + " (" + format_name(sheet.format) +
          "), written by brinzel. */\n";
  text += "#ifndef " + macro + "_FRAMES_H\n#define " + macro + "_FRAMES_H\n\n";
  const auto define = [&](const char* name, std::uint64_t value) {
    text += "#define " + macro + name + " " + std::to_string(value) + "u\n";
  };
  define("_SHEET_WIDTH", sheet.width);
  define("_SHEET_HEIGHT", sheet.height);
  define("_SHEET_BITS", sheet.bit_count);
  define("_SHEET_COLORS", color_count(sheet.bit_count));
  define("_SHEET_ROWS", sheet.rows);
  if (sheet.tim) {
    const tim_sheet_entry& tim = *sheet.tim;
    define("_IMAGE_X", tim.image_x);
    define("_IMAGE_Y", tim.image_y);
    define("_CLUT_X", tim.clut_x);
    define("_CLUT_Y", tim.clut_y);
    define("_CLUT_ID", vram::clut_id(tim.clut_x, tim.clut_y));
    text += "#define " + macro + "_TRANSPARENT_COUNT " + std::to_string(tim.transparent.size()) + "\n";
  }
  text += "#define " + macro + "_FRAME_COUNT " + std::to_string(frames.size()) + "\n\n";
  if (sheet.tim && !sheet.tim->transparent.empty()) {
    text += "struct " + id + "_transparent_entry {\n  unsigned long entry;\n  int used;\n};\n\n";
    text += "static const struct " + id + "_transparent_entry " + id + "_transparent[" + macro +
            "_TRANSPARENT_COUNT] = {\n";
    for (const auto& t : sheet.tim->transparent)
      text += "  {" + std::to_string(t.entry) + "u, " + (t.used ? "1" : "0") + "},\n";
    text += "};\n\n";
  }
  text += "struct " + id + "_frame {\n";
  text += "  const char *file;\n";
  text += "  unsigned long x, y, w, h;\n";
  text += "  unsigned long row, column;\n";
  text += "  unsigned long source_x, source_y, source_w, source_h;\n";
  text += "  unsigned long source_size_w, source_size_h;\n";
  if (sheet.tim) text += "  unsigned long page_x, page_y, page, u, v, in_page, clut_id;\n";
  text += "};\n\n";
  text += "static const struct " + id + "_frame " + id + "_frames[" + macro + "_FRAME_COUNT] = {\n";
  for (const frame_entry& f : frames) {
    const std::uint32_t numbers[] = {f.x,        f.y,           f.width,         f.height,
                                     f.row,      f.column,      f.source_x,      f.source_y,
                                     f.source_width, f.source_height, f.original_width,
                                     f.original_height};
    text += "  {" + c_string(f.file);
    for (const std::uint32_t n : numbers) text += ", " + std::to_string(n) + "u";
    if (sheet.tim) {
      const vram::texture_spot spot = spot_of(*sheet.tim, sheet, f);
      const std::uint32_t console[] = {spot.page_x, spot.page_y, spot.page, spot.u, spot.v,
                                       spot.fits ? 1u : 0u,
                                       vram::clut_id(sheet.tim->clut_x, sheet.tim->clut_y)};
      for (const std::uint32_t n : console) text += ", " + std::to_string(n) + "u";
    }
    text += "},\n";
  }
  text += "};\n\n#endif\n";
  return text;
}

}  // namespace

std::string frame_table_name(const std::string& output_name, frame_table_format format) {
  // Every output name ends in a four-character extension.
  const std::string stem = output_name.substr(0, output_name.size() - 4);
  return stem + (format == frame_table_format::c_header ? ".h" : ".json");
}

std::string frame_table_identifier(const std::string& output_name) {
  const std::string stem = output_name.substr(0, output_name.size() - 4);
  std::string id;
  for (const char c : stem) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = byte < 128 && std::isalnum(byte) != 0;
    id += plain ? static_cast<char>(std::tolower(byte)) : '_';
  }
  if (id.empty() || id[0] == '_' || (id[0] >= '0' && id[0] <= '9')) id = "sheet_" + id;
  return id;
}

int write_frame_table(const sheet_entry& sheet, const std::vector<frame_entry>& frames,
                      frame_table_format format, const std::string& name, std::FILE* stream) {
  std::string text;
  // Building the text needs ordinary heap memory; running out of it fails
  // the table like a full disk.
  try {
    text = format == frame_table_format::c_header
               ? make_header(sheet, frames)
               : make_json(sheet, frames, format == frame_table_format::json_array);
  } catch (...) {
    text.clear();
  }
  if (text.empty() || std::fwrite(text.data(), 1, text.size(), stream) != text.size() ||
      std::fflush(stream) != 0) {
    to_both("\n-E- Error writing frame table %s", name.c_str());
    return 1;
  }
  return 0;
}

}  // namespace brinzel
