// Which of the two places of the user's text holds the newer one.
//
// A save writes the whole text to "glyphwick.txt" first and then, in the
// settings file, its first 374 bytes ("usertexts", which older builds read)
// together with a record of the whole text ("textcheck": its length and
// checksum, and the checksum of the cut). A process that dies between the two
// files, or a disk that takes the one and not the other, leaves them
// disagreeing; the record tells which is the newer:
//  - the text file is the text whose cut the settings file holds: it;
//  - the cut is the one a save of this kind wrote (its checksum is the
//    record's) but the text file is another text: the text file is newer (the
//    save stopped between the two files);
//  - the cut is not the record's: a build that writes only "usertexts" saved
//    since, and the cut is its whole text;
//  - without a record (a settings file of a build that keeps none), the
//    text file when it was modified after the settings file, else the cut.
// A text file that exists but cannot be taken (unreadable, too large, holding
// a NUL, or a newer text that lost to a cut) is reported, so that it is kept
// aside instead of being replaced by what the window makes of the cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace text_store {

/// The longest whole text read back: nothing longer is a text a person typed.
constexpr size_t kMaxWholeTextBytes = size_t{64} << 20;

/// The checksum of the record (64-bit FNV-1a).
uint64_t checksum(const char* bytes, size_t size);

/// The record of a whole text and its cut as the settings file keeps it:
/// "LENGTH-SUM-CUTSUM", decimal and two hex numbers of 16 and 8 digits.
std::string record_of(const std::string& whole, const std::string& cut);

/// A record read back; `valid` false for anything that is not one.
struct Record {
  bool valid = false;
  uint64_t length = 0;
  uint64_t sum = 0;
  uint32_t cut_sum = 0;
};
Record parse_record(const char* text);

/// How reading the text file went.
enum class WholeRead {
  kMissing,   ///< nothing under the name
  kRead,      ///< read whole, in `whole`
  kUnusable,  ///< something is there that cannot be read as a text
};

/// What the two places hold, as read.
struct Stored {
  std::string cut;         ///< "usertexts" decoded; empty for none
  Record record;           ///< "textcheck"
  WholeRead whole_read = WholeRead::kMissing;
  std::string whole;       ///< the text file, when kRead
  std::string unusable;    ///< why the text file is unusable, when kUnusable
  /// The text file was modified after the settings file: what tells the
  /// newer apart when the settings file has no record (a build without it
  /// wrote the file, or nothing was saved with one yet).
  bool whole_newer = false;
};

/// The outcome: the text to show, and what is to become of the text file.
struct Choice {
  bool has_text = false;
  std::string text;
  /// The text file holds something that is neither the text chosen nor an
  /// older text a save of this kind knew of: it is to be kept aside before
  /// a save replaces it.
  bool keep_whole_aside = false;
  /// Why, in words that follow the file's name ("cannot be read: ...").
  std::string why;
};
Choice choose(const Stored& stored);

/// The first 374 bytes of `text`, cut at a whole UTF-8 character: the part
/// the settings file holds.
std::string cut_of(const std::string& text);

}  // namespace text_store
