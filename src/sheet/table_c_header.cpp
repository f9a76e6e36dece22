// The frame table as a C99 header ("-mc").
#include <cctype>
#include <cstdio>

#include "sheet/formats.h"
#include "sheet/frame_tables.h"

namespace brinzel {

namespace {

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

// The C identifier the header's names start with, from the output name's
// stem: letters and digits kept (lower case), other bytes '_', "sheet_"
// before a stem that starts with a digit or '_' or is empty.
std::string identifier_of(const std::string& output_name) {
  const std::string stem = replace_extension(output_name, "");
  std::string id;
  for (const char c : stem) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = byte < 128 && std::isalnum(byte) != 0;
    id += plain ? static_cast<char>(std::tolower(byte)) : '_';
  }
  if (id.empty() || id[0] == '_' || (id[0] >= '0' && id[0] <= '9')) id = "sheet_" + id;
  return id;
}

// The macros, and the transparent entries of a TIM sheet.
std::string sheet_part(const sheet_record& sheet, const std::string& id, const std::string& macro,
                       std::size_t frame_count) {
  std::string text;
  const auto define = [&](const char* name, std::uint64_t value) {
    text += "#define " + macro + name + " " + std::to_string(value) + "u\n";
  };
  define("_SHEET_WIDTH", sheet.width);
  define("_SHEET_HEIGHT", sheet.height);
  define("_SHEET_BITS", sheet.bits);
  define("_SHEET_COLORS", sheet.colors);
  define("_SHEET_ROWS", sheet.rows);
  if (sheet.cluts > 0) define("_CLUTS", sheet.cluts);
  if (sheet.packed) {
    define("_SHEET_PADDING", sheet.padding);
    define("_SHEET_EXTRUSION", sheet.extrusion);
  }
  if (sheet.palette) {
    // Colour mode: the palette's entries, and where it came from as a
    // string ("exact", "quantized", "file").
    define("_PALETTE_COLORS", sheet.palette->colors);
    text += "#define " + macro + "_PALETTE_SOURCE \"" + palette_source_name(sheet.palette->source) + "\"\n";
  }
  if (sheet.console) {
    const console_sheet_record& c = *sheet.console;
    define("_IMAGE_X", c.image_x);
    define("_IMAGE_Y", c.image_y);
    define("_CLUT_X", c.clut_x);
    define("_CLUT_Y", c.clut_y);
    define("_CLUT_ID", c.clut_id);
    text += "#define " + macro + "_TRANSPARENT_COUNT " + std::to_string(c.transparent.size()) + "\n";
  }
  text += "#define " + macro + "_FRAME_COUNT " + std::to_string(frame_count) + "\n\n";
  if (sheet.console && !sheet.console->transparent.empty()) {
    // A sheet of several tables names each entry by its table and its
    // entry within it.
    const bool several = sheet.cluts > 0;
    text += "struct " + id + "_transparent_entry {\n  unsigned long " +
            (several ? "clut, entry" : "entry") + ";\n  int used;\n};\n\n";
    text += "static const struct " + id + "_transparent_entry " + id + "_transparent[" + macro +
            "_TRANSPARENT_COUNT] = {\n";
    for (const auto& t : sheet.console->transparent) {
      const std::string entry = several ? std::to_string(t.entry / 16) + "u, " + std::to_string(t.entry % 16)
                                        : std::to_string(t.entry);
      text += "  {" + entry + "u, " + (t.used ? "1" : "0") + "},\n";
    }
    text += "};\n\n";
  }
  if (sheet.console && !sheet.console->cluts.empty()) {
    text += "struct " + id + "_clut {\n  unsigned long x, y, id;\n};\n\n";
    text += "static const struct " + id + "_clut " + id + "_cluts[" + macro + "_CLUTS] = {\n";
    for (const clut_record& t : sheet.console->cluts)
      text += "  {" + std::to_string(t.x) + "u, " + std::to_string(t.y) + "u, " +
              std::to_string(t.id) + "u},\n";
    text += "};\n\n";
  }
  return text;
}

std::string frame_line(const sheet_record& sheet, const frame_record& f) {
  const std::uint32_t numbers[] = {f.x,        f.y,           f.w,           f.h,
                                   f.row,      f.column,      f.source.x,    f.source.y,
                                   f.source.width, f.source.height, f.source_size_w,
                                   f.source_size_h};
  std::string text = "  {" + c_string(f.file);
  for (const std::uint32_t n : numbers) text += ", " + std::to_string(n) + "u";
  if (sheet.packed) text += ", " + (f.duplicate_of ? std::to_string(*f.duplicate_of) : std::string("-1"));
  if (f.console) {
    const console_frame_record& c = *f.console;
    const std::uint32_t console[] = {c.page_x, c.page_y, c.page, c.u, c.v, c.in_page ? 1u : 0u,
                                     c.clut_id};
    for (const std::uint32_t n : console) text += ", " + std::to_string(n) + "u";
  }
  if (f.clut) text += ", " + std::to_string(*f.clut) + "u";
  return text + "},\n";
}

}  // namespace

std::string c_header_frame_table(const table_records& records) {
  const sheet_record& sheet = records.sheet;
  const std::string id = identifier_of(sheet.file);
  const std::string macro = upper(id);
  std::string text;
  text += "/* Frame table of " + c_string(sheet.file) + " (" + sheet.format +
          "), written by brinzel. */\n";
  text += "#ifndef " + macro + "_FRAMES_H\n#define " + macro + "_FRAMES_H\n\n";
  text += sheet_part(sheet, id, macro, records.frames.size());
  text += "struct " + id + "_frame {\n";
  text += "  const char *file;\n";
  text += "  unsigned long x, y, w, h;\n";
  text += "  unsigned long row, column;\n";
  text += "  unsigned long source_x, source_y, source_w, source_h;\n";
  text += "  unsigned long source_size_w, source_size_h;\n";
  if (sheet.packed) text += "  long duplicate_of;\n";
  if (sheet.console) text += "  unsigned long page_x, page_y, page, u, v, in_page, clut_id;\n";
  if (sheet.cluts > 0) text += "  unsigned long clut;\n";
  text += "};\n\n";
  text += "static const struct " + id + "_frame " + id + "_frames[" + macro + "_FRAME_COUNT] = {\n";
  for (const frame_record& f : records.frames) text += frame_line(sheet, f);
  text += "};\n\n#endif\n";
  return text;
}

}  // namespace brinzel
