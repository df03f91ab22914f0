/*
 * Walks the raw bytes of an OpenType font with bounds-checked reads, to list its layout features
 * and to look up strings in its name table. Both font-reading entry points first settle on a table
 * directory, from the collection header or at offset 0; find_table then yields a table as a window
 * of the font, and offsets inside the table are resolved against that window. read_table runs for
 * GSUB and then GPOS into one map keyed by tag, so a feature present in both becomes one entry.
 * Names are resolved after both passes, with registered_feature_name as the fallback.
 */
#include "render/layout_features.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

namespace {

// Big-endian reads that answer 0 past the end, so that a table cut short
// reads as empty rather than out of bounds.
struct Bytes {
  const unsigned char* data;
  size_t size;
  // Compares n with the room left instead of testing at + n, which could wrap for a huge offset;
  // size - at is evaluated only once at <= size holds. With n = 0, an offset equal to size still
  // passes.
  bool has(size_t at, size_t n) const { return at <= size && n <= size - at; }
  uint16_t u16(size_t at) const {
    return has(at, 2) ? uint16_t(data[at] << 8 | data[at + 1]) : 0;
  }
  uint32_t u32(size_t at) const {
    // Each byte is widened before its shift, since a byte of 0x80 or more moved up 24 bits would
    // overflow int.
    return has(at, 4) ? uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                            uint32_t(data[at + 2]) << 8 | data[at + 3]
                      : 0;
  }
  std::string tag(size_t at) const {
    if (!has(at, 4)) return "";
    return std::string(reinterpret_cast<const char*>(data + at), 4);
  }
};

// Offset and length of table `want` of the face whose directory is at `dir`.
bool find_table(const Bytes& b, size_t dir, const char* want, size_t* at, size_t* length) {
  // The directory has a 12-byte header, with the table count at byte 4, then 16-byte records: tag,
  // checksum, offset, length. For a directory at 0, record 2 starts at 12 + 32 = 44.
  const uint16_t count = b.u16(dir + 4);
  for (uint16_t i = 0; i < count; ++i) {
    const size_t rec = dir + 12 + size_t(i) * 16;
    if (!b.has(rec, 16)) return false;
    if (b.tag(rec) == want) {
      *at = b.u32(rec + 8);
      *length = b.u32(rec + 12);
      // Table offsets count from the start of the font data, not from dir, which is what lets
      // faces of a collection share tables. The check also keeps the subtraction below from
      // wrapping. In 1000 bytes, a table at 900 claiming 300 is cut to 100.
      if (!b.has(*at, 0)) return false;
      *length = std::min(*length, b.size - *at);
      return true;
    }
  }
  return false;
}

// A name of the name table by ID, Windows Unicode first (English preferred).
std::string name_by_id(const Bytes& font, size_t dir, uint16_t id) {
  size_t at = 0, length = 0;
  if (!find_table(font, dir, "name", &at, &length)) return "";
  // From here on reads are bounded by the table, not the font, so a bad offset cannot pick up a
  // neighbouring table's bytes. The header holds the record count at byte 2 and the start of the
  // string storage at byte 4; 12-byte records follow from byte 6.
  const Bytes t{font.data + at, length};
  const uint16_t count = t.u16(2);
  const size_t strings = t.u16(4);
  int best = -1;
  size_t best_rec = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const size_t rec = 6 + size_t(i) * 12;
    if (!t.has(rec, 12) || t.u16(rec + 6) != id) continue;
    const uint16_t platform = t.u16(rec), encoding = t.u16(rec + 2), language = t.u16(rec + 4);
    // Other platforms keep -1 and can never be chosen, because the decoding below assumes
    // UTF-16BE.
    int score = -1;
    if (platform == 3 && (encoding == 1 || encoding == 10)) score = language == 0x409 ? 3 : 2;
    else if (platform == 0) score = 1;
    // The strict comparison keeps the first of equally scored records.
    if (score > best) best = score, best_rec = rec;
  }
  if (best < 0) return "";
  const size_t len = t.u16(best_rec + 8), off = strings + t.u16(best_rec + 10);
  // A string that runs past the table is dropped whole rather than returned in part.
  if (!t.has(off, len)) return "";
  // UTF-16BE to UTF-8.
  std::string out;
  // The i + 1 < len bound ignores an odd last byte.
  for (size_t i = 0; i + 1 < len; i += 2) {
    uint32_t c = t.u16(off + i);
    // A high surrogate takes the next unit only if that unit lies wholly inside the string and is
    // a low surrogate. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra
    // step of i skips the second half.
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < len) {
      const uint32_t lo = t.u16(off + i + 2);
      if (lo >= 0xDC00 && lo < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    // Joined pairs are at 0x10000 or above by now, so whatever is still in this range is an
    // unpaired half, which UTF-8 cannot carry; it becomes the replacement character.
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    // The branches write one to four bytes by the size of c. For example, 0xE9 becomes 0xC0 | 3
    // and 0x80 | 0x29, that is C3 A9.
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18);
      out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// What both tables say about one tag, gathered across read_table calls. Scripts are a set because
// several language systems of a script usually list the same feature.
struct Found {
  bool gsub = false, gpos = false;
  std::set<std::string> scripts;
  uint16_t ui_name = 0;  // a stylistic set's or character variant's name ID
};

// One layout table (GSUB or GPOS): its scripts' language systems and the
// features they point at.
void read_table(const Bytes& font, size_t dir, const char* which, std::map<std::string, Found>* out,
                std::set<std::string>* all_scripts) {
  size_t at = 0, length = 0;
  if (!find_table(font, dir, which, &at, &length)) return;
  const Bytes t{font.data + at, length};
  // Both list offsets count from the start of the layout table.
  const size_t script_list = t.u16(4), feature_list = t.u16(6);
  const bool gsub = which[1] == 'S';
  const uint16_t features = t.u16(feature_list);
  // Keeps the tags in feature list order, because language systems refer to features by index; the
  // map, sorted by tag, cannot answer that.
  std::vector<std::string> tags(features);
  for (uint16_t i = 0; i < features; ++i) {
    const size_t rec = feature_list + 2 + size_t(i) * 6;
    if (!t.has(rec, 6)) {
      // Shrinking to the records actually read makes the index checks in mark reject features
      // whose record is cut off.
      tags.resize(i);
      break;
    }
    tags[i] = t.tag(rec);
    // A tag may occur many times in one list, typically once per language system; all occurrences
    // share this entry.
    Found& f = (*out)[tags[i]];
    (gsub ? f.gsub : f.gpos) = true;
    // ssXX: FeatureParams {version, UINameID}; cvXX: {format, FeatUILabelNameID}.
    const size_t table = feature_list + t.u16(rec + 4);
    const uint16_t params = t.u16(table);
    const bool named = (tags[i][0] == 's' && tags[i][1] == 's') ||
                       (tags[i][0] == 'c' && tags[i][1] == 'v');
    // A params offset of 0 means the feature has none. The first usable name ID wins, so one from
    // GSUB takes precedence over one from GPOS.
    if (named && params && !f.ui_name) {
      const uint16_t id = t.u16(table + params + 2);
      // IDs below 256 are reserved for standard names such as the family name, so only
      // font-specific ones are accepted as a label.
      if (id >= 256) f.ui_name = id;
    }
  }
  const uint16_t scripts = t.u16(script_list);
  // Credits the script to every feature of one language system: the required feature index is at
  // byte 2, the count at byte 4 and the indices from byte 6.
  auto mark = [&](size_t langsys, const std::string& script) {
    const uint16_t n = t.u16(langsys + 4);
    const uint16_t required = t.u16(langsys + 2);
    // 0xFFFF stands for no required feature. A required feature is stored apart from the index
    // list, so it needs its own insert.
    if (required != 0xFFFF && required < tags.size()) (*out)[tags[required]].scripts.insert(script);
    for (uint16_t k = 0; k < n; ++k) {
      const uint16_t index = t.u16(langsys + 6 + size_t(k) * 2);
      // Past the end u16 answers 0, which would pass for feature 0, so the loop must stop here
      // before using the index.
      if (!t.has(langsys + 6 + size_t(k) * 2, 2)) break;
      if (index < tags.size()) (*out)[tags[index]].scripts.insert(script);
    }
  };
  for (uint16_t i = 0; i < scripts; ++i) {
    const size_t rec = script_list + 2 + size_t(i) * 6;
    if (!t.has(rec, 6)) break;
    const std::string script = t.tag(rec);
    all_scripts->insert(script);
    const size_t table = script_list + t.u16(rec + 4);
    // The default language system has its own offset, 0 when absent; the others follow as 6-byte
    // records of tag and offset. These offsets count from the script table, while the script's own
    // counts from the script list.
    if (const uint16_t def = t.u16(table)) mark(table + def, script);
    const uint16_t langs = t.u16(table + 2);
    for (uint16_t k = 0; k < langs; ++k) {
      const size_t lrec = table + 4 + size_t(k) * 6;
      if (!t.has(lrec, 6)) break;
      mark(table + t.u16(lrec + 4), script);
    }
  }
}

}  // namespace

std::vector<LayoutFeature> read_layout_features(const unsigned char* data, size_t size, long face,
                                                std::vector<std::string>* scripts) {
  // Cleared before any early return, so a caller's old contents never survive a rejected font or
  // face.
  if (scripts) scripts->clear();
  std::vector<LayoutFeature> result;
  if (!data || face < 0) return result;
  const Bytes font{data, size};
  size_t dir = 0;
  // A collection starts with this tag, its face count at byte 8 and one 32-bit directory offset
  // per face from byte 12; face 2 has its offset at byte 20. Any other data counts as a single
  // font, which has only face 0.
  if (font.tag(0) == "ttcf") {
    if (uint32_t(face) >= font.u32(8)) return result;
    dir = font.u32(12 + size_t(face) * 4);
  } else if (face != 0) {
    return result;
  }
  std::map<std::string, Found> found;
  std::set<std::string> all_scripts;
  read_table(font, dir, "GSUB", &found, &all_scripts);
  read_table(font, dir, "GPOS", &found, &all_scripts);
  for (auto& [tag, f] : found) {
    LayoutFeature out;
    out.tag = tag;
    out.in_gsub = f.gsub;
    out.in_gpos = f.gpos;
    out.scripts.assign(f.scripts.begin(), f.scripts.end());
    if (f.ui_name) out.name = name_by_id(font, dir, f.ui_name);
    // Also covers a font whose name ID is present but has no readable string.
    if (out.name.empty()) out.name = registered_feature_name(tag);
    result.push_back(std::move(out));
  }
  if (scripts) scripts->assign(all_scripts.begin(), all_scripts.end());
  return result;
}

std::string read_face_name(const unsigned char* data, size_t size, long face, unsigned id) {
  // Larger IDs are refused because the cast to uint16_t below would wrap them: 65537 would fetch
  // name 1.
  if (!data || face < 0 || id > 0xFFFF) return "";
  const Bytes font{data, size};
  size_t dir = 0;
  if (font.tag(0) == "ttcf") {
    if (uint32_t(face) >= font.u32(8)) return "";
    dir = font.u32(12 + size_t(face) * 4);
  } else if (face != 0) {
    return "";
  }
  return name_by_id(font, dir, uint16_t(id));
}

std::string registered_feature_name(const std::string& tag) {
  static const std::map<std::string, const char*> names = {
      {"aalt", "Access All Alternates"}, {"abvf", "Above-base Forms"},
      {"abvm", "Above-base Mark Positioning"}, {"abvs", "Above-base Substitutions"},
      {"afrc", "Alternative Fractions"}, {"akhn", "Akhand"}, {"blwf", "Below-base Forms"},
      {"blwm", "Below-base Mark Positioning"}, {"blws", "Below-base Substitutions"},
      {"c2pc", "Petite Capitals From Capitals"}, {"c2sc", "Small Capitals From Capitals"},
      {"calt", "Contextual Alternates"}, {"case", "Case-Sensitive Forms"},
      {"ccmp", "Glyph Composition / Decomposition"}, {"cjct", "Conjunct Forms"},
      {"clig", "Contextual Ligatures"}, {"cpct", "Centered CJK Punctuation"},
      {"cpsp", "Capital Spacing"}, {"cswh", "Contextual Swash"}, {"curs", "Cursive Positioning"},
      {"dist", "Distances"}, {"dlig", "Discretionary Ligatures"}, {"dnom", "Denominators"},
      {"expt", "Expert Forms"}, {"falt", "Final Glyph on Line Alternates"},
      {"fin2", "Terminal Forms #2"}, {"fin3", "Terminal Forms #3"}, {"fina", "Terminal Forms"},
      {"frac", "Fractions"}, {"fwid", "Full Widths"}, {"half", "Half Forms"},
      {"haln", "Halant Forms"}, {"halt", "Alternate Half Widths"}, {"hist", "Historical Forms"},
      {"hkna", "Horizontal Kana Alternates"}, {"hlig", "Historical Ligatures"},
      {"hwid", "Half Widths"}, {"init", "Initial Forms"}, {"isol", "Isolated Forms"},
      {"ital", "Italics"}, {"jalt", "Justification Alternates"}, {"jp78", "JIS78 Forms"},
      {"jp83", "JIS83 Forms"}, {"jp90", "JIS90 Forms"}, {"jp04", "JIS2004 Forms"},
      {"kern", "Kerning"}, {"lfbd", "Left Bounds"}, {"liga", "Standard Ligatures"},
      {"ljmo", "Leading Jamo Forms"}, {"lnum", "Lining Figures"}, {"locl", "Localized Forms"},
      {"ltra", "Left-to-right Alternates"}, {"ltrm", "Left-to-right Mirrored Forms"},
      {"mark", "Mark Positioning"}, {"med2", "Medial Forms #2"}, {"medi", "Medial Forms"},
      {"mgrk", "Mathematical Greek"}, {"mkmk", "Mark to Mark Positioning"},
      {"mset", "Mark Positioning via Substitution"}, {"nalt", "Alternate Annotation Forms"},
      {"nlck", "NLC Kanji Forms"}, {"nukt", "Nukta Forms"}, {"numr", "Numerators"},
      {"onum", "Oldstyle Figures"}, {"opbd", "Optical Bounds"}, {"ordn", "Ordinals"},
      {"ornm", "Ornaments"}, {"palt", "Proportional Alternate Widths"},
      {"pcap", "Petite Capitals"}, {"pkna", "Proportional Kana"}, {"pnum", "Proportional Figures"},
      {"pref", "Pre-base Forms"}, {"pres", "Pre-base Substitutions"},
      {"pstf", "Post-base Forms"}, {"psts", "Post-base Substitutions"},
      {"pwid", "Proportional Widths"}, {"qwid", "Quarter Widths"}, {"rand", "Randomize"},
      {"rclt", "Required Contextual Alternates"}, {"rkrf", "Rakar Forms"},
      {"rlig", "Required Ligatures"}, {"rphf", "Reph Form"}, {"rtbd", "Right Bounds"},
      {"rtla", "Right-to-left Alternates"}, {"rtlm", "Right-to-left Mirrored Forms"},
      {"ruby", "Ruby Notation Forms"}, {"rvrn", "Required Variation Alternates"},
      {"salt", "Stylistic Alternates"}, {"sinf", "Scientific Inferiors"},
      {"size", "Optical size"}, {"smcp", "Small Capitals"}, {"smpl", "Simplified Forms"},
      {"ssty", "Math Script Style Alternates"}, {"stch", "Stretching Glyph Decomposition"},
      {"subs", "Subscript"}, {"sups", "Superscript"}, {"swsh", "Swash"}, {"titl", "Titling"},
      {"tjmo", "Trailing Jamo Forms"}, {"tnam", "Traditional Name Forms"},
      {"tnum", "Tabular Figures"}, {"trad", "Traditional Forms"}, {"twid", "Third Widths"},
      {"unic", "Unicase"}, {"valt", "Alternate Vertical Metrics"}, {"vatu", "Vattu Variants"},
      {"vert", "Vertical Writing"}, {"vhal", "Alternate Vertical Half Metrics"},
      {"vjmo", "Vowel Jamo Forms"}, {"vkna", "Vertical Kana Alternates"},
      {"vkrn", "Vertical Kerning"}, {"vpal", "Proportional Alternate Vertical Metrics"},
      {"vrt2", "Vertical Alternates and Rotation"}, {"vrtr", "Vertical Alternates for Rotation"},
      {"zero", "Slashed Zero"},
  };
  auto it = names.find(tag);
  if (it != names.end()) return it->second;
  // The length test comes first, so the iterator offset stays inside the string, and the
  // digits-only test means std::stoi cannot throw.
  auto digits = [&](size_t from) {
    return tag.size() == 4 && std::all_of(tag.begin() + from, tag.end(),
                                          [](char c) { return c >= '0' && c <= '9'; });
  };
  if (tag.compare(0, 2, "ss") == 0 && digits(2)) {
    const int n = std::stoi(tag.substr(2));
    // The number is printed without its leading zero, so ss03 gives 3. ss00 and ss21 fall through
    // to the empty result.
    if (n >= 1 && n <= 20) return "Stylistic Set " + std::to_string(n);
  }
  if (tag.compare(0, 2, "cv") == 0 && digits(2)) {
    const int n = std::stoi(tag.substr(2));
    if (n >= 1 && n <= 99) return "Character Variant " + std::to_string(n);
  }
  return "";
}
