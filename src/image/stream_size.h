// The one way the readers measure a file.
#pragma once

#include <cstdint>
#include <cstdio>

namespace brinzel {

// The size in bytes of the file behind `stream`, which is left at its
// start; 0 when the stream cannot be positioned (the file then reads as
// empty).
inline std::uint64_t stream_size(std::FILE* stream) {
  const long end = std::fseek(stream, 0, SEEK_END) == 0 ? std::ftell(stream) : -1;
  std::rewind(stream);
  return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

}  // namespace brinzel
