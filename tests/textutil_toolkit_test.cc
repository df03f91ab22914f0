// utf8_to_utf16 against the window toolkit's own converter, which it must
// match unit for unit: the window converts typed and pasted text with the
// toolkit, the command line with textutil, and the two must draw the same
// characters for the same bytes, valid UTF-8 or not. This is the one test
// that links the toolkit beside textutil.
#include <gtest/gtest.h>

#include <FL/fl_utf8.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "test_helpers.h"
#include "textutil/text.h"

namespace {

using testing_helpers::hex;

// What the toolkit makes of `bytes`: its UTF-16 units up to the first zero.
std::u16string toolkit_utf16(const std::string& bytes) {
  const unsigned n = static_cast<unsigned>(bytes.size());
  std::vector<unsigned short> units(static_cast<size_t>(n) + 1, 0);
  if (n > 0) fl_utf8toUtf16(bytes.data(), n, units.data(), n + 1);
  std::u16string wide;
  for (unsigned short unit : units) {
    if (unit == 0) break;
    wide.push_back(static_cast<char16_t>(unit));
  }
  return wide;
}

// The first input of `inputs` on which the two converters differ, as hex;
// "" when they agree on all of them.
std::string first_difference(const std::vector<std::string>& inputs) {
  for (const std::string& s : inputs)
    if (utf8_to_utf16(s.data(), s.size()) != toolkit_utf16(s)) return hex(s);
  return std::string();
}

// Bytes where the rules of UTF-8 change: ASCII and its end, the edges of
// the continuation range, the Windows-1252 block, the leads that may only
// be followed by part of that range (E0, ED, F0, F4), leads that start no
// sequence (C0, C1, F5 and up), and zero.
constexpr unsigned char kEdgeBytes[] = {
    0x00, 0x01, 0x41, 0x7F, 0x80, 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x9F, 0xA0,
    0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
    0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

struct TrickyCase {
  const char* bytes;
  size_t length;
  const char* what;
};

#define CASE(s, what) \
  { s, sizeof(s) - 1, what }
constexpr TrickyCase kTrickyCases[] = {
    CASE("", "no text"),
    CASE("plain ASCII", "ASCII"),
    CASE("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "two, three and four bytes"),
    CASE("\xC0\xAF", "overlong slash"),
    CASE("\xC1\xBF", "overlong two-byte form"),
    CASE("\xE0\x80\xAF", "overlong three-byte form"),
    CASE("\xE0\x9F\xBF", "just below the three-byte range"),
    CASE("\xE0\xA0\x80", "the first three-byte character"),
    CASE("\xF0\x80\x80\xAF", "overlong four-byte form"),
    CASE("\xF0\x8F\xBF\xBF", "just below the four-byte range"),
    CASE("\xF0\x90\x80\x80", "U+10000"),
    CASE("\xF4\x8F\xBF\xBF", "U+10FFFF"),
    CASE("\xF4\x90\x80\x80", "past U+10FFFF"),
    CASE("\xF5\x80\x80\x80", "lead F5"),
    CASE("\xF8\x88\x80\x80\x80", "five-byte form"),
    CASE("\xFC\x84\x80\x80\x80\x80", "six-byte form"),
    CASE("\xED\xA0\x80", "high surrogate's form"),
    CASE("\xED\xBF\xBF", "low surrogate's form"),
    CASE("\xED\xA0\xBD\xED\xB8\x80", "a surrogate pair spelled as two forms"),
    CASE("\xED\x9F\xBF", "just below the surrogates"),
    CASE("\xEF\xBF\xBF", "U+FFFF"),
    CASE("\xEF\xBB\xBF"
         "BOM",
         "byte order mark"),
    CASE("\xC3", "two-byte lead at the end"),
    CASE("\xE2\x82", "three-byte sequence cut after two"),
    CASE("\xF0\x9F\x98", "four-byte sequence cut after three"),
    CASE("\xE2\x82z", "three-byte sequence broken by ASCII"),
    CASE("\xF0\x9F\x98\x41", "four-byte sequence broken at its end"),
    CASE("\xC3\xC3\xA9", "a lead before a whole sequence"),
    CASE("\x80\x81\x8D\x8F\x90\x9D", "continuation bytes alone, undefined in Windows-1252"),
    CASE("\x80\x82\x9C\x9F", "continuation bytes alone, defined in Windows-1252"),
    CASE("\xA0\xBF\xFF\xFE", "Latin-1 bytes alone"),
    CASE("ab\0cd", "a zero byte ends the text"),
    CASE("\xC0\x80", "modified UTF-8 zero"),
    CASE("\xE2\x82\xAC\x80\xE2", "a character, a stray byte, a cut lead"),
};
#undef CASE

class ToolkitTricky : public testing::TestWithParam<TrickyCase> {};

TEST_P(ToolkitTricky, SameUnits) {
  const std::string s(GetParam().bytes, GetParam().length);
  EXPECT_EQ(utf8_to_utf16(s.data(), s.size()), toolkit_utf16(s)) << GetParam().what;
}
INSTANTIATE_TEST_SUITE_P(Cases, ToolkitTricky, testing::ValuesIn(kTrickyCases));

TEST(ToolkitUtf16, EveryStringOfOneAndTwoBytes) {
  std::vector<std::string> inputs;
  for (unsigned a = 0; a < 256; ++a) {
    inputs.push_back(std::string(1, static_cast<char>(a)));
    for (unsigned b = 0; b < 256; ++b)
      inputs.push_back(std::string{static_cast<char>(a), static_cast<char>(b)});
  }
  EXPECT_EQ(first_difference(inputs), "");
}

// Every non-ASCII lead followed by every run of up to three edge bytes:
// each sequence whole, cut short and broken at each of its places.
TEST(ToolkitUtf16, EveryLeadBeforeEdgeBytes) {
  std::vector<std::string> inputs;
  for (unsigned lead = 0x80; lead < 0x100; ++lead) {
    for (unsigned char b1 : kEdgeBytes) {
      for (unsigned char b2 : kEdgeBytes) {
        std::string s{static_cast<char>(lead), static_cast<char>(b1), static_cast<char>(b2)};
        inputs.push_back(s);
        for (unsigned char b3 : kEdgeBytes) inputs.push_back(s + static_cast<char>(b3));
      }
    }
    EXPECT_EQ(first_difference(inputs), "") << "lead " << hex(std::string(1, char(lead)));
    inputs.clear();
  }
}

// Random byte strings, half of their bytes from the edges and half from
// anywhere, at lengths from 0 to 40; each seed is one reproducible batch.
class ToolkitRandom : public testing::TestWithParam<unsigned> {};

TEST_P(ToolkitRandom, SameUnits) {
  std::mt19937 rng(GetParam());
  std::uniform_int_distribution<int> length(0, 40), any(0, 255), coin(0, 1);
  std::uniform_int_distribution<size_t> edge(0, sizeof kEdgeBytes - 1);
  std::vector<std::string> inputs;
  for (int n = 0; n < 20000; ++n) {
    std::string s(static_cast<size_t>(length(rng)), '\0');
    for (char& c : s) c = static_cast<char>(coin(rng) ? kEdgeBytes[edge(rng)] : any(rng));
    inputs.push_back(std::move(s));
  }
  EXPECT_EQ(first_difference(inputs), "");
}
INSTANTIATE_TEST_SUITE_P(Seeds, ToolkitRandom, testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

}  // namespace
