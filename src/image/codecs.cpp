#include "image/codecs.h"

#include <cctype>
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

// Writers by extension, one row per output_format.
constexpr output_codec output_codecs[] = {
    {output_format::bmp, ".bmp", "BMP", write_bitmap_file},
    {output_format::tim, ".tim", "TIM", write_bmp_to_tim},
    {output_format::png, ".png", "PNG", write_png_file},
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
  for (const output_codec& codec : output_codecs)
    if (ends_in(name, codec.extension)) return &codec;
  return nullptr;
}

const output_codec& output_codec_of(output_format format) {
  for (const output_codec& codec : output_codecs)
    if (codec.format == format) return codec;
  return output_codecs[0];
}

}  // namespace brinzel
