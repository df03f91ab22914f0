/*
 * Judges the raw bytes of a font file from its leading bytes and big-endian headers alone, keeping
 * nothing between calls. The two kind tests only compare signatures; check_face finds the chosen
 * face's table directory, directly or through a collection's offset list, and check_directory
 * walks it. File bytes are read only after a length check against the size given.
 */
#include "render/font_check.h"

#include <cstdint>
#include <cstring>

namespace font_check {

namespace {

uint32_t be32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t be16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// strlen sets the length compared, so a magic can hold no zero byte; signatures that have one are
// tested as numbers or single bytes.
bool starts(const unsigned char* data, size_t size, const char* magic) {
  const size_t n = std::strlen(magic);
  return size >= n && std::memcmp(data, magic, n) == 0;
}

bool sfnt_version(const unsigned char* p, size_t size) {
  return size >= 4 && (be32(p) == 0x00010000u || starts(p, size, "true") ||
                       starts(p, size, "OTTO"));
}

uint32_t tag(const char* t) { return be32(reinterpret_cast<const unsigned char*>(t)); }

// One face's table directory at `offset`.
Verdict check_directory(const unsigned char* data, size_t size, uint64_t offset) {
  if (offset + 12 > size) return Verdict::kCutShort;
  const unsigned char* dir = data + offset;
  const uint16_t tables = be16(dir + 4);
  if (tables == 0) return Verdict::kDamaged;
  // Sums are 64-bit, since 32-bit offsets and lengths near 4 GiB would wrap and pass. With 3
  // tables, 12 + 48 = 60 bytes must follow `offset`.
  if (offset + 12 + uint64_t{16} * tables > size) return Verdict::kCutShort;
  bool glyf = false, loca = false, cff = false, bitmaps = false;
  bool ebdt = false, eblc = false, cbdt = false, cblc = false, bdat = false, bloc = false;
  for (uint16_t i = 0; i < tables; ++i) {
    const unsigned char* record = dir + 12 + 16 * size_t{i};
    const uint32_t t = be32(record);
    const uint64_t start = be32(record + 8), length = be32(record + 12);
    // Table offsets count from the start of the file, in a collection too, so `offset` is not
    // added.
    if (start + length > size) return Verdict::kCutShort;
    glyf |= t == tag("glyf");
    loca |= t == tag("loca");
    cff |= t == tag("CFF ") || t == tag("CFF2");
    ebdt |= t == tag("EBDT");
    eblc |= t == tag("EBLC");
    cbdt |= t == tag("CBDT");
    cblc |= t == tag("CBLC");
    bdat |= t == tag("bdat");
    bloc |= t == tag("bloc");
    bitmaps |= t == tag("sbix");
  }
  // Bitmap data counts only together with its index table, and the two may come in either order,
  // so the pairs are judged after the loop.
  bitmaps |= (ebdt && eblc) || (cbdt && cblc) || (bdat && bloc);
  if ((glyf && loca) || cff || bitmaps) return Verdict::kSound;
  return Verdict::kDamaged;
}

}  // namespace

bool known_signature(const unsigned char* head, size_t n) {
  if (sfnt_version(head, n)) return true;
  static const char* const kMagic[] = {
      "ttcf", "typ1", "wOFF", "wOF2",
      "%!PS-AdobeFont", "%!FontType1", "%!PS-TrueTypeFont", "%!PS-Adobe",
      "STARTFONT", "\001fcp", "PFR0", "MZ",
      "\x1f\x8b", "\x1f\x9d", "BZh",
  };
  for (const char* magic : kMagic) {
    if (starts(head, n, magic)) return true;
  }
  if (n >= 2 && head[0] == 0x80 && (head[1] == 0x01 || head[1] == 0x02)) return true;  // PFB
  if (n >= 4 && head[0] == 1 && head[1] == 0 && head[2] >= 4) return true;  // bare CFF
  if (n >= 2 && head[0] == 0 && (head[1] == 2 || head[1] == 3)) return true;  // FNT 2.0, 3.0
  // A Mac resource-fork font (dfont): its data starts at offset 256.
  if (n >= 4 && be32(head) == 0x00000100u) return true;
  return false;
}

bool opentype_kind(const unsigned char* data, size_t size) {
  return sfnt_version(data, size) || starts(data, size, "ttcf") || starts(data, size, "wOFF") ||
         starts(data, size, "wOF2");
}

Verdict check_face(const unsigned char* data, size_t size, long face) {
  if (data == nullptr) return Verdict::kSound;
  if (sfnt_version(data, size)) return check_directory(data, size, 0);
  if (starts(data, size, "ttcf")) {
    if (size < 12) return Verdict::kCutShort;
    const uint64_t count = be32(data + 8);
    if (count == 0) return Verdict::kDamaged;
    // The list of 32-bit face offsets starts at byte 12: 3 faces need 24 bytes. The whole list
    // must fit, whichever face is asked for.
    if (12 + 4 * count > size) return Verdict::kCutShort;
    const uint64_t index = face < 0 ? 0 : static_cast<uint64_t>(face);
    if (index >= count) return Verdict::kSound;
    return check_directory(data, size, be32(data + 12 + 4 * index));
  }
  if (starts(data, size, "wOFF") || starts(data, size, "wOF2")) {
    // Both headers give the whole file's length at offset 8.
    const size_t header = starts(data, size, "wOFF") ? 44 : 48;
    // For WOFF files only the header and stated length are checked; the tables inside are not
    // looked into.
    if (size < header || be32(data + 8) > size) return Verdict::kCutShort;
  }
  return Verdict::kSound;
}

}  // namespace font_check
