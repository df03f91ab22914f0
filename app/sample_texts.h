// The texts of the proofing panel's Texts menu: the font's own sample text
// (name ID 19) when it has one, the proofing words every type designer
// knows, kerning strings, and an alphabet or pangram for each script the
// face covers whole.
#pragma once

#include <string>
#include <vector>

class FontRenderer;

struct SampleText {
  std::string label;  ///< the menu's words for it
  std::string text;   ///< UTF-8, lines cut at '\n'
};

/// The samples for `font`, whose own sample text is `own` ("" for none):
/// the fixed ones first, then those of the scripts whose every character
/// the face maps.
std::vector<SampleText> sample_texts(const FontRenderer& font, const std::string& own);
