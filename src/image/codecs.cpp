#include "image/codecs.h"

#include <cstring>
#include <iterator>

#include "image/bmp.h"
#include "image/png_write.h"
#include "image/png_read.h"
#include "image/tim.h"

namespace brinzel {

namespace {

bool is_bmp(const std::uint8_t* head, std::size_t size) {
  return size >= 2 && head[0] == 'B' && head[1] == 'M';
}

// The BMP reader's messages name no file.
bitmap* read_bmp(std::FILE* stream, const std::string&) { return read_bitmap_file(stream); }

// 24- and 32-bit files have no colour table; the others are read as
// palette images.
frame_image read_bmp_frame(std::FILE* stream, const std::string& name) {
  std::uint8_t head[30] = {};
  std::rewind(stream);
  const std::size_t size = std::fread(head, 1, sizeof head, stream);
  const unsigned bit_count = size == sizeof head ? head[28] | head[29] << 8 : 0;
  frame_image frame;
  if (bit_count == 24 || bit_count == 32)
    frame.rgba.reset(read_bmp_rgba(stream, name));
  else
    frame.indexed.reset(read_bitmap_file(stream));
  return frame;
}

// Readers by signature; the first row is also the reader of last resort.
constexpr input_codec input_codecs[] = {
    {"BMP", is_bmp, read_bmp, read_bmp_frame},
    {"PNG", is_png, read_png_file, read_png_frame},
};

// Writers by extension, one row per output_format.
constexpr output_codec output_codecs[] = {
    {output_format::bmp, ".bmp", "BMP", write_bitmap_file},
    {output_format::tim, ".tim", "TIM", write_bmp_to_tim},
    {output_format::png, ".png", "PNG", write_png_file},
};

}  // namespace

const input_codec& input_codec_for(const std::uint8_t* head, std::size_t size) {
  for (const input_codec& codec : input_codecs)
    if (codec.recognises(head, size)) return codec;
  return input_codecs[0];
}

bitmap* read_image(std::FILE* stream, const std::string& name) {
  std::uint8_t head[signature_size] = {};
  std::rewind(stream);
  const std::size_t size = std::fread(head, 1, sizeof head, stream);
  return input_codec_for(head, size).read(stream, name);
}

frame_image read_frame(std::FILE* stream, const std::string& name) {
  std::uint8_t head[signature_size] = {};
  std::rewind(stream);
  const std::size_t size = std::fread(head, 1, sizeof head, stream);
  return input_codec_for(head, size).read_frame(stream, name);
}

const output_codec* output_codec_for(const std::string& name) {
  for (const output_codec& codec : output_codecs) {
    const std::size_t length = std::strlen(codec.extension);
    if (name.size() > length && name.compare(name.size() - length, length, codec.extension) == 0)
      return &codec;
  }
  return nullptr;
}

const output_codec& output_codec_of(output_format format) {
  for (const output_codec& codec : output_codecs)
    if (codec.format == format) return codec;
  return output_codecs[0];
}

}  // namespace brinzel
