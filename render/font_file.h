// Opening a font file, the one way both programs do it: a look at its
// start before anything else is read, then the whole file read (the
// window: a file may change under it) or mapped (glyphwick-sheet), its
// faces counted, and the face asked for checked and opened. What went
// wrong comes back as a code; font_file_problem turns it into the words
// both programs show, so that a file refused for one reason reads the
// same wherever it is refused.
#pragma once

#include <memory>
#include <string>

#include "render/text_types.h"

class FontRenderer;
class FontLibrary;

/// Why a font file was refused.
enum class FontFileError {
  kNone,
  kMissing,       ///< nothing under the name
  kNotPermitted,  ///< the system does not let it be read
  kUnreadable,    ///< another failed (or short) read; see system_error
  kNotRegular,    ///< a folder, a device, a pipe
  kEmpty,
  kTooLarge,      ///< 4 GiB or more: OpenType's offsets are 32-bit
  kNotAFont,      ///< no kind of font file FreeType opens
  kCutShort,      ///< its tables end past the end of the file
  kDamaged,       ///< it lacks the tables its glyphs are drawn from, or no face opens
  kNoSuchFace,
  kNoMemory,
};

/// How the bytes are got.
enum class FontFileAccess {
  kRead,  ///< read whole into memory of its own
  kMap,   ///< mapped; see platform::MappedFile for a file cut under it
};

/// An opened font file.
struct FontFile {
  FontFileError error = FontFileError::kNone;
  int system_error = 0;  ///< errno of a failed read, 0 when none
  long faces = 0;        ///< faces the file holds, once it is known to be a font
  FontBytes bytes;       ///< empty on failure
};

/// Where a mapped file that is cut short under the mapping ends the process.
struct MapFault {
  int status = 1;
  std::string message;
};

/// Opens the file at the UTF-8 `path`: type and size first, then its first
/// bytes (a file of no known kind over 16 MiB is refused unread), then
/// the whole of it, and the count of its faces.
FontFile open_font_file(const std::string& path, FontFileAccess access,
                        const MapFault& fault = MapFault(),
                        const std::shared_ptr<FontLibrary>& shared = nullptr);

/// Checks and opens face `face` of an opened file, which the renderer takes
/// over; kNone and the renderer, or the reason (kNoSuchFace, kCutShort,
/// kDamaged, kNotAFont, kNoMemory) and `*renderer` left as it was.
FontFileError open_font_face(FontFile* file, long face, std::unique_ptr<FontRenderer>* renderer,
                             const std::shared_ptr<FontLibrary>& shared = nullptr);

/// The sentence for a refused file, with `name` (as the program quotes
/// it) in its place: "NAME is cut short (its tables end past the end of
/// the file)", "cannot read NAME: permission denied", "NAME has no face 3:
/// it holds faces 0 and 1". `face` and `faces` matter for kNoSuchFace only.
std::string font_file_problem(FontFileError error, int system_error, const std::string& name,
                              long face = 0, long faces = 0);

/// "it holds only face 0", "it holds faces 0 and 1", "it holds faces 0 to 9".
std::string faces_phrase(long count);
