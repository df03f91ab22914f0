// The image toolkit's costs in the Render command: the parallel fill of a
// large render sheet and of a small image (which stays on the calling
// thread), and compositing one framed line image onto the sheet.
//
//   engine_bench --benchmark_filter=Rgbimg
//   OMP_NUM_THREADS=2 engine_bench --benchmark_filter=Rgbimg
//   engine_bench --busy-core --benchmark_filter=Rgbimg
#include <benchmark/benchmark.h>

#include "imgkit/rgbimg.h"

namespace {

constexpr unsigned kSheetW = 2000, kSheetH = 1400, kLineH = 140;
constexpr unsigned kSheetColour = 0x333333FF, kLineColour = 0x1010107F;

// Create and release, as the Render command does once per sheet and once per
// line image. Arguments: width, height.
void BM_RgbimgCreate(benchmark::State& state) {
  const auto w = static_cast<unsigned>(state.range(0));
  const auto h = static_cast<unsigned>(state.range(1));
  for (auto _ : state) {
    RgbImage* img = rgbimg_create(w, h, 4, kSheetColour);
    benchmark::DoNotOptimize(img->pixels());
    rgbimg_discard(&img);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}
BENCHMARK(BM_RgbimgCreate)
    ->Args({60, 60})
    ->Args({128, 128})
    ->Args({256, 256})
    ->Args({362, 362})
    ->Args({512, 512})
    ->Args({724, 724})
    ->Args({kSheetW, kSheetH})
    ->Args({3312, 1600})    // 10 lines of 60 characters at 100 px
    ->Args({1336, 72000})   // 1000 lines of 60 characters at 40 px
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// A line image as the Render command makes it: translucent background, its
// guides, and a band of glyph-like white pixels of every alpha value.
RgbImage* make_line_image() {
  RgbImage* img = rgbimg_create(kSheetW, kLineH, 4, kLineColour);
  rgbimg_draw_rect(img, 0, 0, kSheetW - 1, kLineH - 1, 0xFF33336F);
  rgbimg_draw_line(img, 10, 60, kSheetW - 11, 60, 0xFF33336F);
  rgbimg_draw_rect(img, 10, 10, kSheetW - 21, kLineH - 21, 0x33FF336F);
  unsigned char* px = img->pixels();
  for (unsigned y = 20; y < 61; ++y) {
    for (unsigned x = 20; x < kSheetW - 20; ++x) {
      unsigned char* p = px + (size_t{y} * kSheetW + x) * 4;
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<unsigned char>((x * 7 + y * 13) & 0xff);
    }
  }
  return img;
}

// One line image composited onto the sheet with opacity 1, at the ten slots
// of a ten-line sheet in turn.
void BM_RgbimgCompositeLine(benchmark::State& state) {
  RgbImage* sheet = rgbimg_create(kSheetW, kSheetH, 4, kSheetColour);
  RgbImage* line = make_line_image();
  int slot = 0;
  for (auto _ : state) {
    rgbimg_draw_image(sheet, line, 0, slot * static_cast<int>(kLineH), 1.0f);
    benchmark::ClobberMemory();
    slot = (slot + 1) % 10;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSheetW * kLineH);
  rgbimg_discard(&line);
  rgbimg_discard(&sheet);
}
BENCHMARK(BM_RgbimgCompositeLine)->Unit(benchmark::kMicrosecond);

// The guides of one line image: two outlines and the baseline row.
void BM_RgbimgGuides(benchmark::State& state) {
  RgbImage* img = rgbimg_create(kSheetW, kLineH, 4, kLineColour);
  for (auto _ : state) {
    rgbimg_draw_rect(img, 0, 0, kSheetW - 1, kLineH - 1, 0xFF33336F);
    rgbimg_draw_line(img, 10, 60, kSheetW - 11, 60, 0xFF33336F);
    rgbimg_draw_rect(img, 10, 10, kSheetW - 21, kLineH - 21, 0x33FF336F);
    benchmark::ClobberMemory();
  }
  rgbimg_discard(&img);
}
BENCHMARK(BM_RgbimgGuides)->Unit(benchmark::kMicrosecond);

}  // namespace
