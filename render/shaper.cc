// Shaping one line: bidirectional levels (FriBidi), runs of one level and
// one script, each shaped by HarfBuzz on the FreeType face, in visual order.
#include "render/shaper.h"

#include "render/bidi_levels.h"

#include <fribidi.h>
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>
#include FT_MULTIPLE_MASTERS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <set>

struct Shaper::Run {
  uint32_t start, end;  // code point indices, end excluded
  int level;            // bidirectional embedding level
  hb_script_t script;   // HB_SCRIPT_INVALID: left to HarfBuzz to guess
};

namespace {

// A surrogate pair is one code point; a lone surrogate names no character
// and reads as U+FFFD, as HarfBuzz itself would replace it.
std::vector<uint32_t> decode(const char16_t* text, uint32_t n) {
  std::vector<uint32_t> out;
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    out.push_back(c);
  }
  return out;
}

bool is_real_script(hb_script_t s) {
  return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN &&
         s != HB_SCRIPT_INVALID;
}

// The script of each code point, with punctuation, digits, spaces and marks
// (Common, Inherited) taking the script of the text before them, or after
// them at the start of the line. A line of Common characters only is left
// to HarfBuzz (HB_SCRIPT_INVALID).
std::vector<hb_script_t> resolve_scripts(const std::vector<uint32_t>& cp) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(cp.size(), HB_SCRIPT_INVALID);
  hb_script_t last = HB_SCRIPT_INVALID;
  for (size_t i = 0; i < cp.size(); ++i) {
    const hb_script_t s = hb_unicode_script(unicode, cp[i]);
    if (is_real_script(s)) last = s;
    scripts[i] = last;
  }
  hb_script_t next = HB_SCRIPT_INVALID;
  for (size_t i = cp.size(); i-- > 0;) {
    if (scripts[i] == HB_SCRIPT_INVALID) {
      scripts[i] = next;
    } else {
      next = scripts[i];
    }
  }
  return scripts;
}

// Embedding levels of the line in the paragraph direction `base`
// (FRIBIDI_PAR_ON: from the first strong character).
std::vector<uint8_t> bidi_levels(const std::vector<uint32_t>& cp, FriBidiParType base) {
  return bidi::line_levels(cp, base == FRIBIDI_PAR_LTR   ? bidi::Base::kLeftToRight
                               : base == FRIBIDI_PAR_RTL ? bidi::Base::kRightToLeft
                                                         : bidi::Base::kFromText);
}

// Rule L2 on whole runs: from the highest level down to the lowest odd
// one, every stretch of runs at that level or above is reversed.
void to_visual_order(std::vector<Shaper::Run>* runs) {
  if (runs->empty()) return;
  int highest = 0, lowest_odd = 255;
  for (const Shaper::Run& r : *runs) {
    highest = std::max(highest, r.level);
    if (r.level % 2 == 1) lowest_odd = std::min(lowest_odd, r.level);
  }
  for (int level = highest; level >= lowest_odd; --level) {
    for (size_t i = 0; i < runs->size();) {
      if ((*runs)[i].level < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < runs->size() && (*runs)[j].level >= level) ++j;
      std::reverse(runs->begin() + static_cast<ptrdiff_t>(i),
                   runs->begin() + static_cast<ptrdiff_t>(j));
      i = j;
    }
  }
}

// Every script that HarfBuzz's Unicode data gives some character: the
// scripts a --script tag may name.
const std::set<hb_script_t>& known_scripts() {
  static const std::set<hb_script_t> scripts = [] {
    std::set<hb_script_t> all;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    for (uint32_t c = 0; c <= 0x10FFFF; ++c) all.insert(hb_unicode_script(unicode, c));
    return all;
  }();
  return scripts;
}

// A BCP 47 tag in form: subtags of 1 to 8 letters or digits joined by
// hyphens, the first of 2 to 8 letters (or the private-use "x").
bool well_formed_language(const std::string& tag) {
  size_t start = 0;
  bool first = true;
  while (start <= tag.size()) {
    size_t end = tag.find('-', start);
    if (end == std::string::npos) end = tag.size();
    const size_t len = end - start;
    if (len == 0 || len > 8) return false;
    for (size_t i = start; i < end; ++i) {
      const unsigned char c = static_cast<unsigned char>(tag[i]);
      const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
      if (!letter && !(c >= '0' && c <= '9' && !first)) return false;
    }
    if (first && len < 2 && (tag[start] | 0x20) != 'x') return false;
    first = false;
    start = end + 1;
  }
  return true;
}

std::string tag_text(hb_tag_t tag) {
  char s[5] = {0, 0, 0, 0, 0};
  hb_tag_to_string(tag, s);
  return s;
}

// A value from the command line in a message: quoted, and at most its
// first 40 bytes (cut before a UTF-8 character's continuation bytes) with
// its length, so that a list of 100 KB does not fill the terminal.
std::string quoted(const std::string& value) {
  constexpr size_t kShown = 40;
  if (value.size() <= kShown) return "'" + value + "'";
  size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return "'" + value.substr(0, cut) + "'... (" + std::to_string(value.size()) + " bytes)";
}

// Comma-separated pieces, spaces around each dropped; empty ones skipped.
std::vector<std::string> split_list(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    size_t a = start, b = end;
    while (a < b && list[a] == ' ') ++a;
    while (b > a && list[b - 1] == ' ') --b;
    if (b > a) items.push_back(list.substr(a, b - a));
    start = end + 1;
  }
  return items;
}

bool parse_features(const std::string& list, std::vector<hb_feature_t>* features,
                    std::string* error) {
  for (const std::string& item : split_list(list)) {
    hb_feature_t f;
    if (!hb_feature_from_string(item.c_str(), static_cast<int>(item.size()), &f)) {
      *error = quoted(item) + " is not a feature setting (such as kern, -liga, ss01, +smcp, aalt=2)";
      return false;
    }
    features->push_back(f);
  }
  return true;
}

// The feature tags of the face's substitution and positioning tables.
std::set<hb_tag_t> face_features(hb_face_t* face) {
  std::set<hb_tag_t> tags;
  for (hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
    hb_tag_t buf[64];
    unsigned int offset = 0, count = 64;
    do {
      count = 64;
      hb_ot_layout_table_get_feature_tags(face, table, offset, &count, buf);
      tags.insert(buf, buf + count);
      offset += count;
    } while (count == 64);
  }
  return tags;
}

}  // namespace

Shaper::Shaper(FT_Face face)
    : face_(face), font_(hb_ft_font_create_referenced(face)), buffer_(hb_buffer_create()) {
  // Positions from the font's own metrics, unhinted, as HarfBuzz's own
  // tools report them; the glyphs are still drawn hinted at those places.
  // A face without outlines has only its strikes to take advances from.
  hb_ft_font_set_load_flags(font_, FT_IS_SCALABLE(face) ? FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP
                                                        : FT_LOAD_NO_HINTING | FT_LOAD_COLOR);
  // An outline font is shaped with HarfBuzz's OpenType functions, which
  // read advances, vertical origins and extents from the font's tables.
  // Through FreeType's callbacks a font without vertical metrics ('vmtx')
  // would take FreeType's synthesised ones, placing vertical glyphs up to
  // half an em off; horizontally the two agree. The FreeType font stays
  // the one that follows the face's size and variation (and the only one
  // for a face of strikes, whose tables may hold no metrics at all).
  if (FT_IS_SCALABLE(face)) {
    shapeFont_ = hb_font_create(hb_font_get_face(font_));
    hb_ot_font_set_funcs(shapeFont_);
  } else {
    shapeFont_ = hb_font_reference(font_);
  }
}

Shaper::~Shaper() {
  hb_buffer_destroy(buffer_);
  hb_font_destroy(shapeFont_);
  hb_font_destroy(font_);
}

bool Shaper::setOptions(const ShapeOptions& options, std::string* error,
                        std::vector<std::string>* absent) {
  std::vector<hb_feature_t> features;
  if (!parse_features(options.features, &features, error)) return false;
  if (!options.script.empty()) {
    const hb_script_t s = hb_script_from_string(options.script.c_str(), -1);
    if (options.script.size() != 4 || known_scripts().count(s) == 0) {
      *error = quoted(options.script) + " is not a script (an ISO 15924 code such as Latn, Arab, Deva)";
      return false;
    }
  }
  if (!options.language.empty() && !well_formed_language(options.language)) {
    *error = quoted(options.language) + " is not a language tag (BCP 47, such as en, ar, hi-IN)";
    return false;
  }
  const std::string& d = options.direction;
  if (!d.empty() && d != "ltr" && d != "rtl" && d != "ttb" && d != "btt") {
    *error = quoted(d) + " is not a direction (ltr, rtl, ttb or btt)";
    return false;
  }
  if (absent) {
    absent->clear();
    const std::set<hb_tag_t> present = face_features(hb_font_get_face(font_));
    for (const hb_feature_t& f : features) {
      const bool legacy_kern = f.tag == HB_TAG('k', 'e', 'r', 'n') && FT_HAS_KERNING(face_);
      if (!present.count(f.tag) && !legacy_kern) absent->push_back(tag_text(f.tag));
    }
  }
  options_ = options;
  features_ = std::move(features);
  return true;
}

bool Shaper::setVariations(const std::string& list, std::string* error) {
  FT_MM_Var* mm = nullptr;
  if (FT_Get_MM_Var(face_, &mm) != 0 || mm == nullptr) {
    *error = "the font has no variation axes";
    return false;
  }
  std::vector<FT_Fixed> coords(mm->num_axis);
  bool ok = FT_Get_Var_Design_Coordinates(face_, mm->num_axis, coords.data()) == 0;
  if (!ok) *error = "the font's variation data cannot be read";
  std::string axes;
  for (FT_UInt a = 0; a < mm->num_axis; ++a) {
    const FT_Var_Axis& axis = mm->axis[a];
    char range[96];
    std::snprintf(range, sizeof range, "%s%s %g..%g", a ? ", " : "",
                  tag_text(static_cast<hb_tag_t>(axis.tag)).c_str(), axis.minimum / 65536.0,
                  axis.maximum / 65536.0);
    axes += range;
  }
  for (const std::string& item : split_list(list)) {
    if (!ok) break;
    hb_variation_t v;
    if (!hb_variation_from_string(item.c_str(), static_cast<int>(item.size()), &v)) {
      *error = quoted(item) + " is not an axis setting (such as wght=700)";
      ok = false;
      break;
    }
    FT_UInt a = 0;
    while (a < mm->num_axis && mm->axis[a].tag != v.tag) ++a;
    if (a == mm->num_axis) {
      *error = "the font has no axis '" + tag_text(v.tag) + "' (its axes: " + axes + ")";
      ok = false;
      break;
    }
    const double value = v.value;
    if (!std::isfinite(value) || value * 65536.0 < mm->axis[a].minimum ||
        value * 65536.0 > mm->axis[a].maximum) {
      *error = quoted(item) + " is outside the axis (its axes: " + axes + ")";
      ok = false;
      break;
    }
    coords[a] = static_cast<FT_Fixed>(std::lround(value * 65536.0));
  }
  if (ok && FT_Set_Var_Design_Coordinates(face_, mm->num_axis, coords.data()) != 0) {
    *error = "the font's variation data does not take these settings";
    ok = false;
  }
  FT_Done_MM_Var(face_->glyph->library, mm);
  dirty_ = true;
  return ok;
}

bool Shaper::set_instance_coordinates(hb_face_t* face, unsigned int instance) {
  // The instance's coordinates as the 'fvar' table holds them, set as
  // design coordinates. FreeType's own selection (FT_Set_Named_Instance)
  // reads them unsigned, so a negative one (Inter's slnt=-10) would come
  // out as 65526, which it clamps to the axis's maximum: the default.
  FT_MM_Var* mm = nullptr;
  if (FT_Get_MM_Var(face_, &mm) != 0 || mm == nullptr) return false;
  const unsigned int axes = mm->num_axis;
  FT_Done_MM_Var(face_->glyph->library, mm);
  std::vector<float> design(axes, 0.0f);
  unsigned int count = axes;
  if (hb_ot_var_named_instance_get_design_coords(face, instance, &count, design.data()) != axes ||
      count != axes) {
    return false;
  }
  std::vector<FT_Fixed> coords(axes);
  for (unsigned int a = 0; a < axes; ++a) {
    coords[a] = static_cast<FT_Fixed>(std::lround(double{design[a]} * 65536.0));
  }
  return FT_Set_Var_Design_Coordinates(face_, axes, coords.data()) == 0;
}

bool Shaper::setNamedInstance(const std::string& name, std::string* error) {
  hb_face_t* face = hb_font_get_face(font_);
  const unsigned int count = hb_ot_var_get_named_instance_count(face);
  std::string names;
  for (unsigned int i = 0; i < count; ++i) {
    const hb_ot_name_id_t id = hb_ot_var_named_instance_get_subfamily_name_id(face, i);
    char text[256];
    unsigned int len = sizeof text;
    hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &len, text);
    if (name == text) {
      dirty_ = true;
      if (set_instance_coordinates(face, i)) return true;
      *error = "the font could not be set to its instance " + quoted(name);
      return false;
    }
    names += (i ? ", " : "") + std::string(text);
  }
  *error = count == 0 ? "the font has no named instances"
                      : "the font has no instance " + quoted(name) + " (it has: " + names + ")";
  return false;
}

void Shaper::shape(const char16_t* text, uint32_t n, float widthScale,
                   std::vector<ShapedGlyph>* glyphs) {
  glyphs->clear();
  // HarfBuzz's FreeType functions scale advances by the face's transform;
  // the shear of italic must not widen them, so shaping sees none.
  FT_Set_Transform(face_, nullptr, nullptr);
  if (dirty_) {
    hb_ft_font_changed(font_);
    if (shapeFont_ != font_) {
      // The size and design the FreeType font took from the face.
      int xScale = 0, yScale = 0;
      hb_font_get_scale(font_, &xScale, &yScale);
      hb_font_set_scale(shapeFont_, xScale, yScale);
      unsigned int axes = 0;
      const int* coords = hb_font_get_var_coords_normalized(font_, &axes);
      hb_font_set_var_coords_normalized(shapeFont_, axes ? coords : nullptr, axes);
    }
    dirty_ = false;
  }
  const std::vector<uint32_t> line = decode(text, n);
  if (line.empty()) return;
  const std::string& d = options_.direction;
  const bool vertical = d == "ttb" || d == "btt";
  const FriBidiParType base =
      d == "ltr" ? FRIBIDI_PAR_LTR : d == "rtl" ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_ON;
  const std::vector<uint8_t> levels =
      vertical ? std::vector<uint8_t>(line.size(), 0) : bidi_levels(line, base);
  std::vector<hb_script_t> scripts;
  if (options_.script.empty()) {
    scripts = resolve_scripts(line);
  } else {
    scripts.assign(line.size(), hb_script_from_string(options_.script.c_str(), -1));
  }
  std::vector<Run> runs;
  for (uint32_t i = 0; i < line.size(); ++i) {
    if (runs.empty() || runs.back().level != levels[i] || runs.back().script != scripts[i]) {
      runs.push_back(Run{i, i + 1, levels[i], scripts[i]});
    } else {
      runs.back().end = i + 1;
    }
  }
  to_visual_order(&runs);
  // Bottom to top, HarfBuzz sets each run's glyphs from its last character
  // up; the runs themselves then go last first too, so that the whole line
  // reads upwards.
  if (d == "btt") std::reverse(runs.begin(), runs.end());
  for (const Run& run : runs) shapeRun(run, line, widthScale, glyphs);
}

void Shaper::shapeRun(const Run& run, const std::vector<uint32_t>& cp, float widthScale,
                      std::vector<ShapedGlyph>* glyphs) {
  hb_buffer_clear_contents(buffer_);
  // The whole line goes in, the run marked as the item: HarfBuzz sees the
  // text around it (Arabic joining across a run's edge).
  hb_buffer_add_codepoints(buffer_, cp.data(), static_cast<int>(cp.size()), run.start,
                           static_cast<int>(run.end - run.start));
  const std::string& d = options_.direction;
  if (d == "ttb" || d == "btt") {
    hb_buffer_set_direction(buffer_, hb_direction_from_string(d.c_str(), -1));
  } else {
    hb_buffer_set_direction(buffer_, run.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  }
  if (run.script != HB_SCRIPT_INVALID) hb_buffer_set_script(buffer_, run.script);
  if (!options_.language.empty()) {
    hb_buffer_set_language(buffer_, hb_language_from_string(options_.language.c_str(), -1));
  }
  hb_buffer_guess_segment_properties(buffer_);
  unsigned int flags = HB_BUFFER_FLAG_DEFAULT;
  if (run.start == 0) flags |= HB_BUFFER_FLAG_BOT;
  if (run.end == cp.size()) flags |= HB_BUFFER_FLAG_EOT;
  hb_buffer_set_flags(buffer_, static_cast<hb_buffer_flags_t>(flags));
  hb_shape(shapeFont_, buffer_, features_.data(), static_cast<unsigned int>(features_.size()));
  // A buffer that could not grow holds what fitted, or nothing: that is
  // no line's shape, but memory running out.
  if (!hb_buffer_allocation_successful(buffer_)) throw std::bad_alloc();

  unsigned int count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, nullptr);
  const auto stretch = [widthScale](hb_position_t v) {
    return widthScale == 1.0f ? v : static_cast<int32_t>(std::lround(v * double{widthScale}));
  };
  for (unsigned int g = 0; g < count; ++g) {
    glyphs->push_back(ShapedGlyph{info[g].codepoint, info[g].cluster, stretch(pos[g].x_offset),
                                  pos[g].y_offset, stretch(pos[g].x_advance), pos[g].y_advance});
  }
}
