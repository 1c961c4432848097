#include "tool/cli/similar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarn::cli {
namespace {

TEST(JaroSimilarity, MatchesWorkedValues) {
  struct Case {
    std::string a;
    std::string b;
    double expected;
  };
  const Case cases[] = {
      {"", "", 1.0},
      {"abc", "", 0.0},
      {"", "abc", 0.0},
      {"build", "build", 1.0},
      {"abc", "xyz", 0.0},
      // Two characters out of order make one transposition.
      {"martha", "marhta", (1.0 + 1.0 + 5.0 / 6.0) / 3.0},
      // Matches only within half the longer length, less one: 'd' and 'x' are too far apart.
      {"dixon", "dicksonx", (4.0 / 5.0 + 4.0 / 8.0 + 1.0) / 3.0},
      {"instal", "install", (1.0 + 6.0 / 7.0 + 1.0) / 3.0},
      {"instal", "list", (3.0 / 6.0 + 3.0 / 4.0 + 1.0) / 3.0},
      {"instal", "disable", (4.0 / 6.0 + 4.0 / 7.0 + 1.0) / 3.0},
      // Three out-of-order characters count as one transposition (the whole-number half).
      {"abcxyz", "bcaxyz", (1.0 + 1.0 + 5.0 / 6.0) / 3.0},
      // Three characters: the match range is zero, so only equal positions match.
      {"abc", "bca", 0.0},
      // One character each: the match range is zero.
      {"a", "a", 1.0},
      {"a", "b", 0.0},
      // Compared by code point, not by byte.
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9", 1.0},
      {"\xc3\xa9", "\xc3\xa8", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_DOUBLE_EQ(c.expected, jaro_similarity(c.a, c.b));
  }
}

TEST(SimilarNames, KeepsThoseAboveThresholdInAscendingOrder) {
  const std::vector<std::string> subcommands = {"new",  "build",  "package", "install", "list",
                                                "logs", "enable", "disable", "help"};
  struct Case {
    std::string typed;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"biuld", {"build"}}, {"instal", {"disable", "list", "install"}}, {"remove", {}}, {"", {}},
      {"lsit", {"list"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(c.expected, similar_names(c.typed, subcommands));
  }
}

TEST(SimilarNames, EquallySimilarKeepCandidateOrder) {
  EXPECT_EQ((std::vector<std::string>{"abcx", "abcy"}), similar_names("abcz", {"abcx", "abcy"}));
  EXPECT_EQ((std::vector<std::string>{"abcy", "abcx"}), similar_names("abcz", {"abcy", "abcx"}));
}

}  // namespace
}  // namespace zarn::cli
