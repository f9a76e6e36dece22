/*
 * Reads a palette file into colour entries, in the file's order. read_palette_stream first reads
 * at most one byte past the size limit into memory. It then picks a reader from those bytes: a PNG
 * signature goes to the PNG palette reader and "BM" goes to the BMP colour-table read, both handed
 * the same stream. Anything else is read as text or .act, chosen by the first line and then by the
 * extension. The text readers work on lines from lines_of and report faults with 1-based line
 * numbers. Every path leaves reserved bytes 0, and a successful read that yields no colours is
 * refused at the end.
 */
#include "image/palette_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "image/bmp.h"
#include "image/png_read.h"

namespace brinzel {

namespace {

// Deleter for unique_ptr, so the file opened in read_palette_file is closed on every return.
struct file_closer {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// Palette files are small; a larger file is no palette.
constexpr std::size_t largest_palette_file = 1u << 20;
constexpr std::size_t read_piece = 1u << 12;
// 256 entries of three bytes. The 772-byte form adds two count bytes and two bytes for the
// transparent index.
constexpr std::size_t act_size = 768;
constexpr std::size_t act_size_with_count = 772;

// Returns the text from the last dot on, dot included and lowercased, e.g. "a.ACT" gives ".act".
// Returns "" when there is no dot or the last dot is in a directory part, e.g. "v1.2/pal".
std::string lower_extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = name.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The lines of a text file, without their line ends (LF or CR LF).
std::vector<std::string> lines_of(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::uint8_t b : bytes) {
    if (b == '\n') {
      // Dropping the CR before LF lets CR LF lines compare equal to header strings such as "0100".
      // Empty lines are still pushed, so index k is always line k + 1.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(b));
    }
  }
  // A last line without LF is kept unless it is empty. A trailing newline therefore adds no empty
  // line.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool blank(const std::string& line) {
  for (const char c : line)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

bool starts_with(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Reads three whitespace-separated numbers 0..255 from the start of `line`
// (anything after them is a name). False when there are not three.
bool read_rgb(const std::string& line, color_entry& color) {
  std::istringstream in(line);
  int v[3];
  for (int& x : v) {
    std::string word;
    // A word of at most three digits keeps std::stoi from throwing and refuses signs. "256" passes
    // this check but fails the range test below. Words after the third are never read, which is
    // how a name can follow.
    if (!(in >> word) || word.empty() || word.size() > 3) return false;
    for (const char c : word)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    x = std::stoi(word);
    if (x > 255) return false;
  }
  color = {static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
           static_cast<std::uint8_t>(v[2]), 0};
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A text-format failure at line `line` (from 1).
codec_status line_error(std::size_t line, const char* what) {
  return codec_failure_text(codec_fault::palette_line, what, line);
}

codec_status file_error(const char* what) { return codec_failure_text(codec_fault::palette_content, what); }

// Adds a colour of line `line`; fails past 256.
codec_status add(std::size_t line, const color_entry& color, std::vector<color_entry>& colors) {
  // The check comes before the push, so 256 colours pass and the 257th fails, reported at its own
  // line.
  if (colors.size() == max_palette_file_colors) return line_error(line, "more than 256 colours");
  colors.push_back(color);
  return {};
}

codec_status read_gpl(const std::vector<std::string>& lines, std::vector<color_entry>& colors) {
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#' || starts_with(line, "Name:") ||
        starts_with(line, "Columns:"))
      continue;
    color_entry color{};
    if (!read_rgb(line, color)) return line_error(k + 1, "a colour needs three numbers from 0 to 255");
    if (const codec_status status = add(k + 1, color, colors); !status.ok()) return status;
  }
  return {};
}

codec_status read_jasc(const std::vector<std::string>& lines, std::vector<color_entry>& colors) {
  // Must be exactly "0100". lines_of has already stripped any CR.
  if (lines.size() < 2 || lines[1] != "0100") return line_error(2, "the version is not 0100");
  std::size_t count = 0;
  const std::string count_line = lines.size() > 2 ? lines[2] : "";
  // One to three digits, so std::stoul cannot throw. Zero and anything above 256 (e.g. "257") are
  // then refused together.
  bool number = !count_line.empty() && count_line.size() <= 3;
  for (const char c : count_line) number = number && std::isdigit(static_cast<unsigned char>(c));
  if (number) count = std::stoul(count_line);
  if (!number || count == 0 || count > max_palette_file_colors)
    return line_error(3, "the colour count is not a number from 1 to 256");
  for (std::size_t k = 3; k < 3 + count; ++k) {
    if (k >= lines.size()) return codec_failure(codec_fault::palette_ends_early, k + 1, colors.size(), count);
    color_entry color{};
    if (!read_rgb(lines[k], color)) return line_error(k + 1, "a colour needs three numbers from 0 to 255");
    // No add() here, because the count has already been bounded to 256. Lines past the counted
    // ones are never read.
    colors.push_back(color);
  }
  return {};
}

codec_status read_hex(const std::vector<std::string>& lines, std::vector<color_entry>& colors) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (blank(lines[k])) continue;
    std::string text = lines[k];
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    int d[6] = {};
    bool ok = text.size() == 6;
    // The loop stops at the first character that is not a hex digit, so "00ffg0" fails at 'g'.
    for (std::size_t i = 0; ok && i < 6; ++i) ok = (d[i] = hex_digit(text[i])) >= 0;
    if (!ok) return line_error(k + 1, "a colour is six hex digits RRGGBB");
    const color_entry color{static_cast<std::uint8_t>(d[0] * 16 + d[1]),
                            static_cast<std::uint8_t>(d[2] * 16 + d[3]),
                            static_cast<std::uint8_t>(d[4] * 16 + d[5]), 0};
    if (const codec_status status = add(k + 1, color, colors); !status.ok()) return status;
  }
  return {};
}

codec_status read_act(const std::vector<std::uint8_t>& bytes, std::vector<color_entry>& colors) {
  if (bytes.size() != act_size && bytes.size() != act_size_with_count)
    return file_error("an .act file is 768 or 772 bytes");
  std::size_t count = max_palette_file_colors;
  if (bytes.size() == act_size_with_count) {
    // Bytes 768..769 hold a big-endian count, e.g. 0x00 0x14 gives 20 entries. Bytes 770..771 are
    // never read.
    count = std::size_t{bytes[act_size]} << 8 | bytes[act_size + 1];
    // Files that leave the count 0 use every entry.
    if (count == 0) count = max_palette_file_colors;
    if (count > max_palette_file_colors) return file_error("the count of an .act file is above 256");
  }
  // Reads the first `count` triples. count is at most 256, so 3 * i + 2 stays below 768.
  for (std::size_t i = 0; i < count; ++i)
    colors.push_back({bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2], 0});
  return {};
}

codec_status read_bmp_table(std::FILE* stream, std::vector<color_entry>& colors) {
  // Only the table is used: the pixels are checked but never stored.
  const bitmap_read read = read_bitmap_file(stream, read_part::colour_table);
  const bitmap_ptr& image = read.image;
  if (!image) return read.status;
  // color_count gives the table size for the bit depth. A colours-used value only trims it when it
  // lies strictly between 0 and that size: 5 on a 4-bit file keeps 5 of 16 entries.
  const std::uint32_t n = color_count(image->bit_count);
  const std::uint32_t used = read.bmp ? read.bmp->colors_used : 0;
  colors.assign(image->colors.entries, image->colors.entries + (used > 0 && used < n ? used : n));
  // A table entry may carry a non-zero reserved byte. It is cleared so every format returns
  // reserved 0.
  for (color_entry& c : colors) c.reserved = 0;
  return {};
}

}  // namespace

codec_status read_palette_file(const std::string& name, std::vector<color_entry>& colors) {
  // Cleared before the open, so a file that cannot be opened leaves `colors` empty.
  colors.clear();
  const std::unique_ptr<std::FILE, file_closer> file(std::fopen(name.c_str(), "rb"));
  if (!file) return codec_failure(codec_fault::palette_unreadable);
  return read_palette_stream(file.get(), name, colors);
}

namespace {

// The colours of a file that is neither PNG nor BMP, by its first line,
// then by its extension.
codec_status read_text_or_act(const std::string& name, const std::vector<std::uint8_t>& bytes,
                              std::vector<color_entry>& colors) {
  const std::vector<std::string> lines = lines_of(bytes);
  const std::string first = lines.empty() ? "" : lines[0];
  const std::string ext = lower_extension(name);
  if (first == "GIMP Palette") return read_gpl(lines, colors);
  if (first == "JASC-PAL") return read_jasc(lines, colors);
  if (ext == ".gpl") return line_error(1, "no \"GIMP Palette\" header");
  if (ext == ".pal") return line_error(1, "no \"JASC-PAL\" header");
  if (ext == ".act") return read_act(bytes, colors);
  if (ext == ".hex") return read_hex(lines, colors);
  return codec_failure(codec_fault::palette_unknown_kind);
}

}  // namespace

codec_status read_palette_stream(std::FILE* file, const std::string& name,
                                 std::vector<color_entry>& colors) {
  // Each pass grows the buffer by up to 4096 bytes, never past the limit plus one, and fread fills
  // it from `size`. The loop ends at end of file, at a read error, or once more than the limit is
  // held.
  colors.clear();
  // Read in pieces up to one byte past the largest palette file, so that a
  // small file costs only its size.
  std::vector<std::uint8_t> bytes;
  std::size_t size = 0;
  while (size <= largest_palette_file && std::feof(file) == 0 && std::ferror(file) == 0) {
    bytes.resize(std::min(size + read_piece, largest_palette_file + 1));
    size += std::fread(bytes.data() + size, 1, bytes.size() - size, file);
  }
  // A read error is reported as unreadable. Stopping at end of file is not an error.
  if (std::ferror(file) != 0) return codec_failure(codec_fault::palette_unreadable);
  // Trims the buffer to the bytes actually read, which drops the unfilled tail of the last piece.
  bytes.resize(size);
  codec_status status;
  if (is_png(bytes.data(), bytes.size())) {
    status = read_png_palette(file, colors);
    // Only this PNG failure is reworded. Any other failure from the PNG reader is returned
    // unchanged.
    if (status.fault == codec_fault::png_not_palette)
      return file_error("a PNG palette file must be a palette image");
  } else if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    // Byte 28 is the low byte of the BMP bit count. The check runs only when the file holds 30
    // bytes; shorter files are left to the BMP reader.
    if (size >= 30 && bytes[28] != 4 && bytes[28] != 8)
      return file_error("a BMP palette file must be a 4- or 8-bit image");
    status = read_bmp_table(file, colors);
  } else {
    status = read_text_or_act(name, bytes, colors);
  }
  // Covers formats that can succeed with nothing in them, e.g. a .hex file of blank lines.
  if (status.ok() && colors.empty()) return file_error("it holds no colours");
  return status;
}

}  // namespace brinzel
