// Base64 codec for the user's text in the settings file.
//
// The encoder is standard base64 (RFC 4648 section 4: standard alphabet, "="
// padding, no line breaks). The decoder is lenient: it skips every byte that
// is not an alphabet character, "=" included, never stops before the
// terminating zero, and never writes more than its capacity.
//
// Ownership: the encoder's text is allocated with new[] and released by the
// caller with delete[].
#pragma once

/// Encodes `length` bytes into a new zero-terminated text stored in *out.
/// Returns its size including the terminator, 4 * ceil(length / 3) + 1; on a
/// failed allocation *out stays null.
int base64_encode(const unsigned char* source, int length, char** out);

/// Decodes the alphabet characters of zero-terminated `text` into `dest`.
/// Returns the number of bytes written, 0 to `capacity`; no terminator.
int base64_decode(const char* text, unsigned char* dest, int capacity);
