/*
 * Hands work to the runner held in one shared atomic pointer, or without one calls it directly as
 * member 0 of 1.
 */
#include "imgkit/team.h"

#include <atomic>

namespace imgkit_team {

namespace {
std::atomic<const Runner*> installed{nullptr};
}  // namespace

void install(const Runner* runner) { installed.store(runner, std::memory_order_release); }

int most() {
  const Runner* r = installed.load(std::memory_order_acquire);
  return r == nullptr ? 1 : r->most();
}

void run(int team, Work work, void* context) {
  const Runner* r = installed.load(std::memory_order_acquire);
  if (r == nullptr || team < 2) {
    work(context, 0, 1);
    return;
  }
  r->run(team, work, context);
}

void share_of(unsigned count, int member, int members, unsigned* first, unsigned* end) {
  const unsigned n = static_cast<unsigned>(members), t = static_cast<unsigned>(member);
  // The first `extra` members take one item more: 10 items over 4 members give [0, 3), [3, 6), [6,
  // 8) and [8, 10).
  const unsigned share = count / n, extra = count % n;
  *first = t * share + (t < extra ? t : extra);
  *end = *first + share + (t < extra ? 1 : 0);
}

}  // namespace imgkit_team
