// The blocks of the Unicode Character Database (Blocks.txt, read when the
// program is built): each a named range of code points, in ascending order,
// none overlapping. Characters outside every block (unassigned ranges)
// belong to none.
#pragma once

#include <cstddef>
#include <cstdint>

struct UnicodeBlock {
  uint32_t first;    ///< its first code point
  uint32_t last;     ///< its last code point, included
  const char* name;  ///< "Basic Latin", "CJK Unified Ideographs"
};

/// The blocks in ascending order, and how many there are.
const UnicodeBlock* unicode_blocks(size_t* count);

/// The block `code` belongs to; null when it belongs to none.
const UnicodeBlock* unicode_block_of(uint32_t code);
