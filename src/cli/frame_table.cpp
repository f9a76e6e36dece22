#include "cli/frame_table.h"

#include <cctype>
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

std::string make_json(const sheet_entry& sheet, const std::vector<frame_entry>& frames) {
  using json = nlohmann::ordered_json;
  json table;
  table["sheet"] = {{"file", json_name(sheet.file)},
                    {"format", format_name(sheet.format)},
                    {"width", sheet.width},
                    {"height", sheet.height},
                    {"bits", sheet.bit_count},
                    {"colors", color_count(sheet.bit_count)},
                    {"rows", sheet.rows}};
  if (sheet.tim) {
    const tim_sheet_entry& tim = *sheet.tim;
    table["sheet"]["image"] = {{"x", tim.image_x}, {"y", tim.image_y}};
    table["sheet"]["clut"] = {
        {"x", tim.clut_x}, {"y", tim.clut_y}, {"id", vram::clut_id(tim.clut_x, tim.clut_y)}};
    json transparent = json::array();
    for (const auto& t : tim.transparent) transparent.push_back({{"entry", t.entry}, {"used", t.used}});
    table["sheet"]["transparent"] = std::move(transparent);
  }
  json list = json::array();
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const frame_entry& f = frames[k];
    list.push_back({{"index", k},
                    {"file", json_name(f.file)},
                    {"x", f.x},
                    {"y", f.y},
                    {"w", f.width},
                    {"h", f.height},
                    {"row", f.row},
                    {"column", f.column},
                    {"trimmed", f.source_width != f.original_width || f.source_height != f.original_height},
                    {"resized", f.width != f.source_width || f.height != f.source_height},
                    {"source", {{"x", f.source_x}, {"y", f.source_y}, {"w", f.source_width}, {"h", f.source_height}}},
                    {"source_size", {{"w", f.original_width}, {"h", f.original_height}}}});
    if (sheet.tim) {
      const vram::texture_spot spot = spot_of(*sheet.tim, sheet, f);
      json& entry = list.back();
      entry["page"] = {{"x", spot.page_x}, {"y", spot.page_y}, {"number", spot.page}};
      entry["u"] = spot.u;
      entry["v"] = spot.v;
      entry["in_page"] = spot.fits;
      entry["clut_id"] = vram::clut_id(sheet.tim->clut_x, sheet.tim->clut_y);
    }
  }
  table["frames"] = std::move(list);
  return table.dump(2, ' ', false, json::error_handler_t::strict) + "\n";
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
    text = format == frame_table_format::c_header ? make_header(sheet, frames)
                                                  : make_json(sheet, frames);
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
