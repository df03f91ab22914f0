// Writing a file that takes the place of what is at a path, in one step:
// the bytes go to a new file beside the target, which is renamed over it
// once it is whole, so that whoever opens the path sees the old file or
// the new one, never a part. A link at the path keeps pointing where it
// did (its target is replaced), a replaced file keeps its permissions, and
// a target that is no regular file is never replaced: a character device
// (/dev/null, a terminal, standard output) or a pipe with a reader is
// written in place, anything else is refused.
//
// Paths are UTF-8. Failures are false results with the errno; nothing
// throws and nothing is printed.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();  ///< abandons what was not committed
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  /// Opens the stream the bytes for `path` go to; false, with the errno in
  /// *error, when nothing can be written there. A pipe that no process
  /// reads is refused (ENXIO) rather than waited on, a folder (EISDIR) and
  /// a block device or socket (EPERM) too.
  bool begin(const std::string& path, int* error);

  /// The open stream (null before begin or after commit).
  std::FILE* stream() const { return file_; }

  /// True when the bytes go straight to the target (a device or a pipe).
  bool in_place() const { return in_place_; }

  /// Flushes and closes the stream, with `sync` flushes the file to the
  /// disk first, and puts the new file in the target's place. False, with
  /// the errno in *error, when any step fails: the target is then as it
  /// was (in place, it holds what was written) and no new file is left.
  bool commit(bool sync, int* error);

  /// Closes the stream and removes the new file.
  void abandon();

  /// The new file's name while it is written; "" in place.
  const std::string& temp_path() const { return temp_; }

 private:
  std::FILE* file_ = nullptr;
  std::string temp_, target_;
  bool in_place_ = false;
};

}  // namespace platform
