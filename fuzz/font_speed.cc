// The font harness's speed apparatus (font_speed.h): the caps on counts
// that cost FreeType time but none of the renderer's code, the sanitizer's
// defaults, and a strcmp for the libraries.
#include "font_speed.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace font_speed {

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 |
                                  uint32_t(b[at + 2]) << 8 | b[at + 3]
                            : 0;
}

namespace {

unsigned be16(const std::vector<uint8_t>& b, size_t at) {
  return at + 2 <= b.size() ? unsigned{b[at]} << 8 | b[at + 1] : 0;
}

void put16(std::vector<uint8_t>& b, size_t at, unsigned v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v & 0xFF);
}

// Where each face's directory starts: one face at 0, or the faces of a
// collection.
std::vector<size_t> face_offsets(const std::vector<uint8_t>& font) {
  if (be32(font, 0) != kCollectionTag) return {0};
  std::vector<size_t> faces;
  const uint32_t n = std::min<uint32_t>(be32(font, 8), 16);
  for (uint32_t i = 0; i < n; ++i) faces.push_back(be32(font, 12 + 4 * size_t{i}));
  return faces;
}

// The offset of a face's table, 0 where it has none within the bytes.
size_t table_at(const std::vector<uint8_t>& font, size_t face, uint32_t tag) {
  if (face + 12 > font.size()) return 0;
  const size_t tables = be16(font, face + 4);
  for (size_t t = 0; t < tables && t < 64; ++t) {
    const size_t entry = face + 12 + 16 * t;
    if (be32(font, entry) == tag) {
      const size_t at = be32(font, entry + 8);
      return at < font.size() ? at : 0;
    }
  }
  return 0;
}

// FreeType allocates and zeroes the TrueType interpreter's state for every
// face as its 'maxp' table asks: twilight points, storage, function and
// instruction definitions, stack and the glyph program buffer. A mutated
// table asks for 65535 of each, hundreds of kilobytes zeroed per input,
// which cost most of the harness's time and which none of the renderer's
// code sees. The fonts on a Debian system ask for at most 16 twilight
// points, 153 storage places, 90 function and no instruction definitions,
// 1517 stack elements and 1982 bytes of glyph program: those six counts are
// held to caps a little above that; everything else, the glyph count
// included, stays as the input has it.
void cap_interpreter_limits(std::vector<uint8_t>& font, size_t face) {
  // maxTwilightPoints, maxStorage, maxFunctionDefs, maxInstructionDefs,
  // maxStackElements, maxSizeOfInstructions: at bytes 16 to 27 of the table.
  static const unsigned kCaps[] = {256, 256, 256, 256, 2048, 4096};
  const size_t at = table_at(font, face, 0x6D617870u);  // 'maxp'
  // FreeType reads these fields from any version 1.0 or above.
  if (at == 0 || be32(font, at) < 0x00010000u || at + 28 > font.size()) return;
  for (size_t i = 0; i < 6; ++i) {
    const size_t field = at + 16 + 2 * i;
    if (be16(font, field) > kCaps[i]) put16(font, field, kCaps[i]);
  }
}

// FreeType sizes a simple glyph's point arrays by its last contour end
// point before it reads a single point, and zeroes them: a mutated end
// point of 30,000 costs a megabyte and more per glyph load, and the glyph
// is then found short of data. The last end point of every simple glyph is
// held to 2047, 2048 points (the system's fonts have a few hundred at most); a
// glyph whose earlier end points lie above that stays out of order, which
// FreeType refuses as before.
void cap_point_counts(std::vector<uint8_t>& font, size_t face) {
  constexpr unsigned kMaxEndPoint = 2047;
  const size_t head = table_at(font, face, 0x68656164u);  // 'head'
  const size_t loca = table_at(font, face, 0x6C6F6361u);  // 'loca'
  const size_t glyf = table_at(font, face, 0x676C7966u);  // 'glyf'
  const size_t maxp = table_at(font, face, 0x6D617870u);  // 'maxp'
  if (head == 0 || loca == 0 || glyf == 0 || maxp == 0 || head + 54 > font.size()) return;
  const bool long_offsets = be16(font, head + 50) != 0;
  const size_t glyphs = be16(font, maxp + 4);
  for (size_t g = 0; g < glyphs; ++g) {
    const size_t entry = loca + (long_offsets ? 4 * g : 2 * g);
    if (entry + (long_offsets ? 4 : 2) > font.size()) break;
    const size_t offset = long_offsets ? be32(font, entry) : 2 * size_t{be16(font, entry)};
    const size_t at = glyf + offset;
    if (at + 10 > font.size()) continue;
    const unsigned contours = be16(font, at);
    if (contours == 0 || contours >= 0x8000) continue;  // empty or composite
    const size_t last = at + 10 + 2 * (size_t{contours} - 1);
    if (last + 2 > font.size()) continue;
    const unsigned end = be16(font, last);  // a short: one of 0x8000 and above is refused
    if (end <= kMaxEndPoint || end >= 0x8000) continue;
    put16(font, last, kMaxEndPoint);
  }
}

}  // namespace

// Both caps, in every face of the input.
void cap_costly_counts(std::vector<uint8_t>& font) {
  for (size_t face : face_offsets(font)) {
    cap_interpreter_limits(font, face);
    cap_point_counts(font, face);
  }
}

}  // namespace font_speed

// AddressSanitizer's defaults for this harness (the environment's options
// still take precedence): FreeType allocates and frees hundreds of blocks
// for every face it opens, and a quarantine of 64 MB instead of 256 MB lets
// freed blocks be used again while their pages are still mapped, and ten
// frames of each allocation's stack instead of thirty are unwound for it;
// a fault is still reported with where the block came from.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=64:malloc_context_size=10";
}

// FreeType finds its modules and services by name: each face it opens, and
// each driver it tries on the way, compares a few hundred of its own
// constant names. The sanitizer's strcmp hands every comparison that
// differs to the fuzzer's comparison hook, which made a quarter of this
// harness's time. This strcmp, which the libraries call in its place,
// leaves the hook out for them and keeps the sanitizer's check: a
// comparison that read a byte outside a block goes to the sanitizer's own
// strcmp, which reports it. Calls from this program's own code still reach
// the hook, which guides the fuzzer towards the names its input must hold.
extern "C" char __executable_start;
extern "C" char etext;
extern "C" int __interceptor_strcmp(const char* a, const char* b);

namespace {

struct ShadowMapping {
  size_t scale = 0, offset = 0;
  ShadowMapping() { __asan_get_shadow_mapping(&scale, &offset); }
};

// Whether the first n bytes at p are all inside live blocks, by their
// shadow bytes as the sanitizer's own checks read them (a call to ask it
// for each string cost more than the comparisons themselves).
__attribute__((no_sanitize("address", "coverage"))) bool addressable(const char* p, size_t n) {
  static const ShadowMapping m;
  const uintptr_t granule = (uintptr_t{1} << m.scale) - 1;
  for (size_t k = 0; k < n; ++k) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p + k);
    const signed char shadow = *reinterpret_cast<const signed char*>((at >> m.scale) + m.offset);
    if (shadow != 0 && static_cast<signed char>(at & granule) >= shadow) return false;
  }
  return true;
}

}  // namespace

extern "C" __attribute__((no_sanitize("address", "coverage"))) int strcmp(const char* a,
                                                                         const char* b) {
  const void* caller = __builtin_return_address(0);
  if (caller >= &__executable_start && caller < &etext) return __interceptor_strcmp(a, b);
  size_t i = 0;
  while (a[i] != 0 && a[i] == b[i]) ++i;
  if (!addressable(a, i + 1) || !addressable(b, i + 1)) return __interceptor_strcmp(a, b);
  return int{static_cast<unsigned char>(a[i])} - int{static_cast<unsigned char>(b[i])};
}
