#include "image/codecs.h"


#include "image/bmp.h"
#include "image/png_read.h"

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

}  // namespace brinzel
