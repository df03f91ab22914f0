// What comparing two sheets adds to drawing them: two fonts (DejaVu Sans and
// DejaVu Sans Mono, so that every row of every line differs and no row is
// settled by one comparison) set one text of 10 lines of 60 characters at
// 40 px. "Render" plans and draws both sheets as glyphwick-sheet --compare
// does, its renderers kept warm; "Diff" pairs and counts the lines and
// draws the marked lines, and "Picture" also stacks both fonts' lines with
// the marks as the comparison picture does; "DiffBuilds" compares two
// sheets that differ in one glyph of three lines, as two builds do. The
// goal: the diff at most 0.2 x Render.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/compare_view.h"
#include "render/FontRenderer.h"
#include "sheet/compare.h"
#include "sheet/request.h"
#include "sheet/sheet.h"

namespace {

std::vector<unsigned char> read_all(const char* path) {
  std::vector<unsigned char> bytes;
  if (std::FILE* f = std::fopen(path, "rb")) {
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

SheetRequest ten_by_sixty() {
  SheetRequest r;
  const std::string line = "Hamburgefonstiv quick brown fox jumps over 0123456789 AVATAR";
  for (int i = 0; i < 10; ++i) r.text += (i ? "\n" : "") + line;
  r.sizes = {40};
  return r;
}

struct Fonts {
  std::vector<unsigned char> sans = read_all(GLYPHWICK_FONT_TTF);
  std::vector<unsigned char> mono = read_all(GLYPHWICK_FONT_MONO);
  FontRenderer a{sans.data(), static_cast<uint32_t>(sans.size()), 0};
  FontRenderer b{mono.data(), static_cast<uint32_t>(mono.size()), 0};
};

struct Drawn {
  SheetPlan plan;
  RgbImagePtr picture;
};

Drawn draw(FontRenderer& font, const SheetRequest& request) {
  Drawn d;
  d.picture = make_picture(font, &d.plan, request, kSheetBackgroundColor);
  return d;
}

void BM_Render(benchmark::State& state) {
  Fonts f;
  const SheetRequest r = ten_by_sixty();
  for (auto _ : state) {
    Drawn a = draw(f.a, r), b = draw(f.b, r);
    benchmark::DoNotOptimize(a.picture.get());
    benchmark::DoNotOptimize(b.picture.get());
  }
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

void BM_Diff(benchmark::State& state) {
  Fonts f;
  const SheetRequest r = ten_by_sixty();
  Drawn a = draw(f.a, r), b = draw(f.b, r);
  const DrawnSheet da{a.picture.get(), &a.plan.reports}, db{b.picture.get(), &b.plan.reports};
  const bool marks = state.range(0) != 0;
  uint64_t pixels = 0;
  for (auto _ : state) {
    SheetDiff diff = diff_sheets(da, db, kSheetBackgroundColor);
    if (marks) {
      RgbImagePtr marked = marked_sheet(da, db, &diff, kSheetBackgroundColor);
      benchmark::DoNotOptimize(marked.get());
    }
    pixels = diff.pixels();
  }
  state.counters["changed"] = static_cast<double>(pixels);
  state.counters["sheet_px"] = static_cast<double>(a.picture->w()) * a.picture->h();
}
BENCHMARK(BM_Diff)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Two builds of one font that differ in one glyph: B's sheet is A's with
// the ink of one glyph's box (24 x 30 pixels) changed in three of the ten
// lines, as a moved outline changes it; every other row is the same.
void BM_DiffBuilds(benchmark::State& state) {
  Fonts f;
  const SheetRequest r = ten_by_sixty();
  Drawn a = draw(f.a, r);
  Drawn b;
  b.plan.reports = a.plan.reports;
  b.picture.reset(rgbimg_create(static_cast<unsigned>(a.picture->w()),
                                static_cast<unsigned>(a.picture->h()), 4, 0));
  std::memcpy(b.picture->pixels(), a.picture->pixels(),
              static_cast<size_t>(a.picture->w()) * a.picture->h() * 4);
  for (size_t line : {0, 3, 6}) {
    const SheetLineReport& l = b.plan.reports[line];
    for (uint32_t y = l.top + 15; y < l.top + 45; ++y) {
      unsigned char* row = b.picture->pixels() + (static_cast<size_t>(y) * b.picture->w() + 200) * 4;
      for (int x = 0; x < 24 * 4; x += 4) row[x] = static_cast<unsigned char>(255 - row[x]);
    }
  }
  const DrawnSheet da{a.picture.get(), &a.plan.reports}, db{b.picture.get(), &b.plan.reports};
  const bool marks = state.range(0) != 0;
  uint64_t pixels = 0;
  for (auto _ : state) {
    SheetDiff diff = diff_sheets(da, db, kSheetBackgroundColor);
    if (marks) {
      RgbImagePtr marked = marked_sheet(da, db, &diff, kSheetBackgroundColor);
      benchmark::DoNotOptimize(marked.get());
    }
    pixels = diff.pixels();
  }
  state.counters["changed"] = static_cast<double>(pixels);
}
// 0: the count alone (the exit status, the summary, --metrics); 1: with
// the marked lines drawn.
BENCHMARK(BM_DiffBuilds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Picture(benchmark::State& state) {
  Fonts f;
  CompareRequest request;
  request.sheet = ten_by_sixty();
  request.a_name = "DejaVu Sans";
  request.b_name = "DejaVu Sans Mono";
  Drawn a = draw(f.a, request.sheet), b = draw(f.b, request.sheet);
  const DrawnSheet da{a.picture.get(), &a.plan.reports}, db{b.picture.get(), &b.plan.reports};
  for (auto _ : state) {
    SheetDiff diff = diff_sheets(da, db, kSheetBackgroundColor);
    RgbImagePtr picture = comparison_picture(da, db, &diff, request, kSheetBackgroundColor);
    benchmark::DoNotOptimize(picture.get());
  }
}
BENCHMARK(BM_Picture)->Unit(benchmark::kMillisecond);

// The window after a reload: what the comparison adds to a Render of the
// new build (drawing the previous build's sheet, the count, the marked
// lines and the copy the viewer takes), two builds of DejaVu Sans that
// draw alike. The goal: at most 16 ms on top of the render.
void BM_WindowRender(benchmark::State& state) {
  Fonts f;
  const SheetRequest r = ten_by_sixty();
  for (auto _ : state) {
    Drawn a = draw(f.a, r);
    benchmark::DoNotOptimize(a.picture.get());
  }
}
BENCHMARK(BM_WindowRender)->Unit(benchmark::kMillisecond);

void BM_WindowComparison(benchmark::State& state) {
  Fonts f;
  FontRenderer previous{f.sans.data(), static_cast<uint32_t>(f.sans.size()), 0};
  const SheetRequest r = ten_by_sixty();
  CompareView view;
  view.set_previous_build(&previous);
  for (auto _ : state) {
    state.PauseTiming();
    Drawn a = draw(f.a, r);
    state.ResumeTiming();
    std::string why;
    view.update(r, std::move(a.picture), a.plan, kSheetBackgroundColor, "new", &why);
    std::vector<ViewerLine> lines;
    RgbImagePtr shown = view.picture(&lines);
    benchmark::DoNotOptimize(shown.get());
  }
}
BENCHMARK(BM_WindowComparison)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
