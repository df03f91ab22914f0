// The font facts (render/font_info.h): face counts and the faces told, for
// real fonts, collections, strikes, damaged files and files that are no font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/FontRenderer.h"
#include "render/font_info.h"
#include "render_fixtures.h"

namespace {

using namespace render_fixtures;
using testing_helpers::fixture;
using testing_helpers::read_file;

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

}  // namespace
