#include "render/bidi_levels.h"

#include <fribidi.h>

#include <algorithm>

static_assert(bidi::kMaxExplicitLevel == FRIBIDI_BIDI_MAX_EXPLICIT_LEVEL,
              "the bound is FriBidi's own");

namespace bidi {

namespace {

bool opens_isolate(FriBidiCharType t) {
  return t == FRIBIDI_TYPE_LRI || t == FRIBIDI_TYPE_RLI || t == FRIBIDI_TYPE_FSI;
}

bool opens_embedding(FriBidiCharType t) {
  return t == FRIBIDI_TYPE_LRE || t == FRIBIDI_TYPE_RLE || t == FRIBIDI_TYPE_LRO ||
         t == FRIBIDI_TYPE_RLO;
}

int least_odd_above(int level) { return (level + 1) | 1; }
int least_even_above(int level) { return (level + 2) & ~1; }

// Rules P2 and P3: the direction of the first strong character that no
// isolate encloses; 0 without one.
int paragraph_level(const FriBidiCharType* types, size_t n) {
  size_t isolates = 0;
  for (size_t i = 0; i < n; ++i) {
    const FriBidiCharType t = types[i];
    if (opens_isolate(t)) {
      ++isolates;
    } else if (t == FRIBIDI_TYPE_PDI) {
      if (isolates > 0) --isolates;
    } else if (isolates == 0) {
      if (t == FRIBIDI_TYPE_LTR) return 0;
      if (t == FRIBIDI_TYPE_RTL || t == FRIBIDI_TYPE_AL) return 1;
    }
  }
  return 0;
}

// Rules X1 to X8 on the types of one paragraph, from `base_level`: every
// control they find overflowing is given the type it acts as. An embedding
// or override that cannot be pushed, and the PDF that closes it, become BN
// (removed by X9, as the rules ignore them); an isolate that cannot be
// pushed, and its PDI, become ON (the neutrals they then are). A PDF inside
// an overflowing isolate is ignored by the rules, so it becomes BN too.
// An FSI is counted at the higher of the two levels it could open, so that
// no text nests deeper for FriBidi than it does here.
void neutralise_overflow(FriBidiCharType* types, size_t n, int base_level) {
  struct Entry {
    int level;
    bool isolate;
  };
  std::vector<Entry> stack;
  stack.reserve(static_cast<size_t>(kMaxExplicitLevel) + 2);
  stack.push_back(Entry{base_level, false});
  size_t overflow_isolates = 0, overflow_embeddings = 0, valid_isolates = 0;
  for (size_t i = 0; i < n; ++i) {
    FriBidiCharType& t = types[i];
    const int level = stack.back().level;
    if (opens_embedding(t) || opens_isolate(t)) {
      const bool isolate = opens_isolate(t);
      int next;
      if (t == FRIBIDI_TYPE_FSI) {
        next = std::max(least_odd_above(level), least_even_above(level));
      } else if (t == FRIBIDI_TYPE_RLE || t == FRIBIDI_TYPE_RLO || t == FRIBIDI_TYPE_RLI) {
        next = least_odd_above(level);
      } else {
        next = least_even_above(level);
      }
      if (next <= kMaxExplicitLevel && overflow_isolates == 0 && overflow_embeddings == 0) {
        if (isolate) ++valid_isolates;
        stack.push_back(Entry{next, isolate});
      } else if (isolate) {
        ++overflow_isolates;
        t = FRIBIDI_TYPE_ON;
      } else {
        if (overflow_isolates == 0) ++overflow_embeddings;
        t = FRIBIDI_TYPE_BN;
      }
    } else if (t == FRIBIDI_TYPE_PDI) {
      if (overflow_isolates > 0) {
        --overflow_isolates;
        t = FRIBIDI_TYPE_ON;
      } else if (valid_isolates > 0) {
        overflow_embeddings = 0;
        while (!stack.back().isolate) stack.pop_back();
        stack.pop_back();
        --valid_isolates;
      }
    } else if (t == FRIBIDI_TYPE_PDF) {
      if (overflow_isolates > 0) {
        t = FRIBIDI_TYPE_BN;
      } else if (overflow_embeddings > 0) {
        --overflow_embeddings;
        t = FRIBIDI_TYPE_BN;
      } else if (!stack.back().isolate && stack.size() >= 2) {
        stack.pop_back();
      }
    }
  }
}

// One paragraph, without the separator that ends it. Returns its level.
int paragraph_levels(const FriBidiChar* chars, FriBidiCharType* types, size_t n, Base base,
                     FriBidiLevel* levels) {
  const int base_level = base == Base::kLeftToRight   ? 0
                         : base == Base::kRightToLeft ? 1
                                                      : paragraph_level(types, n);
  if (n == 0) return base_level;
  neutralise_overflow(types, n, base_level);
  std::vector<FriBidiBracketType> brackets(n);
  const FriBidiStrIndex len = static_cast<FriBidiStrIndex>(n);
  fribidi_get_bracket_types(chars, len, types, brackets.data());
  // FriBidi is told the level found here, so that it starts where the
  // bound above started.
  FriBidiParType dir = base_level ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  if (fribidi_get_par_embedding_levels_ex(types, brackets.data(), len, &dir, levels) == 0) {
    std::fill(levels, levels + n, static_cast<FriBidiLevel>(base_level));
  }
  return base_level;
}

}  // namespace

std::vector<uint8_t> line_levels(const std::vector<uint32_t>& cp, Base base) {
  const size_t n = cp.size();
  std::vector<uint8_t> out(n, 0);
  if (n == 0) return out;
  std::vector<FriBidiChar> chars(cp.begin(), cp.end());
  std::vector<FriBidiCharType> types(n);
  std::vector<FriBidiLevel> levels(n, 0);
  fribidi_get_bidi_types(chars.data(), static_cast<FriBidiStrIndex>(n), types.data());
  // A separator takes its paragraph's level (rule L1). It is not handed to
  // FriBidi: one that follows an isolate left open is among the texts that
  // make it read freed memory.
  for (size_t start = 0; start <= n;) {
    size_t end = start;
    while (end < n && types[end] != FRIBIDI_TYPE_BS) ++end;
    const int level = paragraph_levels(chars.data() + start, types.data() + start, end - start,
                                       base, levels.data() + start);
    if (end < n) levels[end] = static_cast<FriBidiLevel>(level);
    start = end + 1;
  }
  std::copy(levels.begin(), levels.end(), out.begin());
  return out;
}

}  // namespace bidi
