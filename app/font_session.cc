#include "app/font_session.h"

#include <cstdint>
#include <new>
#include <vector>

#include "render/FontRenderer.h"
#include "render/font_file.h"
#include "textutil/bounded.h"

FontSession::FontSession() = default;
FontSession::~FontSession() = default;

FontLoadResult FontSession::load(const std::string& path, long face, bool keep_stamp_on_failure) {
  FontLoadResult result;
  // The stamp is taken before the read: a write that lands during the read
  // changes the file again, and the next look sees that.
  platform::FileStamp before = platform::file_stamp(path.c_str());
  // The file is read, not mapped: it may be rewritten while it is shown.
  FontFile file = open_font_file(path, FontFileAccess::kRead);
  const long faces = file.faces;
  std::unique_ptr<FontRenderer> next;
  const FontFileError error = open_font_face(&file, face, &next);
  if (error == FontFileError::kNone) {
    // A new build of the same face is kept beside the one it replaces, so
    // that the two can be compared; any other font ends that.
    if (font && keep_stamp_on_failure && path == loaded_path && face == loaded_face) {
      previous = std::move(font);
    } else {
      previous.reset();
    }
    font = std::move(next);
    loaded_path = path;
    loaded_face = face;
    loaded_faces = faces;
    stamp = before;
    result.ok = true;
    result.message = describe();
    return result;
  }
  result.message = font_file_problem(error, file.system_error, message_name(path), face, faces);
  // A broken write of the watched file is looked at once; the next write
  // changes the stamp again and is tried anew.
  if (keep_stamp_on_failure && path == loaded_path) stamp = before;
  return result;
}

FontLoadResult FontSession::open(const std::string& path, long face) {
  return load(path, face, false);
}

FontLoadResult FontSession::step_face(int delta) {
  FontLoadResult result;
  if (!font) {
    result.message = "Load a font first";
    return result;
  }
  if (loaded_faces <= 1) {
    result.message = describe() + " (the file has one face)";
    return result;
  }
  long next = (loaded_face + delta) % loaded_faces;
  if (next < 0) next += loaded_faces;
  return load(loaded_path, next, false);
}

bool FontSession::changed_on_disk() const {
  if (!font) return false;
  return platform::file_stamp(loaded_path.c_str()) != stamp;
}

FontLoadResult FontSession::reload() {
  FontLoadResult result;
  if (!font) {
    result.message = "Load a font first";
    return result;
  }
  const std::string path = loaded_path;
  const std::string before = describe();
  result = load(path, loaded_face, true);
  if (!result.ok && loaded_face != 0) {
    FontLoadResult first = load(path, 0, true);
    if (first.ok) return first;
  }
  if (!result.ok) result.message += "; still showing " + before;
  return result;
}

std::string FontSession::describe() const {
  if (!font) return std::string();
  std::string text = message_name(loaded_path);
  const char* family = font->familyName();
  const char* style = font->styleName();
  text += ": ";
  text += family ? family : "(no family name)";
  if (style && *style) {
    text += ' ';
    text += style;
  }
  if (loaded_faces > 1)
    text += ", face " + std::to_string(loaded_face + 1) + " of " + std::to_string(loaded_faces);
  return text;
}
