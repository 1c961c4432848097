# Whole-tool tests of `new`.
add_executable(new_tests new_test.cc)
target_link_libraries(new_tests PRIVATE zarn_tool_runner zarn_tool GTest::gtest_main)
gtest_discover_tests(new_tests)
