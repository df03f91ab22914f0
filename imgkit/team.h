// Work split over a team of threads: the toolkit's fill of a large image and
// the engine's blend of a large glyph. On its own a program runs every such
// piece of work on the calling thread and links no thread library; a program
// that wants teams installs a runner (imgkit/team_openmp.h gives the OpenMP
// one, which the window installs). So glyphwick-sheet, which draws with one
// thread, does not load libgomp at all. The pixels are the same with any
// team size.
#pragma once

namespace imgkit_team {

/// One member's part of the work: member `member` of `members` (0-based).
using Work = void (*)(void* context, int member, int members);

struct Runner {
  /// The most threads a team may have now.
  int (*most)();
  /// Calls work(context, t, n) once for each member t of a team of n <=
  /// `team` threads, and returns when all have.
  void (*run)(int team, Work work, void* context);
};

/// Installs `runner` (a static object), or the calling thread alone with null.
void install(const Runner* runner);

/// The most threads a team may have: 1 with no runner installed.
int most();

/// Runs `work` on a team of at most `team` threads (the caller alone when no
/// runner is installed or team < 2).
void run(int team, Work work, void* context);

/// The contiguous share [*first, *end) of `count` items that member `member`
/// of `members` takes, as OpenMP's static schedule gives them.
void share_of(unsigned count, int member, int members, unsigned* first, unsigned* end);

}  // namespace imgkit_team
