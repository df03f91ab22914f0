// Coverage blending (render/glyph_blend.h): the saturating additive blend on
// the fixture's glyph of known coverage, every loop (plain, SSE2, AVX2) against
// the written-out formula, and the threaded blend against one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/pixel_math.h"
#include "imgkit/team_openmp.h"
#include "render/FontRenderer.h"
#include "render/glyph_blend.h"
#include "render_fixtures.h"

namespace {

using namespace render_fixtures;
using testing_helpers::fixture;
using testing_helpers::read_file;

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
  // With OpenMP's teams, as the window runs, and with the calling thread
  // alone, as glyphwick-sheet does.
  imgkit_team::install(imgkit_team::openmp_runner());
  ASSERT_GE(imgkit_team::most(), 2) << "no team to compare with";
  ASSERT_TRUE(f->renderText(team.image(), 1, 0, u"WW", nullptr));
  imgkit_team::install(nullptr);
  ASSERT_TRUE(f->renderText(alone.image(), 1, 0, u"WW", nullptr));
  EXPECT_EQ(team.bytes(), alone.bytes());
}

}  // namespace
