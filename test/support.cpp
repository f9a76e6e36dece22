/*
 * Builds the inputs and runs the program for the brinzel tests. Paletted bitmaps are made from
 * character art or a pixel function and turned into BMP, RLE BMP, truecolour BMP or PNG byte
 * streams; TIM files are decoded back into fields and pixels. The program under test runs as a
 * child process in three ways: with captured output and fed input, on a pseudo-terminal, or behind
 * a one-page pipe that can be left unread. temp_dir, temp_stream and the run classes own their
 * files, descriptors and children and release them in their destructors. capture swaps the
 * brinzel::console and brinzel::log_file globals for memory streams and puts the saved ones back
 * when it is destroyed.
 */
#include "support.h"

#include <spng.h>
#include <zlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "base/report.h"
#include "image/codec_messages.h"
#include "image/alloc.h"

namespace brinzel::test {

std::vector<color_entry> numbered_palette(std::uint32_t count) {
  std::vector<color_entry> palette(count);
  // The four fields get i, 255 - i, (i * 37) & 255 and i & 3 in declaration order, so neighbouring
  // entries differ; for i = 3 they are 3, 252, 111, 3.
  for (std::uint32_t i = 0; i < count; ++i) {
    palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                  static_cast<std::uint8_t>((i * 37) & 255), static_cast<std::uint8_t>(i & 3)};
  }
  return palette;
}

bitmap_ptr make_filled(std::uint16_t bit_count, std::uint32_t width, std::uint32_t height,
                       std::uint8_t value, std::vector<color_entry> palette) {
  const std::uint32_t n = color_count(bit_count);
  // An empty palette means the numbered one; a shorter palette is padded with zero entries and a
  // longer one cut to color_count entries.
  if (palette.empty()) palette = numbered_palette(n);
  palette.resize(n, color_entry{0, 0, 0, 0});
  bitmap_ptr image = create_bitmap(width, height, bit_count, allocation_messages{});
  // create_bitmap signals failure by returning null, which is turned into an exception here.
  if (!image) throw std::runtime_error("test image: no memory");
  std::copy(palette.begin(), palette.end(), image->colors.entries);
  // Rows hold one byte per pixel whatever the bit count, so filling width bytes sets every pixel.
  for (std::uint32_t y = 0; y < height; ++y) std::fill_n(image->rows[y], width, value);
  return image;
}

namespace {
// '0'-'9' give 0-9, 'a'-'z' give 10-35 and 'A'-'Z' give 36-61 ('b' is 11); any other character
// throws.
int art_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 36;
  throw std::invalid_argument(std::string("test image: bad pixel character ") + c);
}
// The inverse of art_value; values of 62 and above have no character and print as '?'.
char art_char(std::uint8_t v) {
  if (v < 10) return static_cast<char>('0' + v);
  if (v < 36) return static_cast<char>('a' + v - 10);
  if (v < 62) return static_cast<char>('A' + v - 36);
  return '?';
}
}  // namespace

bitmap_ptr make_bitmap(std::uint16_t bit_count, const std::vector<std::string>& art,
                       std::vector<color_entry> palette) {
  // Height is the number of strings and width the first string's length; empty art gives a 0x0
  // image.
  const auto height = static_cast<std::uint32_t>(art.size());
  const auto width = static_cast<std::uint32_t>(art.empty() ? 0 : art[0].size());
  // Every row must be as long as the first, otherwise the image is rejected.
  for (const auto& row : art)
    if (row.size() != width) throw std::invalid_argument("test image: ragged rows");
  return make_bitmap_by(
      bit_count, width, height, [&](std::uint32_t x, std::uint32_t y) { return art_value(art[y][x]); },
      std::move(palette));
}

std::vector<std::string> art_of(const bitmap& image) {
  std::vector<std::string> art;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::string row;
    // Reads one byte per pixel, the same layout make_filled writes.
    for (std::uint32_t x = 0; x < image.width; ++x) row += art_char(image.rows[y][x]);
    art.push_back(row);
  }
  return art;
}

pixel_rows pixels_of(const bitmap& image) {
  pixel_rows rows;
  for (std::uint32_t y = 0; y < image.height; ++y)
    rows.emplace_back(image.rows[y], image.rows[y] + image.width);
  return rows;
}

std::vector<color_entry> palette_of(const bitmap& image) {
  // The palette has color_count(bit_count) entries, the count make_filled gives every image.
  return {image.colors.entries, image.colors.entries + color_count(image.bit_count)};
}

// Little-endian; at() throws std::out_of_range if either byte lies past the end.
void set_u16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
  bytes.at(offset) = static_cast<std::uint8_t>(value);
  bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

void set_u32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t get_u16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}

std::uint32_t get_u32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  // Builds the value from the highest byte down, so bytes 01 02 03 04 give 0x04030201.
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes.at(offset + i);
  return v;
}

std::vector<std::uint8_t> encode_bmp(const bitmap& image) {
  const std::uint32_t n = color_count(image.bit_count);
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  const bool four = image.bit_count == 4;
  // Rows are padded to four bytes: an 8-bit row of width 7 takes 8 bytes, a 4-bit row of width 7
  // takes (7 + 7) / 8 * 4 = 4 bytes.
  const std::size_t stride = four ? (w + 7) / 8 * 4 : (w + 3) / 4 * 4;
  // Pixels start after the 14-byte file header, the 40-byte info header and four bytes per palette
  // entry.
  const std::size_t offset = 14 + 40 + 4 * n;
  std::vector<std::uint8_t> out(offset + stride * h, 0);
  out[0] = 'B';
  out[1] = 'M';
  // Header fields at offsets 2 (file size), 10 (pixel offset), 14 (header size), 18 and 22 (width,
  // height), 26 (planes) and 28 (bits); the compression field keeps its zero.
  set_u32(out, 2, static_cast<std::uint32_t>(out.size()));
  set_u32(out, 10, static_cast<std::uint32_t>(offset));
  set_u32(out, 14, 40);
  set_u32(out, 18, w);
  set_u32(out, 22, h);
  set_u16(out, 26, 1);
  set_u16(out, 28, image.bit_count);
  // Colours used and colours important both give the full palette size.
  set_u32(out, 46, n);
  set_u32(out, 50, n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const color_entry& c = image.colors.entries[i];
    out[54 + 4 * i] = c.blue;
    out[55 + 4 * i] = c.green;
    out[56 + 4 * i] = c.red;
    out[57 + 4 * i] = c.reserved;
  }
  for (std::uint32_t y = 0; y < h; ++y) {
    // BMP rows run bottom-up, so image row 0 is stored last.
    std::uint8_t* row = out.data() + offset + stride * (h - 1 - y);
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t p = image.rows[y][x];
      if (four)
        row[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? (p & 15) << 4 : (p & 15));
      else
        row[x] = p;
    }
  }
  return out;
}

std::vector<std::uint8_t> encode_png(const png_picture& picture) {
  // Colour type 2 has 3 channels, 4 has 2, 6 has 4; grey and palette types have 1.
  const unsigned channels = picture.color_type == 2 ? 3 : picture.color_type == 4 ? 2
                            : picture.color_type == 6 ? 4 : 1;
  const unsigned bits = picture.bit_depth * channels;
  // Bytes per row, rounded up: width 5 at 2 bits takes 2 bytes.
  const std::size_t stride = (std::size_t{picture.width} * bits + 7) / 8;
  std::vector<std::uint8_t> packed(stride * picture.height, 0);
  // Non-empty raw bytes are sent as they are (SPNG_FMT_RAW below), skipping the packing loop.
  if (!picture.raw.empty()) packed = picture.raw;
  for (std::uint32_t y = 0; y < picture.height && picture.raw.empty(); ++y) {
    std::uint8_t* row = packed.data() + stride * y;
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const std::uint8_t value = picture.pixels[std::size_t{y} * picture.width + x];
      if (bits < 8) {
        // Samples under 8 bits fill each byte from the top: with 2 bits, x = 1 shifts by 8 - 2 * 2
        // = 4.
        const unsigned shift = 8 - bits * (x % (8 / bits) + 1);
        row[x * bits / 8] |= static_cast<std::uint8_t>(value << shift);
      } else {
        // At 8 bits or more every byte of the pixel gets the same one-byte value.
        for (unsigned k = 0; k < bits / 8; ++k) row[x * bits / 8 + k] = value;
      }
    }
  }
  // Encodes into memory; libspng errors are recorded with EXPECT_EQ, so the test goes on and fails
  // afterwards.
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{picture.width, picture.height, picture.bit_depth, picture.color_type, 0, 0,
                  static_cast<std::uint8_t>(picture.interlaced ? 1 : 0)};
  EXPECT_EQ(spng_set_ihdr(ctx, &ihdr), 0);
  if (picture.color_type == 3) {
    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(picture.palette.size());
    for (std::size_t i = 0; i < picture.palette.size(); ++i)
      plte.entries[i] = {picture.palette[i].red, picture.palette[i].green, picture.palette[i].blue, 255};
    EXPECT_EQ(spng_set_plte(ctx, &plte), 0);
  }
  if (!picture.alpha.empty()) {
    spng_trns trns{};
    // For a palette image alpha holds one value per entry; for other types its first value is the
    // grey key.
    if (picture.color_type == 3) {
      trns.n_type3_entries = static_cast<std::uint32_t>(picture.alpha.size());
      std::copy(picture.alpha.begin(), picture.alpha.end(), trns.type3_alpha);
    } else {
      trns.gray = picture.alpha[0];
    }
    EXPECT_EQ(spng_set_trns(ctx, &trns), 0);
  }
  // A three-value key sets the red, green and blue tRNS colour.
  if (picture.key.size() == 3) {
    spng_trns trns{};
    trns.red = picture.key[0];
    trns.green = picture.key[1];
    trns.blue = picture.key[2];
    EXPECT_EQ(spng_set_trns(ctx, &trns), 0);
  }
  EXPECT_EQ(spng_encode_image(ctx, packed.data(), packed.size(),
                              picture.raw.empty() ? SPNG_FMT_PNG : SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE),
            0);
  std::size_t size = 0;
  int error = 0;
  auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
  EXPECT_EQ(error, 0);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  // libspng hands over a malloc'd buffer, which the caller frees after copying it out.
  std::free(buffer);
  spng_ctx_free(ctx);
  return out;
}

// offset is where a chunk's big-endian length is stored; the CRC covers the type and data (length
// + 4 bytes) and is written big-endian right after the data.
void fix_png_crc(std::vector<std::uint8_t>& png, std::size_t offset) {
  const std::uint32_t length = std::uint32_t{png[offset]} << 24 | std::uint32_t{png[offset + 1]} << 16 |
                               std::uint32_t{png[offset + 2]} << 8 | png[offset + 3];
  const uLong crc = crc32(0, png.data() + offset + 4, length + 4);
  for (int k = 0; k < 4; ++k)
    png[offset + 8 + length + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
}

std::vector<std::uint8_t> png_signature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; }

std::vector<std::uint8_t> png_chunk(const std::string& type, const std::vector<std::uint8_t>& data) {
  // 4 bytes of length, 4 of type and 4 of CRC around the data; only the type's first four
  // characters are used.
  std::vector<std::uint8_t> chunk(12 + data.size());
  const auto length = static_cast<std::uint32_t>(data.size());
  for (int k = 0; k < 4; ++k) chunk[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(length >> (24 - 8 * k));
  std::copy(type.begin(), type.begin() + 4, chunk.begin() + 4);
  std::copy(data.begin(), data.end(), chunk.begin() + 8);
  fix_png_crc(chunk, 0);
  return chunk;
}

std::vector<std::uint8_t> zlib_compress(const std::vector<std::uint8_t>& data, int level) {
  // compressBound gives room for the worst case; the vector is then cut to the size compress2
  // reports.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> rle_bmp(std::uint16_t bit_count, std::uint32_t width,
                                  std::uint32_t height, const std::vector<std::uint8_t>& stream) {
  // A 0x0 image gives the file and info headers and the palette with no pixels, so the stream
  // starts at the pixel offset already in the header.
  bitmap_ptr shape = make_filled(bit_count, 0, 0, 0);
  std::vector<std::uint8_t> file = encode_bmp(*shape);
  file.insert(file.end(), stream.begin(), stream.end());
  set_u32(file, 2, static_cast<std::uint32_t>(file.size()));
  set_u32(file, 18, width);
  set_u32(file, 22, height);
  // Compression 1 marks 8-bit RLE and 2 the 4-bit form; offset 34 holds the stream's size.
  set_u32(file, 30, bit_count == 8 ? 1 : 2);
  set_u32(file, 34, static_cast<std::uint32_t>(stream.size()));
  return file;
}

std::vector<std::uint8_t> encode_bmp_truecolour(const bmp_truecolour& p) {
  // A header larger than 40 bytes holds the masks itself; with a 40-byte header and compression 3
  // the three masks follow it as 12 extra bytes.
  const bool in_header = p.header_size > 40;
  const std::uint32_t masks_size = p.compression == 3 && !in_header ? 12 : 0;
  const std::uint32_t offset = 14 + p.header_size + masks_size;
  const std::uint32_t bytes = p.bit_count / 8;
  const std::uint32_t stride = (p.width * bytes + 3) / 4 * 4;
  std::vector<std::uint8_t> file(offset + std::size_t{stride} * p.height, 0);
  file[0] = 'B';
  file[1] = 'M';
  set_u32(file, 2, static_cast<std::uint32_t>(file.size()));
  set_u32(file, 10, offset);
  set_u32(file, 14, p.header_size);
  set_u32(file, 18, p.width);
  // A top-down image stores its height negated, as 0u - height in two's complement.
  set_u32(file, 22, p.top_down ? 0u - p.height : p.height);
  set_u16(file, 26, 1);
  set_u16(file, 28, p.bit_count);
  set_u32(file, 30, p.compression);
  if (p.compression == 3)
    for (std::size_t k = 0; k < (p.header_size >= 56 ? 4u : 3u); ++k) set_u32(file, 54 + 4 * k, p.masks[k]);
  for (std::uint32_t y = 0; y < p.height; ++y) {
    const std::uint32_t file_row = p.top_down ? y : p.height - 1 - y;
    for (std::uint32_t x = 0; x < p.width; ++x) {
      // rgba holds four bytes per pixel in red, green, blue, alpha order.
      const std::uint8_t* c = &p.rgba[(std::size_t{y} * p.width + x) * 4];
      const std::size_t at = offset + std::size_t{file_row} * stride + std::size_t{x} * bytes;
      if (p.compression != 3) {
        // Uncompressed pixels are stored blue, green, red, with alpha as a fourth byte at 32 bits.
        file[at] = c[2];
        file[at + 1] = c[1];
        file[at + 2] = c[0];
        if (bytes == 4) file[at + 3] = c[3];
        continue;
      }
      std::uint32_t word = 0;
      for (int k = 0; k < 4; ++k) {
        const std::uint32_t mask = p.masks[k];
        if (mask == 0) continue;
        const int shift = __builtin_ctz(mask);
        const std::uint32_t largest = mask >> shift;
        // Each channel k is scaled to its mask with rounding: mask 0xF800 has shift 11 and largest
        // 31, so 255 gives 31 and 128 gives (3968 + 127) / 255 = 16.
        word |= static_cast<std::uint32_t>((c[k] * largest + 127) / 255) << shift;
      }
      set_u32(file, at, word);
    }
  }
  return file;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Throws when the file cannot be opened, so a missing output fails loudly.
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_text(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Truncates, so an existing file is fully replaced.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const std::string& path, const std::string& text) {
  write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool file_exists(const std::string& path) {
  struct stat st {};
  // True for any kind of entry stat can reach, directories included.
  return ::stat(path.c_str(), &st) == 0;
}

temp_dir::temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "brinzel-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, making a fresh directory that only this object uses.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

temp_dir::~temp_dir() {
  std::error_code ignored;
  // Errors are ignored so cleanup never throws from a destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> temp_dir::files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

capture::capture(bool with_log)
    : saved_console_(brinzel::console), saved_log_(brinzel::log_file) {
  // Console output, and log output when asked for, go to memory buffers that grow as they are
  // written.
  console_ = ::open_memstream(&console_buf_, &console_size_);
  log_ = with_log ? ::open_memstream(&log_buf_, &log_size_) : nullptr;
  brinzel::console = console_;
  brinzel::log_file = log_;
  // Output is shown, whatever an earlier test left set.
  brinzel::set_quiet_console(false);
}

capture::~capture() {
  // A test's quiet parse leaves the console as every other test finds it.
  brinzel::set_quiet_console(false);
  // The globals are restored before the streams close, so nothing writes to a closed stream.
  brinzel::console = saved_console_;
  brinzel::log_file = saved_log_;
  std::fclose(console_);
  if (log_) std::fclose(log_);
  // The memstream buffers belong to the caller and are only final after fclose.
  std::free(console_buf_);
  std::free(log_buf_);
}

std::string capture::console() {
  // A memstream updates its buffer and size on flush, so the text is current only after this.
  std::fflush(console_);
  return {console_buf_, console_size_};
}

std::string capture::log() {
  if (!log_) return {};
  std::fflush(log_);
  return {log_buf_, log_size_};
}

std::string codec_message(const codec_status& status, const std::string& name) {
  capture out;
  brinzel::report_codec_failure(status, name);
  const std::string console = out.console();
  const std::string log = out.log();
  // One string when console and log agree, otherwise both so a test sees how they differ.
  return log == console ? console : console + " | log: " + log;
}

temp_stream::temp_stream() : file_(std::tmpfile()) {
  // std::tmpfile makes an anonymous file that is removed when it is closed.
  if (!file_) throw std::runtime_error("tmpfile failed");
}

temp_stream::temp_stream(const std::vector<std::uint8_t>& contents) : temp_stream() {
  // Rewinds so the contents are read from the start.
  if (!contents.empty()) std::fwrite(contents.data(), 1, contents.size(), file_);
  std::rewind(file_);
}

temp_stream::~temp_stream() { std::fclose(file_); }

// Reads the whole file and puts the position back where it was, so writing or reading can go on
// afterwards.
std::vector<std::uint8_t> temp_stream::contents() const {
  std::fflush(file_);
  const long saved = std::ftell(file_);
  std::fseek(file_, 0, SEEK_END);
  const long size = std::ftell(file_);
  std::fseek(file_, 0, SEEK_SET);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    throw std::runtime_error("short read of temp stream");
  std::fseek(file_, saved, SEEK_SET);
  return bytes;
}

namespace {
std::string drain(int fd) {
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    // Stops at end of file or on the first read error.
    if (got <= 0) break;
    text.append(buf, static_cast<std::size_t>(got));
  }
  return text;
}

// The argument vector execv takes: the program, its arguments, null.
std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}
}  // namespace

terminal_run::terminal_run(const std::string& program, const std::vector<std::string>& args,
                           const std::string& dir) {
  // The master side stays in this process; the child gets the slave side as its terminal.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
    throw std::runtime_error("no pseudo-terminal");
  const std::string slave_name = ::ptsname(master_);
  slave_ = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  termios before{};
  if (slave_ < 0 || ::tcgetattr(slave_, &before) != 0) throw std::runtime_error("no pseudo-terminal");
  // The local modes before the run are kept, so a test can check that the program puts them back.
  modes_before_ = before.c_lflag;
  std::vector<char*> argv = argv_of(program, args);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // In the child: a new session, the slave as controlling terminal and as all three standard
  // streams; exit 126 if the directory is missing, 127 if execv fails.
  if (pid_ == 0) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(slave_, 0);
    ::dup2(slave_, 1);
    ::dup2(slave_, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    // As from a shell: the SIGPIPE run_program ignores is not passed on.
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
}

terminal_run::~terminal_run() {
  // A child never waited for is killed and reaped, so no process outlives the test.
  if (pid_ > 0) wait(true);
  ::close(slave_);
  ::close(master_);
}

// Output gathers in seen_ across calls and is never cleared, so text read by an earlier call still
// counts; false after ten seconds with no output or at end of input.
bool terminal_run::read_until(const std::string& text) {
  char buf[256];
  while (seen_.find(text) == std::string::npos) {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) return false;
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    seen_.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

void terminal_run::type(const std::string& keys) {
  // Typed keys reach the child as terminal input.
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("cannot type on the terminal");
}

void terminal_run::signal(int signal_number) { ::kill(pid_, signal_number); }

stalled_console_run::stalled_console_run(const std::string& program, const std::vector<std::string>& args,
                                         const std::string& dir) {
  int ends[2];
  // O_CLOEXEC keeps the original ends out of the child's program; the dup2 copies to 0, 1 and 2 do
  // not carry the flag and stay open.
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  // The smallest pipe the system makes: one page.
  ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
  std::vector<char*> argv = argv_of(program, args);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Input comes from /dev/null; output and errors share the small pipe, so the child blocks once
    // a page is unread.
    if (none < 0 || ::dup2(none, 0) < 0 || ::dup2(ends[1], 1) < 0 || ::dup2(ends[1], 2) < 0) ::_exit(126);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    // As from a shell: the SIGPIPE run_program ignores is not passed on.
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  // Only the read end stays here; the child sees end of pipe only after it is closed.
  reader_ = ends[0];
}

stalled_console_run::~stalled_console_run() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    (void)wait();
  }
  // Closing the reader makes the child's next write raise SIGPIPE, which its default action turns
  // into death.
  close_reader();
}

void stalled_console_run::close_reader() {
  if (reader_ >= 0) ::close(reader_);
  reader_ = -1;
}

void stalled_console_run::signal(int signal_number) { ::kill(pid_, signal_number); }

int stalled_console_run::wait() {
  if (pid_ <= 0) return -1;
  int wstatus = 0;
  ::waitpid(pid_, &wstatus, 0);
  pid_ = -1;
  // Like a shell: the exit code, or 128 plus the signal number; pid_ is cleared, so a second wait
  // returns -1.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

int terminal_run::wait(bool kill_first) {
  if (pid_ <= 0) return -1;
  // kill_first sends SIGKILL before waiting, so the wait cannot hang on a child still running.
  if (kill_first) ::kill(pid_, SIGKILL);
  int wstatus = 0;
  ::waitpid(pid_, &wstatus, 0);
  pid_ = -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

unsigned long terminal_run::local_modes() const {
  termios now{};
  if (::tcgetattr(slave_, &now) != 0) throw std::runtime_error("cannot read the terminal's modes");
  // The slave's current local modes, to compare with modes_before_ after the program ran.
  return now.c_lflag;
}

run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& dir, const std::string& input,
                       const std::vector<std::string>& extra_env) {
  // Standard output and error go to temporary files so a large output can
  // never block the child while the parent writes its input.
  temp_stream out_file;
  temp_stream err_file;
  int in_pipe[2];
  // Input goes through a pipe, closed after writing so the child reads end of input.
  if (::pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    ::dup2(::fileno(out_file.get()), 1);
    ::dup2(::fileno(err_file.get()), 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    // As from a shell: the SIGPIPE this process ignores is not passed on.
    ::signal(SIGPIPE, SIG_DFL);
    // The extra variables are set in the child only, after the fork, so the test process keeps its
    // environment.
    for (const auto& entry : extra_env) ::putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> argv = argv_of(program, args);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  // A child that ends without reading its input must not kill us.
  ::signal(SIGPIPE, SIG_IGN);
  std::size_t sent = 0;
  while (sent < input.size()) {
    const ssize_t n = ::write(in_pipe[1], input.data() + sent, input.size() - sent);
    // A write error, such as a child that closed its input, ends the sending with the rest unsent.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::close(in_pipe[1]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  run_result result;
  // Exit code, or 128 plus the signal number, as a shell reports it.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  // The child shared the temp files' offsets and left them at the end, so they are rewound before
  // reading.
  std::rewind(out_file.get());
  std::rewind(err_file.get());
  result.out = drain(::fileno(out_file.get()));
  result.err = drain(::fileno(err_file.get()));
  return result;
}

tim_file decode_tim(const std::vector<std::uint8_t>& bytes) {
  tim_file tim;
  // Too short for the header and CLUT block: valid stays false.
  if (bytes.size() < 20) return tim;
  const std::uint32_t flags = get_u32(bytes, 4);
  // Low flag bits of 0 mean 4-bit pixels; every other value is read as 8-bit.
  tim.bits = (flags & 3) == 0 ? 4 : 8;
  const std::uint32_t clut_length = get_u32(bytes, 8);
  tim.clut_x = get_u16(bytes, 12);
  tim.clut_y = get_u16(bytes, 14);
  tim.clut_width = get_u16(bytes, 16);
  tim.clut_rows = get_u16(bytes, 18);
  const std::size_t entries = std::size_t{tim.clut_width} * tim.clut_rows;
  const std::size_t image_at = 8 + std::size_t{clut_length};
  // The CLUT block length counts its own 12-byte header plus two bytes per colour; any other
  // length, or no room for the image header, leaves the result invalid.
  if (clut_length != 12 + 2 * entries || bytes.size() < image_at + 12) return tim;
  for (std::size_t i = 0; i < entries; ++i) tim.clut.push_back(get_u16(bytes, 20 + 2 * i));
  tim.image_x = get_u16(bytes, image_at + 4);
  tim.image_y = get_u16(bytes, image_at + 6);
  const std::uint32_t units = get_u16(bytes, image_at + 8);
  tim.height = get_u16(bytes, image_at + 10);
  // Width is stored in 16-bit units: 4 pixels each at 4 bits, 2 at 8 bits, so 3 units at 4 bits
  // are 12 pixels.
  tim.width = units * (tim.bits == 4 ? 4 : 2);
  const std::size_t data = image_at + 12;
  // Pixels are read only when the whole image block is present.
  if (bytes.size() < data + std::size_t{units} * 2 * tim.height) return tim;
  for (std::uint32_t y = 0; y < tim.height; ++y)
    for (std::uint32_t x = 0; x < tim.width; ++x) {
      const std::uint8_t byte = bytes[data + std::size_t{y} * units * 2 + x * tim.bits / 8];
      // At 4 bits the low nibble is the left pixel, the opposite of encode_bmp's order.
      tim.pixels.push_back(tim.bits == 8 ? byte : (x % 2 == 0 ? byte & 0x0F : byte >> 4));
    }
  tim.valid = true;
  return tim;
}

// These paths are fixed when the tests are compiled.
std::string brinzel_bin() { return BRINZEL_BIN; }
std::string brinzel_faults_bin() { return BRINZEL_FAULTS_BIN; }
std::string brinzel_plain_bin() { return BRINZEL_PLAIN_BIN; }
std::string source_dir() { return BRINZEL_SOURCE_DIR; }

std::string require_tool(const std::string& path) {
  // Records a non-fatal failure but returns the path, so later runs of it fail with status 127
  // instead of stopping the test here.
  if (::access(path.c_str(), X_OK) != 0) {
    ADD_FAILURE() << "required tool " << path << " is not installed (.ci/run installs it)";
  }
  return path;
}

run_result run_c99_program(const temp_dir& dir, const std::string& source) {
  const std::string cc = require_tool("/usr/bin/cc");
  write_text(dir.file("show.c"), source);
  const run_result built = run_program(
      cc, {"-std=c99", "-pedantic", "-Wall", "-Wextra", "-Werror", "-o", "show", "show.c"}, dir.path());
  // A failed build returns the compiler's result, so the caller sees its errors in err.
  if (built.status != 0) return built;
  return run_program(dir.file("show"), {}, dir.path());
}

}  // namespace brinzel::test
