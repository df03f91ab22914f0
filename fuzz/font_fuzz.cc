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
// lower than the size; bold does not change a measurement (of renderers that
// met the same hinting, see bold_leaves_a_fresh_measurement); renderText refuses
// exactly the calls whose preconditions fail, then leaving the box alone,
// never replaces the image, and with a transparent colour changes no pixel
// (a face drawn from strikes, whose colour glyphs take no ink: none that
// the ink's red, green and blue decide). Where they are read, the facts of
// the same bytes (render/font_info) agree with the renderer:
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
#include "font_speed.h"
#include "render/font_check.h"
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
  // Up to 12 characters: every glyph is loaded for each style a round
  // measures and draws, which sets the pace of the harness, and a dozen
  // already holds kerning pairs, runs of several scripts and a surrogate.
  std::u16string t;
  const size_t n = in.ConsumeIntegralInRange<size_t>(0, 12);
  for (size_t i = 0; i < n; ++i) {
    char16_t c = in.ConsumeIntegral<uint16_t>();
    if (c == 0) c = u'A';
    t += c;
  }
  return t;
}

// A glyph is rasterised whole before it is clipped to the at most 90 x 90
// image, so its cost grows with the square of the size, and a mutated glyph
// many ems wide makes megabytes of zeroed bitmap at 100 pixels: sizes stay
// within what the image can show, and one round in about seventy is drawn
// at 100 or 101.
uint32_t size_from(FuzzedDataProvider& in) {
  static const uint32_t kSizes[] = {0, 1, 8, 9, 12, 40, 48, 64};
  if (in.ConsumeBool()) return kSizes[in.ConsumeIntegralInRange<size_t>(0, 7)];
  const uint32_t size = in.ConsumeIntegralInRange<uint32_t>(0, 66);
  return size <= 64 ? size : size + 35;
}

// An image whose pixel array is exactly w x h x d bytes on the heap.
RgbImage* make_image(FuzzedDataProvider& in, std::vector<unsigned char>& bytes) {
  static const int kDepths[] = {1, 3, 4, 4, 2};
  const int d = kDepths[in.ConsumeIntegralInRange<size_t>(0, 4)];
  const int w = in.ConsumeIntegralInRange<int>(0, 90);
  const int h = in.ConsumeIntegralInRange<int>(0, 90);
  bytes.assign(size_t(w) * h * d, 0);
  // Four levels, two bits each from a word that repeats every 32 bytes:
  // one draw of the input per image, where a draw per byte was most of
  // the work of making it.
  const uint64_t levels = in.ConsumeIntegral<uint64_t>();
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<unsigned char>((levels >> (2 * (i % 32)) & 3) * 60 + 7);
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

// What a round needs to make the renderer again: the bytes it opened, its
// face, and the axis settings last accepted (they last from round to round).
struct Session {
  const std::vector<uint8_t>& bytes;
  long face;
  const char* variations = nullptr;
};

// One FreeType library for every input, as a program that opens many fonts
// shares one: setting up its font drivers for each input cost more than the
// rest of a small font's work.
const std::shared_ptr<FontLibrary>& library() {
  static const std::shared_ptr<FontLibrary> shared = FontLibrary::create();
  if (!shared) fail("no FreeType library");
  return shared;
}

// Two measurements alike: both made or both failed, with the same box.
bool same_measurement(bool a, const TextRect& box_a, bool b, const TextRect& box_b) {
  return a == b && std::memcmp(&box_a, &box_b, sizeof box_a) == 0;
}

// One measurement on a renderer made afresh for it, as the round made it.
bool fresh_measurement(const Session& session, uint32_t size, bool italic, bool bold,
                       const ShapeOptions* options, const std::u16string& text, TextRect* box) {
  FontRenderer fresh(session.bytes.empty() ? nullptr : session.bytes.data(),
                     static_cast<uint32_t>(session.bytes.size()), session.face, library());
  std::string error;
  if (session.variations != nullptr) fresh.setVariations(session.variations, &error);
  fresh.setItalic(italic);
  fresh.setBold(bold);
  fresh.setShaping(options != nullptr);
  if (options != nullptr) fresh.setShapeOptions(*options, &error);
  fresh.setSize(size);
  return fresh.measureText(text.c_str(), box);
}

// A face's programs can hint by what ran before them: glyph programs leave
// twilight points for the glyphs after them, and a size program can leave
// storage that the next size request's run reads (so that a face fails at
// a new size and loads when asked for it again), while the renderer keeps
// glyphs, the failed ones too, from line to line. The plain and the bold
// measurement of a line may so meet other hinting. Two renderers made
// afresh, one for each, meet the same: there bold leaves the measurement
// as it is, whatever the face.
bool bold_leaves_a_fresh_measurement(const Session& session, uint32_t size, bool italic,
                                     const ShapeOptions* options, const std::u16string& text) {
  TextRect plain{1, 2, 3, 4}, emboldened{5, 6, 7, 8};
  const bool measured = fresh_measurement(session, size, italic, false, options, text, &plain);
  const bool measured_bold = fresh_measurement(session, size, italic, true, options, text, &emboldened);
  return same_measurement(measured, plain, measured_bold, emboldened);
}

void render_round(FuzzedDataProvider& in, FontRenderer& font, uint32_t largest, Session& session) {
  const uint32_t size = std::min(size_from(in), largest);
  const bool bold = in.ConsumeBool(), italic = in.ConsumeBool();
  // One byte for a transparent colour (one time in four) and for the check
  // that bold leaves the measurement alone (one round in four): that check
  // asks for the size again and loads every glyph once more.
  const int paint = in.ConsumeIntegralInRange<int>(0, 7);
  const bool transparent = paint % 4 == 0;
  const bool check_bold = paint < 2;
  uint32_t color = in.ConsumeIntegral<uint32_t>();
  if (transparent) color &= 0xFFFFFF00u;
  const std::u16string text = text_from(in);
  font.setSize(size);
  font.setColor(color);
  font.setItalic(italic);
  const bool shaped = in.ConsumeBool();
  font.setShaping(shaped);
  const ShapeOptions* options = nullptr;
  if (shaped) {
    std::string error;
    options = &kShapeOptions[in.ConsumeIntegralInRange<size_t>(0, 7)];
    if (!font.setShapeOptions(*options, &error) && error.empty() && font.loaded())
      fail("refused shaping options without a reason");
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
      error.clear();
      const char* variations = kVariations[in.ConsumeIntegralInRange<size_t>(0, 4)];
      if (font.setVariations(variations, &error))
        session.variations = variations;
      else if (error.empty())
        fail("refused axis settings without a reason");
    }
  }

  // Each measurement follows a size request, as every line the program
  // draws does: a font whose glyph programs move twilight points hints a
  // glyph by what the glyphs before it left, and only a size request starts
  // the hinting afresh (the round's own request comes first, and the shaped
  // glyphs are asked for after the measurements).
  TextRect plain{1, 2, 3, 4}, emboldened{5, 6, 7, 8};
  font.setBold(check_bold ? false : bold);
  const bool measured = font.measureText(text.c_str(), &plain);
  if (check_bold) {
    font.setBold(true);
    font.setSize(size);
    const bool measured_bold = font.measureText(text.c_str(), &emboldened);
    if (!same_measurement(measured, plain, measured_bold, emboldened) &&
        !bold_leaves_a_fresh_measurement(session, size, italic, options, text))
      fail("bold changed a measurement");
  }
  if (!measured && (plain.x || plain.y || plain.w || plain.h)) fail("a failed measurement left a box");
  if (measured && (plain.x != 0 || plain.y != 0)) fail("a measurement is not at 0, 0");
  if (measured && !font.loaded()) fail("a font without a face measured");
  const uint64_t largest_glyph = font.lastGlyphBytes();
  if (!font.measureText(nullptr, &plain) && (plain.x || plain.y || plain.w || plain.h))
    fail("a null text left a box");
  if (shaped) {
    std::vector<ShapedGlyph> glyphs;
    if (font.lineGlyphs(text.c_str(), &glyphs) != font.loaded()) fail("lineGlyphs and the face disagree");
  }
  font.setBold(bold);
  // A glyph over a megabyte (a mutated glyph many ems wide) is too large
  // for the measurement to keep, so the drawing rasterises it whole,
  // megabytes zeroed each time it occurs, for an image of at most 90 x 90;
  // a line whose measurement failed may hold such glyphs after the one that
  // failed. Either line is drawn one time in eight, and only its first two
  // code units: each occurrence of such a glyph is rasterised again.
  const bool costly = largest_glyph > (uint64_t{1} << 20) || !measured;
  if (costly && in.ConsumeIntegralInRange<int>(0, 7) != 0) return;
  const std::u16string drawn_text = costly ? text.substr(0, 2) : text;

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
  const bool drawn = font.renderText(&held, x, y, drawn_text.c_str(), null_rect ? nullptr : &box);
  if (held != image) fail("renderText replaced the image");
  const bool accepted = image->d() != 2 && image->w() != 0 && image->h() != 0 &&
                        unsigned(image->w()) >= unsigned(x) &&
                        unsigned(image->h()) >= unsigned(y) && font.loaded() && image->pixels();
  if (drawn != accepted) fail("renderText refused a valid call or accepted an invalid one");
  if (!drawn && (box.x != -7 || box.y != -7 || box.w != -7 || box.h != -7)) fail("a refused call wrote the box");
  if (!drawn && bytes != before) fail("a refused call drew");
  // A colour glyph, which only a face drawn from strikes has, is laid over
  // the pixels in its own colours: there a transparent ink plays no part,
  // whatever its red, green and blue.
  if ((color & 0xFF) == 0 && bytes != before) {
    if (!font.drawsStrikes()) fail("a transparent colour changed pixels");
    std::vector<unsigned char> again = before;
    RgbImage other(again.data(), image->w(), image->h(), image->d());
    RgbImage* into = &other;
    font.setColor(color ^ 0xFFFFFF00u);
    font.renderText(&into, x, y, drawn_text.c_str(), nullptr);
    font.setColor(color);
    if (again != bytes) fail("a transparent colour's red, green or blue changed pixels");
  }
  if (drawn && !null_rect && (box.x != x || box.y != y)) fail("the drawn box is not at x, y");

  RgbImage* none = nullptr;
  if (font.renderText(&none, 0, 0, drawn_text.c_str(), &box)) fail("a null image was drawn into");
  if (font.renderText(&held, 0, 0, nullptr, &box)) fail("a null text was drawn");
  delete image;  // the pixel array belongs to `bytes`
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The last 64 bytes (half of a shorter input) steer the calls; the rest
  // are the font file, so a seed's font stays whole.
  const size_t tail = size > 128 ? 64 : size / 2;
  FuzzedDataProvider in(data + size - tail, tail);
  std::vector<uint8_t> font_bytes(data, data + size - tail);
  font_speed::cap_costly_counts(font_bytes);
  // Up to three rounds: the later ones meet the glyphs and shaped lines the
  // earlier left in the renderer's caches under other sizes, styles and
  // settings.
  const int rounds = in.ConsumeIntegralInRange<int>(1, 3);
  // One byte picks the face (the second one time in eight) and whose facts
  // are read: every face of the input one time in eight, the renderer's
  // face one time in eight, and otherwise none unless the face is drawn
  // from strikes (below). Each face read is another open, which costs as
  // much as the rest of a small font's work. A collection whose header
  // claims more than 16 faces (a mutated count reaches a thousand in
  // 16 KB, a thousand opens per input) has the facts of one face read.
  const int pick = in.ConsumeIntegralInRange<int>(0, 63);
  const long face = pick % 8 == 0 ? 1 : 0;
  const bool many_faces = font_speed::be32(font_bytes, 0) == font_speed::kCollectionTag &&
                          font_speed::be32(font_bytes, 8) > 16;
  const bool every_face = pick / 8 == 0 && !many_faces;

  // The look the font-file opener takes at the bytes before FreeType does
  // (table directories, collection headers): it reads only within them,
  // whatever offsets they claim.
  (void)font_check::known_signature(font_bytes.data(), std::min<size_t>(font_bytes.size(), 16));
  (void)font_check::check_face(font_bytes.empty() ? nullptr : font_bytes.data(),
                               font_bytes.size(), face);
  FontRenderer font(font_bytes.empty() ? nullptr : font_bytes.data(),
                    static_cast<uint32_t>(font_bytes.size()), face, library());
  if (!font.loaded() && (font.familyName() || font.styleName())) fail("names without a face");
  if (const char* family = font.familyName()) (void)std::strlen(family);
  if (const char* style = font.styleName()) (void)std::strlen(style);
  // The facts are read one input in four, and for every face drawn from
  // strikes, whose size they bound.
  const bool read_facts = pick < 16 || font.drawsStrikes();
  std::vector<FontFaceInfo> faces;
  long count = 0;
  const FontInfoResult facts = read_facts ? read_font_info(font_bytes.data(), font_bytes.size(),
                                                           every_face ? -1 : face, &faces, &count,
                                                           library().get())
                                          : FontInfoResult::kOk;
  const uint32_t largest = largest_size(faces, face);
  Session session{font_bytes, face};
  for (int i = 0; i < rounds; ++i) render_round(in, font, largest, session);

  if (font.loaded() && facts != FontInfoResult::kOk) fail("a font that opens has no facts");
  if (!every_face && faces.size() > 1) fail("the facts of one face name several");
  // The count of faces, told twice where every face is read: by the facts
  // and by a count of its own (each is another open of the bytes).
  if (every_face && count != count_font_faces(font_bytes.data(), font_bytes.size(), library().get()))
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
