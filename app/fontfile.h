// Turning a drop into font bytes, as the window does it: the first line of
// the dropped text becomes a path, and the file it names is read whole. The
// window and the drop harness share these, so both see the same rules.
#pragma once

#include <string>
#include <vector>

/// The path named by the first line of dropped UTF-8 text: the text goes
/// through UTF-16 as the toolkit converts it, is cut at the first line feed,
/// and a file:// URI becomes a plain path; a plain path stays as it is.
std::string drop_text_to_path(const char* text);

/// Reads the whole regular file at `path` into `bytes`; false for anything
/// that cannot be read completely (missing, a folder, empty, longer than a
/// 32-bit length, or a short read). FreeType must never see bytes that did
/// not come from the file.
bool read_font_file(const std::string& path, std::vector<unsigned char>* bytes);
