// Little-endian fields, built from bytes with shifts so the host's byte
// order never matters. Both file formats store every multi-byte field this way.
#pragma once

#include <cstdint>
#include <cstdio>

namespace brinzel {

inline std::uint16_t get_u16_le(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t get_u32_le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void put_u16_le(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put_u32_le(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// One field written to a stream, little-endian; the result is not looked at
// (the run checks the stream once the file is written).
inline void write_u16_le(std::FILE* stream, std::uint16_t value) {
  std::uint8_t bytes[2];
  put_u16_le(bytes, value);
  std::fwrite(bytes, sizeof bytes, 1, stream);
}

inline void write_u32_le(std::FILE* stream, std::uint32_t value) {
  std::uint8_t bytes[4];
  put_u32_le(bytes, value);
  std::fwrite(bytes, sizeof bytes, 1, stream);
}

}  // namespace brinzel
