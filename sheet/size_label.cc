#include "sheet/size_label.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Digits 0 to 9 in cells of 5 columns by 7 rows; bit 4 is the left column.
constexpr unsigned char kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
};
constexpr unsigned kScale = 2;  // each cell pixel shown as 2 x 2
constexpr unsigned kCellWidth = 5 * kScale;
constexpr unsigned kCellHeight = 7 * kScale;
constexpr unsigned kAdvance = kCellWidth + kScale;  // one blank column between digits
constexpr unsigned kMargin = 8;                     // on both sides of the numbers
// A light grey: it reads on the sheet background and cannot be taken for
// one of the guides' colours.
constexpr unsigned char kLabelColor[4] = {0xB0, 0xB0, 0xB0, 0xFF};

std::string digits_of(int size) { return std::to_string(size < 0 ? 0 : size); }

unsigned text_width(const std::string& digits) {
  return digits.empty() ? 0 : static_cast<unsigned>(digits.size()) * kAdvance - kScale;
}

}  // namespace

unsigned label_gutter_width(const std::vector<int>& sizes) {
  unsigned widest = 0;
  for (int size : sizes) widest = std::max(widest, text_width(digits_of(size)));
  return widest + 2 * kMargin;
}

void draw_size_label(unsigned char* rgba, unsigned width, unsigned gutter, unsigned band_top,
                     unsigned band_height, unsigned bottom, int size) {
  const std::string digits = digits_of(size);
  if (band_height == 0 || gutter < text_width(digits) + kMargin) return;
  const unsigned left = gutter - kMargin - text_width(digits);
  const long last_row = static_cast<long>(band_top) + std::min(bottom, band_height - 1);
  const long first_row = last_row + 1 - static_cast<long>(kCellHeight);
  for (size_t d = 0; d < digits.size(); ++d) {
    const unsigned char* cell = kDigits[digits[d] - '0'];
    for (unsigned cy = 0; cy < kCellHeight; ++cy) {
      const long y = first_row + static_cast<long>(cy);
      if (y < static_cast<long>(band_top)) continue;
      unsigned char* row = rgba + static_cast<size_t>(y) * width * 4;
      for (unsigned cx = 0; cx < kCellWidth; ++cx) {
        if (!(cell[cy / kScale] & (0x10 >> (cx / kScale)))) continue;
        const unsigned x = left + static_cast<unsigned>(d) * kAdvance + cx;
        std::memcpy(row + static_cast<size_t>(x) * 4, kLabelColor, 4);
      }
    }
  }
}

