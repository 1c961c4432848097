/*
 * Checks join_path's single-slash rule, the empty left part, the root path, and that a byte
 * outside UTF-8 passes through unchanged.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace zarn::base {
namespace {

TEST(JoinPath, AddsOneSlashAndKeepsBytes) {
  EXPECT_EQ("./zarn-driver.toml", join_path(".", "zarn-driver.toml"));
  EXPECT_EQ("proj/zarn-driver.toml", join_path("proj/", "zarn-driver.toml"));
  EXPECT_EQ("zarn-driver.toml", join_path("", "zarn-driver.toml"));
  // The root already ends in '/', so no second slash is added.
  EXPECT_EQ("/x", join_path("/", "x"));
  EXPECT_EQ("a\xff/b", join_path("a\xff", "b"));
}

}  // namespace
}  // namespace zarn::base
