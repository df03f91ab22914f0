// The window module's parts that need no display: the start-up table of
// locale and interface font by system language, InitLocale reading the
// language from the environment, and reading a font file.
#include <gtest/gtest.h>


#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/fontfile.h"
#include "app/startup.h"
#include "render/FontRenderer.h"
#include "test_helpers.h"

namespace {

// ---------------------------------------------------------------------------
// Start-up table

struct LanguageCase {
  unsigned id;
  const char* locale;
  const char* font;
};

class StartupNamesTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(StartupNamesTest, PicksThePair) {
  StartupNames names = startup_names_for_language(GetParam().id);
  EXPECT_STREQ(names.locale, GetParam().locale);
  EXPECT_STREQ(names.ui_font, GetParam().font);
}

const LanguageCase kLanguageCases[] = {
    {0x04, "Chinese_China.936", "Microsoft YaHei"},
    {0x0804, "Chinese_China.936", "Microsoft YaHei"},  // Chinese (Simplified)
    {0x0404, "Chinese_China.936", "Microsoft YaHei"},  // Chinese (Traditional)
    {0x0411, "Japanese_Japan.932", "Meiryo"},
    {0x0412, "Korean_Korea.949", "Malgun Gothic"},
    {0x0409, "C", "Tahoma"},                           // English
    {0x0407, "C", "Tahoma"},                           // German
    {0x0000, "C", "Tahoma"},                           // unknown
    {0x1104, "Chinese_China.936", "Microsoft YaHei"},  // only the low byte counts
};
INSTANTIATE_TEST_SUITE_P(Cases, StartupNamesTest, testing::ValuesIn(kLanguageCases));

}  // namespace

namespace {

// InitLocale reads the system language from the environment here; the
// names it picks and the locale it sets follow the table.
class InitLocaleTest : public testing::Test {
 protected:
  // The tests set LANG; whatever they set is undone with the rest.
  void SetUp() override {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) env.set(name, nullptr);
    saved_locale = std::setlocale(LC_ALL, nullptr);
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_locale.c_str()); }

  testing_helpers::ScopedEnv env;
  std::string saved_locale;
};

TEST_F(InitLocaleTest, JapaneseSystemPicksMeiryo) {
  setenv("LANG", "ja_JP.UTF-8", 1);
  InitLocale();
  EXPECT_STREQ(startup_names().ui_font, "Meiryo");
  EXPECT_STREQ(startup_names().locale, "Japanese_Japan.932");
}

TEST_F(InitLocaleTest, GermanSystemPicksTahomaAndTheCLocale) {
  setenv("LANG", "de_DE.UTF-8", 1);
  std::setlocale(LC_ALL, "C.UTF-8");
  InitLocale();
  EXPECT_STREQ(startup_names().ui_font, "Tahoma");
  EXPECT_STREQ(startup_names().locale, "C");
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

}  // namespace
