// Fuzz target: the readers of frames without a colour table on arbitrary
// bytes, chosen by signature as the run chooses them (PNG of every colour
// type and depth, BMP of 24 and 32 bits, and the palette readers behind
// them). Beyond crashes, leaks and undefined behaviour, it checks that an
// RGBA frame it accepts holds no more pixels than the file's bytes can make:
// for a PNG what they can inflate to, for a BMP the bytes themselves.
//
// As in the PNG target, every whole chunk's CRC is set to match its bytes
// before reading, so that mutations reach the decoder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_checks.h"
#include "image/codecs.h"
#include "image/png_read.h"

using namespace brinzel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_output();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (fuzz::rle_stated_pixels(data, size) > fuzz::max_rle_pixels) return 0;
  std::vector<std::uint8_t> file(data, data + size);
  const bool png = is_png(file.data(), file.size());
  if (png) fuzz::match_chunk_crcs(file);
  std::FILE* stream = fmemopen(file.data(), file.size(), "rb");
  if (stream == nullptr) return 0;
  const frame_image frame = read_frame(stream);
  std::fclose(stream);
  FUZZ_CHECK(!(frame.indexed && frame.rgba));
  if (frame.indexed) fuzz::check_record(*frame.indexed);
  if (!frame.rgba) return 0;
  const std::uint64_t pixels = std::uint64_t{frame.rgba->width} * frame.rgba->height;
  FUZZ_CHECK(frame.rgba->pixels != nullptr);
  // A PNG pixel takes at least a bit (grey and alpha at 8 bits: 16); a
  // BMP pixel takes 3 or 4 bytes of the file.
  if (png)
    FUZZ_CHECK(pixels * 16 / 8 <= png_max_inflate_ratio * size);
  else
    FUZZ_CHECK(pixels * 3 <= size);
  return 0;
}
