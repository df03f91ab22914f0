/*
 * Turns a path into font bytes with a face count, then into a renderer for one face, with each
 * failure reported as a FontFileError. open_font_file peeks at the start, gets the whole file
 * through a second open, and has the faces counted; open_font_face must follow it, as it relies on
 * that count and hands those bytes to the renderer. An error stored in the FontFile is returned
 * again by open_font_face, so a caller may check only once, at the end.
 */
#include "render/font_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "platform/platform.h"
#include "render/FontRenderer.h"
#include "render/font_check.h"
#include "render/font_info.h"

namespace {

// OpenType offsets and lengths are 32-bit, and so is the length the
// renderer takes.
constexpr unsigned long long kMaxFontBytes = 0xFFFFFFFFull;
// A file whose first bytes name no kind of font is read only when it is
// small: FreeType may still know it, and reading it costs little.
constexpr unsigned long long kMaxUnknownBytes = 16ull << 20;

// Looks the path up again, because the errno of a failed open does not tell a folder or device
// from a file. The lookup's own failure decides first, then the file type; `error` matters only
// for a regular file. An EACCES on a folder that can be looked up is thus kNotRegular, not
// kNotPermitted.
FontFileError open_error(const std::string& path, int error) {
  bool regular = false;
  int lookup = 0;
  if (!platform::look_up_path(path.c_str(), &regular, &lookup)) {
    return lookup == ENOENT || lookup == ENOTDIR ? FontFileError::kMissing
           : lookup == EACCES || lookup == EPERM ? FontFileError::kNotPermitted
                                                 : FontFileError::kUnreadable;
  }
  if (!regular) return FontFileError::kNotRegular;
  if (error == EACCES || error == EPERM) return FontFileError::kNotPermitted;
  return FontFileError::kUnreadable;
}

FontFile failed(FontFileError error, int system_error = 0) {
  FontFile f;
  f.error = error;
  f.system_error = system_error;
  return f;
}

// Size and first bytes, through one open of the file.
FontFileError peek(const std::string& path, unsigned long long* size, unsigned char* head,
                   size_t* head_size, int* error) {
  std::FILE* file = platform::open_file_for_reading(path.c_str());
  if (!file) {
    *error = errno;
    // The errno was saved first, since the lookup in open_error may overwrite it.
    return open_error(path, *error);
  }
  FontFileError result = FontFileError::kNone;
  if (fseeko(file, 0, SEEK_END) != 0) {
    *error = errno;
    result = FontFileError::kUnreadable;
  } else {
    const off_t end = ftello(file);
    *size = end < 0 ? 0 : static_cast<unsigned long long>(end);
    // Back to the start after measuring; this also clears the stream's error flag, so the ferror
    // below speaks of the fread alone. A file under 16 bytes is no error: head_size is just
    // smaller.
    std::rewind(file);
    *head_size = std::fread(head, 1, font_check::kHeadBytes, file);
    if (std::ferror(file)) {
      *error = errno;
      result = FontFileError::kUnreadable;
    }
  }
  // Closed only after errno has been copied, as fclose may change it.
  std::fclose(file);
  return result;
}

}  // namespace

FontFile open_font_file(const std::string& path, FontFileAccess access, const MapFault& fault,
                        const std::shared_ptr<FontLibrary>& shared) {
  try {
    unsigned long long size = 0;
    unsigned char head[font_check::kHeadBytes] = {};
    size_t head_size = 0;
    int error = 0;
    const FontFileError looked = peek(path, &size, head, &head_size, &error);
    if (looked != FontFileError::kNone) return failed(looked, error);
    if (size == 0) return failed(FontFileError::kEmpty);
    if (size > kMaxFontBytes) return failed(FontFileError::kTooLarge);
    // A 20 MiB file with an unknown start is refused here, while a 1 MiB one goes on and is left
    // for count_font_faces to judge.
    if (!font_check::known_signature(head, head_size) && size > kMaxUnknownBytes)
      return failed(FontFileError::kNotAFont);

    FontFile f;
    size_t got = 0;
    platform::FileRead read;
    if (access == FontFileAccess::kMap) {
      std::shared_ptr<const platform::MappedFile> mapped;
      read = platform::map_regular_file(path.c_str(), kMaxFontBytes, fault.status, fault.message,
                                        &mapped, &error);
      if (read == platform::FileRead::kOk) {
        // Size and pointer are taken before the move, which leaves `mapped` null. The keeper then
        // holds the mapping for as long as the borrowed pointer is used.
        got = mapped->size();
        f.bytes.borrowed = mapped->data();
        f.bytes.keeper = std::move(mapped);
      }
    } else {
      read = platform::read_regular_file(path.c_str(), kMaxFontBytes, &f.bytes.data, &got, &error);
    }
    switch (read) {
      case platform::FileRead::kOk:
        break;
      case platform::FileRead::kCannotOpen:
        return failed(open_error(path, error), error);
      case platform::FileRead::kTooLarge:
        return failed(FontFileError::kTooLarge);
      case platform::FileRead::kCannotRead:
        return failed(error == ENOMEM ? FontFileError::kNoMemory : FontFileError::kUnreadable,
                      error);
    }
    // Emptiness is tested again because the path was opened a second time, and the file may have
    // changed since peek. The size limit was likewise passed to the read itself, and the cast
    // below to 32 bits depends on it.
    if (got == 0) return failed(FontFileError::kEmpty);
    f.bytes.size = static_cast<uint32_t>(got);
    f.faces = count_font_faces(f.bytes.bytes(), got, shared.get());
    if (f.faces <= 0) {
      // FreeType knows no face of it: an OpenType file that says why, or
      // no font at all.
      const font_check::Verdict v = font_check::check_face(f.bytes.bytes(), got, 0);
      // The kind is asked before the verdict is used, since check_face also answers kSound for
      // kinds it does not look into. An OpenType file that is kSound yet has no countable face
      // ends as kDamaged.
      if (!font_check::opentype_kind(f.bytes.bytes(), got)) return failed(FontFileError::kNotAFont);
      return failed(v == font_check::Verdict::kCutShort ? FontFileError::kCutShort
                                                        : FontFileError::kDamaged);
    }
    return f;
  } catch (const std::bad_alloc&) {
    return failed(FontFileError::kNoMemory);
  }
}

FontFileError open_font_face(FontFile* file, long face, std::unique_ptr<FontRenderer>* renderer,
                             const std::shared_ptr<FontLibrary>& shared) {
  if (file->error != FontFileError::kNone) return file->error;
  // Unlike check_face, which takes a negative face as 0, this refuses it. With 3 faces, 0 to 2
  // pass.
  if (face < 0 || face >= file->faces) return FontFileError::kNoSuchFace;
  // Checked before the bytes are moved below: a refusal here leaves them in `file`, so another
  // face can still be tried.
  switch (font_check::check_face(file->bytes.bytes(), file->bytes.size, face)) {
    case font_check::Verdict::kSound:
      break;
    case font_check::Verdict::kCutShort:
      return FontFileError::kCutShort;
    case font_check::Verdict::kDamaged:
      return FontFileError::kDamaged;
  }
  try {
    auto next = std::make_unique<FontRenderer>(std::move(file->bytes), face, shared);
    // The new renderer replaces the caller's only once it has loaded, so a failed open keeps the
    // old one in use.
    if (!next->loaded()) return FontFileError::kDamaged;
    *renderer = std::move(next);
    return FontFileError::kNone;
  } catch (const std::bad_alloc&) {
    return FontFileError::kNoMemory;
  }
}

std::string faces_phrase(long count) {
  if (count <= 1) return "it holds only face 0";
  if (count == 2) return "it holds faces 0 and 1";
  return "it holds faces 0 to " + std::to_string(count - 1);
}

std::string font_file_problem(FontFileError error, int system_error, const std::string& name,
                              long face, long faces) {
  switch (error) {
    case FontFileError::kNone:
      return name;
    case FontFileError::kMissing:
      return "cannot read " + name + ": no such file";
    case FontFileError::kNotPermitted:
      return "cannot read " + name + ": permission denied";
    case FontFileError::kUnreadable:
      return "cannot read " + name + ": " +
             (system_error ? platform::error_words(system_error) : std::string("short read"));
    case FontFileError::kNotRegular:
      return name + " is not a font file (not a regular file)";
    case FontFileError::kEmpty:
      return name + " is not a font file (empty)";
    case FontFileError::kTooLarge:
      return name + " is not a font file (4 GiB or more)";
    case FontFileError::kNotAFont:
      return name + " is not a font file";
    case FontFileError::kCutShort:
      return name + " is cut short (its tables end past the end of the file)";
    case FontFileError::kDamaged:
      return name + " is damaged (it lacks the tables its glyphs are drawn from)";
    case FontFileError::kNoSuchFace:
      return name + " has no face " + std::to_string(face) + ": " + faces_phrase(faces);
    case FontFileError::kNoMemory:
      return "not enough memory to open " + name;
  }
  // The switch has no default, so a compiler can warn when a new error code lacks its sentence;
  // this line serves only values outside the enum.
  return name;
}
