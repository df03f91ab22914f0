// Font engine: font bytes from the input (real fonts, whole and cut, and
// whatever the fuzzer makes of them), then measurement and rendering of a few
// lines at several sizes, bold and italic, plain and shaped (with feature,
// script, direction and axis settings, good and bad), into images of depth 1, 3 and 4 (and
// 2, which must be refused) whose sizes and text positions clip the glyphs on
// every side.
//
// Input: parameters are taken from the end of the input, the font bytes are
// what remains at the front.
//
// Besides "no fault" (every image buffer is exactly its size, so a byte
// written outside it is caught), each call keeps its promises: a failed
// measurement leaves an all-zero box and a successful one a box at 0, 0 no
// lower than the size; bold does not change a measurement; renderText refuses
// exactly the calls whose preconditions fail, then leaving the box alone,
// never replaces the image, and with a transparent colour changes no pixel.
// The facts of the same bytes (render/font_info) agree with the renderer:
// every face it reports lies within the count, and a font the renderer
// opens is one whose facts can be read.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "common/pixel_math.h"
#include "render/FontRenderer.h"
#include "render/font_info.h"

// The blend loops fuzzed here are the vector copies the release build runs.
#if defined(__x86_64__) && !defined(GLYPHWICK_HAS_AVX2)
#error "this build has no AVX2 copies of the blend loops"
#endif

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "font fuzz: %s\n", what);
  std::abort();
}

// Lines worth measuring: Latin with kerning pairs, accents that reach above
// the line, scripts the seeds lack, a surrogate pair, a space only.
const char16_t* const kTexts[] = {
    u"AVATAR", u"To.", u"\u00C9\u00E9\u00C5", u"W", u" ", u"", u"gjpqy_",
    u"\u0416\u0436 \u05D0\u05D1 \u4E2D\u6587", u"\U0001F600x", u"AVWTo.\u00E9 AVWTo.\u00E9",
    u"office \u0645\u0631\u062D\u0628\u0627 \u0928\u092E\u0938\u094D\u0924\u0947",
    u"\xD800\x0301\u202E\u200D", u"ab \u05D0\u05D1 12 \u0645\u0631 cd",
};

// Shaping settings, each as a user might give it, the bad ones included.
const ShapeOptions kShapeOptions[] = {
    {"", "", "", ""},           {"-liga,kern", "", "", ""}, {"aalt=3,liga[2:4]", "", "", ""},
    {"", "Arab", "ar", "rtl"},  {"", "Deva", "", "ttb"},    {"", "", "", "btt"},
    {"-", "Xyzw", "e", "up"},   {"", "Zyyy", "x-a", "ltr"},
};
const char* const kVariations[] = {"wght=700", "wdth=80,wght=300", "wght", "zzzz=1", ""};

std::u16string text_from(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return kTexts[in.ConsumeIntegralInRange<size_t>(0, sizeof kTexts / sizeof *kTexts - 1)];
  std::u16string t;
  const size_t n = in.ConsumeIntegralInRange<size_t>(0, 24);
  for (size_t i = 0; i < n; ++i) {
    char16_t c = in.ConsumeIntegral<uint16_t>();
    if (c == 0) c = u'A';
    t += c;
  }
  return t;
}

// A glyph is rasterised whole before it is clipped to the at most 90 x 90
// image, so its cost grows with the square of the size: random sizes stay
// within what the image can show, and the large ones come from the list.
uint32_t size_from(FuzzedDataProvider& in) {
  static const uint32_t kSizes[] = {0, 1, 8, 9, 12, 40, 100, 101};
  if (in.ConsumeBool()) return kSizes[in.ConsumeIntegralInRange<size_t>(0, 7)];
  return in.ConsumeIntegralInRange<uint32_t>(0, 64);
}

// An image whose pixel array is exactly w x h x d bytes on the heap.
RgbImage* make_image(FuzzedDataProvider& in, std::vector<unsigned char>& bytes) {
  static const int kDepths[] = {1, 3, 4, 4, 2};
  const int d = kDepths[in.ConsumeIntegralInRange<size_t>(0, 4)];
  const int w = in.ConsumeIntegralInRange<int>(0, 90);
  const int h = in.ConsumeIntegralInRange<int>(0, 90);
  bytes.assign(size_t(w) * h * d, 0);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(in.ConsumeIntegralInRange<int>(0, 3) * 60 + 7);
  return new RgbImage(bytes.empty() ? nullptr : bytes.data(), w, h, d);
}

// A face without outlines draws its strike scaled by the size over the
// strike's own: a mutated strike of one pixel whose bitmaps are 2048 wide
// makes glyphs of 200,000 x 100 pixels at a size of 100, seconds per input
// here. Such a face is drawn at sizes up to twice its largest strike (and
// never above 16), which still grows every strike and shrinks the large
// ones, and keeps a scaled glyph within twice its bitmap.
uint32_t largest_size(const std::vector<FontFaceInfo>& faces, long face) {
  for (const FontFaceInfo& f : faces) {
    if (f.face_index != face || f.units_per_em != 0) continue;
    int strike = 1;
    for (int s : f.bitmap_strikes) strike = std::max(strike, s);
    return static_cast<uint32_t>(std::min(2 * strike, 16));
  }
  return UINT32_MAX;
}

void render_round(FuzzedDataProvider& in, FontRenderer& font, uint32_t largest) {
  const uint32_t size = std::min(size_from(in), largest);
  const bool bold = in.ConsumeBool(), italic = in.ConsumeBool();
  const bool transparent = in.ConsumeIntegralInRange<int>(0, 3) == 0;
  uint32_t color = in.ConsumeIntegral<uint32_t>();
  if (transparent) color &= 0xFFFFFF00u;
  const std::u16string text = text_from(in);
  font.setSize(size);
  font.setColor(color);
  font.setItalic(italic);
  const bool shaped = in.ConsumeBool();
  font.setShaping(shaped);
  if (shaped) {
    std::string error;
    const ShapeOptions& o = kShapeOptions[in.ConsumeIntegralInRange<size_t>(0, 7)];
    if (!font.setShapeOptions(o, &error) && error.empty() && font.loaded())
      fail("refused shaping options without a reason");
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
      error.clear();
      if (!font.setVariations(kVariations[in.ConsumeIntegralInRange<size_t>(0, 4)], &error) &&
          error.empty())
        fail("refused axis settings without a reason");
    }
    std::vector<ShapedGlyph> glyphs;
    if (font.lineGlyphs(text.c_str(), &glyphs) != font.loaded()) fail("lineGlyphs and the face disagree");
  }

  TextRect plain{1, 2, 3, 4}, emboldened{5, 6, 7, 8};
  font.setBold(false);
  const bool measured = font.measureText(text.c_str(), &plain);
  font.setBold(true);
  const bool measured_bold = font.measureText(text.c_str(), &emboldened);
  if (measured != measured_bold || std::memcmp(&plain, &emboldened, sizeof plain) != 0)
    fail("bold changed a measurement");
  if (!measured && (plain.x || plain.y || plain.w || plain.h)) fail("a failed measurement left a box");
  if (measured && (plain.x != 0 || plain.y != 0)) fail("a measurement is not at 0, 0");
  if (measured && !font.loaded()) fail("a font without a face measured");
  if (!font.measureText(nullptr, &plain) && (plain.x || plain.y || plain.w || plain.h))
    fail("a null text left a box");
  font.setBold(bold);

  std::vector<unsigned char> bytes;
  RgbImage* image = make_image(in, bytes);
  const std::vector<unsigned char> before = bytes;
  // x and y are compared unsigned with the image size, so negative ones are
  // refused; glyphs still overhang every edge from inside.
  const int x = in.ConsumeIntegralInRange<int>(-3, image->w() + 3);
  const int y = in.ConsumeIntegralInRange<int>(-3, image->h() + 3);
  const bool null_rect = in.ConsumeIntegralInRange<int>(0, 7) == 0;
  TextRect box{-7, -7, -7, -7};
  RgbImage* held = image;
  const bool drawn = font.renderText(&held, x, y, text.c_str(), null_rect ? nullptr : &box);
  if (held != image) fail("renderText replaced the image");
  const bool accepted = image->d() != 2 && image->w() != 0 && image->h() != 0 &&
                        unsigned(image->w()) >= unsigned(x) &&
                        unsigned(image->h()) >= unsigned(y) && font.loaded() && image->pixels();
  if (drawn != accepted) fail("renderText refused a valid call or accepted an invalid one");
  if (!drawn && (box.x != -7 || box.y != -7 || box.w != -7 || box.h != -7)) fail("a refused call wrote the box");
  if (!drawn && bytes != before) fail("a refused call drew");
  if ((color & 0xFF) == 0 && bytes != before) fail("a transparent colour changed pixels");
  if (drawn && !null_rect && (box.x != x || box.y != y)) fail("the drawn box is not at x, y");

  RgbImage* none = nullptr;
  if (font.renderText(&none, 0, 0, text.c_str(), &box)) fail("a null image was drawn into");
  if (font.renderText(&held, 0, 0, nullptr, &box)) fail("a null text was drawn");
  delete image;  // the pixel array belongs to `bytes`
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 |
                                  uint32_t(b[at + 2]) << 8 | b[at + 3]
                            : 0;
}

// FreeType allocates and zeroes the TrueType interpreter's state for every
// face as its 'maxp' table asks: twilight points, storage, function and
// instruction definitions, stack. A mutated table asks for 65535 of each,
// megabytes per input, which cost most of the harness's time and which none
// of the renderer's code sees (a real font asks for a few hundred). Those
// five counts are held to 2048 in every face of the input; everything else,
// the glyph count included, stays as the input has it.
void cap_interpreter_limits(std::vector<uint8_t>& font) {
  std::vector<size_t> faces{0};
  if (be32(font, 0) == 0x74746366u) {  // 'ttcf'
    faces.clear();
    const uint32_t n = std::min<uint32_t>(be32(font, 8), 16);
    for (uint32_t i = 0; i < n; ++i) faces.push_back(be32(font, 12 + 4 * size_t{i}));
  }
  for (size_t face : faces) {
    if (face + 12 > font.size()) continue;
    const size_t tables = size_t{font[face + 4]} << 8 | font[face + 5];
    for (size_t t = 0; t < tables && t < 64; ++t) {
      const size_t entry = face + 12 + 16 * t;
      if (be32(font, entry) != 0x6D617870u) continue;  // 'maxp'
      const size_t at = be32(font, entry + 8);
      if (be32(font, at) != 0x00010000u || at + 26 > font.size()) continue;
      for (size_t field = at + 16; field < at + 26; field += 2) {
        if ((size_t{font[field]} << 8 | font[field + 1]) > 2048) font[field] = 2048 >> 8, font[field + 1] = 0;
      }
    }
  }
}

// One FreeType library for every input, as a program that opens many fonts
// shares one: setting up its font drivers for each input cost more than the
// rest of a small font's work.
const std::shared_ptr<FontLibrary>& library() {
  static const std::shared_ptr<FontLibrary> shared = FontLibrary::create();
  if (!shared) fail("no FreeType library");
  return shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The last 64 bytes (half of a shorter input) steer the calls; the rest
  // are the font file, so a seed's font stays whole.
  const size_t tail = size > 128 ? 64 : size / 2;
  FuzzedDataProvider in(data + size - tail, tail);
  std::vector<uint8_t> font_bytes(data, data + size - tail);
  cap_interpreter_limits(font_bytes);
  // Up to three rounds: the later ones meet the glyphs and shaped lines the
  // earlier left in the renderer's caches under other sizes, styles and
  // settings.
  const int rounds = in.ConsumeIntegralInRange<int>(1, 3);
  const long face = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? 1 : 0;

  FontRenderer font(font_bytes.empty() ? nullptr : font_bytes.data(),
                    static_cast<uint32_t>(font_bytes.size()), face, library());
  if (!font.loaded() && (font.familyName() || font.styleName())) fail("names without a face");
  if (const char* family = font.familyName()) (void)std::strlen(family);
  if (const char* style = font.styleName()) (void)std::strlen(style);
  std::vector<FontFaceInfo> faces;
  long count = 0;
  const FontInfoResult facts = read_font_info(font_bytes.data(), font_bytes.size(), -1, &faces,
                                              &count, library().get());
  const uint32_t largest = largest_size(faces, face);
  for (int i = 0; i < rounds; ++i) render_round(in, font, largest);

  if (font.loaded() && facts != FontInfoResult::kOk) fail("a font that opens has no facts");
  if (count != count_font_faces(font_bytes.data(), font_bytes.size(), library().get()))
    fail("face counts differ");
  for (const FontFaceInfo& f : faces) {
    if (f.face_index < 0 || f.face_index >= count || f.face_count != count) fail("face index");
    if (f.instances.size() && f.axes.empty()) fail("instances without axes");
    for (const FontInstanceInfo& n : f.instances) {
      if (n.coordinates.size() != f.axes.size()) fail("an instance's coordinates");
    }
  }
  return 0;
}
