// Text made safe to hand on: valid UTF-8 for the window's toolkit, whose
// text fields read past the end of a character cut short, and bounded
// excerpts of names for messages, which a name of megabytes would
// otherwise fill (or make too long for the window system to draw).
#pragma once

#include <cstddef>
#include <string>

/// `length` bytes of `text` as valid UTF-8: a character cut short at the
/// end is dropped, and every other byte that starts no well-formed
/// sequence becomes U+FFFD. Zero bytes stay.
std::string valid_utf8(const char* text, size_t length);

/// True when all `length` bytes are well-formed UTF-8 (the common case,
/// which then needs no copy).
bool is_valid_utf8(const char* text, size_t length);

/// At most `max_characters` characters of `text` (made valid first), with
/// "..." in place of the rest when it is longer.
std::string bounded_text(const std::string& text, size_t max_characters = 60);

/// The last component of `path`, bounded as above, for a message.
std::string message_name(const std::string& path);
