// The whole render sheet: text (any bytes, so mixed scripts, empty lines and
// invalid UTF-8), size (0, negative, 8 to 100 and beyond) and the bold and
// italic toggles, composed with DejaVu Sans, loaded once.
//
// Input: the last bytes pick size and toggles, the rest is the text.
//
// Besides "no fault": the lines and the sheet agree with the text (one line
// per non-empty piece until a run stops; each line image 20 pixels larger
// than its measurement; the sheet as wide as the widest line and as tall as
// all of them; no sheet after a stop), the sheet is opaque everywhere and
// shows its background right of narrower lines, and composing the same
// input twice gives the same pixels (the parallel loops share no bytes).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "sheet/sheet.h"
#include "textutil/text.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "sheet fuzz: %s\n", what);
  std::abort();
}

FontRenderer& font() {
  static FontRenderer* f = [] {
    std::FILE* file = std::fopen(GLYPHWICK_FUZZ_FONT, "rb");
    if (!file) fail("cannot read the font");
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(file);
    auto* r = new FontRenderer(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    if (!r->loaded()) fail("the font does not load");
    return r;
  }();
  return *f;
}

// The pixels of a sheet grow with the square of the size, and what a size
// can break (the limits, the clamping, 8 and 100 and either side of them)
// shows on a few lines as well as on many: random sizes stay small (8 to
// 20 holds the small hinted sizes; below 8 the glyphs are drawn that small
// on the lines of the size kept before), and the large ones come from the
// list, one input in sixteen: one such input costs as many pixels as a
// dozen at the random sizes.
int size_from(FuzzedDataProvider& in) {
  static const int kSizes[] = {0, -1, -40, 1, 8, 9, 12, 40, 100, 101, 120, INT32_MIN, INT32_MAX};
  if (in.ConsumeIntegralInRange<int>(0, 15) == 0)
    return kSizes[in.ConsumeIntegralInRange<size_t>(0, sizeof kSizes / sizeof *kSizes - 1)];
  return in.ConsumeIntegralInRange<int>(-16, 20);
}

// The bytes of text an input may have at `px`: 16 at the random sizes
// (a few characters of two scripts, a line break or two, a broken UTF-8
// sequence); a line drawn at a listed large size costs a hundred times the
// pixels, so there a few bytes (one or two glyphs, or a line break) are
// enough. The sizes that stop the run before any pixel is made keep 24.
size_t text_bytes_at(int px) {
  if (px > 20 && px <= 120) return 4;
  return px >= 8 && px <= 20 ? 16 : 24;
}

// True when `piece` measures as a line that shows nothing (no width, a
// height, no failure) at the run's size and styles: such a line is left
// out as an empty one is.
bool shows_nothing(const std::string& piece, int px, bool bold, bool italic) {
  const std::u16string wide = utf8_to_utf16(piece.data(), piece.size());
  font().setSize(static_cast<uint32_t>(px));
  font().setBold(bold);
  font().setItalic(italic);
  TextRect m{0, 0, 0, 0};
  return font().measureText(wide.c_str(), &m) && m.w == 0 && m.h > 0;
}

void check_lines(const std::string& text, const SheetLines& lines, int px, bool bold,
                 bool italic) {
  const std::vector<std::string> pieces = split_text(text, '\n');
  if (lines.pieces != pieces.size()) fail("the run counted another number of pieces");
  uint32_t widest = 0;
  uint64_t height = 0;
  size_t next = 0;  // the next piece that must have a line unless it shows nothing
  auto skip = [&](size_t until) {
    for (; next < until; ++next) {
      if (!pieces[next].empty() && !shows_nothing(pieces[next], px, bold, italic))
        fail("a non-empty piece that shows something has no line");
    }
  };
  for (const SheetLine& line : lines.lines) {
    if (line.piece < next || line.piece >= pieces.size())
      fail("a line stands for a piece out of order");
    skip(line.piece);
    ++next;
    if (line.measured.w <= 0 || line.measured.h <= 0) fail("a line was made of an unmeasurable piece");
    if (line.width != uint32_t(line.measured.w) + 20 || line.height != uint32_t(line.measured.h) + 20)
      fail("a line image is not 20 pixels larger than its measurement");
    if (line.image.get()) fail("a line image outlived the composition");
    if (line.top != height) fail("a line does not start where the lines above it end");
    widest = std::max(widest, line.width);
    height += line.height;
  }
  if (lines.stopped()) {
    // Pieces between the last line and the stop show nothing.
    if (lines.stop_piece < next || lines.stop_piece >= pieces.size())
      fail("the run stopped at another piece than the next");
    skip(lines.stop_piece);
  } else {
    skip(pieces.size());
  }
  if (!lines.stopped() && (lines.max_width != widest || lines.sum_height != height))
    fail("the sheet's measures are not the lines' widest width and summed heights");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t tail = std::min<size_t>(size, 8);
  FuzzedDataProvider in(data + size - tail, tail);
  int px = size_from(in);
  // Short texts: the point is their variety, not their length.
  std::string text(reinterpret_cast<const char*>(data), std::min(size - tail, text_bytes_at(px)));
  text.resize(std::strlen(text.c_str()));  // the input field holds no zero byte
  // Sizes in the thousands make line images of gigabytes for a one-glyph
  // line (see regressions/README.md); the largest size kept stops the run
  // before any pixel is made.
  if (px > 120 && px != INT32_MAX) px = 120;
  const bool bold = in.ConsumeBool(), italic = in.ConsumeBool();

  // The renderer keeps the last size of 8 or more for sizes below 8: the
  // same one for every input, so that an input means the same wherever it
  // runs (and a tiny size after a large one does not draw large lines).
  font().setSize(12);
  SheetLines lines;
  RgbImagePtr sheet = make_sheet(font(), text, px, bold, italic, kSheetBackgroundColor, &lines);
  check_lines(text, lines, px, bold, italic);
  const bool any = !lines.lines.empty();
  if (lines.stopped() ? sheet != nullptr : (sheet != nullptr) != any)
    fail("a sheet was made after a stop, or none for lines that were made");
  if (!sheet) return 0;
  if (uint32_t(sheet->w()) != lines.max_width || uint32_t(sheet->h()) != lines.sum_height || sheet->d() != 4)
    fail("the sheet is not as large as its lines");

  const unsigned char* p = sheet->pixels();
  const size_t w = sheet->w();
  size_t y0 = 0;
  for (const SheetLine& line : lines.lines) {
    for (size_t y = y0; y < y0 + line.height; ++y) {
      for (size_t x = 0; x < w; ++x) {
        const unsigned char* px4 = p + (y * w + x) * 4;
        if (px4[3] != 255) fail("a sheet pixel is not opaque");
        if (x >= line.width && (px4[0] != 0x33 || px4[1] != 0x33 || px4[2] != 0x33))
          fail("the sheet background does not show right of a narrower line");
      }
    }
    y0 += line.height;
  }

  // Twice for small sheets only (a line or two at the random sizes): the
  // second run costs as much as the first, and a pixel that depends on
  // anything but the input (memory left unset, a shared glyph) shows on a
  // small sheet as well.
  if (w * sheet->h() > 20000) return 0;
  RgbImagePtr again = make_sheet(font(), text, px, bold, italic, kSheetBackgroundColor, nullptr);
  if (!again || std::memcmp(again->pixels(), sheet->pixels(), w * sheet->h() * 4) != 0)
    fail("the same input composed another sheet");
  return 0;
}
