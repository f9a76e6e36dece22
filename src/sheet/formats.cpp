#include "sheet/formats.h"

#include <cctype>
#include <cstring>

#include "console/tim_sheet.h"
#include "image/bmp.h"
#include "image/png_write.h"
#include "image/tim.h"

namespace brinzel {

namespace {

// Formats that store every pixel of a row and no more.
constexpr std::uint64_t as_wide(std::uint32_t width, std::uint16_t) { return width; }

// The preview of a format that shows the colour table as it is.
void own_colors(const sheet_plan& plan, preview_palette& colors) {
  // Several tables: the sheet's pixel 16 * t + e shows entry e of table t.
  std::size_t i = 0;
  for (const std::vector<color_entry>& table : plan.color_tables) {
    for (const color_entry& entry : table) {
      colors.rgb[i][0] = entry.red;
      colors.rgb[i][1] = entry.green;
      colors.rgb[i][2] = entry.blue;
      ++i;
    }
  }
}

// A BMP sheet repeats the header values of its first frame's file.
codec_status write_bmp_sheet(const bitmap& sheet, const sheet_plan& plan, std::FILE* stream) {
  const bool echoed = !plan.frames.empty() && plan.frames.front().bmp_header;
  return write_bitmap_file(sheet, echoed ? *plan.frames.front().bmp_header : bmp_fields{}, stream);
}
// The PNG writer takes nothing from the plan: the palette's alpha is the
// sheet's own.
codec_status write_png_sheet(const bitmap& sheet, const sheet_plan&, std::FILE* stream) {
  return write_png_file(sheet, stream);
}

// One row per output format; BMP's first (output_codec_of(nullptr)).
const output_codec output_codecs[] = {
    {".bmp", "bmp", "BMP", write_bmp_sheet, as_wide, nullptr, nullptr, own_colors, false, false},
    {".tim", "tim", "TIM", tim_sheet::write, tim_padded_width, tim_sheet::complete_plan,
     tim_sheet::add_records, tim_sheet::preview_colors, true, false},
    {".png", "png", "PNG", write_png_sheet, as_wide, nullptr, nullptr, own_colors, false, true},
};

// Whether `name` ends in `extension` in any letter case, after at least
// one character of its own.
bool ends_in(const std::string& name, const char* extension) {
  const std::size_t length = std::strlen(extension);
  if (name.size() <= length) return false;
  const char* end = name.c_str() + (name.size() - length);
  for (std::size_t k = 0; k < length; ++k)
    if (std::tolower(static_cast<unsigned char>(end[k])) != extension[k]) return false;
  return true;
}

}  // namespace

const output_codec* output_codec_for(const std::string& name) {
  for (const output_codec& codec : output_codecs)
    if (ends_in(name, codec.extension)) return &codec;
  return nullptr;
}

std::span<const output_codec> all_output_codecs() { return output_codecs; }

const output_codec& output_codec_of(const output_codec* format) {
  return format != nullptr ? *format : output_codecs[0];
}

bool console_output(const run_options& options) {
  return options.output_named && output_codec_of(options.format).console_texture;
}

std::string unsupported_output_message() {
  std::string text = "\n-E- Output file type not supported.  Must end in ";
  const std::size_t count = std::size(output_codecs);
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0) text += k + 1 == count ? " or " : ", ";
    text += output_codecs[k].extension;
  }
  return text;
}

std::string replace_extension(const std::string& name, const std::string& extension) {
  const output_codec* codec = output_codec_for(name);
  const std::size_t length = codec == nullptr ? 0 : std::strlen(codec->extension);
  return name.substr(0, name.size() - length) + extension;
}

}  // namespace brinzel
