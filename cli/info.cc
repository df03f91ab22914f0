/*
 * Turns the facts read from a font file into JSON, one object per face, and sets the exit status
 * by how sound the faces are. Small helpers write the single values and lists, and font_info_json
 * joins them into one line. The run reads the file once, prints and flushes the facts, and then,
 * unless one face was chosen, checks each face on the same bytes. A bad face therefore does not
 * hold back the facts of the others.
 */
#include "cli/info.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/run.h"
#include "render/font_check.h"

namespace sheet_cli {
namespace {

std::string json_bool(bool v) { return v ? "true" : "false"; }

std::string json_number(double v) {
  // Ten significant digits with sign, point and exponent stay well below 32 characters. The g
  // format drops trailing zeros, so 400.0 is written as 400.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.10g", v);
  return buffer;
}

std::string json_name(bool has, const std::string& text) {
  return has ? json_string(text) : std::string("null");
}

// The callback has to return a std::string, because the separator before it is a plain character
// pointer and the + relies on the string operand. An empty list gives [].
template <typename T, typename F>
std::string json_array(const std::vector<T>& items, F write) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + write(items[i]);
  return out + "]";
}

std::string axes_json(const FontFaceInfo& info) {
  return json_array(info.axes, [](const FontAxisInfo& a) {
    return "{\"tag\":" + json_string(a.tag) + ",\"name\":" + json_string(a.name) +
           ",\"min\":" + json_number(a.minimum) + ",\"default\":" + json_number(a.fallback) +
           ",\"max\":" + json_number(a.maximum) + "}";
  });
}

// Each instance's coordinates by axis tag, as the axes list them.
std::string instances_json(const FontFaceInfo& info) {
  return json_array(info.instances, [&info](const FontInstanceInfo& n) {
    std::string coords = "{";
    // Coordinates and axes are paired by position, and the loop ends with the shorter list, so
    // neither is read past its end.
    for (size_t a = 0; a < n.coordinates.size() && a < info.axes.size(); ++a) {
      coords += (a ? "," : "") + json_string(info.axes[a].tag) + ":" +
                json_number(n.coordinates[a]);
    }
    return "{\"name\":" + json_string(n.name) + ",\"coordinates\":" + coords + "}}";
  });
}

}  // namespace

// The has_ flags decide between null and a string, so a name that is present but empty is written
// as "" and stays distinct from a missing one.
std::string font_info_json(const FontFaceInfo& f, const std::string& file) {
  const auto text = [](const std::string& s) { return json_string(s); };
  const auto number = [](int v) { return std::to_string(v); };
  return "{\"file\":" + json_string(file) + ",\"face\":" + std::to_string(f.face_index) +
         ",\"faces\":" + std::to_string(f.face_count) + ",\"format\":" + json_string(f.format) +
         ",\"family\":" + json_name(f.has_family, f.family) +
         ",\"style\":" + json_name(f.has_style, f.style) +
         ",\"full_name\":" + json_name(f.has_full_name, f.full_name) +
         ",\"version\":" + json_name(f.has_version, f.version) +
         ",\"glyphs\":" + std::to_string(f.glyph_count) +
         ",\"units_per_em\":" + std::to_string(f.units_per_em) +
         ",\"ascender\":" + std::to_string(f.ascender) +
         ",\"descender\":" + std::to_string(f.descender) +
         ",\"tables\":" + json_array(f.tables, text) +
         ",\"kerning\":{\"kern_table\":" + json_bool(f.kern_table) +
         ",\"gpos\":" + json_bool(f.gpos_kern) + "}" +
         ",\"color\":{\"glyphs\":" + json_bool(f.color_glyphs) +
         ",\"tables\":" + json_array(f.color_tables, text) + "}" +
         ",\"bitmap_strikes\":" + json_array(f.bitmap_strikes, number) +
         ",\"axes\":" + axes_json(f) + ",\"instances\":" + instances_json(f) + "}";
}

int run_info(const Options& o, std::FILE* out, std::FILE* err) {
  FontFile file;
  if (!read_font(o.font, &file, err)) return kExitFont;
  std::vector<FontFaceInfo> faces;
  long count = 0;
  // The face number -1 asks for every face; count receives the number of faces, which the messages
  // and the check below use.
  switch (read_font_info(file.bytes.bytes(), file.bytes.size, o.face_given ? o.face : -1, &faces,
                         &count)) {
    case FontInfoResult::kOk:
      break;
    case FontInfoResult::kNotAFont:
      message(err, font_file_problem(FontFileError::kDamaged, 0, quoted_font(o.font)));
      return kExitFont;
    case FontInfoResult::kNoSuchFace:
      // A face number below the count exists but could not be read, so it is told as damaged: in a
      // file of 3 faces, face 1 is damaged, while face 5 does not exist.
      message(err, font_file_problem(o.face < count ? FontFileError::kDamaged
                                                    : FontFileError::kNoSuchFace,
                                     0, quoted_font(o.font), o.face, count));
      return kExitFont;
  }
  for (const FontFaceInfo& f : faces) std::fprintf(out, "%s\n", font_info_json(f, o.font).c_str());
  if (std::fflush(out) != 0 || std::ferror(out)) {
    message(err, std::string("cannot write the facts: ") + std::strerror(errno));
    return kExitOutput;
  }
  // Every face was asked for: those that gave no facts, or whose tables
  // are cut short or missing, are named, and the run ends as a font's
  // failure once the others are told.
  int status = kExitOk;
  if (!o.face_given) {
    // Faces are marked by their own index and not by their position in the list, since a face that
    // gave no facts leaves a gap.
    std::vector<bool> told(static_cast<size_t>(count), false);
    for (const FontFaceInfo& f : faces) {
      if (f.face_index >= 0 && f.face_index < count) told[static_cast<size_t>(f.face_index)] = true;
    }
    for (long i = 0; i < count; ++i) {
      const font_check::Verdict v = font_check::check_face(file.bytes.bytes(), file.bytes.size, i);
      // A face passes only if it both gave facts and checks as sound. One that checks as sound but
      // gave no facts is reported as damaged below.
      if (told[static_cast<size_t>(i)] && v == font_check::Verdict::kSound) continue;
      const FontFileError why =
          v == font_check::Verdict::kCutShort ? FontFileError::kCutShort : FontFileError::kDamaged;
      message(err, font_file_problem(why, 0, "face " + std::to_string(i) + " of " +
                                                 quoted_font(o.font)));
      status = kExitFont;
    }
  }
  return status;
}

}  // namespace sheet_cli
