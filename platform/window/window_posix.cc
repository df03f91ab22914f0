// The window's font and icon on a POSIX desktop: Fontconfig answers which
// installed font covers the user's text, and FLTK's own icon call attaches
// the icon (X11 turns it into the window's _NET_WM_ICON property).
#include "platform/window/window_system.h"

#include <fontconfig/fontconfig.h>

#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

namespace platform {

namespace {

// What the text field must be able to show whatever the user's language:
// Latin, the Chinese, Japanese and Korean scripts, Cyrillic and Greek.
constexpr FcChar32 kCoverageSample[] = {
    'A', 'g', 0x00E4, 0x0416, 0x03A9,  // Latin, Cyrillic, Greek
    0x6F22, 0x5B57,                    // Han
    0x304B, 0x30AB,                    // Hiragana, Katakana
    0xD55C, 0xAD6D,                    // Hangul
};

const char* fontconfig_language(unsigned language_id) {
  switch (language_id & 0xFF) {
    case 0x04: return "zh-cn";
    case 0x11: return "ja";
    case 0x12: return "ko";
    default: return nullptr;
  }
}

}  // namespace

std::string ui_font_family(const char* preferred, unsigned language_id) {
  return ui_font_choice(preferred, language_id).family;
}

UiFontChoice ui_font_choice(const char* preferred, unsigned language_id) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return UiFontChoice();
  UiFontChoice best;
  FcPattern* pattern = FcPatternCreate();
  if (pattern) {
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(preferred && *preferred ? preferred : "sans-serif"));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    if (const char* lang = fontconfig_language(language_id))
      FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    // Fonts in order of closeness to the request; the first that covers the
    // most of the sample wins, so the preferred font wins whenever it covers.
    if (FcFontSet* fonts = FcFontSort(config, pattern, FcFalse, nullptr, &result)) {
      size_t best_count = 0;
      for (int i = 0; i < fonts->nfont; ++i) {
        FcCharSet* charset = nullptr;
        FcChar8* family = nullptr;
        FcChar8* file = nullptr;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
            FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch)
          continue;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) file = nullptr;
        size_t count = 0;
        for (FcChar32 c : kCoverageSample) count += FcCharSetHasChar(charset, c) ? 1 : 0;
        if (count > best_count) {
          best_count = count;
          best.family = reinterpret_cast<const char*>(family);
          best.file = file ? reinterpret_cast<const char*>(file) : "";
          if (count == sizeof kCoverageSample / sizeof kCoverageSample[0]) break;
        }
      }
      FcFontSetDestroy(fonts);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return best;
}

// ---------------------------------------------------------------------------
// The window icon

void attach_window_icon(Fl_Window* window, const std::vector<unsigned char>& rgba64,
                        const std::vector<unsigned char>& rgba16) {
  if (!window) return;
  // Fl_Window::icons copies the images it is given, so these may end with
  // this call.
  Fl_RGB_Image big_image(rgba64.data(), 64, 64, 4);
  Fl_RGB_Image small_image(rgba16.data(), 16, 16, 4);
  const Fl_RGB_Image* images[2];
  int count = 0;
  if (rgba64.size() == 64 * 64 * 4) images[count++] = &big_image;
  if (rgba16.size() == 16 * 16 * 4) images[count++] = &small_image;
  if (count > 0) window->icons(images, count);
}

}  // namespace platform
