#include "base/io_error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace zarn::base {
namespace {

TEST(JoinPath, AddsOneSlashAndKeepsBytes) {
  EXPECT_EQ("./zarn-driver.toml", join_path(".", "zarn-driver.toml"));
  EXPECT_EQ("proj/zarn-driver.toml", join_path("proj/", "zarn-driver.toml"));
  EXPECT_EQ("zarn-driver.toml", join_path("", "zarn-driver.toml"));
  EXPECT_EQ("/x", join_path("/", "x"));
  EXPECT_EQ("a\xff/b", join_path("a\xff", "b"));
}

TEST(OsErrorText, NamesDescriptionAndNumber) {
  EXPECT_EQ("No such file or directory (os error 2)", os_error_text(ENOENT));
  EXPECT_EQ("File exists (os error 17)", os_error_text(EEXIST));
}

}  // namespace
}  // namespace zarn::base
