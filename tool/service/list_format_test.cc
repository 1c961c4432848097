#include "tool/service/list_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarn::service {
namespace {

platform::JsonValue array(std::string_view text) {
  auto parsed = platform::parse_json_array(text);
  EXPECT_TRUE(parsed) << parsed.error();
  return parsed ? parsed.value() : platform::JsonValue::array();
}

TEST(WriteDriverList, StopsAtTheFirstLineThatCannotBeWritten) {
  const auto drivers = array(R"([{"name":"a"},{"name":"b"}])");
  const auto bindings = array(R"([{"driver":"a"},{"driver":"b"}])");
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
    Status status = write_driver_list(drivers, bindings, [&](std::string_view line) -> Status {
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
  std::vector<std::string> written;
  Status status = write_driver_list(array("[]"), array(R"([{"driver":"?"}])"),
                                    [&](std::string_view line) -> Status {
                                      written.emplace_back(line);
                                      return {};
                                    });
  ASSERT_TRUE(status);
  EXPECT_EQ(std::vector<std::string>{"no drivers installed"}, written);
}

}  // namespace
}  // namespace zarn::service
