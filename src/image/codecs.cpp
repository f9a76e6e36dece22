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

// Readers by signature; the first row is also the reader of last resort.
constexpr input_codec input_codecs[] = {
    {"BMP", is_bmp, read_bmp},
    {"PNG", is_png, read_png_file},
};

// Formats that store every pixel of a row and no more.
constexpr std::uint64_t as_wide(std::uint32_t width, std::uint16_t) { return width; }

// Writers by extension, one row per output_format.
constexpr output_codec output_codecs[] = {
    {output_format::bmp, ".bmp", "BMP", write_bitmap_file, as_wide},
    {output_format::tim, ".tim", "TIM", write_bmp_to_tim, tim_padded_width},
    {output_format::png, ".png", "PNG", write_png_file, as_wide},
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

const output_codec* output_codec_for(const std::string& name) {
  for (const output_codec& codec : output_codecs) {
    const std::size_t length = std::strlen(codec.extension);
    if (name.size() > length && name.compare(name.size() - length, length, codec.extension) == 0)
      return &codec;
  }
  return nullptr;
}

std::string replace_extension(const std::string& name, const std::string& extension) {
  const output_codec* codec = output_codec_for(name);
  const std::size_t length = codec == nullptr ? 0 : std::strlen(codec->extension);
  return name.substr(0, name.size() - length) + extension;
}

const output_codec& output_codec_of(output_format format) {
  for (const output_codec& codec : output_codecs)
    if (codec.format == format) return codec;
  return output_codecs[0];
}

}  // namespace brinzel
