#include "sheet/formats.h"

#include <gtest/gtest.h>

#include "image/bmp.h"
#include "image/png_write.h"
#include "image/tim.h"
#include "support.h"

namespace brinzel {
namespace {

TEST(OutputFormats, OutputFormatNeedsAnExtensionInAnyCaseAfterAtLeastOneCharacter) {
  // 1: BMP, 0: TIM, 2: PNG, -1: no format.
  const std::pair<const char*, int> cases[] = {
      {"sheet.bmp", 1}, {"sheet.tim", 0},  {"a.bmp", 1},     {"a.tim", 0},
      {".bmp", -1},     {".tim", -1},      {"sheet.BMP", 1}, {"sheet.Tim", 0},
      {"sheet.pNG", 2}, {".PNG", -1},      {"x.BMPX", -1},   {"sheet.b\xcdp", -1},
      {"sheet.gif", -1}, {"sheet", -1},    {"bmp", -1},      {"", -1},
      {"x.bmp.gif", -1}, {"x.gif.tim", 0}, {"x.BMP.Png", 2},
  };
  for (const auto& [name, type] : cases) {
    SCOPED_TRACE(name);
    const output_codec* codec = output_codec_for(name);
    const int found = codec == nullptr                        ? -1
                      : codec->format == output_format::bmp ? 1
                      : codec->format == output_format::tim ? 0
                                                              : 2;
    EXPECT_EQ(found, type);
  }
}

TEST(OutputFormats, ReplaceExtensionSwapsTheOutputFormatsExtensionWhole) {
  const std::pair<const char*, const char*> cases[] = {
      {"sheet.bmp", "sheet.json"},   {"sheet.tim", "sheet.json"},
      {"sheet.png", "sheet.json"},   {"x.bmp.tim", "x.bmp.json"},
      {"dir.v/s.png", "dir.v/s.json"}, {"sheet.gif", "sheet.gif.json"},
      {"sheet", "sheet.json"},       {"Sheet.BMP", "Sheet.json"},
      {"x.Tim", "x.json"},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(replace_extension(name, ".json"), expected);
  }
  EXPECT_EQ(replace_extension("walk.tim", ""), "walk");
  EXPECT_EQ(replace_extension("walk.tim", ".preview.png"), "walk.preview.png");
}

// Each descriptor's writer writes its own format, byte for byte what the
// format's writer makes, the TIM one placed as the plan says and the BMP one
// with the header values of the plan's first frame.
TEST(OutputFormats, EveryOutputFormatHasItsWriter) {
  bitmap_ptr sheet = test::make_bitmap(4, {"0123", "4567"});
  sheet_plan plan;
  tim_fields place;
  place.image_x = 64;
  place.clut_y = 480;
  plan.tim = place;
  const auto written_by = [&](output_format format) {
    test::temp_stream stream;
    EXPECT_TRUE(output_codec_of(format).write(*sheet, plan, stream.get()).ok());
    return stream.contents();
  };
  const auto written = [&](auto write) {
    test::temp_stream stream;
    EXPECT_TRUE(write(stream.get()).ok());
    return stream.contents();
  };
  EXPECT_EQ(written_by(output_format::bmp),
            written([&](std::FILE* s) { return write_bitmap_file(*sheet, s); }));
  EXPECT_EQ(written_by(output_format::tim),
            written([&](std::FILE* s) { return write_tim_file(*sheet, place, s); }));
  EXPECT_NE(written_by(output_format::tim),
            written([&](std::FILE* s) { return write_tim_file(*sheet, tim_fields{}, s); }));
  EXPECT_EQ(written_by(output_format::png),
            written([&](std::FILE* s) { return write_png_file(*sheet, s); }));
  bmp_fields first;
  first.signature = 'X' | ('Y' << 8);
  plan.frames.resize(2);
  plan.frames[1].bmp_header = bmp_fields{};
  EXPECT_EQ(written_by(output_format::bmp),
            written([&](std::FILE* s) { return write_bitmap_file(*sheet, s); }));
  plan.frames[0].bmp_header = first;
  const std::vector<std::uint8_t> echoed = written_by(output_format::bmp);
  EXPECT_EQ(echoed, written([&](std::FILE* s) { return write_bitmap_file(*sheet, first, s); }));
  EXPECT_EQ(echoed[0], 'X');
  EXPECT_EQ(echoed[1], 'Y');
  EXPECT_STREQ(output_codec_of(output_format::bmp).label, "BMP");
  EXPECT_STREQ(output_codec_of(output_format::tim).label, "TIM");
  EXPECT_STREQ(output_codec_of(output_format::png).name, "png");
  for (output_format format : {output_format::bmp, output_format::tim, output_format::png})
    EXPECT_EQ(output_codec_for(std::string("x") + output_codec_of(format).extension)->format, format);
}

TEST(OutputFormats, TheUnsupportedTypeMessageNamesEveryExtension) {
  EXPECT_EQ(unsupported_output_message(),
            "\n-E- Output file type not supported.  Must end in .bmp, .tim or .png");
}

}  // namespace
}  // namespace brinzel
