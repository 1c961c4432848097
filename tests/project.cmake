# Whole-tool tests of the project area.
add_executable(project_tool_tests ${CMAKE_CURRENT_SOURCE_DIR}/project_test.cc)
target_link_libraries(project_tool_tests PRIVATE zarn_tool_runner GTest::gtest_main)
# Tests that limit the address space cannot run under the sanitizers.
target_compile_definitions(project_tool_tests PRIVATE ZARN_SANITIZED=$<BOOL:${ZARN_SANITIZE}>)
# The end-to-end test runs a real release build with cargo.
gtest_discover_tests(project_tool_tests PROPERTIES TIMEOUT 900)
