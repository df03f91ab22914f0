// The window's watch on its font file: the main loop is woken by the
// system's notice that the file was written or replaced
// (platform/file_watch.h) and calls back at once. The window's look at the
// file's stamp every fifth of a second stays as the fallback for a file
// system that sends no notices.
#pragma once

#include <functional>
#include <string>

#include "platform/file_watch.h"

class FontWatch {
 public:
  /// `changed` runs in the main loop after a notice about the watched file.
  explicit FontWatch(std::function<void()> changed);
  ~FontWatch();
  FontWatch(const FontWatch&) = delete;
  FontWatch& operator=(const FontWatch&) = delete;

  /// Watches `path` ("" for nothing); for the path already watched, only
  /// when `again` (after a reload, the name may now be another file).
  void follow(const std::string& path, bool again = false);

 private:
  static void readable_cb(int fd, void* data);

  platform::FileWatch watch_;
  std::function<void()> changed_;
  std::string path_;
  bool listening_ = false;
};
