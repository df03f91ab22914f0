// glyphwick-sheet --compare: one text drawn with two fonts (or two builds of
// one), the pixels that differ marked, counted per line and told as the
// exit status (0 none beyond the tolerance, 1 some), so that a font's CI
// can fail on a visible change. The comparison itself is the sheet
// module's (sheet/compare.h); this is its command line.
#pragma once

#include <cstdio>
#include <string>

#include "cli/options.h"

struct Comparison;

namespace sheet_cli {

/// One --metrics line for line `index` of the comparison (no line end).
std::string compare_metrics_json(const Comparison& c, size_t index);

/// Runs a comparison (o.compare set) with the streams of run().
int run_compare(const Options& o, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace sheet_cli
