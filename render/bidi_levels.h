// Bidirectional embedding levels of one line of text (through FriBidi), with
// the line split into its paragraphs and its explicit controls bounded first.
#pragma once

#include <cstdint>
#include <vector>

namespace bidi {

// The deepest level explicit embeddings, overrides and isolates may open.
constexpr int kMaxExplicitLevel = 125;

// The paragraph direction the levels are found in.
enum class Base { kFromText, kLeftToRight, kRightToLeft };

// The level of each code point of `cp` (rule L1 aside), as the
// bidirectional algorithm gives them. Each paragraph separator ends a
// paragraph of its own, whose direction (with kFromText) its first strong
// character gives. Out of memory inside FriBidi, every level is the
// paragraph's.
//
// FriBidi 1.0.8 reads and writes freed memory, and may crash, on two kinds
// of text: controls that nest past kMaxExplicitLevel (its overflow path),
// and isolates left open across a paragraph separator. Neither reaches it:
// it is given one paragraph at a time, and every control the algorithm
// finds overflowing is handed over as the type it then acts as.
std::vector<uint8_t> line_levels(const std::vector<uint32_t>& cp, Base base);

}  // namespace bidi
