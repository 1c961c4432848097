# Whole-tool tests of the cli area.
add_executable(cli_tool_tests ${CMAKE_CURRENT_SOURCE_DIR}/cli_test.cc)
target_link_libraries(cli_tool_tests PRIVATE zarn_tool_runner zarn_version GTest::gtest_main util)
# Tests that limit the address space cannot run under the sanitizers.
target_compile_definitions(cli_tool_tests PRIVATE ZARN_SANITIZED=$<BOOL:${ZARN_SANITIZE}>)
gtest_discover_tests(cli_tool_tests)
