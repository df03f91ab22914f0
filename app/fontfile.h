// Turning a drop into a path, as the window does it: the first line of the
// dropped text becomes a path (the file it names is then opened by
// open_font_file). The window and the drop harness share it, so both see
// the same rules.
#pragma once

#include <string>

/// The path named by the first line of dropped UTF-8 text: the text goes
/// through UTF-16 as the toolkit converts it, is cut at the first line feed,
/// and a file:// URI becomes a plain path; a plain path stays as it is.
std::string drop_text_to_path(const char* text);
