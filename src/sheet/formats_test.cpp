/*
 * Tests the output-format table. It checks how names choose a format by extension, how extensions
 * are swapped, and that each descriptor's writer writes exactly what its format's own writer does.
 * It also checks the console_texture and keeps_transparency flags, the BMP default, and the
 * unsupported-type message.
 */
#include "sheet/formats.h"

#include <gtest/gtest.h>

#include "image/bmp.h"
#include "image/png_write.h"
#include "image/tim.h"
#include "support.h"

namespace brinzel {
namespace {

// Names equal to the bare extension fail because no character precedes it. Only the last extension
// counts, so "x.gif.tim" is TIM and "x.bmp.gif" is none.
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
    const std::string format = codec == nullptr ? "" : codec->name;
    // Maps the chosen descriptor's name back to the cases' numbering, so a wrong match shows as a
    // different number.
    const int found = format == "bmp" ? 1 : format == "tim" ? 0 : format == "png" ? 2 : -1;
    EXPECT_EQ(found, type);
  }
}

TEST(OutputFormats, ReplaceExtensionSwapsTheOutputFormatsExtensionWhole) {
  // "x.bmp.tim" loses only ".tim". "sheet.gif", which no format claims, keeps its whole name and
  // gets ".json" appended.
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
  // An empty extension leaves just the stem.
  EXPECT_EQ(replace_extension("walk.tim", ""), "walk");
  EXPECT_EQ(replace_extension("walk.tim", ".preview.png"), "walk.preview.png");
}

// Each descriptor's writer writes its own format, byte for byte what the
// format's writer makes, the TIM one placed as the plan says and the BMP one
// with the header values of the plan's first frame.
TEST(OutputFormats, EveryOutputFormatHasItsWriter) {
  const output_codec* bmp = output_codec_for("x.bmp");
  const output_codec* tim = output_codec_for("x.tim");
  const output_codec* png = output_codec_for("x.png");
  ASSERT_TRUE(bmp != nullptr && tim != nullptr && png != nullptr);
  bitmap_ptr sheet = test::make_bitmap(4, {"0123", "4567"});
  sheet_plan plan;
  tim_fields place;
  // A non-default placement makes the TIM output differ from a default-placed one, so the
  // comparison below shows the plan's placement is used.
  place.image_x = 64;
  place.clut_y = 480;
  plan.tim = place;
  const auto written_by = [&](const output_codec* format) {
    test::temp_stream stream;
    EXPECT_TRUE(format->write(*sheet, plan, stream.get()).ok());
    return stream.contents();
  };
  const auto written = [&](auto write) {
    test::temp_stream stream;
    EXPECT_TRUE(write(stream.get()).ok());
    return stream.contents();
  };
  EXPECT_EQ(written_by(bmp), written([&](std::FILE* s) { return write_bitmap_file(*sheet, s); }));
  EXPECT_EQ(written_by(tim), written([&](std::FILE* s) { return write_tim_file(*sheet, place, s); }));
  EXPECT_NE(written_by(tim), written([&](std::FILE* s) { return write_tim_file(*sheet, tim_fields{}, s); }));
  EXPECT_EQ(written_by(png), written([&](std::FILE* s) { return write_png_file(*sheet, s); }));
  bmp_fields first;
  // Written little-endian, the signature's first two bytes read back as 'X' then 'Y'.
  first.signature = 'X' | ('Y' << 8);
  plan.frames.resize(2);
  // Only the first frame's header is echoed. A header on a later frame still gives the default BMP
  // header.
  plan.frames[1].bmp_header = bmp_fields{};
  EXPECT_EQ(written_by(bmp), written([&](std::FILE* s) { return write_bitmap_file(*sheet, s); }));
  plan.frames[0].bmp_header = first;
  const std::vector<std::uint8_t> echoed = written_by(bmp);
  EXPECT_EQ(echoed, written([&](std::FILE* s) { return write_bitmap_file(*sheet, first, s); }));
  EXPECT_EQ(echoed[0], 'X');
  EXPECT_EQ(echoed[1], 'Y');
  EXPECT_STREQ(bmp->label, "BMP");
  EXPECT_STREQ(tim->label, "TIM");
  EXPECT_STREQ(png->name, "png");
  // What the run asks of a format: TIM is the console's texture, PNG keeps
  // transparency; a run that names no format writes BMP.
  EXPECT_TRUE(tim->console_texture && !bmp->console_texture && !png->console_texture);
  EXPECT_TRUE(png->keeps_transparency && !bmp->keeps_transparency && !tim->keeps_transparency);
  EXPECT_EQ(&output_codec_of(nullptr), bmp);
  // Every row is found again from its own extension, so no earlier row's extension matches a later
  // one's names.
  for (const output_codec& codec : all_output_codecs())
    EXPECT_EQ(output_codec_for(std::string("x") + codec.extension), &codec);
}

TEST(OutputFormats, TheUnsupportedTypeMessageNamesEveryExtension) {
  EXPECT_EQ(unsupported_output_message(),
            "\n-E- Output file type not supported.  Must end in .bmp, .tim or .png");
}

}  // namespace
}  // namespace brinzel
