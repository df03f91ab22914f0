// What keeps the font harness fast without changing what it checks: caps
// on the counts in a font's tables that make FreeType allocate and zero
// far more than any real font asks for (the renderer's code sees none of
// it), AddressSanitizer's defaults for the harness, and a strcmp for the
// libraries that keeps the sanitizer's check but skips the fuzzer's
// comparison hook (font_speed.cc says why each is safe).
//
// The strcmp reads the sanitizer's shadow memory directly and calls its
// interceptor by name, so it is tied to this AddressSanitizer runtime; the
// harness alone links it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace font_speed {

/// The tag a font collection's header starts with.
constexpr uint32_t kCollectionTag = 0x74746366u;  // 'ttcf'

/// The big-endian 32-bit number at `at`, 0 past the end of the bytes.
uint32_t be32(const std::vector<uint8_t>& bytes, size_t at);

/// Holds the costly counts of every face of the font (up to 16 faces of a
/// collection) to caps above what real fonts ask for: the TrueType
/// interpreter's limits in 'maxp', and the point count of every simple
/// glyph. Everything else stays as the bytes have it.
void cap_costly_counts(std::vector<uint8_t>& font);

}  // namespace font_speed
