/*
 * Adapts OpenMP parallel regions to the two function pointers of a Runner.
 */
#include "imgkit/team_openmp.h"

#include <omp.h>

namespace imgkit_team {

namespace {

int openmp_most() { return omp_get_max_threads(); }

void openmp_run(int team, Work work, void* context) {
#pragma omp parallel num_threads(team)
  // The size is asked inside the region, since OpenMP may grant fewer threads than `team`.
  work(context, omp_get_thread_num(), omp_get_num_threads());
}

const Runner kOpenmp = {openmp_most, openmp_run};

}  // namespace

const Runner* openmp_runner() { return &kOpenmp; }

}  // namespace imgkit_team
