// A model of the INI file format as the inifile module reads and rewrites
// it, for the inifile harness to check the module against: it works on the
// file's pieces as the module reads them (a line, or 511 bytes of a longer
// one) and says, from the bytes alone, what a read must deliver and what
// file a write or a batch of writes must leave.
//
// It needs nothing of the module but its header (the buffer size and the
// quoting modes), so that another test can take it as an oracle too.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "inifile/inifile.h"

namespace ini_model {

/// One line read: its place in the file and its text as a C string sees it
/// (up to a zero byte).
struct Piece {
  size_t start, end;
  std::string text;
};

/// The file cut into the pieces the module reads.
std::vector<Piece> pieces_of(const std::string& file);

/// copy_text into a buffer of `maxlen` bytes, terminator included.
std::string copy_text(const std::string& src, int maxlen, IniQuote option);

/// find_entry from the start of the file: the index of the piece that holds
/// the key, with its value as a buffer of `out_size` bytes receives it in
/// *value; -1 when the key is not in the section.
long find_entry(const std::vector<Piece>& pieces, const char* section, const char* key,
                std::string* value, int out_size);

/// The file after ini_write_text(section, key, value) on `old` (or on no
/// file, when !exists). A piece that starts with "[" and also has the key's
/// key part (only a key that begins with "[" can) is the key's line when
/// `key_first`, the end of the section otherwise; the reader takes it for
/// the end, so either is accepted.
std::string model_write(bool exists, const std::string& old, const char* section,
                        const char* key, const char* value, bool key_first = true);

/// One change of a batch.
struct Change {
  std::string section;  ///< "" also for a null section
  std::string key, value;
};

/// The file after ini_write_batch of `changes`: its writes one at a time, in
/// the order of where they land in the file as it was (for names and
/// values without line ends).
std::string model_batch(bool exists, const std::string& old, const std::vector<Change>& changes);

/// A key that survives the line syntax unchanged, so its value must read
/// back, cut only as documented.
bool plain_name(const std::string& key);
/// The same for a section name (null is the file's head).
bool plain_section(const char* section);
/// A written value reads back whole: it fits its line, and is quoted or has
/// no blanks at its ends.
bool reads_back_whole(const std::string& key, const std::string& value);

/// Section names and key parts that a file holds.
struct Names {
  std::vector<std::string> sections, keys;
};
Names names_of(const std::string& file);

}  // namespace ini_model
