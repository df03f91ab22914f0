// What saving the settings needs of the file system beyond platform.h: the
// process's own number and whether another number is still a running
// process (files that carry one are left by a process that is either still
// at work or dead), the names in a folder, new files that never replace
// anything, and a replacing write whose temporary file carries the process
// number, so that one left by a killed save can be told from one in use.
//
// Paths are UTF-8. Failures are false results with the errno where asked;
// nothing throws and nothing is printed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

/// This process's number.
long process_id();

/// Some process has this number now (one of another user's included).
bool process_exists(long pid);

/// The names in a folder, "." and ".." left out; empty when it cannot be read.
std::vector<std::string> folder_entries(const std::string& folder);

/// Removes the file (not a folder); false when it could not be.
bool remove_file(const std::string& path);

/// Creates `path` exclusively (nothing already there is opened or
/// followed) holding `size` bytes, flushed to the disk; on failure no file
/// is left and `error` holds the errno.
bool write_new_file(const std::string& path, const void* bytes, size_t size, int* error);

/// Renames `from` to `to` in one folder unless something is at `to`; false,
/// with the errno in *error (EEXIST when `to` is taken).
bool rename_without_replacing(const std::string& from, const std::string& to, int* error);

/// write_file_replacing, with the temporary file named ".NAME.PID.XXXXXX"
/// beside the target: the name of a file left by a killed save tells whose
/// it was.
bool write_file_replacing_tagged(const char* utf8_path, const void* bytes, size_t size,
                                 int* error);

/// The process number in the name of a temporary file of
/// write_file_replacing_tagged for `target_name`, or 0 when `entry` is no
/// such name.
long tagged_temp_owner(const std::string& entry, const std::string& target_name);

/// Seconds since the file at the path was last modified (not following a
/// link); -1 when there is none.
long long seconds_since_modified(const std::string& path);

}  // namespace platform
