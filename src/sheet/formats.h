// The output formats, one descriptor each, in one table (sheet/formats.cpp):
// everything the rest of the program knows of a format it learns here. The
// output name's extension chooses the row; the row gives the writer, the
// width the file stores, the words the program names the format with, and
// what the format adds to the plan, the frame table and the preview. An
// option only some formats take asks in its own row's rule for what they
// are (cli/options.cpp: -org, -plt and -k need a console texture).
//
// A new output format is its writer's own file and one row in
// sheet/formats.cpp. The rest of the program asks a format what it is
// through its row (console_texture, keeps_transparency), never by name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "cli/options.h"
#include "image/bitmap.h"
#include "image/codecs.h"
#include "console/preview.h"
#include "sheet/frame_records.h"
#include "sheet/plan.h"

namespace brinzel {

struct output_codec {
  const char* extension;  // with its point, lower case; names match it in any case
  const char* name;       // in the frame table ("bmp")
  const char* label;      // as named in "Writing %s file"
  // Writes the sheet from the start of `stream` with what the format takes
  // from the plan: ok, or why the sheet could not be written.
  codec_status (*write)(const bitmap& sheet, const sheet_plan& plan, std::FILE* stream);
  // The width the file stores for an image `width` pixels wide at
  // `bit_count` bits (what the frame table reports and the preview shows).
  std::uint64_t (*stored_width)(std::uint32_t width, std::uint16_t bit_count);
  // The format's own part of the plan (what its writer takes from the
  // plan), once the sheet's picture is whole and the rest of the plan is
  // set. 0, or 1 after its message. Null: none.
  int (*complete_plan)(const run_options& options, bitmap& sheet, sheet_plan& plan);
  // The format's own fields of the frame table. Null: none.
  void (*add_records)(const sheet_plan& plan, table_records& records);
  // The preview's colour of every entry.
  void (*preview_colors)(const sheet_plan& plan, preview_palette& colors);
  // A texture for the console: colours of 15 bits, packed frames kept
  // within texture pages, a place in video memory (-org, -plt, -k), and a
  // sheet of several colour tables stored as 4-bit pixels.
  bool console_texture;
  // The file keeps which entries are transparent (colour mode keeps the
  // frames' alpha for it).
  bool keeps_transparency;
};

// The format whose extension ends the name, in any letter case (names of
// four characters or fewer have none); null when no format has it.
[[nodiscard]] const output_codec* output_codec_for(const std::string& name);

// Every descriptor, in table order.
[[nodiscard]] std::span<const output_codec> all_output_codecs();

// The descriptor of `format`; BMP's when null (a plan or a run that names
// no output, and the intermediate files, are BMP).
[[nodiscard]] const output_codec& output_codec_of(const output_codec* format);

// Whether `options` name an output whose format is a console texture.
[[nodiscard]] bool console_output(const run_options& options);

// "\n-E- Output file type not supported.  Must end in .bmp, .tim or .png",
// the extensions in table order.
[[nodiscard]] std::string unsupported_output_message();

// `name` with the extension of its output format (the one output_codec_for
// finds) replaced by `extension` (with its point, or empty for the stem).
// A name no format claims keeps all it has and gets `extension` added.
[[nodiscard]] std::string replace_extension(const std::string& name, const std::string& extension);

}  // namespace brinzel
