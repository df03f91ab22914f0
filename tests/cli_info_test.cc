// glyphwick-sheet --info: a font's facts, one JSON line per face, for the
// fixtures, every face of a collection or the one asked for, a file that is
// no font, and a file shortened while it is mapped.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "cli_run.h"
#include "json_reader.h"
#include "render/FontRenderer.h"
#include "sheet/sheet.h"
#include "test_helpers.h"

namespace {

using namespace cli_testing;
using test_json::Json;
using test_json::JsonReader;
using testing_helpers::math_font;
using testing_helpers::otf_font;
using testing_helpers::read_bytes;
using testing_helpers::read_file;
using testing_helpers::serif_font;
using testing_helpers::TempDir;
using testing_helpers::ttc_font;
using testing_helpers::ttf_font;
using testing_helpers::variable_font;
using testing_helpers::write_bytes;

// ---------------------------------------------------------------------------
// --info: a font's facts, one JSON line per face

const char* facts_font() { return GLYPHWICK_FIXTURE_DIR "/facts.ttf"; }
const char* rects_font() { return GLYPHWICK_FIXTURE_DIR "/rects.ttf"; }
const char* bitmap_font() { return GLYPHWICK_FIXTURE_DIR "/bitmaponly.ttf"; }
const char* bdf_font() { return GLYPHWICK_FIXTURE_DIR "/mono.bdf"; }

// What tools/make_fixture_fonts.py built into each fixture.
struct InfoCase {
  const char* name;
  const char* (*font)();
  const char* format;
  const char* family;
  const char* full_name;  // null: the font names none
  const char* version;    // null: the font names none
  int glyphs;
  int units_per_em;  // 0: bitmaps only
  int ascender;
  int descender;
  bool kern_table;
  bool gpos_kern;
  bool color_glyphs;
  const char* color_tables;  // joined by commas
  const char* strikes;       // joined by commas
  const char* axes;          // tag:name:min:default:max, joined by commas
  const char* instances;     // name:value, joined by commas
  const char* has_table;     // a table that must be listed ("" for none at all)
};

constexpr InfoCase kInfoCases[] = {
    // Kerning through GPOS only, colour layers, one axis with two instances.
    {"Facts", facts_font, "TrueType", "Glyphwick Facts", "Glyphwick Facts Regular",
     "Version 1.500", 3, 1024, 448, -128, false, true, true, "COLR,CPAL", "",
     "wght:Weight:100:400:900", "Thin:100,Bold:700", "fvar"},
    // A legacy kern table and nothing modern.
    {"Rects", rects_font, "TrueType", "Glyphwick Rects", nullptr, nullptr, 10, 1024, 448, -128,
     true, false, false, "", "", "", "", "kern"},
    // No outlines: no em, one 32 px strike.
    {"BitmapOnly", bitmap_font, "TrueType", "Glyphwick Bitmap", nullptr, nullptr, 2, 0, 0, 0,
     false, false, false, "", "32", "", "", "EBLC"},
    // Not an SFNT at all: no tables, the names from the BDF properties.
    {"Bdf", bdf_font, "BDF", "Glyphwick Mono", nullptr, nullptr, 2, 0, 0, 0, false, false,
     false, "", "17", "", "", ""},
};

std::string joined(const Json& array, const std::function<std::string(const Json&)>& item) {
  std::string out;
  for (const Json& j : array.items) out += (out.empty() ? "" : ",") + item(j);
  return out;
}

std::string number_text(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

class FontInfo : public testing::TestWithParam<InfoCase> {};

TEST_P(FontInfo, TellsTheFontsFacts) {
  const InfoCase& c = GetParam();
  Outcome o = run_sheet({c.font(), "--info"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  std::vector<std::string> lines = lines_of(o.out);
  ASSERT_EQ(lines.size(), 1u) << o.out;
  Json j;
  ASSERT_TRUE(JsonReader(lines[0]).read(&j)) << lines[0];
  EXPECT_EQ(j["file"].text, c.font());
  EXPECT_EQ(j["face"].i(), 0);
  EXPECT_EQ(j["faces"].i(), 1);
  EXPECT_EQ(j["format"].text, c.format);
  EXPECT_EQ(j["family"].text, c.family);
  EXPECT_EQ(j["style"].text, "Regular");
  for (auto [key, want] : {std::pair<const char*, const char*>{"full_name", c.full_name},
                           {"version", c.version}}) {
    if (want) {
      EXPECT_EQ(j[key].text, want) << key;
    } else {
      EXPECT_EQ(j[key].kind, Json::kNull) << key;
    }
  }
  EXPECT_EQ(j["glyphs"].i(), c.glyphs);
  EXPECT_EQ(j["units_per_em"].i(), c.units_per_em);
  EXPECT_EQ(j["ascender"].i(), c.ascender);
  EXPECT_EQ(j["descender"].i(), c.descender);
  EXPECT_EQ(j["kerning"]["kern_table"].boolean, c.kern_table);
  EXPECT_EQ(j["kerning"]["gpos"].boolean, c.gpos_kern);
  EXPECT_EQ(j["color"]["glyphs"].boolean, c.color_glyphs);
  const auto text = [](const Json& t) { return t.text; };
  EXPECT_EQ(joined(j["color"]["tables"], text), c.color_tables);
  EXPECT_EQ(joined(j["bitmap_strikes"], [](const Json& n) { return number_text(n.number); }),
            c.strikes);
  EXPECT_EQ(joined(j["axes"],
                   [](const Json& a) {
                     return a["tag"].text + ":" + a["name"].text + ":" +
                            number_text(a["min"].number) + ":" +
                            number_text(a["default"].number) + ":" +
                            number_text(a["max"].number);
                   }),
            c.axes);
  EXPECT_EQ(joined(j["instances"],
                   [&j](const Json& n) {
                     const std::string tag = j["axes"].items.at(0)["tag"].text;
                     return n["name"].text + ":" + number_text(n["coordinates"][tag].number);
                   }),
            c.instances);
  const std::string tables = joined(j["tables"], text);
  if (*c.has_table) {
    EXPECT_NE(("," + tables + ",").find(std::string(",") + c.has_table + ","), std::string::npos)
        << tables;
  } else {
    EXPECT_EQ(tables, "");
  }
  EXPECT_EQ(("," + tables + ",").find(",kern,") != std::string::npos, c.kern_table) << tables;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FontInfo, testing::ValuesIn(kInfoCases),
                         [](const testing::TestParamInfo<InfoCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(FontInfoFaces, EveryFaceOfACollectionOrTheOneAskedFor) {
  std::vector<unsigned char> bytes = read_file(ttc_font());
  std::string families[2];
  for (long face : {0L, 1L}) {
    FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), face);
    ASSERT_TRUE(font.loaded() && font.familyName());
    families[face] = font.familyName();
  }
  ASSERT_NE(families[0], families[1]);

  Outcome all = run_sheet({ttc_font(), "--info"});
  ASSERT_EQ(all.status, 0) << all.err;
  std::vector<std::string> lines = lines_of(all.out);
  ASSERT_EQ(lines.size(), 2u) << all.out;
  for (size_t k = 0; k < 2; ++k) {
    Json j;
    ASSERT_TRUE(JsonReader(lines[k]).read(&j)) << lines[k];
    EXPECT_EQ(j["face"].i(), static_cast<int>(k));
    EXPECT_EQ(j["faces"].i(), 2);
    EXPECT_EQ(j["family"].text, families[k]);
  }

  Outcome one = run_sheet({ttc_font(), "--info", "--face", "1"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, lines[1] + "\n");

  Outcome none = run_sheet({ttc_font(), "--info", "--face=2"});
  EXPECT_EQ(none.status, sheet_cli::kExitFont);
  EXPECT_NE(none.err.find("has no face 2: it holds faces 0 and 1"), std::string::npos)
      << none.err;
  EXPECT_EQ(none.out, "");
}

TEST(FontInfoFaces, NotAFontIsTheFontStatus) {
  TempDir dir;
  write_bytes(dir.file("fake.ttf"), "plain text\n");
  Outcome o = run_sheet({dir.file("fake.ttf"), "--info"});
  EXPECT_EQ(o.status, sheet_cli::kExitFont);
  EXPECT_NE(o.err.find("is not a font file"), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
}

// A font file cut short while the renderer reads it through its mapping:
// the run ends with the font's status and says why, instead of dying of a
// bus error or drawing from bytes that are gone.
TEST(FontFileDeathTest, ShortenedWhileMappedIsAFontFailure) {
  TempDir dir;
  const std::string font = dir.file("font.ttf");
  write_bytes(font, read_bytes(ttf_font()));
  EXPECT_EXIT(
      {
        FontFile file;
        if (!sheet_cli::read_font(font, &file, stderr)) std::_Exit(100);
        FontRenderer renderer(std::move(file.bytes), 0);
        if (!renderer.loaded() || truncate(font.c_str(), 4096) != 0) std::_Exit(101);
        renderer.setSize(40);
        TextRect box{};
        // Glyphs whose outlines and tables lay past the cut.
        renderer.measureText(u"Quartz glyphs &@#% \u0416\u05D0", &box);
        std::_Exit(102);
      },
      ::testing::ExitedWithCode(sheet_cli::kExitFont),
      "glyphwick-sheet: font file '.*font.ttf' was shortened while it was read; nothing written");
}

}  // namespace
