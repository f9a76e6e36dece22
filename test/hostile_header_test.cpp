// Files with hostile or unusual headers, through the real program (the build
// without sanitizers, under an address-space limit of 32 MB and a CPU-time
// limit that turns a hang into a failure): each is refused with its exact
// message and status 1, or read as the header rules say and written back as
// the expected sheet. No file may make the program reach for memory its size
// does not justify: under the limit, such a file would end in an allocation
// message instead of its own.
#include <functional>

#include <gtest/gtest.h>

#include "support.h"

namespace brinzel {
namespace {

using bytes = std::vector<std::uint8_t>;
using test::encode_bmp;
using test::make_bitmap;
using test::set_u16;
using test::set_u32;

constexpr const char* banner = test::log_banner;
constexpr const char* depth_message = "\n-E- Bitmap must be have color depth of 8-bit or 4-bit";
constexpr const char* compression_message = "\n-E- This program does not handle RLE bitmaps (yet!)";
constexpr const char* row_array_message = "\n-E- NULL pointer returned for pixel row array";

std::string end_of_file(std::uint32_t row, std::uint32_t pixel) {
  return "\n-E- End of file reached, Row=" + std::to_string(row) + ", Pixel=" + std::to_string(pixel);
}

std::string rle_ended(std::uint32_t row) {
  return "\n-E- RLE data ends before the end-of-bitmap code, Row=" + std::to_string(row);
}

bytes cut_to_size(bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

// A 4 x 4 palette PNG; and the same with the size in its header changed.
bytes small_png() {
  test::png_picture p;
  p.width = 4;
  p.height = 4;
  p.pixels.assign(16, 1);
  p.palette = test::numbered_palette(4);
  return test::encode_png(p);
}

bytes huge_png(std::uint32_t width, std::uint32_t height) {
  bytes file = small_png();
  for (int k = 0; k < 4; ++k) {
    file[16 + k] = static_cast<std::uint8_t>(width >> (24 - 8 * k));
    file[20 + k] = static_cast<std::uint8_t>(height >> (24 - 8 * k));
  }
  test::fix_png_crc(file, 8);
  return file;
}

const std::string png_cut_reason = "end of stream";  // libspng's words

// small_png() with `chunks` right after its IHDR.
bytes png_with(const std::vector<bytes>& chunks) {
  bytes file = small_png();
  const std::size_t after_header = 8 + 25;
  for (auto c = chunks.rbegin(); c != chunks.rend(); ++c) file.insert(file.begin() + after_header, c->begin(), c->end());
  return file;
}

// An ancillary chunk holding a keyword, then `body`.
bytes keyword_chunk(const std::string& type, const std::string& keyword, const bytes& body) {
  bytes data(keyword.begin(), keyword.end());
  data.push_back(0);
  data.insert(data.end(), body.begin(), body.end());
  return test::png_chunk(type, data);
}

// What small_png() reads as: its pixels, and its palette without the
// reserved bytes PNG has no place for.
bitmap_ptr small_png_image() {
  std::vector<color_entry> palette = test::numbered_palette(4);
  for (color_entry& c : palette) c.reserved = 0;
  return test::make_filled(8, 4, 4, 1, palette);
}

// An 8 x 1 RLE8 stream: 16843009 runs of 255 fives and one of 1 carry the
// column by 2^32 (a 32-bit column would be back at 0), then a run of 7s.
bytes rle_past_2_to_32() {
  const std::size_t runs = 16843009;
  bytes stream(2 * runs, 5);
  for (std::size_t k = 0; k < stream.size(); k += 2) stream[k] = 255;
  stream.insert(stream.end(), {1, 5, 3, 7, 0, 1});
  return test::rle_bmp(8, 8, 1, stream);
}

// The base files: 8-bit 3 x 2 (rows of 4 bytes from offset 1078, 1086 bytes
// in all) and 4-bit 5 x 2 (rows of 4 bytes from offset 118, 126 bytes).
bitmap_ptr base8() { return make_bitmap(8, {"123", "456"}); }
bitmap_ptr base4() { return make_bitmap(4, {"12345", "6789a"}); }

struct hostile {
  std::string name;
  bytes file;
  std::string message;  // empty: the file reads, and the sheet is `sheet`
  bytes sheet;
  // The message comes when the pixels are read (the assembly pass), not
  // when the colour table is: memory for the pixels, PNG image data.
  bool when_pixels_are_read = false;
};

hostile refused(std::string name, bytes file, std::string message) {
  return {std::move(name), std::move(file), std::move(message), {}};
}

hostile refused_reading_pixels(std::string name, bytes file, std::string message) {
  hostile h = refused(std::move(name), std::move(file), std::move(message));
  h.when_pixels_are_read = true;
  return h;
}

hostile read_as(std::string name, bytes file, const bitmap& expected) {
  return {std::move(name), std::move(file), "", encode_bmp(expected)};
}

bytes with(bytes file, const std::function<void(bytes&)>& change) {
  change(file);
  return file;
}

bytes with_u32(const bitmap& image, std::size_t offset, std::uint32_t value) {
  return with(encode_bmp(image), [&](bytes& f) { set_u32(f, offset, value); });
}

bytes with_u16(const bitmap& image, std::size_t offset, std::uint16_t value) {
  return with(encode_bmp(image), [&](bytes& f) { set_u16(f, offset, value); });
}

bytes cut_to(const bitmap& image, std::size_t size) {
  return with(encode_bmp(image), [&](bytes& f) { f.resize(size); });
}

// A copy of `image` whose colour-table entries from `kept` on are 0, 0, 0, 0.
bitmap_ptr with_table_cut(const bitmap& image, std::uint32_t kept) {
  std::vector<color_entry> palette = test::palette_of(image);
  for (std::size_t i = kept; i < palette.size(); ++i) palette[i] = {0, 0, 0, 0};
  return make_bitmap(image.bit_count, test::art_of(image), palette);
}

// Valid files with much metadata: the chunks are stepped over, never held,
// so they read under the address-space limit.
std::vector<hostile> metadata_cases() {
  const bytes mebibyte(std::size_t{1} << 20, 'a');
  const bytes forty_mebibytes(std::size_t{40} << 20, 'a');
  std::vector<bytes> texts;
  for (int k = 0; k < 40; ++k) texts.push_back(keyword_chunk("tEXt", "Comment" + std::to_string(k), mebibyte));
  std::vector<bytes> many;
  for (int k = 0; k < 1500; ++k) many.push_back(keyword_chunk("tEXt", "Note", {'x'}));
  bytes compressed = {0};  // compression method 0, then the stream
  const bytes z = test::zlib_compress(forty_mebibytes);
  compressed.insert(compressed.end(), z.begin(), z.end());
  const bitmap_ptr image = small_png_image();
  return {
      read_as("PNG with 40 tEXt chunks of 1 MiB", png_with(texts), *image),
      read_as("PNG with 1500 tEXt chunks", png_with(many), *image),
      read_as("PNG with a zTXt of 40 MiB inflated", png_with({keyword_chunk("zTXt", "Comment", compressed)}), *image),
      read_as("PNG with an iCCP of 40 MiB inflated", png_with({keyword_chunk("iCCP", "profile", compressed)}), *image),
  };
}

std::vector<hostile> hostile_cases() {
  const bitmap_ptr b8 = base8();
  const bitmap_ptr b4 = base4();
  const bitmap& e8 = *b8;
  const bitmap& e4 = *b4;
  std::vector<hostile> cases = {
      // Widths and heights near 2^32: the file is far too short, which is
      // seen from its size before any row exists.
      refused("width 2^32 - 1", with_u32(e8, 18, 0xFFFFFFFFu), end_of_file(1, 12)),
      refused("width 2^31", with_u32(e8, 18, 0x80000000u), end_of_file(1, 12)),
      refused("4-bit width 2^32 - 1", with_u32(e4, 18, 0xFFFFFFFFu), end_of_file(1, 24)),
      refused("65536 x 65536", with(encode_bmp(e8), [](bytes& f) { set_u32(f, 18, 65536); set_u32(f, 22, 65536); }),
              end_of_file(65535, 12)),
      refused("height 2^31 - 1", with_u32(e8, 22, 0x7FFFFFFFu), end_of_file(2147483643, 0)),
      // Top-down heights: 2^32 - rows, stored top row first.
      refused("top-down 2^31 rows (height 0x80000000)", with_u32(e8, 22, 0x80000000u), end_of_file(3, 0)),
      read_as("top-down 1 row (height 0xFFFFFFFF)", with_u32(e8, 22, 0xFFFFFFFFu), *make_bitmap(8, {"456"})),
      read_as("top-down 2 rows (height 0xFFFFFFFE)", with_u32(e8, 22, 0xFFFFFFFEu), *make_bitmap(8, {"456", "123"})),
      // Zero sizes: no pixels to read. Without pixels, the file's size cannot
      // bound the other side, so that is limited.
      read_as("height 0", with_u32(e8, 22, 0), *test::make_filled(8, 3, 0, 0)),
      read_as("width 0", with_u32(e8, 18, 0), *test::make_filled(8, 0, 2, 0)),
      read_as("0 x 0", with(encode_bmp(e8), [](bytes& f) { set_u32(f, 18, 0); set_u32(f, 22, 0); }),
              *test::make_filled(8, 0, 0, 0)),
      read_as("height 0, 65535 columns", with(encode_bmp(e4), [](bytes& f) { set_u32(f, 18, 65535); set_u32(f, 22, 0); }),
              *test::make_filled(4, 65535, 0, 0)),
      refused("height 0, 65536 columns", with(encode_bmp(e8), [](bytes& f) { set_u32(f, 18, 65536); set_u32(f, 22, 0); }),
              row_array_message),
      refused("height 0, 2^30 + 5 columns", with(encode_bmp(e4), [](bytes& f) { set_u32(f, 18, 0x40000005u); set_u32(f, 22, 0); }),
              row_array_message),
      refused("width 0, 65536 rows", with(encode_bmp(e8), [](bytes& f) { set_u32(f, 18, 0); set_u32(f, 22, 65536); }),
              row_array_message),
      refused("width 0, top-down 2^31 rows", with(encode_bmp(e8), [](bytes& f) { set_u32(f, 18, 0); set_u32(f, 22, 0x80000000u); }),
              row_array_message),
      // Depths other than 4, 8, 24 and 32; the depth test comes before the
      // compression test.
      refused("depth 0", with_u16(e8, 28, 0), depth_message),
      refused("depth 1", with_u16(e8, 28, 1), depth_message),
      refused("depth 2", with_u16(e8, 28, 2), depth_message),
      refused("depth 16", with_u16(e8, 28, 16), depth_message),
      refused("depth 48", with_u16(e8, 28, 48), depth_message),
      refused("depth 16, compression 1", with(encode_bmp(e8), [](bytes& f) { set_u16(f, 28, 16); set_u32(f, 30, 1); }),
              depth_message),
      // 24 and 32 bits go to the truecolour reader: the 8-bit file's bytes
      // cannot hold its pixels at 3 or 4 bytes each.
      refused("depth 24", with_u16(e8, 28, 24), "\n-E- BMP file in.bmp is cut short: 3 x 2 pixels cannot be in 1086 bytes"),
      refused("depth 32", with_u16(e8, 28, 32), "\n-E- BMP file in.bmp is cut short: 3 x 2 pixels cannot be in 1086 bytes"),
      refused("depth 24, compression 1", with(encode_bmp(e8), [](bytes& f) { set_u16(f, 28, 24); set_u32(f, 30, 1); }),
              "\n-E- BMP file in.bmp has 24-bit pixels with compression 1, which cannot be read"),
      refused("depth 32, compression 2", with(encode_bmp(e8), [](bytes& f) { set_u16(f, 28, 32); set_u32(f, 30, 2); }),
              "\n-E- BMP file in.bmp has 32-bit pixels with compression 2, which cannot be read"),
      refused("depth 8 on 4-bit pixels", with_u16(e4, 28, 8), end_of_file(0, 4)),
      // Compression codes: 1 (RLE8) in 8-bit and 2 (RLE4) in 4-bit files
      // are decoded, so uncompressed pixels read as a stream that never ends.
      refused("compression 1", with_u32(e8, 30, 1), rle_ended(1)),
      refused("compression 2", with_u32(e4, 30, 2), rle_ended(1)),
      refused("compression 2 in an 8-bit file", with_u32(e8, 30, 2), compression_message),
      refused("compression 1 in a 4-bit file", with_u32(e4, 30, 1), compression_message),
      refused("compression 3", with_u32(e8, 30, 3), compression_message),
      refused("compression 0xFFFFFFFF", with_u32(e8, 30, 0xFFFFFFFFu), compression_message),
      // Colour-table counts: 0 < colors used < n entries are stored; any
      // other count means all n.
      read_as("colors used 0xFFFFFFFF", with_u32(e8, 46, 0xFFFFFFFFu), e8),
      read_as("colors used = n", with_u32(e8, 46, 256), e8),
      read_as("colors used 1", with_u32(e8, 46, 1), *with_table_cut(e8, 1)),
      read_as("4-bit colors used 3", with_u32(e4, 46, 3), *with_table_cut(e4, 3)),
      // Pixel offsets: used only when at or after the stored table and inside the file.
      read_as("pixel offset 0xFFFFFFFF", with_u32(e8, 10, 0xFFFFFFFFu), e8),
      read_as("pixel offset one past the end", with_u32(e8, 10, 1087), e8),
      read_as("pixel offset at the end", with_u32(e8, 10, 1086), e8),
      read_as("pixel offset inside the headers", with_u32(e8, 10, 20), e8),
      read_as("pixel offset 0", with_u32(e8, 10, 0), e8),
      read_as("pixel offset one row late", with_u32(e8, 10, 1082), *make_bitmap(8, {"000", "123"})),
      // Info header sizes: the table follows a known longer header; any
      // other size puts it at 54.
      read_as("header size 0", with_u32(e8, 14, 0), e8),
      read_as("header size 12", with_u32(e8, 14, 12), e8),
      read_as("header size 64", with_u32(e8, 14, 64), e8),
      read_as("header size 0xFFFFFFFF", with_u32(e8, 14, 0xFFFFFFFFu), e8),
      refused("header size 52, not there", with_u32(e8, 14, 52), end_of_file(1, 0)),
      refused("header size 124, not there", with_u32(e8, 14, 124), end_of_file(1, 0)),
      refused("4-bit header size 124, not there", with_u32(e4, 14, 124), end_of_file(1, 0)),
      // Files cut short.
      refused("empty file", {}, depth_message),
      refused("cut in the info header", cut_to(e8, 30), end_of_file(1, 0)),
      refused("cut in the colour table", cut_to(e8, 600), end_of_file(1, 0)),
      refused("cut behind the colour table", cut_to(e8, 1078), end_of_file(0, 0)),
      read_as("cut inside the last group", cut_to(e8, 1084), *make_bitmap(8, {"120", "456"})),
      // RLE: the rows are what the stated size needs, however short the
      // stream; sizes beyond memory end in the allocation messages.
      read_as("RLE8 300 x 200, end of bitmap at once", test::rle_bmp(8, 300, 200, {0, 1}),
              *test::make_filled(8, 300, 200, 0)),
      refused_reading_pixels("RLE8 2^31 - 1 rows", test::rle_bmp(8, 1, 0x7FFFFFFFu, {0, 1}), row_array_message),
      refused_reading_pixels("RLE8 2^31 columns", test::rle_bmp(8, 0x80000000u, 1, {0, 1}),
              "\n-E- NULL pointer returned for row 0\n    0 kb allocated before NULL"),
      refused("RLE8 cut in a run", cut_to_size(test::rle_bmp(8, 3, 2, {3, 1, 0, 0, 3, 2, 0, 1}), 1083),
              rle_ended(0)),
      refused("RLE8 top-down", test::rle_bmp(8, 3, 0xFFFFFFFEu, {0, 1}),
              "\n-E- RLE bitmap stored top-down, which the format does not allow"),
      read_as("RLE8 runs carrying the column past 2^32 stay dropped", rle_past_2_to_32(),
              *test::make_filled(8, 8, 1, 5)),
      // PNG, whatever the name: the size a file states must fit in what its
      // bytes can inflate to.
      refused("PNG 65535 x 65535 in a few bytes", huge_png(65535, 65535),
              "\n-E- PNG file in.bmp is cut short: 65535 x 65535 pixels cannot be in 95 bytes"),
      refused("PNG 2^31 - 1 x 1", huge_png(0x7FFFFFFF, 1),
              "\n-E- PNG file in.bmp is cut short: 2147483647 x 1 pixels cannot be in 95 bytes"),
      refused_reading_pixels("PNG cut in the image data", cut_to_size(small_png(), small_png().size() - 20),
              "\n-E- PNG file in.bmp is damaged or cut short: " + png_cut_reason),
  };
  hostile signature = read_as("signature XY", with_u16(e8, 0, 0x5958), e8);
  set_u16(signature.sheet, 0, 0x5958);  // written back as read
  cases.push_back(std::move(signature));
  for (hostile& h : metadata_cases()) cases.push_back(std::move(h));
  return cases;
}

TEST(HostileHeaders, EachIsRefusedWithItsMessageOrReadByTheHeaderRules) {
  const std::vector<hostile> cases = hostile_cases();
  const std::string command = "ulimit -v 32768; ulimit -t 20; exec " + test::brinzel_plain_bin() +
                              " -f in.bmp -- s.bmp";
  for (const hostile& c : cases) {
    SCOPED_TRACE(c.name);
    test::temp_dir dir;
    test::write_file(dir.file("in.bmp"), c.file);
    const test::run_result r = test::run_program("/bin/sh", {"-c", command}, dir.path());
    const std::vector<std::uint8_t> log_bytes = test::read_file(dir.file("brinzel.log"));
    const std::string log(log_bytes.begin(), log_bytes.end());
    if (c.message.empty()) {
      const std::string lines =
          "\n  - Reading in.bmp\no Assembling final BMP\n  - Reading in.bmp...\n    * Concatenating"
          "\no Writing BMP file: s.bmp";
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, lines);
      EXPECT_EQ(log, banner + lines);
      EXPECT_EQ(test::read_file(dir.file("s.bmp")), c.sheet);
    } else {
      const std::string lines = std::string("\n  - Reading in.bmp") +
                                (c.when_pixels_are_read ? "\no Assembling final BMP\n  - Reading in.bmp..." : "") +
                                c.message;
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, lines);
      EXPECT_EQ(log, banner + lines);
      EXPECT_EQ(dir.files(), (std::vector<std::string>{"brinzel.log", "in.bmp"})) << "no sheet, no temporary file";
    }
    EXPECT_EQ(r.err, "");
  }
  std::printf("[ hostile  ] %zu header cases\n", cases.size());
}

// Found by fuzzing the reader: a 118-byte file claiming 2^30 + 5 columns and
// no rows was accepted, and joined to any frame it asked for rows of a
// gigabyte each. Now the reader refuses it, so the run stays small.
TEST(HostileHeaders, APictureWithoutRowsCannotWidenTheSheet) {
  test::temp_dir dir;
  test::write_file(dir.file("a.bmp"), encode_bmp(*base4()));
  bytes wide = encode_bmp(*test::make_filled(4, 1, 0, 0, test::palette_of(*base4())));
  set_u32(wide, 18, 0x40000005u);
  test::write_file(dir.file("b.bmp"), wide);
  const std::string command =
      "ulimit -v 32768; exec " + test::brinzel_plain_bin() + " -f a.bmp b.bmp -- s.bmp";
  const test::run_result r = test::run_program("/bin/sh", {"-c", command}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string("\n  - Reading a.bmp\n  - Reading b.bmp") + row_array_message);
}

}  // namespace
}  // namespace brinzel
