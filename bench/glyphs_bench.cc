// The font's inventory as users meet it: the glyph view's first page of a
// 65,535-glyph face on a renderer that has drawn nothing yet (what opening
// the view costs), the same page again (turning back to it), a page far
// into the face, and the coverage count by Unicode block of the face.
// The loupe's redraws of a page are the viewer's (bench/viewer_bench.cc).
//   glyphs_bench [--busy-all] [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/glyph_view.h"
#include "bench/busy.h"
#include "render/FontRenderer.h"
#include "sheet/glyph_grid.h"

namespace {

const char kCjk[] = GLYPHWICK_FONT_CJK;  // Noto Sans CJK, 65,535 glyphs a face

std::vector<unsigned char> read_all(const char* path) {
  std::vector<unsigned char> bytes;
  if (std::FILE* f = std::fopen(path, "rb")) {
    unsigned char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  return bytes;
}

const std::vector<unsigned char>& cjk_bytes() {
  static const std::vector<unsigned char> bytes = read_all(kCjk);
  return bytes;
}

SheetRequest style_at(int size) {
  SheetRequest r;
  r.sizes = {size};
  return r;
}

// Opening the view: a fresh renderer (the font file already in memory, as
// the window holds it), the first page measured and drawn.
void BM_GlyphViewFirstPage(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) {
    FontRenderer font(cjk_bytes().data(), static_cast<uint32_t>(cjk_bytes().size()), 0);
    GlyphView view;
    std::string problem;
    RgbImagePtr page = view.render(font, style_at(size), 0x202020FF, &problem);
    if (!page) state.SkipWithError(problem.c_str());
    benchmark::DoNotOptimize(page.get());
  }
}
BENCHMARK(BM_GlyphViewFirstPage)->Arg(12)->Arg(40)->Unit(benchmark::kMillisecond);

// Back to a page the renderer has drawn: its glyphs are kept.
void BM_GlyphViewPageAgain(benchmark::State& state) {
  FontRenderer font(cjk_bytes().data(), static_cast<uint32_t>(cjk_bytes().size()), 0);
  GlyphView view;
  std::string problem;
  view.render(font, style_at(static_cast<int>(state.range(0))), 0x202020FF, &problem);
  for (auto _ : state) {
    RgbImagePtr page =
        view.render(font, style_at(static_cast<int>(state.range(0))), 0x202020FF, &problem);
    benchmark::DoNotOptimize(page.get());
  }
}
BENCHMARK(BM_GlyphViewPageAgain)->Arg(12)->Arg(40)->Unit(benchmark::kMillisecond);

// A jump far into the face (the Blocks menu): the page found and drawn.
void BM_GlyphViewJumpToIdeographs(benchmark::State& state) {
  FontRenderer font(cjk_bytes().data(), static_cast<uint32_t>(cjk_bytes().size()), 0);
  GlyphView view;
  std::string problem;
  view.render(font, style_at(40), 0x202020FF, &problem);
  for (auto _ : state) {
    view.go_to_code(font, 0x4E00);
    RgbImagePtr page = view.render(font, style_at(40), 0x202020FF, &problem);
    benchmark::DoNotOptimize(page.get());
    state.PauseTiming();
    font.dropGlyphs();  // each jump draws its page afresh
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GlyphViewJumpToIdeographs)->Unit(benchmark::kMillisecond);

// The coverage count: the face opened, its map read, counted by block.
void BM_CoverageByBlock(benchmark::State& state) {
  for (auto _ : state) {
    FontRenderer font(cjk_bytes().data(), static_cast<uint32_t>(cjk_bytes().size()), 0);
    std::vector<CharGlyph> map;
    font.characterMap(&map);
    uint32_t total = 0;
    benchmark::DoNotOptimize(block_coverage(map, &total));
  }
}
BENCHMARK(BM_CoverageByBlock)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_busy::run_benchmarks(argc, argv); }
