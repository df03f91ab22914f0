// Comparison and printing of the plain boxes (TextRect, GuideBox), so that a
// test can EXPECT_EQ two boxes and read both in the failure message. Both
// types live in the global namespace, and so do these, where the lookup of
// the test macros finds them.
#pragma once

#include <ostream>

#include "render/text_types.h"
#include "sheet/guides.h"

inline bool operator==(const TextRect& a, const TextRect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
inline bool operator!=(const TextRect& a, const TextRect& b) { return !(a == b); }
inline std::ostream& operator<<(std::ostream& os, const TextRect& r) {
  return os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

inline bool operator==(const GuideBox& a, const GuideBox& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
inline bool operator!=(const GuideBox& a, const GuideBox& b) { return !(a == b); }
inline std::ostream& operator<<(std::ostream& os, const GuideBox& g) {
  return os << "{" << g.x << ", " << g.y << ", " << g.w << ", " << g.h << "}";
}
