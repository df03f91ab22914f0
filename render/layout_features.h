// The OpenType layout features of a face, read from its GSUB and GPOS
// tables as plain values: each feature's tag, the scripts whose language
// systems use it, and its name (the font's own name for a stylistic set or
// character variant, else the registered name of the tag).
//
// Read straight from the font bytes (a collection's face by its offset);
// nothing is shaped and no library is loaded. Tables that are cut short or
// point outside themselves give what could be read of them, never a fault.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct LayoutFeature {
  std::string tag;                   ///< "liga", "ss01"
  std::string name;                  ///< "Standard Ligatures"; "" for an unknown tag
  bool in_gsub = false;
  bool in_gpos = false;
  std::vector<std::string> scripts;  ///< script tags ("latn", "DFLT") that use it
};

/// The features of face `face` of the font bytes, sorted by tag, each once;
/// *scripts (may be null) receives every script tag of both tables.
std::vector<LayoutFeature> read_layout_features(const unsigned char* data, size_t size, long face,
                                                std::vector<std::string>* scripts = nullptr);

/// The name-table string `id` of face `face` (19: the font's sample text),
/// Windows Unicode first, in UTF-8; "" when the font has none.
std::string read_face_name(const unsigned char* data, size_t size, long face, unsigned id);

/// The registered name of a feature tag ("smcp": "Small Capitals"),
/// "Stylistic Set 3" for ss03 and "Character Variant 12" for cv12; "" when
/// the tag is not a registered one.
std::string registered_feature_name(const std::string& tag);
