#include "tool/service/list_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarn::service {
namespace {

TEST(WriteDriverList, StopsAtTheFirstLineThatCannotBeWritten) {
  const auto list =
      DriverList::read(R"([{"name":"a"},{"name":"b"}])", R"([{"driver":"a"},{"driver":"b"}])");
  ASSERT_TRUE(list) << list.error();
  struct Case {
    std::size_t failing_line;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {0, {}},
      {1, {"a  ()"}},
      {3, {"a  ()", "    (virtual): ? (restarts null, unit ?)", "b  ()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_line);
    std::vector<std::string> written;
    Status status = write_driver_list(list.value(), [&](std::string_view line) -> Status {
      if (written.size() == c.failing_line)
        return fail("standard output: Broken pipe (os error 32)");
      written.emplace_back(line);
      return {};
    });
    ASSERT_FALSE(status);
    EXPECT_EQ("standard output: Broken pipe (os error 32)", status.error());
    EXPECT_EQ(c.written, written);
  }
}

TEST(WriteDriverList, EmptyDriverArrayIgnoresTheBindings) {
  const auto list = DriverList::read("[]", R"([{"driver":"?"}])");
  ASSERT_TRUE(list) << list.error();
  std::vector<std::string> written;
  Status status = write_driver_list(list.value(), [&](std::string_view line) -> Status {
    written.emplace_back(line);
    return {};
  });
  ASSERT_TRUE(status);
  EXPECT_EQ(std::vector<std::string>{"no drivers installed"}, written);
}

}  // namespace
}  // namespace zarn::service
