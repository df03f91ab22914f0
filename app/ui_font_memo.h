// The window's own font, remembered between starts. Choosing it asks
// Fontconfig to load its configuration and sort every installed font by
// closeness and coverage (platform::ui_font_choice), a sixth of the time from
// exec to a mapped window; the answer only changes when the fonts do. So the
// choice is kept in the cache folder (platform::local_cache_folder) with the
// stamp of the font file that won and the question it answered, and taken
// from there while that file is unchanged; any other file, question or a
// damaged record asks again.
//
// Display-free; paths are UTF-8. Failures to read or write the record change
// nothing but the speed.
#pragma once

#include <string>

#include "platform/window/window_system.h"

/// The family remembered in `folder` for `preferred` and `language_id`, or
/// "" when there is no valid record (none, another question, a font file
/// that changed or went away, a damaged record).
std::string remembered_ui_font(const std::string& folder, const char* preferred,
                               unsigned language_id);

/// Records `choice` as the answer for `preferred` and `language_id` in
/// `folder` (which must exist), replacing the record in one step. A choice
/// without a family or file is not recorded.
void remember_ui_font(const std::string& folder, const char* preferred, unsigned language_id,
                      const platform::UiFontChoice& choice);

/// The record's file name in that folder.
extern const char kUiFontMemoName[];
