// FontRenderer: loading, measurement and rasterisation, on real fonts and on
// the generated fixtures whose boxes, advances, coverage and kerning are
// known exactly (tools/make_fixture_fonts.py lists them; sizes in pixels at
// 32 px, the size the fixture tests use).
#include <gtest/gtest.h>
#include <omp.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/pixel_math.h"
#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "render/font_info.h"
#include "render/glyph_blend.h"
#include "render/twilight.h"
#include "test_helpers.h"

// TextRect lives in the global namespace: so do its comparison and printer.
bool operator==(const TextRect& a, const TextRect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
std::ostream& operator<<(std::ostream& os, const TextRect& r) {
  return os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

namespace {

using testing_helpers::fixture;
using testing_helpers::read_file;

std::unique_ptr<FontRenderer> open_font(const std::string& path, long face_index = 0) {
  const std::vector<unsigned char> bytes = read_file(path);
  EXPECT_FALSE(bytes.empty()) << path;
  return std::make_unique<FontRenderer>(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                        face_index);
}

std::string rects_font() { return fixture("rects.ttf"); }

// Fixture rects.ttf at 32 px: box width, box height above the baseline (top)
// and below it, advance.
struct Box {
  int width, top, below, advance;
};
Box box_of(char16_t c) {
  switch (c) {
    case u'A': return {5, 10, 0, 7};
    case u'B': return {4, 8, 0, 6};
    case u'C': return {3, 12, 0, 5};
    case u'D': return {6, 7, 3, 8};
    case u'V': return {5, 10, 0, 6};
    case u'E': return {5, 5, 0, 6};
    case u'W': return {40, 40, 20, 4};
    case u'M': return {7, 11, 0, 9};  // stands for U+1D400, two code units
    case u' ': return {0, 0, 0, 4};
    default: return {4, 9, 0, 6};  // .notdef
  }
}

// The midpoint of the tallest glyph (rows + top) and the baseline distance,
// the odd half pixel toward the tallest value.
int midpoint_height(int tallest, int baseline) {
  return tallest >= baseline ? tallest - (tallest - baseline) / 2
                             : tallest + (baseline - tallest) / 2;
}

// An image over a buffer with guard bytes on both sides, so that a write
// outside the pixels shows. The RgbImage does not own the buffer.
class GuardedImage {
 public:
  static constexpr size_t kGuard = 256;
  static constexpr unsigned char kGuardByte = 0xA5;

  GuardedImage(int w, int h, int d, std::array<unsigned char, 4> fill)
      : w_(w), h_(h), d_(d), store_(kGuard * 2 + static_cast<size_t>(w) * h * d, kGuardByte) {
    // Depths above 4 repeat the fill's bytes.
    for (size_t i = 0; i + 2 * kGuard < store_.size(); ++i) pixels()[i] = fill[i % d % 4];
    image_ = new RgbImage(pixels(), w, h, d);
  }
  ~GuardedImage() { delete image_; }
  GuardedImage(const GuardedImage&) = delete;
  GuardedImage& operator=(const GuardedImage&) = delete;

  RgbImage** image() { return &image_; }
  unsigned char* pixels() { return store_.data() + kGuard; }
  const unsigned char* at(int x, int y) const {
    return store_.data() + kGuard + (static_cast<size_t>(y) * w_ + x) * d_;
  }
  std::vector<unsigned char> bytes() const {
    return std::vector<unsigned char>(store_.begin() + kGuard, store_.end() - kGuard);
  }
  bool guards_intact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (store_[i] != kGuardByte || store_[store_.size() - 1 - i] != kGuardByte) return false;
    }
    return true;
  }
  int w() const { return w_; }
  int h() const { return h_; }
  int d() const { return d_; }

 private:
  int w_, h_, d_;
  std::vector<unsigned char> store_;
  RgbImage* image_;
};

// Columns where runs of ink (bytes that differ from `background`) begin in
// row y of a depth-1 image.
std::vector<int> ink_starts(const GuardedImage& img, int y, unsigned char background) {
  std::vector<int> starts;
  bool inside = false;
  for (int x = 0; x < img.w(); ++x) {
    const bool ink = *img.at(x, y) != background;
    if (ink && !inside) starts.push_back(x);
    inside = ink;
  }
  return starts;
}

TextRect measure(FontRenderer& f, const char16_t* text) {
  TextRect r{-1, -1, -1, -1};
  EXPECT_TRUE(f.measureText(text, &r));
  return r;
}

// ---------------------------------------------------------------------------
// Loading and face state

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

// The facts of a file against two looks of their own: the face count of a
// separate open of the file, and whether a renderer opens the face. The
// facts open the face asked for first and take the count from it, so a
// collection, a face past the end, a damaged face and a file that is no
// font must each come out as the separate count says.
struct FactsCase {
  const char* name;
  std::string path;
  long face;
};

void PrintTo(const FactsCase& c, std::ostream* os) { *os << c.name; }

class FontFacts : public testing::TestWithParam<FactsCase> {};

TEST_P(FontFacts, AgreeWithOwnCount) {
  const FactsCase& c = GetParam();
  const std::vector<unsigned char> bytes = read_file(c.path);
  ASSERT_FALSE(bytes.empty()) << c.path;
  const long count = count_font_faces(bytes.data(), bytes.size());
  const long first = c.face < 0 ? 0 : c.face;
  const long last = c.face < 0 ? count - 1 : c.face;
  std::vector<long> opening;
  for (long i = first; i <= last && i < count; ++i) {
    FontRenderer probe(bytes.data(), static_cast<uint32_t>(bytes.size()), i);
    if (probe.loaded()) opening.push_back(i);
  }
  std::vector<FontFaceInfo> faces;
  long told = -1;
  const FontInfoResult result = read_font_info(bytes.data(), bytes.size(), c.face, &faces, &told);
  EXPECT_EQ(told, count);
  const FontInfoResult want = count <= 0             ? FontInfoResult::kNotAFont
                              : c.face >= count      ? FontInfoResult::kNoSuchFace
                              : !opening.empty()     ? FontInfoResult::kOk
                              : c.face < 0           ? FontInfoResult::kNotAFont
                                                     : FontInfoResult::kNoSuchFace;
  EXPECT_EQ(result, want);
  std::vector<long> indices;
  for (const FontFaceInfo& f : faces) {
    indices.push_back(f.face_index);
    EXPECT_EQ(f.face_count, count);
  }
  EXPECT_EQ(indices, result == FontInfoResult::kOk ? opening : std::vector<long>{});
}

// A collection whose first face's directory is damaged: the count cannot
// come from the first face, and the second face still opens and is told.
TEST(FontFacts, CollectionWithADamagedFirstFace) {
  const std::vector<unsigned char> bytes = read_file(fixture("brokenfirst.ttc"));
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(FontRenderer(bytes.data(), static_cast<uint32_t>(bytes.size()), 0).loaded());
  EXPECT_TRUE(FontRenderer(bytes.data(), static_cast<uint32_t>(bytes.size()), 1).loaded());
  EXPECT_EQ(count_font_faces(bytes.data(), bytes.size()), 2);
  struct Want {
    long face;
    FontInfoResult result;
    std::vector<long> told;
  };
  for (const Want& w : {Want{-1, FontInfoResult::kOk, {1}}, Want{0, FontInfoResult::kNoSuchFace, {}},
                        Want{1, FontInfoResult::kOk, {1}}, Want{2, FontInfoResult::kNoSuchFace, {}}}) {
    SCOPED_TRACE(w.face);
    std::vector<FontFaceInfo> faces;
    long count = -1;
    EXPECT_EQ(read_font_info(bytes.data(), bytes.size(), w.face, &faces, &count), w.result);
    EXPECT_EQ(count, 2);
    std::vector<long> told;
    for (const FontFaceInfo& f : faces) told.push_back(f.face_index);
    EXPECT_EQ(told, w.told);
    if (!faces.empty()) {
      EXPECT_EQ(faces[0].style, "Bold");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FontFacts,
    testing::Values(FactsCase{"TtfAll", GLYPHWICK_FONT_TTF, -1},
                    FactsCase{"TtfFirst", GLYPHWICK_FONT_TTF, 0},
                    FactsCase{"TtfPastTheEnd", GLYPHWICK_FONT_TTF, 1},
                    FactsCase{"TtcAll", GLYPHWICK_FONT_TTC, -1},
                    FactsCase{"TtcSecond", GLYPHWICK_FONT_TTC, 1},
                    FactsCase{"TtcFarPastTheEnd", GLYPHWICK_FONT_TTC, 99},
                    FactsCase{"BdfAll", fixture("mono.bdf"), -1},
                    FactsCase{"BdfPastTheEnd", fixture("mono.bdf"), 1},
                    FactsCase{"BitmapOnly", fixture("bitmaponly.ttf"), 0},
                    FactsCase{"BrokenAll", fixture("broken.ttf"), -1},
                    FactsCase{"BrokenFirst", fixture("broken.ttf"), 0},
                    FactsCase{"DamagedFirstFace", fixture("brokenfirst.ttc"), 1},
                    FactsCase{"NotAFont", fixture("../CMakeLists.txt"), 0},
                    FactsCase{"NotAFontAll", fixture("../CMakeLists.txt"), -1}),
    [](const testing::TestParamInfo<FactsCase>& info) { return std::string(info.param.name); });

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

// ---------------------------------------------------------------------------
// Measurement

TEST(FontRendererMeasure, EmptyNullAndSpace) {
  auto f = open_font(rects_font());
  TextRect r{7, 7, 7, 7};
  EXPECT_FALSE(f->measureText(nullptr, &r));
  EXPECT_EQ(r, (TextRect{0, 0, 0, 0}));
  EXPECT_EQ(measure(*f, u""), (TextRect{0, 0, 0, 12}));
  f->setSize(40);
  EXPECT_EQ(measure(*f, u""), (TextRect{0, 0, 0, 40}));
  // A space has an empty box: width 0, which ends the window's line loop.
  EXPECT_EQ(measure(*f, u" ").w, 0);
}

TEST(FontRendererMeasure, BoldDoesNotChangeTheMeasurement) {
  for (const std::string& path :
       {std::string(testing_helpers::ttf_font()), std::string(testing_helpers::otf_font())}) {
    auto f = open_font(path);
    f->setSize(40);
    const TextRect plain = measure(*f, u"Hello, Wörld");
    f->setBold(true);
    EXPECT_EQ(measure(*f, u"Hello, Wörld"), plain) << path;
  }
}

TEST(FontRendererMeasure, GlyphThatFailsToLoadFailsTheLine) {
  // B's outline data is damaged: it never loads.
  auto f = open_font(fixture("broken.ttf"));
  f->setSize(32);
  TextRect r{7, 7, 7, 7};
  EXPECT_FALSE(f->measureText(u"B", &r));
  EXPECT_EQ(r, (TextRect{0, 0, 0, 0}));
}

// Why a measurement fails, told apart: a glyph that does not load (named by
// its index) from a box past the range of a TextRect, which a 32-bit pen
// once wrapped into a narrow one; and a pen that kerning pulls left of the
// start, over advances of 0, keeps the line measurable.
struct MeasureFailureCase {
  const char* name;
  const char* fixture;
  int repeat;  // copies of `text` in the line
  const char16_t* text;
  uint32_t size;
  bool shaped;
  MeasureFailure failure;
  uint32_t glyph;
};

void PrintTo(const MeasureFailureCase& c, std::ostream* os) { *os << c.name; }

class MeasureFailureTest : public testing::TestWithParam<MeasureFailureCase> {};

TEST_P(MeasureFailureTest, SaysWhy) {
  const MeasureFailureCase& c = GetParam();
  auto f = open_font(fixture(c.fixture));
  ASSERT_TRUE(f->loaded());
  f->setSize(c.size);
  f->setShaping(c.shaped);
  std::u16string text;
  for (int i = 0; i < c.repeat; ++i) text += c.text;
  TextRect r{7, 7, 7, 7};
  EXPECT_EQ(f->measureText(text.c_str(), &r), c.failure == MeasureFailure::kNone);
  EXPECT_EQ(f->lastFailure(), c.failure);
  if (c.failure == MeasureFailure::kGlyph) {
    EXPECT_EQ(f->failedGlyph(), c.glyph);
  }
  if (c.failure != MeasureFailure::kNone) {
    EXPECT_EQ(r, (TextRect{0, 0, 0, 0}));
  } else {
    EXPECT_GT(r.w, 0);
    EXPECT_GT(r.h, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeasureFailureTest,
    testing::Values(
        MeasureFailureCase{"Fine", "rects.ttf", 1, u"AB", 32, false, MeasureFailure::kNone, 0},
        // B's outline data is damaged; A before it loads.
        MeasureFailureCase{"Damaged", "broken.ttf", 1, u"AB", 32, false, MeasureFailure::kGlyph,
                           2},
        MeasureFailureCase{"Damaged2", "broken.ttf", 1, u"AB", 32, true,
                           MeasureFailure::kGlyph, 2},
        // 5300 advances of 409600 px pass 2^31; 5000 stay within it.
        MeasureFailureCase{"Past2To31", "huge.ttf", 5300, u"W", 100, false,
                           MeasureFailure::kTooLarge, 0},
        // The shaper's advances of W are 32914 px.
        MeasureFailureCase{"Past2To31Hb", "huge.ttf", 70000, u"W", 100, true,
                           MeasureFailure::kTooLarge, 0},
        MeasureFailureCase{"Within2To31", "huge.ttf", 5000, u"W", 100, false,
                           MeasureFailure::kNone, 0},
        // Twice 2^32 / 409600 and a little: a 32-bit pen comes back round
        // to a narrow box.
        MeasureFailureCase{"Past2To32", "huge.ttf", 10500, u"W", 100, false,
                           MeasureFailure::kTooLarge, 0},
        MeasureFailureCase{"KernedLeft", "zeropen.ttf", 1, u"Tox", 32, false,
                           MeasureFailure::kNone, 0}),
    [](const testing::TestParamInfo<MeasureFailureCase>& info) {
      return std::string(info.param.name);
    });

// Widening by the bold strength, with the plain extent R and height H taken
// from the fixture's known boxes.
struct WideningCase {
  const char16_t* text;
  const char* why;
};

class FontRendererWidening : public testing::TestWithParam<WideningCase> {};

TEST_P(FontRendererWidening, GrowsWithBoldStrength) {
  const std::u16string text = GetParam().text;
  int pen = 0, right = 0, tallest = 0;
  for (char16_t c : text) {
    const Box b = box_of(c);
    right = std::max(right, pen + b.width);
    tallest = std::max(tallest, (b.top + b.below) + b.top);  // rows + top
    pen += b.advance;
  }
  const int size = 32;
  const int height = midpoint_height(tallest, size);
  auto f = open_font(rects_font());
  f->setSize(size);
  f->setBoldStrength(1.0f);  // exactly 1.0: no widening
  EXPECT_EQ(measure(*f, text.c_str()), (TextRect{0, 0, right, std::max(size, height)}));
  f->setBoldStrength(2.8f);
  const int wide_w = static_cast<int>(1.0046667f * static_cast<float>(right));
  const int wide_h = static_cast<int>(1.028f * static_cast<float>(height));
  EXPECT_EQ(measure(*f, text.c_str()), (TextRect{0, 0, wide_w, std::max(size, wide_h)}));
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, FontRendererWidening,
    testing::Values(
        // Long enough that the width gains a pixel (R = 236 -> 237).
        WideningCase{u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "wide"},
        // Taller than the size: the height gains a pixel (H = 66 -> 67).
        WideningCase{u"W", "tall"},
        // A glyph below the baseline, height under the size floor.
        WideningCase{u"DB", "descender"},
        // The widest box is not the last one (W reaches past E).
        WideningCase{u"WE", "overhang"}));

// Neighbour kerning. Pairs in the fixture: A,C +3  A,B +5  B,C +9  C,D +17
// A,V -2  A,D -16  U+1D400,A -3. Each row lists where each glyph's box
// begins; the last glyph's start plus its width is the measured width. Each
// glyph is kerned with the one after it: these rows once pinned the pair
// formed by the two neighbours of a glyph (no kerning at all in texts of
// three code units or fewer, "ABCD" kerning A with C), which set glyphs
// where no font puts them.
struct KerningCase {
  const char16_t* text;
  const char16_t* boxes;  // the glyph of each box, 'M' for U+1D400
  std::vector<int> starts;
  const char* why;
};

class FontRendererKerning : public testing::TestWithParam<KerningCase> {};

TEST_P(FontRendererKerning, WithTheNext) {
  const KerningCase& c = GetParam();
  const std::u16string boxes = c.boxes;
  ASSERT_EQ(boxes.size(), c.starts.size());
  auto f = open_font(rects_font());
  ASSERT_TRUE(f->hasKerning());
  f->setSize(32);
  f->setBoldStrength(1.0f);
  int right = 0;
  // The inked columns of the row just above the baseline, which crosses
  // every glyph of the fixture: the union of the boxes.
  std::vector<bool> expected(64, false);
  for (size_t g = 0; g < boxes.size(); ++g) {
    const int width = box_of(boxes[g]).width;
    right = std::max(right, c.starts[g] + width);
    for (int x = c.starts[g]; x < c.starts[g] + width; ++x) expected[x + 3] = true;
  }
  EXPECT_EQ(measure(*f, c.text).w, right);

  // The same positions when drawn.
  GuardedImage img(64, 45, 1, {0, 0, 0, 0});
  TextRect r{};
  ASSERT_TRUE(f->renderText(img.image(), 3, 2, c.text, &r));
  std::vector<bool> inked(64, false);
  for (int x = 0; x < 64; ++x) inked[x] = *img.at(x, 2 + 32 - 1) != 0;
  EXPECT_EQ(inked, expected);
  EXPECT_EQ(r.w, right);
  EXPECT_TRUE(img.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, FontRendererKerning,
    testing::Values(
        // Two glyphs: A,V pulls V 2 px toward A.
        KerningCase{u"AV", u"AV", {0, 5}, "two"},
        // The pairs are ordered: V,A is none.
        KerningCase{u"VA", u"VA", {0, 6}, "reversed_pair"},
        // A,B +5 after A, B,C +9 after B.
        KerningCase{u"ABC", u"ABC", {0, 12, 27}, "three"},
        // And C,D +17 after C.
        KerningCase{u"ABCD", u"ABCD", {0, 12, 27, 49}, "four"},
        // B,A is none; then as in "four".
        KerningCase{u"BABCD", u"BABCD", {0, 6, 18, 33, 55}, "five"},
        // A,A is no pair.
        KerningCase{u"AAAA", u"AAAA", {0, 7, 14, 21}, "unkerned_pair"},
        // A,D -16 would put D 9 px before the line's start; it stops there,
        // so the measured box still holds it.
        KerningCase{u"AD", u"AD", {0, 0}, "pulled_back"},
        // A pair of code units is one glyph, kerned with the next (-3).
        KerningCase{u"\xD835\xDC00"
                    u"A",
                    u"MA", {0, 6}, "astral_left"}),
    [](const testing::TestParamInfo<KerningCase>& info) { return std::string(info.param.why); });

// The ink of a real font's kerned text. FreeType's own pair-kerning demo
// draws "AVAVAV" at 60 px in DejaVu Sans 226 px wide (246 px unkerned); the
// width is read where coverage passes 60 %, as an image viewer's threshold
// would read it.
int ink_width(const GuardedImage& img, unsigned char threshold) {
  int first = -1, last = -1;
  for (int y = 0; y < img.h(); ++y) {
    for (int x = 0; x < img.w(); ++x) {
      if (*img.at(x, y) <= threshold) continue;
      if (first < 0 || x < first) first = x;
      last = std::max(last, x);
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

TEST(FontRendererKerningReal, DejaVuPairsAsTheFontSetsThem) {
  auto f = open_font(testing_helpers::ttf_font());
  ASSERT_TRUE(f->hasKerning());
  f->setSize(60);
  GuardedImage img(400, 100, 1, {0, 0, 0, 0});
  ASSERT_TRUE(f->renderText(img.image(), 10, 10, u"AVAVAV", nullptr));
  EXPECT_NEAR(ink_width(img, 153), 226, 2);

  // "AV" alone is kerned: narrower than A and V set at their advances.
  TextRect av{}, a{};
  f->setBoldStrength(1.0f);
  ASSERT_TRUE(f->measureText(u"AV", &av));
  GuardedImage one(200, 100, 1, {0, 0, 0, 0});
  ASSERT_TRUE(f->renderText(one.image(), 10, 10, u"A", &a));
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(lib, testing_helpers::ttf_font(), 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, 60);
  FT_Vector k{0, 0};
  ASSERT_EQ(FT_Get_Kerning(face, FT_Get_Char_Index(face, 'A'), FT_Get_Char_Index(face, 'V'),
                           FT_KERNING_DEFAULT, &k),
            0);
  ASSERT_EQ(FT_Load_Char(face, 'A', FT_LOAD_NO_BITMAP), 0);
  const int advance_a = static_cast<int>(face->glyph->advance.x >> 6);
  ASSERT_EQ(FT_Load_Char(face, 'V', FT_LOAD_NO_BITMAP), 0);
  const int width_v = static_cast<int>(face->glyph->bitmap.width);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  EXPECT_LT(k.x, 0);
  EXPECT_EQ(av.w, advance_a + (k.x >> 6) + width_v);
}

TEST(FontRendererMeasure, ItalicWidensBoxesButNotAdvances) {
  auto f = open_font(rects_font());
  f->setSize(32);
  f->setBoldStrength(1.0f);
  const int one = measure(*f, u"A").w, two = measure(*f, u"AA").w;
  f->setItalic(true);
  const int one_italic = measure(*f, u"A").w, two_italic = measure(*f, u"AA").w;
  EXPECT_GT(one_italic, one);
  // The second box still starts one (unchanged) advance along.
  EXPECT_EQ(two_italic - one_italic, two - one);

  GuardedImage img(40, 45, 1, {0, 0, 0, 0});
  ASSERT_TRUE(f->renderText(img.image(), 0, 0, u"AA", nullptr));
  // At the top row the slanted glyphs lean right, yet each box begins at
  // its pen position, so the bottom row still starts at 0 and 7.
  EXPECT_EQ(ink_starts(img, 31, 0), (std::vector<int>{0, 7}));
}

// A valid surrogate pair is one character: one lookup of its code point, one
// advance. A lone surrogate stays one code unit, looked up as it is (the
// Letter spacing and width scale, which tools may set (the window leaves them
// at 0 and 1.0), on "BD" at 32 px: B is 4 wide, 8 rows, advance 6; D 6 wide,
// 10 rows reaching 3 below the baseline, advance 8; no pair of them kerns.
// The tallest value is 17 (D: 10 rows + top 7), so the line height is the
// midpoint of 17 and 32, 24, raised to the size, 32, in every row; at the
// default bold strength no width here is large enough to gain a pixel.
// Measuring starts the pen at the spacing (0 when negative); drawing at x
// starts it at x + spacing when that is positive. After each advance the pen
// takes the spacing only when the sum stays positive, and both boxes grow by
// twice its size, the drawn one starting at x + spacing. The width scale
// narrows or widens each glyph and its advance alike.
struct TuningCase {
  int32_t spacing;
  float scale;
  TextRect measured;
  TextRect drawn;        // drawn at (10, 10)
  std::vector<int> ink;  // where runs of ink begin, one row above the baseline
  const char* why;
};

class FontRendererTuning : public testing::TestWithParam<TuningCase> {};

TEST_P(FontRendererTuning, Boxes) {
  const TuningCase& c = GetParam();
  auto f = open_font(rects_font());
  f->setSize(32);
  f->setLetterSpacing(c.spacing);
  f->setWidthScale(c.scale);
  EXPECT_EQ(measure(*f, u"BD"), c.measured);

  GuardedImage img(64, 50, 1, {0, 0, 0, 0});
  TextRect r{};
  ASSERT_TRUE(f->renderText(img.image(), 10, 10, u"BD", &r));
  EXPECT_EQ(r, c.drawn);
  EXPECT_EQ(ink_starts(img, 10 + 32 - 1, 0), c.ink);
  EXPECT_TRUE(img.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, FontRendererTuning,
    testing::Values(
        // Measured: B at 3, D at 3 + 6 + 3 = 12, right edge 18, + 6.
        // Drawn: B at 13, D at 22, right edge 28; 28 - 10 + 6 from 13.
        TuningCase{3, 1.0f, {0, 0, 24, 32}, {13, 10, 24, 32}, {13, 22}, "wider_spacing"},
        // Measured: B at 0, D at 6 - 2 = 4, right edge 10, + 4.
        // Drawn: B at 8, D at 12 (its ink meets B's), right edge 18;
        // 18 - 10 + 4 from 8.
        TuningCase{-2, 1.0f, {0, 0, 14, 32}, {8, 10, 12, 32}, {8}, "narrower_spacing"},
        // Measured: 6 - 7 is not positive, so D stays at 6: right edge 12,
        // + 14. Drawn: B at 3, D at 9 - 7 = 2 (over B), right edge 8;
        // 8 - 10 + 14 from 3.
        TuningCase{-7, 1.0f, {0, 0, 26, 32}, {3, 10, 12, 32}, {2}, "positive_pen_only"},
        // B 2 wide, advance 3; D 3 wide: D at 3, right edge 6.
        TuningCase{0, 0.5f, {0, 0, 6, 32}, {10, 10, 6, 32}, {10, 13}, "half_width"},
        // B 6 wide, advance 9; D 9 wide: D at 9, right edge 18.
        TuningCase{0, 1.5f, {0, 0, 18, 32}, {10, 10, 18, 32}, {10, 19}, "wider_glyphs"},
        // Both: measured B at 3, D at 3 + 3 + 3 = 9, right edge 12, + 6.
        // Drawn: B at 13, D at 19, right edge 22; 22 - 10 + 6 from 13.
        TuningCase{3, 0.5f, {0, 0, 18, 32}, {13, 10, 18, 32}, {13, 19}, "spacing_and_scale"}),
    [](const testing::TestParamInfo<TuningCase>& info) { return std::string(info.param.why); });

// fixture maps none, so each is a .notdef box: 4 wide, advance 6).
struct SurrogateCase {
  const char16_t* text;
  int width;  // measured, bold strength 1.0
  const char* why;
};

class FontRendererSurrogates : public testing::TestWithParam<SurrogateCase> {};

TEST_P(FontRendererSurrogates, Pairing) {
  const SurrogateCase& c = GetParam();
  auto f = open_font(rects_font());
  f->setSize(32);
  f->setBoldStrength(1.0f);
  const TextRect m = measure(*f, c.text);
  EXPECT_EQ(m.w, c.width);
  GuardedImage img(64, 52, 4, {16, 32, 48, 64});
  TextRect r{};
  ASSERT_TRUE(f->renderText(img.image(), 3, 2, c.text, &r));
  EXPECT_EQ(r.w, c.width);
  EXPECT_EQ(r.h, m.h);
  EXPECT_TRUE(img.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, FontRendererSurrogates,
    testing::Values(
        // U+1D400 (7 wide, 11 high) is in the font.
        SurrogateCase{u"\xD835\xDC00", 7, "mapped_pair"},
        // U+1F600 is not: one .notdef box, not two.
        SurrogateCase{u"\xD83D\xDE00", 4, "unmapped_pair"},
        // Advance 9, then A (5 wide) kerned by -3.
        SurrogateCase{u"\xD835\xDC00"
                      u"A",
                      6 + 5, "pair_then_a"},
        SurrogateCase{u"\xD835", 4, "lone_high"},
        SurrogateCase{u"\xDC00", 4, "lone_low"},
        // Low before high is no pair: two boxes.
        SurrogateCase{u"\xDC00\xD835", 6 + 4, "reversed"},
        // A high surrogate before a letter stands alone; A follows it.
        SurrogateCase{u"\xD835"
                      u"A",
                      6 + 5, "high_letter"},
        // Two highs and a low: the first alone, then a pair.
        SurrogateCase{u"\xD835\xD835\xDC00", 6 + 7, "lone_then_pair"}),
    [](const testing::TestParamInfo<SurrogateCase>& info) { return std::string(info.param.why); });

// ---------------------------------------------------------------------------
// Rasterisation

// The saturating additive blend, on glyph E of the fixture whose columns
// have coverage 255, 0, 128, 64, 255.
struct BlendCase {
  int depth;
  std::array<unsigned char, 4> background;
  uint32_t colour;
  std::array<std::array<unsigned char, 4>, 5> columns;  // expected per column
  const char* why;
};

class FontRendererBlend : public testing::TestWithParam<BlendCase> {};

TEST_P(FontRendererBlend, AddsTheColour) {
  const BlendCase& c = GetParam();
  auto f = open_font(rects_font());
  f->setSize(32);
  f->setColor(c.colour);
  GuardedImage img(13, 41, c.depth, c.background);
  const std::vector<unsigned char> before = img.bytes();
  TextRect r{};
  ASSERT_TRUE(f->renderText(img.image(), 4, 3, u"E", &r));
  EXPECT_EQ(r, (TextRect{4, 3, 5, 32}));
  // E spans rows 3 + 32 - 5 to 3 + 31, columns 4 to 8.
  for (int y = 0; y < img.h(); ++y) {
    for (int x = 0; x < img.w(); ++x) {
      const bool inside = x >= 4 && x < 9 && y >= 30 && y < 35;
      const unsigned char* expected =
          inside ? c.columns[x - 4].data() : before.data() + (y * img.w() + x) * c.depth;
      ASSERT_EQ(0, std::memcmp(img.at(x, y), expected, c.depth)) << "pixel " << x << ", " << y;
    }
  }
  EXPECT_TRUE(img.guards_intact());
}

constexpr std::array<unsigned char, 4> kGrey = {16, 16, 16, 127};

INSTANTIATE_TEST_SUITE_P(
    Fixture, FontRendererBlend,
    testing::Values(
        // White opaque on 16,16,16,127: 255 -> full, 0 -> unchanged,
        // 128 -> 144 (alpha saturates), 64 -> 80 (alpha 191).
        BlendCase{4,
                  kGrey,
                  0xFFFFFFFFu,
                  {{{255, 255, 255, 255},
                    kGrey,
                    {144, 144, 144, 255},
                    {80, 80, 80, 191},
                    {255, 255, 255, 255}}},
                  "rgba"},
        // Depth 3: the same colour bytes, no alpha byte.
        BlendCase{3,
                  kGrey,
                  0xFFFFFFFFu,
                  {{{255, 255, 255}, kGrey, {144, 144, 144}, {80, 80, 80}, {255, 255, 255}}},
                  "rgb"},
        // Depth 1: alpha-weighted coverage only; the colour plays no part.
        BlendCase{1, {127}, 0x000000FFu, {{{255}, {127}, {255}, {191}, {255}}}, "grey"},
        // Distinct channels, half-transparent colour 64, 192, 255, 128 on
        // 16, 32, 48, 64: each channel gains C x Ca x a, alpha gains a x Ca
        // (red at coverage 255: 64/255 x 128/255 + 16/255 -> 48).
        BlendCase{4,
                  {16, 32, 48, 64},
                  0x40C0FF80u,
                  {{{48, 128, 176, 192},
                    {16, 32, 48, 64},
                    {32, 80, 112, 128},
                    {24, 56, 80, 96},
                    {48, 128, 176, 192}}},
                  "distinct"},
        // Alpha 0: nothing changes anywhere, yet the box is reported.
        BlendCase{4,
                  {16, 32, 48, 64},
                  0xFFFFFF00u,
                  {{{16, 32, 48, 64},
                    {16, 32, 48, 64},
                    {16, 32, 48, 64},
                    {16, 32, 48, 64},
                    {16, 32, 48, 64}}},
                  "transparent"}),
    [](const testing::TestParamInfo<BlendCase>& info) {
      std::string name = info.param.why;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

// The blend loops byte for byte against their formula, written out here:
// q = trunc(min(ink x a + p, 1) x 255), a and p the coverage and the image
// byte as fractions of 255, ink the channel's colour x alpha (the alpha
// itself for the alpha and the grey byte), for each depth and each colour
// of the table.
struct BlendInk {
  uint32_t colour;
  const char* why;
};
constexpr BlendInk kBlendInks[] = {
    {0x40C0FFFFu, "opaque"},       // distinct colour bytes, full alpha
    {0x40C0FF00u, "transparent"},  // alpha 0: no byte changes
    {0x40C0FF80u, "half_alpha"},   // colour and alpha bytes gain about half
    {0xFFFFFFFFu, "white"},        // most sums pass 1 and are clipped
    {0x000000FFu, "black"},        // colour bytes keep their values
    {0xE0A06090u, "uneven"},       // no two channels alike, alpha not a power of two
};
constexpr int kBlendDepths[] = {1, 3, 4};
void PrintTo(const BlendInk& ink, std::ostream* os) { *os << ink.why; }

// The formula, byte by byte, over the job's rows and columns.
void blend_by_formula(const CoverageBlend& job) {
  for (int r = 0; r < job.rows; ++r) {
    for (int c = 0; c < job.columns; ++c) {
      const float a = static_cast<float>(job.coverage[r * job.pitch + c]) * kInv255;
      unsigned char* p = job.pixels + r * job.rowStride + static_cast<size_t>(c) * job.depth;
      for (int ch = 0; ch < job.depth; ++ch) {
        const float pk = static_cast<float>(p[ch]) * kInv255;
        const bool alpha = job.depth == 1 || ch == 3;
        const float v = alpha ? a * job.ink[3] + pk : job.ink[ch] * a + pk;
        p[ch] = static_cast<unsigned char>(std::min(v, 1.0f) * 255.0f);
      }
    }
  }
}

// Coverage rows over image rows, with gap bytes after each row of both and
// before the first image row.
struct BlendImage {
  static constexpr int kCoverageGap = 3;
  static constexpr int kPixelGap = 5;
  BlendImage(int depth, int columns, int rows)
      : depth(depth),
        columns(columns),
        rows(rows),
        pitch(columns + kCoverageGap),
        stride(static_cast<size_t>(columns) * depth + kPixelGap),
        coverage(static_cast<size_t>(rows) * pitch),
        pixels(kPixelGap + rows * stride) {}
  unsigned char* row(int r) { return pixels.data() + kPixelGap + r * stride; }
  int depth, columns, rows, pitch;
  size_t stride;
  std::vector<unsigned char> coverage, pixels;
};

// Coverage in runs of 0, of 255 and of random bytes, 1 to 19 long, over
// random image bytes (gaps included).
BlendImage random_blend_image(int depth, int columns, std::mt19937& rng) {
  BlendImage image(depth, columns, 4);
  for (size_t i = 0; i < image.coverage.size();) {
    const unsigned kind = rng() % 3, length = 1 + rng() % 19;
    for (unsigned n = 0; n < length && i < image.coverage.size(); ++n, ++i) {
      image.coverage[i] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<unsigned char>(rng());
    }
  }
  for (unsigned char& b : image.pixels) b = static_cast<unsigned char>(rng());
  return image;
}

// Every coverage byte (the column) over every image byte (the row, turned
// by a third of the range per channel so that the channels differ).
BlendImage all_pairs_blend_image(int depth) {
  BlendImage image(depth, 256, 256);
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) {
      image.coverage[static_cast<size_t>(r) * image.pitch + c] = static_cast<unsigned char>(c);
      for (int ch = 0; ch < depth; ++ch) {
        image.row(r)[c * depth + ch] = static_cast<unsigned char>(r + 85 * ch);
      }
    }
  }
  return image;
}

// Blends a copy of the image with `blend` (false when it could not run) and
// another with the formula; the first byte that differs, said in words, or
// an empty string.
std::string blend_difference(bool (*blend)(const CoverageBlend&), const BlendImage& image,
                             uint32_t colour) {
  CoverageBlend job{};
  job.coverage = image.coverage.data();
  job.pitch = image.pitch;
  job.rowStride = image.stride;
  job.depth = image.depth;
  job.rows = image.rows;
  job.columns = image.columns;
  coverage_ink(colour, job.ink);
  BlendImage got = image, want = image;
  job.pixels = got.row(0);
  if (!blend(job)) return "the copy did not run";
  job.pixels = want.row(0);
  blend_by_formula(job);
  const auto diff = std::mismatch(got.pixels.begin(), got.pixels.end(), want.pixels.begin());
  if (diff.first == got.pixels.end()) return "";
  const size_t at = static_cast<size_t>(diff.first - got.pixels.begin());
  const size_t into = at < BlendImage::kPixelGap ? 0 : at - BlendImage::kPixelGap;
  const size_t row = into / image.stride, byte = into % image.stride;
  const size_t pixel = byte / image.depth;
  std::ostringstream out;
  out << "width " << image.columns << ", image byte " << at << " (row " << row << ", byte " << byte
      << " of " << image.columns * image.depth;
  if (pixel < static_cast<size_t>(image.columns)) {
    out << ", coverage " << static_cast<int>(image.coverage[row * image.pitch + pixel]);
  }
  out << ", was " << static_cast<int>(image.pixels[at]) << "): got "
      << static_cast<int>(*diff.first) << ", the formula gives " << static_cast<int>(*diff.second);
  return out.str();
}

// Each copy of the blend loops against the formula written out above, on
// images of every width from 0 to 40 (the eight- and four-pixel steps end
// on every tail length; a write past the columns or into the wrong row
// changes a gap byte) and on one that puts every coverage byte over every
// image byte in each channel. Whole steps of coverage 0 are passed over by
// the vector copies, so the runs of 0 check that doing so keeps the bytes.
class BlendLoops : public testing::TestWithParam<std::tuple<int, BlendInk>> {
 protected:
  void expect_formula_bytes(bool (*blend)(const CoverageBlend&)) {
    const int depth = std::get<0>(GetParam());
    const uint32_t colour = std::get<1>(GetParam()).colour;
    std::mt19937 rng(20261221u + static_cast<unsigned>(depth));
    for (int columns = 0; columns <= 40; ++columns) {
      ASSERT_EQ(blend_difference(blend, random_blend_image(depth, columns, rng), colour), "");
    }
    EXPECT_EQ(blend_difference(blend, all_pairs_blend_image(depth), colour), "");
  }
};

TEST_P(BlendLoops, ChosenMatchesFormula) {
  expect_formula_bytes([](const CoverageBlend& job) {
    blend_coverage(job);
    return true;
  });
}

// The copy for processors without 256-bit vectors runs on every machine
// here, though blend_coverage would not choose it on most.
TEST_P(BlendLoops, PlainMatchesFormula) {
  expect_formula_bytes(
      [](const CoverageBlend& job) { return blend_coverage_with(job, BlendCopy::kPlain); });
}

TEST_P(BlendLoops, Avx2MatchesFormula) {
#if defined(GLYPHWICK_HAS_AVX2)
  if (!cpu_has_avx2()) GTEST_SKIP() << "this processor has no AVX2";
  expect_formula_bytes(
      [](const CoverageBlend& job) { return blend_coverage_with(job, BlendCopy::kAvx2); });
#else
  GTEST_SKIP() << "this build has no AVX2 copy";
#endif
}

std::string blend_case_name(const testing::TestParamInfo<std::tuple<int, BlendInk>>& info) {
  const int depth = std::get<0>(info.param);
  return std::string(depth == 1 ? "grey_" : depth == 3 ? "rgb_" : "rgba_") +
         std::get<1>(info.param).why;
}

INSTANTIATE_TEST_SUITE_P(Ink, BlendLoops,
                         testing::Combine(testing::ValuesIn(kBlendDepths),
                                          testing::ValuesIn(kBlendInks)),
                         blend_case_name);

// Preconditions, tested in order; each failure draws nothing and leaves the
// rect as it was.
struct PreconditionCase {
  int w, h, d;
  int x, y;
  bool ok;
  const char* why;
};

class FontRendererPrecondition : public testing::TestWithParam<PreconditionCase> {};

TEST_P(FontRendererPrecondition, Admits) {
  const PreconditionCase& c = GetParam();
  auto f = open_font(rects_font());
  f->setSize(32);
  GuardedImage img(c.w, c.h, c.d, {16, 32, 48, 64});
  const std::vector<unsigned char> before = img.bytes();
  TextRect r{7, 7, 7, 7};
  EXPECT_EQ(f->renderText(img.image(), c.x, c.y, u"A", &r), c.ok);
  if (c.ok) {
    // The box comes back even when nothing of it lies inside the image.
    EXPECT_EQ(r, (TextRect{c.x, c.y, 5, 32}));
    // No accepted row draws a visible pixel: the glyph lies past the image's
    // edge, or the depth takes no ink.
    EXPECT_EQ(img.bytes(), before);
  } else {
    EXPECT_EQ(r, (TextRect{7, 7, 7, 7}));
    EXPECT_EQ(img.bytes(), before);
  }
  EXPECT_TRUE(img.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontRendererPrecondition,
    testing::Values(PreconditionCase{13, 17, 2, 0, 0, false, "depth_2"},
                    PreconditionCase{0, 17, 4, 0, 0, false, "zero_width"},
                    PreconditionCase{13, 0, 4, 0, 0, false, "zero_height"},
                    PreconditionCase{13, 17, 4, 14, 0, false, "x_past_width"},
                    PreconditionCase{13, 17, 4, 0, 18, false, "y_past_height"},
                    // Compared unsigned: a negative x is far past the width.
                    PreconditionCase{13, 17, 4, -1, 0, false, "negative_x"},
                    PreconditionCase{13, 17, 4, 13, 0, true, "x_at_width"},
                    PreconditionCase{13, 17, 4, 0, 17, true, "y_at_height"},
                    // Depths other than 1, 3 and 4 draw nothing but succeed;
                    // 41 rows high, so that A (rows 22 to 31) lies inside.
                    PreconditionCase{13, 41, 5, 0, 0, true, "depth_5"}),
    [](const testing::TestParamInfo<PreconditionCase>& info) {
      return std::string(info.param.why);
    });

TEST(FontRendererRender, RefusesNullTextImageAndPixels) {
  auto f = open_font(rects_font());
  GuardedImage img(13, 17, 4, {16, 32, 48, 64});
  TextRect r{7, 7, 7, 7};
  EXPECT_FALSE(f->renderText(img.image(), 0, 0, nullptr, &r));
  EXPECT_FALSE(f->renderText(nullptr, 0, 0, u"A", &r));
  RgbImage* none = nullptr;
  EXPECT_FALSE(f->renderText(&none, 0, 0, u"A", &r));
  RgbImage no_pixels(nullptr, 13, 17, 4);
  RgbImage* p = &no_pixels;
  EXPECT_FALSE(f->renderText(&p, 0, 0, u"A", &r));
  EXPECT_EQ(r, (TextRect{7, 7, 7, 7}));
}

// A glyph partly outside the image is drawn only where it overlaps: the
// small image must equal the same spot of a large one drawn with the same
// text, and no byte around the small one may change.
struct ClipCase {
  const char16_t* text;
  int x, y;
  const char* why;
};

class FontRendererClip : public testing::TestWithParam<ClipCase> {};

TEST_P(FontRendererClip, DrawsOverlap) {
  const ClipCase& c = GetParam();
  constexpr int kW = 13, kH = 41, kMargin = 80;
  auto f = open_font(rects_font());
  f->setSize(32);
  f->setColor(0xE0A06090u);
  GuardedImage small(kW, kH, 4, {16, 32, 48, 64});
  GuardedImage large(kW + 2 * kMargin, kH + 2 * kMargin, 4, {16, 32, 48, 64});
  TextRect rs{}, rl{};
  ASSERT_TRUE(f->renderText(small.image(), c.x, c.y, c.text, &rs));
  ASSERT_TRUE(f->renderText(large.image(), c.x + kMargin, c.y + kMargin, c.text, &rl));
  EXPECT_EQ(rs.w, rl.w);
  EXPECT_EQ(rs.h, rl.h);
  bool any_ink = false;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      ASSERT_EQ(0, std::memcmp(small.at(x, y), large.at(x + kMargin, y + kMargin), 4))
          << "pixel " << x << ", " << y;
      any_ink = any_ink || small.at(x, y)[0] != 16;
    }
  }
  EXPECT_TRUE(any_ink);
  EXPECT_TRUE(small.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, FontRendererClip,
    testing::Values(
        // W (40 x 60, 40 above the baseline, 8 more than the size) sticks
        // out above, right of and below a 13 x 41 image.
        ClipCase{u"W", 0, 0, "three_edges"},
        ClipCase{u"W", 9, 0, "right_edge"},
        // A,D kerns by -16, which stops D at the line's start; kerning
        // used to be able to push a glyph left of it, and that is no more.
        ClipCase{u"ABDB", 0, 0, "left"},
        ClipCase{u"AD", 0, 0, "kerned_to_start"},
        // Lower down, the same text reaches under the bottom edge.
        ClipCase{u"ABDB", 0, 10, "bottom"}),
    [](const testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.why); });

// Without its bold-strength factor, the drawn box is the measured one.
TEST(FontRendererRender, DrawnBoxIsTheMeasuredBox) {
  const std::string fonts[] = {testing_helpers::ttf_font(), testing_helpers::otf_font(),
                               testing_helpers::ttc_font()};
  for (const std::string& path : fonts) {
    for (bool italic : {false, true}) {
      SCOPED_TRACE(path + (italic ? " italic" : ""));
      auto f = open_font(path);
      f->setSize(40);
      f->setItalic(italic);
      const char16_t* text = u"Glyphwick 0.1.7 \x4E2D\x6587";
      f->setBoldStrength(1.0f);
      const TextRect plain = measure(*f, text);
      GuardedImage img(plain.w + 20, plain.h + 20, 4, {16, 16, 16, 127});
      TextRect drawn{};
      ASSERT_TRUE(f->renderText(img.image(), 10, 10, text, &drawn));
      EXPECT_EQ(drawn, (TextRect{10, 10, plain.w, plain.h}));
      // With the default strength only the measurement is widened.
      f->setBoldStrength(2.8f);
      ASSERT_TRUE(f->renderText(img.image(), 10, 10, text, &drawn));
      EXPECT_EQ(drawn, (TextRect{10, 10, plain.w, plain.h}));
      EXPECT_GE(measure(*f, text).w, plain.w);
    }
  }
}

TEST(FontRendererRender, BoldBoxesAreLarger) {
  auto f = open_font(testing_helpers::ttf_font());
  f->setSize(40);
  GuardedImage img(400, 80, 4, {16, 16, 16, 127});
  TextRect plain{}, bold{};
  ASSERT_TRUE(f->renderText(img.image(), 10, 10, u"Hello, Wörld", &plain));
  f->setBold(true);
  ASSERT_TRUE(f->renderText(img.image(), 10, 10, u"Hello, Wörld", &bold));
  EXPECT_GT(bold.w, plain.w);
  EXPECT_GE(bold.h, plain.h);
}

// A glyph that does not load draws nothing and does not move the pen.
TEST(FontRendererRender, GlyphThatFailsToLoadIsSkipped) {
  auto f = open_font(fixture("broken.ttf"));
  f->setSize(32);
  GuardedImage img(13, 41, 4, {16, 32, 48, 64});
  const std::vector<unsigned char> before = img.bytes();
  TextRect r{};
  EXPECT_TRUE(f->renderText(img.image(), 0, 2, u"BB", &r));
  EXPECT_EQ(r, (TextRect{0, 2, 0, 32}));
  EXPECT_EQ(img.bytes(), before);
}

// Fonts without outlines draw from the strike nearest the size, its 1-bit
// bitmap as full coverage, scaled: each pixel of the 13 x 17 A (a frame
// with a diagonal, top 14, advance 15) becomes a k x k block at k times the
// strike's size, nearest neighbour; at half the size each pixel is the mean
// of a 2 x 2 block. White ink on a dark image: full coverage gives 255.
struct StrikeCase {
  const char* name;
  const char* fixture;
  uint32_t strike;  // the strike's size in pixels
  uint32_t size;    // the size asked for
};

void PrintTo(const StrikeCase& c, std::ostream* os) { *os << c.name; }

class FontRendererStrike : public testing::TestWithParam<StrikeCase> {};

bool mono_a_bit(int r, int c) {
  const int width = 13, rows = 17;
  return r == 0 || r == rows - 1 || c == 0 || c == width - 1 || c == (r * width) / rows;
}

TEST_P(FontRendererStrike, DrawsScaled) {
  const StrikeCase& c = GetParam();
  auto f = open_font(fixture(c.fixture));
  ASSERT_TRUE(f->loaded());
  f->setSize(c.size);
  f->setColor(0xFFFFFFFFu);
  const double k = double(c.size) / c.strike;
  const int w = static_cast<int>(std::lround(13 * k)), rows = static_cast<int>(std::lround(17 * k));
  // The advance goes on in whole pixels, its fraction dropped.
  const int top = static_cast<int>(std::lround(14 * k)), advance = static_cast<int>(15 * k);
  TextRect m{};
  ASSERT_TRUE(f->measureText(u"AA", &m));
  EXPECT_EQ(m.w, static_cast<int32_t>(std::floor((advance + w) * (1 + 0.0016666667 * 2.8))));
  GuardedImage img(advance + w + 7, static_cast<int>(c.size) + rows + 9, 4, {16, 32, 48, 64});
  TextRect r{};
  ASSERT_TRUE(f->renderText(img.image(), 3, 5, u"AA", &r));
  EXPECT_EQ(r.w, advance + w);
  const int y0 = 5 + static_cast<int>(c.size) - top;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < w; ++x) {
      // The source pixels this one covers.
      const int r0 = static_cast<int>(y / k), r1 = std::max(r0 + 1, static_cast<int>((y + 1) / k));
      const int c0 = static_cast<int>(x / k), c1 = std::max(c0 + 1, static_cast<int>((x + 1) / k));
      int set = 0, all = 0;
      for (int sr = r0; sr < r1 && sr < 17; ++sr) {
        for (int sc = c0; sc < c1 && sc < 13; ++sc) {
          set += mono_a_bit(sr, sc);
          ++all;
        }
      }
      const unsigned char* px = img.at(3 + x, y0 + y);
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      if (set == 0) {
        EXPECT_EQ(px[0], 16);
      } else if (set == all) {
        EXPECT_EQ(px[0], 255);
        EXPECT_EQ(px[2], 255);
      } else {
        EXPECT_GT(px[0], 16);
        EXPECT_LT(px[0], 255);
      }
    }
  }
  EXPECT_TRUE(img.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontRendererStrike,
    testing::Values(StrikeCase{"BdfNative", "mono.bdf", 17, 17},
                    StrikeCase{"BdfTwice", "mono.bdf", 17, 34},
                    StrikeCase{"SbitNative", "bitmaponly.ttf", 32, 32},
                    StrikeCase{"SbitThrice", "bitmaponly.ttf", 32, 96},
                    StrikeCase{"SbitHalf", "bitmaponly.ttf", 32, 16}),
    [](const testing::TestParamInfo<StrikeCase>& info) { return std::string(info.param.name); });

// A colour font's glyphs keep their colours whatever the ink: the grinning
// face is yellow (red and green well above blue), drawn plain and shaped,
// and its box is the strike's bitmap scaled to the size.
TEST(FontRendererRender, ColourGlyphsKeepTheirColours) {
  auto f = open_font(testing_helpers::emoji_font());
  ASSERT_TRUE(f->loaded());
  for (bool shaped : {false, true}) {
    SCOPED_TRACE(shaped ? "shaped" : "plain");
    f->setShaping(shaped);
    f->setSize(40);
    f->setColor(0xFFFFFFFFu);
    TextRect m{};
    ASSERT_TRUE(f->measureText(u"\U0001F600", &m));
    EXPECT_GT(m.w, 30);
    EXPECT_LT(m.w, 60);
    GuardedImage img(m.w + 20, m.h + 20, 4, {16, 32, 48, 64});
    TextRect r{};
    ASSERT_TRUE(f->renderText(img.image(), 10, 10, u"\U0001F600", &r));
    int yellow = 0, touched = 0;
    for (int y = 0; y < img.h(); ++y) {
      for (int x = 0; x < img.w(); ++x) {
        const unsigned char* px = img.at(x, y);
        if (px[0] != 16 || px[1] != 32 || px[2] != 48) ++touched;
        if (px[0] > 180 && px[1] > 120 && px[2] < 100) ++yellow;
      }
    }
    EXPECT_GT(yellow, m.w * m.h / 4);
    EXPECT_GT(touched, yellow);
    EXPECT_TRUE(img.guards_intact());
  }
}

// Glyphs large enough for the OpenMP team give the same bytes as one thread.
TEST(FontRendererRender, ThreadedBlendEqualsSingleThread) {
  auto f = open_font(rects_font());
  // W covers 1.25 x 1.875 em; pick an em that makes it a glyph for a team
  // of two threads.
  const uint32_t em =
      static_cast<uint32_t>(std::sqrt(2.0 * kParallelBlendPixels / 2.34) + 16);
  f->setSize(em);
  f->setColor(0xE0A06090u);
  f->setItalic(true);
  const int w = static_cast<int>(em * 3), h = static_cast<int>(em * 2);
  GuardedImage team(w, h, 4, {16, 32, 48, 64});
  GuardedImage alone(w, h, 4, {16, 32, 48, 64});
  ASSERT_TRUE(f->renderText(team.image(), 1, 0, u"WW", nullptr));
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  ASSERT_TRUE(f->renderText(alone.image(), 1, 0, u"WW", nullptr));
  omp_set_num_threads(threads);
  EXPECT_EQ(team.bytes(), alone.bytes());
}


// ---------------------------------------------------------------------------
// Shaped lines

std::unique_ptr<FontRenderer> shaped_font(const std::string& path, uint32_t size) {
  auto f = open_font(path);
  f->setShaping(true);
  f->setSize(size);
  return f;
}

std::vector<ShapedGlyph> glyphs_of(FontRenderer& f, const char16_t* text) {
  std::vector<ShapedGlyph> g;
  EXPECT_TRUE(f.lineGlyphs(text, &g));
  return g;
}

// On the fixture, whose legacy kerning HarfBuzz applies too and whose edges
// fall on whole pixels at 32 px, a shaped line is the plain line, byte for
// byte: the same glyphs at the same places with the same blend and style.
struct SameAsPlainCase {
  const char16_t* text;
  bool bold, italic;
  const char* why;
};

class ShapedFixture : public testing::TestWithParam<SameAsPlainCase> {};

TEST_P(ShapedFixture, AsPlain) {
  const SameAsPlainCase& c = GetParam();
  auto f = open_font(rects_font());
  f->setSize(32);
  f->setColor(0xE0A06090u);
  f->setBold(c.bold);
  f->setItalic(c.italic);
  GuardedImage plain(90, 70, 4, {16, 32, 48, 64}), shaped(90, 70, 4, {16, 32, 48, 64});
  TextRect rp{}, rs{};
  ASSERT_TRUE(f->renderText(plain.image(), 3, 5, c.text, &rp));
  f->setShaping(true);
  ASSERT_TRUE(f->renderText(shaped.image(), 3, 5, c.text, &rs));
  EXPECT_EQ(shaped.bytes(), plain.bytes());
  EXPECT_EQ(rs.w, rp.w);
  EXPECT_TRUE(shaped.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, ShapedFixture,
    testing::Values(SameAsPlainCase{u"ABCD", false, false, "kerned"},
                    SameAsPlainCase{u"AVEB", true, false, "bold"},
                    SameAsPlainCase{u"EAVA", false, true, "italic"},
                    SameAsPlainCase{u"\xD835\xDC00"
                                    u"AE",
                                    false, false, "astral"}),
    [](const testing::TestParamInfo<SameAsPlainCase>& info) {
      return std::string(info.param.why);
    });

// What shaping changes, on real fonts: ligatures, joining and order, marks,
// astral characters. Each row names the font, the text and what must hold.
struct ShapingCase {
  const char* what;
  const char* (*font)();
  const char16_t* text;
  size_t glyphs;                  // how many glyphs the line becomes
  std::vector<uint32_t> clusters;  // their clusters, in visual order
};

class ShapedLine : public testing::TestWithParam<ShapingCase> {};

TEST_P(ShapedLine, GlyphsAndOrder) {
  const ShapingCase& c = GetParam();
  auto f = shaped_font(c.font(), 40);
  const std::vector<ShapedGlyph> g = glyphs_of(*f, c.text);
  ASSERT_EQ(g.size(), c.glyphs);
  std::vector<uint32_t> clusters;
  for (const ShapedGlyph& x : g) {
    clusters.push_back(x.cluster);
    EXPECT_NE(x.glyph, 0u) << "cluster " << x.cluster;
  }
  EXPECT_EQ(clusters, c.clusters);
  // The measured box holds the drawn one.
  TextRect m{};
  ASSERT_TRUE(f->measureText(c.text, &m));
  EXPECT_EQ(f->lastMissing(), 0u);
  GuardedImage img(m.w + 20, m.h + 20, 4, {16, 16, 16, 127});
  TextRect r{};
  ASSERT_TRUE(f->renderText(img.image(), 10, 10, c.text, &r));
  EXPECT_LE(r.w, m.w);
  EXPECT_LE(r.h, m.h);
  EXPECT_TRUE(img.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, ShapedLine,
    testing::Values(
        // ffi becomes one glyph in FreeSerif (CFF); Liberation Serif
        // (TrueType) has no ligatures, one glyph per character.
        ShapingCase{"ligatures_cff", testing_helpers::otf_font, u"office ffi", 6,
                    {0, 1, 4, 5, 6, 7}},
        ShapingCase{"no_ligatures_ttf", testing_helpers::serif_font, u"office ffi", 10,
                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // Arabic runs right to left: the last character's glyph comes first.
        ShapingCase{"arabic", testing_helpers::ttf_font, u"\x0645\x0631\x062D\x0628\x0627", 5,
                    {4, 3, 2, 1, 0}},
        // A Latin run, then an Arabic one read right to left.
        ShapingCase{"mixed", testing_helpers::ttf_font, u"ab \x0645\x0631", 5, {0, 1, 2, 4, 3}},
        // An Arabic line with a Latin word inside keeps the word's order.
        ShapingCase{"latin_in_arabic", testing_helpers::ttf_font,
                    u"\x0645\x0631 ab \x0645", 7, {6, 5, 3, 4, 2, 1, 0}},
        // Two astral letters are two glyphs, clusters counted in characters.
        ShapingCase{"astral", testing_helpers::math_font,
                    u"A\xD835\xDC00\xD835\xDD38"
                    u"B",
                    4, {0, 1, 2, 3}}),
    [](const testing::TestParamInfo<ShapingCase>& info) { return std::string(info.param.what); });

// Devanagari: the vowel sign i is drawn before the consonant it follows.
TEST(Shaping, DevanagariReorders) {
  auto f = shaped_font(testing_helpers::otf_font(), 40);
  // KA, vowel sign I: the sign's glyph comes first, both in cluster 0.
  const std::vector<ShapedGlyph> g = glyphs_of(*f, u"\x0915\x093F");
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].cluster, 0u);
  EXPECT_EQ(g[1].cluster, 0u);
  auto plain = open_font(testing_helpers::otf_font());
  std::vector<ShapedGlyph> p;
  ASSERT_TRUE(plain->lineGlyphs(u"\x0915\x093F", &p));
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(g[0].glyph, p[1].glyph);  // the sign, moved to the front
  EXPECT_EQ(g[1].glyph, p[0].glyph);
}

// Characters the font lacks are counted per line, in both ways of setting.
struct MissingCase {
  const char16_t* text;
  uint32_t missing;
  const char* why;
};

class Missing : public testing::TestWithParam<MissingCase> {};

TEST_P(Missing, Counted) {
  const MissingCase& c = GetParam();
  for (bool shaping : {false, true}) {
    SCOPED_TRACE(shaping ? "shaped" : "plain");
    auto f = open_font(rects_font());
    f->setSize(32);
    f->setShaping(shaping);
    TextRect r{};
    f->measureText(c.text, &r);
    EXPECT_EQ(f->lastMissing(), c.missing);
    GuardedImage img(400, 80, 4, {16, 16, 16, 127});
    ASSERT_TRUE(f->renderText(img.image(), 10, 10, c.text, &r));
    EXPECT_EQ(f->lastMissing(), c.missing);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, Missing,
    testing::Values(MissingCase{u"ABCD", 0, "all_there"}, MissingCase{u"AxBy", 2, "two_letters"},
                    // One character above U+FFFF that the font lacks is one.
                    MissingCase{u"A\xD83D\xDE00", 1, "astral"},
                    MissingCase{u"\xD835\xDC00", 0, "astral_present"},
                    // A lone surrogate names no character: missing.
                    MissingCase{u"A\xD835", 1, "lone_surrogate"}),
    [](const testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.why); });

// Options are checked when given; a refused one keeps the previous ones.
struct OptionCase {
  ShapeOptions options;
  bool ok;
  const char* why;
};

class ShapeOptionsCheck : public testing::TestWithParam<OptionCase> {};

TEST_P(ShapeOptionsCheck, Checked) {
  const OptionCase& c = GetParam();
  auto f = shaped_font(testing_helpers::otf_font(), 40);
  std::string error;
  ASSERT_TRUE(f->setShapeOptions(ShapeOptions{"-liga", "", "", ""}, &error));
  const size_t unligated = glyphs_of(*f, u"office").size();
  EXPECT_EQ(unligated, 6u);
  EXPECT_EQ(f->setShapeOptions(c.options, &error), c.ok);
  if (c.ok) {
    EXPECT_TRUE(error.empty()) << error;
  } else {
    EXPECT_FALSE(error.empty());
    // Refused: -liga still holds.
    EXPECT_EQ(glyphs_of(*f, u"office").size(), unligated);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeOptionsCheck,
    testing::Values(OptionCase{{"kern,-liga,ss01,+smcp", "", "", ""}, true, "features"},
                    OptionCase{{"aalt=2, liga[3:5]", "", "", ""}, true, "values_and_ranges"},
                    OptionCase{{"kern,,", "", "", ""}, true, "empty_items"},
                    OptionCase{{"-", "", "", ""}, false, "sign_alone"},
                    OptionCase{{"toolongtag", "", "", ""}, false, "long_tag"},
                    OptionCase{{"liga=x", "", "", ""}, false, "bad_value"},
                    OptionCase{{"", "Arab", "", ""}, true, "script"},
                    OptionCase{{"", "latn", "", ""}, true, "script_lower_case"},
                    OptionCase{{"", "Xyzw", "", ""}, false, "no_such_script"},
                    OptionCase{{"", "Latin", "", ""}, false, "script_name"},
                    OptionCase{{"", "", "hi-IN", ""}, true, "language"},
                    OptionCase{{"", "", "x-private", ""}, true, "private_language"},
                    OptionCase{{"", "", "e", ""}, false, "language_too_short"},
                    OptionCase{{"", "", "en_US", ""}, false, "language_underscore"},
                    OptionCase{{"", "", "", "rtl"}, true, "rtl"},
                    OptionCase{{"", "", "", "ttb"}, true, "ttb"},
                    OptionCase{{"", "", "", "up"}, false, "no_such_direction"}),
    [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.why); });

TEST(Shaping, AbsentFeaturesListed) {
  auto f = shaped_font(testing_helpers::ttf_font(), 40);
  std::string error;
  std::vector<std::string> absent;
  ASSERT_TRUE(f->setShapeOptions(ShapeOptions{"kern,zzzz,liga", "", "", ""}, &error, &absent));
  EXPECT_EQ(absent, (std::vector<std::string>{"zzzz"}));
}

// A paragraph direction of rtl puts a Latin word after an Arabic one.
TEST(Shaping, ParagraphDirection) {
  auto f = shaped_font(testing_helpers::ttf_font(), 40);
  std::string error;
  const char16_t* text = u"ab \x0645";
  std::vector<uint32_t> ltr, rtl;
  for (const ShapedGlyph& g : glyphs_of(*f, text)) ltr.push_back(g.cluster);
  ASSERT_TRUE(f->setShapeOptions(ShapeOptions{"", "", "", "rtl"}, &error));
  for (const ShapedGlyph& g : glyphs_of(*f, text)) rtl.push_back(g.cluster);
  EXPECT_EQ(ltr, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(rtl, (std::vector<uint32_t>{3, 2, 0, 1}));
}

// Variable fonts: axis settings and named instances, checked against the
// font's own ranges and names.
struct VariationCase {
  const char* variations;  // null: none
  const char* instance;    // null: none
  bool ok;
  int wider;  // +1 wider than the default, -1 narrower, 0 the same
  const char* why;
};

class Variations : public testing::TestWithParam<VariationCase> {};

TEST_P(Variations, SetOrRefused) {
  const VariationCase& c = GetParam();
  auto f = shaped_font(testing_helpers::variable_font(), 40);
  const int32_t regular = glyphs_of(*f, u"W")[0].xAdvance;
  std::string error;
  bool ok = true;
  if (c.instance) ok = f->setNamedInstance(c.instance, &error) && ok;
  if (c.variations) ok = f->setVariations(c.variations, &error) && ok;
  EXPECT_EQ(ok, c.ok) << error;
  EXPECT_EQ(error.empty(), c.ok) << error;
  const int32_t now = glyphs_of(*f, u"W")[0].xAdvance;
  EXPECT_EQ((now > regular) - (now < regular), c.wider);
  // Both ways of setting see the face's variation.
  f->setShaping(false);
  const int32_t plain = glyphs_of(*f, u"W")[0].xAdvance;
  EXPECT_NEAR(plain, now, 64);
}

INSTANTIATE_TEST_SUITE_P(
    Inter, Variations,
    testing::Values(VariationCase{"wght=700", nullptr, true, +1, "bold_axis"},
                    VariationCase{"wght=100", nullptr, true, -1, "thin_axis"},
                    VariationCase{nullptr, "Black", true, +1, "instance"},
                    // The axis setting goes over the instance.
                    VariationCase{"wght=400", "Black", true, 0, "instance_then_axis"},
                    VariationCase{"wdth=80", nullptr, false, 0, "unknown_axis"},
                    VariationCase{"wght=2000", nullptr, false, 0, "out_of_range"},
                    VariationCase{"wght", nullptr, false, 0, "no_value"},
                    VariationCase{nullptr, "Wide", false, 0, "unknown_instance"}),
    [](const testing::TestParamInfo<VariationCase>& info) { return std::string(info.param.why); });

TEST(Shaping, StaticFontHasNoAxes) {
  auto f = shaped_font(testing_helpers::ttf_font(), 40);
  std::string error;
  EXPECT_FALSE(f->setVariations("wght=700", &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(f->setNamedInstance("Bold", &error));
  EXPECT_FALSE(error.empty());
}

// Hard input: no crash, no write outside the image, a box that holds the
// ink. A 10,000-character line, lone surrogates, controls and marks alone.
TEST(Shaping, HardLines) {
  std::u16string longLine;
  for (int i = 0; i < 10000; ++i) longLine += static_cast<char16_t>(u'a' + i % 26);
  const std::u16string lines[] = {
      longLine,
      u"\xD800\xD800\xDFFF\xDC00",
      u"\x0301\x0301 \x200D\x202E\x0645\x202C",
      u"\xFEFF\x0007\x0000",
  };
  for (const std::u16string& line : lines) {
    auto f = shaped_font(testing_helpers::ttf_font(), 20);
    TextRect m{};
    ASSERT_TRUE(f->measureText(line.c_str(), &m));
    if (m.w == 0) continue;
    GuardedImage img(m.w + 20, m.h + 20, 4, {16, 16, 16, 127});
    TextRect r{};
    ASSERT_TRUE(f->renderText(img.image(), 10, 10, line.c_str(), &r));
    EXPECT_LE(r.w, m.w);
    EXPECT_TRUE(img.guards_intact());
  }
}

// A glyph with a negative left bearing at the start moves the line right
// by that much, so no ink falls left of the line's start.
TEST(Shaping, LeftBearingStaysInside) {
  auto f = shaped_font(testing_helpers::otf_font(), 60);
  f->setItalic(true);
  // j hangs left of its origin in FreeSerif.
  TextRect m{};
  ASSERT_TRUE(f->measureText(u"jj", &m));
  GuardedImage img(m.w + 20, m.h + 20, 1, {0, 0, 0, 0});
  ASSERT_TRUE(f->renderText(img.image(), 10, 10, u"jj", nullptr));
  int first = img.w();
  for (int y = 0; y < img.h(); ++y) {
    for (int x = 0; x < img.w(); ++x) {
      if (*img.at(x, y) != 0) first = std::min(first, x);
    }
  }
  // The box's first column may hold no coverage.
  EXPECT_GE(first, 10);
  EXPECT_LE(first, 11);
  // Unmoved, the first j would have begun left of the line's start.
  std::vector<ShapedGlyph> g = glyphs_of(*f, u"jj");
  ASSERT_EQ(g.size(), 2u);
  EXPECT_GT(m.w, (g[0].xAdvance + g[1].xAdvance) / 64);
}

// The line kept from a measurement is used for drawing only when nothing
// changed in between: a change of options, size, italic or width scale
// after the measurement draws as a fresh renderer with that change draws.
struct KeptLineCase {
  void (*change)(FontRenderer&);
  const char* why;
};

void no_ligatures(FontRenderer& f) {
  std::string error;
  EXPECT_TRUE(f.setShapeOptions(ShapeOptions{"-liga", "", "", ""}, &error));
}
void size_36(FontRenderer& f) { f.setSize(36); }
void italic_on(FontRenderer& f) { f.setItalic(true); }
void wider(FontRenderer& f) { f.setWidthScale(1.5f); }
void nothing(FontRenderer&) {}

class KeptLine : public testing::TestWithParam<KeptLineCase> {};

TEST_P(KeptLine, FollowsTheSettings) {
  const char16_t* text = u"office jff";
  auto measured_first = shaped_font(testing_helpers::otf_font(), 40);
  TextRect m{};
  ASSERT_TRUE(measured_first->measureText(text, &m));
  GetParam().change(*measured_first);
  auto fresh = shaped_font(testing_helpers::otf_font(), 40);
  GetParam().change(*fresh);
  GuardedImage a(400, 90, 4, {16, 32, 48, 64}), b(400, 90, 4, {16, 32, 48, 64});
  TextRect ra{}, rb{};
  ASSERT_TRUE(measured_first->renderText(a.image(), 10, 10, text, &ra));
  ASSERT_TRUE(fresh->renderText(b.image(), 10, 10, text, &rb));
  EXPECT_EQ(a.bytes(), b.bytes());
  EXPECT_EQ(ra, rb);
}

INSTANTIATE_TEST_SUITE_P(Changes, KeptLine,
                         testing::Values(KeptLineCase{nothing, "none"},
                                         KeptLineCase{no_ligatures, "options"},
                                         KeptLineCase{size_36, "size"},
                                         KeptLineCase{italic_on, "italic"},
                                         KeptLineCase{wider, "width_scale"}),
                         [](const testing::TestParamInfo<KeptLineCase>& info) {
                           return std::string(info.param.why);
                         });

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Glyphs kept between lines: a renderer that has drawn other sizes and
// styles before gives the same boxes and bytes as one that starts afresh.

struct StyleStep {
  const char* font;  // "ttf" or "ttc"
  const char16_t* text;
  uint32_t size;
  bool bold, italic;
  float width_scale;
  bool shaped = false;
};

// Each step is drawn by the long-lived renderer after all the steps before
// it, so a size, a style or a transform that a glyph's key forgot would
// hand it a glyph of an earlier step. The 1100 px steps have bitmaps too
// large to keep, drawn twice in a row.
const StyleStep kStyleSteps[] = {
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, false, false, 1.0f},
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, true, false, 1.0f},
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, false, true, 1.0f},
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 21, false, false, 1.0f},
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, false, false, 1.5f},
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, true, true, 1.0f},
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, false, false, 1.0f},
    {"ttf", u"WW", 1100, false, false, 1.0f},
    {"ttf", u"aWa", 1100, true, false, 1.0f},
    {"ttf", u"Wavy", 5, false, false, 1.0f},  // below 8: the face's size changes alone
    {"ttf", u"Wavy", 20, false, false, 1.0f},
    {"ttc", u"\u6c38\u548c\u6c38 Ag", 40, false, false, 1.0f},
    {"ttc", u"\u6c38\u548c\u6c38 Ag", 40, true, false, 1.0f},
    {"ttc", u"\u6c38\u548c\u6c38 Ag", 12, false, false, 1.0f},
    // Shaped lines read the same glyphs: ligatures and kerning by the shaper.
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, false, false, 1.0f, true},
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, true, true, 1.0f, true},
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, false, false, 1.0f},
};

struct Drawn {
  bool measured = false, rendered = false;
  TextRect box{}, drawn{};
  std::vector<unsigned char> pixels;
};

Drawn draw_step(FontRenderer& f, const StyleStep& s) {
  // A size below 8 keeps the size before it for the baseline; 20 first
  // gives both renderers the same one.
  f.setSize(20);
  f.setSize(s.size);
  f.setBold(s.bold);
  f.setItalic(s.italic);
  f.setWidthScale(s.width_scale);
  f.setShaping(s.shaped);
  f.setColor(0xF0E0D0C0u);
  Drawn d;
  d.measured = f.measureText(s.text, &d.box);
  const int w = d.box.w + 20, h = d.box.h + 20;
  if (!d.measured || w <= 20 || h <= 20) return d;
  GuardedImage img(w, h, 4, {16, 32, 48, 127});
  d.rendered = f.renderText(img.image(), 10, 10, s.text, &d.drawn);
  EXPECT_TRUE(img.guards_intact());
  d.pixels = img.bytes();
  return d;
}

// More sizes than the kept glyphs' budget holds: the cache starts over on
// the way, and the lines drawn after that are still the fresh ones.
TEST(FontRendererGlyphs, PastTheBudgetStillDrawsAsFresh) {
  auto kept = open_font(testing_helpers::ttf_font());
  const StyleStep first{"ttf", u"WAVE mgQ@", 300, false, false, 1.0f};
  const Drawn expected = draw_step(*open_font(testing_helpers::ttf_font()), first);
  // Nine glyphs of about 200 x 300 pixels at each of 130 sizes: about
  // 60 MiB of bitmaps, past the 32 MiB budget.
  for (uint32_t size = 300; size < 430; ++size) {
    StyleStep step = first;
    step.size = size;
    draw_step(*kept, step);
  }
  const Drawn got = draw_step(*kept, first);
  EXPECT_EQ(got.box, expected.box);
  EXPECT_EQ(got.drawn, expected.drawn);
  EXPECT_TRUE(got.pixels == expected.pixels) << "pixels differ";
}

TEST(FontRendererGlyphs, KeptGlyphsDrawAsFreshOnes) {
  auto ttf = open_font(testing_helpers::ttf_font());
  auto ttc = open_font(testing_helpers::ttc_font());
  for (int pass = 0; pass < 2; ++pass) {  // the second pass finds every glyph kept
    for (size_t i = 0; i < sizeof kStyleSteps / sizeof kStyleSteps[0]; ++i) {
      const StyleStep& s = kStyleSteps[i];
      SCOPED_TRACE("pass " + std::to_string(pass) + ", step " + std::to_string(i));
      const bool is_ttf = std::string(s.font) == "ttf";
      auto fresh = open_font(is_ttf ? testing_helpers::ttf_font() : testing_helpers::ttc_font());
      const Drawn expected = draw_step(*fresh, s);
      const Drawn got = draw_step(is_ttf ? *ttf : *ttc, s);
      ASSERT_TRUE(expected.measured);
      EXPECT_EQ(got.measured, expected.measured);
      EXPECT_EQ(got.box, expected.box);
      EXPECT_EQ(got.rendered, expected.rendered);
      EXPECT_EQ(got.drawn, expected.drawn);
      EXPECT_TRUE(got.pixels == expected.pixels) << "pixels differ";
    }
  }
}

// Glyph W of the fixture in bold at sizes where its coverage is kept, where
// it is under the kept limit plain but over it emboldened (measuring then
// leaves it unrendered), and where it is over the limit even plain: drawn
// after a measurement or straight away, it is FreeType's emboldened
// coverage, byte for byte in sum and in extent, and bold leaves the
// measurement as it is.
TEST(FontRendererGlyphs, BoldNearTheKeptLimitDrawsWhole) {
  const std::vector<unsigned char> bytes = read_file(rects_font());
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
  // W is 40 x 60 pixels at 32 px: 662 px makes 825 x 1241 plain, under a
  // megabyte, and about 843 x 1259 bold, over it.
  for (uint32_t size : {600u, 662u, 700u}) {
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, size), 0);
    ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, 'W'), FT_LOAD_NO_BITMAP), 0);
    const uint32_t plain_bytes = face->glyph->bitmap.rows * face->glyph->bitmap.width;
    ASSERT_EQ(FT_Outline_Embolden(&face->glyph->outline,
                                  static_cast<FT_Pos>(static_cast<float>(face->size->metrics.x_ppem) *
                                                      (2.8f * 0.64f))),
              0);
    ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& bm = face->glyph->bitmap;
    uint64_t want_sum = 0, want_inked = 0;
    for (unsigned r = 0; r < bm.rows; ++r) {
      for (unsigned c = 0; c < bm.width; ++c) {
        const unsigned char v = bm.buffer[r * bm.pitch + c];
        want_sum += v;
        want_inked += v != 0;
      }
    }
    if (size == 662) {
      ASSERT_LE(plain_bytes, 1u << 20);
      ASSERT_GT(uint64_t{bm.rows} * bm.width, uint64_t{1} << 20);
    }
    for (bool measure_first : {true, false}) {
      SCOPED_TRACE("size " + std::to_string(size) + (measure_first ? ", measured first" : ""));
      auto f = open_font(rects_font());
      f->setSize(size);
      TextRect plain{};
      ASSERT_TRUE(f->measureText(u"W", &plain));
      f->setBold(true);
      f->setColor(0x000000FFu);
      if (measure_first) {
        TextRect bold{};
        ASSERT_TRUE(f->measureText(u"W", &bold));
        EXPECT_EQ(bold, plain);
      }
      // W reaches 40 / 32 em above the baseline, which lies one em below
      // the line's top: at 200 px down, and 1500 rows high, the image holds
      // all of it at 700 px, emboldening (up and right) included.
      GuardedImage img(1000, 1500, 1, {0, 0, 0, 0});
      TextRect drawn{};
      ASSERT_TRUE(f->renderText(img.image(), 40, 200, u"W", &drawn));
      EXPECT_EQ(drawn.x, 40);
      EXPECT_EQ(drawn.y, 200);
      uint64_t sum = 0, inked = 0;
      for (unsigned char v : img.bytes()) {
        sum += v;
        inked += v != 0;
      }
      EXPECT_EQ(sum, want_sum);
      EXPECT_EQ(inked, want_inked);
      EXPECT_TRUE(img.guards_intact());
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// Drawing reads the glyphs and kerning that measuring the same text just
// looked up; a line measured before another text, or before another size,
// must not lend it its own.
struct AfterMeasureCase {
  const char16_t* measured;
  uint32_t measured_size;
  const char16_t* drawn;
  const char* why;
};

class DrawAfterMeasure : public testing::TestWithParam<AfterMeasureCase> {};

TEST_P(DrawAfterMeasure, AsFresh) {
  const AfterMeasureCase& c = GetParam();
  auto draw = [](FontRenderer& f, const char16_t* text) {
    f.setSize(32);
    GuardedImage img(120, 50, 4, {16, 32, 48, 127});
    TextRect box{};
    EXPECT_TRUE(f.renderText(img.image(), 4, 4, text, &box));
    EXPECT_TRUE(img.guards_intact());
    std::vector<unsigned char> bytes = img.bytes();
    bytes.insert(bytes.end(), reinterpret_cast<const unsigned char*>(&box),
                 reinterpret_cast<const unsigned char*>(&box + 1));
    return bytes;
  };
  auto fresh = open_font(rects_font());
  const std::vector<unsigned char> expected = draw(*fresh, c.drawn);
  auto f = open_font(rects_font());
  f->setSize(c.measured_size);
  TextRect m{};
  ASSERT_TRUE(f->measureText(c.measured, &m));
  if (c.measured_size == 32) {
    // Measured and drawn at one size without setting it between.
    GuardedImage img(120, 50, 4, {16, 32, 48, 127});
    TextRect box{};
    ASSERT_TRUE(f->renderText(img.image(), 4, 4, c.drawn, &box));
    std::vector<unsigned char> bytes = img.bytes();
    bytes.insert(bytes.end(), reinterpret_cast<const unsigned char*>(&box),
                 reinterpret_cast<const unsigned char*>(&box + 1));
    EXPECT_TRUE(bytes == expected) << "pixels or box differ";
  } else {
    EXPECT_TRUE(draw(*f, c.drawn) == expected) << "pixels or box differ";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kept, DrawAfterMeasure,
    testing::Values(
        // The same text: drawn from what measuring looked up (A,B +5, B,C +9).
        AfterMeasureCase{u"ABCD", 32, u"ABCD", "same_text"},
        // As many characters, other glyphs and other pairs.
        AfterMeasureCase{u"ABCD", 32, u"DCBA", "other_text_same_length"},
        AfterMeasureCase{u"AB", 32, u"ABCD", "longer_text"},
        AfterMeasureCase{u"ABCD", 32, u"AB", "shorter_text"},
        // Measured at 64 px: kerning in pixels is twice as large there.
        AfterMeasureCase{u"ABCD", 64, u"ABCD", "other_size"}),
    [](const testing::TestParamInfo<AfterMeasureCase>& info) {
      return std::string(info.param.why);
    });

// One text drawn at 32 px into a small image, optionally after setting the
// size again: the pixels.
std::vector<unsigned char> hinted_pixels(FontRenderer& f, const char16_t* text, bool set_size) {
  if (set_size) f.setSize(32);
  GuardedImage img(40, 50, 4, {16, 32, 48, 127});
  EXPECT_TRUE(f.renderText(img.image(), 4, 4, text, nullptr));
  EXPECT_TRUE(img.guards_intact());
  return img.bytes();
}

// The leftovers fixture's A writes storage and a control value that B adds
// to its top. Its programs reach no zone, so setting the same size again
// asks FreeType for nothing; that is only right while FreeType undoes a
// glyph program's writes when it ends.
TEST(FontRendererGlyphs, GlyphProgramWritesEndWithIt) {
  const std::string path = fixture("leftovers.ttf");
  const std::vector<unsigned char> fresh = hinted_pixels(*open_font(path), u"B", true);
  auto kept = open_font(path);
  hinted_pixels(*kept, u"A", true);
  EXPECT_TRUE(hinted_pixels(*kept, u"B", true) == fresh) << "B drawn with A's writes";
  EXPECT_TRUE(hinted_pixels(*kept, u"B", false) == fresh) << "B drawn with A's writes";
}

// The twilight fixture's B stands 8 px higher when A has been hinted since
// the face's size was last set (A moves a twilight point, which outlives a
// glyph program; setting the size resets it). Every line sets its size
// again, mostly the size the face already has, and that request is put off
// until the line loads a glyph: B must still be hinted as on a fresh face.
TEST(FontRendererGlyphs, SettingTheSameSizeResetsTheHinting) {
  const std::string path = fixture("twilight.ttf");
  const std::vector<unsigned char> fresh = hinted_pixels(*open_font(path), u"B", true);
  auto kept = open_font(path);
  hinted_pixels(*kept, u"A", true);
  EXPECT_TRUE(hinted_pixels(*kept, u"B", true) == fresh) << "B drawn as hinted after A";

  // Without a size set in between, B follows A's twilight point here; a
  // hinting library that resets the zone for every glyph cannot tell the
  // two apart, and the check above proves nothing there.
  auto unset = open_font(path);
  hinted_pixels(*unset, u"A", true);
  if (hinted_pixels(*unset, u"B", false) == fresh) {
    GTEST_SKIP() << "this FreeType resets the twilight zone for every glyph";
  }
}

// Which faces can skip asking for the size they already have: only hinted
// TrueType whose programs never reach the twilight zone.
struct StatelessCase {
  const char* why;
  std::string path;
  bool stateless;
};

class GlyphPrograms : public testing::TestWithParam<StatelessCase> {};

TEST_P(GlyphPrograms, LeaveNoState) {
  const StatelessCase& c = GetParam();
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, c.path.c_str(), 0, &face), 0) << c.path;
  EXPECT_EQ(glyph_programs_leave_no_state(face), c.stateless);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, GlyphPrograms,
    testing::Values(
        // Hinted by hand; its glyph programs write the storage area, which
        // FreeType undoes after each glyph, and no program sets a zone.
        StatelessCase{"dejavu", testing_helpers::ttf_font(), true},
        // Bytecode declared, every program empty.
        StatelessCase{"rects", fixture("rects.ttf"), true},
        // B's program reads a twilight point that A's moves.
        StatelessCase{"twilight_glyphs", fixture("twilight.ttf"), false},
        // Storage and control-value writes in glyph programs, no zone.
        StatelessCase{"leftovers", fixture("leftovers.ttf"), true},
        // Functions of its font program set zone pointers; a glyph may call them.
        StatelessCase{"functions_set_zones", testing_helpers::ttc_font(), false},
        StatelessCase{"cff_outlines", testing_helpers::otf_font(), false},
        StatelessCase{"bitmap_strike", fixture("bitmaponly.ttf"), false},
        StatelessCase{"bdf", fixture("mono.bdf"), false}),
    [](const testing::TestParamInfo<StatelessCase>& info) { return std::string(info.param.why); });

}  // namespace
