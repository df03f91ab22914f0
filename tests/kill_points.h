// Kill points for tests of saves: a binary linked with kill_points.cc and
// -Wl,--wrap=rename -Wl,--wrap=fsync counts every rename and fsync its code
// makes, and ends itself with SIGKILL right before or right after the call
// that brings the count to kill_points::at, so that a child process can be
// stopped at any one step of a save.
#pragma once

namespace kill_points {

/// Calls counted since the last reset().
int calls();
/// Counts from 0 again and ends the process at call `at` (0: never),
/// before it or after it.
void arm(int at, bool after);
/// Counts from 0 again and kills nowhere.
void reset();

}  // namespace kill_points
