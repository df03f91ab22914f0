#include "app/window_box.h"

#include <algorithm>

namespace {

// One side: the length kept to [least, room] (least wins when room is
// smaller), the start moved into [from, from + room - length]. Wide
// arithmetic, since a file's values reach the ends of int.
void fit_side(int saved_start, int saved_length, int from, int room, int least, int* start,
              int* length) {
  const long long len = std::min<long long>(std::max(saved_length, least), std::max(room, least));
  const long long last = static_cast<long long>(from) + room - len;  // the furthest start
  *length = static_cast<int>(len);
  *start = static_cast<int>(std::max<long long>(from, std::min<long long>(saved_start, last)));
}

}  // namespace

WindowBox fit_window_box(const WindowBox& saved, const WindowBox& area, int min_w, int min_h) {
  WindowBox box{};
  fit_side(saved.x, saved.w, area.x, area.w, min_w, &box.x, &box.w);
  fit_side(saved.y, saved.h, area.y, area.h, min_h, &box.y, &box.h);
  return box;
}
