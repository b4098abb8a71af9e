#include "platform/win32/AsciiCase.h"

#include <gtest/gtest.h>

namespace {

struct Pair {
  const char* a;
  const char* b;
  bool same;
};

void PrintTo(const Pair& p, std::ostream* os) { *os << '"' << p.a << "\" \"" << p.b << '"'; }

class Folding : public ::testing::TestWithParam<Pair> {};

// Only a to z fold: the bytes of other scripts, and the signs that sit between the
// capitals and the small letters, are compared as they stand.
TEST_P(Folding, OnlyLettersAToZFold) {
  EXPECT_EQ(SameFolded(GetParam().a, GetParam().b), GetParam().same);
  EXPECT_EQ(SameFolded(GetParam().b, GetParam().a), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(Cases, Folding,
                         ::testing::Values(Pair{"Tarnova.TNV", "tarnova.tnv", true}, Pair{"", "", true},
                                           Pair{"a", "ab", false}, Pair{"[", "{", false}, Pair{"_", "\x7f", false},
                                           Pair{"@", "`", false}, Pair{"caf\xc3\xa9", "CAF\xc3\xa9", true},
                                           Pair{"\xc9t\xe9", "\xe9T\xc9", false}, Pair{"\xc3\xa9", "\xc3\x89", false}));

TEST(Folding, PrefixesAndCapitals) {
  EXPECT_TRUE(StartsFolded("Journaux/tnv.txt", "JOURNAUX/"));
  EXPECT_FALSE(StartsFolded("Jour", "JOURNAUX/"));
  EXPECT_TRUE(StartsFolded("x", ""));
  EXPECT_EQ(AsciiUpperText("abz_{\xe9}AZ"), "ABZ_{\xe9}AZ");
  EXPECT_EQ(AsciiLower('Z'), 'z');
  EXPECT_EQ(AsciiLower('['), '[');
}

}  // namespace
