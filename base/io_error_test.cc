/*
 * Checks os_error_text's layout for two errno values, with the C library's descriptions.
 */
#include "base/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zarn::base {
namespace {

TEST(OsErrorText, NamesDescriptionAndNumber) {
  EXPECT_EQ("No such file or directory (os error 2)", os_error_text(ENOENT));
  EXPECT_EQ("File exists (os error 17)", os_error_text(EEXIST));
}

}  // namespace
}  // namespace zarn::base
