#include "app/font_session.h"

#include <cstdint>
#include <new>
#include <vector>

#include "app/fontfile.h"
#include "render/FontRenderer.h"

FontSession::FontSession() = default;
FontSession::~FontSession() = default;

namespace {

// The message for a file that could not be read, by what the system says
// of it: anything that is no regular file with bytes in it is no font file.
std::string unreadable_message(const std::string& path) {
  const std::string name = platform::base_name(path);
  const std::string reason = platform::unreadable_reason(path.c_str());
  if (reason == "is a folder" || reason == "is not a regular file" || reason == "is empty")
    return name + " is not a font file";
  if (reason == "does not exist") return "cannot read " + name + ": no such file";
  return "cannot read " + name + ": " + reason;
}

// Why a read of `path` failed, in the user's words.
std::string read_failure_message(const std::string& path, FontFileRead read, int error) {
  const std::string name = platform::base_name(path);
  switch (read) {
    case FontFileRead::kEmpty:
      return name + " is not a font file";
    case FontFileRead::kTooLarge:
      return name + " is not a font file (over 4 GiB)";
    case FontFileRead::kReadError:
      return "cannot read " + name + (error ? ": " + platform::error_words(error) : ": short read");
    case FontFileRead::kCannotOpen:
    case FontFileRead::kOk:
      break;
  }
  return unreadable_message(path);
}

// How many faces the file at `path` holds now; 0 when it holds no font.
long faces_in_file(const std::string& path) {
  FontBytes bytes;
  if (read_font_file(path, &bytes) != FontFileRead::kOk) return 0;
  // A negative index asks only how many faces there are.
  FontRenderer probe(std::move(bytes), -1);
  return probe.loaded() ? probe.faceCount() : 0;
}

}  // namespace

FontLoadResult FontSession::load(const std::string& path, long face, bool keep_stamp_on_failure) {
  FontLoadResult result;
  const std::string name = platform::base_name(path);
  // The stamp is taken before the read: a write that lands during the read
  // changes the file again, and the next look sees that.
  platform::FileStamp before = platform::file_stamp(path.c_str());
  try {
    FontBytes bytes;
    int error = 0;
    FontFileRead read = read_font_file(path, &bytes, &error);
    if (read != FontFileRead::kOk) {
      result.message = read_failure_message(path, read, error);
    } else {
      auto next = std::make_unique<FontRenderer>(std::move(bytes), face < 0 ? 0 : face);
      const long faces = next->loaded() ? next->faceCount() : 0;
      if (next->loaded() && face >= 0 && face < faces) {
        font = std::move(next);
        loaded_path = path;
        loaded_face = face;
        loaded_faces = faces;
        stamp = before;
        result.ok = true;
        result.message = describe();
        return result;
      }
      // Only a failure needs to know what the file has.
      const long has = faces > 0 ? faces : faces_in_file(path);
      if (has <= 0) {
        result.message = name + " is not a font file";
      } else {
        result.message = name + " has no face " + std::to_string(face) +
                         (has == 1 ? " (only face 0)"
                                   : " (faces 0 to " + std::to_string(has - 1) + ")");
      }
    }
  } catch (const std::bad_alloc&) {
    result.message = "not enough memory to load " + name;
  }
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
  std::string text = platform::base_name(loaded_path);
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
