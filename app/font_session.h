// The window's current font: which file and face it came from, the renderer
// made of it, and what to tell the user about it. Opening, stepping through
// the faces of a collection and reloading after the file changed on disk
// all follow one rule: a font that does not load leaves the current one in
// place and comes back as a message that says why, in the user's words.
//
// Display-free, so the rules are tested without a window. Paths are UTF-8.
// Ownership: the session owns its renderer; renderer() lends it.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

class FontRenderer;

/// The outcome of one attempt to (re)load a font.
struct FontLoadResult {
  bool ok = false;
  /// What the user is told: the loaded font's description on success, the
  /// reason on failure ("fake.ttf is not a font file").
  std::string message;
};

class FontSession {
 public:
  FontSession();
  ~FontSession();
  FontSession(const FontSession&) = delete;
  FontSession& operator=(const FontSession&) = delete;

  /// Loads face `face` (0 = first) of the file at `path`; on failure the
  /// current font, path and face stay.
  FontLoadResult open(const std::string& path, long face);
  /// Loads the face `delta` steps away (wrapping round the collection);
  /// a plain font keeps its only face and says so.
  FontLoadResult step_face(int delta);
  /// True when the loaded file was rewritten or replaced since it was read.
  bool changed_on_disk() const;
  /// Reads the loaded path and face again; on failure the last good font
  /// stays and the message says so. A file that shrank to fewer faces falls
  /// back to its first.
  FontLoadResult reload();

  /// The renderer of the loaded face, or null before the first good load.
  FontRenderer* renderer() const { return font.get(); }
  /// The renderer of the build a reload replaced (the same file and face as
  /// read before it changed on disk); null after any other load.
  FontRenderer* previous_build() const { return previous.get(); }
  bool has_font() const { return font != nullptr; }
  /// Path and face (0-based) of the loaded font; "" and 0 without one.
  const std::string& path() const { return loaded_path; }
  long face() const { return loaded_face; }
  long face_count() const { return loaded_faces; }
  /// "DejaVuSans.ttf: DejaVu Sans Book", with ", face 2 of 3" for a
  /// collection; "" without a font.
  std::string describe() const;

 private:
  FontLoadResult load(const std::string& path, long face, bool keep_stamp_on_failure);

  std::unique_ptr<FontRenderer> font;
  std::unique_ptr<FontRenderer> previous;
  std::string loaded_path;
  long loaded_face = 0;
  long loaded_faces = 0;
  platform::FileStamp stamp;
};
