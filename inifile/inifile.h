// INI file access: reads and changes single values of an INI file without
// ever holding the file in memory.
//
// Every call opens the file by name, works line by line with one fixed
// INI_BUFFERSIZE line buffer, and closes the file before it returns; nothing
// is cached between calls. Section and key names match without regard to
// ASCII letter case and must match in length. A change that cannot be made
// in place is written to a temporary copy (the file name with its last byte
// replaced by '~'), which then replaces the file in one step; on any failure
// the original file stays as it was. Texts are narrow byte strings; files are
// opened in binary mode, so line ends are the bytes that they are. Lines the
// module writes end in CR LF; lines it does not change are copied byte for
// byte. The module uses nothing else of Glyphwick's.
#pragma once

#include <cstdint>

enum { INI_BUFFERSIZE = 512 };

enum IniQuote { QUOTE_PLAIN = 0, QUOTE_ENQUOTE = 1, QUOTE_UNESCAPE = 2 };

/// Copies the value of Key in SectionName (null or "" for the keys before the
/// first section) into Out, or Fallback (null: "") when it is missing or the
/// file cannot be read. Returns the length left in Out; 0 without touching
/// Out when OutSize <= 0 or Key or Out is null.
int ini_read_text(const char* SectionName, const char* Key, const char* Fallback, char* Out,
                  int OutSize, const char* Filename);

/// The value of Key as a number (decimal, or hexadecimal with a 0x prefix);
/// Fallback when the key is missing, empty or Key is null.
int32_t ini_read_long(const char* SectionName, const char* Key, int32_t Fallback,
                      const char* Filename);

/// Sets Key in SectionName to Value, adding key or section when missing.
/// Returns 1 when the value is in the file, 0 when it could not be written
/// (the file is then unchanged). Filename, Key and Value must not be null.
int ini_write_text(const char* SectionName, const char* Key, const char* Value,
                   const char* Filename);

/// ini_write_text with Value written as signed decimal text.
int ini_write_long(const char* SectionName, const char* Key, int32_t Value, const char* Filename);
