// What Glyphwick asks of the operating system, and nothing else: the system
// language and locale, the settings folder and the file-system calls the
// settings store needs, opening a font file by its UTF-8 path, and turning
// dropped text into a path. One source file per platform answers
// (platform_posix.cc here), with nothing but the C library, so that the
// command line links no window system; what only the window needs of the
// desktop (its icon, X errors, large selections, the font of its own text)
// is platform/window/window_system.h.
//
// Paths are UTF-8 everywhere; this layer turns them into what the system's
// file calls need. Failures are false, null or empty results; nothing throws
// and nothing is printed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {

/// Separator between folder and file names in a path.
extern const char kPathSeparator;

/// `folder` + separator + `name`.
std::string join_path(const std::string& folder, const std::string& name);

/// Primary language of the user's system as a language-id low byte: 0x04
/// Chinese, 0x11 Japanese, 0x12 Korean; another value for anything else.
unsigned system_primary_language();

/// The primary language id of a POSIX locale name such as "ja_JP.UTF-8"
/// (its part before "_", "." or "@"); 0 for null or a language not known.
unsigned primary_language_of_locale(const char* locale_name);

/// The POSIX locale name for a start-up table name: "zh_CN.UTF-8",
/// "ja_JP.UTF-8", "ko_KR.UTF-8"; "C" and any other name stay as they are.
const char* posix_locale_name(const char* table_locale_name);

/// Sets the process locale for all categories from one of the locale names
/// of the start-up table ("Chinese_China.936", "Japanese_Japan.932",
/// "Korean_Korea.949", "C"), translated for this system; typed and pasted
/// UTF-8 text keeps working whatever the outcome. The result is not reported.
void set_process_locale(const char* table_locale_name);

/// The local application-data folder (created when missing), or "" when
/// there is none.
std::string local_appdata_folder();

/// The folder for what can be made again (created when missing):
/// LOCALAPPDATA when it is set, as local_appdata_folder takes it, else
/// XDG_CACHE_HOME, else ~/.cache; "" when there is none.
std::string local_cache_folder();

/// Anything exists under this name.
bool path_exists(const char* path);

/// Creates one folder level (mode 0700 on POSIX).
bool make_directory(const char* path);

/// The name is missing, or names a regular file (not a folder, device or pipe).
bool is_regular_file_or_missing(const char* path);

/// Opens a regular file for reading in byte mode; null for anything else.
std::FILE* open_file_for_reading(const char* utf8_path);

/// How reading a whole file ended.
enum class FileRead { kOk, kCannotOpen, kTooLarge, kCannotRead };

/// Reads the whole regular file at the UTF-8 path (the rule of
/// open_file_for_reading) in one allocation of its size, left uninitialised
/// until the read fills it: a font file of megabytes is written once, and
/// the caller can hand the buffer on without a copy. A file longer than
/// `max_size` is refused before anything is allocated. On failure `data` is
/// empty, `size` 0 and `error` the system's errno (0 when there was none).
FileRead read_regular_file(const char* utf8_path, size_t max_size,
                           std::unique_ptr<unsigned char[]>* data, size_t* size, int* error);

/// A whole regular file mapped read-only into memory: its pages are read
/// from the system's cache only when touched, so a font collection of
/// megabytes costs nothing for the tables a job never reads. The view lives
/// as long as the last shared_ptr that holds it.
///
/// A file shortened while mapped leaves pages that cannot be read, and a
/// font parser that checked the file when it opened it trusts every byte
/// from then on, so there is no going on: touching such a page writes the
/// mapping's message to standard error and ends the process at once with
/// its status (a program that must never end this way reads instead).
class MappedFile {
 public:
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  /// The file's bytes (null for an empty file).
  const unsigned char* data() const { return data_; }
  /// The file's length when it was mapped.
  size_t size() const { return size_; }

 private:
  friend FileRead map_regular_file(const char*, size_t, int, const std::string&,
                                   std::shared_ptr<const MappedFile>*, int*);
  MappedFile() = default;
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
  int slot_ = -1;                          // the mapping's place in the fault table; -1 when read
  std::unique_ptr<unsigned char[]> read_;  // the bytes, where they were read instead of mapped
};

/// Maps the whole regular file at the UTF-8 path (the rule of
/// open_file_for_reading) read-only; a file longer than `max_size` is
/// refused. `fault_status` and `fault_message` (one line, cut at 511 bytes)
/// are what ends the process should the file be shortened under it. Falls
/// back to read_regular_file's one allocation where the system cannot map
/// it or too many files are mapped already. On failure `file` is empty and
/// `error` the system's errno (0 when there was none).
FileRead map_regular_file(const char* utf8_path, size_t max_size, int fault_status,
                          const std::string& fault_message,
                          std::shared_ptr<const MappedFile>* file, int* error);

/// Lets a write past the process's file-size limit fail with an error that
/// the writer reports, instead of the signal that would end the process.
void ignore_file_size_signal();

/// Creates (or empties) a file for writing in byte mode; null on failure.
std::FILE* create_file_for_writing(const char* utf8_path);

/// Opens a new, empty file for writing beside `target`: in its folder (the
/// current one for a bare name), under a hidden name made unique from the
/// target's, created exclusively so that nothing already there is opened,
/// with the permissions a plain create would give. Its name goes to
/// *temp_path; null, with the errno in *error, when it cannot be made.
std::FILE* create_file_beside(const std::string& target, std::string* temp_path, int* error);

/// Flushes what the system holds of an open file to the disk; false, with
/// the errno in *error, when that fails.
bool sync_file(std::FILE* file, int* error);

/// Renames `from` over `to` in one step (both in one folder): whoever opens
/// `to` sees the old file or the new one. False, with the errno in *error.
bool replace_file(const std::string& from, const std::string& to, int* error);

/// Creates the folder and every missing folder above it, each with the
/// permissions a plain create gives a folder; true when the path names a
/// folder afterwards.
bool make_directories(const std::string& path);

/// What the path names now (following links): true when something is there,
/// with whether it is a regular file in *is_regular; false, with the errno
/// of the look-up in *error, when nothing can be found under it.
bool look_up_path(const char* utf8_path, bool* is_regular, int* error);

/// Turns the first line of dropped text into a path: a file:// URI loses its
/// scheme and an optional "localhost" host, is percent-decoded and loses a
/// trailing CR; any other text comes back unchanged.
std::string drop_line_to_path(const std::string& line);

/// What the system knows of a file's current content: equal stamps mean the
/// file was neither rewritten in place nor replaced by another one.
struct FileStamp {
  bool exists = false;
  long long size = 0;
  long long modified_ns = 0;  ///< last modification, nanoseconds since the epoch
  /// Last change of the file's state (its permissions too), nanoseconds:
  /// a file made readable again without a new write differs here only.
  long long changed_ns = 0;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileStamp& other) const {
    return exists == other.exists && size == other.size &&
           modified_ns == other.modified_ns && changed_ns == other.changed_ns &&
           device == other.device && inode == other.inode;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

/// The stamp of the file a path names now (following links); `exists` is
/// false when there is none.
FileStamp file_stamp(const char* utf8_path);

/// Why the file at `utf8_path` cannot be read, in a few words that follow
/// its name: "does not exist", "is a folder", "permission denied", ...
std::string unreadable_reason(const char* utf8_path);

/// Puts `size` bytes under `utf8_path` in one step, flushed to the disk,
/// through a FileReplacement (platform/file_replace.h): a link keeps its
/// target, a replaced file its permissions, and a device or pipe at the
/// path is written in place, never replaced. On failure the old file stays
/// as it was, no new one is left, and `error` (when not null) holds the
/// errno.
bool write_file_replacing(const char* utf8_path, const void* bytes, size_t size, int* error);

/// The system's words for an errno value, lower-case so that they continue
/// a sentence ("permission denied").
std::string error_words(int error);

/// The last part of a path ("a/b/c.ttf" -> "c.ttf").
std::string base_name(const std::string& path);

/// The folder part of a path ("a/b/c.ttf" -> "a/b"), "" when it has none.
std::string folder_of(const std::string& path);

/// The path names a folder (following links).
bool is_folder(const char* utf8_path);

/// The folder that holds the user's own fonts when it exists, else the
/// system's font folder, else "".
std::string user_font_folder();

}  // namespace platform
