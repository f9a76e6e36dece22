// The file formats, each behind one shape: a reader turns an open file into
// a new image (or null and why), a writer puts an image into an open
// stream (or says why it could not). None prints: the caller reports the
// status (image/codec_messages.h). Readers are chosen by the
// file's first bytes, from the table in image/codecs.cpp; a new input format
// is its reader's own file plus one row there. Writers are chosen by the
// output name's extension, from the output formats' descriptors
// (sheet/formats.h): a new output format is its writer's own file and one
// descriptor row in sheet/formats.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "image/bitmap.h"
#include "image/rgba.h"

namespace brinzel {

// Reads the image at the start of `stream` (left open). A new record owned
// by the caller, or null and why.
using image_reader = bitmap_read (*)(std::FILE* stream, read_part part);
// Writes the image from the start of `stream` (left open): ok when written,
// else why the image could not be written.
using image_writer = codec_status (*)(const bitmap& image, std::FILE* stream);

// Reads the frame at the start of `stream` (left open): a palette image, or
// an RGBA image for a file without a colour table; neither, and why, after
// a failure.
using frame_reader = frame_image (*)(std::FILE* stream);

struct input_codec {
  const char* name;
  // True when a file beginning with `head` (its first `size` bytes; fewer in
  // a short file) is of this format.
  bool (*recognises)(const std::uint8_t* head, std::size_t size);
  image_reader read;        // palette images only: others are refused
  frame_reader read_frame;  // every kind the format has
};

// Bytes of a file's start that the readers' signature tests see.
constexpr std::size_t signature_size = 8;

// The reader for a file beginning with `head`: the first format that
// recognises it, or BMP when none does.
[[nodiscard]] const input_codec& input_codec_for(const std::uint8_t* head, std::size_t size);

// Reads an image from `stream` with the reader its first bytes choose.
[[nodiscard]] bitmap_read read_image(std::FILE* stream, read_part part = read_part::whole);

// Bytes of a file's start that tell whether it has a colour table.
constexpr std::size_t color_table_head_size = 30;

// False when the file beginning with `head` (its first `size` bytes, at
// most color_table_head_size are looked at; fewer in a short file) is a
// frame without a colour table: a PNG of colour type 2, 4 or 6, or of 16
// bits, or a BMP of 24 or 32 bits. True for every other file, which its
// reader reads as a palette image or refuses.
[[nodiscard]] bool has_color_table(const std::uint8_t* head, std::size_t size);

// The size in bytes of the file `stream` reads, leaving the stream at its
// start; 0 when it cannot be measured. A regular file's size comes from its
// status, so that the stream reads none of the file's end to find it.
[[nodiscard]] std::uint64_t stream_size(std::FILE* stream);

// Reads a frame of any kind from `stream` with the reader its first bytes
// choose.
[[nodiscard]] frame_image read_frame(std::FILE* stream);

}  // namespace brinzel
