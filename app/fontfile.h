// Turning a drop into font bytes, as the window does it: the first line of
// the dropped text becomes a path, and the file it names is read whole. The
// window and the drop harness share these, so both see the same rules.
#pragma once

#include <string>
#include <vector>

#include "render/FontRenderer.h"

/// The path named by the first line of dropped UTF-8 text: the text goes
/// through UTF-16 as the toolkit converts it, is cut at the first line feed,
/// and a file:// URI becomes a plain path; a plain path stays as it is.
std::string drop_text_to_path(const char* text);

/// How reading a font file ended.
enum class FontFileRead {
  kOk,
  kCannotOpen,  ///< missing, not a regular file, or not permitted
  kEmpty,
  kTooLarge,    ///< longer than a 32-bit length
  kReadError,   ///< a failed or short read
};

/// Reads the whole regular file at `path` into `bytes`, in one allocation
/// of its size that the renderer can take over (no second copy). On a
/// failure `bytes` is empty and `error` (when not null) holds the system's
/// errno, or 0 when there was none. FreeType must never see bytes that did
/// not come from the file.
FontFileRead read_font_file(const std::string& path, FontBytes* bytes, int* error = nullptr);
