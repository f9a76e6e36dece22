// The output formats, one descriptor each, in one table (sheet/formats.cpp):
// everything the rest of the program knows of a format it learns here. The
// output name's extension chooses the row; the row gives the writer, the
// width the file stores, the words the program names the format with, and
// what the format adds to the plan, the frame table and the preview.
//
// A new output format is its writer's own file, an enumerator of
// output_format (image/codecs.h) and one row in sheet/formats.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "image/bitmap.h"
#include "image/codecs.h"
#include "console/preview.h"
#include "sheet/frame_records.h"
#include "sheet/plan.h"

namespace brinzel {

struct output_codec {
  output_format format;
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
  // The options of other formats that this one does not take: the end-of-
  // arguments message for the first one given, or null when it takes all
  // that are given.
  const char* (*refused_options)(const run_options& options);
};

// The format whose extension ends the name, in any letter case (names of
// four characters or fewer have none); null when no format has it.
[[nodiscard]] const output_codec* output_codec_for(const std::string& name);

// The descriptor of a format.
[[nodiscard]] const output_codec& output_codec_of(output_format format);

// The end-of-arguments message for the first format-only option that the
// output format does not take (any such option when no output is named),
// or null.
[[nodiscard]] const char* refused_options(const run_options& options);

// "\n-E- Output file type not supported.  Must end in .bmp, .tim or .png",
// the extensions in table order.
[[nodiscard]] std::string unsupported_output_message();

// `name` with the extension of its output format (the one output_codec_for
// finds) replaced by `extension` (with its point, or empty for the stem).
// A name no format claims keeps all it has and gets `extension` added.
[[nodiscard]] std::string replace_extension(const std::string& name, const std::string& extension);

}  // namespace brinzel
