// The OpenMP team runner (imgkit/team.h), in a library of its own so that
// only the programs that install it link libgomp.
#pragma once

#include "imgkit/team.h"

namespace imgkit_team {

/// Teams of OpenMP threads: at most omp_get_max_threads() members.
const Runner* openmp_runner();

}  // namespace imgkit_team
