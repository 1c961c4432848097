#include "tool/cli/run.h"

#include <gtest/gtest.h>

#include <string>

namespace zarn::cli {
namespace {

TEST(ProgramName, IsTheLastComponentWhenValidUtf8) {
  struct Case {
    const char* argv0;
    std::string expected;
  };
  const Case cases[] = {
      {"zarn-driver", "zarn-driver"},
      {"/usr/bin/zarn-driver", "zarn-driver"},
      {"./zd", "zd"},
      {"bin/zd/", "zd"},
      {"bin/zd/.", "zd"},
      {"tools//zd", "zd"},
      {"/opt/\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      // No usable last component, or not UTF-8: the tool's own name.
      {nullptr, "zarn-driver"},
      {"", "zarn-driver"},
      {"/", "zarn-driver"},
      {".", "zarn-driver"},
      {"bin/..", "zarn-driver"},
      {"/opt/z\xff", "zarn-driver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv0 == nullptr ? "(null)" : c.argv0);
    EXPECT_EQ(c.expected, program_name(c.argv0));
  }
}

}  // namespace
}  // namespace zarn::cli
