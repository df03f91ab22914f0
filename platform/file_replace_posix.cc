#include "platform/file_replace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

namespace {

// File names are at most NAME_MAX bytes; the hidden temporary name adds a
// dot and ".XXXXXX", so a long target name is shortened in it.
constexpr size_t kMaxTempStem = NAME_MAX - 8;

std::string temp_pattern(const std::string& target) {
  std::string folder = folder_of(target);
  if (folder.empty()) folder = ".";
  std::string stem = base_name(target);
  if (stem.size() > kMaxTempStem) stem.resize(kMaxTempStem);
  return join_path(folder, "." + stem + ".XXXXXX");
}

}  // namespace

FileReplacement::~FileReplacement() { abandon(); }

bool FileReplacement::begin(const std::string& path, int* error) {
  abandon();
  *error = 0;
  if (path.empty()) {
    *error = ENOENT;
    return false;
  }
  // Through a link, the file it names is the one written.
  target_ = path;
  char resolved[PATH_MAX];
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && realpath(path.c_str(), resolved))
    target_ = resolved;
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      *error = EISDIR;
      return false;
    }
    if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
      *error = EPERM;  // a block device, a socket: nothing to write a picture to
      return false;
    }
    // Without O_NONBLOCK, a pipe nobody reads would hold the writer forever;
    // with it, that pipe is refused (ENXIO) and any other opens at once.
    const int fd = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      *error = errno;
      return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file_ = fdopen(fd, "wb");
    if (!file_) {
      *error = errno;
      close(fd);
      return false;
    }
    in_place_ = true;
    return true;
  }
  std::string pattern = temp_pattern(target_);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    *error = errno;
    return false;
  }
  // mkstemp makes the file private: a replaced file keeps its own
  // permissions (and, where allowed, its owner), a new one gets the usual.
  if (exists) {
    fchmod(fd, st.st_mode & 07777);
    if (geteuid() == 0 && fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Kept by the one who writes it: no reason to fail the write.
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  file_ = fdopen(fd, "wb");
  if (!file_) {
    *error = errno;
    close(fd);
    unlink(name.data());
    return false;
  }
  temp_ = name.data();
  return true;
}

bool FileReplacement::commit(bool sync, int* error) {
  *error = 0;
  if (!file_) {
    *error = EBADF;
    return false;
  }
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  if (!ok) *error = errno ? errno : EIO;
  if (ok && sync && !in_place_ && fsync(fileno(file_)) != 0) {
    *error = errno;
    ok = false;
  }
  if (std::fclose(file_) != 0 && ok) {
    *error = errno;
    ok = false;
  }
  file_ = nullptr;
  if (ok && !in_place_ && std::rename(temp_.c_str(), target_.c_str()) != 0) {
    *error = errno;
    ok = false;
  }
  if (!ok && !temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  return ok;
}

void FileReplacement::abandon() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  in_place_ = false;
}

}  // namespace platform
