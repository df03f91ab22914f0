// Text helpers: cutting into lines, UTF-8 to UTF-16 and back, and the
// limits of one UTF-8 character.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "textutil/text.h"

namespace {

// ---------------------------------------------------------------------------
// split_text and split_utf16

struct SplitCase {
  const char* text;
  std::vector<std::string> pieces;
};

class SplitTextTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextTest, Pieces) {
  EXPECT_EQ(split_text(GetParam().text, '\n'), GetParam().pieces);
}

const SplitCase kSplitTextCases[] = {
    {"a\n\nb", {"a", "", "b"}},  // an empty line in the middle is kept
    {"a\n", {"a"}},              // a trailing newline adds no line
    {"\n", {""}},                // a lone newline is one empty line
    {"", {}},                    // no text, no lines
    {"abc", {"abc"}},            // no delimiter
    {"\n\nx", {"", "", "x"}},    // leading empty lines are kept
    {"a\n\n", {"a", ""}},        // only the very last empty piece goes
};
INSTANTIATE_TEST_SUITE_P(Cases, SplitTextTest, testing::ValuesIn(kSplitTextCases));

struct SplitWideCase {
  const char16_t* text;
  std::vector<std::u16string> pieces;
};

class SplitUtf16Test : public testing::TestWithParam<SplitWideCase> {};

TEST_P(SplitUtf16Test, Pieces) {
  EXPECT_EQ(split_utf16(GetParam().text, u'\n'), GetParam().pieces);
}

const SplitWideCase kSplitUtf16Cases[] = {
    {u"", {u""}},                     // an empty text is one empty piece
    {u"/f.ttf\n", {u"/f.ttf", u""}},  // the empty last piece is kept
    {u"/a.ttf\n/b.ttf", {u"/a.ttf", u"/b.ttf"}},
    {u"\n", {u"", u""}},
};
INSTANTIATE_TEST_SUITE_P(Cases, SplitUtf16Test, testing::ValuesIn(kSplitUtf16Cases));

// ---------------------------------------------------------------------------
// UTF-8 to UTF-16 and back

struct Utf16Case {
  const char* utf8;
  std::u16string utf16;
};

class Utf8ToUtf16Test : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf8ToUtf16Test, Converts) {
  const char* s = GetParam().utf8;
  EXPECT_EQ(utf8_to_utf16(s, std::strlen(s)), GetParam().utf16);
}

const Utf16Case kUtf8ToUtf16Cases[] = {
    {"Ab", u"Ab"},
    {"\xC3\xA9", u"\u00E9"},                    // two-byte sequence
    {"\xE2\x82\xAC", u"\u20AC"},                // three-byte sequence
    {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},      // above U+FFFF: a surrogate pair
    {"a\x80z", u"a\u20ACz"},                    // stray 0x80: Windows-1252 euro sign
    {"\x93q\x94", u"\u201Cq\u201D"},            // 0x93, 0x94: Windows-1252 quotes
    {"\x9F", u"\u0178"},                        // 0x9F: Windows-1252 Y with diaeresis
    {"caf\xE9", u"caf\u00E9"},                  // a lone Latin-1 byte stays itself
    {"\xC3", u"\u00C3"},                        // a cut sequence: its byte as Latin-1
    {"\xD0\x9F\xE3\x83\x95", u"\u041F\u30D5"},  // Cyrillic and Japanese
};
INSTANTIATE_TEST_SUITE_P(Cases, Utf8ToUtf16Test, testing::ValuesIn(kUtf8ToUtf16Cases));

TEST(Utf8ToUtf16, StopsAtTheGivenLength) {
  EXPECT_EQ(utf8_to_utf16("abcdef", 3), u"abc");
  EXPECT_EQ(utf8_to_utf16("", 0), u"");
  EXPECT_EQ(utf8_to_utf16(nullptr, 4), u"");
}

struct Utf8Case {
  std::u16string utf16;
  const char* utf8;
};

class Utf16ToUtf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf16ToUtf8Test, Converts) {
  EXPECT_EQ(utf16_to_utf8(GetParam().utf16), GetParam().utf8);
}

const Utf8Case kUtf16ToUtf8Cases[] = {
    {u"/tmp/a.ttf", "/tmp/a.ttf"},
    {u"\u00E9", "\xC3\xA9"},                    // the last two-byte character
    {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},  // the edge between two and three bytes
    {u"\uFFFF", "\xEF\xBF\xBF"},
    {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},  // a pair joins into one character
    {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},  // the highest character
    {u"a\xD83Dz", "a\xEF\xBF\xBDz"},        // a lone high half: U+FFFD
    {u"\xDE00", "\xEF\xBF\xBD"},            // a lone low half: U+FFFD
    {std::u16string(u"ab\0cd", 5), "ab"},   // a zero ends the text
};
INSTANTIATE_TEST_SUITE_P(Cases, Utf16ToUtf8Test, testing::ValuesIn(kUtf16ToUtf8Cases));

TEST(Utf16ToUtf8, RoundTripsValidText) {
  const char* texts[] = {
      "/home/\xD0\xA8\xD1\x80\xD0\xB8\xD1\x84\xD1\x82\xD1\x8B/"
      "\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xB3\xE3\x83\x88/f.ttf",
      "\xF0\x9F\x98\x80 x \xC2\xA0"};
  for (const char* t : texts) EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(t, std::strlen(t))), t);
}

// ---------------------------------------------------------------------------
// One UTF-8 character

struct SequenceCase {
  const char* name;
  std::string text;
  size_t at;
  size_t length;  // what utf8_sequence_length answers
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class SequenceLengthTest : public testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceLengthTest, Length) {
  EXPECT_EQ(utf8_sequence_length(GetParam().text, GetParam().at), GetParam().length);
}

const SequenceCase kSequenceCases[] = {
    {"Ascii", "a", 0, 1},
    {"TwoBytes", "\xC3\xA9", 0, 2},
    {"ThreeBytes", "x\xE2\x82\xAC", 1, 3},
    {"FourBytes", "\xF0\x9F\x98\x80", 0, 4},
    {"HighestCharacter", "\xF4\x8F\xBF\xBF", 0, 4},
    {"StrayContinuation", "\x80", 0, 0},
    {"OverlongTwoBytes", "\xC0\xAF", 0, 0},      // C0 and C1 start no sequence
    {"OverlongThreeBytes", "\xE0\x9F\xBF", 0, 0},  // below U+0800
    {"OverlongFourBytes", "\xF0\x8F\xBF\xBF", 0, 0},  // below U+10000
    {"Surrogate", "\xED\xA0\x80", 0, 0},       // U+D800
    {"LastBeforeSurrogates", "\xED\x9F\xBF", 0, 3},  // U+D7FF
    {"PastTheLastCharacter", "\xF4\x90\x80\x80", 0, 0},  // U+110000
    {"NoLeadByteF5", "\xF5\x80\x80\x80", 0, 0},
    {"CutShort", "\xE2\x82", 0, 0},
    {"BadContinuation", "\xE2\x28\xA1", 0, 0},
    {"LastContinuationBad", "\xF0\x9F\x98\x41", 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, SequenceLengthTest, testing::ValuesIn(kSequenceCases),
                         [](const testing::TestParamInfo<SequenceCase>& i) {
                           return std::string(i.param.name);
                         });

struct PrefixCase {
  const char* name;
  std::string text;
  size_t limit;
  size_t prefix;  // what whole_character_prefix answers
};

void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.name; }

class WholeCharacterPrefixTest : public testing::TestWithParam<PrefixCase> {};

TEST_P(WholeCharacterPrefixTest, Cut) {
  const std::string& t = GetParam().text;
  EXPECT_EQ(whole_character_prefix(t.data(), t.size(), GetParam().limit), GetParam().prefix);
}

const PrefixCase kPrefixCases[] = {
    {"ShortTextWhole", "abc", 5, 3},
    {"ExactlyTheLimit", "abc", 3, 3},
    {"AsciiCutAtTheLimit", "abcdef", 4, 4},
    {"BeforeTwoByteChar", "ab\xC3\xA9", 3, 2},    // the lead byte goes too
    {"AfterTwoByteChar", "\xC3\xA9z", 2, 2},
    {"InsideThreeBytes", "a\xE2\x82\xAC", 3, 1},
    {"InsideFourBytes", "\xF0\x9F\x98\x80!", 3, 0},
    {"AfterFourBytes", "\xF0\x9F\x98\x80!", 4, 4},
    {"OnlyContinuations", "\x80\x80\x80\x80\x80\x80", 5, 5},  // not UTF-8: at the limit
    {"ZeroLimit", "abc", 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, WholeCharacterPrefixTest, testing::ValuesIn(kPrefixCases),
                         [](const testing::TestParamInfo<PrefixCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
