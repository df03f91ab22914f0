// The facts of a font file through FreeType, copied into plain values.
#include "render/font_info.h"

#include "render/FontRenderer.h"
#include "render/shaper_link.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_MULTIPLE_MASTERS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

// A shared library is only borrowed.
struct LibraryCloser {
  bool owned = true;
  void operator()(FT_Library library) const {
    if (owned) FT_Done_FreeType(library);
  }
};
struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryCloser>;
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceCloser>;

void append_utf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A name record's bytes as UTF-8: UTF-16BE for the Unicode and Windows
// platforms (a lone surrogate becomes U+FFFD), and for the Macintosh the
// ASCII half of its Roman set (other bytes become U+FFFD).
std::string decode_name(const FT_SfntName& name) {
  std::string out;
  if (name.platform_id == TT_PLATFORM_MACINTOSH) {
    for (FT_UInt i = 0; i < name.string_len; ++i) {
      if (name.string[i] < 0x80) out += static_cast<char>(name.string[i]);
      else append_utf8(0xFFFD, &out);
    }
    return out;
  }
  for (FT_UInt i = 0; i + 1 < name.string_len; i += 2) {
    char32_t c = (char32_t{name.string[i]} << 8) | name.string[i + 1];
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < name.string_len) {
      char32_t low = (char32_t{name.string[i + 2]} << 8) | name.string[i + 3];
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    append_utf8(c, &out);
  }
  return out;
}

// How much a name record is preferred; 0 for one that is not text we read.
int name_rank(const FT_SfntName& name) {
  if (name.platform_id == TT_PLATFORM_MICROSOFT &&
      (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_UCS_4 ||
       name.encoding_id == TT_MS_ID_SYMBOL_CS)) {
    return name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 4 : 3;
  }
  if (name.platform_id == TT_PLATFORM_APPLE_UNICODE) return 2;
  if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) return 1;
  return 0;
}

// The best record of one name id; false when the font has none.
bool sfnt_name(FT_Face face, FT_UShort name_id, std::string* out) {
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  int best_rank = 0;
  FT_SfntName best{};
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != name_id) continue;
    const int rank = name_rank(name);
    if (rank > best_rank) {
      best_rank = rank;
      best = name;
    }
  }
  if (best_rank == 0) return false;
  *out = decode_name(best);
  return true;
}

std::string tag_text(FT_ULong tag) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((tag >> shift) & 0xFF);
    s += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return s;
}

// The bytes of one SFNT table; empty when there is none (or it is absurdly
// large for a feature list).
std::vector<unsigned char> sfnt_table(FT_Face face, FT_ULong tag) {
  FT_ULong length = 0;
  std::vector<unsigned char> bytes;
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0 ||
      length > (64u << 20)) {
    return bytes;
  }
  bytes.resize(length);
  if (FT_Load_Sfnt_Table(face, tag, 0, bytes.data(), &length) != 0) bytes.clear();
  return bytes;
}

unsigned be16(const std::vector<unsigned char>& b, size_t at) {
  return at + 2 <= b.size() ? (unsigned{b[at]} << 8) | b[at + 1] : 0;
}

// Whether the GPOS feature list holds a 'kern' feature: the header's
// FeatureList offset (byte 6), then featureCount records of a tag and an
// offset. A damaged table simply holds none.
bool gpos_has_kern(FT_Face face) {
  const std::vector<unsigned char> gpos = sfnt_table(face, TTAG_GPOS);
  const size_t list = be16(gpos, 6);
  if (gpos.size() < 10 || list == 0 || list + 2 > gpos.size()) return false;
  const unsigned count = be16(gpos, list);
  for (unsigned k = 0; k < count; ++k) {
    const size_t record = list + 2 + size_t{k} * 6;
    if (record + 6 > gpos.size()) break;
    if (gpos[record] == 'k' && gpos[record + 1] == 'e' && gpos[record + 2] == 'r' &&
        gpos[record + 3] == 'n') {
      return true;
    }
  }
  return false;
}

void read_tables(FT_Face face, FontFaceInfo* info) {
  static const char* const kColorTables[] = {"COLR", "CPAL", "CBDT", "CBLC", "sbix", "SVG "};
  FT_ULong count = 0;
  if (!FT_IS_SFNT(face) || FT_Sfnt_Table_Info(face, 0, nullptr, &count) != 0) return;
  for (FT_ULong i = 0; i < count; ++i) {
    FT_ULong tag = 0, length = 0;
    if (FT_Sfnt_Table_Info(face, static_cast<FT_UInt>(i), &tag, &length) != 0) continue;
    const std::string text = tag_text(tag);
    info->tables.push_back(text);
    if (tag == TTAG_kern) info->kern_table = true;
    for (const char* color : kColorTables) {
      if (text == color) info->color_tables.push_back(text == "SVG " ? "SVG" : text);
    }
  }
  info->gpos_kern = gpos_has_kern(face);
}

double fixed_value(FT_Fixed v) { return static_cast<double>(v) / 65536.0; }

void read_variations(FT_Library library, FT_Face face, FontFaceInfo* info) {
  FT_MM_Var* mm = nullptr;
  if (!FT_HAS_MULTIPLE_MASTERS(face) || FT_Get_MM_Var(face, &mm) != 0) return;
  for (FT_UInt a = 0; a < mm->num_axis; ++a) {
    const FT_Var_Axis& axis = mm->axis[a];
    FontAxisInfo out;
    out.tag = tag_text(axis.tag);
    if (!sfnt_name(face, static_cast<FT_UShort>(axis.strid), &out.name) && axis.name) {
      out.name = axis.name;
    }
    out.minimum = fixed_value(axis.minimum);
    out.fallback = fixed_value(axis.def);
    out.maximum = fixed_value(axis.maximum);
    info->axes.push_back(out);
  }
  // FreeType appends a made-up instance for the default coordinates when
  // the font names none there; only the instances of the 'fvar' table
  // (its count at byte 12) are the font's own.
  const std::vector<unsigned char> fvar = sfnt_table(face, TTAG_fvar);
  const FT_UInt own = std::min<FT_UInt>(mm->num_namedstyles, be16(fvar, 12));
  // The coordinates as HarfBuzz reads the table: FreeType gives them as
  // unsigned 16.16 values, so a negative one (slnt=-10) would read 65526.
  // HarfBuzz is in the shaping module, opened here only for a font with
  // named instances.
  for (FT_UInt n = 0; n < own; ++n) {
    const FT_Var_Named_Style& style = mm->namedstyle[n];
    FontInstanceInfo out;
    sfnt_name(face, static_cast<FT_UShort>(style.strid), &out.name);
    std::vector<float> design(mm->num_axis, 0.0f);
    const bool read = shaper_instance_coordinates(face, n, mm->num_axis, design.data());
    for (FT_UInt a = 0; a < mm->num_axis; ++a) {
      out.coordinates.push_back(read ? double{design[a]} : fixed_value(style.coords[a]));
    }
    info->instances.push_back(out);
  }
  FT_Done_MM_Var(library, mm);
}

int clamp_int(long v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

void read_names(FT_Face face, FontFaceInfo* info) {
  info->has_family = sfnt_name(face, TT_NAME_ID_FONT_FAMILY, &info->family);
  if (!info->has_family && face->family_name) {
    info->family = face->family_name;
    info->has_family = true;
  }
  info->has_style = sfnt_name(face, TT_NAME_ID_FONT_SUBFAMILY, &info->style);
  if (!info->has_style && face->style_name) {
    info->style = face->style_name;
    info->has_style = true;
  }
  info->has_full_name = sfnt_name(face, TT_NAME_ID_FULL_NAME, &info->full_name);
  info->has_version = sfnt_name(face, TT_NAME_ID_VERSION_STRING, &info->version);
}

FontFaceInfo read_face(FT_Library library, FT_Face face, long index, long count) {
  FontFaceInfo info;
  info.face_index = index;
  info.face_count = count;
  if (const char* format = FT_Get_Font_Format(face)) info.format = format;
  read_names(face, &info);
  info.glyph_count = face->num_glyphs;
  info.units_per_em = FT_IS_SCALABLE(face) ? face->units_per_EM : 0;
  info.ascender = face->ascender;
  info.descender = face->descender;
  read_tables(face, &info);
  info.color_glyphs = FT_HAS_COLOR(face);
  for (FT_Int s = 0; s < face->num_fixed_sizes; ++s) {
    info.bitmap_strikes.push_back(clamp_int((face->available_sizes[s].y_ppem + 32) >> 6));
  }
  read_variations(library, face, &info);
  return info;
}

}  // namespace

namespace {

// The shared library, else a library of its own, or null.
LibraryPtr open_library(FontLibrary* shared) {
  if (shared) return LibraryPtr(shared->get(), LibraryCloser{false});
  FT_Library raw = nullptr;
  if (FT_Init_FreeType(&raw) != 0) return LibraryPtr();
  return LibraryPtr(raw);
}

// Bytes FreeType can be handed as one memory face: some, and no more than
// its length type holds.
bool openable_size(const unsigned char* data, size_t size) {
  return data != nullptr && size != 0 && size <= 0xFFFFFFFFu;
}

// Face index -1 opens nothing but tells how many faces there are. It reads
// the first face's table directory on the way, so a collection whose first
// face is damaged tells nothing that way: its second face, where it opens,
// tells the count instead.
long face_count_of(FT_Library library, const unsigned char* data, size_t size) {
  if (!openable_size(data, size)) return 0;
  FT_Face raw = nullptr;
  const bool collection = size >= 4 && std::memcmp(data, "ttcf", 4) == 0;
  if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), -1, &raw) != 0 &&
      (!collection || FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), 1, &raw) != 0)) {
    return 0;
  }
  const long count = raw->num_faces;
  FT_Done_Face(raw);
  return count < 0 ? 0 : count;
}

}  // namespace

long count_font_faces(const unsigned char* data, size_t size, FontLibrary* shared) {
  LibraryPtr library = open_library(shared);
  return library ? face_count_of(library.get(), data, size) : 0;
}

FontInfoResult read_font_info(const unsigned char* data, size_t size, long face,
                              std::vector<FontFaceInfo>* faces, long* face_count,
                              FontLibrary* shared) {
  faces->clear();
  *face_count = 0;
  LibraryPtr library = open_library(shared);
  if (!library || !openable_size(data, size)) return FontInfoResult::kNotAFont;
  const FT_Long length = static_cast<FT_Long>(size);
  const long first = face < 0 ? 0 : face;
  // The first face asked for tells the count as it opens; only when it
  // cannot be opened does a separate look at the file say whether the
  // file is a font at all, which saves an open of the bytes for every call.
  FT_Face raw = nullptr;
  FacePtr opened;
  long count = 0;
  if (FT_New_Memory_Face(library.get(), data, length, first, &raw) == 0) {
    opened.reset(raw);
    count = raw->num_faces < 0 ? 0 : static_cast<long>(raw->num_faces);
  } else {
    count = face_count_of(library.get(), data, size);
  }
  *face_count = count;
  if (count <= 0) return FontInfoResult::kNotAFont;
  if (face >= count) return FontInfoResult::kNoSuchFace;
  const long last = face < 0 ? count - 1 : face;
  if (opened) faces->push_back(read_face(library.get(), opened.get(), first, count));
  opened.reset();
  for (long i = first + 1; i <= last; ++i) {
    if (FT_New_Memory_Face(library.get(), data, length, i, &raw) != 0) {
      // A collection whose face cannot be opened: that face says so by its
      // absence, the others are still told.
      continue;
    }
    FacePtr other(raw);
    faces->push_back(read_face(library.get(), other.get(), i, count));
  }
  if (faces->empty()) return face < 0 ? FontInfoResult::kNotAFont : FontInfoResult::kNoSuchFace;
  return FontInfoResult::kOk;
}
