// Text as the window, the settings and the command line handle it: cutting
// into lines, UTF-8 to UTF-16 and back the way the toolkit converts typed
// text, and the limits of one UTF-8 character.
//
// UTF-8 texts are byte strings that need not be valid: every function takes
// any bytes and says what it does with those that are not UTF-8. Nothing here
// throws but std::bad_alloc.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

/// Pieces of `text` cut at `delimiter`; empty pieces are kept, except an
/// empty last one ("a\n\nb" gives a, "", b; "a\n" gives a; "" gives none).
std::vector<std::string> split_text(const std::string& text, char delimiter);

/// Pieces of UTF-16 `text` cut at `delimiter`; every piece is kept, the
/// empty last one included ("" gives one empty piece).
std::vector<std::u16string> split_utf16(const std::u16string& text, char16_t delimiter);

/// UTF-8 to UTF-16 unit for unit as the window's toolkit converts typed text:
/// a byte that starts no valid sequence (a stray continuation byte, an
/// overlong form, a value past U+10FFFF, a sequence cut short) becomes one
/// character (0x80..0x9F through Windows-1252, others as Latin-1); the
/// three-byte form of a surrogate gives that code; characters above U+FFFF
/// become surrogate pairs. The result ends before the first zero character.
std::u16string utf8_to_utf16(const char* text, size_t length);

/// UTF-16 to UTF-8: surrogate pairs are joined; a lone surrogate becomes
/// U+FFFD. The result ends before the first zero character.
std::string utf16_to_utf8(const std::u16string& text);

/// Length of the well-formed UTF-8 sequence at text[i] (i < text.size()),
/// or 0 when the byte there starts none (a stray continuation byte, an
/// overlong form, a surrogate, a value past U+10FFFF, or a sequence cut
/// short).
size_t utf8_sequence_length(const std::string& text, size_t i);

/// Length of the longest prefix of text[0..length) that ends on a character
/// boundary, at most `limit` bytes: a cut never leaves the lead bytes of a
/// UTF-8 sequence without their continuation bytes. Bytes that are not UTF-8
/// are cut at `limit`.
size_t whole_character_prefix(const char* text, size_t length, size_t limit);
