// Being told at once that a file was rewritten or replaced, through one
// descriptor a main loop can wait on: the window reloads its font as soon as
// a font editor has written it, instead of at the next look at its stamp
// (which stays as the fallback where no notice comes: another kind of file
// system, a system without the notices).
//
// The file is watched by name in its folder (a write closed, a file moved or
// linked in under that name, a change of its attributes) and as itself (a
// write closed through another name of it). Not thread-safe; one file at a
// time. Paths are UTF-8.
#pragma once

#include <string>

namespace platform {

class FileWatch {
 public:
  FileWatch();
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  /// Watches `path` (and no longer what was watched before); false when
  /// the system gives no notices for it. Called again for the same path,
  /// it watches the file that now has that name.
  bool follow(const std::string& path);
  /// The descriptor that becomes readable when notices are waiting; -1
  /// when there is none (the system has no notices, or out of descriptors).
  int descriptor() const { return fd_; }
  /// Reads every waiting notice without blocking; true when one of them
  /// was about the watched file.
  bool take_notices();

 private:
  int fd_ = -1;
  int folder_watch_ = -1;
  int file_watch_ = -1;
  std::string path_, name_;
};

}  // namespace platform
