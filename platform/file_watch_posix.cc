#include "platform/file_watch.h"

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {

// What counts as the file having changed: a write that ended, a file that
// arrived under its name (a rename over it, a new link), its attributes (a
// copy that keeps the time stamp touches them), and the file going away
// (the name then names nothing, or the next file).
constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ATTRIB |
                                   IN_DELETE | IN_MOVED_FROM;
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

FileWatch::FileWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FileWatch::~FileWatch() {
  if (fd_ >= 0) close(fd_);
}

bool FileWatch::follow(const std::string& path) {
  if (fd_ < 0) return false;
  if (path != path_) {
    if (folder_watch_ >= 0) inotify_rm_watch(fd_, folder_watch_);
    folder_watch_ = -1;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    path_ = path;
    folder_watch_ = inotify_add_watch(fd_, folder.c_str(), kFolderEvents | IN_ONLYDIR);
  }
  // The file itself, as it is now: after a rename over it, another inode.
  if (file_watch_ >= 0) inotify_rm_watch(fd_, file_watch_);
  file_watch_ = inotify_add_watch(fd_, path.c_str(), kFileEvents);
  return folder_watch_ >= 0 || file_watch_ >= 0;
}

bool FileWatch::take_notices() {
  if (fd_ < 0) return false;
  bool about_it = false;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: nothing more waiting
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      if (event.mask & IN_Q_OVERFLOW) {
        about_it = true;  // notices were lost: one of them may have been
      } else if (event.wd == file_watch_ && file_watch_ >= 0) {
        about_it = true;
      } else if (event.wd == folder_watch_ && event.len > 0 &&
                 std::strncmp(name, name_.c_str(), event.len) == 0 &&
                 std::strlen(name) == name_.size()) {
        about_it = true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
  return about_it;
}

}  // namespace platform
