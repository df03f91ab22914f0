#include "textutil/unicode_blocks.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr UnicodeBlock kBlocks[] = {
#include "unicode_blocks.inc"
};

}  // namespace

const UnicodeBlock* unicode_blocks(size_t* count) {
  *count = std::size(kBlocks);
  return kBlocks;
}

const UnicodeBlock* unicode_block_of(uint32_t code) {
  // The first block that ends at or after `code`; it holds it unless the
  // code falls in the gap before it.
  const UnicodeBlock* end = std::end(kBlocks);
  const UnicodeBlock* b = std::lower_bound(
      std::begin(kBlocks), end, code,
      [](const UnicodeBlock& block, uint32_t c) { return block.last < c; });
  return b != end && b->first <= code ? b : nullptr;
}
