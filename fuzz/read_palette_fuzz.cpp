// Fuzz target: the palette-file reader (-pal) on arbitrary bytes. The first
// byte picks the file name's extension, which decides how a file without a
// known signature is read (.gpl, .pal, .act, .hex, or none); the rest is the
// file. PNG and BMP files are found by their signature whatever the name.
// Beyond crashes, leaks and undefined behaviour, it checks that the reader
// either fails with a status whose message says something or hands back 1 to 256 colours with their
// reserved bytes 0. Unlike the frame targets it keeps BMP files whose RLE
// header states any number of pixels: a palette file's pixels are checked
// but never stored, so no header may make it allocate beyond the bounds.
//
// As in the PNG target, every whole chunk's CRC is set to match its bytes
// before reading, so that mutations reach the decoder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/codec_messages.h"
#include "fuzz_checks.h"
#include "image/palette_file.h"
#include "image/png_read.h"

using namespace brinzel;

namespace {

// The console, a file of its own so that each run can see whether the
// reader's failure says anything; rewound before every run.
std::FILE* messages = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_output();
  messages = std::tmpfile();
  if (messages == nullptr) fuzz::fail("open a temporary file", __FILE__, __LINE__);
  console = messages;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const names[] = {"fuzz.gpl", "fuzz.pal", "fuzz.act", "fuzz.hex", "fuzz"};
  const std::string name = names[data[0] % (sizeof names / sizeof names[0])];
  std::vector<std::uint8_t> file(data + 1, data + size);
  if (is_png(file.data(), file.size())) fuzz::match_chunk_crcs(file);
  // fmemopen refuses an empty buffer; an empty file reads as one.
  std::FILE* stream = file.empty() ? std::tmpfile() : fmemopen(file.data(), file.size(), "rb");
  if (stream == nullptr) return 0;

  std::rewind(messages);
  std::vector<color_entry> colors(3, color_entry{9, 9, 9, 9});
  const codec_status status = read_palette_stream(stream, name, colors);
  const bool ok = status.ok();
  report_codec_failure(status, name);
  std::fclose(stream);
  std::fflush(messages);
  const long said = std::ftell(messages);

  if (!ok) {
    FUZZ_CHECK(said > 0);
    return 0;
  }
  FUZZ_CHECK(!colors.empty());
  FUZZ_CHECK(colors.size() <= max_palette_file_colors);
  for (const color_entry& c : colors) FUZZ_CHECK(c.reserved == 0);
  return 0;
}
