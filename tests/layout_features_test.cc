// The layout features of a face read from its bytes: the tags and names of
// a generated font and of DejaVu Sans against fontTools' reading, and files
// cut short at every length giving what could be read, never a fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/layout_features.h"
#include "test_helpers.h"

namespace {

using testing_helpers::fixture;
using testing_helpers::read_file;

// Keeps order and repeats, so comparing with the sorted list from fontTools also checks that the
// reader sorts its tags and gives each once.
std::vector<std::string> tags_of(const std::vector<LayoutFeature>& features) {
  std::vector<std::string> tags;
  for (const LayoutFeature& f : features) tags.push_back(f.tag);
  return tags;
}

// fontTools' list of the GSUB and GPOS feature tags of a font, sorted, each once.
std::vector<std::string> fonttools_tags(const std::string& path) {
  // The set drops tags found in both tables, and a table the font lacks is skipped. The path sits
  // in single quotes, so it must not contain one.
  const std::string cmd =
      "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; f=TTFont(sys.argv[1]); "
      "print(','.join(sorted({r.FeatureTag for t in ('GSUB','GPOS') if t in f "
      "for r in f[t].table.FeatureList.FeatureRecord})))\" '" + path + "'";
  std::string out;
  // If the command cannot run or prints nothing, the list comes back empty and the comparison
  // fails for a font that has features.
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  std::vector<std::string> tags;
  size_t start = 0;
  while (start < out.size()) {
    // Splits at commas and at the newline print adds: "liga,ss01\n" gives pieces at 0 to 4 and 5
    // to 9. A lone newline, from a font without features, gives no tag.
    size_t end = out.find_first_of(",\n", start);
    if (end == std::string::npos) end = out.size();
    if (end > start) tags.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return tags;
}

TEST(LayoutFeatures, TagsAsFontToolsReadsThem) {
  for (const std::string& path : {fixture("manyfeatures.ttf"), std::string(testing_helpers::ttf_font())}) {
    const std::vector<unsigned char> bytes = read_file(path);
    std::vector<std::string> scripts;
    const std::vector<LayoutFeature> features =
        read_layout_features(bytes.data(), bytes.size(), 0, &scripts);
    EXPECT_EQ(tags_of(features), fonttools_tags(path)) << path;
    EXPECT_FALSE(scripts.empty()) << path;
  }
}

TEST(LayoutFeatures, NamesFromTheFontAndTheRegistry) {
  const std::vector<unsigned char> bytes = read_file(fixture("manyfeatures.ttf"));
  const std::vector<LayoutFeature> features = read_layout_features(bytes.data(), bytes.size(), 0);
  // Must stop the test on a mismatch, since the lines below index the first two entries.
  ASSERT_EQ(features.size(), 500u);
  EXPECT_EQ(features[0].tag, "ss01");
  EXPECT_EQ(features[0].name, "Rounded Forms");
  EXPECT_TRUE(features[0].in_gsub);
  EXPECT_FALSE(features[0].in_gpos);
  EXPECT_EQ(features[1].tag, "z000");
  // A tag with neither a name in the font nor a registered one keeps an empty name.
  EXPECT_EQ(features[1].name, "");
  const struct {
    const char* tag;
    const char* name;
  } names[] = {{"liga", "Standard Ligatures"}, {"smcp", "Small Capitals"},
               {"ss07", "Stylistic Set 7"},    {"cv12", "Character Variant 12"},
               {"ss21", ""},                   {"cv00", ""},
               {"xyz1", ""}};
  // Numbered tags lose their leading zero, as in ss07, while ss21 and cv00 fall outside the named
  // ranges and give nothing.
  for (const auto& n : names) EXPECT_EQ(registered_feature_name(n.tag), n.name) << n.tag;
}

TEST(LayoutFeatures, CutFilesReadWhatTheyHold) {
  const std::vector<unsigned char> bytes = read_file(fixture("manyfeatures.ttf"));
  for (size_t n = 0; n < bytes.size(); n += 37) {
    // A copy of exactly n bytes, so that a read past the cut leaves the allocation, where a memory
    // checker can notice it. Lengths go 0, 37, 74 and so on.
    const std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + long(n));
    const std::vector<LayoutFeature> f = read_layout_features(cut.data(), cut.size(), 0);
    // How many features survive depends on the cut, so only the whole font's count bounds it; the
    // main check is that the call returns.
    EXPECT_LE(f.size(), 500u) << n;
  }
  // Asking for index 1 in this file, or passing no bytes at all, must give an empty list.
  EXPECT_TRUE(read_layout_features(bytes.data(), bytes.size(), 1).empty());
  EXPECT_TRUE(read_layout_features(nullptr, 0, 0).empty());
  EXPECT_EQ(read_face_name(bytes.data(), bytes.size(), 0, 1), "Glyphwick Many Features");
  // A name the font does not hold reads as an empty string.
  EXPECT_EQ(read_face_name(bytes.data(), bytes.size(), 0, 19), "");
}

}  // namespace
