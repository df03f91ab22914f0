// Ways of rendering: their names, their colour words, and their FreeType
// flags.
#include "render/render_mode.h"

#include <algorithm>

#include "render/mode_flags.h"

namespace {

// Position is meaning here: find_name casts an index to the enum and the name functions cast back,
// so both lists must stay in the order of their enumerators. A new entry also needs the literal
// bounds in hinting_name and antialias_name raised.
constexpr const char* kHintingNames[] = {"full", "light", "auto", "none"};
constexpr const char* kAntialiasNames[] = {"gray", "mono", "lcd", "lcd-bgr", "lcd-v"};

// N is deduced from the array, so the loop follows the list's length. With ", " the hinting names
// give "full, light, auto, none".
template <size_t N>
std::string joined(const char* const (&names)[N], const char* sep) {
  std::string out;
  for (size_t i = 0; i < N; ++i) out += (i == 0 ? "" : sep) + std::string(names[i]);
  return out;
}

// Matching is exact and case-sensitive; *out is left untouched when no name matches.
template <size_t N, typename E>
bool find_name(const char* const (&names)[N], const std::string& name, E* out) {
  for (size_t i = 0; i < N; ++i) {
    if (name == names[i]) {
      *out = static_cast<E>(i);
      return true;
    }
  }
  return false;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const char* hinting_name(Hinting hinting) {
  const auto i = static_cast<size_t>(hinting);
  // The cast to size_t turns a negative value into a huge one, so this single test catches values
  // out of range on either side.
  return i < 4 ? kHintingNames[i] : "full";
}

const char* antialias_name(Antialias antialias) {
  const auto i = static_cast<size_t>(antialias);
  return i < 5 ? kAntialiasNames[i] : "gray";
}

std::string hinting_choices(const char* sep) {
  return joined(kHintingNames, sep);
}
std::string antialias_choices(const char* sep) {
  return joined(kAntialiasNames, sep);
}

bool parse_hinting(const std::string& name, Hinting* out) {
  return find_name(kHintingNames, name, out);
}

bool parse_antialias(const std::string& name, Antialias* out) {
  return find_name(kAntialiasNames, name, out);
}

// Takes exactly six or eight hex digits, without any prefix. Six digits are RGB and get an opaque
// alpha in the low byte: "FF8000" becomes 0xFF8000FF. *out is written only after every digit has
// been accepted.
bool parse_color(const std::string& text, uint32_t* out) {
  if (text.size() != 6 && text.size() != 8) return false;
  uint32_t v = 0;
  for (char c : text) {
    const int d = hex_digit(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *out = text.size() == 6 ? (v << 8) | 0xFF : v;
  return true;
}

// Fills the text from the right, four bits a step, so leading zeros stay and the result always has
// eight digits, which parse_color reads back to the same value.
std::string color_text(uint32_t color) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, color >>= 4) out[static_cast<size_t>(i)] = kDigits[color & 15];
  return out;
}

FT_Int32 outline_load_flags(const RenderMode& mode) {
  // The normal target is zero in FreeType, so it adds no bits to the flags returned below.
  FT_Int32 target = FT_LOAD_TARGET_NORMAL;
  switch (mode.antialias) {
    case Antialias::kGray:
      break;
    case Antialias::kMono:
      target = FT_LOAD_TARGET_MONO;
      break;
    case Antialias::kLcd:
    // Both subpixel orders load and render alike; only keep_mode_bitmap tells them apart.
    case Antialias::kLcdBgr:
      target = FT_LOAD_TARGET_LCD;
      break;
    case Antialias::kLcdV:
      target = FT_LOAD_TARGET_LCD_V;
      break;
  }
  switch (mode.hinting) {
    case Hinting::kFull:
      return FT_LOAD_NO_BITMAP | target;
    case Hinting::kLight:
      // The target chosen above is dropped here, so the flags no longer show an LCD mode, and
      // preset_box_pixels then leaves both counts as they are.
      return FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT;
    case Hinting::kAuto:
      return FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT | target;
    case Hinting::kNone:
      return FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING | target;
  }
  return FT_LOAD_NO_BITMAP;
}

FT_Render_Mode outline_render_mode(const RenderMode& mode) {
  switch (mode.antialias) {
    case Antialias::kGray:
      return FT_RENDER_MODE_NORMAL;
    case Antialias::kMono:
      return FT_RENDER_MODE_MONO;
    case Antialias::kLcd:
    case Antialias::kLcdBgr:
      return FT_RENDER_MODE_LCD;
    case Antialias::kLcdV:
      return FT_RENDER_MODE_LCD_V;
  }
  return FT_RENDER_MODE_NORMAL;
}

void preset_box_pixels(FT_Int32 flags, const FT_Bitmap& bitmap, uint32_t* width, uint32_t* rows) {
  *width = bitmap.width;
  *rows = bitmap.rows;
  const FT_Render_Mode target = FT_LOAD_TARGET_MODE(flags);
  // Rounds up so that a partly filled pixel still counts: 10 subpixels make (10 + 2) / 3 = 4
  // pixels, and 9 make 3.
  if (target == FT_RENDER_MODE_LCD) *width = (bitmap.width + 2) / 3;
  if (target == FT_RENDER_MODE_LCD_V) *rows = (bitmap.rows + 2) / 3;
}

bool keep_mode_bitmap(const FT_Bitmap& bm, Antialias antialias, std::vector<unsigned char>* out,
                      FT_Bitmap* kept) {
  // A negative pitch means rows stored bottom-up, which the row copies below do not handle.
  if (bm.buffer == nullptr || bm.width == 0 || bm.rows == 0 || bm.pitch <= 0) return false;
  const size_t pitch = static_cast<size_t>(bm.pitch);
  const size_t width = bm.width, rows = bm.rows;
  *kept = bm;
  kept->num_grays = 256;
  switch (bm.pixel_mode) {
    case FT_PIXEL_MODE_GRAY:
      // Rows are packed without FreeType's padding: at width 10 and pitch 12, ten bytes a row are
      // kept, and the new pitch is 10.
      out->resize(width * rows);
      for (size_t r = 0; r < rows; ++r) {
        std::copy(bm.buffer + r * pitch, bm.buffer + r * pitch + width, out->data() + r * width);
      }
      kept->pitch = static_cast<int>(width);
      break;
    case FT_PIXEL_MODE_MONO:
      out->resize(width * rows);
      for (size_t r = 0; r < rows; ++r) {
        const unsigned char* row = bm.buffer + r * pitch;
        // The leftmost pixel is the highest bit of its byte: x = 10 is read from byte 1, bit 5.
        for (size_t x = 0; x < width; ++x) {
          (*out)[r * width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        }
      }
      kept->pixel_mode = FT_PIXEL_MODE_GRAY;
      kept->pitch = static_cast<int>(width);
      break;
    case FT_PIXEL_MODE_LCD: {
      // Width counts subpixels here, so one that is not a multiple of three has no whole-pixel
      // reading.
      if (width % 3 != 0) return false;
      const bool reversed = antialias == Antialias::kLcdBgr;
      out->resize(width * rows);
      for (size_t r = 0; r < rows; ++r) {
        const unsigned char* row = bm.buffer + r * pitch;
        unsigned char* to = out->data() + r * width;
        if (!reversed) {
          std::copy(row, row + width, to);
          continue;
        }
        for (size_t x = 0; x < width; x += 3) {
          to[x] = row[x + 2];
          to[x + 1] = row[x + 1];
          to[x + 2] = row[x];
        }
      }
      // Only the width turns into pixels; the pitch stays in bytes, three for each pixel.
      kept->width = static_cast<unsigned int>(width / 3);
      kept->pitch = static_cast<int>(width);
      break;
    }
    case FT_PIXEL_MODE_LCD_V:
      if (rows % 3 != 0) return false;
      out->resize(width * rows);
      for (size_t r = 0; r < rows; ++r) {
        std::copy(bm.buffer + r * pitch, bm.buffer + r * pitch + width, out->data() + r * width);
      }
      // Pixel row r keeps its three channels in byte rows 3r to 3r + 2, so the pitch remains that
      // of a single byte row.
      kept->rows = static_cast<unsigned int>(rows / 3);
      kept->pitch = static_cast<int>(width);
      break;
    default:
      return false;
  }
  // Room past the last row for the blend's 16-byte reads of subpixel rows
  // (render/mode_blend.cc).
  out->resize(out->size() + 16, 0);
  // Set last because the resizes above may move the storage. The pointer holds only while *out is
  // neither resized nor destroyed.
  kept->buffer = out->data();
  return true;
}
