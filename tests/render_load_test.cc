// FontRenderer: construction, the shared FreeType library, sizes, loading
// real fonts and collections, and damaged or absurd input.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <memory>
#include <string>
#include <vector>

#include "render/FontRenderer.h"
#include "render/font_info.h"
#include "render_fixtures.h"

namespace {

using namespace render_fixtures;
using testing_helpers::fixture;
using testing_helpers::read_file;

TEST(FontRendererState, ValuesAfterConstruction) {
  auto f = open_font(testing_helpers::ttf_font());
  ASSERT_TRUE(f->loaded());
  EXPECT_EQ(f->getSize(), 12u);
  EXPECT_EQ(f->getColor(), 0xFFFFFFFFu);
  EXPECT_FALSE(f->getBold());
  EXPECT_FALSE(f->getItalic());
  EXPECT_EQ(f->getLetterSpacing(), 0);
  EXPECT_EQ(f->getBoldStrength(), 2.8f);
  EXPECT_EQ(f->getWidthScale(), 1.0f);
  // The face is already at 12 pixels: the same boxes as after setSize(12).
  const TextRect fresh = measure(*f, u"Hxg");
  f->setSize(12);
  EXPECT_EQ(measure(*f, u"Hxg"), fresh);
}

// Renderers whose faces open in one shared library measure and draw what a
// renderer with a library of its own does, also after the last handle to the
// library is gone (each renderer keeps it), and the facts read through it
// are the same facts.
TEST(FontLibraryShared, FacesDrawAsWithTheirOwnLibrary) {
  const std::string fonts[] = {testing_helpers::ttf_font(), testing_helpers::otf_font(),
                               testing_helpers::ttc_font()};
  std::shared_ptr<FontLibrary> library = FontLibrary::create();
  ASSERT_NE(library, nullptr);
  std::vector<std::unique_ptr<FontRenderer>> shared;
  for (const std::string& path : fonts) {
    const std::vector<unsigned char> bytes = read_file(path);
    ASSERT_FALSE(bytes.empty()) << path;
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    shared.push_back(std::make_unique<FontRenderer>(bytes.data(), n, 0, library));
    ASSERT_TRUE(shared.back()->loaded()) << path;

    std::vector<FontFaceInfo> own_facts, shared_facts;
    long own_count = -1, shared_count = -1;
    EXPECT_EQ(read_font_info(bytes.data(), bytes.size(), -1, &own_facts, &own_count),
              FontInfoResult::kOk);
    EXPECT_EQ(read_font_info(bytes.data(), bytes.size(), -1, &shared_facts, &shared_count,
                             library.get()),
              FontInfoResult::kOk);
    EXPECT_EQ(shared_count, own_count) << path;
    ASSERT_EQ(shared_facts.size(), own_facts.size()) << path;
    for (size_t i = 0; i < own_facts.size(); ++i) {
      EXPECT_EQ(shared_facts[i].family, own_facts[i].family) << path;
      EXPECT_EQ(shared_facts[i].glyph_count, own_facts[i].glyph_count) << path;
    }
    EXPECT_EQ(count_font_faces(bytes.data(), bytes.size(), library.get()),
              count_font_faces(bytes.data(), bytes.size()))
        << path;
  }
  library.reset();  // the renderers still hold it

  for (size_t i = 0; i < shared.size(); ++i) {
    SCOPED_TRACE(fonts[i]);
    auto own = open_font(fonts[i]);
    const char16_t* text = u"AVWTo. \x00E9g";
    for (FontRenderer* f : {own.get(), shared[i].get()}) {
      f->setSize(30);
      f->setColor(0x203040FFu);
    }
    const TextRect box = measure(*own, text);
    EXPECT_EQ(measure(*shared[i], text), box);
    GuardedImage own_img(box.w + 8, box.h + 8, 4, {16, 16, 16, 127});
    GuardedImage shared_img(box.w + 8, box.h + 8, 4, {16, 16, 16, 127});
    ASSERT_TRUE(own->renderText(own_img.image(), 4, 4, text, nullptr));
    ASSERT_TRUE(shared[i]->renderText(shared_img.image(), 4, 4, text, nullptr));
    EXPECT_EQ(shared_img.bytes(), own_img.bytes());
    const GuardedImage untouched(box.w + 8, box.h + 8, 4, {16, 16, 16, 127});
    EXPECT_NE(shared_img.bytes(), untouched.bytes());  // something was drawn
    // Destroyed one by one in the order made, the last one takes the
    // library with it (AddressSanitizer sees a face used after that).
    shared[i].reset();
  }
}
TEST(FontRendererState, SettersStore) {
  auto f = open_font(rects_font());
  f->setColor(0x12345678u);
  f->setBold(true);
  f->setItalic(true);
  EXPECT_EQ(f->getColor(), 0x12345678u);
  EXPECT_TRUE(f->getBold());
  EXPECT_TRUE(f->getItalic());
}

// setSize keeps sizes from 8 up, yet always sets the face. Size 8 used to
// be dropped, so its glyphs stood on the previous size's baseline; it is now
// kept like every size above it.
struct SizeStep {
  uint32_t pixels;  // given to setSize
  uint32_t stored;  // getSize() afterwards
  TextRect w_box;   // measure of "W" (its outline runs from -5/8 to 5/4 em
                    // up and 5/4 em across); w < 0: not measured
  const char* why;
};

class FontRendererSetSize : public testing::TestWithParam<std::vector<SizeStep>> {};

TEST_P(FontRendererSetSize, KeepsEightUp) {
  auto f = open_font(rects_font());
  f->setBoldStrength(1.0f);
  for (const SizeStep& step : GetParam()) {
    SCOPED_TRACE(step.why);
    f->setSize(step.pixels);
    EXPECT_EQ(f->getSize(), step.stored);
    if (step.w_box.w >= 0) {
      EXPECT_EQ(measure(*f, u"W"), step.w_box);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, FontRendererSetSize,
    testing::Values(
        std::vector<SizeStep>{
            // 50 wide, rows 75 + top 50 = 125 against the baseline 40: 83.
            {40, 40, {0, 0, 50, 83}, "40 is stored"},
            // 10 wide; rows 15 + top 10 = 25 against the baseline 8: 17.
            {8, 8, {0, 0, 10, 17}, "8 is stored: the baseline follows the glyphs"},
            // The face is at 7 (9 wide, rows 14 + top 9 = 23), but the
            // baseline stays at the stored 8: 16.
            {7, 8, {0, 0, 9, 16}, "below 8 the face changes, the size stays"},
            {0, 8, {0, 0, -1, 0}, "0 leaves the size"},
            // 12 wide, rows 18 + top 12 = 30 against 9: 20.
            {9, 9, {0, 0, 12, 20}, "9 is stored"}}),
    [](const testing::TestParamInfo<std::vector<SizeStep>>& info) {
      return "sequence" + std::to_string(info.index);
    });

struct LoadCase {
  const char* what;
  std::string path;
  long face_index;
  bool loaded;
  bool kerning;
  const char* family;  // null: no name
  const char* style;
  bool strikes = false;  // no outlines: drawn from bitmap strikes
};

class FontRendererLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(FontRendererLoad, NamesAndFlags) {
  const LoadCase& c = GetParam();
  auto f = open_font(c.path, c.face_index);
  EXPECT_EQ(f->loaded(), c.loaded);
  EXPECT_EQ(f->hasKerning(), c.kerning);
  EXPECT_EQ(f->drawsStrikes(), c.strikes);
  if (c.family) {
    ASSERT_NE(f->familyName(), nullptr);
    EXPECT_STREQ(f->familyName(), c.family);
  } else {
    EXPECT_EQ(f->familyName(), nullptr);
  }
  if (c.style) {
    ASSERT_NE(f->styleName(), nullptr);
    EXPECT_STREQ(f->styleName(), c.style);
  } else {
    EXPECT_EQ(f->styleName(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, FontRendererLoad,
    testing::Values(
        // TrueType with a legacy kern table.
        LoadCase{"ttf", testing_helpers::ttf_font(), 0, true, true, "DejaVu Sans", "Book"},
        // OpenType with CFF outlines.
        LoadCase{"otf", testing_helpers::otf_font(), 0, true, true, "FreeSerif", "Regular"},
        // Index 0 of a collection is its first face; 1 is the second.
        LoadCase{"ttc0", testing_helpers::ttc_font(), 0, true, false, "WenQuanYi Micro Hei",
                 "Regular"},
        LoadCase{"ttc1", testing_helpers::ttc_font(), 1, true, false,
                 "WenQuanYi Micro Hei Mono", "Regular"},
        // A face index beyond the collection does not load.
        LoadCase{"ttc9", testing_helpers::ttc_font(), 9, false, false, nullptr, nullptr},
        LoadCase{"rects", fixture("rects.ttf"), 0, true, true, "Glyphwick Rects", "Regular"},
        // No name records: both names null.
        LoadCase{"nonames", fixture("nonames.ttf"), 0, true, false, nullptr, nullptr},
        // Any format FreeType knows loads, bitmap-only ones too.
        LoadCase{"bitmaponly", fixture("bitmaponly.ttf"), 0, true, false, "Glyphwick Bitmap",
                 "Regular", true},
        LoadCase{"bdf", fixture("mono.bdf"), 0, true, false, "Glyphwick Mono", "Regular", true}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.what); });

// Every operation on an instance, whatever state it is in; nothing may crash
// or touch memory it should not (the sanitizer build checks).
void exercise(FontRenderer& f) {
  (void)f.familyName();
  (void)f.styleName();
  TextRect r{};
  for (uint32_t size : {40u, 8u, 12u}) {
    f.setSize(size);
    f.measureText(u"Ab\xD83D\xDE00", &r);
    GuardedImage img(13, 17, 4, {16, 32, 48, 127});
    f.setBold(size == 40);
    f.setItalic(size == 8);
    f.renderText(img.image(), 2, 3, u"Ab", &r);
    EXPECT_TRUE(img.guards_intact());
  }
}

TEST(FontRendererBadInput, NoFaceInstances) {
  const std::vector<unsigned char> text = {'n', 'o', ' ', 'f', 'o', 'n', 't', '\n'};
  const std::vector<unsigned char> dejavu = read_file(testing_helpers::ttf_font());
  struct {
    const char* what;
    const unsigned char* data;
    uint32_t length;
    long index;
  } const cases[] = {
      {"null buffer", nullptr, 100, 0},
      {"zero length", dejavu.data(), 0, 0},
      {"not a font", text.data(), static_cast<uint32_t>(text.size()), 0},
      {"face index beyond a single font", dejavu.data(), static_cast<uint32_t>(dejavu.size()), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FontRenderer f(c.data, c.length, c.index);
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(f.familyName(), nullptr);
    EXPECT_EQ(f.styleName(), nullptr);
    TextRect r{7, 7, 7, 7};
    EXPECT_FALSE(f.measureText(u"Ab", &r));
    EXPECT_EQ(r, (TextRect{0, 0, 0, 0}));
    GuardedImage img(13, 17, 4, {16, 32, 48, 127});
    const std::vector<unsigned char> before = img.bytes();
    r = TextRect{7, 7, 7, 7};
    EXPECT_FALSE(f.renderText(img.image(), 0, 0, u"Ab", &r));
    EXPECT_EQ(r, (TextRect{7, 7, 7, 7}));
    EXPECT_EQ(img.bytes(), before);
    exercise(f);
  }
}

// What FreeType itself answers for these bytes: the instance must agree.
bool freetype_opens(const std::vector<unsigned char>& bytes, long index) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return false;
  FT_Face face = nullptr;
  const bool ok = !bytes.empty() && FT_New_Memory_Face(lib, bytes.data(),
                                                       static_cast<FT_Long>(bytes.size()), index,
                                                       &face) == 0;
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return ok;
}

TEST(FontRendererBadInput, DamagedFonts) {
  const std::vector<unsigned char> dejavu = read_file(testing_helpers::ttf_font());
  const std::vector<unsigned char> rects = read_file(rects_font());
  std::vector<std::pair<std::string, std::vector<unsigned char>>> damaged;
  for (size_t keep : {size_t{12}, size_t{200}, dejavu.size() / 2, dejavu.size() - 1}) {
    damaged.emplace_back("dejavu cut to " + std::to_string(keep),
                         std::vector<unsigned char>(dejavu.begin(), dejavu.begin() + keep));
  }
  // Bit flips spread over the tables of both fonts, from a fixed seed.
  uint32_t seed = 0x9E3779B9u;
  for (int copy = 0; copy < 24; ++copy) {
    const std::vector<unsigned char>& src = copy % 2 ? rects : dejavu;
    std::vector<unsigned char> bytes = src;
    for (int flip = 0; flip < (copy % 2 ? 8 : 64); ++flip) {
      seed = seed * 1664525u + 1013904223u;
      bytes[(seed >> 8) % bytes.size()] ^= static_cast<unsigned char>(1u << (seed & 7));
    }
    damaged.emplace_back("flipped copy " + std::to_string(copy), std::move(bytes));
  }
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    FontRenderer f(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    EXPECT_EQ(f.loaded(), freetype_opens(bytes, 0));
    exercise(f);
  }
}

// A negative index asks FreeType only whether it knows the format: the face
// it gives has no glyph slot and no size, and nothing may reach for them.
TEST(FontRendererBadInput, NegativeFaceHasNoGlyphs) {
  const std::vector<unsigned char> rects = read_file(rects_font());
  FontRenderer f(rects.data(), static_cast<uint32_t>(rects.size()), -1);
  EXPECT_EQ(f.loaded(), freetype_opens(rects, -1));
  TextRect r{};
  EXPECT_FALSE(f.measureText(u"ABCD", &r));
  exercise(f);
}

// Absurd pixel sizes: cheap texts only (a 100000 px glyph is never rendered).
TEST(FontRendererBadInput, AbsurdSizes) {
  struct {
    uint32_t pixels;
    uint32_t stored;
  } const cases[] = {{0, 12}, {7, 12}, {8, 8}, {65535, 65535}, {100000, 100000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixels);
    auto f = open_font(testing_helpers::ttf_font());
    f->setSize(c.pixels);
    EXPECT_EQ(f->getSize(), c.stored);
    TextRect r{};
    if (f->measureText(u"Ab", &r)) {
      EXPECT_GE(static_cast<uint32_t>(r.h), c.stored);
    }
    GuardedImage img(13, 17, 4, {16, 32, 48, 127});
    // A space has no pixels at any size; the box still comes back.
    EXPECT_TRUE(f->renderText(img.image(), 1, 1, u" ", &r));
    EXPECT_TRUE(img.guards_intact());
  }
}

}  // namespace
