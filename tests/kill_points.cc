/*
 * Each wrapper raises the shared count, then checks it on both sides of the real call. After
 * arm(2, true) the second call, be it rename or fsync, takes effect, but the process dies before
 * its caller sees the result.
 */
#include "kill_points.h"

#include <signal.h>

namespace {
int count = 0;
int kill_at = 0;
bool kill_after = false;

void maybe_die(bool after) {
  if (kill_at > 0 && count == kill_at && after == kill_after) raise(SIGKILL);
}
}  // namespace

namespace kill_points {
int calls() { return count; }
void arm(int at, bool after) {
  count = 0;
  kill_at = at;
  kill_after = after;
}
void reset() { arm(0, false); }
}  // namespace kill_points

extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __real_fsync(int fd);

extern "C" int __wrap_rename(const char* from, const char* to) {
  ++count;
  maybe_die(false);
  const int r = __real_rename(from, to);
  maybe_die(true);
  return r;
}

extern "C" int __wrap_fsync(int fd) {
  ++count;
  maybe_die(false);
  const int r = __real_fsync(fd);
  maybe_die(true);
  return r;
}
