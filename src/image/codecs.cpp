#include "image/codecs.h"

#include <sys/stat.h>

#include <utility>

#include "image/bmp.h"
#include "image/png_read.h"

namespace brinzel {

namespace {

bool is_bmp(const std::uint8_t* head, std::size_t size) {
  return size >= 2 && head[0] == 'B' && head[1] == 'M';
}

// 24- and 32-bit files have no colour table; the others are read as
// palette images.
frame_image read_bmp_frame(std::FILE* stream) {
  std::uint8_t head[30] = {};
  std::rewind(stream);
  const std::size_t size = std::fread(head, 1, sizeof head, stream);
  const unsigned bit_count = size == sizeof head ? head[28] | head[29] << 8 : 0;
  if (bit_count == 24 || bit_count == 32) return read_bmp_rgba(stream);
  bitmap_read indexed = read_bitmap_file(stream);
  frame_image frame;
  frame.indexed = std::move(indexed.image);
  frame.status = indexed.status;
  return frame;
}

// Readers by signature; the first row is also the reader of last resort.
constexpr input_codec input_codecs[] = {
    {"BMP", is_bmp, read_bitmap_file, read_bmp_frame},
    {"PNG", is_png, read_png_file, read_png_frame},
};

}  // namespace

const input_codec& input_codec_for(const std::uint8_t* head, std::size_t size) {
  for (const input_codec& codec : input_codecs)
    if (codec.recognises(head, size)) return codec;
  return input_codecs[0];
}

bitmap_read read_image(std::FILE* stream, read_part part) {
  std::uint8_t head[signature_size] = {};
  std::rewind(stream);
  const std::size_t size = std::fread(head, 1, sizeof head, stream);
  return input_codec_for(head, size).read(stream, part);
}

bool has_color_table(const std::uint8_t* head, std::size_t size) {
  // A PNG's IHDR holds the bit depth at offset 24 and the colour type at
  // 25; a BMP's bits per pixel stand at 28.
  if (is_png(head, size)) return size < 26 || (head[25] == 3 || (head[25] == 0 && head[24] <= 8));
  if (is_bmp(head, size)) return size < 30 || (head[28] != 24 && head[28] != 32) || head[29] != 0;
  return true;
}

std::uint64_t stream_size(std::FILE* stream) {
  struct stat info {};
  const int fd = ::fileno(stream);
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::rewind(stream);
    return static_cast<std::uint64_t>(info.st_size);
  }
  // A stream over memory, or a file of another kind: its end, found by
  // moving there.
  if (std::fseek(stream, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(stream);
  std::rewind(stream);
  return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

frame_image read_frame(std::FILE* stream) {
  std::uint8_t head[signature_size] = {};
  std::rewind(stream);
  const std::size_t size = std::fread(head, 1, sizeof head, stream);
  return input_codec_for(head, size).read_frame(stream);
}

}  // namespace brinzel
