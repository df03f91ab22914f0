#include "render/twilight.h"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace {

uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

uint32_t u32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// One table's bytes: a view of the face's own bytes where the face reads
// from memory (a mapped or loaded font: nothing is copied, and the pages a
// scan touches are the file's), else a copy read through FreeType.
struct Table {
  const unsigned char* data = nullptr;
  size_t size = 0;
  std::unique_ptr<unsigned char[]> copy;
};

// The table `tag` of the face in its memory stream, found through the
// sfnt's own directory (a collection's header picks the face's), where
// exactly one entry of the tag lies within the bytes with a length of
// `expected`; otherwise null, and the caller reads a copy.
const unsigned char* table_in_memory(FT_Face face, FT_ULong tag, size_t expected) {
  const FT_Stream stream = face->stream;
  if (stream == nullptr || stream->base == nullptr) return nullptr;
  const unsigned char* base = stream->base;
  const size_t size = stream->size;
  size_t font = 0;
  if (size >= 12 && u32(base) == 0x74746366u) {  // 'ttcf'
    const size_t index = static_cast<size_t>(face->face_index & 0xFFFF);
    if (index >= u32(base + 8) || 12 + 4 * index + 4 > size) return nullptr;
    font = u32(base + 12 + 4 * index);
  }
  if (font > size || size - font < 12) return nullptr;
  const size_t tables = u16(base + font + 4);
  if (tables > (size - font - 12) / 16) return nullptr;
  const unsigned char* found = nullptr;
  int candidates = 0;
  for (size_t i = 0; i < tables; ++i) {
    const unsigned char* entry = base + font + 12 + 16 * i;
    if (u32(entry) != tag) continue;
    const size_t offset = u32(entry + 8), length = u32(entry + 12);
    if (offset > size || length > size - offset) continue;
    ++candidates;
    if (length == expected) found = base + offset;
  }
  return candidates == 1 ? found : nullptr;
}

// A whole table of the face; false when it is absent or cannot be read.
bool read_table(FT_Face face, FT_ULong tag, Table* out) {
  FT_ULong length = 0;
  *out = Table();
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return false;
  out->size = length;
  if (length == 0) return true;
  out->data = table_in_memory(face, tag, length);
  if (out->data != nullptr) return true;
  out->copy.reset(new (std::nothrow) unsigned char[length]);
  out->data = out->copy.get();
  return out->copy && FT_Load_Sfnt_Table(face, tag, 0, out->copy.get(), &length) == 0;
}

// True when the instruction stream sets no zone pointer and its pushes end
// inside it. Push data is skipped, so its bytes are not read as opcodes.
bool sets_no_zone(const unsigned char* code, size_t n) {
  size_t i = 0;
  while (i < n) {
    const unsigned op = code[i++];
    size_t skip = 0;
    if (op >= 0x13 && op <= 0x16) return false;  // SZP0, SZP1, SZP2, SZPS
    if (op == 0x40 || op == 0x41) {              // NPUSHB, NPUSHW: a count, then data
      if (i >= n) return false;
      skip = size_t{code[i++]} * (op == 0x41 ? 2 : 1);
    } else if (op >= 0xB0 && op <= 0xB7) {  // PUSHB[0..7]
      skip = op - 0xB0 + 1;
    } else if (op >= 0xB8 && op <= 0xBF) {  // PUSHW[0..7]
      skip = 2 * (op - 0xB8 + 1);
    }
    if (skip > n - i) return false;
    i += skip;
  }
  return true;
}

// The instructions of one glyph's record (data, n bytes) set no zone
// pointer; false when the record does not parse.
bool glyph_sets_no_zone(const unsigned char* data, size_t n) {
  if (n == 0) return true;  // an empty glyph has no program
  if (n < 10) return false;
  const int16_t contours = static_cast<int16_t>(u16(data));
  size_t at = 10;
  if (contours >= 0) {
    at += 2 * static_cast<size_t>(contours);
    if (at + 2 > n) return false;
  } else {
    // A composite: its components, then its own program when one follows.
    constexpr uint16_t kWords = 0x1, kScale = 0x8, kMore = 0x20, kXYScale = 0x40,
                       kTwoByTwo = 0x80, kInstructions = 0x100;
    uint16_t flags = 0;
    do {
      if (at + 4 > n) return false;
      flags = u16(data + at);
      at += 4 + ((flags & kWords) ? 4 : 2);
      if (flags & kScale) at += 2;
      else if (flags & kXYScale) at += 4;
      else if (flags & kTwoByTwo) at += 8;
    } while (flags & kMore);
    if (!(flags & kInstructions)) return at <= n;
    if (at + 2 > n) return false;
  }
  const size_t length = u16(data + at);
  at += 2;
  if (length > n - at) return false;
  return sets_no_zone(data + at, length);
}

// Every glyph program of the 'glyf' table, located through 'loca' in the
// format 'head' gives.
bool glyphs_set_no_zone(FT_Face face) {
  const TT_Header* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  Table loca, glyf;
  if (head == nullptr || !read_table(face, TTAG_loca, &loca) || !read_table(face, TTAG_glyf, &glyf)) {
    return false;
  }
  const bool longOffsets = head->Index_To_Loc_Format != 0;
  const size_t entry = longOffsets ? 4 : 2;
  const size_t count = loca.size / entry;
  if (count < 2) return false;
  auto offset = [&](size_t i) -> size_t {
    return longOffsets ? u32(loca.data + 4 * i) : size_t{u16(loca.data + 2 * i)} * 2;
  };
  for (size_t i = 0; i + 1 < count; ++i) {
    const size_t start = offset(i), end = offset(i + 1);
    if (end < start || end > glyf.size) return false;
    if (!glyph_sets_no_zone(glyf.data + start, end - start)) return false;
  }
  return true;
}

// A program table sets no zone pointer (an absent one sets none).
bool table_sets_no_zone(FT_Face face, FT_ULong tag) {
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return true;
  Table code;
  return read_table(face, tag, &code) && sets_no_zone(code.data, code.size);
}

}  // namespace

bool glyph_programs_leave_no_state(FT_Face face) {
  if (face == nullptr || !FT_IS_SFNT(face) || !FT_IS_SCALABLE(face)) return false;
  // Older FreeType versions kept a glyph program's control-value and
  // storage writes for the glyphs after it.
  FT_Int major = 0, minor = 0, patch = 0;
  FT_Library_Version(face->glyph->library, &major, &minor, &patch);
  if (major < 2 || (major == 2 && minor < 12)) return false;
  // Without bytecode the auto-hinter draws the glyphs; there is no size
  // program to save, so the request is kept.
  const TT_MaxProfile* maxp =
      static_cast<const TT_MaxProfile*>(FT_Get_Sfnt_Table(face, FT_SFNT_MAXP));
  if (maxp == nullptr || maxp->maxSizeOfInstructions == 0) return false;
  // The font and size programs first: they are small, and a face whose
  // functions set a zone pointer needs no look at its glyphs.
  return table_sets_no_zone(face, TTAG_fpgm) && table_sets_no_zone(face, TTAG_prep) &&
         glyphs_set_no_zone(face);
}
