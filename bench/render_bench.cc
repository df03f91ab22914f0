// The font engine's cost in the Render command, against the bare FreeType
// work it cannot avoid.
//
// BM_RenderLine/<script>/<pixels>/<bold>: one 64-code-unit line (script 0:
// Latin in DejaVu Sans; 1: CJK in the collection's first face), measured and
// then rendered into a fresh line image of the measured size plus a 10-pixel
// margin, as the window does it ("engine"), alternating with the FreeType
// calls of the same work and nothing else ("limit": per glyph FT_Load_Char
// for the measure pass, FT_Load_Char, FT_Outline_Embolden when bold, and
// FT_Render_Glyph for the render pass). The reported time is the engine's;
// the counters give both in microseconds and engine_per_limit. <warm> 0
// makes the renderer forget its glyphs before every iteration (outside the
// timed part), so it knows none of the line's glyphs yet: the first Render
// of a text. 1 lets it keep them: Render pressed again. The two sides take
// turns at going first.
//
// BM_ShapedLine/<pixels>: the Latin line shaped against the same line plain.
//
// BM_ModeLine/<mode>/<pixels>/<warm>: the Latin line in a way of rendering
// other than the default against the same line in the default;
// BM_BareMode/<mode>/<pixels> the same for FreeType's calls alone.
//
// BM_BlendLine/<depth>/<pixels>: the blend alone, the glyph bitmaps of the
// Latin line (rendered once by FreeType) added one after another into a line
// image of that depth, by the copy blend_coverage chooses (the 256-bit one
// where the processor has it) alternating with the plain copy. The reported
// time is the chosen copy's; the counters give both and chosen_per_plain.
//
// BM_RenderGlyph/<pixels>: one large glyph, to find from which bitmap size a
// parallel blend pays. Compare builds with
// -DCMAKE_CXX_FLAGS=-DGLYPHWICK_PARALLEL_BLEND_PIXELS=0 (always threaded) and
// =4294967295 (never).
//
//   engine_bench --benchmark_filter=Render
//   OMP_NUM_THREADS=2 engine_bench --benchmark_filter=Render
//   engine_bench --busy-core --benchmark_filter=Render
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "render/glyph_blend.h"

namespace {

// 64 code units each.
const char16_t kLatin[] =
    u"Sphinx of black quartz, judge my vow! Glyphwick 0.1.7.40 (AVATA)";
const char16_t kCjk[] =
    u"\u6c38\u548c\u4e5d\u5e74\u5c81\u5728\u7678\u4e11\u66ae\u6625\u4e4b\u521d\u4f1a\u4e8e"
    u"\u4f1a\u7a3d\u5c71\u9634\u4e4b\u5170\u4ead\u4fee\u7ce6\u4e8b\u4e5f\u7fa4\u8d24\u6bd5"
    u"\u81f3\u5c11\u957f\u54b8\u96c6\u6b64\u5730\u6709\u5d07\u5c71\u5cfb\u5cad\u8302\u6797"
    u"\u4fee\u7af9\u53c8\u6709\u6e05\u6d41\u6fc0\u6e4d\u6620\u5e26\u5de6\u53f3\u5f15\u4ee5"
    u"\u4e3a\u6d41\u89de\u66f2\u6c34\u5217\u5750\u5176";
static_assert(sizeof(kLatin) / sizeof(char16_t) == 65, "64 code units");
static_assert(sizeof(kCjk) / sizeof(char16_t) == 65, "64 code units");

constexpr uint32_t kLineColour = 0x1010107Fu;

std::vector<unsigned char> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

const std::vector<unsigned char>& font_bytes(int script) {
  static const std::vector<unsigned char> latin = read_file(GLYPHWICK_FONT_TTF);
  static const std::vector<unsigned char> cjk = read_file(GLYPHWICK_FONT_TTC);
  return script == 0 ? latin : cjk;
}

// One line as the Render command does it; false when it cannot be measured.
// With `over`, black laid over an opaque white line instead.
bool engine_line(FontRenderer& font, const char16_t* text, uint32_t pixels, bool bold,
                 bool over = false) {
  font.setSize(pixels);
  font.setColor(over ? 0x000000FFu : 0xFFFFFFFFu);
  font.setInkBlend(over ? InkBlend::kOver : InkBlend::kAdd);
  font.setBold(bold);
  font.setItalic(false);
  TextRect m{};
  if (!font.measureText(text, &m) || m.w == 0) return false;
  RgbImage* line = rgbimg_create(static_cast<unsigned>(m.w) + 20, static_cast<unsigned>(m.h) + 20,
                                 4, over ? 0xFFFFFFFFu : kLineColour);
  TextRect drawn{};
  const bool ok = font.renderText(&line, 10, 10, text, &drawn);
  benchmark::DoNotOptimize(drawn);
  rgbimg_discard(&line);
  return ok;
}

// The same FreeType work with nothing around it.
struct BareFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  explicit BareFace(const std::vector<unsigned char>& bytes) {
    FT_Init_FreeType(&library);
    FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
  }
  ~BareFace() {
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  BareFace(const BareFace&) = delete;
  BareFace& operator=(const BareFace&) = delete;
};

void limit_line(BareFace& bare, const char16_t* text, uint32_t pixels, bool bold) {
  FT_Face face = bare.face;
  FT_Set_Pixel_Sizes(face, 0, pixels);
  FT_Matrix identity = {0x10000, 0, 0, 0x10000};
  for (const char16_t* p = text; *p; ++p) {
    FT_Set_Transform(face, &identity, nullptr);
    FT_Load_Char(face, *p, FT_LOAD_NO_BITMAP);
    benchmark::DoNotOptimize(face->glyph->bitmap.width);
  }
  const FT_Pos strength =
      static_cast<FT_Pos>(static_cast<float>(face->size->metrics.x_ppem) * (2.8f * 0.64f));
  for (const char16_t* p = text; *p; ++p) {
    FT_Set_Transform(face, &identity, nullptr);
    if (FT_Load_Char(face, *p, FT_LOAD_NO_BITMAP) != 0) continue;
    if (bold) FT_Outline_Embolden(&face->glyph->outline, strength);
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
  }
}

// The names of the counters take_turns sets: each side's mean time in
// microseconds, and the measured side's total over the yardstick's.
struct TurnCounters {
  const char* measured;
  const char* yardstick;
  const char* ratio;
};

// Runs `measured` and `yardstick` once each per iteration, after `prepare`
// (not timed), the two taking turns at going first. The iteration time is
// the measured side's.
template <typename Measured, typename Yardstick, typename Prepare>
void take_turns(benchmark::State& state, TurnCounters names, Measured measured, Yardstick yardstick,
                Prepare prepare) {
  using clock = std::chrono::steady_clock;
  double measured_s = 0, yardstick_s = 0;
  bool measured_first = true;
  for (auto _ : state) {
    prepare();
    double m = 0;
    for (int side = 0; side < 2; ++side) {
      const bool is_measured = (side == 0) == measured_first;
      const auto t0 = clock::now();
      if (is_measured) {
        measured();
      } else {
        yardstick();
      }
      (is_measured ? m : yardstick_s) += std::chrono::duration<double>(clock::now() - t0).count();
    }
    measured_first = !measured_first;
    measured_s += m;
    state.SetIterationTime(m);
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0 && yardstick_s > 0) {
    state.counters[names.measured] = measured_s / n * 1e6;
    state.counters[names.yardstick] = yardstick_s / n * 1e6;
    state.counters[names.ratio] = measured_s / yardstick_s;
  }
}

void BM_RenderLine(benchmark::State& state) {
  const int script = static_cast<int>(state.range(0));
  const auto pixels = static_cast<uint32_t>(state.range(1));
  const bool bold = state.range(2) != 0;
  const bool warm = state.range(3) != 0;
  const char16_t* text = script == 0 ? kLatin : kCjk;
  const std::vector<unsigned char>& bytes = font_bytes(script);
  std::unique_ptr<FontRenderer> font(
      new FontRenderer(bytes.data(), static_cast<uint32_t>(bytes.size()), 0));
  BareFace bare(bytes);
  if (!font->loaded() || bare.face == nullptr) {
    state.SkipWithError("font did not load");
    return;
  }
  take_turns(
      state, {"engine_us", "limit_us", "engine_per_limit"},
      [&] {
        if (!engine_line(*font, text, pixels, bold)) state.SkipWithError("line not measured");
      },
      [&] { limit_line(bare, text, pixels, bold); },
      [&] {
        if (!warm) font->dropGlyphs();
      });
}
BENCHMARK(BM_RenderLine)
    ->ArgNames({"script", "px", "bold", "warm"})
    ->ArgsProduct({{0, 1}, {12, 40, 100}, {0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// BM_ShapedLine/<pixels>: the Latin line set shaped (HarfBuzz and FriBidi
// on top of the same glyph work) alternating with the same line set plain,
// each on its own renderer. The reported time is the shaped line's; the
// counters give both and shaped_per_plain.
void BM_ShapedLine(benchmark::State& state) {
  const auto pixels = static_cast<uint32_t>(state.range(0));
  const std::vector<unsigned char>& bytes = font_bytes(0);
  FontRenderer plain(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  FontRenderer shaped(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  shaped.setShaping(true);
  if (!plain.loaded() || !shaped.loaded()) {
    state.SkipWithError("font did not load");
    return;
  }
  using clock = std::chrono::steady_clock;
  double plain_s = 0, shaped_s = 0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    if (!engine_line(shaped, kLatin, pixels, false)) {
      state.SkipWithError("line not measured");
      break;
    }
    const auto t1 = clock::now();
    engine_line(plain, kLatin, pixels, false);
    const auto t2 = clock::now();
    const double e = std::chrono::duration<double>(t1 - t0).count();
    shaped_s += e;
    plain_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(e);
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0 && plain_s > 0) {
    state.counters["shaped_us"] = shaped_s / n * 1e6;
    state.counters["plain_us"] = plain_s / n * 1e6;
    state.counters["shaped_per_plain"] = shaped_s / plain_s;
  }
}
BENCHMARK(BM_ShapedLine)->Arg(12)->Arg(40)->Arg(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

// BM_ModeLine/<mode>/<px>/<warm>: the Latin line measured and rendered in
// one way of rendering (mode 0 to 7: hinting light, auto, none, then
// anti-aliasing mono, lcd, lcd-bgr, lcd-v, then black laid over white),
// alternating with the same line in the default mode on a renderer of its
// own, the two taking turns at going first. The reported time is the
// mode's; the counters give both and mode_per_default. <warm> as in
// BM_RenderLine: 0 forgets the glyphs before every iteration.
struct ModeRun {
  RenderMode mode;
  bool over;
};
constexpr ModeRun kModeRuns[] = {
    {{Hinting::kLight, Antialias::kGray}, false}, {{Hinting::kAuto, Antialias::kGray}, false},
    {{Hinting::kNone, Antialias::kGray}, false},  {{Hinting::kFull, Antialias::kMono}, false},
    {{Hinting::kFull, Antialias::kLcd}, false},   {{Hinting::kFull, Antialias::kLcdBgr}, false},
    {{Hinting::kFull, Antialias::kLcdV}, false},  {{Hinting::kFull, Antialias::kGray}, true},
};

void BM_ModeLine(benchmark::State& state) {
  const ModeRun& run = kModeRuns[state.range(0)];
  const auto pixels = static_cast<uint32_t>(state.range(1));
  const bool warm = state.range(2) != 0;
  const std::vector<unsigned char>& bytes = font_bytes(0);
  FontRenderer plain(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  FontRenderer moded(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  if (!plain.loaded() || !moded.loaded()) {
    state.SkipWithError("font did not load");
    return;
  }
  moded.setRenderMode(run.mode);
  take_turns(
      state, {"mode_us", "default_us", "mode_per_default"},
      [&] {
        if (!engine_line(moded, kLatin, pixels, false, run.over)) {
          state.SkipWithError("line not measured");
        }
      },
      [&] { engine_line(plain, kLatin, pixels, false); },
      [&] {
        if (!warm) {
          plain.dropGlyphs();
          moded.dropGlyphs();
        }
      });
}
// BM_BareMode/<mode>/<px>: the FreeType calls alone of a first line in a
// mode (each glyph loaded with the mode's flags and rendered in its render
// mode, modes as in BM_ModeLine but the last), alternating with the same
// calls for the default mode: what FreeType itself costs more in the mode.
void bare_mode_line(BareFace& bare, uint32_t pixels, FT_Int32 flags, FT_Render_Mode mode) {
  FT_Face face = bare.face;
  FT_Set_Pixel_Sizes(face, 0, pixels);
  for (const char16_t* p = kLatin; *p; ++p) {
    FT_Set_Transform(face, nullptr, nullptr);
    if (FT_Load_Char(face, *p, flags) != 0) continue;
    FT_Render_Glyph(face->glyph, mode);
    benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
  }
}

void BM_BareMode(benchmark::State& state) {
  struct Bare {
    FT_Int32 flags;
    FT_Render_Mode mode;
  };
  const Bare modes[] = {
      {FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT, FT_RENDER_MODE_NORMAL},
      {FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT, FT_RENDER_MODE_NORMAL},
      {FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING, FT_RENDER_MODE_NORMAL},
      {FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO, FT_RENDER_MODE_MONO},
      {FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LCD, FT_RENDER_MODE_LCD},
      {FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LCD, FT_RENDER_MODE_LCD},
      {FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LCD_V, FT_RENDER_MODE_LCD_V},
  };
  const Bare& m = modes[state.range(0)];
  const auto pixels = static_cast<uint32_t>(state.range(1));
  BareFace moded(font_bytes(0)), plain(font_bytes(0));
  if (moded.face == nullptr || plain.face == nullptr) {
    state.SkipWithError("font did not load");
    return;
  }
  take_turns(
      state, {"mode_us", "default_us", "mode_per_default"},
      [&] { bare_mode_line(moded, pixels, m.flags, m.mode); },
      [&] { bare_mode_line(plain, pixels, FT_LOAD_NO_BITMAP, FT_RENDER_MODE_NORMAL); }, [] {});
}
BENCHMARK(BM_BareMode)
    ->ArgNames({"mode", "px"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {12, 40, 100}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_ModeLine)
    ->ArgNames({"mode", "px", "warm"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {12, 40, 100}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The coverage of a line's glyphs, each at its place in a line image of
// width x height pixels.
struct LineCoverage {
  struct Glyph {
    std::vector<unsigned char> coverage;  // rows x columns, no gaps
    int x, y, rows, columns;
  };
  std::vector<Glyph> glyphs;
  int width = 0, height = 0;
};

LineCoverage line_coverage(BareFace& bare, const char16_t* text, uint32_t pixels) {
  FT_Face face = bare.face;
  FT_Set_Pixel_Sizes(face, 0, pixels);
  LineCoverage line;
  line.height = static_cast<int>(pixels) * 2;
  const int baseline = static_cast<int>(pixels) * 3 / 2;
  int pen = 10;
  for (const char16_t* p = text; *p; ++p) {
    if (FT_Load_Char(face, *p, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    LineCoverage::Glyph g;
    g.rows = static_cast<int>(bitmap.rows);
    g.columns = static_cast<int>(bitmap.width);
    g.x = pen + slot->bitmap_left;
    g.y = baseline - slot->bitmap_top;
    for (int r = 0; r < g.rows; ++r) {
      const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
      g.coverage.insert(g.coverage.end(), row, row + g.columns);
    }
    pen += static_cast<int>(slot->advance.x >> 6);
    if (g.x >= 0 && g.y >= 0 && g.y + g.rows <= line.height && g.rows > 0 && g.columns > 0) {
      line.glyphs.push_back(std::move(g));
    }
  }
  // Past the last pen position by more than any glyph's overhang.
  line.width = pen + 10 + static_cast<int>(pixels);
  return line;
}

// Every glyph of the line blended into the image by `copy`.
void blend_line(const LineCoverage& line, std::vector<unsigned char>& image, int depth,
                BlendCopy copy) {
  CoverageBlend job{};
  coverage_ink(0xE0A06090u, job.ink);
  job.depth = depth;
  job.rowStride = static_cast<size_t>(line.width) * depth;
  for (const LineCoverage::Glyph& g : line.glyphs) {
    job.coverage = g.coverage.data();
    job.pitch = g.columns;
    job.pixels =
        image.data() + static_cast<size_t>(g.y) * job.rowStride + static_cast<size_t>(g.x) * depth;
    job.rows = g.rows;
    job.columns = g.columns;
    blend_coverage_with(job, copy);
  }
  benchmark::DoNotOptimize(image.data());
}

void BM_BlendLine(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const auto pixels = static_cast<uint32_t>(state.range(1));
  BareFace bare(font_bytes(0));
  if (bare.face == nullptr) {
    state.SkipWithError("font did not load");
    return;
  }
  const LineCoverage line = line_coverage(bare, kLatin, pixels);
  std::vector<unsigned char> image(static_cast<size_t>(line.width) * line.height * depth, 40);
  take_turns(
      state, {"chosen_us", "plain_us", "chosen_per_plain"},
      [&] { blend_line(line, image, depth, BlendCopy::kBest); },
      [&] { blend_line(line, image, depth, BlendCopy::kPlain); }, [] {});
}
BENCHMARK(BM_BlendLine)
    ->ArgNames({"depth", "px"})
    ->ArgsProduct({{1, 3, 4}, {12, 40, 100}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// One large glyph rendered into an image that holds it.
void BM_RenderGlyph(benchmark::State& state) {
  const auto pixels = static_cast<uint32_t>(state.range(0));
  const std::vector<unsigned char>& bytes = font_bytes(0);
  FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  font.setSize(pixels);
  const char16_t text[] = u"W";
  TextRect m{};
  if (!font.measureText(text, &m)) {
    state.SkipWithError("glyph not measured");
    return;
  }
  RgbImage* img = rgbimg_create(static_cast<unsigned>(m.w) + 20, static_cast<unsigned>(m.h) + 20, 4,
                                kLineColour);
  for (auto _ : state) {
    font.renderText(&img, 10, 10, text, &m);
    benchmark::DoNotOptimize(img->pixels());
  }
  state.counters["bitmap_px"] = static_cast<double>(m.w) * static_cast<double>(m.h);
  rgbimg_discard(&img);
}
BENCHMARK(BM_RenderGlyph)
    ->Arg(40)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Arg(1600)
    ->Unit(benchmark::kMicrosecond);

// A bold line measured on a fresh renderer, whose glyph cache is empty: a
// glyph is loaded and, when its coverage can be kept, rendered for the
// drawing to come. At 1230 px W is under the kept limit plain and over it
// emboldened, so measuring loads it without rendering it.
void BM_MeasureBoldLine(benchmark::State& state) {
  const auto pixels = static_cast<uint32_t>(state.range(0));
  const std::vector<unsigned char>& bytes = font_bytes(0);
  const char16_t text[] = u"WWWW";
  for (auto _ : state) {
    FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    font.setSize(pixels);
    font.setBold(true);
    TextRect m{};
    if (!font.measureText(text, &m)) {
      state.SkipWithError("line not measured");
      return;
    }
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_MeasureBoldLine)->Arg(1000)->Arg(1230)->Unit(benchmark::kMicrosecond);

}  // namespace
