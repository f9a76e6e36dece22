// The file formats, each behind one shape: a reader turns an open file into
// a new image (or null, its message printed), a writer puts an image into
// an open stream (0, or 1 after its message). Readers are chosen by the
// file's first bytes, writers by the output name's extension. A new format
// is its own file with its reader or writer, plus one row in a table in
// image/codecs.cpp (and, for output, one enumerator below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "image/bitmap.h"

namespace brinzel {

// Reads the image at the start of `stream` (left open); `name` is the file's
// name, for messages that name it. A new record owned by the caller, or null
// after the reader printed why.
using image_reader = bitmap* (*)(std::FILE* stream, const std::string& name);
// Writes the image from the start of `stream` (left open). 0 when written;
// 1 after printing why the image could not be written.
using image_writer = int (*)(const bitmap& image, std::FILE* stream);

struct input_codec {
  const char* name;
  // True when a file beginning with `head` (its first `size` bytes; fewer in
  // a short file) is of this format.
  bool (*recognises)(const std::uint8_t* head, std::size_t size);
  image_reader read;
};

// The formats a sheet can be written in.
enum class output_format { bmp, tim, png };

struct output_codec {
  output_format format;
  const char* extension;  // with its point; case counts
  const char* label;      // as named in "Writing %s file"
  image_writer write;
  // The width the file stores for an image `width` pixels wide at
  // `bit_count` bits (what the frame table reports and the preview shows).
  std::uint64_t (*stored_width)(std::uint32_t width, std::uint16_t bit_count);
};

// Bytes of a file's start that the readers' signature tests see.
constexpr std::size_t signature_size = 8;

// The reader for a file beginning with `head`: the first format that
// recognises it, or BMP when none does.
[[nodiscard]] const input_codec& input_codec_for(const std::uint8_t* head, std::size_t size);

// Reads an image from `stream` with the reader its first bytes choose;
// `name` is the file's name, for the reader's messages.
[[nodiscard]] bitmap* read_image(std::FILE* stream, const std::string& name = "");

// The writer for an output name: the format whose extension ends the name
// (names of four characters or fewer have none); null when no format has it.
[[nodiscard]] const output_codec* output_codec_for(const std::string& name);

// `name` with the extension of its output format (the one output_codec_for
// finds) replaced by `extension` (with its point, or empty for the stem).
// A name no format claims keeps all it has and gets `extension` added.
[[nodiscard]] std::string replace_extension(const std::string& name, const std::string& extension);

// The writer of a format.
[[nodiscard]] const output_codec& output_codec_of(output_format format);

}  // namespace brinzel
